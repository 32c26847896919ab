#include "journal/Journal.h"
#include "printing/CupsPrintSystem.h"
#include "printing/QueueDevices.h"
#include "printing/ReceiptPrinter.h"
#include "receipt/ReceiptItems.h"
#include "store/Connection.h"
#include "tests/e2e/CupsSandbox.h"
#include "tests/e2e/PrintedReceipt.h"
#include "tests/e2e/SandboxedTests.h"
#include "tests/support/GTestQt.h"
#include "tests/support/TestApplication.h"
#include "tests/support/WindowFixture.h"
#include "text/FormatSettings.h"
#include "widgets/FlatEdit.h"
#include "widgets/FlatSpeedButton.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cups/cups.h>
#include <cups/ipp.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

// Every receipt's fate as the clerk learns it, on the print set-ups of a real print room: a driver queue
// with many paper sizes, printers that are off, out of paper, busy or failing, reasons left on a queue, a
// scheduler that keeps no job history, the default printer changed, and the print system itself gone,
// paused or frozen. Each row says what the clerk is told, what CUPS did with the job and how many receipts
// came out; every click answers within 5 s, and every row ends with the print room mended and a receipt
// that prints without restarting the program.
namespace {
CupsSandbox* sandbox = nullptr;

const QString kQueue = CupsSandbox::queue;
const QString kSteered = CupsSandbox::steeredQueue;
const QStringList kSteeredQueues{CupsSandbox::steeredQueue, CupsSandbox::manySizesQueue};
// The clerk hears within this of the click whatever the print system does.
constexpr int kClerkHearsMs = 5000;
// Longer than any row takes to reach its end: a network printer that is off is told after 10 s.
constexpr int kRowMs = 40000;

void expectOk(const QString& problem)
{
    EXPECT_EQ(problem, QString());
}

// A box about a receipt handed over names it on its first line; the rest is the message.
QString messageOf(const QString& box)
{
    const QString named = QStringLiteral("这张小票：学生“李小明”，合计金额 168\n");
    return box.startsWith(named) ? box.mid(named.size()) : box;
}

// The boxes the clerk was shown, against the texts expected; one ending in "…" is the start of the text.
bool boxesMatch(const QStringList& shown, const QStringList& expected)
{
    if (shown.size() != expected.size())
        return false;
    for (qsizetype at = 0; at < shown.size(); ++at) {
        const QString& want = expected[at];
        const QString message = messageOf(shown[at]);
        if (want.endsWith(u'…') ? !message.startsWith(want.chopped(1)) : message != want)
            return false;
    }
    return true;
}

QString waitingFor(const QString& queue, const QString& cause)
{
    return QStringLiteral("提示：打印机“%1”还没有打出小票：%2…").arg(queue, cause);
}

QString didNotPrint(const QString& queue, const QString& cause)
{
    return QStringLiteral("提示：打印机“%1”没有打出小票：%2…").arg(queue, cause);
}

// An earlier job leaves a printer reason on the queue, as a printer that ran out of paper once does: CUPS
// keeps it until a backend clears it.
void leaveReason(CupsSandbox& room, const QString& queue, const QString& reason)
{
    expectOk(room.steer(queue, {QStringLiteral("state +") + reason, QStringLiteral("exit 0")}));
    QTemporaryFile bytes;
    ASSERT_TRUE(bytes.open());
    bytes.write("earlier job\n");
    bytes.close();
    expectOk(room.admin(QStringLiteral("lp"), {QStringLiteral("-d"), queue, bytes.fileName()}));
    ASSERT_TRUE(room.waitUntilIdle());
    expectOk(room.steer(queue, {}));
}

// The steered printer's deliveries of one job.
int receiptsOf(const CupsSandbox& room, const QString& queue, int job)
{
    int count = 0;
    const QString prefix = queue + u'.' + QString::number(job);
    for (const QString& path : room.receivedJobs(queue)) {
        const QString name = QFileInfo(path).fileName();
        count += name == prefix || name.startsWith(prefix + u'.') ? 1 : 0;
    }
    return count;
}

struct PrintRoomCase
{
    const char* name;
    QString queue = kQueue;  // the default printer when the receipt is printed
    QStringList plan = {};   // what the steered printer of that queue does with the receipt
    // The watchers' clock runs fast from the click on: what the row waits for is a watch rule's seconds, not
    // the printer's.
    bool hurried = false;
    bool firstPrint = false; // a receipt printed on POS58 before, in the same run
    bool schedulerDown = false;
    CupsSandbox::History history = CupsSandbox::History::Kept;
    std::function<void(CupsSandbox&)> earlier = {}; // what an earlier job left on the queue
    std::function<void(CupsSandbox&)> fault = {};   // just before the click
    int answer = 0; // the clerk's choice when asked to wait: 0 waits, 1 cancels
    std::function<void(CupsSandbox&)> whileAsked = {};
    std::function<void(CupsSandbox&)> afterClick = {}; // once the click has ended
    bool clickedAgain = false;        // a second click 1 s after the first, while it may still wait
    QStringList boxes = {};           // what the clerk is told
    bool studentCleared = false;      // a job exists and was not refused at the click
    std::optional<int> jobState = {}; // the job's IPP state in the end; none: no job may exist
    std::optional<int> receipts = {}; // receipts out of a steered printer: 0 or 1, never 2
    bool readBack = false;            // the receipt read as the device received it after the filters
    std::function<void(CupsSandbox&)> mend = {};
    std::optional<ReceiptFate> fate = {}; // the journal's, where the job's state does not tell it
};

const QString kPrintingInProgress = QStringLiteral("Printing in progress.");

// What the journal holds in the end for the row's receipts, in the order clicked: a refusal at the click did
// not print, a job's end is its fate, and a job still held is waiting.
QStringList journalFates(const PrintRoomCase& row)
{
    if (row.fate)
        return {fateText(*row.fate)};
    // A click refused while another receipt was handed over is no receipt.
    if (!row.studentCleared)
        return QStringList(row.boxes.size() - row.boxes.count(kPrintingInProgress),
                           fateText(ReceiptFate::NotPrinted));
    switch (row.jobState.value_or(IPP_JSTATE_COMPLETED)) {
    case IPP_JSTATE_COMPLETED:
        return {fateText(ReceiptFate::Printed)};
    case IPP_JSTATE_CANCELED:
        return {fateText(row.answer == 1 ? ReceiptFate::Cancelled : ReceiptFate::NotPrinted)};
    default:
        return {fateText(ReceiptFate::Waiting)};
    }
}

// The journal's receipts of one student, in the order they were recorded.
QList<JournalEntry> journalOf(TFormMain& form, const QString& student)
{
    QList<JournalEntry> entries = Journal(form.ADOConnection1->database()).search(student);
    std::reverse(entries.begin(), entries.end());
    return entries;
}

QStringList fatesOf(const QList<JournalEntry>& entries)
{
    QStringList fates;
    for (const JournalEntry& entry : entries)
        fates.append(fateText(entry.fate));
    return fates;
}

void PrintTo(const PrintRoomCase& row, std::ostream* out)
{
    *out << row.name;
}

// A backend that ends the job with this status as soon as it starts.
PrintRoomCase backendExit(const char* name, int status, const QString& cause)
{
    return {.name = name,
            .queue = kSteered,
            .plan = {QStringLiteral("exit %1").arg(status)},
            .answer = 1,
            .boxes = {waitingFor(kSteered, cause)},
            .studentCleared = true,
            .jobState = IPP_JSTATE_CANCELED,
            .receipts = 0};
}

const PrintRoomCase kRows[] = {
    {.name = "ManySizesDriverQueue",
     .queue = CupsSandbox::manySizesQueue,
     .studentCleared = true,
     .jobState = IPP_JSTATE_COMPLETED,
     .receipts = 1,
     .readBack = true},
    {.name = "PaperOutLeftOnTheQueueByAnEarlierJob",
     .queue = kSteered,
     .earlier = [](CupsSandbox& room) { leaveReason(room, kSteered, QStringLiteral("media-empty-error")); },
     .studentCleared = true,
     .jobState = IPP_JSTATE_COMPLETED,
     .receipts = 1},
    {.name = "OfflineLeftOnTheQueueByAnEarlierJob",
     .queue = kSteered,
     .earlier = [](CupsSandbox& room) { leaveReason(room, kSteered, QStringLiteral("offline-report")); },
     .studentCleared = true,
     .jobState = IPP_JSTATE_COMPLETED,
     .receipts = 1},
    {.name = "PaperOutAfterTheWholeReceipt",
     .queue = kSteered,
     .plan = {"deliver", "state +media-empty-error", "exit 0"},
     .studentCleared = true,
     .jobState = IPP_JSTATE_COMPLETED,
     .receipts = 1},
    {.name = "PrinterBusyForAMoment",
     .queue = kSteered,
     .plan = {"state +offline-report", "sleep 1.5", "state -offline-report", "deliver", "exit 0"},
     .studentCleared = true,
     .jobState = IPP_JSTATE_COMPLETED,
     .receipts = 1},
    {.name = "NetworkPrinterSwitchedOffAndTheReceiptCancelled",
     .queue = CupsSandbox::offQueue,
     .hurried = true,
     .answer = 1,
     .boxes = {waitingFor(CupsSandbox::offQueue, QStringLiteral("打印机没有回应"))},
     .studentCleared = true,
     .jobState = IPP_JSTATE_CANCELED},
    {.name = "UsbPrinterSwitchedOffTheClerkWaitsAndItComesOn",
     .queue = kSteered,
     .plan = {"wait-device", "deliver", "exit 0"},
     .whileAsked = [](CupsSandbox& room) { expectOk(room.switchOn(kSteered)); },
     .boxes = {waitingFor(kSteered, QStringLiteral("连接不上打印机"))},
     .studentCleared = true,
     .jobState = IPP_JSTATE_COMPLETED,
     .receipts = 1},
    {.name = "PrinterFailsEightSecondsIntoTheJob",
     .queue = kSteered,
     .plan = {"sleep 8", "exit 5"},
     .boxes = {didNotPrint(kSteered, QStringLiteral("打印任务被取消"))},
     .studentCleared = true,
     .jobState = IPP_JSTATE_CANCELED,
     .receipts = 0},
    // The paper-out an earlier job left is not why this one did not print.
    {.name = "PrinterFailsWithPaperOutLeftOnTheQueue",
     .queue = kSteered,
     .plan = {"exit 5"},
     .earlier = [](CupsSandbox& room) { leaveReason(room, kSteered, QStringLiteral("media-empty-error")); },
     .boxes = {didNotPrint(kSteered, QStringLiteral("打印任务被取消"))},
     .studentCleared = true,
     .jobState = IPP_JSTATE_CANCELED,
     .receipts = 0},
    backendExit("BackendFailed", 1, QStringLiteral("打印任务被挂起")),
    backendExit("BackendWantsAuthentication", 2, QStringLiteral("打印任务被挂起")),
    backendExit("BackendHoldsTheJob", 3, QStringLiteral("打印任务被挂起")),
    backendExit("BackendStopsTheQueue", 4, QStringLiteral("打印机已暂停")),
    backendExit("BackendRetriesLater", 6, QStringLiteral("打印任务被挂起")),
    {.name = "SchedulerWithoutJobHistory",
     .queue = kSteered,
     .history = CupsSandbox::History::Dropped,
     .studentCleared = true,
     .receipts = 1},
    {.name = "DefaultPrinterChangedWhileTheProgramRuns",
     .queue = kSteered,
     .firstPrint = true,
     .studentCleared = true,
     .jobState = IPP_JSTATE_COMPLETED,
     .receipts = 1},
    {.name = "QueueRejectingJobs",
     .fault = [](CupsSandbox& room) { expectOk(room.admin("cupsreject", {kQueue})); },
     .boxes = {QStringLiteral("提示：打印机“POS58”不接受打印任务，小票没有打印!")},
     .mend = [](CupsSandbox& room) { expectOk(room.admin("cupsaccept", {kQueue})); }},
    {.name = "DefaultPrinterDeletedAfterAFirstPrint",
     .firstPrint = true,
     .fault = [](CupsSandbox& room) { room.removeQueue(); },
     .boxes = {QStringLiteral("There is no default printer currently selected.")},
     .mend = [](CupsSandbox& room) { room.addQueue(); }},
    {.name = "SchedulerStoppedAfterAFirstPrint",
     .firstPrint = true,
     .schedulerDown = true,
     .fault = [](CupsSandbox& room) { room.stop(); },
     .boxes = {QStringLiteral("提示：连接不上打印系统，小票没有打印!")},
     .mend = [](CupsSandbox& room) { expectOk(room.start()); }},
    {.name = "SchedulerStoppedBeforeTheFirstPrint",
     .schedulerDown = true,
     .fault = [](CupsSandbox& room) { room.stop(); },
     .boxes = {QStringLiteral("提示：连接不上打印系统，小票没有打印!")},
     .mend = [](CupsSandbox& room) { expectOk(room.start()); }},
    // A second click while the window waits is refused, as a second print while one runs always was.
    {.name = "SchedulerFrozen",
     .schedulerDown = true,
     .fault = [](CupsSandbox& room) { room.freeze(); },
     .clickedAgain = true,
     .boxes = {kPrintingInProgress, QStringLiteral("提示：打印系统没有响应，小票没有打印!")},
     .mend = [](CupsSandbox& room) { room.thaw(); }},
    {.name = "QueuePausedTheClerkWaits",
     .fault = [](CupsSandbox& room) { expectOk(room.admin("cupsdisable", {kQueue})); },
     .boxes = {waitingFor(kQueue, QStringLiteral("打印机已暂停"))},
     .studentCleared = true,
     .jobState = IPP_JSTATE_PENDING,
     .mend = [](CupsSandbox& room) { expectOk(room.admin("cupsenable", {kQueue})); }},
    {.name = "DeviceFailsTheClerkCancels",
     .fault =
         [](CupsSandbox& room) {
             expectOk(room.admin("lpadmin", {"-p", kQueue, "-v", "file:///nonexistent-folder/POS58.pdf"}));
         },
     .answer = 1,
     .boxes = {waitingFor(kQueue, QStringLiteral("打印机已停止"))},
     .studentCleared = true,
     .jobState = IPP_JSTATE_CANCELED,
     .mend =
         [](CupsSandbox& room) {
             expectOk(room.admin("lpadmin", {"-p", kQueue, "-v", "file://" + room.outputPath()}));
             expectOk(room.admin("cupsenable", {kQueue}));
         }},
    // A printer that prints, saying nothing new for minutes by the watchers' clock: no box.
    {.name = "SlowPrinterSayingNothingNew",
     .queue = kSteered,
     .plan = {"message Printing the receipt.", "sleep 6", "deliver", "exit 0"},
     .hurried = true,
     .studentCleared = true,
     .jobState = IPP_JSTATE_COMPLETED,
     .receipts = 1},
    // A healthy printer slower than any limit, telling its progress: no box, however long.
    {.name = "SlowPrinterTellingItsProgress",
     .queue = kSteered,
     .plan = {"message Printing the receipt (1/8)", "sleep 5", "message Printing the receipt (4/8)", "sleep 5",
              "message Printing the receipt (6/8)", "sleep 6", "deliver", "exit 0"},
     .studentCleared = true,
     .jobState = IPP_JSTATE_COMPLETED,
     .receipts = 1},
    // A scheduler that keeps no job history forgets the failed job at once; its recorded end still tells.
    {.name = "PrinterFailsEightSecondsInOnASchedulerWithoutHistory",
     .queue = kSteered,
     .plan = {"sleep 8", "exit 5"},
     .history = CupsSandbox::History::Dropped,
     .boxes = {didNotPrint(kSteered, QStringLiteral("打印任务被取消"))},
     .studentCleared = true,
     .receipts = 0,
     .fate = ReceiptFate::NotPrinted},
    // An office deletes a stuck queue to set it up again: CUPS purges the receipt with it.
    {.name = "QueueDeletedUnderAHeldReceipt",
     .queue = kSteered,
     .fault = [](CupsSandbox& room) { expectOk(room.admin("cupsdisable", {kSteered})); },
     .whileAsked = [](CupsSandbox& room) { expectOk(room.admin("lpadmin", {"-x", kSteered})); },
     .boxes = {waitingFor(kSteered, QStringLiteral("打印机已暂停")),
               QStringLiteral("提示：打印机“POS58TEST”已被删除，小票没有打印!")},
     .studentCleared = true,
     .receipts = 0,
     .mend = [](CupsSandbox& room) { room.addQueue(); },
     .fate = ReceiptFate::NotPrinted},
    // CUPS goes on listing the purged job as processing when its backend was retrying an unreachable printer.
    {.name = "QueueDeletedWhileItsNetworkPrinterIsOff",
     .queue = CupsSandbox::offQueue,
     .hurried = true,
     .whileAsked = [](CupsSandbox& room) { expectOk(room.admin("lpadmin", {"-x", CupsSandbox::offQueue})); },
     .boxes = {waitingFor(CupsSandbox::offQueue, QStringLiteral("打印机没有回应")),
               QStringLiteral("提示：打印机“POS58OFF”已被删除，小票没有打印!")},
     .studentCleared = true,
     .mend = [](CupsSandbox& room) { room.addQueue(); },
     .fate = ReceiptFate::NotPrinted},
    {.name = "QueueDeletedWhileItPrintsTheReceipt",
     .queue = kSteered,
     .plan = {"sleep 6", "deliver", "exit 0"},
     .afterClick =
         [](CupsSandbox& room) {
             QTest::qWait(1500);
             expectOk(room.admin("lpadmin", {"-x", kSteered}));
         },
     .boxes = {QStringLiteral("提示：打印机“POS58TEST”已被删除，小票没有打印!")},
     .studentCleared = true,
     .receipts = 0,
     .mend = [](CupsSandbox& room) { room.addQueue(); },
     .fate = ReceiptFate::NotPrinted},
    // The scheduler restarts during the receipt and is down 7 s: the clerk hears it is silent, the watch
    // goes on, and the receipt printed after the restart is recorded so.
    {.name = "SchedulerDownSevenSecondsDuringTheReceipt",
     .queue = kSteered,
     .plan = {"sleep 3", "deliver", "exit 0"},
     .schedulerDown = true,
     .afterClick =
         [](CupsSandbox& room) {
             QTest::qWait(500);
             room.stop();
             QTest::qWait(7000);
             expectOk(room.start());
         },
     .boxes = {QStringLiteral("提示：打印系统没有响应，还不能确认打印机“POS58TEST”是否打出了小票。…")},
     .studentCleared = true,
     .jobState = IPP_JSTATE_COMPLETED,
     .receipts = 1},
    // Asked while the printer is off, the clerk reads the box while the scheduler is down 7 s, then cancels:
    // the cancel reaches the restarted scheduler and nothing prints when the printer comes on.
    {.name = "SchedulerDownWhileTheClerkIsAskedThenTheClerkCancels",
     .queue = kSteered,
     .plan = {"wait-device", "deliver", "exit 0"},
     .schedulerDown = true,
     .answer = 1,
     .whileAsked =
         [](CupsSandbox& room) {
             room.stop();
             QTest::qWait(7000);
             expectOk(room.start());
         },
     .boxes = {waitingFor(kSteered, QStringLiteral("连接不上打印机"))},
     .studentCleared = true,
     .jobState = IPP_JSTATE_CANCELED,
     .receipts = 0,
     .mend = [](CupsSandbox& room) { expectOk(room.switchOn(kSteered)); }},
};

class MendedRoom : public testing::Test
{
protected:
    // Every row starts from the print room as the sandbox made it, whatever the last row left.
    void TearDown() override
    {
        sandbox->use();
        sandbox->thaw();
        if (!sandbox->running())
            expectOk(sandbox->start());
        for (const QString& queue :
             {kQueue, CupsSandbox::rawQueue, CupsSandbox::manySizesQueue, kSteered, CupsSandbox::offQueue}) {
            sandbox->admin("cancel", {"-a", queue});
            sandbox->admin("cupsenable", {queue});
            sandbox->admin("cupsaccept", {queue});
            sandbox->admin("lpadmin", {"-p", queue, "-o", "printer-state-reasons=none"});
        }
        for (const QString& queue : kSteeredQueues)
            expectOk(sandbox->steer(queue, {}));
        expectOk(sandbox->admin("lpadmin", {"-d", kQueue}));
        ASSERT_TRUE(sandbox->waitUntilIdle());
    }
};

class PrintRoom : public MendedRoom, public testing::WithParamInterface<PrintRoomCase>
{
};

TEST_P(PrintRoom, TheClerkLearnsEachReceiptsTrueFate)
{
    const PrintRoomCase& row = GetParam();
    std::unique_ptr<CupsSandbox> forgetful;
    CupsSandbox* room = sandbox;
    if (row.history == CupsSandbox::History::Dropped) {
        forgetful = std::make_unique<CupsSandbox>(row.history);
        ASSERT_EQ(forgetful->start(), QString());
        room = forgetful.get();
    }
    ASSERT_TRUE(room->waitUntilIdle());

    auto fixture = cupsWindow();
    TFormMain& form = fixture->form();
    if (row.firstPrint) {
        const int before = room->lastJobId();
        typeStudent(form, QStringLiteral("王芳"));
        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
        ASSERT_TRUE(room->waitUntilIdle());
        ASSERT_EQ(room->jobsAfter(before).size(), 1);
        QTest::qWait(300);
        ASSERT_EQ(fixture->dialogs.texts(), QStringList());
    }
    if (row.queue != kQueue)
        expectOk(room->admin("lpadmin", {"-d", row.queue}));
    if (row.earlier)
        row.earlier(*room);
    if (!row.plan.isEmpty())
        expectOk(room->steer(row.queue, row.plan));
    const int lastJob = room->lastJobId();
    if (row.fault)
        row.fault(*room);
    typeStudent(form, QStringLiteral("李小明"));
    const ReceiptFields fields = fieldsOf(form);
    fixture->dialogs.answers = {row.answer};
    fixture->dialogs.onShow = [&](const MessageBoxRequest& box) {
        if (box.icon == MessageBoxRequest::Icon::Question && row.whileAsked)
            row.whileAsked(*room);
    };

    // The window's own clock goes on while the print system is asked.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    if (row.clickedAgain)
        QTimer::singleShot(1000, form.FlatSpeedButton2,
                           [&] { QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton); });
    if (row.hurried)
        fixture->hurryWatchers();
    QElapsedTimer click;
    click.start();
    QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
    const qint64 clickMs = click.elapsed();
    if (row.afterClick)
        row.afterClick(*room);

