#pragma once

#include "printing/DocumentDevice.h"
#include "printing/PrintSystem.h"
#include "printing/WatchClock.h"
#include "receipt/ReceiptComposition.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

class JobWatcher;
class PrintCalls;
class ReceiptItemSource;
class TPrinterLineOutput;

// Puts each receipt on the default queue of the moment as one job and never reports a receipt as printed
// unless the print system says it printed: the queue is asked before the job, the submission is checked, and
// the job is watched until it ends. The clerk hears within the answer limit of the click when the print
// system does not answer; every call to it runs on threads of the printer's own and ends at a deadline, so no
// hung call holds the window or a later receipt. A click's calls have threads of their own, so they never
// wait behind the watching.
class ReceiptPrinter : public QObject
{
    Q_OBJECT

public:
    static constexpr int kAnswerLimitMs = 4500;

    // The watchers of its jobs time their rules by `clock`.
    ReceiptPrinter(std::shared_ptr<PrintSystem> system, DocumentDeviceFactory devices, WatchClock clock,
                   QObject* parent = nullptr);
    ~ReceiptPrinter() override;

    // Prints one receipt and returns once the print system holds its job. Throws a Failure with the
    // clerk's text when the receipt will not print; a failure of the items half-way submits nothing.
    SubmittedJob print(const ReceiptFields& fields, ReceiptItemSource& items);
    // Prints what draw puts on the output (one job: Open to Close) the same way, a slip of the journal;
    // label names it in the messages about it.
    using Drawing = std::function<void(TPrinterLineOutput& output)>;
    SubmittedJob print(const Drawing& draw, const QString& label);
    // Who reads what is said about the receipts printed: the clerk at a window, who answers a waiting
    // receipt's question with a box's buttons (the default), or the user of a command line, who has none.
    void setReadAtCommandLine(bool commandLine) { m_commandLine = commandLine; }
    // Whether a receipt is being handed over: another print() now is refused.
    bool busy() const { return m_busy; }
    static Failure busyFailure();
    // The queue that the last print() was to go to; empty when the print system did not name one.
    const QString& lastQueue() const { return m_lastQueue; }
    // Which scheduler holds the jobs this printer hands over.
    QString scheduler() const { return m_system->scheduler(); }

    // Watches a job handed over earlier (by another run, or the other program) until it ends, telling only
    // its end through jobEnded(). A job already watched is left as it is. A job the scheduler lists with
    // another uuid is not this one (its id was reused, or the scheduler is another desk's): it has no end.
    void follow(const QString& queue, int job, const QString& uuid);
    bool watches(int job) const { return watcherOf(job) != nullptr; }

    // The clerk's choice for a job told by jobWaiting(): cancel it, so that it never prints, or wait for it.
    void cancelJob(int job);
    void keepWaiting(int job);

signals:
    // A job that print() handed over waits for its printer. Told after print() has returned, never while
    // another receipt is handed over, and one job at a time: the next is told once the clerk has answered.
    // The clerk's answer goes to cancelJob() or keepWaiting().
    void jobWaiting(int job, const QString& message);
    // The job told by jobWaiting() ended (or its fate became unknown) before the clerk answered.
    void jobSettled(int job);
    // A job that print() handed over did not print, or its fate cannot be learned. Told after print() has
    // returned.
    void jobProblem(const QString& message);
    // How a watched job ended, told after any jobProblem() about it. A job whose end the print system did
    // not tell has none.
    void jobEnded(int job, JobEnd end);

private:
    struct Question
    {
        int job;
        QString message;
    };

    void useQueue(const PrinterQueue& queue);
    void watch(const PrinterQueue& queue, int job, const QString& uuid, const QString& receipt);
    JobWatcher* watcherOf(int job) const;
    void askNext();
    void answered(int job);

    std::shared_ptr<PrintSystem> m_system;
    DocumentDeviceFactory m_devices;
    WatchClock m_clock;
    // Created first, so destroyed before the watchers.
    PrintCalls* m_clickCalls;
    PrintCalls* m_watchCalls;
    PrinterQueue m_queue;
    QString m_lastQueue;
    std::unique_ptr<TPrinterLineOutput> m_output; // owns the device it draws on
    bool m_busy = false;
    bool m_commandLine = false;
    QList<Question> m_questions; // waiting to be asked
    int m_asked = 0;             // the job the clerk is being asked about; 0 when none
};
