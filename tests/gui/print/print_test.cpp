#include "journal/Journal.h"
#include "journal/JournalRecorder.h"
#include "printing/JobWatcher.h"
#include "printing/ReceiptPrinter.h"
#include "store/Connection.h"
#include "store/Dataset.h"
#include "tests/support/JournalReceipt.h"
#include "tests/support/RecordingPrintDevice.h"
#include "tests/support/RecordingPrintSystem.h"
#include "tests/support/TestApplication.h"
#include "tests/support/WindowFixture.h"
#include "text/Failure.h"
#include "text/FormatSettings.h"
#include "widgets/DBGrid.h"
#include "widgets/FlatEdit.h"
#include "widgets/FlatSpeedButton.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

namespace {
const QString kRule = QStringLiteral("..........................");
const QString kClosedDataset =
    QStringLiteral("ADOQuery1: Cannot perform this operation on a closed dataset.");

// The boxes about the receipt itself, without the journal's.
QStringList printerBoxes(QStringList texts)
{
    texts.removeIf([](const QString& text) { return text.startsWith(journalFailureText(QString())); });
    return texts;
}

struct Draw
{
    int page = 0;
    int x = 0;
    int y = 0;
    int height = 0;
    QString text;
};

QList<Draw> parsedDraws(const PrintRecord& record)
{
    static const QRegularExpression pattern(QStringLiteral("^p(\\d+) \\((\\d+),(\\d+)\\) h(\\d+) (.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QList<Draw> draws;
    for (const QString& draw : record.draws) {
        const auto match = pattern.match(draw);
        draws.append({match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                      match.captured(4).toInt(), match.captured(5)});
    }
    return draws;
}

QStringList texts(const PrintRecord& record)
{
    QStringList result;
    for (const Draw& draw : parsedDraws(record))
        result.append(draw.text);
    return result;
}

QString spaces(int count)
{
    return QString(count, u' ');
}

// The window with its print button wired to a recording printer, on a database with the given items.
struct PrintFixture
{
    explicit PrintFixture(std::unique_ptr<TestDatabase> database = std::make_unique<TestDatabase>())
        : window(std::move(database))
    {
        window.printSystem = system;
        window.printDevices = recordingQueueDevices(record);
    }

    TFormMain& open()
    {
        TFormMain& form = window.open();
        window.dialogs.requests.clear();
        return form;
    }

    std::shared_ptr<PrintRecord> record = std::make_shared<PrintRecord>();
    std::shared_ptr<RecordingPrintSystem> system = std::make_shared<RecordingPrintSystem>();
    WindowFixture window;
};

// Chinese arrives through the input method as committed text, not as key clicks.
void typeStudent(TFormMain& form, const QString& name)
{
    form.FlatEdit9->setFocus();
    form.FlatEdit9->clear();
    form.FlatEdit9->insert(name);
}
} // namespace

class PrintTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { setFormatSettings(FormatSettings()); }

    void emptyStudentIsRefusedAndNothingPrints()
    {
        PrintFixture fixture;
        TFormMain& form = fixture.open();
        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);

        QCOMPARE(fixture.window.dialogs.texts(), QStringList{QStringLiteral("提示：请填写学生姓名!")});
        const MessageBoxRequest& box = fixture.window.dialogs.requests.first();
        QCOMPARE(box.caption, QStringLiteral("Receipt"));
        QCOMPARE(box.icon, MessageBoxRequest::Icon::None);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(QApplication::focusWidget(), form.FlatEdit9);
        QCOMPARE(fixture.record->devicesCreated, 0);
        QVERIFY(fixture.record->events.isEmpty());
    }

    void printsTheWholeReceiptAndReadiesTheNextStudent()
    {
        auto database = std::make_unique<TestDatabase>();
        database->execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('学费', 300), ('餐费', 12.5)"));
        database->execute(QStringLiteral("UPDATE beizhu SET 备注1='', 备注2='谢谢', 收银员='王老师'"));
        PrintFixture fixture(std::move(database));
        TFormMain& form = fixture.open();
        QTest::mouseClick(form.FlatSpeedButton5, Qt::LeftButton);
        typeStudent(form, QStringLiteral("李小明"));
        form.ADOQuery1->next();

        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);

