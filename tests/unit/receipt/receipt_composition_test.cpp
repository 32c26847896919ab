/*
 * Checks how a fee receipt is laid out as text lines and how those lines are drawn on a printer.
 * Helpers rebuild the expected header (5 lines) and footer (13 lines) from a ReceiptFields value,
 * so each table case states only its items; receiptLines must return the header, then one line per
 * item, then the footer. Item lines put the amount at display column 21, measured in code page 936
 * units, where a CJK character counts two and ASCII one. The printing test sends the same lines
 * through TPrinterLineOutput to a recording device and compares every draw, position and height.
 */
#include "receipt/ReceiptComposition.h"
#include "receipt/ReceiptItems.h"
#include "receipt/ReceiptPrinting.h"
#include "receipt/TPrinterLineOutput.h"
#include "tests/support/GTestQt.h"
#include "tests/support/RecordingPrintDevice.h"
#include "tests/support/SampleReceipt.h"
#include "text/Cp936.h"

#include <gtest/gtest.h>

namespace {
QString spaces(int count)
{
    return QString(count, u' ');
}

const QString kRule = QStringLiteral("..........................");
const QString kHeader = QStringLiteral("收费项目             金额");

TEST(PadSpaces, IsOneSpacePlusAnyPositiveCount)
{
    // Each pair is an argument and the expected length: one space plus the count when it is
    // positive, so -5, -1 and 0 all give 1 and 13 gives 14.
    const std::pair<int, int> cases[] = {{-5, 1}, {-1, 1}, {0, 1}, {1, 2}, {13, 14}, {20, 21}};
    for (const auto& [n, length] : cases)
        EXPECT_EQ(PadSpaces(n), spaces(length)) << "PadSpaces(" << n << ")";
}

TEST(ItemFiller, PutsTheAmountAtColumn21UpToTwentyUnitsOfName)
{
    // Each pair is a name and the filler's expected length. Name width plus filler is 21 until the
    // name reaches 20 units; after that the filler stays one space. For example, 学费 is 4 units and
    // gets 17 spaces, 午餐费a is 7 and gets 14, an empty name gets 21, and a 22-unit name still gets
    // 1.
    const std::pair<QString, int> cases[] = {
        {QString(), 21},
        {QStringLiteral("学费"), 17},
        {QStringLiteral("午餐费a"), 14},             // 7 units
        {QStringLiteral("一二三四五六七八九十"), 1}, // exactly 20 units
        {QStringLiteral("一二三四五六七八九十a"), 1},
        {QStringLiteral("一二三四五六七八九十十一"), 1},
        {QStringLiteral("€5"), 19},  // the euro sign is one unit in code page 936
        {QStringLiteral("书😀"), 17}, // a character outside the BMP counts two, like any non-ASCII
        {QStringLiteral("  "), 19},
    };
    for (const auto& [name, length] : cases)
        EXPECT_EQ(itemFiller(name), spaces(length)) << name.toStdString();
}

// One row of the table: the fields and items fed to receiptLines, and the exact lines expected
// back, in order.
struct ReceiptCase
{
    const char* name;
    ReceiptFields fields;
    QList<ReceiptItem> items;
    QList<ReceiptLine> lines;
};

// Lets gtest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const ReceiptCase& receipt, std::ostream* out)
{
    *out << receipt.name;
}

// A line whose value is printed whole.
ReceiptLine valued(const QString& lead, const QString& value)
{
    // Font size 10, the whole text, and the offset where the value starts, counted as the lead's
    // length in UTF-16 units so the printer can draw the value as a separate piece. An empty value
    // still splits at the end of the text.
    return {10, lead + value, lead.size()};
}

QList<ReceiptLine> footer(const ReceiptFields& fields)
{
    // Thirteen lines: rule, total (split after its label), two remarks, date, payee, web address,
    // contact number, four dots and a lone space. An empty remark stays as an empty line rather
    // than being dropped.
    return {
        {10, kRule},
        valued(QStringLiteral("合计金额:"), fields.total),
        {10, fields.remark1},
        {10, fields.remark2},
        {10, QStringLiteral("日期:") + fields.dateTime},
        {10, QStringLiteral("收款人:") + fields.payee},
        {10, QStringLiteral("网址:") + fields.webAddress},
        {10, QStringLiteral("软件购买联系QQ:") + fields.contactNumber},
        {10, "."},
        {10, "."},
        {10, "."},
        {10, "."},
        {10, " "},
    };
}

QList<ReceiptLine> header(const ReceiptFields& fields)
{
    return {{12, fields.title},
            {10, kRule},
            {10, QStringLiteral("学生:") + fields.student},
            {10, kRule},
            {10, kHeader}};
}

// Takes a fresh copy of the sample fields and applies one change, so each case differs from the
// sample only in what it names.
ReceiptFields with(std::function<void(ReceiptFields&)> change)
{
    ReceiptFields fields = sampleReceiptFields();
    change(fields);
    return fields;
}

class ReceiptComposition : public testing::TestWithParam<ReceiptCase>
{
};

TEST_P(ReceiptComposition, GivesTheExactLines)
{
    EXPECT_EQ(receiptLines(GetParam().fields, GetParam().items), GetParam().lines);
}

const ReceiptCase kReceipts[] = {
    {"TwoItems",
     sampleReceiptFields(),
     {{QStringLiteral("学费"), "300"}, {QStringLiteral("餐费"), "12.5"}},
     header(sampleReceiptFields()) +
         QList<ReceiptLine>{valued(QStringLiteral("学费") + spaces(17), "300"),
                            valued(QStringLiteral("餐费") + spaces(17), "12.5")} +
         footer(sampleReceiptFields())},
    {"NoItemsIsEighteenLines",
     sampleReceiptFields(),
     {},
     header(sampleReceiptFields()) + footer(sampleReceiptFields())},
    {"FieldsAreTakenAsTheyStand",
     with([](auto& f) {
         // Two spaces, an empty remark and a total of 0.0 must come through untouched, with no
         // trimming, dropping or reformatting of numbers.
         f.student = "  ";
         f.remark1.clear();
         f.total = QStringLiteral("0.0");
     }),
     {},
     header(with([](auto& f) { f.student = "  "; })) + footer(with([](auto& f) {
         f.remark1.clear();
         f.total = QStringLiteral("0.0");
     }))},
    {"LongAndEmptyNamesAndAmounts",
     sampleReceiptFields(),
     {{QStringLiteral("一二三四五六七八九十"), "1"},
      {QStringLiteral("一二三四五六七八九十十一"), "2"},
      {QString(), "3"},
      {QStringLiteral("书本"), QString()}},
     header(sampleReceiptFields()) +
         QList<ReceiptLine>{valued(QStringLiteral("一二三四五六七八九十 "), "1"),
                            valued(QStringLiteral("一二三四五六七八九十十一 "), "2"), valued(spaces(21), "3"),
                            valued(QStringLiteral("书本") + spaces(17), QString())} +
         footer(sampleReceiptFields())},
};

INSTANTIATE_TEST_SUITE_P(Table, ReceiptComposition, testing::ValuesIn(kReceipts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiptComposition, HeaderLineFiveIsTwentyFiveUnitsWithAmountsAtColumn21)
{
    const QList<ReceiptLine> lines = receiptHeaderLines(sampleReceiptFields());
    ASSERT_EQ(lines.size(), 5);
    // The heading measures 8 units, then 13 spaces, then 4 units for 金额: 25 in all, with 21 before
    // 金额, which is where the item filler puts each amount.
    EXPECT_EQ(cp936Width(lines[4].text), 25);
    EXPECT_EQ(cp936Width(lines[4].text.left(lines[4].text.indexOf(QStringLiteral("金额")))), 21);
    EXPECT_EQ(receiptFooterLines(sampleReceiptFields()).size(), 13);
}

// On paper: the title at 12 points, everything else at 10, each item's amount drawn where its filler
// ended, which for names of up to 20 units is exactly where "金额" starts in the header. An empty remark
// takes only the cell height.
TEST(ReceiptPrinting, DrawsTheReceiptLineByLineWithAmountsUnderTheHeader)
{
    auto record = std::make_shared<PrintRecord>();
    TPrinterLineOutput output(recordingDevices(record, {4000, 5000, 203}));
    // remark1 is cleared so the footer contains an empty line, which covers the step that advances
    // without drawing.
    const ReceiptFields fields = with([](auto& f) { f.remark1.clear(); });
    ReceiptItemList items(
        {{QStringLiteral("学费"), "300"}, {QStringLiteral("一二三四五六七八九十十一"), "2"}});
    printReceipt(output, fields, items);

    QStringList expected;
    int y = 0;
    // Adds one expected draw at the running y and then moves y down by the line pitch, which is
    // larger than the drawn height: 34 and 44 for the title, 28 and 37 elsewhere.
    auto line = [&](int height, int lineHeight, const QString& text) {
        expected.append(QStringLiteral("p1 (0,%1) h%2 %3").arg(y).arg(height).arg(text));
        y += lineHeight;
    };
    line(34, 44, fields.title);
    line(28, 37, kRule);
    line(28, 37, QStringLiteral("学生:李小明"));
    line(28, 37, kRule);
    line(28, 37, kHeader);
    // An item is drawn as its name plus filler at x 0, with the amount as a piece of its own. 学费
    // plus 17 spaces is 21 units, and 21 × 14 puts 300 at x 294.
    expected.append(QStringLiteral("p1 (0,%1) h28 学费%2").arg(y).arg(spaces(17)));
    expected.append(QStringLiteral("p1 (294,%1) h28 300").arg(y));
    y += 37;
    // This name is 24 units plus one space of filler, and 25 × 14 = 350. The amount lands past the
    // header's column because the filler never shrinks below one space.
    expected.append(QStringLiteral("p1 (0,%1) h28 一二三四五六七八九十十一 ").arg(y));
    expected.append(QStringLiteral("p1 (350,%1) h28 2").arg(y));
    y += 37;
    // The footer expectations come from receiptFooterLines itself, so they follow its lines
    // without restating them.
    for (const ReceiptLine& footerLine : receiptFooterLines(fields)) {
        if (footerLine.text.isEmpty()) {
            // An empty line draws nothing and advances 35 instead of 37.
            y += 35;
        } else if (footerLine.valueAt >= 0) {
            // The lead, then the value as a piece of its own after it.
            const QString lead = footerLine.text.first(footerLine.valueAt);
            expected.append(QStringLiteral("p1 (0,%1) h28 %2").arg(y).arg(lead));
            // The value's x is the lead's width times 14, the same scale used for the item
            // amounts.
            expected.append(QStringLiteral("p1 (%1,%2) h28 %3")
                                .arg(cp936Width(lead) * 14)
                                .arg(y)
                                .arg(footerLine.text.sliced(footerLine.valueAt)));
            y += 37;
        } else {
            line(28, 37, footerLine.text);
        }
    }
    EXPECT_EQ(record->draws, expected);
    // The document starts with an empty name and is ended after the last line, which leaves the
    // output idle.
    EXPECT_EQ(record->events.first(), "startDocument \"\"");
    EXPECT_EQ(record->events.last(), "endDocument");
    EXPECT_FALSE(output.isPrinting());
}
} // namespace
