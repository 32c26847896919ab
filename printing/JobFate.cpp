#include "printing/JobFate.h"

#include "printing/PrintMessages.h"

JobFate::JobFate(QStringList reasonsBefore) : m_reasonsBefore(std::move(reasonsBefore)) {}

bool JobFate::isTrouble(const QString& reason)
{
    return !PrintMessages::printerProblem({reason}).isEmpty();
}

JobFate::Verdict JobFate::read(const JobStatus& status, qint64 sinceSubmitMs)
{
    if (status.printed())
        return Verdict::Printed;
    if (status.ended())
        return Verdict::NotPrinted;
    if (status.state == JobStatus::State::Held || status.state == JobStatus::State::Stopped ||
        status.printerStopped || status.printerReasons.contains(QStringLiteral("paused")))
        return Verdict::Waiting;
    bool trouble = false;
    for (const QString& reason : status.printerReasons)
        trouble = trouble || (!m_reasonsBefore.contains(reason) && isTrouble(reason));
    if (!trouble)
        m_troubleSince = -1;
    else if (m_troubleSince < 0)
        m_troubleSince = sinceSubmitMs;
    if (trouble && sinceSubmitMs - m_troubleSince >= kTroubleGraceMs)
        return Verdict::Waiting;
    return sinceSubmitMs >= kUnderwayLimitMs ? Verdict::Waiting : Verdict::Underway;
}
