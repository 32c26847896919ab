// The journal window on a real X server with a window manager, over a real data.mdb with a journal: the
// receipts of the day chosen in the calendar, the chosen receipt's lines, the day's printed total, the
// search across days, the keyboard, reprints through the print path and the export.
#include "app/ApplicationShell.h"
#include "app/JournalWindow.h"
#include "journal/Closing.h"
#include "journal/JournalCsv.h"
#include "journal/JournalRecorder.h"
#include "journal/Statement.h"
#include "printing/ReceiptPicture.h"
#include "printing/ReceiptPrinter.h"
#include "receipt/ReceiptItems.h"
#include "receipt/ReceiptPrinting.h"
#include "receipt/TPrinterLineOutput.h"
#include "store/Connection.h"
#include "tests/support/Clerk.h"
#include "tests/support/JournalReceipt.h"
#include "tests/support/RecordingDialogService.h"
#include "tests/support/RecordingPrintDevice.h"
#include "tests/support/RecordingPrintSystem.h"
#include "tests/support/ScopedFormatSettings.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestDatabase.h"
#include "text/FailureReport.h"
#include "text/FormatSettings.h"
#include "widgets/PictureView.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <tuple>

namespace {
// A fee desk's data.mdb and the journal window over it, with recorded boxes, a recording print system and a
// clock at 2024-03-05 17:00.
class JournalDesk
{
public:
    JournalDesk()
    {
        setFailureDisplay([this](const std::exception& error) {
            ApplicationShell::showError(dialogs, QStringLiteral("收费记录"), error);
        });
    }
    ~JournalDesk()
    {
        window.reset();
        setFailureDisplay({});
    }

    // A receipt the printer refused before it was handed over whole: no job, and none of its lines.
    void addNeverHandedOver(const QString& time, const QString& student, const QString& total)
    {
        JournalEntry refused =
            journalReceipt(time, student, total, QStringLiteral("李老师"), ReceiptFate::NotPrinted, {});
        refused.job = 0;
        record(refused);
    }

    // The receipts on 2024-03-04 and 2024-03-05 that most tests look at; none on 2024-03-06.
    void addTwoDays()
    {
        record(journalReceipt(QStringLiteral("2024-03-04T08:30:00"), QStringLiteral("王小明"),
                              QStringLiteral("300"), QStringLiteral("李老师"), ReceiptFate::Printed,
                              {{QStringLiteral("学费"), QStringLiteral("300")}}));
        record(journalReceipt(QStringLiteral("2024-03-05T09:07:30"), QStringLiteral("王小明"),
                              QStringLiteral("305.5"), QStringLiteral("李老师"), ReceiptFate::Printed,
                              {{QStringLiteral("学费"), QStringLiteral("300")},
                               {QStringLiteral("餐费"), QStringLiteral("5.5")}}));
        record(journalReceipt(QStringLiteral("2024-03-05T10:00:00"), QStringLiteral("李乐乐"),
                              QStringLiteral("20"), QStringLiteral("张老师"), ReceiptFate::NotPrinted,
                              {{QStringLiteral("书费"), QStringLiteral("20")}}));
        record(journalReceipt(QStringLiteral("2024-03-05T11:00:00"), QStringLiteral("赵小红"),
                              QStringLiteral("12"), QStringLiteral("张老师"), ReceiptFate::Printed,
                              {{QStringLiteral("园服费"), QStringLiteral("12")}}));
        record(journalReceipt(QStringLiteral("2024-03-05T12:00:00"), QStringLiteral("孙大"),
                              QStringLiteral("7"), QStringLiteral("张老师"), ReceiptFate::Waiting,
                              {{QStringLiteral("校车费"), QStringLiteral("7")}}));
        record(journalReceipt(QStringLiteral("2024-03-05T13:00:00"), QStringLiteral("周二"),
                              QStringLiteral("3"), QStringLiteral("张老师"), ReceiptFate::Cancelled, {}));
    }

    template <typename Read> auto journal(Read read)
    {
        Connection connection;
        connection.setConnectionString(database.connectionString());
        connection.open();
        Journal journal(connection.database());
        return read(journal);
    }

    qint64 record(const JournalEntry& entry)
    {
        return journal([&](Journal& j) { return j.record(entry); });
    }

    JournalWindow::Services services()
    {
        JournalWindow::Services result;
        result.executablePath = QDir(database.folder()).filePath(QStringLiteral("receipt-journal"));
        result.dialogs = &dialogs;
        result.clock = [this] { return clock; };
        result.printSystem = printSystem;
        result.printDevices = recordingQueueDevices(printRecord);
        result.applicationTitle = QStringLiteral("收费记录");
        return result;
    }

    JournalWindow& open()
    {
        window = std::make_unique<JournalWindow>(services());
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            QTest::qFail("the journal window did not become active", __FILE__, __LINE__);
        return *window;
    }

    QStringList errors() const
    {
        QStringList result;
        for (const MessageBoxRequest& request : dialogs.requests)
            if (request.icon == MessageBoxRequest::Icon::Error)
                result.append(request.text);
        return result;
    }