        QVERIFY2(fixture.window.dialogs.requests.isEmpty(),
                 qPrintable(fixture.window.dialogs.texts().join('|')));
        QCOMPARE(texts(*fixture.record), (QStringList{
                                             QStringLiteral("禾岚幼儿园收费小票"),
                                             kRule,
                                             QStringLiteral("学生:李小明"),
                                             kRule,
                                             QStringLiteral("收费项目             金额"),
                                             QStringLiteral("学费") + spaces(17),
                                             QStringLiteral("300"),
                                             QStringLiteral("餐费") + spaces(17),
                                             QStringLiteral("12.5"),
                                             kRule,
                                             QStringLiteral("合计金额:"),
                                             QStringLiteral("312.5"),
                                             QStringLiteral("谢谢"),
                                             QStringLiteral("日期:2024-03-05 09:07"),
                                             QStringLiteral("收款人:王老师"),
                                             QStringLiteral("网址:http://www.example.com"),
                                             QStringLiteral("软件购买联系QQ:80012345"),
                                             QStringLiteral("."),
                                             QStringLiteral("."),
                                             QStringLiteral("."),
                                             QStringLiteral("."),
                                             QStringLiteral(" "),
                                         }));
        const QList<Draw> draws = parsedDraws(*fixture.record);
        QCOMPARE(draws[0].height, 34);
        for (qsizetype at = 1; at < draws.size(); ++at)
            QCOMPARE(draws[at].height, 28);
        QCOMPARE(draws[6].x, 294);
        QCOMPARE(draws[6].y, draws[5].y);
        QCOMPARE(draws[8].x, 294);
        // The empty remark 1 takes a line of the cell height alone.
        QCOMPARE(draws[11].x, 9 * 14);
        QCOMPARE(draws[11].y, draws[10].y);
        QCOMPARE(draws[12].y - draws[11].y, 35 + 37);
        QCOMPARE(fixture.record->documents, QStringList{QString()});
        QCOMPARE(fixture.record->events.last(), QStringLiteral("endDocument"));
        QCOMPARE(fixture.system->submitted.size(), 1);
        QCOMPARE(QString::fromUtf8(fixture.system->submitted.first().bytes).split(u'\n'),
                 fixture.record->draws);

