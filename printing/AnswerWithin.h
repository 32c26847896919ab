#pragma once

#include "printing/PrintCalls.h"
#include "text/Failure.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Runs a call to the print system on the printer's own threads while the caller's event loop goes on (the
// window repaints, its clock ticks, its clicks are handled), and gives the call's result or rethrows its
// failure. When the deadline passes first, throws `late` instead; the call, which has the same deadline,
// then ends on its own, and `undo` is given the result it comes to, if any, so that what the caller was
// told did not happen does not happen later. Time the caller's loop spends elsewhere after the answer came (in
// a box that a click opened meanwhile) is not the print system's: `deadline` is moved on by it, so that the
// next call of the same click keeps the time that was left when the answer came.
template <class T>
T answerWithin(PrintCalls& calls, QDeadlineTimer& deadline, std::function<T()> call, const Failure& late,
               std::function<void(const T&)> undo = {})
{
    enum Progress
    {
        Asking,
        Answered,
        GivenUp,
    };
    struct Answer
    {
        std::optional<T> value;
        std::exception_ptr failure;
        std::atomic<int> progress{Asking};
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    std::optional<qint64> leftAtAnswer;
    calls.post(
        [answer, call = std::move(call), undo = std::move(undo)] {
            try {
                answer->value = call();
            } catch (...) {
                answer->failure = std::current_exception();
            }
            if (answer->progress.exchange(Answered) == GivenUp && answer->value && undo) {
                try {
                    undo(*answer->value);
                } catch (...) {
                    // Nobody waits for this answer any more; the caller has already told what it knew.
                }
            }
        },
        &loop,
        [&] {
            leftAtAnswer = deadline.remainingTime();
            loop.quit();
        });
    QTimer::singleShot(std::max<qint64>(deadline.remainingTime(), 0), &loop, &QEventLoop::quit);
    loop.exec();
    // An answer that came just as the deadline passed still counts: the thread is only handing it over.
    if (answer->progress.exchange(GivenUp) != Answered)
        throw late;
    if (leftAtAnswer)
        deadline = QDeadlineTimer(*leftAtAnswer);
    if (answer->failure)
        std::rethrow_exception(answer->failure);
    return std::move(*answer->value);
}
