#pragma once

#include "printing/PrinterQueue.h"

#include <QStringList>

// What a job's status means for the clerk, read again and again while the job is on its way. A job that has
// ended printed or did not; one the scheduler no longer knows anything of is unknown, never printed. A job
// still on its way waits for the printer only on evidence of a problem: the job or the printer is held or
// stopped, the printer reports a problem of its own for a while (one it already had before the job counts
// only when it outlasts a receipt: a reason can stay on a queue long after its cause is gone), the printer
// stays idle without taking the job up, or its backend keeps saying that it cannot reach the printer. A
// printer that is printing, however slowly and however quietly, is waited for. A queue that forwards its jobs
// to another computer's scheduler calls a job completed once it has handed it over; what the other side did
// with it shows in the reasons and the message the job ended with.
class JobFate
{
public:
    enum class Verdict
    {
        Underway,
        Printed,
        NotPrinted,
        Waiting,
        Unknown,
    };

    // A printer busy or offline for a moment is no problem yet.
    static constexpr int kTroubleGraceMs = 3000;
    // A scheduler starts a job on an idle printer at once; one left pending longer is stuck.
    static constexpr int kIdleGraceMs = 5000;
    // Longer than a receipt takes on paper: a reason from before the job that is still there by then keeps
    // the job from printing.
    static constexpr int kOldTroubleMs = 10000;
    // CUPS's socket and ipp backends retry a network printer that refuses the connection with a warning and
    // no reason; one busy with another computer's job refuses it for a few seconds, one that is off for
    // good.
    static constexpr int kUnreachableMs = 10000;

    explicit JobFate(QStringList reasonsBefore);

    Verdict read(const JobStatus& status, qint64 sinceSubmitMs);

    // A reason that keeps a job from printing while it lasts.
    static bool isTrouble(const QString& reason);
    // Whether a completed job's reasons or message show that the scheduler it was forwarded to refused it
    // (it did not print), or no longer knows it (nothing tells whether it printed).
    static bool refusedFarAway(const JobStatus& status);
    static bool lostFarAway(const JobStatus& status);
    // Whether the printer's message is a backend's word that it cannot reach the printer, in the words of
    // CUPS's backends (English, or Chinese where the scheduler speaks it).
    static bool saysUnreachable(const QString& printerMessage);

private:
    // Whether the condition has held since at least `graceMs` before now, counting from its first reading.
    static bool lasted(bool holds, qint64& since, qint64 nowMs, qint64 graceMs);

    QStringList m_reasonsBefore;
    qint64 m_troubleSince = -1;
    qint64 m_idleSince = -1;
    qint64 m_unreachableSince = -1;
    bool m_listed = false; // the scheduler listed the job on its way at the last reading
};