    TestDatabase database;
    RecordingDialogService dialogs;
    QDateTime clock{QDate(2024, 3, 5), QTime(17, 0, 0)};
    std::shared_ptr<RecordingPrintSystem> printSystem = std::make_shared<RecordingPrintSystem>();
    std::shared_ptr<PrintRecord> printRecord = std::make_shared<PrintRecord>();
    std::unique_ptr<JournalWindow> window;
};

// Every row of a list, its columns joined by "|".
// A row's columns; of a receipt, those after its number, which is compared where it matters.
QString rowText(const QTreeWidget& list, const QTreeWidgetItem& item)
{
    QStringList columns;
    for (int column = list.objectName() == QStringLiteral("ReceiptList") ? 1 : 0; column < list.columnCount();
         ++column)
        columns.append(item.text(column));
    return columns.join(QLatin1Char('|'));
}

QStringList rows(const QTreeWidget& list)
{
    QStringList result;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        result.append(rowText(list, *list.topLevelItem(row)));
    return result;
}

QString currentRow(const QTreeWidget& list)
{
    const QTreeWidgetItem* item = list.currentItem();
    return item ? rowText(list, *item) : QString();
}

void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, key, modifiers);
}

// Types the text into the focused field as the keyboard (or an input method) delivers it, one character each.
void type(const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}

const QStringList kMarch5 = {
    QStringLiteral("09:07:30|王小明|305.5|李老师|已打印"), QStringLiteral("10:00:00|李乐乐|20|张老师|未打印"),
    QStringLiteral("11:00:00|赵小红|12|张老师|已打印"), QStringLiteral("12:00:00|孙大|7|张老师|等待中"),
    QStringLiteral("13:00:00|周二|3（合计与收费项目不符）|张老师|已取消")};
} // namespace

class JournalWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Today at start; the arrow keys in the calendar choose the day before and after. The total counts the
    // printed receipts only; the first receipt is chosen and its lines shown.
    void daysChosenInTheCalendar_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("receipts");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("today") << 0 << kMarch5
                               << QStringLiteral("2024-03-05 已打印 2 张小票（重印不另计），合计 317.5")
                               << QStringList{QStringLiteral("学费|300"), QStringLiteral("餐费|5.5")};
        QTest::newRow("day before") << int(Qt::Key_Left)
                                    << QStringList{QStringLiteral("08:30:00|王小明|300|李老师|已打印")}
                                    << QStringLiteral("2024-03-04 已打印 1 张小票（重印不另计），合计 300")
                                    << QStringList{QStringLiteral("学费|300")};
        QTest::newRow("day after") << int(Qt::Key_Right) << QStringList()
                                   << QStringLiteral("2024-03-06 已打印 0 张小票（重印不另计），合计 0")
                                   << QStringList();
    }

    void daysChosenInTheCalendar()
    {
        QFETCH(int, key);
        QFETCH(QStringList, receipts);
        QFETCH(QString, total);
        QFETCH(QStringList, lines);
        JournalDesk desk;
        desk.addTwoDays();
        JournalWindow& window = desk.open();
        QCOMPARE(window.calendar->selectedDate(), QDate(2024, 3, 5));
        window.calendar->setFocus();
        if (key)
            ::key(Qt::Key(key));
        QCOMPARE(rows(*window.receiptList), receipts);
        QCOMPARE(window.dayTotalLabel->text(), total);
        QCOMPARE(rows(*window.itemList), lines);
        QCOMPARE(window.reprintButton->isEnabled(), !receipts.isEmpty());
        QVERIFY(desk.dialogs.requests.isEmpty());
    }

    // A day whose records were changed afterwards says so plainly; the days around it, whose records hold,
    // say nothing.
    void aDayWhoseRecordsWereChangedSaysSo()
    {
        JournalDesk desk;
        desk.addTwoDays();
        desk.database.execute(QStringLiteral("DROP TRIGGER receipt_journal_no_update; "
                                             "UPDATE receipt_journal SET total = '1' WHERE student = '赵小红'"));
        JournalWindow& window = desk.open();
        QVERIFY(window.chainWarning->isVisible());
        QVERIFY2(window.chainWarning->text().contains(QStringLiteral("被改动过")) &&
                     window.chainWarning->text().contains(QStringLiteral("从第 4 条起（changed")),
                 qPrintable(window.chainWarning->text()));
        window.calendar->setFocus();
        ::key(Qt::Key_Left);
        QCOMPARE(window.calendar->selectedDate(), QDate(2024, 3, 4));
        QVERIFY(!window.chainWarning->isVisible());
        QVERIFY(desk.dialogs.requests.isEmpty());
    }

    // The day's total is the exact sum of the printed totals; a total typed by hand that is no amount is
    // never taken for 0, and the bursar is told which receipts to add.
    void theDaysTotalIsExactAndNamesWhatItCannotAdd()
    {
        JournalDesk desk;
        for (const auto& [time, student, total] :
             {std::tuple{"2024-03-05T08:00:00", "王小明", "10123456789180.65"},
              std::tuple{"2024-03-05T08:10:00", "李乐乐", "1,500"},
              std::tuple{"2024-03-05T08:20:00", "赵小红", "0.35"},
              std::tuple{"2024-03-05T08:30:00", "孙大", "1.234,5"}})
            desk.record(journalReceipt(QString::fromUtf8(time), QString::fromUtf8(student),
                                       QString::fromUtf8(total), QStringLiteral("李老师"),
                                       ReceiptFate::Printed, {}));
        JournalWindow& window = desk.open();
        QCOMPARE(
            window.dayTotalLabel->text(),
            QStringLiteral("2024-03-05 已打印 2 张小票（重印不另计），合计 10123456789181；另有 2 张小票的"
                           "合计金额无法计入：08:10 李乐乐 “1,500”，08:30 孙大 “1.234,5”"));
    }

    // Moving through the list by keys shows each receipt's own lines; one without items shows none.
    void linesOfTheChosenReceipt()
    {
        JournalDesk desk;
        desk.addTwoDays();
        JournalWindow& window = desk.open();
        window.receiptList->setFocus();
        const struct
        {
            Qt::Key key;
            QString receipt;
            QStringList lines;
        } steps[] = {
            {Qt::Key_Down, kMarch5[1], {QStringLiteral("书费|20")}},
            {Qt::Key_Down, kMarch5[2], {QStringLiteral("园服费|12")}},
            {Qt::Key_End, kMarch5[4], {}},
            {Qt::Key_Home, kMarch5[0], {QStringLiteral("学费|300"), QStringLiteral("餐费|5.5")}},
        };
        for (const auto& step : steps) {
            key(step.key);
            QCOMPARE(currentRow(*window.receiptList), step.receipt);
            QCOMPARE(rows(*window.itemList), step.lines);
        }
    }

    // A name typed and Enter lists that student's receipts of every day, newest first with their dates, and
    // the bottom line speaks of what is found, not of the day; emptying the field, or choosing a day, shows
    // the day and its total again.
    void searchAcrossDays_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("one student on two days")
            << QStringLiteral("王小明")
            << QStringList{QStringLiteral("2024-03-05 09:07:30|王小明|305.5|李老师|已打印"),
                           QStringLiteral("2024-03-04 08:30:00|王小明|300|李老师|已打印")};
        QTest::newRow("part of names")
            << QStringLiteral("小")
            << QStringList{QStringLiteral("2024-03-05 11:00:00|赵小红|12|张老师|已打印"),
                           QStringLiteral("2024-03-05 09:07:30|王小明|305.5|李老师|已打印"),
                           QStringLiteral("2024-03-04 08:30:00|王小明|300|李老师|已打印")};
        QTest::newRow("nobody") << QStringLiteral("钱") << QStringList();
    }

    void searchAcrossDays()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, found);
        JournalDesk desk;
        desk.addTwoDays();
        JournalWindow& window = desk.open();
        const QString dayTotal = window.dayTotalLabel->text();

        QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), window.searchField);
        type(name);
        QCOMPARE(rows(*window.receiptList), kMarch5); // nothing happens before Enter
        key(Qt::Key_Return);
        QCOMPARE(rows(*window.receiptList), found);
        QCOMPARE(window.dayTotalLabel->text(),
                 QStringLiteral("查找“%1”：所有日子里有 %2 张小票。一段时间的收费合计请看对账单（Alt+T）。")
                     .arg(name)
                     .arg(found.size()));
        QVERIFY(window.statementButton->isEnabled());
        QCOMPARE(window.itemList->topLevelItemCount() > 0, !found.isEmpty());
        QCOMPARE(window.reprintButton->isEnabled(), !found.isEmpty());

        // Emptied by keys: the day again.
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Backspace);
        QCOMPARE(rows(*window.receiptList), kMarch5);
        QCOMPARE(window.dayTotalLabel->text(), dayTotal);
        QVERIFY(!window.statementButton->isEnabled());

        // A day chosen while the search is shown: that day, and the field emptied.
        type(name);
        key(Qt::Key_Return);
        window.calendar->setFocus();
        key(Qt::Key_Left);
        QCOMPARE(rows(*window.receiptList), QStringList{QStringLiteral("08:30:00|王小明|300|李老师|已打印")});
        QCOMPARE(window.searchField->text(), QString());
    }

    // Every part is reached by Tab in reading order and by its Alt key; the buttons by their shortcuts.
    void keyboard()
    {
        JournalDesk desk;
        desk.addTwoDays();
        JournalWindow& window = desk.open();
        QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
        QVERIFY(window.calendar->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == window.calendar);
        const QList<QWidget*> chain = {window.searchField,   window.receiptList,  window.itemList,
                                       window.reprintButton, window.voidButton,   window.closeDayButton,
                                       window.periodButton,  window.exportButton, window.savePictureButton,
                                       window.picture};
        for (QWidget* next : chain) {
            key(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        const struct
        {
            Qt::Key key;
            QWidget* target;
        } accelerators[] = {{Qt::Key_S, window.searchField},
                            {Qt::Key_L, window.receiptList},
                            {Qt::Key_I, window.itemList},
                            {Qt::Key_P, window.picture}};
        for (const auto& accelerator : accelerators) {
            key(accelerator.key, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), accelerator.target);
        }
        QCOMPARE(window.reprintButton->text(), QStringLiteral("重印(&R)"));
        QCOMPARE(window.exportButton->text(), QStringLiteral("导出(&E)…"));
        QCOMPARE(window.savePictureButton->text(), QStringLiteral("存为图片(&G)…"));
        QCOMPARE(window.voidButton->text(), QStringLiteral("作废(&V)…"));
        QCOMPARE(window.closeDayButton->text(), QStringLiteral("日结(&J)…"));
    }

    // Alt+J asks whether to close the day or only read it, shows the slip as it prints, and 打印 prints it
    // through the receipts' path, every line of it. A closing is recorded (and that it was printed), and the
    // day, once closed, shows that same closing without asking; a reading records nothing.
    void theDaysClosingSlipIsShownAndPrinted_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("title");
        QTest::newRow("closing") << 0 << QStringLiteral("日结单  2024-03-05");
        QTest::newRow("reading") << 1 << QStringLiteral("日中读数  2024-03-05");
    }
    void theDaysClosingSlipIsShownAndPrinted()
    {
        QFETCH(int, answer);
        QFETCH(QString, title);
        JournalDesk desk;
        desk.addTwoDays();
        JournalWindow& window = desk.open();
        desk.dialogs.answers = {answer};
        QImage shown;
        const auto showAndPrint = [&](bool print) {
            return Clerk([&, print] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!dialog || dialog->objectName() != QStringLiteral("DayClosing") ||
                    !dialog->isActiveWindow())
                    return false;
                shown = dialog->findChild<PictureView*>(QStringLiteral("ClosingPicture"))->picture();
                if (print)
                    QTest::keyClick(dialog, Qt::Key_P, Qt::AltModifier);
                QTimer::singleShot(300, dialog, &QDialog::reject);
                return true;
            });
        };
        {
            const Clerk clerk = showAndPrint(true);
            QTest::keyClick(&window, Qt::Key_J, Qt::AltModifier);
            QTRY_VERIFY(clerk.done());
        }
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(desk.dialogs.requests.size(), 1);
        QVERIFY(desk.dialogs.texts().first().contains(QStringLiteral("2024-03-05 还没有日结")));
        const QList<ReceiptLine> slip = desk.journal([&](Journal& journal) {
            return answer == 0
                       ? closeDay(journal, QDate(2024, 3, 5), desk.clock, formatSettings().decimalSeparator)
                             .lines
                       : dayReading(journal, QDate(2024, 3, 5), desk.clock,
                                    formatSettings().decimalSeparator);
        });
        QCOMPARE(shown, printedPicture([&](TPrinterLineOutput& output) { printLines(output, slip); }));
        QCOMPARE(slip.first().text, title);
        QCOMPARE(desk.printSystem->read([](RecordingPrintSystem& s) { return s.submitted.size(); }), 1);
        const QString printed = desk.printRecord->draws.join(u'\n');
        for (const ReceiptLine& line : slip)
            QVERIFY2(printed.contains(line.text.trimmed().section(u' ', 0, 0)), qPrintable(line.text));
        if (answer == 1) {
            QVERIFY(desk.journal([](Journal& journal) { return journal.closings().isEmpty(); }));
            return;
        }
        QTRY_VERIFY(desk.journal([](Journal& journal) { return journal.closingPrinted(QDate(2024, 3, 5)); }));
        QVERIFY2(window.dayTotalLabel->text().endsWith(QStringLiteral("。已日结（日结号 1）")),
                 qPrintable(window.dayTotalLabel->text()));
        // A void after the closing: the day says it changed since, and its closing stays as it was.
        desk.journal([&](Journal& journal) {
            journal.voidReceipt(journal.day(QDate(2024, 3, 5)).first().id, QStringLiteral("退费"),
                                desk.clock);
            return 0;
        });
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_F5);
        QVERIFY2(window.dayTotalLabel->text().contains(QStringLiteral("日结以后这一天有改动")),
                 qPrintable(window.dayTotalLabel->text()));
        const QImage first = shown;
        {
            const Clerk clerk = showAndPrint(false);
            QTest::keyClick(&window, Qt::Key_J, Qt::AltModifier);
            QTRY_VERIFY2(clerk.done(), qPrintable(desk.dialogs.texts().join(u'\n')));
        }
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(desk.dialogs.requests.size(), 1);
        QCOMPARE(shown, first);
    }

    // A student found, Alt+T asks for the days and shows that student's statement as it prints: each fee with
    // its receipt number, and the period's total.
    void aSearchedStudentsStatement()
    {
        JournalDesk desk;
        desk.addTwoDays();
        JournalWindow& window = desk.open();
        QVERIFY(!window.statementButton->isEnabled());
        QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
        type(QStringLiteral("王小明"));
        key(Qt::Key_Return);
        QImage shown;
        QString title;
        Clerk days([&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QStringLiteral("ExportDays") || !dialog->isActiveWindow())
                return false;
            dialog->findChild<QDateEdit*>(QStringLiteral("FirstDay"))->setDate(QDate(2024, 3, 1));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            return true;
        });
        Clerk slip([&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QStringLiteral("DayClosing") || !dialog->isActiveWindow())
                return false;
            shown = dialog->findChild<PictureView*>(QStringLiteral("ClosingPicture"))->picture();
            title = dialog->windowTitle();
            dialog->reject();
            return true;
        });
        QTest::keyClick(&window, Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(days.done());
        QTRY_VERIFY(slip.done());
        QCOMPARE(title, QStringLiteral("对账单 王小明 2024-03-01 至 2024-03-05"));
        const QList<ReceiptLine> lines = desk.journal([&](Journal& journal) {
            return statementLines(statement(journal, QStringLiteral("王小明"), QDate(2024, 3, 1),
                                            QDate(2024, 3, 5), desk.clock,
                                            formatSettings().decimalSeparator));
        });
        QVERIFY(slipText(lines).contains(QStringLiteral("605.5")));
        QCOMPARE(shown, printedPicture([&](TPrinterLineOutput& output) { printLines(output, lines); }));
    }

    // Voiding a reprint asks which is meant: the spoiled copy alone keeps the fee in the day's total and marks
    // only the copy; the fee voids the first receipt and every copy and leaves the total.
    void voidingAReprintAsksWhichIsMeant_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("confirmation");
        QTest::newRow("the spoiled copy alone")
            << 0
            << QStringList{QStringLiteral("08:00:00|冯诗涵|300|李老师|已打印"),
                           QStringLiteral("08:05:00|冯诗涵|300|李老师|已打印（重印）（补打作废：卡纸）")}
            << QStringLiteral("2024-03-05 已打印 1 张小票（重印不另计），合计 300")
            << QStringLiteral("这笔收费不变，当天的合计不变");
        QTest::newRow("the fee") << 1
                                 << QStringList{QStringLiteral("08:00:00|冯诗涵|300|李老师|已打印（作废：卡纸）"),
                                                QStringLiteral("08:05:00|冯诗涵|300|李老师|已打印（重印）（作废：卡纸）")}
                                 << QStringLiteral("2024-03-05 已打印 0 张小票（重印不另计），合计 0")
                                 << QStringLiteral("合计金额 300 不再计入合计");
    }

    void voidingAReprintAsksWhichIsMeant()
    {
        QFETCH(int, which);
        QFETCH(QStringList, listed);
        QFETCH(QString, total);
        QFETCH(QString, confirmation);
        JournalDesk desk;
        const qint64 first = desk.record(journalReceipt(QStringLiteral("2024-03-05T08:00:00"), QStringLiteral("冯诗涵"),
                                                        QStringLiteral("300"), QStringLiteral("李老师"),
                                                        ReceiptFate::Printed, {{QStringLiteral("学费"), QStringLiteral("300")}}));
        JournalEntry copy = journalReceipt(QStringLiteral("2024-03-05T08:05:00"), QStringLiteral("冯诗涵"),
                                           QStringLiteral("300"), QStringLiteral("李老师"), ReceiptFate::Printed,
                                           {{QStringLiteral("学费"), QStringLiteral("300")}});
        copy.reprintOf = first;
        desk.record(copy);
        JournalWindow& window = desk.open();
        window.receiptList->setFocus();
        ::key(Qt::Key_End);
        desk.dialogs.answers = {which, 0};
        Clerk reason([&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QStringLiteral("VoidReceipt") || !dialog->isActiveWindow())
                return false;
            dialog->findChild<QLineEdit*>(QStringLiteral("VoidReason"))->insert(QStringLiteral("卡纸"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            return true;
        });
        QTest::keyClick(&window, Qt::Key_V, Qt::AltModifier);
        QTRY_VERIFY(reason.done());
        QTRY_COMPARE(desk.dialogs.requests.size(), 2);
        QVERIFY2(desk.dialogs.texts().first().contains(QStringLiteral("要作废的是哪一个")),
                 qPrintable(desk.dialogs.texts().first()));
        QVERIFY2(desk.dialogs.texts().last().contains(confirmation), qPrintable(desk.dialogs.texts().last()));
        QTRY_COMPARE(rows(*window.receiptList), listed);
        QCOMPARE(window.dayTotalLabel->text(), total);
        // The chosen copy says by its number which it is, and who voided what, in full, with the time of a
        // fee's void.
        const QTreeWidgetItem* chosen = window.receiptList->currentItem();
        QCOMPARE(chosen->text(0),
                 desk.journal([](Journal& journal) { return receiptNumber(journal.entry(2)); }));
        const QString detail = window.voidLabel->text();
        QVERIFY2(detail.contains(QStringLiteral("：卡纸（%1").arg(deskLogin())), qPrintable(detail));
        QCOMPARE(detail.contains(QStringLiteral(" 于 ")), which == 1);
        QCOMPARE(chosen->toolTip(5), detail);
    }

    // Alt+V voids the chosen receipt: the reason is required, the clerk confirms, and the receipt stays
    // listed, struck through with its reason, out of the day's total, never to be reprinted; a clerk who does
    // not confirm voids nothing.
    void voidingByKeyboard()
    {
        JournalDesk desk;
        desk.addTwoDays();
        JournalWindow& window = desk.open();
        window.receiptList->setFocus();
        key(Qt::Key_Home);
        QCOMPARE(currentRow(*window.receiptList), kMarch5[0]);
        bool okWhileEmpty = true;
        const auto giveReason = [&](const QString& reason) {
            return Clerk([&, reason] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!dialog || dialog->objectName() != QStringLiteral("VoidReceipt") ||
                    !dialog->isActiveWindow())
                    return false;
                okWhileEmpty =
                    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
                // Chinese comes through the input method, not as key presses.
                dialog->findChild<QLineEdit*>(QStringLiteral("VoidReason"))->insert(reason);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                return true;
            });
        };
        {
            desk.dialogs.answers = {1}; // 取消
            Clerk reason = giveReason(QStringLiteral("收错了"));
            QTest::keyClick(&window, Qt::Key_V, Qt::AltModifier);
            QTRY_VERIFY(reason.done());
            QTRY_COMPARE(desk.dialogs.requests.size(), 1);
            QVERIFY(!okWhileEmpty);
            QCOMPARE(currentRow(*window.receiptList), kMarch5[0]);
        }
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        desk.dialogs.answers = {0}; // 作废
        Clerk reason = giveReason(QStringLiteral("重复收费"));
        QTest::keyClick(&window, Qt::Key_V, Qt::AltModifier);
        QTRY_VERIFY(reason.done());
        QTRY_COMPARE(desk.dialogs.requests.size(), 2);
        QVERIFY2(desk.dialogs.texts().last().contains(QStringLiteral("作废原因：重复收费")),
                 qPrintable(desk.dialogs.texts().last()));
        QCOMPARE(currentRow(*window.receiptList), kMarch5[0] + QStringLiteral("（作废：重复收费）"));
        QVERIFY(window.receiptList->currentItem()->font(1).strikeOut());
        QVERIFY(!window.reprintButton->isEnabled());
        QVERIFY(!window.voidButton->isEnabled());
        QVERIFY(!window.picture->picture().isNull());
        const JournalEntry voided = desk.journal([&](Journal& j) { return j.entry(window.chosenReceipt()); });
        QCOMPARE(voided.voidReason, QStringLiteral("重复收费"));
        QCOMPARE(voided.voidedBy, deskLogin());
        QCOMPARE(voided.voidedAt, desk.clock);
        QVERIFY2(window.dayTotalLabel->text().startsWith(QStringLiteral("2024-03-05 已打印 1 张小票")),
                 qPrintable(window.dayTotalLabel->text()));
    }

    // The chosen receipt is shown as the paper shows it, drawn by the print path from what the journal holds,
    // and saved as that picture; a receipt never handed over whole came out of no printer and shows none.
    void theChosenReceiptIsShownAndSavedAsPrinted()
    {
        JournalDesk desk;
        desk.addTwoDays();
        desk.addNeverHandedOver(QStringLiteral("2024-03-05T14:00:00"), QStringLiteral("钱多多"),
                                QStringLiteral("9"));
        JournalWindow& window = desk.open();
        window.receiptList->setFocus();
        key(Qt::Key_Home);
        const qint64 first = window.chosenReceipt();
        const QImage printed =
            desk.journal([&](Journal& journal) { return receiptPictureOf(journal.entry(first)); });
        QCOMPARE(window.picture->picture(), printed);
        QCOMPARE(printed.width(), 384);
        QVERIFY(window.savePictureButton->isEnabled());

        const QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("小票.png"));
        QVERIFY(window.writePicture(path));
        QCOMPARE(QImage(path).convertToFormat(QImage::Format_Grayscale8),
                 printed.convertToFormat(QImage::Format_Grayscale8));
        QVERIFY(!window.writePicture(QDir(folder.path()).filePath(QStringLiteral("没有/小票.png"))));
        QCOMPARE(desk.errors().size(), 1);
        QVERIFY2(desk.errors().first().startsWith(QStringLiteral("提示：小票图片没有保存，文件“")),
                 qPrintable(desk.errors().first()));

        key(Qt::Key_End);
        QCOMPARE(currentRow(*window.receiptList), QStringLiteral("14:00:00|钱多多|9|李老师|未打印"));
        QVERIFY(window.picture->picture().isNull());
        QVERIFY(!window.savePictureButton->isEnabled());
    }

    // The reprint goes through the print path as a receipt of its own, printed exactly as the first one (the
    // same drawing, so the same paper) and recorded as its reprint; a reprint of the reprint names the first.
    void reprintIsTheFirstReceiptAgain_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Alt+R") << int(Qt::Key_R) << int(Qt::AltModifier);
        QTest::newRow("Ctrl+P") << int(Qt::Key_P) << int(Qt::ControlModifier);
    }

    void reprintIsTheFirstReceiptAgain()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        JournalDesk desk;
        // The first receipt as the fee desk prints it, earlier that day.
        qint64 first = 0;
        {
            // Printed under a locale whose decimal separator is the comma: the reprint keeps its number form.
            FormatSettings comma;
            comma.decimalSeparator = QStringLiteral(",");
            const ScopedFormatSettings printedThen(comma);
            Connection connection;
            connection.setConnectionString(desk.database.connectionString());
            ReceiptPrinter printer(desk.printSystem, recordingQueueDevices(desk.printRecord));
            JournalRecorder recorder(&printer, &connection,
                                     [] { return QDateTime(QDate(2024, 3, 5), QTime(9, 7, 30)); });
            QObject::connect(&recorder, &JournalRecorder::recorded, &recorder,
                             [&](qint64 id) { first = id; });
            ReceiptFields fields =
                journalReceipt(QString(), QStringLiteral("王小明"), QStringLiteral("305,5"),
                               QStringLiteral("李老师"), ReceiptFate::Waiting, {})
                    .fields;
            fields.dateTime = QStringLiteral("2024-03-05 09:07");
            ReceiptItemList items({{QStringLiteral("学费"), QStringLiteral("300")},
                                   {QStringLiteral("餐费"), QStringLiteral("5,5")}});
            recorder.print(fields, items);
            QTRY_COMPARE(desk.journal([&](Journal& j) { return j.entry(first).fate; }), ReceiptFate::Printed);
        }
        JournalWindow& window = desk.open();
        QCOMPARE(rows(*window.receiptList),
                 QStringList{QStringLiteral("09:07:30|王小明|305,5|李老师|已打印")});

        QTest::keyClick(&window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(rows(*window.receiptList),
                     (QStringList{QStringLiteral("09:07:30|王小明|305,5|李老师|已打印"),
                                  QStringLiteral("17:00:00|王小明|305,5|李老师|已打印（重印）")}));
        QVERIFY2(desk.dialogs.requests.isEmpty(), qPrintable(desk.dialogs.texts().join(u'\n')));
        QCOMPARE(window.dayTotalLabel->text(),
                 QStringLiteral("2024-03-05 已打印 1 张小票（重印不另计），合计 305.5"));
        const auto submitted = desk.printSystem->read([](RecordingPrintSystem& s) { return s.submitted; });
        QCOMPARE(submitted.size(), 2);
        const auto day = desk.journal([](Journal& j) { return j.day(QDate(2024, 3, 5)); });
        QCOMPARE(day.size(), 2);
        const JournalEntry firstEntry = desk.journal([&](Journal& j) { return j.entry(first); });
        // The same paper, but for the copy's mark with the first receipt's number on the first feed line.
        const QString mark = QStringLiteral("补打 · 原小票 ") + receiptNumber(firstEntry);
        QVERIFY(QString::fromUtf8(submitted[1].bytes).contains(mark));
        QCOMPARE(QString::fromUtf8(submitted[1].bytes).replace(mark, QStringLiteral(".")),
                 QString::fromUtf8(submitted[0].bytes));
        const JournalEntry reprint = desk.journal([&](Journal& j) { return j.entry(day[1].id); });
        QCOMPARE(reprint.reprintOf, first);
        QCOMPARE(reprint.fields.dateTime, firstEntry.fields.dateTime);
        QCOMPARE(reprint.fields.student, firstEntry.fields.student);
        QCOMPARE(reprint.items, firstEntry.items);
        QCOMPARE(reprint.decimalSeparator, QStringLiteral(","));
        // Its rows are the first's but for the time and the numbers that tell them apart.
        JournalEntry numberedAsFirst = reprint;
        numberedAsFirst.id = firstEntry.id;
        numberedAsFirst.number = firstEntry.number;
        numberedAsFirst.reprintOf = 0;
        numberedAsFirst.reprintNumber.clear();
        QCOMPARE(journalCsv({numberedAsFirst}), journalCsv({firstEntry}).replace("09:07:30", "17:00:00"));

        // The reprint chosen and printed again: a reprint of the first receipt, not of the reprint.
        window.receiptList->setFocus();
        ::key(Qt::Key_End);
        QTest::keyClick(&window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(window.receiptList->topLevelItemCount(), 3);
        const auto third = desk.journal([](Journal& j) { return j.day(QDate(2024, 3, 5)); });
        QCOMPARE(third[2].reprintOf, first);
        QCOMPARE(currentRow(*window.receiptList),
                 QStringLiteral("17:00:00|王小明|305,5|李老师|已打印（重印）"));
    }

    // What the print system says about a reprint reaches the clerk as it does in the fee desk's window, and
    // the journal keeps the reprint with its fate.
    void reprintThatDoesNotPrint_data()
    {
        QTest::addColumn<QString>("queueFailure"); // refused at once
        QTest::addColumn<int>("jobState");         // else the job's state in the print system
        QTest::addColumn<int>("answer");           // to a question box
        QTest::addColumn<QString>("fate");
        QTest::addColumn<int>("boxIcon");
        QTest::newRow("queue refuses")
            << QStringLiteral("提示：打印机“POS58”不接受打印任务，小票没有打印!") << 0 << 0
            << QStringLiteral("未打印（重印）") << int(MessageBoxRequest::Icon::Error);
        QTest::newRow("job aborted") << QString() << int(JobStatus::State::Aborted) << 0
                                     << QStringLiteral("未打印（重印）")
                                     << int(MessageBoxRequest::Icon::Error);
        QTest::newRow("job held, clerk cancels")
            << QString() << int(JobStatus::State::Held) << 1 << QStringLiteral("已取消（重印）")
            << int(MessageBoxRequest::Icon::Question);
    }

    void reprintThatDoesNotPrint()
    {
        QFETCH(QString, queueFailure);
        QFETCH(int, jobState);
        QFETCH(int, answer);
        QFETCH(QString, fate);
        QFETCH(int, boxIcon);
        JournalDesk desk;
        desk.addTwoDays();
        desk.printSystem->change([&](RecordingPrintSystem& s) {
            if (!queueFailure.isEmpty())
                s.queueFailure = queueFailure;
            else
                s.status.state = JobStatus::State(jobState);
        });
        desk.dialogs.answers = {answer};
        JournalWindow& window = desk.open();
        window.reprintButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(!desk.dialogs.requests.isEmpty(), 15000);
        QCOMPARE(int(desk.dialogs.requests.first().icon), boxIcon);
        if (!queueFailure.isEmpty())
            QCOMPARE(desk.dialogs.requests.first().text, queueFailure);
        QTRY_COMPARE_WITH_TIMEOUT(rows(*window.receiptList).value(5),
                                  QStringLiteral("17:00:00|王小明|305.5|李老师|") + fate, 15000);
    }

    // A receipt refused before it was handed over whole has not all its lines in the journal: no reprint.
    void aReceiptNeverHandedOverIsNotReprinted()
    {
        JournalDesk desk;
        desk.addNeverHandedOver(QStringLiteral("2024-03-05T09:00:00"), QStringLiteral("王小明"),
                                QStringLiteral("300"));
        JournalWindow& window = desk.open();
        QCOMPARE(rows(*window.receiptList), QStringList{QStringLiteral("09:00:00|王小明|300|李老师|未打印")});
        QVERIFY(!window.reprintButton->isEnabled());
        window.receiptList->setFocus();
        QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
        QTest::qWait(200);
        QCOMPARE(desk.printSystem->read([](RecordingPrintSystem& s) { return s.submitted.size(); }), 0);
        QCOMPARE(window.receiptList->topLevelItemCount(), 1);
    }

    // A desk without its data file still gets the window, with the fee desk's box, and nothing claims the
    // day had no receipts; a journal never written shows empty lists, no box, and a day of none.
    void withoutJournal_data()
    {
        QTest::addColumn<bool>("removeDatabase");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("total");
        QTest::newRow("no data.mdb") << true << QStringList{QStringLiteral("提示：数据库连接出错！")}
                                     << QStringLiteral("2024-03-05 的收费记录读不出来");
        QTest::newRow("journal never written")
            << false << QStringList() << QStringLiteral("2024-03-05 已打印 0 张小票（重印不另计），合计 0");
    }

    void withoutJournal()
    {
        QFETCH(bool, removeDatabase);
        QFETCH(QStringList, boxes);
        QFETCH(QString, total);
        JournalDesk desk;
        if (removeDatabase)
            QVERIFY(QFile::remove(desk.database.path()));
        JournalWindow& window = desk.open();
        QCOMPARE(desk.dialogs.texts(), boxes);
        QVERIFY(window.isVisible());
        QCOMPARE(window.receiptList->topLevelItemCount(), 0);
        QCOMPARE(window.itemList->topLevelItemCount(), 0);
        QVERIFY(!window.reprintButton->isEnabled());
        QCOMPARE(window.dayTotalLabel->text(), total);
    }

    // The window follows the journal: a receipt recorded by another program and a fate learned later show
    // without a key; F5 reads the day again at once.
    void followsReceiptsWrittenElsewhere()
    {
        JournalDesk desk;
        desk.addTwoDays();
        JournalWindow& window = desk.open();
        QCOMPARE(rows(*window.receiptList), kMarch5);
        const qint64 added =
            desk.record(journalReceipt(QStringLiteral("2024-03-05T16:00:00"), QStringLiteral("钱七"),
                                       QStringLiteral("30"), QStringLiteral("张老师"), ReceiptFate::Waiting,
                                       {{QStringLiteral("书费"), QStringLiteral("30")}}));
        QTRY_COMPARE_WITH_TIMEOUT(rows(*window.receiptList),
                                  kMarch5 + QStringList{QStringLiteral("16:00:00|钱七|30|张老师|等待中")},
                                  2500);
        QCOMPARE(currentRow(*window.receiptList), QStringLiteral("09:07:30|王小明|305.5|李老师|已打印"));
        desk.journal([&](Journal& j) {
            j.setFate(added, ReceiptFate::Printed);
            return 0;
        });
        QTRY_COMPARE_WITH_TIMEOUT(window.dayTotalLabel->text(),
                                  QStringLiteral("2024-03-05 已打印 3 张小票（重印不另计），合计 347.5"),
                                  2500);

        desk.record(journalReceipt(QStringLiteral("2024-03-05T16:30:00"), QStringLiteral("孙八"),
                                   QStringLiteral("1"), QStringLiteral("张老师"), ReceiptFate::Printed, {}));
        window.receiptList->setFocus();
        QTest::keyClick(window.receiptList, Qt::Key_F5);
        QCOMPARE(rows(*window.receiptList).size(), kMarch5.size() + 2);
        QVERIFY(desk.dialogs.requests.isEmpty());
    }

    // Ctrl+E asks for the days (the chosen day by default) and the file, and writes those days' CSV there.
    void exportByKeyboard()
    {
        JournalDesk desk;
        desk.addTwoDays();
        JournalWindow& window = desk.open();
        const QTemporaryDir folder;
        // The name offered for the days chosen, in the folder the clerk goes to.
        const QString path =
            QDir(folder.path()).filePath(QStringLiteral("收费记录-2024-03-04-2024-03-05.csv"));
        QDate offeredFirst;
        Clerk days([&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QStringLiteral("ExportDays") || !dialog->isActiveWindow())
                return false;
            auto* firstDay = dialog->findChild<QDateEdit*>(QStringLiteral("FirstDay"));
            offeredFirst = firstDay->date();
            firstDay->setDate(QDate(2024, 3, 4));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            return true;
        });
        Clerk file([&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isActiveWindow())
                return false;
            dialog->setDirectory(folder.path());
            static_cast<QDialog*>(dialog)->accept();
            return true;
        });
        QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
        QVERIFY(days.done());
        QVERIFY(file.done());
        QCOMPARE(offeredFirst, QDate(2024, 3, 5));
        QFile written(path);
        QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(desk.dialogs.texts().join(u'\n')));
        QCOMPARE(written.readAll(), journalCsv(desk.journal([](Journal& j) {
                     return j.between(QDate(2024, 3, 4), QDate(2024, 3, 5));
                 })));
        QCOMPARE(desk.dialogs.texts(),
                 QStringList{QStringLiteral("收费记录已导出到“%1”。").arg(QDir::toNativeSeparators(path))});
    }

    // A file that cannot be written is told, with its name and the reason, and nothing is left half written.
    void exportThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("name"); // within a scratch folder
        QTest::newRow("folder missing") << QStringLiteral("missing/day.csv");
        QTest::newRow("a folder of that name") << QStringLiteral("taken");
    }

    void exportThatCannotBeWritten()
    {
        QFETCH(QString, name);
        JournalDesk desk;
        desk.addTwoDays();
        JournalWindow& window = desk.open();
        const QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("taken")));
        const QString path = QDir(folder.path()).filePath(name);
        QVERIFY(!window.writeExport(QDate(2024, 3, 5), QDate(2024, 3, 5), path));
        QCOMPARE(desk.errors().size(), 1);
        QVERIFY2(desk.errors().first().startsWith(QStringLiteral("提示：收费记录没有导出，文件“%1”写不进去：")
                                                      .arg(QDir::toNativeSeparators(path))),
                 qPrintable(desk.errors().first()));
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"taken"});
    }
};

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    JournalWindowTest test;
    return app.run(test, argc, argv);
}

#include "journal_window_test.moc"
