/*
 * Tests TPrinterLineOutput against a recording device by comparing what it records with expected
 * lists: draws as page, position, height and text, or events as document and page starts and ends.
 * Each script runs between Open and Close on a fresh output. A RecordedPaper can override the
 * paper as width, height and resolution. The tables cover line advance, wrapping, tabs, control
 * characters, form feeds, whole values, the pending buffer and page breaks. Later tests cover the
 * point size across jobs, the failures of misused or unobtainable output, and ending a job that a
 * receipt abandoned.
 */
#include "receipt/TPrinterLineOutput.h"
#include "tests/support/GTestQt.h"
#include "tests/support/RecordingPrintDevice.h"
#include "text/Failure.h"

#include <functional>
#include <gtest/gtest.h>

namespace {
using Script = std::function<void(TPrinterLineOutput&)>;

// Builds one expected draw in the recording's text form, so the expected lists read as page, x, y,
// glyph height and text.
QString draw(int page, int x, int y, int height, const QString& text)
{
    return QStringLiteral("p%1 (%2,%3) h%4 %5").arg(page).arg(x).arg(y).arg(height).arg(text);
}

QString repeat(int count, char16_t c)
{
    return QString(count, QChar(c));
}

// Runs a script between Open and Close on a fresh output over a recording device.
PrintRecord runJob(const Script& script, RecordedPaper paper = {})
{
    // The record is shared with the device factory, which fills it while the job runs; a copy is
    // returned once Close has ended the document.
    auto record = std::make_shared<PrintRecord>();
    TPrinterLineOutput output(recordingDevices(record, paper));
    output.Open();
    script(output);
    output.Close();
    return *record;
}

// At 203 dpi: 10 points are 28 pixels high (a unit 14 wide, cell 35, a line with text 37), 12 points 34
// (unit 17, cell 42, line 44), 1 point 3 (unit 1, cell 3, line 5).
struct DrawCase
{
    const char* name;
    Script script;
    QStringList draws;
    // Left empty, the recording device's own paper is used; a case sets it only where width or
    // height is what it tests.
    RecordedPaper paper = {};
};

// Lets gtest print a failing parameter by its case name instead of its bytes.
void PrintTo(const DrawCase& draws, std::ostream* out)
{
    *out << draws.name;
}

class LineOutputDraws : public testing::TestWithParam<DrawCase>
{
};

TEST_P(LineOutputDraws, DrawsEachPieceWhereTheLineOutputPutsIt)
{
    EXPECT_EQ(runJob(GetParam().script, GetParam().paper).draws, GetParam().draws);
}

const DrawCase kDrawCases[] = {
    {"LinesMoveDownByMeasuredHeightPlusTwo",
     [](auto& out) {
         out.SetFontSize(10);
         // The first line starts at y 0; the next starts one text line lower, at 37, which is the
         // 35-pixel cell plus two.
         out.WriteLine("abc");
         out.WriteLine("de");
     },
     {draw(1, 0, 0, 28, "abc"), draw(1, 0, 37, 28, "de")}},
    {"EmptyLineMovesByCellHeight",
     [](auto& out) {
         out.SetFontSize(10);
         // A line with no text advances only by the 35-pixel cell, and nothing is drawn for it.
         out.WriteLine("");
         out.WriteLine("x");
     },
     {draw(1, 0, 35, 28, "x")}},
    {"SingleSpaceIsALineWithText",
     [](auto& out) {
         out.SetFontSize(10);
         // A single space counts as text, so the next line starts at 37 and not at 35.
         out.WriteLine(" ");
         out.WriteLine("x");
     },
     {draw(1, 0, 0, 28, " "), draw(1, 0, 37, 28, "x")}},
    {"TitleLineKeepsItsOwnHeight",
     [](auto& out) {
         out.SetFontSize(12);
         out.WriteLine("T");
         out.SetFontSize(10);
         out.WriteLine("a");
         out.WriteLine("b");
     },
     {draw(1, 0, 0, 34, "T"), draw(1, 0, 44, 28, "a"), draw(1, 0, 81, 28, "b")}},
    {"SizeSetAfterWriteAppliesToPendingText",
     [](auto& out) {
         out.SetFontSize(10);
         out.Write("ab");
         // The size is applied when the pending text is drawn, not when it was written, so "ab"
         // comes out at 34 pixels with "c".
         out.SetFontSize(12);
         out.WriteLine("c");
     },
     {draw(1, 0, 0, 34, "abc")}},
    {"FlushedPieceIsFollowedOnTheSameLine",
     [](auto& out) {
         out.SetFontSize(10);
         out.Write(QStringLiteral("学费"));
         out.Write(repeat(17, u' '));
         // Flush draws the pending piece without ending the line; "300" follows at x 294, which is
         // 21 units of 14 pixels.
         out.Flush();
         out.WriteLine("300");
     },
     {draw(1, 0, 0, 28, QStringLiteral("学费") + repeat(17, u' ')), draw(1, 294, 0, 28, "300")}},
    {"WrapsBeforeTheFirstCharacterThatDoesNotFit",
     [](auto& out) {
         out.SetFontSize(10);
         // At 14 pixels per character, 27 characters end at 378, inside the 384-pixel paper; the
         // 28th would end at 392.
         out.WriteLine(repeat(30, u'a'));
     },
     {draw(1, 0, 0, 28, repeat(27, u'a')), draw(1, 0, 37, 28, "aaa")}},
    {"PartEndingExactlyAtTheRightLimitFits",
     [](auto& out) {
         out.SetFontSize(10);
         // On 392-pixel paper, 28 × 14 = 392 ends exactly at the limit and still fits; "b" wraps.
         out.WriteLine(repeat(28, u'a') + "b");
     },
     {draw(1, 0, 0, 28, repeat(28, u'a')), draw(1, 0, 37, 28, "b")},
     {392, 1622, 203}},
    {"DoubleWidthCharacterIsNeverSplit",
     [](auto& out) {
         out.SetFontSize(10);
         // 26 × 14 = 364, and a 28-pixel 学 would end at 392, past 384, so it wraps whole with its
         // neighbour.
         out.WriteLine(repeat(26, u'a') + QStringLiteral("学学"));
     },
     {draw(1, 0, 0, 28, repeat(26, u'a')), draw(1, 0, 37, 28, QStringLiteral("学学"))}},
    {"EachWrappedLineTakesTheHeightOfWhatIsOnIt",
     [](auto& out) {
         // The 12-point piece is 20 × 17 = 340 pixels. Then 10-point b's end at 354, 368 and 382,
         // and a fourth would end at 396. The wrapped line drops 44, the 12-point line height, and
         // "c" drops a further 37.
         out.SetFontSize(12);
         out.Write(repeat(20, u'a'));
         out.Flush();
         out.SetFontSize(10);
         out.WriteLine("bbbbb");
         out.WriteLine("c");
     },
     {draw(1, 0, 0, 34, repeat(20, u'a')), draw(1, 340, 0, 28, "bbb"), draw(1, 0, 44, 28, "bb"),
      draw(1, 0, 81, 28, "c")}},
    {"TabsStopAtMultiplesOfEightAverageWidths",
     [](auto& out) {
         out.SetFontSize(10);
         // Tab stops are 8 × 14 = 112 apart, so "x" lands at 112 and "y" at 224.
         out.WriteLine("\tx\ty");
     },
     {draw(1, 112, 0, 28, "x"), draw(1, 224, 0, 28, "y")}},
    {"TabGoesPastTheNextStopWhenOnePixelShortOfIt",
     [](auto& out) {
         // At 1 point a unit is 1 pixel and a stop is 8. Six characters reach 6 and tab to 8,
         // while seven reach 7, one short of 8, and tab on to 16. The next stop must be more than
         // one pixel ahead.
         out.SetFontSize(1);
         out.WriteLine("aaaaaa\tx");
         out.WriteLine("aaaaaaa\tx");
         out.WriteLine("aaaaaaaa\tx");
         out.WriteLine("\tx");
     },
     {draw(1, 0, 0, 3, "aaaaaa"), draw(1, 8, 0, 3, "x"), draw(1, 0, 5, 3, "aaaaaaa"), draw(1, 16, 5, 3, "x"),
      draw(1, 0, 10, 3, "aaaaaaaa"), draw(1, 16, 10, 3, "x"), draw(1, 8, 15, 3, "x")}},
    {"TabPastTheRightLimitEndsTheLine",
     [](auto& out) {
         out.SetFontSize(10);
         // After 378 pixels the next stop, 448, is past the 384 limit, so the tab ends the line
         // and "x" starts the next.
         out.WriteLine(repeat(27, u'a') + "\tx");
     },
     {draw(1, 0, 0, 28, repeat(27, u'a')), draw(1, 0, 37, 28, "x")}},
    {"CarriageReturnAloneDoesNotMove",
     [](auto& out) {
         out.SetFontSize(10);
         // The carriage return neither ends the line nor returns to x 0: "cd" continues at 28,
         // right after "ab".
         out.Write("ab\rcd");
         out.Flush();
     },
     {draw(1, 0, 0, 28, "ab"), draw(1, 28, 0, 28, "cd")}},
    {"FormFeedStartsAPageAndKeepsTheLineHeight",
     [](auto& out) {
         out.SetFontSize(10);
         out.WriteLine("a");
         // The form feed puts "c" at the top of page 2; the following empty WriteLine ends that
         // line by its text height, so "d" is at 37.
         out.Write("b\fc");
         out.WriteLine("");
         out.WriteLine("d");
     },
     {draw(1, 0, 0, 28, "a"), draw(1, 0, 37, 28, "b"), draw(2, 0, 0, 28, "c"), draw(2, 0, 37, 28, "d")}},
    // Nothing is drawn after the form feed, so the line end can only move by the interrupted 12-point line's
    // height (44), not by the 10-point cell (35).
    {"FormFeedKeepsTheInterruptedLinesHeightForItsLineEnd",
     [](auto& out) {
         out.SetFontSize(12);
         out.Write("b");
         out.Flush();
         out.SetFontSize(10);
         out.Write("\f");
         // Nothing drawn on page 2 yet, the empty WriteLine moves by the interrupted 12-point
         // line's 44.
         out.WriteLine("");
         out.WriteLine("d");
     },
     {draw(1, 0, 0, 34, "b"), draw(2, 0, 44, 28, "d")}},
    // A value (an amount, the total) is never broken: it moves whole to the next line, at its column when
    // it fits there, else at the left edge; only a value wider than the whole line wraps. Names still wrap.
    {"ValueThatFitsStaysOnTheLine",
     [](auto& out) {
         out.SetFontSize(10);
         out.Write(QStringLiteral("一二三四五六七八九十 "));
         // Ten 28-pixel characters and a 14-pixel space end at 294, the column 21 × 14, and "36"
         // ends at 322, within 384.
         out.WriteLineWhole("36", 21);
     },
     {draw(1, 0, 0, 28, QStringLiteral("一二三四五六七八九十 ")), draw(1, 294, 0, 28, "36")}},
    {"ValueThatDoesNotFitMovesWholeToItsColumnOnTheNextLine",
     [](auto& out) {
         out.SetFontSize(10);
         out.Write(QStringLiteral("幼儿园全年保教费及伙食费 "));
         // The name ends at 12 × 28 + 14 = 350, past column 294, so "3600" moves to the next line
         // at 294 and "x" follows at 74.
         out.WriteLineWhole("3600", 21);
         out.WriteLine("x");
     },
     {draw(1, 0, 0, 28, QStringLiteral("幼儿园全年保教费及伙食费 ")), draw(1, 294, 37, 28, "3600"),
      draw(1, 0, 74, 28, "x")}},
    {"ValueTooLongForItsColumnStartsTheNextLine",
     [](auto& out) {
         out.SetFontSize(10);
         out.Write(QStringLiteral("合计金额:"));
         // At column 294, twenty 14-pixel characters would end at 574, past 384, so the value
         // starts the next line at x 0.
         out.WriteLineWhole("12345678901234.56789", 21);
     },
     {draw(1, 0, 0, 28, QStringLiteral("合计金额:")), draw(1, 0, 37, 28, "12345678901234.56789")}},
    {"ValueWiderThanTheLineIsBroken",
     [](auto& out) {
         out.SetFontSize(10);
         out.Write("a");
         // A value of 30 × 14 = 420 pixels is wider than the 384-pixel line even from x 0, so it
         // is broken 27 and 3.
         out.WriteLineWhole(repeat(30, u'9'), 21);
     },
     {draw(1, 0, 0, 28, "a"), draw(1, 0, 37, 28, repeat(27, u'9')), draw(1, 0, 74, 28, repeat(3, u'9'))}},
    {"NameIsStillBrokenBeforeTheFirstCharacterThatDoesNotFit",
     [](auto& out) {
         out.SetFontSize(10);
         // Thirteen characters take 364 pixels; the fourteenth would end at 392, so the name
         // breaks there, inside "十二".
         out.WriteLine(QStringLiteral("一二三四五六七八九十十一十二十三十四"));
     },
     {draw(1, 0, 0, 28, QStringLiteral("一二三四五六七八九十十一十")),
      draw(1, 0, 37, 28, QStringLiteral("二十三十四"))}},
    {"FullPendingBufferIsDrawnAsOnePiece",
     [](auto& out) {
         out.SetFontSize(10);
         // Paper 4000 wide keeps everything on one line: the pending buffer holds 128 characters,
         // so the second piece starts at 128 × 14 = 1792.
         out.Write(repeat(200, u'a'));
         out.WriteLine("");
     },
     {draw(1, 0, 0, 28, repeat(128, u'a')), draw(1, 1792, 0, 28, repeat(72, u'a'))},
     {4000, 1622, 203}},
    {"DoubleWidthCharacterAtTheBufferEndGoesWholeIntoTheNext",
     [](auto& out) {
         out.SetFontSize(10);
         // 学 takes two units and only one is left after 127 characters, so it starts the next
         // piece at 127 × 14 = 1778.
         out.Write(repeat(127, u'a') + QStringLiteral("学b"));
         out.Flush();
     },
     {draw(1, 0, 0, 28, repeat(127, u'a')), draw(1, 1778, 0, 28, QStringLiteral("学b"))},
     {4000, 1622, 203}},
    {"CloseDrawsPendingTextOnTheCurrentLine",
     [](auto& out) {
         out.SetFontSize(10);
         out.WriteLine("a");
         // Close draws the unterminated "bc" at the current line, y 37.
         out.Write("bc");
     },
     {draw(1, 0, 0, 28, "a"), draw(1, 0, 37, 28, "bc")}},
    {"NewPageWhenTwoLinesNoLongerFit",
     [](auto& out) {
         out.SetFontSize(10);
         // On a 200-pixel page the lines start at 0, 37, 74 and 111. One at 148 would need 148 +
         // 74 = 222 > 200 for two lines, so the fifth goes to page 2.
         for (int line = 0; line < 5; ++line)
             out.WriteLine("x");
     },
     {draw(1, 0, 0, 28, "x"), draw(1, 0, 37, 28, "x"), draw(1, 0, 74, 28, "x"), draw(1, 0, 111, 28, "x"),
      draw(2, 0, 0, 28, "x")},
     {384, 200, 203}},
    {"EmptyLinesRunToTheBottomItself",
     [](auto& out) {
         out.SetFontSize(10);
         // Three empty lines advance 35 each to 105, past the 100-pixel page, so "x" starts page 2
         // at the top.
         for (int line = 0; line < 3; ++line)
             out.WriteLine("");
         out.WriteLine("x");
     },
     {draw(2, 0, 0, 28, "x")},
     {384, 100, 203}},
    {"CharacterWiderThanThePaperGoesAloneOnItsLine",
     [](auto& out) {
         out.SetFontSize(10);
         // On 20-pixel paper a 28-pixel 学 cannot fit anywhere; each takes a line of its own, while
         // the 14-pixel "a" fits alone.
         out.WriteLine(QStringLiteral("学a学学"));
     },
     {draw(1, 0, 0, 28, QStringLiteral("学")), draw(1, 0, 37, 28, "a"), draw(1, 0, 74, 28, QStringLiteral("学")),
      draw(1, 0, 111, 28, QStringLiteral("学"))},
     {20, 1622, 203}},
};

INSTANTIATE_TEST_SUITE_P(Table, LineOutputDraws, testing::ValuesIn(kDrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineOutputJob, IsOneDocumentWithAnEmptyName)
{
    const PrintRecord record = runJob([](auto& out) { out.WriteLine("a"); });
    // With no size set the output uses 8 points, a 23-pixel glyph at 203 dpi. The document name is
    // empty.
    EXPECT_EQ(record.events, (QStringList{"startDocument \"\"", "startPage", draw(1, 0, 0, 23, "a"),
                                          "endPage", "endDocument"}));
}

// A page that would hold nothing is not sent: a roll printer behind a driver feeds a whole empty page. A
// page a form feed asked for between two others is still sent.
TEST(LineOutputJob, SendsNoEmptyPageAtTheEnd)
{
    // Paper 120 high. In the first case the break after the second line would open an empty page,
    // which is not sent. A trailing form feed opens none either. A page between two form feeds is
    // sent empty, and a job with nothing drawn still sends its one page.
    const std::pair<Script, QStringList> cases[] = {
        {[](auto& out) {
             out.SetFontSize(10);
             out.WriteLine("x");
             out.WriteLine("x");
         },
         {"startDocument \"\"", "startPage", draw(1, 0, 0, 28, "x"), draw(1, 0, 37, 28, "x"), "endPage",
          "endDocument"}},
        {[](auto& out) {
             out.SetFontSize(10);
             out.Write("x\f");
         },
         {"startDocument \"\"", "startPage", draw(1, 0, 0, 28, "x"), "endPage", "endDocument"}},
        {[](auto& out) {
             out.SetFontSize(10);
             out.Write("x\f\fy");
             out.Flush();
         },
         {"startDocument \"\"", "startPage", draw(1, 0, 0, 28, "x"), "endPage", "startPage", "endPage",
          "startPage", draw(3, 0, 0, 28, "y"), "endPage", "endDocument"}},
        {[](auto&) {}, {"startDocument \"\"", "startPage", "endPage", "endDocument"}},
    };
    for (const auto& [script, events] : cases)
        EXPECT_EQ(runJob(script, {384, 120, 203}).events, events);
}

TEST(LineOutputJob, LaterJobsUseTheSameDeviceAndStartAtTheTop)
{
    auto record = std::make_shared<PrintRecord>();
    // One output reused for two jobs: its device is created once, and each job starts over on page
    // 1 at y 0.
    TPrinterLineOutput output(recordingDevices(record));
    for (int job = 0; job < 2; ++job) {
        output.Open();
        output.SetFontSize(10);
        output.WriteLine("a");
        output.Write("b");
        output.Close();
    }
    EXPECT_EQ(record->devicesCreated, 1);
    EXPECT_EQ(record->documents, (QStringList{"", ""}));
    const QStringList oneJob{draw(1, 0, 0, 28, "a"), draw(1, 0, 37, 28, "b")};
    EXPECT_EQ(record->draws, oneJob + oneJob);
}

// The font belongs to the output: its point size survives jobs and the move from the screen's 96 dpi to
// the printer's resolution.
struct FontCase
{
    const char* name;
    std::function<void(TPrinterLineOutput&)> beforeOpen;
    std::function<void(TPrinterLineOutput&)> firstJob;
    int resolution;
    // Expected from the point size and resolution by rounding points × dpi / 72.
    int height; // of the text drawn in a second job that sets no size
};

void PrintTo(const FontCase& font, std::ostream* out)
{
    *out << font.name;
}

class LineOutputFont : public testing::TestWithParam<FontCase>
{
};

TEST_P(LineOutputFont, KeepsItsPointSize)
{
    const FontCase& font = GetParam();
    auto record = std::make_shared<PrintRecord>();
    TPrinterLineOutput output(recordingDevices(record, {384, 1622, font.resolution}));
    font.beforeOpen(output);
    output.Open();
    font.firstJob(output);
    output.Close();
    output.Open();
    output.WriteLine("x");
    output.Close();
    EXPECT_EQ(record->draws.last(), draw(1, 0, 0, font.height, "x"));
}

// Heights follow that rounding: 8 × 203 / 72 = 22.56 → 23, 12 × 203 / 72 = 33.83 → 34, 10 × 203 /
// 72 = 28.19 → 28, 10 × 300 / 72 = 41.67 → 42.
const FontCase kFontCases[] = {
    {"DefaultIsEightPoints", [](auto&) {}, [](auto&) {}, 203, 23},
    {"TwelvePointsSetBeforeTheFirstJob", [](auto& out) { out.SetFontSize(12); }, [](auto&) {}, 203, 34},
    {"TenPointsSetBeforeTheFirstJob", [](auto& out) { out.SetFontSize(10); }, [](auto&) {}, 203, 28},
    {"TenPointsAt300Dpi", [](auto& out) { out.SetFontSize(10); }, [](auto&) {}, 300, 42},
    {"SizeSetInOneJobHoldsInTheNext", [](auto&) {}, [](auto& out) { out.SetFontSize(12); }, 203, 34},
};

INSTANTIATE_TEST_SUITE_P(Table, LineOutputFont, testing::ValuesIn(kFontCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineOutputFont, ReportsItsPointSize)
{
    TPrinterLineOutput output(recordingDevices(std::make_shared<PrintRecord>()));
    // The size can be set and read before any Open and holds after it.
    EXPECT_EQ(output.fontSize(), 8);
    output.SetFontSize(12);
    output.Open();
    EXPECT_EQ(output.fontSize(), 12);
}

// The message a call fails with, or "" when it does not.
QString failureOf(const std::function<void()>& call)
{
    try {
        // Only Failure is caught; any other exception escapes the test.
        call();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return {};
}

TEST(LineOutputFailures, NeverOpenedOutputIsAnIoError)
{
    TPrinterLineOutput output(recordingDevices(std::make_shared<PrintRecord>()));
    // Writing before any Open fails with error 105; Flush and Close fail with 103. Setting the
    // size needs no open job.
    EXPECT_EQ(failureOf([&] { output.Write("a"); }), "I/O error 105");
    EXPECT_EQ(failureOf([&] { output.WriteLine("a"); }), "I/O error 105");
    EXPECT_EQ(failureOf([&] { output.Flush(); }), "I/O error 103");
    EXPECT_EQ(failureOf([&] { output.Close(); }), "I/O error 103");
    EXPECT_EQ(failureOf([&] { output.SetFontSize(10); }), "");
}

TEST(LineOutputFailures, SecondOpenIsRefusedAndTheJobGoesOn)
{
    auto record = std::make_shared<PrintRecord>();
    TPrinterLineOutput output(recordingDevices(record));
    output.Open();
    output.WriteLine("a");
    // The refused Open leaves the running job as it was, so "b" still follows "a" at 30, the
    // 8-point line, in the same document.
    EXPECT_EQ(failureOf([&] { output.Open(); }), "Printing in progress");
    output.WriteLine("b");
    output.Close();
    EXPECT_EQ(record->documents.size(), 1);
    EXPECT_EQ(record->draws, (QStringList{draw(1, 0, 0, 23, "a"), draw(1, 0, 30, 23, "b")}));
}

TEST(LineOutputFailures, DrawingAfterCloseIsNotPrinting)
{
    auto record = std::make_shared<PrintRecord>();
    TPrinterLineOutput output(recordingDevices(record));
    output.Open();
    output.Close();
    // After Close, Flush and Write do not fail, but WriteLine and a second Close do, and nothing
    // reaches the device.
    EXPECT_EQ(failureOf([&] { output.Flush(); }), "");
    EXPECT_EQ(failureOf([&] { output.Write("a"); }), "");
    EXPECT_EQ(failureOf([&] { output.WriteLine("b"); }), "Printer is not currently printing");
    EXPECT_EQ(failureOf([&] { output.Close(); }), "Printer is not currently printing");
    EXPECT_TRUE(record->draws.isEmpty());
}

TEST(LineOutputFailures, FailedLookupLeavesTheOutputIdleAndIsTriedAgain)
{
    auto record = std::make_shared<PrintRecord>();
    const PrintDeviceFactory devices = recordingDevices(record);
    QStringList answers{"no printer", "no device", "device"};
    // Each Open asks the factory again, taking the next answer. A thrown Failure passes out
    // unchanged, and a null device becomes "Printer selected is not valid".
    TPrinterLineOutput output([&]() -> std::unique_ptr<PrintDevice> {
        const QString answer = answers.takeFirst();
        if (answer == "no printer")
            throw Failure("There is no default printer currently selected", "EPrinter");
        return answer == "device" ? devices() : nullptr;
    });
    EXPECT_EQ(failureOf([&] { output.Open(); }), "There is no default printer currently selected");
    EXPECT_FALSE(output.isPrinting());
    EXPECT_EQ(failureOf([&] { output.Open(); }), "Printer selected is not valid");
    EXPECT_FALSE(output.isPrinting());
    EXPECT_EQ(failureOf([&] { output.Open(); }), "");
    EXPECT_TRUE(output.isPrinting());
    output.Close();
    EXPECT_EQ(record->documents.size(), 1);
}

// A receipt that fails half-way must not leave its job open: every later receipt would be refused.
TEST(LineOutputAbandonedJob, GuardEndsTheJobWithWhatWasDrawn)
{
    auto record = std::make_shared<PrintRecord>();
    TPrinterLineOutput output(recordingDevices(record));
    const QString failure = failureOf([&] {
        output.Open();
        // The guard is destroyed while the Failure unwinds and ends the job. The full line "drawn"
        // is recorded, but the pending "pending" never appears in the events.
        PrintJobGuard job(output);
        output.WriteLine("drawn");
        output.Write("pending");
        throw Failure("ADOQuery1: Cannot perform this operation on a closed dataset");
    });
    EXPECT_EQ(failure, "ADOQuery1: Cannot perform this operation on a closed dataset");
    EXPECT_FALSE(output.isPrinting());
    EXPECT_EQ(record->events, (QStringList{"startDocument \"\"", "startPage", draw(1, 0, 0, 23, "drawn"),
                                           "endPage", "endDocument"}));

    // The output is idle again, so a new job opens and starts at the top of page 1.
    output.Open();
    output.WriteLine("next");
    output.Close();
    EXPECT_EQ(record->draws.last(), draw(1, 0, 0, 23, "next"));
}

TEST(LineOutputAbandonedJob, GuardLeavesAClosedJobAlone)
{
    auto record = std::make_shared<PrintRecord>();
    TPrinterLineOutput output(recordingDevices(record));
    {
        output.Open();
        PrintJobGuard job(output);
        output.WriteLine("a");
        output.Close();
    }
    // The guard ends a job only if one is still open, so Close's endDocument is not repeated.
    EXPECT_EQ(record->events.count("endDocument"), 1);
}

TEST(LineOutputAbandonedJob, OutputEndsAnOpenJobWhenItGoes)
{
    auto record = std::make_shared<PrintRecord>();
    {
        TPrinterLineOutput output(recordingDevices(record));
        output.Open();
        output.WriteLine("a");
        output.Write("lost");
    }
    // Destroying the output ends the open job after startDocument, startPage and "a"; the pending
    // "lost" is not drawn.
    EXPECT_EQ(record->events.mid(3), (QStringList{"endPage", "endDocument"}));
}
} // namespace
