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
// The queue's receipt-width option (value) is not a print head's width in dots.
QString badWidth(const QString& printer, const QString& value);
QString didNotPrint(const QString& printer, const JobStatus& status);
// The job is still on its way but waits for the printer; the clerk chooses between waiting and cancelling.
QString waiting(const QString& printer, const JobStatus& status);
// The same for the user of a command line, which has no box to answer: the job, and how to cancel it.
QString waitingAtCommandLine(const QString& printer, const JobStatus& status, int job);
QString keepWaiting();
QString cancelReceipt();
QString printedBeforeCancelled(const QString& printer);
QString notCancelled(const QString& printer);
// The print system keeps no word of the job's end: nobody can say whether it printed.
QString unconfirmed(const QString& printer);
// The scheduler refused the desk's subscription to the ends of its jobs (the status it answered).
QString subscriptionRefused(const QString& status);
// The scheduler a queue forwarded the job to no longer knows it: nothing tells whether it printed.
QString lostFarAway(const QString& printer, const QStringList& reasons);
// The print system has not answered about a job for a while; the clerk chooses between waiting and cancelling.
QString silent(const QString& printer);
QString silentAtCommandLine(const QString& printer, int job);
// A job still on its way when the command line's user would wait no longer: it may yet print.
QString stillPrintingAtCommandLine(const QString& printer, int job, int waitedSeconds);
QString queueDeleted(const QString& printer);
QString printingInProgress();
// The print system's library (libcups) could not be opened; the reason is the loader's.
QString libraryMissing(const QString& reason);
// Which receipt a message is about: its student and total, as the clerk typed them.
QString receiptLabel(const QString& student, const QString& total);
// The message under a line that names the receipt it is about (none for no label). First, so that the
// message still ends the box as every message does.
QString aboutReceipt(const QString& label, const QString& message);
QString notDrawn();

// The printer's own problem in words, or an empty text when its reasons show none.
QString printerProblem(const QStringList& reasons);

} // namespace PrintMessages
