#include "journal/Journal.h"
#include "journal/JournalRecorder.h"
#include "printing/CupsPrintSystem.h"
#include "printing/JobFate.h"
#include "printing/PrintMessages.h"
#include "printing/QueueDevices.h"
#include "printing/ReceiptPrinter.h"
#include "receipt/ReceiptItems.h"
#include "receipt/ReceiptPrinting.h"
#include "store/Connection.h"
#include "store/Dataset.h"
#include "tests/e2e/CupsSandbox.h"
#include "tests/e2e/PrintedReceipt.h"
#include "tests/e2e/SandboxedTests.h"
#include "tests/support/DirectPicture.h"
#include "tests/support/EscPosReader.h"
#include "tests/support/GTestQt.h"
#include "tests/support/SampleReceipt.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowFixture.h"
#include "text/Failure.h"
#include "text/FormatSettings.h"
#include "widgets/FlatEdit.h"
#include "widgets/FlatSpeedButton.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <cups/ipp.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {
// Prints the student's receipt from the window, as the clerk types the name and clicks.
void printAs(TFormMain& form, const QString& student)
{
    typeStudent(form, student);
    QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
}

// The fate the journal holds for the student's receipt now.
ReceiptFate fateOf(TFormMain& form, const QString& student)
{
    return Journal(form.ADOConnection1->database()).search(student).value(0).fate;
}

CupsSandbox* sandbox = nullptr;

const QString kQueue = CupsSandbox::queue;

void expectOk(const QString& problem)
{
    EXPECT_EQ(problem, QString());
}

class PrintThroughCups : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox->waitUntilIdle());
        m_lastJob = sandbox->lastJobId();
    }

    // Waits for the one new job and reads its document back.
    PrintedDocument printedJob()
    {
        EXPECT_TRUE(sandbox->waitUntilIdle()) << sandbox->errorLog().toStdString();
        const QList<CupsSandbox::Job> jobs = sandbox->jobsAfter(m_lastJob);
        EXPECT_EQ(jobs.size(), 1) << "one receipt must be one print job";
        if (!jobs.isEmpty()) {
            const CupsSandbox::Job& job = jobs.last();
            m_lastJob = job.id;
            EXPECT_TRUE(job.completed);
            EXPECT_EQ(job.title, QString()) << "the job must reach CUPS without a name";
        }
        return PrintedDocument::read(sandbox->outputPath());
    }

    int m_lastJob = 0;
};

TEST_F(PrintThroughCups, ReceiptPrinterPrintsTheReceiptAsOneJobWithAmountsUnderTheHeader)
{
    const ReceiptFields fields = sampleReceiptFields();
    const QList<ReceiptItem> items{{QStringLiteral("学费"), "300"},
                                   {QStringLiteral("午餐费a"), "12.5"},
                                   {QStringLiteral("一二三四五六七八九十"), "40"},
                                   {QStringLiteral("一二三四五六七八九十十一"), "40"}};
    ReceiptPrinter printer(std::make_shared<CupsPrintSystem>(), queueDevices, monotonicClock());
    ReceiptItemList source(items);
    printer.print(fields, source);

    const PrintedDocument document = printedJob();
    EXPECT_EQ(document.lines, expectedLines(receiptLines(fields, items)));

    ASSERT_EQ(document.pages.size(), 1);
    EXPECT_NEAR(document.pages[0].width(), 164, 1) << "not the queue's 58 mm paper";

    const PrintedWord* left = document.word(QStringLiteral("学费"));
    const PrintedWord* header = document.word(QStringLiteral("金额"));
    ASSERT_TRUE(left && header);
    // 21 half-width columns at 10 points and 203 dpi, in a font whose Latin letters are half as wide.
    EXPECT_NEAR(header->x - left->x, 21 * kColumnPoints, 0.05);
    for (const char* amount : {"300", "12.5"}) {
        const PrintedWord* word = document.word(QString::fromLatin1(amount));
        ASSERT_TRUE(word);
        EXPECT_NEAR(word->x, header->x, 0.05) << amount;
    }
    const QList<PrintedWord>& words = document.words;
    const auto forty = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.text == "40"; });
    ASSERT_NE(forty, words.end());
    EXPECT_NEAR(forty->x, header->x, 0.05) << "a name of 20 units keeps the column";
    const auto longName = std::find_if(forty + 1, words.end(), [](const auto& w) { return w.text == "40"; });
    ASSERT_NE(longName, words.end());
    EXPECT_NEAR(longName->x - left->x, 25 * kColumnPoints, 0.05) << "a longer name pushes its amount right";
}

// A clerk's day: the second receipt of the run goes through the same printer output and device as the
// first, and comes out whole with its own student.
TEST_F(PrintThroughCups, WindowPrintsTwoReceiptsInOneRun)
{
    auto fixture = cupsWindow();
    TFormMain& form = fixture->form();
    QTest::mouseClick(form.FlatSpeedButton5, Qt::LeftButton);
    for (const QString& student : {QStringLiteral("王芳"), QStringLiteral("李小明")}) {
        typeStudent(form, student);
        const ReceiptFields fields = fieldsOf(form);

        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);

        EXPECT_EQ(form.FlatEdit9->text(), QString());
        const PrintedDocument document = printedJob();
        EXPECT_EQ(document.lines, expectedLines(receiptLines(fields, {{QStringLiteral("学费"), "300"},
                                                                      {QStringLiteral("餐费"), "12.5"}})));
        EXPECT_TRUE(document.lines.contains(QStringLiteral("学生:") + student));
        EXPECT_TRUE(document.lines.contains(QStringLiteral("合计金额:312.5")));
    }
    QTest::qWait(300); // the watcher of the last job has its answer
    EXPECT_EQ(fixture->dialogs.texts(), QStringList());
}

