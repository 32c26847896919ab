#include "printing/JobFate.h"

#include "printing/PrintMessages.h"

JobFate::JobFate(QStringList reasonsBefore) : m_reasonsBefore(std::move(reasonsBefore)) {}

bool JobFate::isTrouble(const QString& reason)
{
    return !PrintMessages::printerProblem({reason}).isEmpty();
}

bool JobFate::lasted(bool holds, qint64& since, qint64 nowMs, qint64 graceMs)
{
    if (!holds)
        since = -1;
    else if (since < 0)
        since = nowMs;
    return holds && nowMs - since >= graceMs;
}

JobFate::Verdict JobFate::read(const JobStatus& status, qint64 sinceSubmitMs)
{
    if (status.printed())
        return Verdict::Printed;
    // CUPS purges the jobs of a deleted queue, though it may go on listing one as processing.
    if (status.ended() || status.queueDeleted)
        return Verdict::NotPrinted;
    if (status.state == JobStatus::State::Unknown)
        return Verdict::Unknown;
    if (status.state == JobStatus::State::Held || status.state == JobStatus::State::Stopped ||
        status.printerStopped || status.printerReasons.contains(QStringLiteral("paused")))
        return Verdict::Waiting;
    bool trouble = false;
    bool oldTrouble = false;
    for (const QString& reason : status.printerReasons) {
        if (isTrouble(reason))
            (m_reasonsBefore.contains(reason) ? oldTrouble : trouble) = true;
    }
    const bool idle = status.state == JobStatus::State::Pending && status.printerIdle;
    // Each is read at every answer, so that a condition that ends starts its count afresh.
    const bool troubleLasted = lasted(trouble, m_troubleSince, sinceSubmitMs, kTroubleGraceMs);
    const bool oldTroubleLasted = oldTrouble && sinceSubmitMs >= kOldTroubleMs;
    const bool idleLasted = lasted(idle, m_idleSince, sinceSubmitMs, kIdleGraceMs);
    // A job queued behind another is held up as long as the printer: a warning it keeps repeating tells the
    // same for both. With no message at all the job ahead may simply be long.
    const bool waitsOnPrinter = status.state == JobStatus::State::Processing ||
                                (status.state == JobStatus::State::Pending && !status.printerIdle &&
                                 !status.printerMessage.isEmpty());
    if (!waitsOnPrinter || status.printerMessage != m_message)
        m_messageSince = -1;
    m_message = status.printerMessage;
    const bool silentLasted = lasted(waitsOnPrinter, m_messageSince, sinceSubmitMs, kUnchangedMessageMs);
    return troubleLasted || oldTroubleLasted || idleLasted || silentLasted ? Verdict::Waiting
                                                                           : Verdict::Underway;
}
