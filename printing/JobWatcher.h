#pragma once

#include "printing/JobFate.h"
#include "printing/PrintSystem.h"

#include <QElapsedTimer>
#include <QObject>
#include <memory>
#include <optional>

class PrintCalls;

// Watches one submitted job until it ends, without holding the window: asks the print system about it on the
// printer's own threads, often at first and then less often. Says nothing when the job prints. Tells once
// when the job waits for the printer and then holds its end until the clerk has chosen between waiting and
// cancelling; tells when the job ended without printing, unless the clerk cancelled it; tells when the print
// system stops answering about it. Never cancels a job of its own accord. Deletes itself when done.
class JobWatcher : public QObject
{
    Q_OBJECT

public:
    // How long the print system may fail to answer before the clerk is sent to look at the printer.
    static constexpr int kUnansweredLimitMs = 5000;

    JobWatcher(std::shared_ptr<PrintSystem> system, PrintCalls* calls, PrinterQueue queue, int job,
               QObject* parent = nullptr);

    int job() const { return m_job; }
    // The clerk's answer to waiting().
    void keepWaiting();
    void cancel();

signals:
    void waiting(const QString& message);
    void problem(const QString& message);
    // The job's end; not told when the print system stopped answering about it.
    void ended(JobEnd end);

private:
    enum class Question
    {
        NotAsked,
        Open,
        Answered,
    };

    void poll();
    void answered(const std::optional<JobStatus>& status);
    void reachedEnd(const JobStatus& status);
    void finish(std::optional<JobEnd> end, const QString& message = QString());
    // The status with only the printer's reasons that came with this job: one it had before says nothing of
    // why this job did not print. (A job waits for a reason it may have had before, as a paused queue.)
    JobStatus ownStatus(JobStatus status) const;

    std::shared_ptr<PrintSystem> m_system;
    PrintCalls* m_calls;
    PrinterQueue m_queue;
    int m_job;
    JobFate m_fate;
    QElapsedTimer m_sinceSubmit;
    QElapsedTimer m_unanswered;
    Question m_question = Question::NotAsked;
    bool m_cancelledByClerk = false;
    std::optional<JobStatus> m_heldEnd; // the end that came while the clerk was still asked
};
