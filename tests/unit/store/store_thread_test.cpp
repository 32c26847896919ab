// The store's own thread: a call the window waits for runs there while the window's event loop goes on, and
// its failure comes back; a question asked without waiting is answered later on the asking thread, in the
// order asked, and not at all once the asker is gone. Runs again under ThreadSanitizer.

#include "store/StoreThread.h"
#include "text/Failure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Runs the caller's event loop until the condition holds or a few seconds have passed.
bool eventually(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}
// Runs the caller's event loop for a while: long enough for a call of 100 ms to have ended and answered.
void runEventsFor(int ms)
{
    QElapsedTimer ran;
    ran.start();
    while (ran.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
} // namespace

TEST(StoreThread, AWaitedCallRunsThereWhileTheCallersLoopGoesOn)
{
    StoreThread thread;
    bool tickedMeanwhile = false;
    QTimer::singleShot(0, [&] { tickedMeanwhile = true; });
    std::atomic<bool> ranThere{false};
    const int answer = thread.answer<int>([&] {
        ranThere = thread.isCurrent() && QThread::currentThread() != QCoreApplication::instance()->thread();
        QThread::msleep(200);
        return 42;
    });
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(ranThere);
    EXPECT_TRUE(tickedMeanwhile);
    EXPECT_FALSE(thread.isWaiting());
}

// A call waited for while the application quits (the window closed during a wait) still gets its answer, and
// the wait ends: the quitting application's event loops return at once, which must not make it spin for good.
TEST(StoreThread, AWaitedCallEndsWhileTheApplicationQuits)
{
    StoreThread thread;
    int answer = 0;
    QTimer::singleShot(0, [&] {
        QCoreApplication::exit(0);
        answer = thread.answer<int>([] {
            QThread::msleep(100);
            return 7;
        });
    });
    QCoreApplication::exec();
    EXPECT_EQ(answer, 7);
    EXPECT_FALSE(thread.isWaiting());
}

TEST(StoreThread, AWaitedCallsFailureComesBack)
{
    StoreThread thread;
    try {
        thread.await([] { throw Failure(QStringLiteral("no answer")); });
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("no answer"));
    }
}

TEST(StoreThread, QuestionsAreAnsweredLaterOnTheAskingThreadInOrder)
{
    StoreThread thread;
    QObject asker;
    QStringList answers;
    for (const QString& question : {QStringLiteral("first"), QStringLiteral("second")})
        thread.ask(
            &asker, [] { QThread::msleep(50); },
            [&, question](std::exception_ptr failure) {
                EXPECT_FALSE(failure);
                EXPECT_EQ(QThread::currentThread(), asker.thread());
                answers.append(question);
            });
    thread.ask(
        &asker, [] { throw Failure(QStringLiteral("away")); },
        [&](std::exception_ptr failure) { answers.append(failure ? QStringLiteral("failed") : QString()); });
    EXPECT_TRUE(answers.isEmpty()) << "answered while asked";
    EXPECT_TRUE(eventually([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers,
              (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("failed")}));
}

TEST(StoreThread, NoAnswerReachesAnAskerOrAThreadThatIsGone)
{
    bool answered = false;
    {
        StoreThread thread;
        auto asker = std::make_unique<QObject>();
        thread.ask(
            asker.get(), [] { QThread::msleep(100); }, [&](std::exception_ptr) { answered = true; });
        asker.reset();
        runEventsFor(400);
        EXPECT_FALSE(answered);
    }
    auto thread = std::make_unique<StoreThread>();
    QObject asker;
    thread->ask(
        &asker, [] { QThread::msleep(100); }, [&](std::exception_ptr) { answered = true; });
    thread.reset(); // a call still on its way ends on its own
    runEventsFor(400);
    EXPECT_FALSE(answered);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
