#include "printing/ReceiptPrinter.h"

#include "printing/AnswerWithin.h"
#include "printing/JobWatcher.h"
#include "printing/PrintCalls.h"
#include "printing/PrintMessages.h"
#include "receipt/ReceiptPrinting.h"
#include "receipt/TPrinterLineOutput.h"

#include <QScopeGuard>

namespace {
// Enough for a receipt being handed over while several others are watched.
constexpr int kCallThreads = 8;

// Queues that draw alike can share one device; anything else needs a device of its own.
bool drawsAlike(const PrinterQueue& a, const PrinterQueue& b)
{
    return a.name == b.name && a.output == b.output && a.cutter == b.cutter && a.resolution == b.resolution &&
           a.paper == b.paper && a.margins == b.margins;
}
} // namespace

ReceiptPrinter::ReceiptPrinter(std::shared_ptr<PrintSystem> system, DocumentDeviceFactory devices,
                               QObject* parent)
    : QObject(parent), m_system(std::move(system)), m_devices(std::move(devices)),
      m_calls(new PrintCalls(kCallThreads, this))
{
}

// The calls still running end at their deadlines, before the watchers go; they hold nothing of this object.
ReceiptPrinter::~ReceiptPrinter() = default;

SubmittedJob ReceiptPrinter::print(const ReceiptFields& fields, ReceiptItemSource& items)
{
    // The event loop runs while the print system answers, so a second click can arrive in the middle.
    if (m_busy)
        throw printerFailure(QStringLiteral("Printing in progress"));
    m_busy = true;
    const auto idle = qScopeGuard([this] { m_busy = false; });
    // One deadline for the whole click, however the asking and the handing over share it.
    const QDeadlineTimer deadline(kAnswerLimitMs);
    m_lastQueue.clear();
    // The default of the moment: the clerk may have chosen another printer since the last receipt.
    const PrinterQueue queue = answerWithin<PrinterQueue>(
        *m_calls, deadline, [system = m_system, deadline] { return system->queue(QString(), deadline); },
        printerFailure(PrintMessages::notAnswering(QString())));
    m_lastQueue = queue.name;
    if (!queue.accepting)
        throw printerFailure(PrintMessages::notAccepting(queue.name));
    useQueue(queue);
    printReceipt(*m_output, fields, items);
    // The output draws on the device that useQueue() gave it.
    const JobDocument document = static_cast<const DocumentDevice&>(m_output->device()).finishedJob();
    // A job that the print system creates after the window gave up waiting is cancelled: the clerk was told
    // this receipt did not print.
    const int job = answerWithin<int>(
        *m_calls, deadline,
        [system = m_system, queue, document, deadline] { return system->submit(queue, document, deadline); },
        printerFailure(PrintMessages::notAnswering(queue.name)),
        [system = m_system, queue](int late) {
            system->cancelJob(queue, late, QDeadlineTimer(PrintSystem::kCallLimitMs));
        });
    watch(queue, job);
    return {queue.name, job};
}

void ReceiptPrinter::useQueue(const PrinterQueue& queue)
{
    if (m_output && drawsAlike(queue, m_queue))
        return;
    std::unique_ptr<DocumentDevice> device = m_devices(queue);
    if (!device)
        throw printerFailure(QStringLiteral("Printer selected is not valid"));
    // The line output keeps its device for every later job on this queue.
    m_output = std::make_unique<TPrinterLineOutput>(
        [device = std::make_shared<std::unique_ptr<DocumentDevice>>(
             std::move(device))]() -> std::unique_ptr<PrintDevice> { return std::move(*device); });
    m_queue = queue;
}

void ReceiptPrinter::watch(const PrinterQueue& queue, int job)
{
    auto* watcher = new JobWatcher(m_system, m_calls, queue, job, this);
    // Queued, so that the clerk's box never opens inside the watcher, which may end while the box is open.
    connect(
        watcher, &JobWatcher::waiting, this,
        [this, job](const QString& message) { emit jobWaiting(job, message); }, Qt::QueuedConnection);
    connect(watcher, &JobWatcher::problem, this, &ReceiptPrinter::jobProblem, Qt::QueuedConnection);
    connect(
        watcher, &JobWatcher::ended, this, [this, job](JobEnd end) { emit jobEnded(job, end); },
        Qt::QueuedConnection);
}

JobWatcher* ReceiptPrinter::watcherOf(int job) const
{
    for (JobWatcher* watcher : findChildren<JobWatcher*>(Qt::FindDirectChildrenOnly)) {
        if (watcher->job() == job)
            return watcher;
    }
    return nullptr;
}

void ReceiptPrinter::cancelJob(int job)
{
    if (JobWatcher* watcher = watcherOf(job))
        watcher->cancel();
}

void ReceiptPrinter::keepWaiting(int job)
{
    if (JobWatcher* watcher = watcherOf(job))
        watcher->keepWaiting();
}
