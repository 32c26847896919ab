#pragma once

#include <QString>

class DialogService;
class ReceiptPrinter;

// A receipt handed over waits for its printer: asks the clerk whether to wait for it ("继续等待") or cancel
// it ("取消这张小票"), and gives the printer the answer. Enter and Esc alone keep waiting.
void askAboutWaitingJob(DialogService& dialogs, const QString& caption, ReceiptPrinter& printer, int job,
                        const QString& message);
