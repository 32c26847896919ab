#include "app/WaitingJobQuestion.h"

#include "printing/PrintMessages.h"
#include "printing/ReceiptPrinter.h"
#include "widgets/DialogService.h"

void askAboutWaitingJob(DialogService& dialogs, const QString& caption, ReceiptPrinter& printer, int job,
                        const QString& message)
{
    MessageBoxRequest request;
    request.caption = caption;
    request.text = message;
    request.icon = MessageBoxRequest::Icon::Question;
    request.buttons = {PrintMessages::keepWaiting(), PrintMessages::cancelReceipt()};
    // The receipt may print, or end otherwise, while the clerk reads: its end then answers.
    BoxCloser closer;
    QObject::connect(&printer, &ReceiptPrinter::jobSettled, &closer, [&closer, job](int settled) {
        if (settled == job)
            emit closer.closeBox();
    });
    request.closer = &closer;
    // Cancelling is chosen on purpose, never by a key that also means "go on".
    if (dialogs.show(request) == 1)
        printer.cancelJob(job);
    else
        printer.keepWaiting(job);
}
