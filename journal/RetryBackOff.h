#pragma once

#include <QDateTime>
#include <functional>

// When a timer may ask a server that did not answer again: the first wait after the first failed try, twice
// that after the next, and so on up to the longest wait, by the clock given, since every try may wait on the
// connection's deadline; at the timer's own pace again once any try succeeds.
class RetryBackOff
{
public:
    RetryBackOff(std::function<QDateTime()> clock, int firstWaitSeconds, int longestWaitSeconds)
        : m_clock(std::move(clock)), m_firstWait(firstWaitSeconds), m_longestWait(longestWaitSeconds)
    {
    }

    // Whether a timer may try now.
    bool due() const;
    void failed();
    void succeeded();

private:
    std::function<QDateTime()> m_clock;
    int m_firstWait;
    int m_longestWait;
    int m_failures = 0; // tries that failed in a row
    QDateTime m_next;   // no timer's try before this while they fail
};
