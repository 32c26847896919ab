#include "journal/RetryBackOff.h"

#include <algorithm>

bool RetryBackOff::due() const
{
    if (!m_next.isValid())
        return true;
    const QDateTime now = m_clock();
    // A clock set back since does not hold the timers longer than the longest wait.
    return now >= m_next || now.secsTo(m_next) > m_longestWait;
}

void RetryBackOff::failed()
{
    // Tries made while the wait runs (a clerk's action, a print's fate) do not lengthen it.
    if (!due())
        return;
    // Once the wait is the longest, the count grows no more.
    if (m_failures == 0 || qint64(m_firstWait) << (m_failures - 1) < m_longestWait)
        ++m_failures;
    m_next = m_clock().addSecs(std::min(qint64(m_longestWait), qint64(m_firstWait) << (m_failures - 1)));
}

void RetryBackOff::succeeded()
{
    m_failures = 0;
    m_next = QDateTime();
}