// The journal is never in the way of a receipt: one that cannot be written lets every receipt print and is
// told once, until it can be written again.
TEST_F(PrintThroughCups, AJournalThatCannotBeWrittenNeverStopsAReceipt)
{
    auto fixture = cupsWindow();
    TFormMain& form = fixture->form();
    Database& db = form.ADOConnection1->database();
    const auto print = [&](const QString& student) {
        printAs(form, student);
        EXPECT_EQ(form.FlatEdit9->text(), QString()) << fixture->dialogs.texts().join(u'|').toStdString();
        EXPECT_TRUE(printedJob().lines.contains(QStringLiteral("学生:") + student));
        QTest::qWait(300); // the job's end has been learned and any box shown
    };
    print(QStringLiteral("王芳"));
    db.execute(QStringLiteral("CREATE TRIGGER refused BEFORE INSERT ON receipt_journal "
                              "BEGIN SELECT RAISE(ABORT, 'the journal is read-only'); END"));
    print(QStringLiteral("李小明"));
    print(QStringLiteral("赵小红"));
    EXPECT_EQ(fixture->dialogs.texts(),
              QStringList{QStringLiteral("提示：收费记录未能保存！\nthe journal is read-only.")});

    db.execute(QStringLiteral("DROP TRIGGER refused"));
    print(QStringLiteral("张伟"));
    EXPECT_EQ(fixture->dialogs.texts().size(), 1);
    QStringList students;
    for (const JournalEntry& entry : Journal(db).day(fixture->clock.date()))
        students.append(entry.fields.student + u'|' + fateText(entry.fate));
    EXPECT_EQ(students, (QStringList{QStringLiteral("王芳|已打印"), QStringLiteral("张伟|已打印")}));
}

// A receipt a parent lost is printed again from the journal through the same print path, the same receipt
// on paper but for the mark on its first feed line that it is a copy of the first, and recorded as a reprint
// of the first.
TEST_F(PrintThroughCups, AReprintFromTheJournalIsTheSameReceiptOnPaper)
{
    auto fixture = cupsWindow();
    TFormMain& form = fixture->form();
    printAs(form, QStringLiteral("王芳"));
    const PrintedDocument first = printedJob();

    // The journal program's own connection and printer.
    Connection connection;
    connection.setTarget(form.ADOConnection1->target());
    connection.open();
    ReceiptPrinter printer(std::make_shared<CupsPrintSystem>(), queueDevices, monotonicClock());
    JournalRecorder recorder(&printer, &connection, [&] { return fixture->clock; });
    Journal journal(connection.database());
    const JournalEntry original = journal.entry(journal.day(fixture->clock.date()).first().id);
    recorder.reprint(original);

    // The same receipt, with the copy's mark on its first feed line.
    QStringList copy = first.lines;
    const qsizetype feed =
        copy.indexOf(QStringLiteral("."), copy.indexOf(QStringLiteral("软件购买联系QQ:80012345")));
    ASSERT_GE(feed, 0);
    copy[feed] = QStringLiteral("补打 · 原小票 ") + receiptNumber(original);
    EXPECT_EQ(printedJob().lines, copy);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<JournalEntry> day = journal.day(fixture->clock.date());
            return day.size() == 2 && day[1].reprintOf == original.id && day[1].fate == ReceiptFate::Printed;
        },
        10000));
    EXPECT_EQ(journal.entry(journal.day(fixture->clock.date())[1].id).items,
              journal.entry(original.id).items);
}

// Desks cloned from one disk image each have a scheduler of their own at one address, and a scheduler that
// was reset gives its job ids out again: a receipt left waiting is followed as the job it was handed over as
// (its uuid), never by the id alone.
TEST_F(PrintThroughCups, AWaitingReceiptIsFollowedOnlyAsTheJobItWasHandedOverAs)
{
    auto fixture = cupsWindow();
    TFormMain& form = fixture->form();
    Connection connection;
    connection.setTarget(form.ADOConnection1->target());
    connection.open();
    Journal journal(connection.database());
    QList<JournalEntry> printed;
    for (const QString& student : {QStringLiteral("王芳"), QStringLiteral("李小明")}) {
        printAs(form, student);
        printedJob();
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            printed = journal.day(fixture->clock.date());
            return printed.size() == 2 && printed[0].fate == ReceiptFate::Printed &&
                   printed[1].fate == ReceiptFate::Printed;
        },
        10000));
    ASSERT_TRUE(printed[0].jobUuid.startsWith(QStringLiteral("urn:uuid:")))
        << printed[0].jobUuid.toStdString();

    // Left waiting: one as the first job it was, one as another desk's job that had the second one's id.
    struct Left
    {
        JournalEntry entry;
        ReceiptFate fate;
    };
    QList<Left> left{{printed[0], ReceiptFate::Printed}, {printed[1], ReceiptFate::Waiting}};
    left[0].entry.fields.student = QStringLiteral("赵小红");
    left[1].entry.fields.student = QStringLiteral("孙大");
    left[1].entry.jobUuid = QStringLiteral("urn:uuid:4a3f0e2c-0000-4000-8000-000000000001");
    for (Left& one : left) {
        one.entry.key.clear();
        one.entry.fate = ReceiptFate::Waiting;
        journal.record(one.entry);
    }
    ReceiptPrinter printer(std::make_shared<CupsPrintSystem>(), queueDevices, monotonicClock());
    JournalRecorder recorder(&printer, &connection, [&] { return fixture->clock; });

    const auto fateOf = [&](const Left& one) {
        return journal.search(one.entry.fields.student).value(0).fate;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return fateOf(left[0]) == ReceiptFate::Printed; }, 10000));
    // Its job is watched no longer: what the scheduler said of it was all it will say.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !printer.watches(left[1].entry.job); }, 10000));
    for (const Left& one : left)
        EXPECT_EQ(fateOf(one), one.fate) << one.entry.fields.student.toStdString();
}

