// receipt-journal --export FROM TO, run as a process: the program beside a real data.mdb, as installed.
#include "journal/DayClosing.h"
#include "journal/Journal.h"
#include "journal/JournalRecorder.h"
#include "store/Connection.h"
#include "tests/support/GTestQt.h"
#include "tests/support/JournalReceipt.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
// The one payee every receipt in the fixture carries, so the closing slip's breakdown by payee has
// a single line.
const QString kPayee = QStringLiteral("李老师");
// What one run of the program left behind: standard output as raw bytes, so that two runs can be
// compared byte for byte, and standard error as text.
struct Outcome
{
    // Stays -1 when the process did not exit normally, which differs from every code the cases
    // expect (0, 1 or 2).
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// A copy of the built program in the folder: it looks for data.mdb beside its own file, which a link would
// not change (the link is resolved to the program it names).
QString placeProgram(const QString& folder)
{
    // QFile::copy does not overwrite an existing file; if the copy fails, the failure is recorded
    // and the path is still returned, so the later runs fail as well.
    const QString program = QDir(folder).filePath(QStringLiteral("receipt-journal"));
    if (!QFile::copy(QStringLiteral(RECEIPT_JOURNAL_PROGRAM), program))
        ADD_FAILURE() << "cannot copy the program to " << folder.toStdString();
    return program;
}

// Waits up to 30 seconds and then collects the exit code and both streams whether or not the
// program ended.
Outcome run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // No display: the export is for servers and scripts.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // With this platform named and no display variable set, a program that opened a GUI connection
    // would have nothing to connect to, so the commands must work without one.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A user's session has its runtime folder; without one Qt's GUI side warns on standard error.
    static const QTemporaryDir runtime;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        ADD_FAILURE() << "the program did not end: " << process.errorString().toStdString();
    Outcome result;
    // A crashed or killed program's exit code means nothing, so it is replaced by -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// A desk with receipts on three days, and the journal program beside its data.mdb.
class JournalExportTest : public testing::Test
{
protected:
    // Records receipts 1 to 4 in time order across 2024-03-04, 03-05 and 03-06, so that the day of
    // 03-05 holds receipt 2 (printed, 305.5) and receipt 3 (not printed, 0), with a receipt on
    // each neighbouring day that a closing of 03-05 must leave out.
    void SetUp() override
    {
        Connection connection;
        connection.setConnectionString(database.connectionString());
        connection.open();
        Journal journal(connection.database());
        journal.record(journalReceipt(QStringLiteral("2024-03-04T16:00:00"), QStringLiteral("前一天"),
                                      QStringLiteral("1"), kPayee, ReceiptFate::Printed,
                                      {{QStringLiteral("餐费"), QStringLiteral("1")}}));
        // The student's name holds a comma and one item holds double quotes, and the slips must
        // show both as they are; the items sum to the total, 300 + 5.5 = 305.5.
        journal.record(journalReceipt(QStringLiteral("2024-03-05T09:07:30"), QStringLiteral("王小明,大班"),
                                      QStringLiteral("305.5"), kPayee, ReceiptFate::Printed,
                                      {{QStringLiteral("学费"), QStringLiteral("300")},
                                       {QStringLiteral("书费\"上\""), QStringLiteral("5.5")}}));
        // The name holds a newline, which the closing slip keeps inside its line for this receipt.
        journal.record(journalReceipt(QStringLiteral("2024-03-05T10:00:00"), QStringLiteral("李\n乐乐"),
                                      QStringLiteral("0"), kPayee, ReceiptFate::NotPrinted, {}));
        // Cancelled and on the following day, so it lies outside the closing of 03-05 but inside
        // the period of March.
        journal.record(journalReceipt(QStringLiteral("2024-03-06T08:00:00"), QStringLiteral("后一天"),
                                      QStringLiteral("2"), kPayee, ReceiptFate::Cancelled,
                                      {{QStringLiteral("校车费"), QStringLiteral("2")}}));
        // Placed in the database's own folder, because the program finds data.mdb beside itself.
        program = placeProgram(database.folder());
        // The last four characters of the desk's id in capitals, as in the "3F9A" of a number like
        // 3F9A-000117; receipt N of this fixture is then deskEnd + "-00000N".
        deskEnd = journal.desk().right(4).toUpper();
    }

