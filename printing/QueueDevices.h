#pragma once

#include "printing/DocumentDevice.h"

#include <QString>

// The device a queue's output asks for: a PDF for its driver, or ESC/POS raster for a printer without one,
// at the queue's resolution, as wide as its print head: the width the queue states, else that of the roll it
// names.
std::unique_ptr<DocumentDevice> queueDevices(const PrinterQueue& queue);

// The print head's width in dots that a queue's "receipt-width" option states; 0 for no option. A value that
// is no head's width (a width in millimetres among them) throws the clerk's text naming the queue.
int statedDotsAcross(const QString& printer, const QString& option);
