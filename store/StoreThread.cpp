#include "store/StoreThread.h"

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
    const std::lock_guard<std::mutex> guard(m_queue->lock);
    m_queue->closed = true;
    m_queue->owner = nullptr;
    m_queue->calls.clear();
    m_queue->wake.notify_all();
}

void StoreThread::serve(std::shared_ptr<Queue> queue)
{
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock<std::mutex> guard(queue->lock);
            queue->wake.wait(guard, [&] { return queue->closed || !queue->calls.empty(); });
            if (queue->closed)
                return;
            call = std::move(queue->calls.front());
            queue->calls.pop_front();
        }
        call();
    }
}

bool StoreThread::isCurrent() const
{
    return std::this_thread::get_id() == m_id;
}

void StoreThread::post(std::function<void()> call)
{
    const std::lock_guard<std::mutex> guard(m_queue->lock);
    m_queue->calls.push_back(std::move(call));
    m_queue->wake.notify_one();
}

void StoreThread::await(const std::function<void()>& call)
{
    if (isCurrent()) {
        call();
        return;
    }
    struct Waiting
    {
        std::mutex lock;
        QEventLoop* loop = nullptr; // while the caller waits in it
        bool done = false;
        std::exception_ptr failure;
    };
    auto waiting = std::make_shared<Waiting>();
    QEventLoop loop;
    waiting->loop = &loop;
    // The call is used only while the caller waits for it here.
    post([waiting, &call] {
        std::exception_ptr failure;
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> guard(waiting->lock);
        waiting->failure = failure;
        waiting->done = true;
        if (waiting->loop)
            QMetaObject::invokeMethod(waiting->loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    ++m_waiting;
    for (;;) {
        {
            const std::lock_guard<std::mutex> guard(waiting->lock);
            if (waiting->done) {
                waiting->loop = nullptr;
                break;
            }
        }
        // Paints and timers go on; the clerk's keys and clicks are kept for after the answer.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    --m_waiting;
    if (waiting->failure)
        std::rethrow_exception(waiting->failure);
}

void StoreThread::ask(QObject* context, std::function<void()> call,
                      std::function<void(std::exception_ptr)> answered)
{
    post([queue = std::weak_ptr<Queue>(m_queue), context = QPointer<QObject>(context), call = std::move(call),
          answered = std::move(answered)]() mutable {
        std::exception_ptr failure;
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::shared_ptr<Queue> alive = queue.lock();
        if (!alive)
            return;
        const std::lock_guard<std::mutex> guard(alive->lock);
        if (!alive->owner)
            return;
        QMetaObject::invokeMethod(
            alive->owner,
            [context, failure, answered = std::move(answered)] {
                if (context)
                    answered(failure);
            },
            Qt::QueuedConnection);
    });
}
