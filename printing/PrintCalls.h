#pragma once

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The receipt printer's own threads for calls to the print system, which may block until their deadlines:
// no other part of the program waits behind them, and they wait behind nothing else. Each call's work runs
// on one of the threads; its `done` then runs on this object's thread, unless its context is gone. The work
// hands its outcome to `done` through what both capture; the hand-over is ordered by this object's standard
// lock, which ThreadSanitizer sees (Qt's own thread pool, not built for it, hides its hand-overs).
class PrintCalls : public QObject
{
    Q_OBJECT

public:
    explicit PrintCalls(int threads, QObject* parent = nullptr);
    // Waits for the calls running, which end at their deadlines; calls not yet started are dropped.
    ~PrintCalls() override;
    PrintCalls(const PrintCalls&) = delete;
    PrintCalls& operator=(const PrintCalls&) = delete;

    void post(std::function<void()> work, QObject* context, std::function<void()> done);

private:
    struct Call
    {
        std::function<void()> work;
        QPointer<QObject> context;
        std::function<void()> done;
    };

    void serve();
    Q_INVOKABLE void deliver();

    const std::size_t m_maxThreads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Call> m_waiting;
    std::deque<Call> m_finished;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};
