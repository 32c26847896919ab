#include "printing/EscPosPrintDevice.h"
#include "printing/PdfPrintDevice.h"
#include "printing/ReceiptPicture.h"
#include "receipt/ReceiptComposition.h"
#include "receipt/ReceiptItems.h"
#include "receipt/ReceiptPrinting.h"
#include "receipt/TPrinterLineOutput.h"
#include "tests/support/DirectPicture.h"
#include "tests/support/EscPosReader.h"
#include "tests/support/GTestQt.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/SampleReceipt.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

// The receipt on paper. Every character of a name takes its code page 936 columns, whatever its glyph's own
// width in the font, so the amount after it starts under the header's 金额 to the dot, on both print
// devices, as one-bit pages: the raw queue's ESC/POS raster as the printer receives it, the driver's PDF as a
// 203 dpi one-bit rendering of it. A rare character prints as itself, and no page is sent empty.
namespace {
constexpr int kResolution = 203;
const QString kReference = QStringLiteral("学费");
const QString kAmount = QStringLiteral("300");

// A one-bit page and where the printable area starts on it.
struct OneBitPage
{
    QImage picture;
    int left = 0;

    bool inked(int x, int y) const
    {
        return x < picture.width() && y < picture.height() && qGray(picture.pixel(x, y)) < 128;
    }
};

// What is written between Open and Close, or a whole job with its own Open and Close.
using Job = std::function<void(TPrinterLineOutput&)>;

Job openAndClosed(const Job& job)
{
    return [job](TPrinterLineOutput& output) {
        output.Open();
        job(output);
        output.Close();
    };
}

OneBitPage escPosPage(const Job& job)
{
    Printer<EscPosPrintDevice> printer([] { return std::make_unique<EscPosPrintDevice>(); });
    openAndClosed(job)(printer.output);
    const EscPosJob read = readEscPos(printer.device->finishedJob().bytes);
    EXPECT_EQ(read.error, QString());
    return {read.picture, 0};
}

QByteArray poppler(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// A whole job as the driver queue's PDF, written to a file in the folder.
QString pdfJob(const QTemporaryDir& dir, const Job& wholeJob)
{
    Printer<PdfPrintDevice> printer([] { return std::make_unique<PdfPrintDevice>(PrinterQueue()); });
    wholeJob(printer.output);
    QFile pdf(dir.filePath(QStringLiteral("receipt.pdf")));
    if (!pdf.open(QIODevice::WriteOnly) || pdf.write(printer.device->finishedJob().bytes) < 0)
        ADD_FAILURE() << "cannot write the PDF";
    return pdf.fileName();
}

OneBitPage pdfPage(const Job& job)
{
    QTemporaryDir dir;
    poppler(QStringLiteral("pdftoppm"),
            {QStringLiteral("-mono"), QStringLiteral("-r"), QString::number(kResolution),
             QStringLiteral("-singlefile"), pdfJob(dir, openAndClosed(job)),
             dir.filePath(QStringLiteral("page"))});
    return {QImage(dir.filePath(QStringLiteral("page.pbm"))),
            int(std::lround(PrinterQueue().margins.left() * kResolution / 25.4))};
}

struct DeviceKind
{
    const char* name;
    std::function<OneBitPage(const Job&)> page;
};

const DeviceKind kDevices[] = {{"ESC/POS", escPosPage}, {"PDF", pdfPage}};

// One half-width column and the height of a line of text at 10 points, as the device measures them.
struct Grid
{
    int column = 0;
    int line = 0;
};

Grid gridOf(PrintDevice& device)
{
    device.selectFont(28);
    return {device.averageCharWidth(), device.textExtent(QStringLiteral("x")).height() + 2};
}

void writeItem(TPrinterLineOutput& output, const QString& name, const QString& amount)
{
    writeItemName(output, name);
    output.WriteLineWhole(amount, kAmountColumn);
}

class ReceiptColumns : public testing::TestWithParam<QString>
{
};

// The reference line "学费 ... 300" first, then the name's line with the same amount: from the amount
// column on, the two lines' dots must be the same.
TEST_P(ReceiptColumns, AmountStartsUnderTheHeaderToTheDot)
{
    const QString& name = GetParam();
    EscPosPrintDevice measuring;
    const Grid grid = gridOf(measuring);
    for (const DeviceKind& device : kDevices) {
        SCOPED_TRACE(device.name);
        const OneBitPage page = device.page([&](TPrinterLineOutput& output) {
            output.SetFontSize(10);
            writeItem(output, kReference, kAmount);
            writeItem(output, name, kAmount);
        });
        ASSERT_FALSE(page.picture.isNull());
        // A glyph may reach a dot or two to the left of its cell; the name's cells end two columns before.
        const int from = page.left + (kAmountColumn - 1) * grid.column;
        int differing = 0;
        int amountDots = 0;
        for (int y = 0; y < grid.line; ++y) {
            for (int x = from; x < page.picture.width(); ++x) {
                amountDots += page.inked(x, y) ? 1 : 0;
                differing += page.inked(x, y) != page.inked(x, grid.line + y) ? 1 : 0;
            }
        }
        EXPECT_GT(amountDots, 50) << "the reference amount was not found";
        EXPECT_EQ(differing, 0) << "dots of the amount differ from the reference line's";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ReceiptColumns,
                         testing::Values(QStringLiteral("α班材料"), QStringLiteral("温度°"),
                                         QStringLiteral("ā音"), QStringLiteral("ü音"), QStringLiteral("Бя班"),
                                         QStringLiteral("¨ˇ"), QStringLiteral("–班"), QStringLiteral("①班"),
                                         QStringLiteral("№3"), QStringLiteral("℃×2"), QStringLiteral("𠀀班"),
                                         QStringLiteral("学费a")),
                         [](const testing::TestParamInfo<QString>& info) {
                             return std::to_string(info.index);
                         });

// A character that the receipt font lacks (a CJK Extension B character, as some children's names have)
// prints from a fallback font, as itself: inked, and not as the mark of a missing glyph.
TEST(ReceiptColumns, RareCharacterPrintsAsItself)
{
    EscPosPrintDevice measuring;
    const Grid grid = gridOf(measuring);
    for (const DeviceKind& device : kDevices) {
        SCOPED_TRACE(device.name);
        const OneBitPage page = device.page([](TPrinterLineOutput& output) {
            output.SetFontSize(10);
            output.WriteLine(QStringLiteral("𠀀"));
            output.WriteLine(QString(QChar(0x0378))); // no character at all: the missing-glyph mark
        });
        ASSERT_FALSE(page.picture.isNull());
        int dots = 0;
        int differing = 0;
        for (int y = 0; y < grid.line; ++y) {
            for (int x = page.left; x < page.left + 2 * grid.column; ++x) {
                dots += page.inked(x, y) ? 1 : 0;
                differing += page.inked(x, y) != page.inked(x, grid.line + y) ? 1 : 0;
            }
        }
        EXPECT_GT(dots, 40);
        EXPECT_GT(differing, 40) << "drawn as the missing-glyph mark";
    }
}
// The driver's PDF carries the characters that were typed in its text layer, those drawn in cells of their
// own too, so copying, searching or a driver that reads the text gets them. (A reader may take the room a
// narrow glyph leaves in its two columns for a space.)
TEST(ReceiptText, PdfTextLayerHasTheTypedCharacters)
{
    const QString name = QStringLiteral("班α①温度°Бя");
    QTemporaryDir dir;
    const QString pdf = pdfJob(dir, openAndClosed([&](TPrinterLineOutput& output) {
                                   output.SetFontSize(10);
                                   output.WriteLine(name);
                               }));
    QString text = QString::fromUtf8(
        poppler(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}));
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_EQ(text, name);
}

// Receipts whose last line feed starts a new page, and their neighbours, on the driver queue's 58 x 210 mm
// page: every page sent holds text, so a roll printer behind a driver never feeds a blank page.
TEST(ReceiptPages, NoPageIsSentEmpty)
{
    for (int count = 12; count <= 24; ++count) {
        SCOPED_TRACE(count);
        QList<ReceiptItem> items;
        for (int item = 0; item < count; ++item)
            items.append({QStringLiteral("伙食费%1月").arg(item + 1), QStringLiteral("100")});
        QTemporaryDir dir;
        const QString pdf = pdfJob(dir, [&](TPrinterLineOutput& output) {
            ReceiptItemList source(items);
            printReceipt(output, sampleReceiptFields(), source);
        });
        const QString info = QString::fromUtf8(poppler(QStringLiteral("pdfinfo"), {pdf}));
        const int pages = info.section(QStringLiteral("Pages:"), 1).section(u'\n', 0, 0).trimmed().toInt();
        ASSERT_GE(pages, 1);
        for (int page = 1; page <= pages; ++page) {
            const QString number = QString::number(page);
            EXPECT_FALSE(QString::fromUtf8(poppler(QStringLiteral("pdftotext"),
                                                   {QStringLiteral("-f"), number, QStringLiteral("-l"),
                                                    number, pdf, QStringLiteral("-")}))
                             .trimmed()
                             .isEmpty())
                << "page " << page << " of " << pages << " is empty";
        }
    }
}
// The receipt's picture (the journal's) is the paper the raw printer prints, pixel for pixel on the one-bit
// page: a few lines, a name that wraps, and a receipt longer than the first page the device starts with.
TEST(ReceiptPicture, IsThePrintedRasterPixelForPixel)
{
    QList<ReceiptItem> many;
    for (int item = 0; item < 40; ++item)
        many.append({QStringLiteral("伙食费%1月").arg(item + 1), QStringLiteral("100.5")});
    const struct
    {
        const char* name;
        QList<ReceiptItem> items;
    } receipts[] = {
        {"two items",
         {{QStringLiteral("学费"), QStringLiteral("300")}, {QStringLiteral("餐费"), QStringLiteral("12.5")}}},
        {"a name that wraps",
         {{QStringLiteral("二〇二六年秋季学期全日制保育教育费及课后延时服务费"),
           QStringLiteral("12345.67")}}},
        {"forty items", many},
        {"no items", {}},
    };
    for (const auto& receipt : receipts) {
        SCOPED_TRACE(receipt.name);
        Printer<EscPosPrintDevice> printer([] { return std::make_unique<EscPosPrintDevice>(); });
        ReceiptItemList printed(receipt.items);
        printReceipt(printer.output, sampleReceiptFields(), printed);
        const EscPosJob paper = readEscPos(printer.device->finishedJob().bytes);
        ASSERT_EQ(paper.error, QString());
        ReceiptItemList pictured(receipt.items);
        const QImage picture = receiptPicture(sampleReceiptFields(), pictured);
        EXPECT_EQ(picture.width(), 384);
        EXPECT_EQ(picture.size(), paper.picture.size());
        EXPECT_TRUE(picture.convertToFormat(QImage::Format_Grayscale8) ==
                    paper.picture.convertToFormat(QImage::Format_Grayscale8));
    }
}
} // namespace

int main(int argc, char** argv)
{
    return runGuiTests(argc, argv);
}
