/*
 * Watches one submitted job until it ends. Each poll asks the print system for the job's status
 * through PrintCalls, off this object's thread, and hands the answer to answered(). answered()
 * reads the status through JobFate and schedules the next poll, unless the watch has finished. The
 * clerk is asked at most once, with waiting(), and the question's state (not asked, open,
 * answered) decides when settled() withdraws it. finish() emits problem() and ended() and then
 * deletes the watcher. A clerk's cancel() only marks the job, so its later end is reported as
 * cancelled, or as printed anyway.
 */
#include "printing/JobWatcher.h"

#include "printing/PrintCalls.h"
#include "printing/PrintMessages.h"

#include <QTimer>
#include <algorithm>

namespace {
// Often while a receipt normally prints, then less often for a job that takes longer.
constexpr int kPollMs = 250;
// After kBusyPrintMs since submission, polls come every second instead of every quarter second.
constexpr int kSlowPollMs = 1000;
constexpr int kBusyPrintMs = 10000;
// A print system that has not answered for a while is asked again less and less often, up to this.
constexpr int kSilentPollLimitMs = 8000;
} // namespace

JobWatcher::JobWatcher(std::shared_ptr<PrintSystem> system, PrintCalls* calls, WatchClock clock,
                       PrinterQueue queue, int job, QString uuid, QString receipt, Audience audience,
                       QObject* parent)
    : QObject(parent), m_system(std::move(system)), m_calls(calls), m_clock(std::move(clock)),
      m_queue(std::move(queue)), m_job(job), m_uuid(std::move(uuid)), m_receipt(std::move(receipt)),
      m_audience(audience), m_fate(m_queue.reasons), m_submitted(m_clock())
{
    // Polling starts only once control returns to the event loop, so signals connected right after
    // construction still receive every emission.
    QTimer::singleShot(0, this, &JobWatcher::poll);
}

void JobWatcher::poll()
{
    // An answer that comes after this watcher is gone is dropped.
    auto status = std::make_shared<std::optional<JobStatus>>();
    // The call runs under PrintSystem::kCallLimitMs. A throw leaves `status` empty, and answered()
    // treats that as the system not answering.
    m_calls->post(
        [status, system = m_system, queue = m_queue, job = m_job] {
            try {
                *status = system->jobStatus(queue, job, QDeadlineTimer(PrintSystem::kCallLimitMs));
            } catch (const std::exception&) {
            }
        },
        this, [this, status] { answered(*status); });
}

void JobWatcher::answered(const std::optional<JobStatus>& status)
{
    int nextPollMs = sinceSubmitMs() < kBusyPrintMs ? kPollMs : kSlowPollMs;
    if (!status) {
        if (m_unansweredSince < 0)
            m_unansweredSince = m_clock();
        // Silence is only reported once it has lasted kUnansweredLimitMs. From then on the
        // interval doubles from the normal one, 250, 500, 1000 and so on, until it stops at 8000.
        if (m_clock() - m_unansweredSince >= kUnansweredLimitMs) {
            ask(waitingMessage(std::nullopt));
            m_silentPollMs = std::min(std::max(m_silentPollMs * 2, nextPollMs), kSilentPollLimitMs);
            nextPollMs = m_silentPollMs;
        }
    } else {
        // Any answer resets the backoff, so a later silence starts again from the normal interval.
        m_unansweredSince = -1;
        m_silentPollMs = 0;
        // Another job under this one's id says nothing of this one.
        if (!m_uuid.isEmpty() && !status->uuid.isEmpty() && status->uuid != m_uuid) {
            if (m_question == Question::Open)
                emit settled();
            // Returning here schedules no further poll; the watch ends with finish().
            return finish(std::nullopt, PrintMessages::unconfirmed(m_queue.name));
        }
        switch (m_fate.read(*status, sinceSubmitMs())) {
        case JobFate::Verdict::Printed:
            return reachedEnd(*status, true);
        case JobFate::Verdict::NotPrinted:
            return reachedEnd(*status, false);
        case JobFate::Verdict::Unknown:
            // An open question is withdrawn, since there is nothing left to wait for.
            if (m_question == Question::Open)
                emit settled();
            return finish(std::nullopt, JobFate::lostFarAway(*status)
                                            ? PrintMessages::lostFarAway(m_queue.name, status->printerReasons)
                                            : PrintMessages::unconfirmed(m_queue.name));
        case JobFate::Verdict::Waiting:
            ask(waitingMessage(status));
            break;
        case JobFate::Verdict::Underway:
            break;
        }
    }
    // Every verdict that returns early above stops the polling; only Waiting, Underway and an
    // unanswered call reach this point.
    QTimer::singleShot(nextPollMs, this, &JobWatcher::poll);
}

