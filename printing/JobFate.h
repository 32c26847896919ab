#pragma once

#include "printing/PrinterQueue.h"

#include <QStringList>

// What a job's status means for the clerk, read again and again while the job is on its way. A job that has
// ended printed or did not. A job still on its way waits for the printer when the job or the printer is held
// or stopped, when the printer reports a problem of its own for a while (one it already had before the job
// does not count: a reason can stay on a queue long after its cause is gone), or when the job has not ended
// long after a receipt takes.
class JobFate
{
public:
    enum class Verdict
    {
        Underway,
        Printed,
        NotPrinted,
        Waiting,
    };

    // A printer busy or offline for a moment is no problem yet.
    static constexpr int kTroubleGraceMs = 3000;
    // Longer than a receipt takes on paper, even behind a slow driver.
    static constexpr int kUnderwayLimitMs = 10000;

    explicit JobFate(QStringList reasonsBefore);

    Verdict read(const JobStatus& status, qint64 sinceSubmitMs);

    // A reason that keeps a job from printing while it lasts.
    static bool isTrouble(const QString& reason);

private:
    QStringList m_reasonsBefore;
    qint64 m_troubleSince = -1;
};