    EXPECT_LE(clickMs, kClerkHearsMs) << "the click held the window";
    if (clickMs > 1000) {
        EXPECT_GE(ticks, clickMs / 100 / 2) << "the window did not answer while it waited";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxesMatch(fixture->dialogs.texts(), row.boxes); }, kRowMs))
        << fixture->dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(form.FlatEdit9->text(), row.studentCleared ? QString() : QStringLiteral("李小明"));

    const auto checkJob = [&] {
        if (row.history == CupsSandbox::History::Dropped)
            return; // such a scheduler lists no ended job
        if (!row.jobState) {
            // A receipt refused at the click left no job; one whose queue was deleted is gone with it.
            if (!row.studentCleared) {
                EXPECT_EQ(room->jobsAfter(lastJob).size(), 0)
                    << "a job exists for a receipt the clerk was told did not print";
            }
            return;
        }
        const auto state = [&] {
            const QList<CupsSandbox::Job> jobs = room->jobsAfter(lastJob);
            return jobs.size() == 1 ? jobs.first().state : -int(jobs.size());
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return state() == *row.jobState; }, kRowMs))
            << "job state " << state() << " (a negative number: that many jobs)";
    };
    // Once the job has ended, where its end can be seen.
    const auto checkReceipts = [&] {
        if (!row.receipts)
            return;
        QTest::qWait(500); // a second delivery, if any, has had its chance
        // A scheduler without history lists no ended job; its sandbox is new, so every receipt is this one.
        EXPECT_EQ(room == sandbox ? receiptsOf(*room, row.queue, room->lastJobId())
                                  : int(room->receivedJobs(row.queue).size()),
                  *row.receipts);
    };
    if (!row.schedulerDown) {
        checkJob();
        checkReceipts();
    }
    if (row.readBack) {
        const QStringList received = room->receivedJobs(row.queue);
        ASSERT_FALSE(received.isEmpty());
        const PrintedDocument document = PrintedDocument::read(received.last());
        EXPECT_EQ(document.lines, expectedLines(receiptLines(fields, {{QStringLiteral("学费"), "300"},
                                                                      {QStringLiteral("餐费"), "12.5"}})));
        ASSERT_EQ(document.pages.size(), 1);
        EXPECT_NEAR(document.pages[0].width(), 164, 1) << "not the queue's 58 mm roll";
        const PrintedWord* left = document.word(QStringLiteral("学费"));
        const PrintedWord* amount = document.word(QStringLiteral("300"));
        ASSERT_TRUE(left && amount);
        // Unscaled: the amount 21 half-width columns of the 10-point font from the name, the text full
        // height.
        EXPECT_NEAR(amount->x - left->x, 21 * kColumnPoints, 0.1);
        EXPECT_GT(left->height, 7);
        for (const PrintedWord& word : document.words)
            EXPECT_TRUE(word.x >= 0 && word.x < document.pages[0].width()) << word.text.toStdString();
    }
    // The journal holds the receipt with its true fate, the queue it went to and its job.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return fatesOf(journalOf(form, QStringLiteral("李小明"))) == journalFates(row); }, kRowMs))
        << fatesOf(journalOf(form, QStringLiteral("李小明"))).join(u'|').toStdString();
    const QList<JournalEntry> recorded = journalOf(form, QStringLiteral("李小明"));
    if (row.jobState && !recorded.isEmpty()) {
        const QList<CupsSandbox::Job> jobs = room->jobsAfter(lastJob);
        ASSERT_EQ(jobs.size(), 1);
        EXPECT_EQ(recorded.last().job, jobs.first().id);
        EXPECT_EQ(recorded.last().printer, row.queue);
        EXPECT_EQ(Journal(form.ADOConnection1->database()).entry(recorded.last().id).items,
                  (QList<ReceiptItem>{{QStringLiteral("学费"), "300"}, {QStringLiteral("餐费"), "12.5"}}));
    }
    if (row.mend)
        row.mend(*room);
    if (row.schedulerDown) {
        checkJob();
        checkReceipts();
    }
    if (room != sandbox)
        return;

    // Mended, the next receipt prints, on whatever is the default printer then.
    for (const QString& queue : kSteeredQueues)
        expectOk(room->steer(queue, {}));
    expectOk(room->admin("lpadmin", {"-d", kQueue}));
    ASSERT_TRUE(room->waitUntilIdle());
    const int mendedJob = room->lastJobId();
    fixture->dialogs.requests.clear();
    typeStudent(form, QStringLiteral("赵小红"));
    QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
    EXPECT_EQ(form.FlatEdit9->text(), QString()) << fixture->dialogs.texts().join(u'|').toStdString();
    ASSERT_TRUE(room->waitUntilIdle());
    QTest::qWait(300);
    EXPECT_EQ(fixture->dialogs.texts(), QStringList());
    const QList<CupsSandbox::Job> mended = room->jobsAfter(mendedJob);
    ASSERT_EQ(mended.size(), 1);
    EXPECT_TRUE(mended.first().completed);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return fatesOf(journalOf(form, QStringLiteral("赵小红"))) ==
                   QStringList{fateText(ReceiptFate::Printed)};
        },
        kRowMs));
}

