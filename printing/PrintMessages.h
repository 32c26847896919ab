#pragma once

#include "printing/PrinterQueue.h"
#include "text/Failure.h"

#include <QString>

// A failure of the print path, carrying the clerk's text.
Failure printerFailure(const QString& message);

// The texts the clerk sees when a receipt cannot print, each naming the cause and, where known, the printer.
namespace PrintMessages {

QString noDefaultPrinter();
QString unreachable(const QString& printer);
QString notAnswering(const QString& printer);
QString notAccepting(const QString& printer);
QString refused(const QString& printer, const QString& reason);
// A class whose members print differently, so that no one output fits them all.
QString mixedClass(const QString& printer);
// The queue forwards to another computer's queue (target) that could not be asked what printer it is.
QString forwardedUnknown(const QString& printer, const QString& target);
QString didNotPrint(const QString& printer, const JobStatus& status);
// The job is still on its way but waits for the printer; the clerk chooses between waiting and cancelling.
QString waiting(const QString& printer, const JobStatus& status);
QString keepWaiting();
QString cancelReceipt();
QString printedBeforeCancelled(const QString& printer);
QString notCancelled(const QString& printer);
QString unconfirmed(const QString& printer);
QString notDrawn();

// The printer's own problem in words, or an empty text when its reasons show none.
QString printerProblem(const QStringList& reasons);

} // namespace PrintMessages