// A scheduler without job history that keeps only its last two events. A job's end read once is still known
// after the scheduler has let it age out, and by the uuid the job had, not by its bare id: once the scheduler
// has lost its spool and job ids start again, the end under the same id is another job's.
TEST(RecordedEnds, AreKeptOnceReadAndKnownByTheJobsUuid)
{
    CupsSandbox forgetful(CupsSandbox::History::Dropped);
    {
        QFile extra(QDir(forgetful.folder()).filePath(QStringLiteral("cupsd-extra.conf")));
        ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
        extra.write("MaxEvents 2\n");
    }
    ASSERT_EQ(forgetful.start(), QString());
    const auto backHome = qScopeGuard([] { sandbox->use(); });
    CupsPrintSystem system;
    const auto deadline = [] { return QDeadlineTimer(PrintSystem::kCallLimitMs); };
    const PrinterQueue queue = system.queue(CupsSandbox::steeredQueue, deadline());
    const auto print = [&] {
        const SubmittedJob job = system.submit(queue, {"application/octet-stream", "receipt\n"}, deadline());
        EXPECT_TRUE(forgetful.waitUntilIdle());
        return job;
    };
    const SubmittedJob first = print();
    ASSERT_TRUE(first.uuid.startsWith(QStringLiteral("urn:uuid:")));
    const auto endOf = [&](const SubmittedJob& job) { return system.jobStatus(queue, job.job, deadline()); };
    EXPECT_EQ(endOf(first).state, JobStatus::State::Completed);
    for (int other = 0; other < 3; ++other)
        print();
    const JobStatus aged = endOf(first);
    EXPECT_EQ(aged.state, JobStatus::State::Completed) << "an end read once was lost";
    EXPECT_EQ(aged.uuid, first.uuid);

    forgetful.stop();
    forgetful.loseSpool();
    ASSERT_TRUE(QFile::remove(QDir(forgetful.folder()).filePath(QStringLiteral("cache/job.cache"))));
    ASSERT_EQ(forgetful.start(), QString());
    const SubmittedJob again = print();
    ASSERT_EQ(again.job, first.job) << "the scheduler did not start its job ids again";
    const JobStatus reused = endOf(first);
    EXPECT_EQ(reused.state, JobStatus::State::Completed);
    EXPECT_EQ(reused.uuid, again.uuid)
        << "the end of another job under the same id was taken for the first's";
}

// A desk's data.mdb with a receipt printed on 2024-03-05, and the journal program beside it.
class JournalDesk
{
public:
    JournalDesk()
    {
        Connection connection;
        connection.setConnectionString(m_database.connectionString());
        connection.open();
        Journal journal(connection.database());
        JournalEntry entry;
        entry.time = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 30));
        entry.fields = sampleReceiptFields();
        entry.items = {{QStringLiteral("学费"), QStringLiteral("300")}};
        entry.printer = kQueue;
        entry.job = 1;
        entry.fate = ReceiptFate::Printed;
        journal.record(entry);
        EXPECT_TRUE(QFile::copy(QStringLiteral(RECEIPT_JOURNAL_PROGRAM), program()));
    }

    QString program() const { return QDir(m_database.folder()).filePath(QStringLiteral("receipt-journal")); }

    // Runs receipt-journal --close 2024-03-05 --print, with the options given after it, to its end.
    void printClosingSlip(QProcess& run, const QStringList& options = {}) const
    {
        const QStringList closePrint{QStringLiteral("--close"), QStringLiteral("2024-03-05"),
                                     QStringLiteral("--print")};
        run.start(program(), closePrint + options);
        EXPECT_TRUE(run.waitForFinished(60000));
    }

private:
    TestDatabase m_database;
};

// receipt-journal --close DAY --print puts the day's closing slip on the default printer through the
// receipts' path, and ends with 0 once the print system says it printed; the paper holds every line of the
// slip.
TEST_F(PrintThroughCups, TheClosingSlipPrintsFromTheCommandLine)
{
    const JournalDesk desk;
    QProcess run;
    desk.printClosingSlip(run);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const PrintedDocument paper = printedJob();
    const QString printed = paper.lines.join(u'\n');
    for (const QString& line :
         {QStringLiteral("日结单"), QStringLiteral("2024-03-05"), QStringLiteral("已打印小票"),
          QStringLiteral("合计"), QStringLiteral("作废"), QStringLiteral("未打印、已取消或等待中")})
        EXPECT_TRUE(printed.contains(line)) << line.toStdString() << " in\n" << printed.toStdString();
}

