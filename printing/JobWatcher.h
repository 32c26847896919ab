#pragma once

#include "printing/JobFate.h"
#include "printing/PrintSystem.h"
#include "printing/WatchClock.h"

#include <QObject>
#include <memory>
#include <optional>

class PrintCalls;

// Watches one submitted job until it ends, without holding the window: asks the print system about it on the
// printer's own threads, often at first, then less often, and less and less often while the print system
// does not answer, but never gives up. Says nothing when the job prints. For the clerk's receipt it tells
// once when the job waits for the printer (or the print system stays silent), and the clerk chooses between
// waiting and cancelling; an end that comes while the clerk is asked settles the question. Tells when the job
// ended without printing, unless the clerk cancelled it, and when nothing tells whether it printed. A
// receipt's every message names it. Never cancels a job of its own accord. Deletes itself when done.
class JobWatcher : public QObject
{
    Q_OBJECT

public:
    // How long the print system may fail to answer before the clerk is asked.
    static constexpr int kUnansweredLimitMs = 5000;

    // Whom the watcher tells: the clerk who just printed the receipt, the user of a command line who just
    // printed (told the same, in words for a command line, which has no box to answer), or only its end (a
    // receipt the journal holds as waiting, from an earlier run or the other program).
    enum class Audience
    {
        Clerk,
        CommandLine,
        EndOnly,
    };

    // Its rules are timed by `clock`; its questions to the print system are paced by Qt's timers. A job the
    // scheduler lists with another uuid than `uuid` (when both are known) is not this job: its fate is
    // unknown.
    JobWatcher(std::shared_ptr<PrintSystem> system, PrintCalls* calls, WatchClock clock, PrinterQueue queue,
               int job, QString uuid, QString receipt, Audience audience, QObject* parent = nullptr);

    int job() const { return m_job; }
    // The clerk's answer to waiting().
    void keepWaiting();
    void cancel();

signals:
    void waiting(const QString& message);
    void problem(const QString& message);
    // The job ended, or its fate became unknown, while the clerk was asked about it: the question is moot.
    void settled();
    // The job's end; not told when nothing tells whether it printed.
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
    void ask(const QString& message);
    // What is said while the job waits: on the printer (status), or on a print system that does not answer.
    QString waitingMessage(const std::optional<JobStatus>& status) const;
    void reachedEnd(const JobStatus& status, bool printed);
    void finish(std::optional<JobEnd> end, const QString& message = QString());
    // The message with the receipt it is about.
    QString aboutReceipt(const QString& message) const;
    // The status with only the printer's reasons that came with this job: one it had before says nothing of
    // why this job did not print. (A job waits for a reason it may have had before, as a paused queue.)
    JobStatus ownStatus(JobStatus status) const;
    qint64 sinceSubmitMs() const { return m_clock() - m_submitted; }

    std::shared_ptr<PrintSystem> m_system;
    PrintCalls* m_calls;
    WatchClock m_clock;
    PrinterQueue m_queue;
    int m_job;
    QString m_uuid;
    QString m_receipt;
    Audience m_audience;
    JobFate m_fate;
    qint64 m_submitted;
    qint64 m_unansweredSince = -1; // by m_clock, since the print system's first unanswered question
    int m_silentPollMs = 0; // the wait before asking again a print system that did not answer
    Question m_question = Question::NotAsked;
    bool m_cancelledByClerk = false;
};