        QCOMPARE(form.FlatEdit9->text(), QString());
        QCOMPARE(QApplication::focusWidget(), form.FlatEdit9);
        QCOMPARE(form.ADOQuery1->rowCount(), 2);
        QCOMPARE(form.ADOQuery1->currentRow(), 0);
        QCOMPARE(form.FlatEdit6->text(), QStringLiteral("312.5"));
        QCOMPARE(form.FlatEdit8->text(), QStringLiteral("谢谢"));
        QCOMPARE(form.FlatEdit3->text(), QStringLiteral("王老师"));
        QCOMPARE(fixture.window.database().rows(QStringLiteral("SELECT 品名, 金额 FROM xiaoshou")),
                 (QStringList{QStringLiteral("学费|300"), QStringLiteral("餐费|12.5")}));
    }

    // A desk whose receipt.conf says [receipt] number=yes prints each receipt's number, consecutive among the
    // desk's receipts, on the first feed line: every other line and column stays where it was. The journal
    // holds the number, and the receipt's picture shows it as the paper does.
    void aDeskThatPrintsNumbersPrintsEachReceiptsNumber()
    {
        auto database = std::make_unique<TestDatabase>();
        database->execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('学费', 300)"));
        QFile conf(QDir(database->folder()).filePath(QStringLiteral("receipt.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[receipt]\nnumber=yes\n");
        conf.close();
        PrintFixture fixture(std::move(database));
        TFormMain& form = fixture.open();
        QStringList printed;
        for (const QString& student : {QStringLiteral("李小明"), QStringLiteral("王芳")}) {
            fixture.record->draws.clear();
            typeStudent(form, student);
            QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
            QVERIFY2(fixture.window.dialogs.requests.isEmpty(),
                     qPrintable(fixture.window.dialogs.texts().join('|')));
            printed.append(texts(*fixture.record).join(u'|'));
        }
        Journal journal(form.ADOConnection1->database());
        const QList<JournalEntry> day = journal.day(QDate(2024, 3, 5));
        QCOMPARE(day.size(), 2);
        for (qsizetype k = 0; k < day.size(); ++k) {
            const QString number = receiptNumber(day[k]);
            QVERIFY2(number.endsWith(QStringLiteral("-00000%1").arg(k + 1)), qPrintable(number));
            QVERIFY(day[k].numberPrinted);
            const QString mark = QStringLiteral("小票号:") + number;
            QVERIFY2(printed[k].endsWith(QStringLiteral("|软件购买联系QQ:80012345|") + mark + QStringLiteral("|.|.|.| ")),
                     qPrintable(printed[k]));
        }
    }

    void enterInRemarkTwoPrintsAStudentOfSpaces()
    {
        PrintFixture fixture;
        TFormMain& form = fixture.open();
        typeStudent(form, QStringLiteral("  "));
        form.FlatEdit8->setFocus();
        QTest::keyClick(form.FlatEdit8, Qt::Key_Return);

        QVERIFY(fixture.window.dialogs.requests.isEmpty());
        const QStringList printed = texts(*fixture.record);
        QCOMPARE(printed.size(), 19); // the total is drawn as a piece of its own
        QCOMPARE(printed[2], QStringLiteral("学生:  "));
        QCOMPARE(printed[5], kRule);
        QCOMPARE(form.FlatEdit9->text(), QString());
    }

    void rowBeingEditedIsSavedAndPrinted()
    {
        auto database = std::make_unique<TestDatabase>();
        database->execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('学费', 300)"));
        PrintFixture fixture(std::move(database));
        TFormMain& form = fixture.open();
        form.ADOQuery1->append();
        form.ADOQuery1->fieldByName(QStringLiteral("品名")).setAsString(QStringLiteral("校服"));
        form.ADOQuery1->fieldByName(QStringLiteral("金额")).setAsString(QStringLiteral("80"));
        typeStudent(form, QStringLiteral("王芳"));

        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);

        QVERIFY(fixture.window.dialogs.requests.isEmpty());
        QCOMPARE(texts(*fixture.record).mid(5, 4), (QStringList{QStringLiteral("学费") + spaces(17), "300",
                                                                QStringLiteral("校服") + spaces(17), "80"}));
        QCOMPARE(fixture.window.database().rows(QStringLiteral("SELECT 品名, 金额 FROM xiaoshou")),
                 (QStringList{QStringLiteral("学费|300"), QStringLiteral("校服|80")}));
    }

    // A failure reading the items is reported before the printer is opened: the next receipt is not refused
    // with "Printing in progress", and nothing is submitted, so no half receipt comes out.
    void failureHalfWayEndsTheJobAndKeepsTheStudent_data()
    {
        QTest::addColumn<QString>("schema"); // empty: no database file at all
        QTest::addColumn<QString>("message");
        // The journal writes only into a database the window read, so no box of its own is added.
        QTest::addColumn<int>("boxes");
        QTest::newRow("database unavailable since start-up") << QString() << kClosedDataset << 2;
        QTest::newRow("amount column missing")
            << QStringLiteral(
                   "CREATE TABLE xiaoshou (\"品名\" TEXT(50));"
                   "INSERT INTO xiaoshou VALUES ('学费');"
                   "CREATE TABLE beizhu (\"备注1\" TEXT(50), \"备注2\" TEXT(50), \"收银员\" TEXT(20));"
                   "INSERT INTO beizhu VALUES ('a', 'b', 'c');")
            << QStringLiteral("ADOQuery1: Field '金额' not found.") << 2;
    }

    void failureHalfWayEndsTheJobAndKeepsTheStudent()
    {
        QFETCH(QString, schema);
        QFETCH(QString, message);
        QFETCH(int, boxes);
        auto database =
            schema.isEmpty() ? std::make_unique<TestDatabase>() : std::make_unique<TestDatabase>(schema);
        if (schema.isEmpty())
            QFile::remove(database->path());
        PrintFixture fixture(std::move(database));
        TFormMain& form = fixture.open();
        typeStudent(form, QStringLiteral("李小明"));

        for (int attempt = 0; attempt < 2; ++attempt) {
            fixture.record->draws.clear();
            fixture.record->events.clear();
            QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
            QCOMPARE(printerBoxes(fixture.window.dialogs.texts()).value(attempt), message);
            QVERIFY(fixture.record->draws.isEmpty());
            QVERIFY(fixture.record->events.isEmpty());
            QCOMPARE(form.FlatEdit9->text(), QStringLiteral("李小明"));
        }
        QCOMPARE(fixture.window.dialogs.requests.size(), boxes);
        QVERIFY(fixture.system->submitted.isEmpty());
    }

    // The print system's answers before and after the job. A receipt refused before or at the submission
    // keeps the student and the list's row, and the next click, once the system is well, prints. A job that
    // waits for its printer is told after the click with the clerk's choice of waiting or cancelling; a job
    // that did not print, or whose fate cannot be learned, is told after the click. The student is cleared
    // once the job exists. Only the clerk's choice cancels a job.
    void printSystemFaultsAreToldAndTheNextClickPrints_data()
    {
        using Fault = std::function<void(RecordingPrintSystem&)>;
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<MessageBoxRequest::Icon>("icon");
        QTest::addColumn<int>("answer"); // the button the clerk chooses
        QTest::addColumn<bool>("jobSubmitted");
        QTest::addColumn<bool>("jobCanceled");
        const QString waitingFor =
            QStringLiteral("提示：打印机“POS58”还没有打出小票：%1。小票在队列中等待，打印机恢复后就会打出；"
                           "继续等待就请不要重打，取消这张小票后才可以重打!");
        // Every box about a receipt handed over names it.
        const auto named = [](const QString& message) {
            return QStringLiteral("这张小票：学生“李小明”，合计金额 168\n") + message;
        };
        const auto error = MessageBoxRequest::Icon::Error;
        const auto question = MessageBoxRequest::Icon::Question;
        QTest::newRow("no default printer") << Fault([](RecordingPrintSystem& system) {
            system.queueFailure = QStringLiteral("There is no default printer currently selected");
        }) << QStringLiteral("There is no default printer currently selected.")
                                            << error << 0 << false << false;
        QTest::newRow("queue rejects jobs")
            << Fault([](RecordingPrintSystem& system) { system.printer.accepting = false; })
            << QStringLiteral("提示：打印机“POS58”不接受打印任务，小票没有打印!") << error << 0 << false
            << false;
        QTest::newRow("submission refused") << Fault([](RecordingPrintSystem& system) {
            system.submitFailure = QStringLiteral("提示：打印机“POS58”拒绝了小票（Gone），小票没有打印!");
        }) << QStringLiteral("提示：打印机“POS58”拒绝了小票（Gone），小票没有打印!")
                                            << error << 0 << false << false;
        const Fault paused = [](RecordingPrintSystem& system) {
            system.printer.state = PrinterQueue::State::Stopped;
            system.printer.reasons = QStringList{QStringLiteral("paused")};
            system.status.state = JobStatus::State::Pending;
            system.status.printerReasons = system.printer.reasons;
            system.status.printerStopped = true;
        };
        QTest::newRow("queue paused, the clerk waits")
            << paused << named(waitingFor.arg(QStringLiteral("打印机已暂停"))) << question << 0 << true << false;
        QTest::newRow("queue paused, the clerk cancels")
            << paused << named(waitingFor.arg(QStringLiteral("打印机已暂停"))) << question << 1 << true << true;
        QTest::newRow("paper out after the submission") << Fault([](RecordingPrintSystem& system) {
            system.status.state = JobStatus::State::Processing;
            system.status.printerReasons = QStringList{QStringLiteral("media-empty-error")};
        }) << named(waitingFor.arg(QStringLiteral("缺纸"))) << question
                                                        << 0 << true << false;
        QTest::newRow("job aborted")
            << Fault([](RecordingPrintSystem& system) {
                   system.status.state = JobStatus::State::Aborted;
                   system.status.printerMessage = QStringLiteral("No such file");
               })
            << named(QStringLiteral(
                   "提示：打印机“POS58”没有打出小票：打印任务出错中止（No such file），请处理后重打!"))
            << error << 0 << true << false;
        // The job was taken, but the print system no longer answers: the clerk may wait or cancel, and the
        // watching goes on.
        QTest::newRow("print system gone after the job") << Fault([](RecordingPrintSystem& system) {
            system.statusFailure = QStringLiteral("提示：连接不上打印系统，小票没有打印!");
        }) << named(QStringLiteral("提示：打印系统没有响应，还不能确认打印机“POS58”是否打出了小票。程序会一直"
                                   "查看，继续等待就请不要重打，取消这张小票后才可以重打!"))
                                                         << question << 0 << true << false;
        // The scheduler forgot the job and kept no word of its end: never taken for printed.
        QTest::newRow("job forgotten without a recorded end") << Fault([](RecordingPrintSystem& system) {
            system.status.state = JobStatus::State::Unknown;
        }) << named(QStringLiteral("提示：打印系统没有留下这张小票的结果，不能确认打印机“POS58”是否打出了小票，"
                                   "请查看打印机：没有打出就请重打!"))
                                                               << error << 0 << true << false;
        QTest::newRow("queue deleted under the job") << Fault([](RecordingPrintSystem& system) {
            system.status.state = JobStatus::State::Canceled;
            system.status.queueDeleted = true;
        }) << named(QStringLiteral("提示：打印机“POS58”已被删除，小票没有打印!"))
                                                       << error << 0 << true << false;
    }

    void printSystemFaultsAreToldAndTheNextClickPrints()
    {
        QFETCH(std::function<void(RecordingPrintSystem&)>, fault);
        QFETCH(QString, message);
        QFETCH(MessageBoxRequest::Icon, icon);
        QFETCH(int, answer);
        QFETCH(bool, jobSubmitted);
        QFETCH(bool, jobCanceled);
        auto database = std::make_unique<TestDatabase>();
        database->execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('学费', 300), ('餐费', 12.5)"));
        PrintFixture fixture(std::move(database));
        fixture.system->change(fault);
        TFormMain& form = fixture.open();
        typeStudent(form, QStringLiteral("李小明"));
        form.ADOQuery1->next();
        fixture.window.dialogs.answers = {answer};
        fixture.window.hurryWatchers();

        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.window.dialogs.texts(), QStringList{message}, 2000);

        const MessageBoxRequest& box = fixture.window.dialogs.requests.first();
        QCOMPARE(box.icon, icon);
        if (icon == MessageBoxRequest::Icon::Question) {
            QCOMPARE(box.buttons, (QStringList{QStringLiteral("继续等待"), QStringLiteral("取消这张小票")}));
            QCOMPARE(box.caption, QStringLiteral("Receipt"));
        }
        QTest::qWait(600); // the watching goes on after the box
        QCOMPARE(fixture.window.dialogs.requests.size(), 1);
        fixture.system->read([&](RecordingPrintSystem& system) {
            QCOMPARE(system.submitted.size(), jobSubmitted ? 1 : 0);
            QCOMPARE(system.canceled, jobCanceled ? QList<int>{1} : QList<int>());
        });
        QCOMPARE(form.FlatEdit9->text(), jobSubmitted ? QString() : QStringLiteral("李小明"));
        QCOMPARE(form.ADOQuery1->currentRow(), jobSubmitted ? 0 : 1);

        fixture.system->change([](RecordingPrintSystem& system) {
            system.printer = PrinterQueue();
            system.printer.name = QStringLiteral("POS58");
            system.queueFailure.reset();
            system.submitFailure.reset();
            system.statusFailure.reset();
            system.status = JobStatus();
            system.status.state = JobStatus::State::Completed;
        });
        typeStudent(form, QStringLiteral("王芳"));
        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
        QCOMPARE(fixture.system->read([](RecordingPrintSystem& system) { return system.submitted.size(); }),
                 jobSubmitted ? 2 : 1);
        QCOMPARE(form.FlatEdit9->text(), QString());
        QTest::qWait(300);
        QCOMPARE(fixture.window.dialogs.requests.size(), 1);
    }

    // A job may end while the clerk is still asked whether to wait for it: its end closes the question, so
    // that no box stands about a receipt that has printed, and a job that did not print is told as such.
    void aJobThatEndsWhileTheClerkIsAskedClosesTheQuestion_data()
    {
        QTest::addColumn<JobStatus::State>("end");
        QTest::addColumn<QStringList>("later");
        QTest::newRow("did not print") << JobStatus::State::Aborted
                                       << QStringList{QStringLiteral(
                                              "这张小票：学生“王芳”，合计金额 312.5\n"
                                              "提示：打印机“POS58”没有打出小票：缺纸，请处理后重打!")};
        QTest::newRow("printed") << JobStatus::State::Completed << QStringList();
    }

    void aJobThatEndsWhileTheClerkIsAskedClosesTheQuestion()
    {
        QFETCH(JobStatus::State, end);
        QFETCH(QStringList, later);
        PrintFixture fixture;
        fixture.system->change([](RecordingPrintSystem& system) {
            system.status.state = JobStatus::State::Processing;
            system.status.printerReasons = QStringList{QStringLiteral("media-empty-error")};
        });
        TFormMain& form = fixture.open();
        fixture.window.dialogs.holdClosableMs = 10000;
        fixture.window.dialogs.onShow = [&](const MessageBoxRequest& box) {
            if (box.icon == MessageBoxRequest::Icon::Question)
                fixture.system->change([&](RecordingPrintSystem& system) { system.status.state = end; });
        };
        typeStudent(form, QStringLiteral("王芳"));
        form.FlatEdit6->setText(QStringLiteral("312.5"));
        fixture.window.hurryWatchers();
        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(!fixture.window.dialogs.requests.isEmpty(), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.window.dialogs.closedByProgram, 1, 3000);
        QTest::qWait(500);
        QCOMPARE(fixture.window.dialogs.texts().mid(1), later);
        QCOMPARE(fixture.system->read([](RecordingPrintSystem& system) { return system.canceled; }),
                 QList<int>());
    }

    // A queue that forwards its jobs calls a job completed once it has handed it over: a job the other
    // computer refused did not print, one it lost may or may not have; neither is ever recorded printed.
    void aForwardedJobIsJudgedByWhatTheOtherComputerDid_data()
    {
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<QString>("printerMessage");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("fate");
        QTest::newRow("taken without its document")
            << QStringList() << QStringLiteral("Unable to add document to print job.")
            << QStringLiteral("提示：打印机“POS58”没有打出小票：另一台电脑没有收下小票（Unable to add document to "
                              "print job.），请处理后重打!")
            << fateText(ReceiptFate::NotPrinted);
        QTest::newRow("lost when the other scheduler restarted")
            << QStringList{QStringLiteral("cups-ipp-missing-job-history")} << QString()
            << QStringLiteral("提示：打印机“POS58”把小票转给了另一台电脑，那边没有留下这张小票的结果"
                              "（cups-ipp-missing-job-history），不能确认是否打出了小票，请查看那台打印机："
                              "没有打出就请重打!")
            << fateText(ReceiptFate::Waiting);
    }

    void aForwardedJobIsJudgedByWhatTheOtherComputerDid()
    {
        QFETCH(QStringList, reasons);
        QFETCH(QString, printerMessage);
        QFETCH(QString, box);
        QFETCH(QString, fate);
        PrintFixture fixture;
        fixture.system->change([&](RecordingPrintSystem& system) {
            system.status.state = JobStatus::State::Completed;
            system.status.printerReasons = reasons;
            system.status.printerMessage = printerMessage;
        });
        TFormMain& form = fixture.open();
        typeStudent(form, QStringLiteral("王芳"));
        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);

        QTRY_COMPARE(fixture.window.dialogs.texts(),
                     QStringList{QStringLiteral("这张小票：学生“王芳”，合计金额 168\n") + box});
        QCOMPARE(fixture.window.dialogs.requests.first().icon, MessageBoxRequest::Icon::Error);
        const auto journalFate = [&] {
            return fateText(Journal(form.ADOConnection1->database()).search(QStringLiteral("王芳")).value(0).fate);
        };
        QTRY_COMPARE(journalFate(), fate);
        QTest::qWait(300); // no later end changes it
        QCOMPARE(journalFate(), fate);
    }

    // A receipt left waiting (by an earlier run, or by another desk of this journal on the same scheduler
    // address) is followed by its job's id, but only as the job it was: a desk cloned from the same disk has
    // a job of its own under that id, and a scheduler that was reset gives the id to a new job. Such a job
    // tells nothing of the receipt, which stays waiting without a box.
    void aWaitingReceiptIsFollowedOnlyAsItsOwnJob_data()
    {
        QTest::addColumn<QString>("listedUuid"); // of the job the scheduler now lists under the receipt's id
        QTest::addColumn<QString>("fate");
        QTest::newRow("its own job") << QStringLiteral("urn:uuid:left") << fateText(ReceiptFate::Printed);
        QTest::newRow("another desk's job, or a reset scheduler's, under its id")
            << QStringLiteral("urn:uuid:other") << fateText(ReceiptFate::Waiting);
    }

    void aWaitingReceiptIsFollowedOnlyAsItsOwnJob()
    {
        QFETCH(QString, listedUuid);
        QFETCH(QString, fate);
        PrintFixture fixture;
        JournalEntry left =
            journalReceipt(QStringLiteral("2024-03-05T08:00:00"), QStringLiteral("王芳"),
                           QStringLiteral("168"), QStringLiteral("李老师"), ReceiptFate::Waiting,
                           {{QStringLiteral("学费"), QStringLiteral("168")}});
        left.scheduler = fixture.system->scheduler();
        left.jobUuid = QStringLiteral("urn:uuid:left");
        {
            Connection connection;
            connection.setConnectionString(fixture.window.database().connectionString());
            connection.open();
            Journal(connection.database()).record(left);
        }
        fixture.system->change([&](RecordingPrintSystem& system) { system.status.uuid = listedUuid; });
        TFormMain& form = fixture.open();

        QTRY_VERIFY(fixture.system->read([](RecordingPrintSystem& system) { return system.statusAsked; }) >
                    0);
        const auto journalFate = [&] {
            return fateText(
                Journal(form.ADOConnection1->database()).search(QStringLiteral("王芳")).value(0).fate);
        };
        QTRY_COMPARE(journalFate(), fate);
        QTest::qWait(300); // no later answer changes it
        QCOMPARE(journalFate(), fate);
        QCOMPARE(fixture.window.dialogs.texts(), QStringList());
    }

    // A cancel the print system refuses is told, and the receipt stays waiting with its job: it may still
    // print, and if it does the clerk hears so.
    void aCancelThatFailsIsToldAndTheWatchGoesOn()
    {
        PrintFixture fixture;
        fixture.system->change([](RecordingPrintSystem& system) {
            system.status.state = JobStatus::State::Held;
            system.cancelFailure = QStringLiteral("提示：连接不上打印系统，小票没有打印!");
        });
        TFormMain& form = fixture.open();
        fixture.window.dialogs.answers = {1};
        typeStudent(form, QStringLiteral("王芳"));
        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);

        const QString notCancelled = QStringLiteral(
            "这张小票：学生“王芳”，合计金额 168\n"
            "提示：没能取消打印机“POS58”上的这张小票，打印机恢复后它可能还会打出，请查看打印机!");
        QTRY_COMPARE_WITH_TIMEOUT(fixture.window.dialogs.texts().mid(1), QStringList{notCancelled}, 3000);
        const auto journal = [&] { return Journal(form.ADOConnection1->database()); };
        QCOMPARE(journal().search(QStringLiteral("王芳")).value(0).fate, ReceiptFate::Waiting);

        fixture.system->change([](RecordingPrintSystem& system) { system.status.state = JobStatus::State::Completed; });
        QTRY_COMPARE_WITH_TIMEOUT(
            fixture.window.dialogs.texts().mid(2),
            QStringList{QStringLiteral("这张小票：学生“王芳”，合计金额 168\n"
                                       "提示：打印机“POS58”在取消之前已经打出了这张小票，请不要重打!")},
            3000);
        QTRY_COMPARE(journal().search(QStringLiteral("王芳")).value(0).fate, ReceiptFate::Printed);
    }

    void aSecondClickWhileHandingOverLeavesTheFirstReceiptAlone_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("a double click on 打印小票") << false;
        QTest::newRow("Enter held down in 备注2") << true;
    }

    void aDatabaseTheWindowCouldNotReadIsNeverWritten_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("data.mdb missing") << false;
        QTest::newRow("data.mdb cut at a page") << true;
    }

    // The journal writes only into a database the window opened and read: a damaged file keeps its bytes,
    // and the clerk sees the window's own boxes, not a second one about the journal.
    void aDatabaseTheWindowCouldNotReadIsNeverWritten()
    {
        QFETCH(bool, damaged);
        auto database = std::make_unique<TestDatabase>();
        database->execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                         "WHERE i < 400) INSERT INTO xiaoshou SELECT '项目' || i, i FROM n"));
        const QString path = database->path();
        QByteArray bytes;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            bytes = damaged ? file.read(8192) : QByteArray();
            QVERIFY(file.resize(bytes.size()));
        }
        if (!damaged)
            QVERIFY(QFile::remove(path));
        PrintFixture fixture(std::move(database));
        TFormMain& form = fixture.window.open();
        QVERIFY(!fixture.window.dialogs.texts().isEmpty());
        typeStudent(form, QStringLiteral("王芳"));
        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
        QTest::qWait(300);

        for (const QString& text : fixture.window.dialogs.texts())
            QVERIFY2(!text.contains(QStringLiteral("收费记录未能保存")), qPrintable(text));
        QFile file(path);
        if (damaged) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(file.readAll() == bytes, "the damaged file was written");
        } else {
            QVERIFY(!file.exists());
        }
    }

    void aClickJustAfterAPrintIsTheSameRequest_data()
    {
        QTest::addColumn<QList<int>>("clicksAfterMs"); // after the print, by the window's clock
        QTest::addColumn<int>("boxes");                // "提示：请填写学生姓名!"
        QTest::newRow("the second click of a double click") << QList<int>{250} << 0;
        QTest::newRow("a triple click") << QList<int>{200, 400} << 0;
        QTest::newRow("a deliberate click later") << QList<int>{3000} << 1;
        QTest::newRow("a double click, then a deliberate one") << QList<int>{250, 3000} << 1;
        QTest::newRow("a clock set back meanwhile") << QList<int>{-60000} << 1;
    }

    // One click, one question: the click that follows a print by a moment (the second of a double click,
    // or of an impatient one) belongs to the receipt just printed, whose student the print cleared; it is
    // no new request without a name. A click later is the clerk's own, and is asked for the name.
    void aClickJustAfterAPrintIsTheSameRequest()
    {
        QFETCH(QList<int>, clicksAfterMs);
        QFETCH(int, boxes);
        PrintFixture fixture;
        TFormMain& form = fixture.open();
        typeStudent(form, QStringLiteral("李小明"));
        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
        QCOMPARE(form.FlatEdit9->text(), QString());
        const QDateTime printed = fixture.window.clock;

        for (int afterMs : clicksAfterMs) {
            fixture.window.clock = printed.addMSecs(afterMs);
            QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
        }

        QCOMPARE(printerBoxes(fixture.window.dialogs.texts()),
                 QStringList(boxes, QStringLiteral("提示：请填写学生姓名!")));
        QCOMPARE(fixture.system->read([](RecordingPrintSystem& system) { return system.submitted.size(); }),
                 1);
        QCOMPARE(QApplication::focusWidget(), form.FlatEdit9);
    }

    // Without a print that cleared the name, each click is a request of its own: a clerk who clicks twice
    // before typing the name is asked twice.
    void eachClickWithoutANameIsAskedWhenNothingPrinted()
    {
        PrintFixture fixture;
        TFormMain& form = fixture.open();
        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
        fixture.window.clock = fixture.window.clock.addMSecs(250);
        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);

        QCOMPARE(fixture.window.dialogs.texts(), QStringList(2, QStringLiteral("提示：请填写学生姓名!")));
    }

    // A second print asked for while a receipt is handed over is refused and is no receipt; however long
    // the clerk reads its box, the first receipt goes on and is not cancelled.
    void aSecondClickWhileHandingOverLeavesTheFirstReceiptAlone()
    {
        QFETCH(bool, byEnter);
        PrintFixture fixture;
        fixture.system->change([](RecordingPrintSystem& system) { system.submitDelayMs = 300; });
        TFormMain& form = fixture.open();
        fixture.window.dialogs.onShow = [](const MessageBoxRequest&) {
            QTest::qWait(ReceiptPrinter::kAnswerLimitMs + 500);
        };
        typeStudent(form, QStringLiteral("王芳"));
        form.FlatEdit8->setFocus();
        const auto askToPrint = [&](bool repeated) {
            if (!byEnter) {
                QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
                return;
            }
            // A key held down repeats its press.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(u'\r'), repeated);
            QApplication::sendEvent(form.FlatEdit8, &press);
        };
        QTimer::singleShot(100, &form, [&] { askToPrint(true); });
        askToPrint(false);

        QCOMPARE(fixture.window.dialogs.texts(), QStringList{QStringLiteral("Printing in progress.")});
        QCOMPARE(form.FlatEdit9->text(), QString());
        QCOMPARE(fixture.system->read([](RecordingPrintSystem& system) { return system.submitted.size(); }),
                 1);
        QCOMPARE(fixture.system->read([](RecordingPrintSystem& system) { return system.canceled; }),
                 QList<int>());
        const QList<JournalEntry> recorded =
            Journal(form.ADOConnection1->database()).search(QStringLiteral("王芳"));
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().job, 1);
    }

    // While a receipt is handed over the window's event loop runs; keys typed into the grid meanwhile must
    // not start a row that the reading of the list after the print would drop, nor change a row printed.
    void theListTakesNoEditsWhileAReceiptIsHandedOver()
    {
        auto database = std::make_unique<TestDatabase>();
        database->execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('学费', 300)"));
        PrintFixture fixture(std::move(database));
        fixture.system->change([](RecordingPrintSystem& system) { system.submitDelayMs = 800; });
        TFormMain& form = fixture.open();
        typeStudent(form, QStringLiteral("王芳"));
        std::optional<Dataset::State> stateWhileHandedOver;
        QTimer::singleShot(300, &form, [&] {
            form.DBGrid1->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stateWhileHandedOver = form.ADOQuery1->state();
            QVERIFY(!form.DBGrid1->cellEditor());
        });

        QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);

        QCOMPARE(stateWhileHandedOver, std::optional(Dataset::State::Browse));
        QVERIFY2(fixture.window.dialogs.requests.isEmpty(),
                 qPrintable(fixture.window.dialogs.texts().join('|')));
        QCOMPARE(fixture.system->read([](RecordingPrintSystem& system) { return system.submitted.size(); }),
                 1);
        QCOMPARE(form.ADOQuery1->rowCount(), 1);
        QCOMPARE(form.ADOQuery1->state(), Dataset::State::Browse);
        QCOMPARE(fixture.window.database().rows(QStringLiteral("SELECT 品名, 金额 FROM xiaoshou")),
                 QStringList{QStringLiteral("学费|300")});
        // Once the receipt is on its way the grid takes keys again.
        form.DBGrid1->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(form.ADOQuery1->state(), Dataset::State::Insert);
    }
};

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    PrintTest test;
    return app.run(test, argc, argv);
}

#include "print_test.moc"