    TestDatabase database;
    QString program;
    QString deskEnd; // how the receipts' numbers begin
};

const QByteArray kHead =
    QByteArray("\xEF\xBB\xBF") +
    QStringLiteral("时间,学生,收费项目,金额,合计金额,收款人,打印机,结果,小票号,重印自,核对,作废\r\n")
        .toUtf8();

// --picture saves a receipt as the printer printed it, with no display; a number or file it cannot use is
// told.
TEST_F(JournalExportTest, SavesAReceiptAsThePrinterPrintedIt)
{
    // The program writes this file itself; the name is not ASCII, so the path must reach the
    // program whole.
    const QString png = QDir(database.folder()).filePath(QStringLiteral("小票2.png"));
    // Receipt 2, the printed one of 305.5 with two items.
    const QString second = deskEnd + QStringLiteral("-000002");
    const Outcome saved = run(program, {QStringLiteral("--picture"), second, png});
    EXPECT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    // An empty standard error means the program ran with no display and raised no warnings.
    EXPECT_EQ(saved.err, QString());

    // QGuiApplication keeps a reference to argc, so argc must outlive it; the application is
    // needed here to draw the expected picture with the same fonts.
    int argc = 1;
    char name[] = "journal_export_test";
    char* argv[] = {name, nullptr};
    const QGuiApplication fonts(argc, argv);
    Connection connection;
    connection.setConnectionString(database.connectionString());
    connection.open();
    Journal journal(connection.database());
    // Drawn in this process from the journal's own entry, for comparison with what the program
    // saved.
    const QImage expected = receiptPictureOf(journal.entry(second));
    // One the printer refused before it was handed over whole.
    JournalEntry neverHandedOver = journalReceipt(QStringLiteral("2024-03-05T11:00:00"), QStringLiteral("赵小红"),
                                          QStringLiteral("7"), kPayee, ReceiptFate::NotPrinted, {});
    // A job of 0 marks the receipt as never handed to a printer; it is recorded as receipt 5,
    // which the "-000005" case below asks for.
    neverHandedOver.job = 0;
    journal.record(neverHandedOver);
    const QImage read(png);
    EXPECT_EQ(read.size(), expected.size());
    // Both images are converted to grayscale first, so only the drawn pixels count and not the
    // format the PNG was stored in.
    EXPECT_TRUE(read.convertToFormat(QImage::Format_Grayscale8) ==
                expected.convertToFormat(QImage::Format_Grayscale8));

    // Exit code 2 marks arguments of the wrong form (a missing file, a number not shaped like
    // DESK-NNNNNN); 1 marks a well-formed request that fails (no such receipt, no picture, an
    // unwritable path).
    const struct
    {
        QStringList arguments;
        int exitCode;
        QString error;
    } refused[] = {
        {{QStringLiteral("2")}, 2, QStringLiteral("usage: receipt-journal")},
        {{QStringLiteral("二"), png},
         2,
         QStringLiteral("receipt-journal: '二' is not a receipt number (like 3F9A-000117)\n")},
        {{QStringLiteral("2"), png}, 2, QStringLiteral("receipt-journal: '2' is not a receipt number")},
        {{deskEnd + QStringLiteral("-000099"), png},
         1,
         QStringLiteral("receipt-journal: cannot read the receipt: The journal holds no receipt %1-000099\n")
             .arg(deskEnd)},
        {{deskEnd + QStringLiteral("-000005"), png},
         1,
         QStringLiteral("receipt-journal: the receipt %1-000005 was never handed to a printer: it has no "
                        "picture\n")
             .arg(deskEnd)},
        {{second, QStringLiteral("/no/such/folder/2.png")},
         1,
         QStringLiteral("receipt-journal: cannot write the picture /no/such/folder/2.png")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome outcome = run(program, QStringList{QStringLiteral("--picture")} + c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        // Compared by prefix, because some messages end with further detail.
        EXPECT_TRUE(outcome.err.startsWith(c.error)) << outcome.err.toStdString();
        // A refused request writes nothing to standard output.
        EXPECT_TRUE(outcome.out.isEmpty());
    }
}

// --close records the day's closing the first time and writes it as UTF-8 text, then gives that same closing
// byte for byte; --close FROM TO sums the closings; --reading records nothing; what is no day is told.
TEST_F(JournalExportTest, WritesTheDaysClosingSlip)
{
    Connection connection;
    connection.setConnectionString(database.connectionString());
    connection.open();
    // The journal's one series, at its head when the closing was made.
    const QString anchor = anchorLine(Journal(connection.database()).heads().first());
    // 2024-03-05 holds receipts 2 and 3 of the fixture.
    const Outcome closed = run(program, {QStringLiteral("--close"), QStringLiteral("2024-03-05")});
    EXPECT_EQ(closed.exitCode, 0) << closed.err.toStdString();
    // Receipt 3's name contains a newline, so splitting on newlines also splits its line; the
    // expected list below is joined and split the same way.
    QStringList lines = QString::fromUtf8(closed.out).split(u'\n');
    ASSERT_GT(lines.size(), 6);
    // The creation time and the creator change from run to run, so both are taken out; after the
    // first takeAt, the creator's line has moved up to index 2.
    EXPECT_TRUE(lines.takeAt(2).startsWith(QStringLiteral("制单时间：")));
    EXPECT_TRUE(lines.takeAt(2).startsWith(QStringLiteral("制单人：")));
    // The output ends with a newline, so the last element is empty and the anchor line sits just
    // before it; the chain's title line then becomes the second-to-last.
    EXPECT_EQ(lines.takeAt(lines.size() - 2), anchor);
    EXPECT_EQ(lines.takeAt(lines.size() - 2), QStringLiteral("记录链（核对用）："));
    EXPECT_EQ(
        lines,
        (QStringList{QStringLiteral("日结单  2024-03-05"), QStringLiteral("日结号：1"),
                     QStringLiteral("小票号：%1-000002 至 %1-000003").arg(deskEnd),
                     QStringLiteral("已打印小票：1 张，合计 305.5"), QStringLiteral("重印：0 张（不另计）"),
                     QStringLiteral("按收款人："), QStringLiteral("  李老师：1 张，合计 305.5"),
                     QStringLiteral("按收费项目："), QStringLiteral("  学费：1 项，合计 300"),
                     QStringLiteral("  书费\"上\"：1 项，合计 5.5"), QStringLiteral("作废：0 张"),
                     QStringLiteral("未打印、已取消或等待中：1 张"),
                     QStringLiteral("  小票 %1-000003  10:00  李\n乐乐").arg(deskEnd),
                     QStringLiteral("    未打印，合计 0"), QString()}
             .join(u'\n')
             .split(u'\n')));
    // The second run must return the closing stored by the first, creation time included, byte for
    // byte, instead of making a new one.
    const Outcome again = run(program, {QStringLiteral("--close"), QStringLiteral("2024-03-05")});
    EXPECT_EQ(again.out, closed.out);

    // Only 03-05 has a closing, so the sum counts receipt 2's 305.5; the days 03-04 and 03-06 have
    // receipts but no closing and are listed apart from the figures.
    const Outcome period =
        run(program, {QStringLiteral("--close"), QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31")});
    EXPECT_EQ(period.exitCode, 0) << period.err.toStdString();
    const QString sum = QString::fromUtf8(period.out);
    EXPECT_TRUE(sum.startsWith(QStringLiteral("期间结算  2024-03-01 至 2024-03-31\n")))
        << period.out.toStdString();
    EXPECT_TRUE(sum.contains(
        QStringLiteral("日结：1 份\n  2024-03-05  日结号 1\n"
                       "有收费记录但没有日结的日子（不在下面的数字里）：2 天\n  2024-03-04\n  2024-03-06\n"
                       "日结的收费：1 张，合计 305.5\n")))
        << period.out.toStdString();
    const Outcome reading = run(program, {QStringLiteral("--reading"), QStringLiteral("2024-03-04")});
    EXPECT_EQ(reading.exitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(reading.out).startsWith(QStringLiteral("日中读数  2024-03-04\n")));
    // A mid-day reading must not leave a closing behind.
    EXPECT_FALSE(Journal(connection.database()).closingOf(QDate(2024, 3, 4)));

    // A day not begun yet is not closed, and the clerk is told so in plain words.
    const Outcome early = run(program, {QStringLiteral("--close"), QDate::currentDate().addDays(1).toString(Qt::ISODate)});
    EXPECT_EQ(early.exitCode, 1);
    EXPECT_EQ(early.err, QStringLiteral("receipt-journal: %1 还没有到，不能日结。\n")
                             .arg(QDate::currentDate().addDays(1).toString(Qt::ISODate)));
    EXPECT_FALSE(Journal(connection.database()).closingOf(QDate::currentDate().addDays(1)));

    // Malformed or reversed dates end with 1; a reading given two days, or --close given no day,
    // is a usage error ending with 2.
    const struct
    {
        QStringList arguments;
        int exitCode;
    } refused[] = {
        {{QStringLiteral("--close"), QStringLiteral("2024-3-5")}, 1},
        {{QStringLiteral("--close"), QStringLiteral("2024-03")}, 1},
        {{QStringLiteral("--close"), QStringLiteral("2024-03-31"), QStringLiteral("2024-03-01")}, 1},
        {{QStringLiteral("--reading"), QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31")}, 2},
        {{QStringLiteral("--close")}, 2},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome outcome = run(program, c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_TRUE(outcome.out.isEmpty());
    }
}

// --verify checks every series and ends with 0, or names the first record that breaks one and ends with 1;
// against a closing slip written before, a journal cut at its end no longer holds the head the slip saw.
TEST_F(JournalExportTest, VerifiesTheJournalAndTheHeadsASlipSaw)
{
    // The fixture's four receipts form one series, with its head at record 4.
    const Outcome whole = run(program, {QStringLiteral("--verify")});
    EXPECT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(whole.out).contains(QStringLiteral(": 4 records checked, head #4 ")))
        << whole.out.toStdString();
    // A reading of 03-05 is saved as a slip file, so that --against can check that the heads it
    // names still hold.
    const Outcome slip = run(program, {QStringLiteral("--reading"), QStringLiteral("2024-03-05")});
    ASSERT_EQ(slip.exitCode, 0);
    const QString slipPath = QDir(database.folder()).filePath(QStringLiteral("日结单.txt"));
    QFile slipFile(slipPath);
    ASSERT_TRUE(slipFile.open(QIODevice::WriteOnly));
    slipFile.write(slip.out);
    slipFile.close();
    EXPECT_EQ(run(program, {QStringLiteral("--verify"), QStringLiteral("--against"), slipPath}).exitCode, 0);

    // Someone holding the file's key takes the last receipt out, its triggers dropped first.
    database.execute(QStringLiteral("DROP TRIGGER receipt_journal_no_delete; DROP TRIGGER "
                                    "receipt_journal_lines_no_delete; DELETE FROM receipt_journal_lines WHERE "
                                    "receipt = 4; DELETE FROM receipt_journal WHERE id = 4"));
    // With record 4 gone, only three records are checked, and the slip's record 4 is reported as
    // cut, ending with 1.
    const Outcome cut = run(program, {QStringLiteral("--verify"), QStringLiteral("--against"), slipPath});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(cut.out).contains(QStringLiteral("3 records checked")));
    EXPECT_TRUE(QString::fromUtf8(cut.out).contains(QStringLiteral(" #4: cut: the slip saw record 4")))
        << cut.out.toStdString();

    // Record 2's total becomes "3055" in place of 305.5, so its content no longer matches its
    // hash.
    database.execute(QStringLiteral("DROP TRIGGER receipt_journal_no_update; UPDATE receipt_journal SET total = "
                                    "'3055' WHERE id = 2"));
    // A range holding only 03-04 checks record 1 alone and passes, while a range that reaches
    // record 2 fails; one date alone, or --against without a file, ends with usage code 2.
    const struct
    {
        QStringList arguments;
        int exitCode;
        QString out;
    } cases[] = {
        {{}, 1, QStringLiteral(": BROKEN at record 2: changed: its content does not match its hash\n")},
        {{QStringLiteral("2024-03-04"), QStringLiteral("2024-03-04")}, 0, QStringLiteral(": 1 records checked, head #1 ")},
        {{QStringLiteral("2024-03-05"), QStringLiteral("2024-03-05")}, 1, QStringLiteral(": BROKEN at record 2")},
        {{QStringLiteral("2024-03-05")}, 2, QString()},
        {{QStringLiteral("--against")}, 2, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome outcome = run(program, QStringList{QStringLiteral("--verify")} + c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(outcome.out).contains(c.out)) << outcome.out.toStdString();
    }
}
// --statement writes a child's statement over a period: each fee taken with its number, date, items and total,
// a voided fee marked and left out, a reprint not counted again, and the exact total; another child's
// receipts and days outside the period are not on it.
TEST_F(JournalExportTest, WritesAChildsStatement)
{
    Connection connection;
    connection.setConnectionString(database.connectionString());
    connection.open();
    Journal journal(connection.database());
    // Receipt 5, for the same child; its item name is padded with spaces, and the statement shows
    // it trimmed.
    const qint64 autumn = journal.record(
        journalReceipt(QStringLiteral("2024-03-06T09:00:00"), QStringLiteral("王小明,大班"),
                       QStringLiteral("1200.25"), kPayee, ReceiptFate::Printed,
                       {{QStringLiteral(" 伙食费 "), QStringLiteral("1200.25")}}));
    // A reprint of receipt 5, ten minutes later, recorded as receipt 6; the statement must not
    // count it a second time.
    JournalEntry copy = journal.entry(autumn);
    copy.key.clear();
    copy.reprintOf = autumn;
    copy.time = copy.time.addSecs(600);
    journal.record(copy);
    // Receipt 7, voided the same day: it is listed and marked with its reason, but left out of the
    // total.
    const qint64 wrong = journal.record(journalReceipt(QStringLiteral("2024-03-07T09:00:00"),
                                                       QStringLiteral("王小明,大班"), QStringLiteral("50"),
                                                       kPayee, ReceiptFate::Printed, {}));
    journal.voidReceipt(wrong, QStringLiteral("收错了"), QDateTime(QDate(2024, 3, 7), QTime(10, 0)));

    // Over 03-05 to 03-07, only this child's receipts 2, 5 and 7 are listed; receipt 3 belongs to
    // another child, and receipts 1 and 4 to other students.
    const Outcome made = run(program, {QStringLiteral("--statement"), QStringLiteral("王小明,大班"),
                                       QStringLiteral("2024-03-05"), QStringLiteral("2024-03-07")});
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    QStringList lines = QString::fromUtf8(made.out).split(u'\n');
    ASSERT_GT(lines.size(), 4);
    // The creation time varies from run to run and is removed before the comparison.
    EXPECT_TRUE(lines.takeAt(3).startsWith(QStringLiteral("制单时间：")));
    // Two receipts count, and their totals sum as 305.5 + 1200.25 = 1505.75; the voided 50 is
    // shown without being added.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("缴费明细"), QStringLiteral("学生：王小明,大班"),
                                  QStringLiteral("期间：2024-03-05 至 2024-03-07"),
                                  QStringLiteral("小票 %1-000002  2024-03-05 09:07").arg(deskEnd),
                                  QStringLiteral("  学费  300"), QStringLiteral("  书费\"上\"  5.5"),
                                  QStringLiteral("  合计 305.5"),
                                  QStringLiteral("小票 %1-000005  2024-03-06 09:00").arg(deskEnd),
                                  QStringLiteral("  伙食费  1200.25"), QStringLiteral("  合计 1200.25"),
                                  QStringLiteral("小票 %1-000007  2024-03-07 09:00（作废：收错了，不计入）").arg(deskEnd),
                                  QStringLiteral("  合计 50"), QStringLiteral("共 2 张，合计 1505.75"), QString()}));

    // A child's name with no dates is a usage error ending with 2; dates that are reversed or
    // malformed end with 1.
    const struct
    {
        QStringList arguments;
        int exitCode;
        QString error;
    } refused[] = {
        {{QStringLiteral("王小明")}, 2, QStringLiteral("usage: receipt-journal")},
        {{QStringLiteral("王小明"), QStringLiteral("2024-03-07"), QStringLiteral("2024-03-05")},
         1,
         QStringLiteral("receipt-journal: the first day 2024-03-07 is after the last day 2024-03-05\n")},
        {{QStringLiteral("王小明"), QStringLiteral("2024-3-5"), QStringLiteral("2024-03-05")},
         1,
         QStringLiteral("receipt-journal: '2024-3-5' is not a date of the form yyyy-mm-dd\n")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome outcome = run(program, QStringList{QStringLiteral("--statement")} + c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_TRUE(outcome.err.startsWith(c.error)) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.isEmpty());
    }
}
} // namespace
