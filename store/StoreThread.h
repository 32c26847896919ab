#pragma once

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// A thread of the store's own that runs the calls to a server one after another, so that a network that
// stops answering holds that thread and never the window's. The window either waits for a call's answer
// with its event loop going on (it paints, its clock ticks; the clerk's keys and clicks wait until the
// answer is in) or asks and goes on, taking the answer when it comes.
class StoreThread : public QObject
{
    Q_OBJECT

public:
    StoreThread();
    // Leaves a call still on its way to end on its own (each has a deadline); what was asked later is
    // dropped, and no answer is delivered any more.
    ~StoreThread() override;
    StoreThread(const StoreThread&) = delete;
    StoreThread& operator=(const StoreThread&) = delete;

    // Whether the caller runs on this thread (inside one of its calls).
    bool isCurrent() const;
    // Whether the window's thread is waiting for an answer now (the event loop it runs meanwhile is ours).
    bool isWaiting() const { return m_waiting > 0; }

    // Runs the call on the thread after those asked before it and waits for its end, with the caller's event
    // loop going on but the user's input held; rethrows the call's failure. From the thread itself the call
    // simply runs.
    void await(const std::function<void()>& call);
    template <class T> T answer(const std::function<T()>& call)
    {
        std::optional<T> value;
        await([&] { value = call(); });
        return std::move(*value);
    }
    // Runs the call on the thread without waiting for it; answered is then called on the caller's thread
    // with the call's failure (null when it succeeded), unless the context is gone.
    void ask(QObject* context, std::function<void()> call, std::function<void(std::exception_ptr)> answered);

private:
    // Hands the ended calls' answers over on the owner's thread.
    Q_INVOKABLE void deliver();

    // A call, and what is done with its end on the owner's thread; both made there, and handed between the
    // threads under the queue's lock only.
    struct Call
    {
        std::function<void()> work;
        std::function<void()> done;
    };
    struct Queue
    {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<Call> calls;
        std::deque<Call> ended;
        bool closed = false;
        StoreThread* owner = nullptr; // null once the owner is gone: answers are no longer delivered
    };
    static void serve(std::shared_ptr<Queue> queue);
    void post(Call call);

    std::shared_ptr<Queue> m_queue;
    std::thread::id m_id;
    int m_waiting = 0;
};