// A slip held at the printer ends the command line with 3 and says so in words for a command line: it has
// no 继续等待 or 取消这张小票 to click, so it names the job and the command that cancels it.
TEST_F(PrintThroughCups, TheCommandLineSaysWhatItsUserCanDoWithASlipThatWaits)
{
    const QString queue = CupsSandbox::steeredQueue;
    expectOk(sandbox->steer(queue, {QStringLiteral("exit 3")}));
    expectOk(sandbox->admin("lpadmin", {"-d", queue}));
    const auto restored = qScopeGuard([&] {
        expectOk(sandbox->admin("cancel", {"-a", queue}));
        expectOk(sandbox->steer(queue, {}));
        expectOk(sandbox->admin("lpadmin", {"-d", kQueue}));
    });
    const JournalDesk desk;
    QProcess run;
    desk.printClosingSlip(run);

    EXPECT_EQ(run.exitCode(), 3);
    const QString said = QString::fromLocal8Bit(run.readAllStandardError());
    const QString job = QString::number(sandbox->lastJobId());
    EXPECT_TRUE(said.contains(QStringLiteral("打印任务被挂起"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("cancel ") + job)) << said.toStdString();
    for (const QString& button : {QStringLiteral("继续等待"), QStringLiteral("取消这张小票")})
        EXPECT_FALSE(said.contains(button)) << said.toStdString();
}

// A slip on a printer that prints slowly, saying nothing new, is waited for, but no longer than --wait: then
// the command line ends with 3 and names the job that may still print and the command that cancels it.
TEST_F(PrintThroughCups, TheCommandLineWaitsForASlowPrinterNoLongerThanItsUserSays)
{
    const QString queue = CupsSandbox::steeredQueue;
    expectOk(sandbox->steer(queue, {QStringLiteral("message Printing."), QStringLiteral("sleep 30"),
                                    QStringLiteral("deliver"), QStringLiteral("exit 0")}));
    expectOk(sandbox->admin("lpadmin", {"-d", queue}));
    const auto restored = qScopeGuard([&] {
        expectOk(sandbox->admin("cancel", {"-a", queue}));
        expectOk(sandbox->steer(queue, {}));
        expectOk(sandbox->admin("lpadmin", {"-d", kQueue}));
    });
    const JournalDesk desk;
    QProcess run;
    desk.printClosingSlip(run, {QStringLiteral("--wait"), QStringLiteral("2")});

    EXPECT_EQ(run.exitCode(), 3);
    const QString said = QString::fromLocal8Bit(run.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("等了 2 秒还没有打完"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("cancel ") + QString::number(sandbox->lastJobId())))
        << said.toStdString();

    QProcess refused;
    desk.printClosingSlip(refused, {QStringLiteral("--wait"), QStringLiteral("2s")});
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_TRUE(QString::fromLocal8Bit(refused.readAllStandardError()).contains(QStringLiteral("'2s'")));
}

// A receipt whose long item line wraps on a 58 mm roll but not on an 80 mm one.
void printLongItemReceipt(TPrinterLineOutput& output)
{
    ReceiptItemList items({{QStringLiteral("二〇二六年秋季学期保育教育费"), QStringLiteral("1234.5")}});
    printReceipt(output, sampleReceiptFields(), items);
}

// The queue decides how the receipt is drawn: its driver gets a PDF, a raw queue ESC/POS raster, and the
// queue's receipt-output option overrides either. A queue that names no resolution or paper gets 203 dpi
// and 48 mm across. A raw queue's width comes from its printer: its receipt-width option in dots, or the
// 80 mm roll it names, whose printers print 72 mm (576 dots) across; the receipt is then laid out for that
// width, not drawn in a 58 mm strip at the left. A cash drawer on the printer gets its pulse after each
// receipt.
TEST_F(PrintThroughCups, QueueDecidesOutputResolutionAndDots)
{
    using Output = PrinterQueue::Output;
    const QString raw = CupsSandbox::rawQueue;
    const QString roll80 = QStringLiteral("media=roll_max_80x3000mm");
    const QString cutter = QStringLiteral("receipt-cutter=yes");
    const QString drawer = QStringLiteral("receipt-drawer=yes");
    struct Case
    {
        QString queue;
        QStringList options; // defaults the queue is given, "name=value"
        Output output;
        bool cutter = false;
        int dots = 384;
        bool drawer = false;
    };
    const Case cases[] = {
        {kQueue, {}, Output::Driver},
        {raw, {}, Output::EscPos},
        {kQueue, {QStringLiteral("receipt-output=escpos")}, Output::EscPos},
        {raw, {QStringLiteral("receipt-output=driver")}, Output::Driver},
        {raw, {cutter}, Output::EscPos, true},
        {raw, {QStringLiteral("receipt-width=576")}, Output::EscPos, false, 576},
        {raw, {roll80}, Output::EscPos, false, 576},
        {raw, {roll80, QStringLiteral("receipt-width=512")}, Output::EscPos, false, 512},
        {raw, {drawer}, Output::EscPos, false, 384, true},
        {raw, {drawer, cutter, roll80}, Output::EscPos, true, 576, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.queue + u' ' + c.options.join(u' ')).toStdString());
        for (const QString& option : c.options)
            expectOk(sandbox->admin("lpadmin", {"-p", c.queue, "-o",
                                                option.section(u'=', 0, 0) + QStringLiteral("-default=") +
                                                    option.section(u'=', 1)}));
        const PrinterQueue queue =
            CupsPrintSystem().queue(c.queue, QDeadlineTimer(PrintSystem::kCallLimitMs));
        for (const QString& option : c.options)
            expectOk(sandbox->admin(
                "lpadmin", {"-p", c.queue, "-R", option.section(u'=', 0, 0) + QStringLiteral("-default")}));
        EXPECT_EQ(queue.name, c.queue);
        EXPECT_EQ(queue.output, c.output);
        EXPECT_EQ(queue.cutter, c.cutter);
        EXPECT_EQ(queue.resolution, 203);
        const auto device = queueDevices(queue);
        EXPECT_EQ(device->verticalResolution(), 203);
        EXPECT_EQ(device->printableWidth(), c.output == Output::Driver ? 384 : c.dots);
        if (c.output == Output::Driver)
            continue;
        Printer<DocumentDevice> printer([&queue] { return queueDevices(queue); });
        printLongItemReceipt(printer.output);
        const EscPosJob job = readEscPos(printer.device->finishedJob().bytes);
        ASSERT_EQ(job.error, QString());
        Printer<DirectPictureDevice> direct([&c] { return std::make_unique<DirectPictureDevice>(c.dots); });
        printLongItemReceipt(direct.output);
        EXPECT_EQ(job.picture.width(), c.dots);
        EXPECT_TRUE(inkedRows(job.picture) == inkedRows(direct.device->picture()))
            << "not the receipt laid out across " << c.dots << " dots";
        const QString pulse = QStringLiteral("ESC p 0 25 250");
        EXPECT_EQ(job.commands.count(pulse), c.drawer ? 1 : 0) << job.commands.join(u'|').toStdString();
        if (c.drawer) {
            EXPECT_EQ(job.commands.last(), pulse) << "the drawer opens once the receipt is out";
        }
    }
}

