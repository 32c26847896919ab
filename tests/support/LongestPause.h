#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

// The longest time the window's thread went without taking its turn, measured by a timer on it from the
// moment this is made: how long the window did not answer.
class LongestPause
{
public:
    LongestPause()
    {
        m_since.start();
        QObject::connect(&m_tick, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_tick.start(10);
    }
    // Up to now, the pause still running included.
    qint64 longest()
    {
        QCoreApplication::processEvents();
        return std::max(m_longest, m_since.elapsed());
    }

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};
