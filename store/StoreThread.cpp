#include "store/StoreThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

StoreThread::StoreThread() : m_queue(std::make_shared<Queue>())
{
    m_queue->owner = this;
    std::thread worker(&StoreThread::serve, m_queue);
    m_id = worker.get_id();
    worker.detach();
}

StoreThread::~StoreThread()
{
    std::deque<Call> dropped;
    {
        const std::lock_guard<std::mutex> guard(m_queue->lock);
        m_queue->closed = true;
        m_queue->owner = nullptr;
        dropped.swap(m_queue->calls);
        dropped.insert(dropped.end(), std::make_move_iterator(m_queue->ended.begin()),
                       std::make_move_iterator(m_queue->ended.end()));
        m_queue->ended.clear();
    }
    m_queue->wake.notify_all();
}

void StoreThread::serve(std::shared_ptr<Queue> queue)
{
    std::unique_lock<std::mutex> guard(queue->lock);
    for (;;) {
        queue->wake.wait(guard, [&] { return queue->closed || !queue->calls.empty(); });
        if (queue->closed)
            return;
        Call call = std::move(queue->calls.front());
        queue->calls.pop_front();
        guard.unlock();
        call.work();
        guard.lock();
        if (!queue->owner)
            continue; // the call's end is dropped here, with nobody to tell
        queue->ended.push_back(std::move(call));
        // By name and without arguments: what the answer carries goes over under the lock.
        QMetaObject::invokeMethod(queue->owner, "deliver", Qt::QueuedConnection);
    }
}

void StoreThread::deliver()
{
    std::deque<Call> ended;
    {
        const std::lock_guard<std::mutex> guard(m_queue->lock);
        ended.swap(m_queue->ended);
    }
    for (Call& call : ended)
        call.done();
}

bool StoreThread::isCurrent() const
{
    return std::this_thread::get_id() == m_id;
}

void StoreThread::post(Call call)
{
    {
        const std::lock_guard<std::mutex> guard(m_queue->lock);
        m_queue->calls.push_back(std::move(call));
    }
    m_queue->wake.notify_one();
}

void StoreThread::await(const std::function<void()>& call)
{
    if (isCurrent()) {
        call();
        return;
    }
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    // What the call touches is used only while the caller waits for it here.
    post({[&] {
              try {
                  call();
              } catch (...) {
                  failure = std::current_exception();
              }
          },
          [&] {
              done = true;
              loop.quit();
          }});
    ++m_waiting;
    // Paints and timers go on; the clerk's keys and clicks are kept for after the answer.
    while (!done) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // An application that is quitting ends every event loop at once, so the answer's delivery is waited for
        // here: without this the wait would spin for good and the program never end.
        if (!done)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    --m_waiting;
    if (failure)
        std::rethrow_exception(failure);
}

void StoreThread::ask(QObject* context, std::function<void()> call,
                      std::function<void(std::exception_ptr)> answered)
{
    auto failure = std::make_shared<std::exception_ptr>();
    post({[failure, call = std::move(call)] {
              try {
                  call();
              } catch (...) {
                  *failure = std::current_exception();
              }
          },
          [failure, context = QPointer<QObject>(context), answered = std::move(answered)] {
              if (context)
                  answered(*failure);
          }});
}