// A receipt-width that is not a print head's dots is said, naming the queue and the value, and nothing is
// drawn: a value in millimetres would print a strip a few millimetres wide.
TEST_F(PrintThroughCups, RawQueueWidthThatIsNotDotsIsRefused)
{
    for (const QString& width : {QStringLiteral("80"), QStringLiteral("80mm"), QStringLiteral("0"),
                                 QStringLiteral("-576"), QStringLiteral("100000")}) {
        SCOPED_TRACE(width.toStdString());
        expectOk(sandbox->admin("lpadmin", {"-p", CupsSandbox::rawQueue, "-o",
                                            QStringLiteral("receipt-width-default=") + width}));
        const auto widthRemoved = qScopeGuard([] {
            expectOk(sandbox->admin("lpadmin", {"-p", CupsSandbox::rawQueue, "-R", "receipt-width-default"}));
        });
        try {
            CupsPrintSystem().queue(CupsSandbox::rawQueue, QDeadlineTimer(PrintSystem::kCallLimitMs));
            ADD_FAILURE() << "the width was taken";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), PrintMessages::badWidth(CupsSandbox::rawQueue, width));
        }
    }
}

// A raw queue as the default printer: the window's clicks reach the printer as ESC/POS raster jobs whose
// pictures are, dot for dot, the page the same line output draws directly, twice in one run.
TEST_F(PrintThroughCups, RawQueueGetsTheSamePageAsEscPosRaster)
{
    expectOk(sandbox->admin("lpadmin", {"-d", CupsSandbox::rawQueue}));
    const auto driverQueueAgain = qScopeGuard([] { expectOk(sandbox->admin("lpadmin", {"-d", kQueue})); });
    auto fixture = cupsWindow();
    TFormMain& form = fixture->form();
    for (const QString& student : {QStringLiteral("王芳"), QStringLiteral("李小明")}) {
        SCOPED_TRACE(student.toStdString());
        QFile::remove(sandbox->rawOutputPath());
        typeStudent(form, student);
        const ReceiptFields fields = fieldsOf(form);

        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);

        EXPECT_EQ(form.FlatEdit9->text(), QString());
        ASSERT_TRUE(sandbox->waitUntilIdle());
        QFile received(sandbox->rawOutputPath());
        ASSERT_TRUE(received.open(QIODevice::ReadOnly)) << sandbox->errorLog().toStdString();
        const QByteArray bytes = received.readAll();
        const EscPosJob job = readEscPos(bytes);
        ASSERT_EQ(job.error, QString());
        EXPECT_EQ(job.picture.width(), 384);
        EXPECT_EQ(job.commands.first(), QStringLiteral("ESC @"));
        EXPECT_TRUE(job.commands.last().startsWith(QStringLiteral("ESC J ")))
            << job.commands.last().toStdString();
        EXPECT_LE(bytes.size(), 48 * job.picture.height()) << "bytes per printed dot row";

        Printer<DirectPictureDevice> direct([] { return std::make_unique<DirectPictureDevice>(); });
        ReceiptItemList items({{QStringLiteral("学费"), "300"}, {QStringLiteral("餐费"), "12.5"}});
        printReceipt(direct.output, fields, items);
        EXPECT_EQ(inkedRows(job.picture), inkedRows(direct.device->picture()));
    }
    QTest::qWait(300);
    EXPECT_EQ(fixture->dialogs.texts(), QStringList());
}

