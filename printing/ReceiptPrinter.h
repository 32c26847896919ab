#pragma once

#include "printing/DocumentDevice.h"
#include "printing/PrintSystem.h"
#include "receipt/ReceiptComposition.h"

#include <QObject>
#include <memory>

class JobWatcher;
class PrintCalls;
class ReceiptItemSource;
class TPrinterLineOutput;

// Puts each receipt on the default queue of the moment as one job and never reports a receipt as printed
// unless it printed: the queue is asked before the job, the submission is checked, and the job is watched
// until it ends. The clerk hears within the answer limit of the click when the print system does not answer;
// every call to it runs on threads of the printer's own and ends at a deadline, so no hung call holds the
// window or a later receipt.
class ReceiptPrinter : public QObject
{
    Q_OBJECT

public:
    static constexpr int kAnswerLimitMs = 4500;

    ReceiptPrinter(std::shared_ptr<PrintSystem> system, DocumentDeviceFactory devices,
                   QObject* parent = nullptr);
    ~ReceiptPrinter() override;

    // Prints one receipt and returns once the print system holds its job. Throws a Failure with the
    // clerk's text when the receipt will not print; a failure of the items half-way submits nothing.
    SubmittedJob print(const ReceiptFields& fields, ReceiptItemSource& items);
    // The queue that the last print() was to go to; empty when the print system did not name one.
    const QString& lastQueue() const { return m_lastQueue; }

    // The clerk's choice for a job told by jobWaiting(): cancel it, so that it never prints, or wait for it.
    void cancelJob(int job);
    void keepWaiting(int job);

signals:
    // A job that print() handed over waits for its printer. Told after print() has returned; the clerk's
    // answer goes to cancelJob() or keepWaiting().
    void jobWaiting(int job, const QString& message);
    // A job that print() handed over did not print, or its fate cannot be learned. Told after print() has
    // returned.
    void jobProblem(const QString& message);
    // How a job that print() handed over ended, told after any jobProblem() about it. A job whose end the
    // print system did not tell has none.
    void jobEnded(int job, JobEnd end);

private:
    void useQueue(const PrinterQueue& queue);
    void watch(const PrinterQueue& queue, int job);
    JobWatcher* watcherOf(int job) const;

    std::shared_ptr<PrintSystem> m_system;
    DocumentDeviceFactory m_devices;
    PrintCalls* m_calls; // created first, so destroyed before the watchers
    PrinterQueue m_queue;
    QString m_lastQueue;
    std::unique_ptr<TPrinterLineOutput> m_output; // owns the device it draws on
    bool m_busy = false;
};
