#pragma once

#include "printing/PrinterQueue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// A queue as far as the receipt's output goes: its own word, its driver, and the queues that print its jobs.
struct QueueNature
{
    QString name;
    QString receiptOutput; // its "receipt-output" option
    QString makeAndModel;
    QStringList documentFormats;
    QString deviceUri;
    bool isClass = false;
    // The queues its jobs go on to, as their schedulers state them: a class's members; for a queue that
    // forwards its jobs (forwardedTo()), the queue it forwards to, none when that could not be asked.
    QList<QueueNature> receivers;
};

// The output a "receipt-output" option forces ("escpos" or "driver"); none for any other value, which leaves
// the choice to the queue.
std::optional<PrinterQueue::Output> forcedOutput(const QString& receiptOutput);

// The queue of another scheduler (or the network printer) that a queue without a driver hands its jobs to
// unchanged: its device, when that is ipp or ipps, or http(s) to a /printers/ or /classes/ queue. Empty for a
// queue that prints itself, and for one with a driver, which decides for the printer behind it.
QUrl forwardedTo(const QueueNature& queue);

// The output that fits the printer which finally receives the receipt: the queue's own option first; a class
// by its members, which must agree; a queue that forwards by the queue it forwards to; any other queue by its
// driver: PDF when it has one that takes PDF, ESC/POS otherwise. Where that cannot be told (members that
// disagree, a forwarded-to queue that could not be asked) it throws the clerk's text naming the queue, as
// sending PDF blindly could reach a raw printer.
PrinterQueue::Output chooseOutput(const QueueNature& queue);
