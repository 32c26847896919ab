#include "printing/QueueDevices.h"

#include "printing/EscPosPrintDevice.h"
#include "printing/PdfPrintDevice.h"
#include "printing/PrintMessages.h"

#include <cmath>

namespace {
constexpr double kMillimetresPerInch = 25.4;

// The rolls receipt printers take, and how much of each their heads print across, in millimetres.
struct Roll
{
    double paper;
    double printed;
};
constexpr Roll kRolls[] = {{58, 48}, {80, 72}};
// A roll stated a little off its nominal width (a PPD's custom 57.86 mm) is still that roll.
constexpr double kRollTolerance = 1;

// No receipt head is narrower (a 38 mm roll's has 256 dots at 203 dpi), and no roll is as many millimetres
// wide, so a width given in millimetres is caught.
constexpr int kNarrowestHead = 128;
// Wider than any receipt head at any resolution: a slip of the keyboard must not make a huge picture.
constexpr int kWidestHead = 4096;

// The dots a raw printer prints across on the queue's paper. A raw queue's margins are not the printer's:
// a common roll is printed as wide as its printers' heads print it, any other paper as wide as its stated
// printable width. Heads have whole bytes of dots (72 mm at 203 dpi is 575.4 dots of a 576-dot head).
int headDots(const PrinterQueue& queue)
{
    if (queue.dotsAcross > 0)
        return queue.dotsAcross;
    double printed = queue.paper.width() - queue.margins.left() - queue.margins.right();
    for (const Roll& roll : kRolls) {
        if (std::abs(queue.paper.width() - roll.paper) <= kRollTolerance)
            printed = roll.printed;
    }
    return 8 * int(std::lround(printed * queue.resolution / kMillimetresPerInch / 8));
}
} // namespace

std::unique_ptr<DocumentDevice> queueDevices(const PrinterQueue& queue)
{
    if (queue.output == PrinterQueue::Output::Driver)
        return std::make_unique<PdfPrintDevice>(queue);
    return std::make_unique<EscPosPrintDevice>(headDots(queue), queue.resolution, queue.cutter, queue.drawer);
}

int statedDotsAcross(const QString& printer, const QString& option)
{
    if (option.isEmpty())
        return 0;
    bool isNumber = false;
    const int dots = option.toInt(&isNumber);
    if (!isNumber || dots < kNarrowestHead || dots > kWidestHead)
        throw printerFailure(PrintMessages::badWidth(printer, option));
    return dots;
}
