#include "printing/ReceiptPrinter.h"

#include "printing/AnswerWithin.h"
#include "printing/JobWatcher.h"
#include "printing/PrintCalls.h"
#include "printing/PrintMessages.h"
#include "receipt/ReceiptPrinting.h"
#include "receipt/TPrinterLineOutput.h"

#include <QScopeGuard>
#include <QTimer>

namespace {
// A click asks and hands over one thing at a time; a second thread takes a late answer's undoing.
constexpr int kClickThreads = 2;
// Enough for several receipts watched at once.
constexpr int kWatchThreads = 8;

// Queues that draw alike can share one device; anything else needs a device of its own.
bool drawsAlike(const PrinterQueue& a, const PrinterQueue& b)
{
    return a.name == b.name && a.output == b.output && a.cutter == b.cutter && a.drawer == b.drawer &&
           a.dotsAcross == b.dotsAcross && a.resolution == b.resolution && a.paper == b.paper &&
           a.margins == b.margins;
}
} // namespace

ReceiptPrinter::ReceiptPrinter(std::shared_ptr<PrintSystem> system, DocumentDeviceFactory devices,
                               WatchClock clock, QObject* parent)
    : QObject(parent), m_system(std::move(system)), m_devices(std::move(devices)), m_clock(std::move(clock)),
      m_clickCalls(new PrintCalls(kClickThreads, this)), m_watchCalls(new PrintCalls(kWatchThreads, this))
{
}

// The calls still running end at their deadlines, before the watchers go; they hold nothing of this object.
ReceiptPrinter::~ReceiptPrinter() = default;

Failure ReceiptPrinter::busyFailure()
{
    return printerFailure(PrintMessages::printingInProgress());
}

SubmittedJob ReceiptPrinter::print(const ReceiptFields& fields, ReceiptItemSource& items)
{
    return print([&](TPrinterLineOutput& output) { printReceipt(output, fields, items); },
                 PrintMessages::receiptLabel(fields.student, fields.total));
}

SubmittedJob ReceiptPrinter::print(const Drawing& draw, const QString& receipt)
{
    // The event loop runs while the print system answers, so a second click can arrive in the middle.
    if (m_busy)
        throw busyFailure();
    m_busy = true;
    const auto idle = qScopeGuard([this] {
        m_busy = false;
        // A question held back while the receipt was handed over.
        QTimer::singleShot(0, this, &ReceiptPrinter::askNext);
    });
    // One deadline for the whole click, however the asking and the handing over share it.
    QDeadlineTimer deadline(kAnswerLimitMs);
    m_lastQueue.clear();
    // The default of the moment: the clerk may have chosen another printer since the last receipt.
    const PrinterQueue queue = answerWithin<PrinterQueue>(
        *m_clickCalls, deadline, [system = m_system, deadline] { return system->queue(QString(), deadline); },
        printerFailure(PrintMessages::notAnswering(QString())));
    m_lastQueue = queue.name;
    if (!queue.accepting)
        throw printerFailure(PrintMessages::notAccepting(queue.name));
    useQueue(queue);
    draw(*m_output);
    // The output draws on the device that useQueue() gave it.
    const JobDocument document = static_cast<const DocumentDevice&>(m_output->device()).finishedJob();
    SubmittedJob job;
    try {
        // A job that the print system creates after the window gave up waiting is cancelled: the clerk was
        // told this receipt did not print.
        job = answerWithin<SubmittedJob>(
            *m_clickCalls, deadline,
            [system = m_system, queue, document, deadline] {
                return system->submit(queue, document, deadline);
            },
            printerFailure(PrintMessages::notAnswering(queue.name)),
            [system = m_system, queue](const SubmittedJob& late) {
                system->cancelJob(queue, late.job, QDeadlineTimer(PrintSystem::kCallLimitMs));
            });
    } catch (const UncancelledJob& uncancelled) {
        // Half handed over and not cancelled: it may still print, so it is watched like any other.
        job = {queue.name, uncancelled.job(), QString()};
        QTimer::singleShot(0, this, [this, name = queue.name, receipt] {
            emit jobProblem(PrintMessages::aboutReceipt(receipt, PrintMessages::notCancelled(name)));
        });
    }
    watch(queue, job.job, job.uuid, receipt);
    // Told after the click, like what is said about its job.
    if (const QString notice = m_system->takeNotice(); !notice.isEmpty())
        QTimer::singleShot(0, this, [this, notice] { emit jobProblem(notice); });
    return job;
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

void ReceiptPrinter::watch(const PrinterQueue& queue, int job, const QString& uuid, const QString& receipt)
{
    const JobWatcher::Audience audience = receipt.isEmpty() ? JobWatcher::Audience::EndOnly
                                          : m_commandLine   ? JobWatcher::Audience::CommandLine
                                                            : JobWatcher::Audience::Clerk;
    auto* watcher =
        new JobWatcher(m_system, m_watchCalls, m_clock, queue, job, uuid, receipt, audience, this);
    // Queued, so that no box opens inside the watcher, which may end while the box is open.
    connect(
        watcher, &JobWatcher::waiting, this,
        [this, job](const QString& message) {
            m_questions.append({job, message});
            askNext();
        },
        Qt::QueuedConnection);
    // Queued like the question it settles, so that it comes after it.
    connect(
        watcher, &JobWatcher::settled, this,
        [this, job] {
            m_questions.removeIf([job](const Question& question) { return question.job == job; });
            if (m_asked == job)
                emit jobSettled(job);
        },
        Qt::QueuedConnection);
    connect(watcher, &JobWatcher::problem, this, &ReceiptPrinter::jobProblem, Qt::QueuedConnection);
    connect(
        watcher, &JobWatcher::ended, this, [this, job](JobEnd end) { emit jobEnded(job, end); },
        Qt::QueuedConnection);
}

void ReceiptPrinter::follow(const QString& queue, int job, const QString& uuid)
{
    if (watcherOf(job))
        return;
    PrinterQueue known;
    known.name = queue;
    watch(known, job, uuid, QString());
}

JobWatcher* ReceiptPrinter::watcherOf(int job) const
{
    for (JobWatcher* watcher : findChildren<JobWatcher*>(Qt::FindDirectChildrenOnly)) {
        if (watcher->job() == job)
            return watcher;
    }
    return nullptr;
}

void ReceiptPrinter::askNext()
{
    // Never inside a click's wait, and one box at a time: the clerk answers them in turn.
    if (m_busy || m_asked != 0 || m_questions.isEmpty())
        return;
    const Question question = m_questions.takeFirst();
    m_asked = question.job;
    emit jobWaiting(question.job, question.message);
}

void ReceiptPrinter::answered(int job)
{
    if (m_asked != job)
        return;
    m_asked = 0;
    QTimer::singleShot(0, this, &ReceiptPrinter::askNext);
}

void ReceiptPrinter::cancelJob(int job)
{
    answered(job);
    if (JobWatcher* watcher = watcherOf(job))
        watcher->cancel();
}

void ReceiptPrinter::keepWaiting(int job)
{
    answered(job);
    if (JobWatcher* watcher = watcherOf(job))
        watcher->keepWaiting();
}
