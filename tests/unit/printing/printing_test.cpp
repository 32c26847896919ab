#include "printing/AnswerWithin.h"
#include "printing/CupsPrintSystem.h"
#include "printing/JobFate.h"
#include "printing/PrintCalls.h"
#include "printing/PrintMessages.h"
#include "printing/QueueOutput.h"
#include "tests/support/GTestQt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cups/ipp.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

namespace {
JobStatus jobStatus(JobStatus::State state, QStringList reasons = {}, QString message = {},
                    bool stopped = false)
{
    JobStatus status;
    status.state = state;
    status.printerReasons = std::move(reasons);
    status.printerMessage = std::move(message);
    status.printerStopped = stopped;
    return status;
}

struct IppDelete
{
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

// The queue's printer-resolution default as CUPS hands it over, in either unit, or something else.
TEST(QueueResolution, IsTheVerticalDotsPerInchOrTheFallback)
{
    std::unique_ptr<ipp_t, IppDelete> ipp(ippNew());
    struct Case
    {
        const char* name;
        ipp_attribute_t* attribute;
        int expected;
    };
    const Case cases[] = {
        {"dots per inch", ippAddResolution(ipp.get(), IPP_TAG_PRINTER, "a", IPP_RES_PER_INCH, 203, 203), 203},
        {"vertical differs", ippAddResolution(ipp.get(), IPP_TAG_PRINTER, "b", IPP_RES_PER_INCH, 180, 360),
         360},
        {"dots per centimetre", ippAddResolution(ipp.get(), IPP_TAG_PRINTER, "c", IPP_RES_PER_CM, 80, 80),
         203},
        {"zero", ippAddResolution(ipp.get(), IPP_TAG_PRINTER, "d", IPP_RES_PER_INCH, 0, 0), 150},
        {"not a resolution", ippAddInteger(ipp.get(), IPP_TAG_PRINTER, IPP_TAG_INTEGER, "e", 300), 150},
        {"none", nullptr, 150},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dotsPerInch(c.attribute, 150), c.expected) << c.name;
}

// The page the queue's filters print on, as the scheduler states it. A PPD with many sizes and a custom
// 58 mm default states the roll in media-col-default; a queue that only names its media gives the named
// size; a queue that states nothing gives none, so the roll is kept and never Letter or A4 guessed.
TEST(QueuePaper, IsTheDefaultTheSchedulerStates)
{
    std::unique_ptr<ipp_t, IppDelete> ipp(ippNew());
    const auto mediaCol = [&](const char* name, int width, int length, int left, int right) {
        ipp_t* size = ippNew();
        ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", width);
        ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", length);
        ipp_t* media = ippNew();
        ippAddCollection(media, IPP_TAG_ZERO, "media-size", size);
        ippAddInteger(media, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-left-margin", left);
        ippAddInteger(media, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-right-margin", right);
        ippAddInteger(media, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-top-margin", 0);
        ippAddInteger(media, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-bottom-margin", 0);
        ipp_attribute_t* attribute = ippAddCollection(ipp.get(), IPP_TAG_PRINTER, name, media);
        ippDelete(size);
        ippDelete(media);
        return attribute;
    };
    const auto keyword = [&](const char* name, const char* value) {
        return ippAddString(ipp.get(), IPP_TAG_PRINTER, IPP_TAG_KEYWORD, name, nullptr, value);
    };
    struct Case
    {
        const char* name;
        ipp_attribute_t* mediaCol;
        ipp_attribute_t* media;
        std::optional<QSizeF> size;
        std::optional<QMarginsF> margins;
    };
    const Case cases[] = {
        {"custom roll among many sizes", mediaCol("a", 5786, 20990, 500, 493),
         keyword("b", "na_letter_8.5x11in"), QSizeF(57.86, 209.9), QMarginsF(5, 0, 4.93, 0)},
        {"self-describing name only", nullptr, keyword("c", "custom_57.86x209.9mm_57.86x209.9mm"),
         QSizeF(57.86, 209.9), std::nullopt},
        {"standard name only", nullptr, keyword("d", "iso_a4_210x297mm"), QSizeF(210, 297), std::nullopt},
        {"collection without a size", mediaCol("e", 0, 0, 0, 0), keyword("f", "roll_max_58x3276.7mm"),
         QSizeF(58, 3276.7), std::nullopt},
        {"unknown name", nullptr, keyword("g", "a-name-of-nothing"), std::nullopt, std::nullopt},
        {"nothing stated", nullptr, nullptr, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<StatedPaper> paper = statedPaper(c.mediaCol, c.media);
        ASSERT_EQ(paper.has_value(), c.size.has_value());
        if (!paper)
            continue;
        EXPECT_NEAR(paper->size.width(), c.size->width(), 0.001);
        EXPECT_NEAR(paper->size.height(), c.size->height(), 0.001);
        EXPECT_EQ(paper->margins, c.margins);
    }
}

// The output fits the printer that finally receives the receipt, so that PDF never reaches a raw printer
// unless a queue's own option says so: a class by its members, a queue without a driver that forwards by the
// queue it forwards to, any other queue by its driver. Where that cannot be told the clerk is told, naming
// the queue printed to.
TEST(QueueOutput, FitsThePrinterThatFinallyReceivesTheReceipt)
{
    using Output = PrinterQueue::Output;
    const QStringList pdf{"application/octet-stream", "application/pdf", "image/png"};
    const QStringList raw{"application/octet-stream", "application/vnd.cups-raw"};
    const auto queue = [&](const QString& model, const QStringList& formats = {},
                           const QString& device = {}) {
        QueueNature nature;
        nature.name = QStringLiteral("POS58");
        nature.makeAndModel = model;
        nature.documentFormats = formats.isEmpty() ? pdf : formats;
        nature.deviceUri = device.isEmpty() ? QStringLiteral("usb://POS58/Printer") : device;
        return nature;
    };
    const auto told = [](QueueNature nature, const QString& option) {
        nature.receiptOutput = option;
        return nature;
    };
    // The class DESK as CUPS states it: a model of its own and every format the scheduler knows.
    const auto desk = [&](const QList<QueueNature>& members) {
        QueueNature nature =
            queue(QStringLiteral("Local Printer Class"), {}, QStringLiteral("file:///dev/null"));
        nature.name = QStringLiteral("DESK");
        nature.isClass = true;
        nature.receivers = members;
        return nature;
    };
    // The raw queue FWD to another computer's queue, as CUPS states it, with that queue if it answered.
    const auto fwd = [&](const QString& device, const QList<QueueNature>& next) {
        QueueNature nature = queue(QStringLiteral("Remote Printer"), {}, device);
        nature.name = QStringLiteral("FWD");
        nature.receivers = next;
        return nature;
    };
    const QueueNature driver = queue(QStringLiteral("POS58 Virtual"));
    const QueueNature rawQueue = queue(QStringLiteral("Local Raw Printer"));
    const QString remote = QStringLiteral("ipp://printhost:631/printers/POS58RAW");
    const QString mixed = PrintMessages::mixedClass(QStringLiteral("DESK"));
    struct Case
    {
        const char* name;
        QueueNature queue;
        std::optional<Output> expected; // none: refused with the text
        QString refusal = {};
    };
    const Case cases[] = {
        {"driver queue", driver, Output::Driver},
        {"raw queue", rawQueue, Output::EscPos},
        {"no driver named", queue({}), Output::EscPos},
        {"PDF not taken", queue(QStringLiteral("Generic Text"), raw), Output::EscPos},
        {"forced ESC/POS", told(driver, "escpos"), Output::EscPos},
        {"forced driver", told(queue(QStringLiteral("Local Raw Printer"), raw), "driver"), Output::Driver},
        {"unknown option value", told(driver, "laser"), Output::Driver},
        {"raw queue to a network printer",
         queue(QStringLiteral("Local Raw Printer"), {}, "socket://10.0.0.9"), Output::EscPos},
        {"raw queue to a printer's own web address",
         queue(QStringLiteral("Local Raw Printer"), {}, "http://10.0.0.9/print"), Output::EscPos},
        {"driver queue to another computer decides itself",
         queue(QStringLiteral("POS58 - IPP Everywhere"), {}, remote), Output::Driver},

        {"class of raw queues", desk({rawQueue, rawQueue}), Output::EscPos},
        {"class of driver queues", desk({driver, driver}), Output::Driver},
        {"class of a raw and a driver queue", desk({driver, rawQueue}), std::nullopt, mixed},
        {"mixed class told ESC/POS", told(desk({driver, rawQueue}), "escpos"), Output::EscPos},
        {"mixed class told driver", told(desk({driver, rawQueue}), "driver"), Output::Driver},
        {"member told by its own option", desk({rawQueue, told(driver, "escpos")}), Output::EscPos},
        {"member that forwards to a driver queue", desk({driver, fwd(remote, {driver})}), Output::Driver},
        {"member that forwards to a raw queue", desk({driver, fwd(remote, {rawQueue})}), std::nullopt, mixed},
        {"member that forwards where nobody answers, beside a raw queue", desk({rawQueue, fwd(remote, {})}),
         Output::EscPos},
        {"member that forwards where nobody answers, beside a driver queue", desk({fwd(remote, {}), driver}),
         Output::Driver},
        {"every member forwards where nobody answers", desk({fwd(remote, {}), fwd(remote, {})}), std::nullopt,
         PrintMessages::forwardedUnknown(QStringLiteral("FWD"), remote)},
        {"class of no members", desk({}), Output::EscPos},

        {"forwarding to a raw queue", fwd(remote, {rawQueue}), Output::EscPos},
        {"forwarding to a driver queue", fwd(remote, {driver}), Output::Driver},
        {"forwarding to a queue that forwards on", fwd(remote, {queue(QStringLiteral("Remote Printer"))}),
         Output::EscPos},
        {"forwarding to a class of raw queues", fwd(remote, {desk({rawQueue, rawQueue})}), Output::EscPos},
        {"forwarding to a mixed class", fwd(remote, {desk({rawQueue, driver})}), std::nullopt,
         PrintMessages::mixedClass(QStringLiteral("FWD"))},
        {"forwarding where nobody answers", fwd(remote, {}), std::nullopt,
         PrintMessages::forwardedUnknown(QStringLiteral("FWD"), remote)},
        {"named without its password and options",
         fwd("ipps://desk:secret@printhost:631/printers/POS58RAW?waitjob=false", {}), std::nullopt,
         PrintMessages::forwardedUnknown(QStringLiteral("FWD"), "ipps://printhost:631/printers/POS58RAW")},
        {"forwarding over http to a class", fwd("http://printhost:631/classes/DESK", {}), std::nullopt,
         PrintMessages::forwardedUnknown(QStringLiteral("FWD"), "http://printhost:631/classes/DESK")},
        {"forwarding queue told ESC/POS", told(fwd(remote, {}), "escpos"), Output::EscPos},
        {"forwarding queue told driver", told(fwd(remote, {rawQueue}), "driver"), Output::Driver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            EXPECT_EQ(std::optional(chooseOutput(c.queue)), c.expected);
        } catch (const Failure& failure) {
            EXPECT_FALSE(c.expected) << failure.message().toStdString();
            EXPECT_EQ(failure.message(), c.refusal);
        }
    }
}

TEST(PrinterProblem, NamesWhatKeepsTheReceiptFromPrinting)
{
    const std::pair<QStringList, QString> cases[] = {
        {{}, QString()},
        {{"media-empty-error"}, QStringLiteral("缺纸")},
        {{"media-needed-warning", "media-empty-error"}, QStringLiteral("缺纸")},
        {{"offline-report"}, QStringLiteral("打印机离线")},
        {{"door-open-error", "paused"}, QStringLiteral("打印机盖开着，打印机已暂停")},
        {{"marker-supply-low-warning"}, QString()},
        {{"connecting-to-device"}, QStringLiteral("连接不上打印机（可能没有开机或没有连好）")},
        {{"print-head-error"}, QStringLiteral("print-head-error")},
    };
    for (const auto& [reasons, expected] : cases)
        EXPECT_EQ(PrintMessages::printerProblem(reasons), expected) << reasons.join(',').toStdString();
}

TEST(DidNotPrint, GivesThePrintersProblemBeforeTheJobsState)
{
    const JobStatus jammed = jobStatus(JobStatus::State::Aborted, {"media-jam-error"}, QStringLiteral("Jam"));
    EXPECT_EQ(PrintMessages::didNotPrint(QStringLiteral("POS58"), jammed),
              QStringLiteral("提示：打印机“POS58”没有打出小票：卡纸（Jam），请处理后重打!"));
    EXPECT_EQ(PrintMessages::didNotPrint(QStringLiteral("POS58"), jobStatus(JobStatus::State::Canceled)),
              QStringLiteral("提示：打印机“POS58”没有打出小票：打印任务被取消，请处理后重打!"));
    const JobStatus off = jobStatus(JobStatus::State::Processing, {},
                                    QStringLiteral("Waiting for printer to become available."));
    EXPECT_EQ(PrintMessages::waiting(QStringLiteral("POS58"), off),
              QStringLiteral(
                  "提示：打印机“POS58”还没有打出小票：打印机没有回应（可能没有开机、没有连好或者正忙）"
                  "（Waiting for printer to become available.）。小票在队列中等待，打印机恢复后就会打出；"
                  "继续等待就请不要重打，取消这张小票后才可以重打!"));
}

// A command line has no box to answer: what it says of a slip that waits, at the printer or on a print system
// that does not answer, names no button, but the job and the command that cancels it.
TEST(WaitingAtCommandLine, NamesTheJobAndItsCancelNotTheBoxsButtons)
{
    const QString printer = QStringLiteral("POS58");
    const QString held = PrintMessages::waitingAtCommandLine(printer, jobStatus(JobStatus::State::Held), 12);
    EXPECT_TRUE(held.contains(QStringLiteral("打印任务被挂起"))) << held.toStdString();
    for (const QString& said : {held, PrintMessages::silentAtCommandLine(printer, 12)}) {
        SCOPED_TRACE(said.toStdString());
        EXPECT_TRUE(said.contains(QStringLiteral("“POS58”")));
        EXPECT_TRUE(said.contains(QStringLiteral("cancel 12")));
        EXPECT_FALSE(said.contains(PrintMessages::keepWaiting()));
        EXPECT_FALSE(said.contains(PrintMessages::cancelReceipt()));
    }
}

// What a job's status means for the clerk over time. Each case is a run of readings of one job, each at its
// time since the submission, and the verdict after each.
TEST(JobFate, TellsPrintedNotPrintedOrWaitingFromTheJobsOwnState)
{
    using State = JobStatus::State;
    using Verdict = JobFate::Verdict;
    struct Reading
    {
        qint64 atMs;
        JobStatus status;
        Verdict verdict;
    };
    struct Case
    {
        const char* name;
        QStringList reasonsBefore;
        QList<Reading> readings;
    };
    const JobStatus processing = jobStatus(State::Processing);
    const JobStatus progress =
        jobStatus(State::Processing, {}, QStringLiteral("Printing the receipt (6/8)"));
    const JobStatus unreachable = jobStatus(
        State::Processing, {}, QStringLiteral("The printer may not exist or is unavailable at this time."));
    const JobStatus unreachableInChinese =
        jobStatus(State::Processing, {}, QStringLiteral("打印机暂时不存在或不可用。"));
    const JobStatus hostBusy = jobStatus(
        State::Processing, {}, QStringLiteral("Network host \"192.168.1.50\" is busy; will retry in 5 seconds."));
    const JobStatus sendingData = jobStatus(State::Processing, {}, QStringLiteral("Sending data to printer."));
    const JobStatus forwardedSlowly =
        jobStatus(State::Processing, {}, QStringLiteral("Waiting for job to complete."));
    const JobStatus paperOut = jobStatus(State::Processing, {"media-empty-error"});
    const JobStatus lostFarAway = jobStatus(State::Completed, {"cups-ipp-missing-job-history"});
    const JobStatus refusedFarAway =
        jobStatus(State::Completed, {}, QStringLiteral("Unable to add document to print job."));
    const JobStatus refusedInChinese = jobStatus(State::Completed, {}, QStringLiteral("无法向打印任务添加文档。"));
    const JobStatus offline = jobStatus(State::Processing, {"offline-report"});
    JobStatus onDeletedQueue = jobStatus(State::Processing);
    onDeletedQueue.queueDeleted = true;
    // Not listed, no recorded end, its queue deleted: purged with the queue, unless ends aged out of the events.
    JobStatus purgedWithItsQueue = jobStatus(State::Unknown);
    purgedWithItsQueue.queueDeleted = true;
    JobStatus endAgedOutQueueDeleted = purgedWithItsQueue;
    endAgedOutQueueDeleted.endsComplete = false;
    const JobStatus queuedBehindUnreachable = jobStatus(
        State::Pending, {}, QStringLiteral("The printer may not exist or is unavailable at this time."));
    JobStatus idleAndPending = jobStatus(State::Pending);
    idleAndPending.printerIdle = true;
    const Case cases[] = {
        {"printed",
         {},
         {{100, processing, Verdict::Underway}, {900, jobStatus(State::Completed), Verdict::Printed}}},
        {"forgotten without a recorded end", {}, {{100, jobStatus(State::Unknown), Verdict::Unknown}}},
        {"cancelled by the backend", {}, {{8000, jobStatus(State::Canceled), Verdict::NotPrinted}}},
        {"aborted", {}, {{200, jobStatus(State::Aborted), Verdict::NotPrinted}}},
        {"paper out for good",
         {},
         {{200, paperOut, Verdict::Underway},
          {2000, paperOut, Verdict::Underway},
          {3300, paperOut, Verdict::Waiting}}},
        {"busy for a moment",
         {},
         {{200, offline, Verdict::Underway},
          {1700, processing, Verdict::Underway},
          {2000, offline, Verdict::Underway},
          {4900, offline, Verdict::Underway},
          {5100, offline, Verdict::Waiting}}},
        {"a reason left on the queue by an earlier job",
         {"media-empty-error"},
         {{200, paperOut, Verdict::Underway},
          {5000, paperOut, Verdict::Underway},
          {5200, jobStatus(State::Completed), Verdict::Printed}}},
        {"a reason left on the queue and the job stuck behind it",
         {"media-empty-error"},
         {{9900, paperOut, Verdict::Underway}, {10000, paperOut, Verdict::Waiting}}},
        {"a slow printer telling its progress",
         {},
         {{9900, progress, Verdict::Underway},
          {16000, progress, Verdict::Underway},
          {60000, processing, Verdict::Underway}}},
        {"a network printer that is off: its backend retries with the same warning",
         {},
         {{100, unreachable, Verdict::Underway},
          {9000, unreachable, Verdict::Underway},
          {10200, unreachable, Verdict::Waiting}}},
        {"the same warning from a scheduler that speaks Chinese",
         {},
         {{100, unreachableInChinese, Verdict::Underway}, {10200, unreachableInChinese, Verdict::Waiting}}},
        {"a network printer busy with another computer's job for a moment",
         {},
         {{100, hostBusy, Verdict::Underway},
          {6000, progress, Verdict::Underway},
          {12000, hostBusy, Verdict::Underway},
          {21000, progress, Verdict::Underway}}},
        {"a printer printing slowly that says nothing new",
         {},
         {{100, sendingData, Verdict::Underway},
          {30000, sendingData, Verdict::Underway},
          {120000, sendingData, Verdict::Underway}}},
        {"a forwarded job on a slow printer of the other computer",
         {},
         {{100, forwardedSlowly, Verdict::Underway}, {60000, forwardedSlowly, Verdict::Underway}}},
        {"not taken up by an idle printer",
         {},
         {{100, idleAndPending, Verdict::Underway},
          {4000, idleAndPending, Verdict::Underway},
          {5200, idleAndPending, Verdict::Waiting}}},
        {"pending behind another job",
         {},
         {{100, jobStatus(State::Pending), Verdict::Underway},
          {20000, jobStatus(State::Pending), Verdict::Underway},
          {60000, jobStatus(State::Pending), Verdict::Underway}}},
        {"pending behind a job for a network printer that is off",
         {},
         {{100, queuedBehindUnreachable, Verdict::Underway},
          {9000, queuedBehindUnreachable, Verdict::Underway},
          {10200, queuedBehindUnreachable, Verdict::Waiting}}},
        {"forwarded, and the other scheduler came back without it",
         {},
         {{100, processing, Verdict::Underway}, {9000, lostFarAway, Verdict::Unknown}}},
        {"forwarded, and the other scheduler took the job but not its document",
         {},
         {{100, processing, Verdict::Underway}, {900, refusedFarAway, Verdict::NotPrinted}}},
        {"the same refusal from a scheduler that speaks Chinese",
         {},
         {{900, refusedInChinese, Verdict::NotPrinted}}},
        {"forwarded and printed there",
         {},
         {{900, jobStatus(State::Completed, {}, QStringLiteral("Waiting for job to complete.")),
           Verdict::Printed}}},
        {"held", {}, {{100, jobStatus(State::Held), Verdict::Waiting}}},
        {"still listed as processing on a deleted queue", {}, {{100, onDeletedQueue, Verdict::NotPrinted}}},
        {"purged with its deleted queue", {}, {{100, purgedWithItsQueue, Verdict::NotPrinted}}},
        {"its end may have aged out of the events before its queue was deleted",
         {},
         {{100, endAgedOutQueueDeleted, Verdict::Unknown}}},
        {"held, then purged with its deleted queue while events aged out",
         {},
         {{100, jobStatus(State::Held), Verdict::Waiting}, {1100, endAgedOutQueueDeleted, Verdict::NotPrinted}}},
        {"printer stopped", {}, {{100, jobStatus(State::Pending, {}, {}, true), Verdict::Waiting}}},
        {"queue paused", {"paused"}, {{100, jobStatus(State::Pending, {"paused"}), Verdict::Waiting}}},
        {"warnings are no trouble",
         {},
         {{100, jobStatus(State::Processing, {"marker-supply-low-warning"}), Verdict::Underway},
          {9000, jobStatus(State::Processing, {"marker-supply-low-warning"}), Verdict::Underway}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFate fate(c.reasonsBefore);
        for (const Reading& reading : c.readings)
            EXPECT_EQ(fate.read(reading.status, reading.atMs), reading.verdict) << "at " << reading.atMs;
    }
}

// Calls beyond the threads wait their turn; every answer comes back on the caller's thread, and one whose
// caller is gone is dropped.
TEST(PrintCalls, RunOnTheirThreadsAndAnswerOnTheCallersThread)
{
    PrintCalls calls(2);
    const std::thread::id caller = std::this_thread::get_id();
    auto running = std::make_shared<std::atomic<int>>(0);
    auto mostAtOnce = std::make_shared<std::atomic<int>>(0);
    int answered = 0;
    bool answeredElsewhere = false;
    for (int call = 0; call < 5; ++call) {
        auto ranOn = std::make_shared<std::thread::id>();
        calls.post(
            [running, mostAtOnce, ranOn] {
                *ranOn = std::this_thread::get_id();
                const int now = ++*running;
                for (int most = *mostAtOnce; now > most && !mostAtOnce->compare_exchange_weak(most, now);) {
                }
                QThread::msleep(50);
                --*running;
            },
            &calls,
            [&, ranOn] {
                ++answered;
                answeredElsewhere =
                    answeredElsewhere || std::this_thread::get_id() != caller || *ranOn == caller;
            });
    }
    bool goneAnswered = false;
    {
        QObject gone;
        calls.post([] {}, &gone, [&] { goneAnswered = true; });
    }
    QElapsedTimer waited;
    waited.start();
    while (answered < 5 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, 5);
    EXPECT_FALSE(answeredElsewhere);
    EXPECT_EQ(*mostAtOnce, 2);
    EXPECT_FALSE(goneAnswered);
}

// The window waits for the print system with its event loop running; a late answer is undone, so a job
// created after the clerk was told "not printed" does not print.
TEST(AnswerWithin, GivesTheAnswerItsFailureOrGivesUpAndUndoesTheLateAnswer)
{
    const Failure late(QStringLiteral("late"));
    PrintCalls calls(2);
    QDeadlineTimer second(1000);
    EXPECT_EQ(answerWithin<int>(
                  calls, second, [] { return 7; }, late),
              7);
    try {
        answerWithin<int>(
            calls, second, []() -> int { throw Failure(QStringLiteral("refused")); }, late);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("refused"));
    }

    auto undone = std::make_shared<std::atomic<int>>(0);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QElapsedTimer waited;
    waited.start();
    QDeadlineTimer briefly(200);
    try {
        answerWithin<int>(
            calls, briefly,
            [] {
                QThread::msleep(600);
                return 42;
            },
            late, [undone](int job) { *undone = job; });
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("late"));
    }
    EXPECT_LT(waited.elapsed(), 550);
    EXPECT_GT(ticks, 0) << "the event loop did not run while waiting";
    QElapsedTimer undoing;
    undoing.start();
    while (*undone == 0 && undoing.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_EQ(*undone, 42);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
