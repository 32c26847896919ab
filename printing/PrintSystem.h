#pragma once

#include "printing/PrinterQueue.h"

#include "text/Failure.h"

#include <QDeadlineTimer>

// A job that failed half-way through its hand-over and could not be cancelled: it may still print.
class UncancelledJob : public Failure
{
public:
    explicit UncancelledJob(int job) : Failure(QStringLiteral("job %1 not cancelled").arg(job)), m_job(job) {}
    int job() const { return m_job; }

private:
    int m_job;
};

// What the receipt printer needs from the print system. Every call may block while the system answers, but
// never past its deadline, so callers keep them off the window's thread. Failures are thrown as Failure
// with the text the clerk sees.
class PrintSystem
{
public:
    // The deadline of a call that no clerk waits for: watching a job, cancelling one.
    static constexpr int kCallLimitMs = 4000;

    virtual ~PrintSystem() = default;

    // The queue named (empty: the default queue) with its state now. A named queue that no longer exists
    // gives the default queue instead.
    virtual PrinterQueue queue(const QString& name, QDeadlineTimer deadline) = 0;
    // Submits the document as one job and returns the job with its id and uuid. A job created but not
    // completely handed over is cancelled; one that cannot be is thrown as an UncancelledJob.
    virtual SubmittedJob submit(const PrinterQueue& queue, const JobDocument& document,
                                QDeadlineTimer deadline) = 0;
    // The job's state now, or, once the scheduler has forgotten it (no job history, its queue deleted), the
    // end it recorded for it; State::Unknown when it has neither.
    virtual JobStatus jobStatus(const PrinterQueue& queue, int job, QDeadlineTimer deadline) = 0;
    virtual void cancelJob(const PrinterQueue& queue, int job, QDeadlineTimer deadline) = 0;
    // Which scheduler holds the jobs (its address): a job id means something only to the scheduler that
    // gave it, and several desks may share one journal. Desks cloned from one disk share the address of
    // their own schedulers, so a job is known by its uuid as well.
    virtual QString scheduler() const = 0;
    // What the clerk is to hear about the print system itself, not about one job, once (its refusal of the
    // desk's event subscription); empty when there is nothing new.
    virtual QString takeNotice() = 0;
};
