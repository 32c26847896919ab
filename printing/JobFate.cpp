#include "printing/JobFate.h"

#include "printing/PrintMessages.h"

#include <algorithm>
#include <utility>

JobFate::JobFate(QStringList reasonsBefore) : m_reasonsBefore(std::move(reasonsBefore)) {}

bool JobFate::isTrouble(const QString& reason)
{
    return !PrintMessages::printerProblem({reason}).isEmpty();
}

bool JobFate::refusedFarAway(const JobStatus& status)
{
    // CUPS's ipp backend when the other scheduler took the job but not its document: the job stays held
    // there for data it never gets.
    const QString& said = status.printerMessage;
    return status.printed() && (said.contains(QStringLiteral("Unable to add document to print job")) ||
                                said.contains(QStringLiteral("无法向打印任务添加文档")));
}

bool JobFate::lostFarAway(const JobStatus& status)
{
    // CUPS's ipp backend when the other scheduler no longer lists the job it was watching there (it was
    // restarted without it, or keeps no history): the backend ends as if it printed.
    return status.printed() && status.printerReasons.contains(QStringLiteral("cups-ipp-missing-job-history"));
}

bool JobFate::saysUnreachable(const QString& printerMessage)
{
    static const QStringList kUnreachable{
        QStringLiteral("The printer may not exist or is unavailable at this time."),
        QStringLiteral("打印机暂时不存在或不可用。"),
        QStringLiteral("The printer is unreachable at this time."),
        QStringLiteral("打印机暂时无法访问。"),
        QStringLiteral("The printer is not responding."),
        QStringLiteral("打印机无响应。"),
        QStringLiteral("Waiting for printer to become available."),
        QStringLiteral("正在等待打印机变得可用。"),
        QStringLiteral("The printer is in use."),
        QStringLiteral("打印机正在使用中。"),
        QStringLiteral("Unable to locate printer"),
        QStringLiteral("无法定位打印机"),
        QStringLiteral("is busy; will retry in"), // Network host "…" is busy; will retry in 5 seconds.
    };
    return std::any_of(kUnreachable.cbegin(), kUnreachable.cend(),
                       [&](const QString& words) { return printerMessage.contains(words); });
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
    if (refusedFarAway(status))
        return Verdict::NotPrinted;
    if (lostFarAway(status))
        return Verdict::Unknown;
    if (status.printed())
        return Verdict::Printed;
    // Listed on its way at the last reading, a moment ago: its end, had it come since, would be among the
    // newest events, which have not aged out.
    const bool listedBefore =
        std::exchange(m_listed, !status.ended() && status.state != JobStatus::State::Unknown);
    // CUPS purges the jobs of a deleted queue, though it may go on listing one as processing. One it no longer
    // lists may have ended before, printed, with its end aged out of the events: then nothing tells.
    if (status.ended() || (status.queueDeleted && (status.state != JobStatus::State::Unknown ||
                                                   status.endsComplete || listedBefore)))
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
    // A job queued behind another is held up as long as the printer that cannot be reached.
    const bool unreachable = (status.state == JobStatus::State::Processing ||
                              (status.state == JobStatus::State::Pending && !status.printerIdle)) &&
                             saysUnreachable(status.printerMessage);
    const bool unreachableLasted = lasted(unreachable, m_unreachableSince, sinceSubmitMs, kUnreachableMs);
    return troubleLasted || oldTroubleLasted || idleLasted || unreachableLasted ? Verdict::Waiting
                                                                                : Verdict::Underway;
}