// What reaches the sandbox's printers from now on: the bytes of each file their devices write.
class Arrivals
{
public:
    explicit Arrivals(const CupsSandbox& room) : m_room(room)
    {
        QFile::remove(m_room.outputPath());
        QFile::remove(m_room.rawOutputPath());
        m_steeredBefore = steered();
    }

    QList<QByteArray> received() const
    {
        QStringList paths{m_room.outputPath(), m_room.rawOutputPath()};
        for (const QString& path : steered()) {
            if (!m_steeredBefore.contains(path))
                paths.append(path);
        }
        QList<QByteArray> result;
        for (const QString& path : paths) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                result.append(file.readAll());
        }
        return result;
    }

private:
    QStringList steered() const
    {
        return m_room.receivedJobs(CupsSandbox::steeredQueue) +
               m_room.receivedJobs(CupsSandbox::manySizesQueue);
    }

    const CupsSandbox& m_room;
    QStringList m_steeredBefore;
};

enum class Arrival
{
    EscPos,
    Pdf,
};

struct FinalPrinterCase
{
    const char* name;
    QStringList members = {};                                  // the default printer: the class DESK of these
    std::function<QString(const CupsSandbox&)> forwardTo = {}; // or the raw queue FWD with this device
    QString receiptOutput = {};                                // the class's or queue's own choice
    std::optional<Arrival> arrival = {};                       // none: refused at the click
    QString box = {};                                          // what the clerk is told then, %1 FWD's device
};

void PrintTo(const FinalPrinterCase& row, std::ostream* out)
{
    *out << row.name;
}

const QString kClass = QStringLiteral("DESK");
const QString kForwarding = QStringLiteral("FWD");
// The queue FWD forwards to "%1", which could not be asked what it is.
const QString kNotAsked =
    QStringLiteral("提示：打印机“FWD”把小票转给“%1”，可是问不到那边是什么打印机（可能没有开机、"
                   "网络不通或者那边没有这台打印机），小票没有打印!");

const FinalPrinterCase kFinalPrinters[] = {
    {.name = "ClassOfTwoRawQueues",
     .members = {CupsSandbox::rawQueue, CupsSandbox::steeredQueue},
     .arrival = Arrival::EscPos},
    {.name = "ClassOfTwoDriverQueues",
     .members = {kQueue, CupsSandbox::manySizesQueue},
     .arrival = Arrival::Pdf},
    {.name = "ClassOfARawAndADriverQueue",
     .members = {kQueue, CupsSandbox::rawQueue},
     .box =
         QStringLiteral("提示：打印机“DESK”是一组打印机，其中有的有驱动、有的没有驱动，不知道该怎样打印。"
                        "请照说明用 lpoptions -p DESK -o receipt-output=escpos（或 driver）为它指定打印方式，"
                        "小票没有打印!")},
    {.name = "MixedClassToldToUseTheDriver",
     .members = {kQueue, CupsSandbox::rawQueue},
     .receiptOutput = QStringLiteral("driver"),
     .arrival = Arrival::Pdf},
    {.name = "ForwardingToARawQueue",
     .forwardTo = [](const CupsSandbox& room) { return room.networkUri(CupsSandbox::rawQueue); },
     .arrival = Arrival::EscPos},
    {.name = "ForwardingToADriverQueue",
     .forwardTo = [](const CupsSandbox& room) { return room.networkUri(kQueue); },
     .arrival = Arrival::Pdf},
    // Port 1 refuses every connection, as a computer whose print system is off does.
    {.name = "ForwardingToAComputerThatIsOff",
     .forwardTo = [](const CupsSandbox&) { return QStringLiteral("ipp://127.0.0.1:1/printers/POS58RAW"); },
     .box = kNotAsked},
    {.name = "ForwardingToAQueueThatIsGone",
     .forwardTo = [](const CupsSandbox& room) { return room.networkUri(QStringLiteral("GONE")); },
     .box = kNotAsked},
};

// The printer that finally receives the receipt decides how it is drawn, whatever queue the clerk prints to:
// a class prints each job on one of its members, and a queue without a driver that forwards to another
// computer's queue hands the bytes on unchanged. A set-up whose printer cannot be judged refuses the receipt
// before any job exists.
class FinalPrinter : public testing::TestWithParam<FinalPrinterCase>
{
};

