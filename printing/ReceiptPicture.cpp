/*
 * Draws a receipt, or any one job, through the line output onto an ESC/POS device and returns that
 * device's picture; receiptPicture passes the receipt's drawing to printedPicture.
 */
#include "printing/ReceiptPicture.h"

#include "receipt/ReceiptPrinting.h"
#include "receipt/TPrinterLineOutput.h"

QImage receiptPicture(const ReceiptFields& fields, ReceiptItemSource& items, int dotsAcross, int resolution)
{
    return printedPicture([&](TPrinterLineOutput& output) { printReceipt(output, fields, items); },
                          dotsAcross, resolution);
}

QImage printedPicture(const std::function<void(TPrinterLineOutput&)>& draw, int dotsAcross, int resolution)
{
    auto device = std::make_unique<EscPosPrintDevice>(dotsAcross, resolution);
    // Taken before the device moves into the output's factory, so that its picture can still be
    // read once drawing ends.
    EscPosPrintDevice& paper = *device;
    TPrinterLineOutput output(
        [device = std::make_shared<std::unique_ptr<EscPosPrintDevice>>(
             std::move(device))]() -> std::unique_ptr<PrintDevice> { return std::move(*device); });
    draw(output);
    return paper.picture();
}
