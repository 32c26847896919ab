#include "printing/PrintCalls.h"

PrintCalls::PrintCalls(int threads, QObject* parent) : QObject(parent), m_maxThreads(std::size_t(threads)) {}

PrintCalls::~PrintCalls()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.clear();
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void PrintCalls::post(std::function<void()> work, QObject* context, std::function<void()> done)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return; // going away: nothing new starts
        m_waiting.push_back({std::move(work), context, std::move(done)});
        // A new thread only when every thread is busy, up to the limit; a call beyond it waits its turn.
        if (m_idle == 0 && m_threads.size() < m_maxThreads)
            m_threads.emplace_back([this] { serve(); });
    }
    m_wake.notify_one();
}

void PrintCalls::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        --m_idle;
        if (m_stopping)
            return;
        Call call = std::move(m_waiting.front());
        m_waiting.pop_front();
        lock.unlock();
        call.work();
        lock.lock();
        m_finished.push_back(std::move(call));
        // By name and without arguments: the notice carries nothing that is not under the lock.
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }
}

void PrintCalls::deliver()
{
    std::deque<Call> finished;
    {
        const std::lock_guard lock(m_mutex);
        finished.swap(m_finished);
    }
    for (Call& call : finished) {
        if (call.context)
            call.done();
    }
}
