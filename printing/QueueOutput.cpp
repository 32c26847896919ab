#include "printing/QueueOutput.h"

#include "printing/PrintMessages.h"

namespace {
// What CUPS calls a queue without a driver: one that hands its jobs on unchanged, to its device or to another
// scheduler's queue.
bool withoutDriver(const QString& makeAndModel)
{
    return makeAndModel.isEmpty() || makeAndModel == QStringLiteral("Local Raw Printer") ||
           makeAndModel == QStringLiteral("Remote Printer");
}

// The queue's output, where the clerk prints to "printer", which every text names: it is where the clerk can
// set the option that decides.
PrinterQueue::Output outputFor(const QueueNature& queue, const QString& printer)
{
    if (const auto forced = forcedOutput(queue.receiptOutput))
        return *forced;
    if (queue.isClass) {
        // A member that forwards to a computer that does not answer cannot print now: the scheduler sends
        // the job to one that can, so the class is judged by those, and refused for the dead member only when
        // no other is left.
        std::optional<PrinterQueue::Output> agreed;
        const QueueNature* dead = nullptr;
        for (const QueueNature& member : queue.receivers) {
            if (!forcedOutput(member.receiptOutput) && !forwardedTo(member).isEmpty() &&
                member.receivers.isEmpty()) {
                dead = dead ? dead : &member;
                continue;
            }
            const PrinterQueue::Output output = outputFor(member, printer);
            if (agreed && *agreed != output)
                throw printerFailure(PrintMessages::mixedClass(printer));
            agreed = output;
        }
        if (!agreed && dead)
            return outputFor(*dead, dead->name);
        // Members not known (none, or those of a class within a class, which are not asked): ESC/POS never
        // brings PDF to a raw printer.
        return agreed.value_or(PrinterQueue::Output::EscPos);
    }
    if (const QUrl next = forwardedTo(queue); !next.isEmpty()) {
        if (queue.receivers.isEmpty())
            throw printerFailure(PrintMessages::forwardedUnknown(
                printer, next.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toDisplayString()));
        return outputFor(queue.receivers.first(), printer);
    }
    return withoutDriver(queue.makeAndModel) ||
                   !queue.documentFormats.contains(QStringLiteral("application/pdf"))
               ? PrinterQueue::Output::EscPos
               : PrinterQueue::Output::Driver;
}
} // namespace

std::optional<PrinterQueue::Output> forcedOutput(const QString& receiptOutput)
{
    if (receiptOutput == QStringLiteral("escpos"))
        return PrinterQueue::Output::EscPos;
    if (receiptOutput == QStringLiteral("driver"))
        return PrinterQueue::Output::Driver;
    return std::nullopt;
}

QUrl forwardedTo(const QueueNature& queue)
{
    if (queue.isClass || !withoutDriver(queue.makeAndModel))
        return {};
    const QUrl device(queue.deviceUri);
    const QString scheme = device.scheme();
    const QString path = device.path();
    const bool toQueue =
        path.startsWith(QStringLiteral("/printers/")) || path.startsWith(QStringLiteral("/classes/"));
    const bool ipp = scheme == QStringLiteral("ipp") || scheme == QStringLiteral("ipps");
    const bool http = scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
    return ipp || (http && toQueue) ? device : QUrl();
}

PrinterQueue::Output chooseOutput(const QueueNature& queue)
{
    return outputFor(queue, queue.name);
}
