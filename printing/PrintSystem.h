#pragma once

#include "printing/PrinterQueue.h"

#include <QDeadlineTimer>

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
    // Submits the document as one job and returns the job's id. A job created but not completely handed
    // over is cancelled.
    virtual int submit(const PrinterQueue& queue, const JobDocument& document, QDeadlineTimer deadline) = 0;
    virtual JobStatus jobStatus(const PrinterQueue& queue, int job, QDeadlineTimer deadline) = 0;
    virtual void cancelJob(const PrinterQueue& queue, int job, QDeadlineTimer deadline) = 0;
};