INSTANTIATE_TEST_SUITE_P(Cups, PrintRoom, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<PrintRoomCase>& info) { return info.param.name; });

// The clerk answers 继续等待 for a receipt whose printer is off and goes home; the printer prints it while
// no window is open. The next window on the same print system learns its end and records it.
TEST_F(MendedRoom, AReceiptLeftWaitingIsRecordedPrintedByTheNextWindow)
{
    expectOk(sandbox->admin("lpadmin", {"-d", kSteered}));
    expectOk(sandbox->steer(kSteered, {"wait-device", "deliver", "exit 0"}));
    const int lastJob = sandbox->lastJobId();
    auto fixture = cupsWindow();
    typeStudent(fixture->form(), QStringLiteral("李小明"));
    fixture->dialogs.answers = {0};
    QTest::mouseClick(fixture->form().FlatSpeedButton2, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return boxesMatch(fixture->dialogs.texts(), {waitingFor(kSteered, QStringLiteral("连接不上打印机"))});
        },
        kRowMs))
        << fixture->dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(fatesOf(journalOf(fixture->form(), QStringLiteral("李小明"))),
              QStringList{fateText(ReceiptFate::Waiting)});
    fixture->close();

    expectOk(sandbox->switchOn(kSteered));
    ASSERT_TRUE(sandbox->waitUntilIdle());
    const QList<CupsSandbox::Job> jobs = sandbox->jobsAfter(lastJob);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(jobs.first().completed);
    EXPECT_EQ(receiptsOf(*sandbox, kSteered, jobs.first().id), 1);

    fixture->dialogs.requests.clear();
    TFormMain& reopened = fixture->open();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return fatesOf(journalOf(reopened, QStringLiteral("李小明"))) ==
                   QStringList{fateText(ReceiptFate::Printed)};
        },
        kRowMs))
        << fatesOf(journalOf(reopened, QStringLiteral("李小明"))).join(u'|').toStdString();
    EXPECT_EQ(fixture->dialogs.texts(), QStringList()) << "an end nobody waits for is only recorded";
}
// Takes every subscription the scheduler allows (MaxSubscriptions, 100 by default), as other programs on the
// computer may have.
void takeEverySubscription()
{
    for (int made = 0; made <= 1000; ++made) {
        ipp_t* request = ippNewRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
        ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", nullptr, "job-completed");
        ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
        if (cupsLastError() == IPP_STATUS_ERROR_TOO_MANY_SUBSCRIPTIONS)
            return;
        ASSERT_LT(cupsLastError(), IPP_STATUS_REDIRECTION_OTHER_SITE) << cupsLastErrorString();
    }
    FAIL() << "the scheduler took more than 1000 subscriptions";
}