void JobWatcher::ask(const QString& message)
{
    // Only the first wait raises the question. An EndOnly audience is never asked.
    if (m_question != Question::NotAsked || m_audience == Audience::EndOnly)
        return;
    m_question = Question::Open;
    emit waiting(aboutReceipt(message));
}

void JobWatcher::reachedEnd(const JobStatus& status, bool printed)
{
    if (m_question == Question::Open) {
        m_question = Question::Answered;
        emit settled();
    }
    // After a clerk's cancellation, a job that ends unprinted counts as cancelled, not as failed.
    // One that printed anyway is still reported as printed, with a notice.
    if (m_cancelledByClerk) {
        return printed ? finish(JobEnd::Printed, PrintMessages::printedBeforeCancelled(m_queue.name))
                       : finish(JobEnd::Cancelled);
    }
    if (printed)
        return finish(JobEnd::Printed);
    finish(JobEnd::NotPrinted, status.queueDeleted ? PrintMessages::queueDeleted(m_queue.name)
                                                   : PrintMessages::didNotPrint(m_queue.name, ownStatus(status)));
}

void JobWatcher::keepWaiting()
{
    // Once answered, later Waiting verdicts raise no new question.
    m_question = Question::Answered;
}

void JobWatcher::cancel()
{
    m_question = Question::Answered;
    m_cancelledByClerk = true;
    auto cancelled = std::make_shared<bool>(false);
    // If the cancel call is refused, the job still counts as cancelled when a fresh status shows
    // it has already ended.
    m_calls->post(
        [cancelled, system = m_system, queue = m_queue, job = m_job] {
            try {
                system->cancelJob(queue, job, QDeadlineTimer(PrintSystem::kCallLimitMs));
                *cancelled = true;
            } catch (const std::exception&) {
                // Refused when the job has just ended; its end, which the watching finds, tells what
                // happened.
                try {
                    *cancelled =
                        system->jobStatus(queue, job, QDeadlineTimer(PrintSystem::kCallLimitMs)).ended();
                } catch (const std::exception&) {
                }
            }
        },
        this,
        [this, cancelled] {
            // The watch goes on: the job may still print, and its end is then told.
            if (!*cancelled)
                emit problem(aboutReceipt(PrintMessages::notCancelled(m_queue.name)));
        });
}

void JobWatcher::finish(std::optional<JobEnd> end, const QString& message)
{
    if (!message.isEmpty() && m_audience != Audience::EndOnly)
        emit problem(aboutReceipt(message));
    if (end)
        emit ended(*end);
    // The deferred delete also drops pending timers and answers that use this object as their
    // context.
    deleteLater();
}

QString JobWatcher::waitingMessage(const std::optional<JobStatus>& status) const
{
    if (m_audience == Audience::CommandLine)
        return status ? PrintMessages::waitingAtCommandLine(m_queue.name, *status, m_job)
                      : PrintMessages::silentAtCommandLine(m_queue.name, m_job);
    return status ? PrintMessages::waiting(m_queue.name, *status) : PrintMessages::silent(m_queue.name);
}

QString JobWatcher::aboutReceipt(const QString& message) const
{
    return PrintMessages::aboutReceipt(m_receipt, message);
}

JobStatus JobWatcher::ownStatus(JobStatus status) const
{
    // Reasons the queue already had at submission are dropped, so the did-not-print message names
    // only what arose during the job.
    status.printerReasons.removeIf(
        [this](const QString& reason) { return m_queue.reasons.contains(reason); });
    return status;
}