TEST_P(FinalPrinter, GetsTheReceiptInAFormItPrints)
{
    const FinalPrinterCase& row = GetParam();
    ASSERT_TRUE(sandbox->waitUntilIdle());
    const QString queue = row.members.isEmpty() ? kForwarding : kClass;
    const auto removeQueue = qScopeGuard([&] {
        expectOk(sandbox->admin("lpadmin", {"-d", kQueue}));
        expectOk(sandbox->admin("lpadmin", {"-x", queue}));
    });
    for (const QString& member : row.members)
        expectOk(sandbox->admin("lpadmin", {"-p", member, "-c", queue}));
    if (row.forwardTo)
        expectOk(sandbox->admin("lpadmin", {"-p", queue, "-v", row.forwardTo(*sandbox)}));
    if (!row.receiptOutput.isEmpty())
        expectOk(
            sandbox->admin("lpadmin", {"-p", queue, "-o", "receipt-output-default=" + row.receiptOutput}));
    expectOk(sandbox->admin("cupsenable", {queue}));
    expectOk(sandbox->admin("cupsaccept", {queue}));
    expectOk(sandbox->admin("lpadmin", {"-d", queue}));
    Arrivals arrivals(*sandbox);
    const int lastJob = sandbox->lastJobId();

    auto fixture = cupsWindow();
    TFormMain& form = fixture->form();
    printAs(form, QStringLiteral("李小明"));

    if (!row.arrival) {
        const QString box = row.forwardTo ? row.box.arg(row.forwardTo(*sandbox)) : row.box;
        ASSERT_EQ(fixture->dialogs.texts().size(), 1);
        EXPECT_TRUE(fixture->dialogs.texts().first().startsWith(box))
            << fixture->dialogs.texts().first().toStdString();
        EXPECT_EQ(form.FlatEdit9->text(), QStringLiteral("李小明"));
        EXPECT_EQ(sandbox->jobsAfter(lastJob).size(), 0) << "a job exists for a refused receipt";
        EXPECT_EQ(arrivals.received().size(), 0);
        return;
    }
    ASSERT_TRUE(sandbox->waitUntilIdle());
    QTest::qWait(300); // the watcher of the job has its answer
    EXPECT_EQ(fixture->dialogs.texts(), QStringList());
    EXPECT_EQ(form.FlatEdit9->text(), QString());
    // One job, on the queue printed to; a forwarded job is the other scheduler's job too.
    QStringList queues;
    for (const CupsSandbox::Job& job : sandbox->jobsAfter(lastJob))
        queues.append(job.queue);
    EXPECT_EQ(queues.value(0), queue);
    EXPECT_EQ(queues.size(), row.forwardTo ? 2 : 1) << queues.join(u' ').toStdString();
    const QList<QByteArray> received = arrivals.received();
    ASSERT_EQ(received.size(), 1) << sandbox->errorLog().toStdString();
    if (*row.arrival == Arrival::Pdf) {
        EXPECT_TRUE(received.first().startsWith("%PDF")) << received.first().left(16).toHex().toStdString();
        return;
    }
    EXPECT_FALSE(received.first().startsWith("%PDF"));
    const EscPosJob job = readEscPos(received.first());
    EXPECT_EQ(job.error, QString());
    EXPECT_EQ(job.picture.width(), 384);
}

INSTANTIATE_TEST_SUITE_P(Cups, FinalPrinter, testing::ValuesIn(kFinalPrinters),
                         [](const testing::TestParamInfo<FinalPrinterCase>& info) {
                             return info.param.name;
                         });

// A queue forwarding to a computer whose print system takes the connection and never answers: the clerk hears
// within the click's time that the receipt did not print, and no job exists.
TEST(ForwardingQueue, ToASchedulerThatNeverAnswersIsRefusedInTime)
{
    CupsSandbox far;
    ASSERT_EQ(far.start(), QString());
    sandbox->use();
    far.freeze();
    const auto thawAndRemove = qScopeGuard([&] {
        far.thaw();
        expectOk(sandbox->admin("lpadmin", {"-d", kQueue}));
        expectOk(sandbox->admin("lpadmin", {"-x", kForwarding}));
    });
    const QString device = far.networkUri(CupsSandbox::rawQueue);
    ASSERT_NE(device, sandbox->networkUri(CupsSandbox::rawQueue)) << "two sandboxes on one port";
    expectOk(sandbox->admin("lpadmin", {"-p", kForwarding, "-E", "-v", device}));
    expectOk(sandbox->admin("lpadmin", {"-d", kForwarding}));
    ASSERT_TRUE(sandbox->waitUntilIdle());
    const int lastJob = sandbox->lastJobId();

    auto fixture = cupsWindow();
    TFormMain& form = fixture->form();
    typeStudent(form, QStringLiteral("李小明"));
    QElapsedTimer click;
    click.start();
    QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fixture->dialogs.texts().isEmpty(); }, 10000));
    EXPECT_LE(click.elapsed(), 5000) << "the clerk waited too long";
    ASSERT_EQ(fixture->dialogs.texts().size(), 1);
    EXPECT_TRUE(fixture->dialogs.texts().first().startsWith(kNotAsked.arg(device)))
        << fixture->dialogs.texts().first().toStdString();
    EXPECT_EQ(form.FlatEdit9->text(), QStringLiteral("李小明"));
    EXPECT_EQ(sandbox->jobsAfter(lastJob).size(), 0);
}
// Makes the default queue one that forwards to the far computer's steered queue, whose printer follows the
// plan; the guard puts the desk's own queue back.
[[nodiscard]] auto forwardingTo(CupsSandbox& far, const QStringList& plan)
{
    expectOk(far.steer(CupsSandbox::steeredQueue, plan));
    sandbox->use();
    expectOk(sandbox->admin("lpadmin",
                            {"-p", kForwarding, "-E", "-v", far.networkUri(CupsSandbox::steeredQueue)}));
    expectOk(sandbox->admin("lpadmin", {"-d", kForwarding}));
    EXPECT_TRUE(sandbox->waitUntilIdle());
    return qScopeGuard([] {
        expectOk(sandbox->admin("lpadmin", {"-d", kQueue}));
        expectOk(sandbox->admin("lpadmin", {"-x", kForwarding}));
    });
}