// A scheduler whose subscriptions are all taken refuses the desk's: the clerk hears it once, plainly, not at
// every receipt. Without job history only a glimpse of a job as completed then tells its end: a receipt whose
// end nothing told is unknown, told so and kept waiting in the journal, never taken for printed.
TEST_F(MendedRoom, ASubscriptionTheSchedulerRefusesIsToldOnce)
{
    CupsSandbox forgetful(CupsSandbox::History::Dropped);
    ASSERT_EQ(forgetful.start(), QString());
    takeEverySubscription();
    auto fixture = cupsWindow();
    TFormMain& form = fixture->form();
    for (int receipt = 0; receipt < 2; ++receipt) {
        typeStudent(form, QStringLiteral("李小明"));
        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
        ASSERT_TRUE(forgetful.waitUntilIdle());
    }
    const QString refused = QStringLiteral(
        "提示：打印系统不让程序登记小票打完的消息（client-error-too-many-subscriptions）。打印系统保留打印记录时，"
        "程序照样能确认小票是否打出；不保留时就不能确认了。请管理员调大 /etc/cups/cupsd.conf 里的 MaxSubscriptions"
        "（见说明书）。这张小票照常打印!");
    const QString unknown = QStringLiteral("提示：打印系统没有留下这张小票的结果，不能确认打印机“POS58”是否打出了小票，"
                                           "请查看打印机：没有打出就请重打!");
    // Each receipt is printed, or unknown and told so.
    const auto told = [&] {
        const QStringList fates = fatesOf(journalOf(form, QStringLiteral("李小明")));
        QStringList expected{refused};
        expected.append(QStringList(fates.count(fateText(ReceiptFate::Waiting)), unknown));
        return fates.size() == 2 && boxesMatch(fixture->dialogs.texts(), expected);
    };
    EXPECT_TRUE(QTest::qWaitFor(told, kRowMs)) << fixture->dialogs.texts().join(u'|').toStdString();
    QTest::qWait(500);
    EXPECT_TRUE(told()) << fixture->dialogs.texts().join(u'|').toStdString();
    for (const QString& fate : fatesOf(journalOf(form, QStringLiteral("李小明"))))
        EXPECT_NE(fate, fateText(ReceiptFate::NotPrinted));
}
} // namespace

int main(int argc, char** argv)
{
    return runSandboxedTests<TestApplication>(argc, argv, "the print room tests", sandbox);
}
