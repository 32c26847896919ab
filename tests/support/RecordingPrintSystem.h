#pragma once

#include "printing/PrintMessages.h"
#include "printing/PrintSystem.h"

#include <QList>
#include <QThread>
#include <mutex>
#include <optional>

// A print system in memory: one queue as set, every submitted document kept, every job in the status set.
// A failure set for a step is thrown there, as the real system throws its clerk's texts. The receipt printer
// calls it from its own threads: a test that changes it while a print or a watch runs does so through
// change(), and reads it back through read().
class RecordingPrintSystem : public PrintSystem
{
public:
    PrinterQueue queue(const QString&, QDeadlineTimer) override
    {
        const std::lock_guard lock(mutex);
        if (queueFailure)
            throw printerFailure(*queueFailure);
        return printer;
    }

    SubmittedJob submit(const PrinterQueue& queue, const JobDocument& document,
                        QDeadlineTimer deadline) override
    {
        int delayMs = 0;
        {
            const std::lock_guard lock(mutex);
            delayMs = submitDelayMs;
        }
        QThread::msleep(ulong(std::min<qint64>(delayMs, deadline.remainingTime())));
        const std::lock_guard lock(mutex);
        if (submitFailure)
            throw printerFailure(*submitFailure);
        submitted.append(document);
        const int job = int(submitted.size());
        return {queue.name, job, QStringLiteral("urn:uuid:job-%1").arg(job)};
    }

    JobStatus jobStatus(const PrinterQueue&, int, QDeadlineTimer) override
    {
        const std::lock_guard lock(mutex);
        ++statusAsked;
        if (statusFailure)
            throw printerFailure(*statusFailure);
        return status;
    }

    void cancelJob(const PrinterQueue&, int job, QDeadlineTimer) override
    {
        const std::lock_guard lock(mutex);
        if (cancelFailure)
            throw printerFailure(*cancelFailure);
        canceled.append(job);
        status.state = JobStatus::State::Canceled;
    }

    QString scheduler() const override { return QStringLiteral("memory"); }
    QString takeNotice() override { return {}; }

    template <typename Change> void change(Change change)
    {
        const std::lock_guard lock(mutex);
        change(*this);
    }

    template <typename Read> auto read(Read read)
    {
        const std::lock_guard lock(mutex);
        return read(*this);
    }

    std::mutex mutex;
    PrinterQueue printer = [] {
        PrinterQueue queue;
        queue.name = QStringLiteral("POS58");
        return queue;
    }();
    std::optional<QString> queueFailure;
    std::optional<QString> submitFailure;
    std::optional<QString> statusFailure;
    std::optional<QString> cancelFailure;
    int submitDelayMs = 0;
    JobStatus status = [] {
        JobStatus completed;
        completed.state = JobStatus::State::Completed;
        return completed;
    }();
    QList<JobDocument> submitted;
    QList<int> canceled;
    int statusAsked = 0;
};
