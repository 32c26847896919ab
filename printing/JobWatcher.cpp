#include "printing/JobWatcher.h"

#include "printing/PrintCalls.h"
#include "printing/PrintMessages.h"

#include <QTimer>

namespace {
// Often while a receipt normally prints, then less often for a job that waits.
constexpr int kPollMs = 250;
constexpr int kSlowPollMs = 1000;
} // namespace

JobWatcher::JobWatcher(std::shared_ptr<PrintSystem> system, PrintCalls* calls, PrinterQueue queue, int job,
                       QObject* parent)
    : QObject(parent), m_system(std::move(system)), m_calls(calls), m_queue(std::move(queue)), m_job(job),
      m_fate(m_queue.reasons)
{
    m_sinceSubmit.start();
    QTimer::singleShot(0, this, &JobWatcher::poll);
}

void JobWatcher::poll()
{
    // An answer that comes after this watcher is gone is dropped.
    auto status = std::make_shared<std::optional<JobStatus>>();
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
    if (!status) {
        if (!m_unanswered.isValid())
            m_unanswered.start();
        if (m_unanswered.elapsed() >= kUnansweredLimitMs)
            return finish(std::nullopt, PrintMessages::unconfirmed(m_queue.name));
    } else {
        m_unanswered.invalidate();
        switch (m_fate.read(*status, m_sinceSubmit.elapsed())) {
        case JobFate::Verdict::Printed:
        case JobFate::Verdict::NotPrinted:
            return reachedEnd(*status);
        case JobFate::Verdict::Waiting:
            if (m_question == Question::NotAsked) {
                m_question = Question::Open;
                emit waiting(PrintMessages::waiting(m_queue.name, *status));
            }
            break;
        case JobFate::Verdict::Underway:
            break;
        }
    }
    QTimer::singleShot(m_sinceSubmit.elapsed() < JobFate::kUnderwayLimitMs ? kPollMs : kSlowPollMs, this,
                       &JobWatcher::poll);
}

void JobWatcher::reachedEnd(const JobStatus& status)
{
    if (m_question == Question::Open) {
        m_heldEnd = status;
        return;
    }
    if (m_cancelledByClerk) {
        return status.printed() ? finish(JobEnd::Printed, PrintMessages::printedBeforeCancelled(m_queue.name))
                                : finish(JobEnd::Cancelled);
    }
    status.printed()
        ? finish(JobEnd::Printed)
        : finish(JobEnd::NotPrinted, PrintMessages::didNotPrint(m_queue.name, ownStatus(status)));
}

void JobWatcher::keepWaiting()
{
    m_question = Question::Answered;
    if (m_heldEnd)
        reachedEnd(*m_heldEnd);
}

void JobWatcher::cancel()
{
    m_question = Question::Answered;
    m_cancelledByClerk = true;
    if (m_heldEnd)
        return reachedEnd(*m_heldEnd);
    auto cancelled = std::make_shared<bool>(false);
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
            if (!*cancelled)
                emit problem(PrintMessages::notCancelled(m_queue.name));
        });
}

void JobWatcher::finish(std::optional<JobEnd> end, const QString& message)
{
    if (!message.isEmpty())
        emit problem(message);
    if (end)
        emit ended(*end);
    deleteLater();
}

JobStatus JobWatcher::ownStatus(JobStatus status) const
{
    status.printerReasons.removeIf(
        [this](const QString& reason) { return m_queue.reasons.contains(reason); });
    return status;
}
