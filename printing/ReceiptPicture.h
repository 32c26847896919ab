#pragma once

#include "printing/EscPosPrintDevice.h"
#include "receipt/ReceiptComposition.h"

#include <QImage>
#include <functional>

class ReceiptItemSource;
class TPrinterLineOutput;

// A receipt as the paper shows it: drawn by the one print path (the receipt's lines, the line output and the
// painter code) for a receipt printer without a driver, at the printer's dots, 384 a line on a 58 mm roll.
// A reprint of the same texts prints exactly this picture.
QImage receiptPicture(const ReceiptFields& fields, ReceiptItemSource& items,
                      int dotsAcross = EscPosPrintDevice::kDefaultDotsAcross,
                      int resolution = EscPosPrintDevice::kDefaultResolution);
// What draw puts on the output (one job: Open to Close), pictured the same way.
QImage printedPicture(const std::function<void(TPrinterLineOutput&)>& draw,
                      int dotsAcross = EscPosPrintDevice::kDefaultDotsAcross,
                      int resolution = EscPosPrintDevice::kDefaultResolution);