// A forwarding queue to another computer's printer that takes its time: the local queue says only "Waiting
// for job to complete." for minutes by the watchers' clock, and the printer is printing: no box, and the
// receipt is recorded printed once the far side has printed it.
TEST(ForwardingQueue, ASlowPrinterOnTheOtherComputerIsWaitedFor)
{
    CupsSandbox far;
    ASSERT_EQ(far.start(), QString());
    const auto removeQueue = forwardingTo(
        far, {QStringLiteral("sleep 6"), QStringLiteral("deliver"), QStringLiteral("exit 0")});

    auto fixture = cupsWindow();
    TFormMain& form = fixture->form();
    fixture->hurryWatchers();
    printAs(form, QStringLiteral("李小明"));
    ASSERT_EQ(form.FlatEdit9->text(), QString()) << fixture->dialogs.texts().join(u'|').toStdString();
    const auto fate = [&] { return fateOf(form, QStringLiteral("李小明")); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return fate() == ReceiptFate::Printed; }, 40000));
    EXPECT_EQ(fixture->dialogs.texts(), QStringList());
    EXPECT_EQ(far.receivedJobs(CupsSandbox::steeredQueue).size(), 1);
}

// The other computer's printer fails and its scheduler cancels the job: CUPS's ipp backend may end the local
// job as completed all the same (or as canceled, as the timing falls). The other side's job, found by the
// uuid it was handed on with, tells: the receipt did not print.
TEST(ForwardingQueue, AJobTheOtherSideCancelledIsNotRecordedPrinted)
{
    CupsSandbox far;
    ASSERT_EQ(far.start(), QString());
    const auto removeQueue = forwardingTo(far, {QStringLiteral("exit 5")});

    auto fixture = cupsWindow();
    TFormMain& form = fixture->form();
    printAs(form, QStringLiteral("李小明"));
    ASSERT_EQ(form.FlatEdit9->text(), QString()) << fixture->dialogs.texts().join(u'|').toStdString();
    const auto fate = [&] { return fateOf(form, QStringLiteral("李小明")); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return fate() == ReceiptFate::NotPrinted; }, 40000))
        << fateText(fate()).toStdString();
    ASSERT_EQ(fixture->dialogs.texts().size(), 1);
    EXPECT_TRUE(fixture->dialogs.texts().first().contains(QStringLiteral("提示：打印机“FWD”没有打出小票")))
        << fixture->dialogs.texts().first().toStdString();
    EXPECT_TRUE(far.receivedJobs(CupsSandbox::steeredQueue).isEmpty());
}

// A forwarding queue hands the receipt to another computer's scheduler, which crashes mid-job and comes back
// without it: CUPS's ipp backend then ends the local job as completed all the same, with
// cups-ipp-missing-job-history. Nothing printed; the receipt is never recorded printed, and the clerk is sent
// to look at that printer.
TEST(ForwardingQueue, AJobTheOtherSchedulerLostIsNeverRecordedPrinted)
{
    CupsSandbox far;
    ASSERT_EQ(far.start(), QString());
    const auto removeQueue = forwardingTo(
        far, {QStringLiteral("sleep 30"), QStringLiteral("deliver"), QStringLiteral("exit 0")});

    auto fixture = cupsWindow();
    TFormMain& form = fixture->form();
    printAs(form, QStringLiteral("李小明"));
    ASSERT_EQ(form.FlatEdit9->text(), QString()) << fixture->dialogs.texts().join(u'|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !far.jobs().isEmpty(); }, 10000));
    far.stop();
    far.loseSpool();
    ASSERT_EQ(far.restartElsewhere(), QString());

    const QString lost = QStringLiteral(
        "这张小票：学生“李小明”，合计金额 168\n"
        "提示：打印机“FWD”把小票转给了另一台电脑，那边没有留下这张小票的结果（cups-ipp-conformance-failure-report，"
        "cups-ipp-missing-job-history），不能确认是否打出了小票，请查看那台打印机：没有打出就请重打!");
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture->dialogs.texts() == QStringList{lost}; }, 40000))
        << fixture->dialogs.texts().join(u'|').toStdString();
    const QList<CupsSandbox::Job> local = sandbox->jobs();
    ASSERT_FALSE(local.isEmpty());
    EXPECT_TRUE(local.last().completed) << "CUPS no longer calls such a job completed";
    QTest::qWait(500);
    const QList<JournalEntry> recorded = Journal(form.ADOConnection1->database()).search(QStringLiteral("李小明"));
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded.first().fate, ReceiptFate::Waiting);
    EXPECT_TRUE(far.receivedJobs(CupsSandbox::steeredQueue).isEmpty());
}
} // namespace

int main(int argc, char** argv)
{
    return runSandboxedTests<TestApplication>(argc, argv, "the end-to-end print tests", sandbox);
}
