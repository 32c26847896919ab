// A stand-in clerk that Qt loads into the installed program (QT_QPA_GENERIC_PLUGINS=receiptclerk), so the
// install tests drive the real executable as it lies in its install folder. With RECEIPT_CLERK_ROW set to
// "品名|金额" it types a student and that fee item into the window and saves the row with Tab, as a clerk
// does. With RECEIPT_CLERK_PRINT set to a student's name it then types that name and clicks the print
// button, and for RECEIPT_CLERK_WAIT_MS (3000) writes the text of every box shown and answers it with Esc
// (which waits for a receipt the printer holds). Either way it then writes the program's path and every
// grid row to standard output, each line beginning with "clerk:", keeps a picture of the window where
// RECEIPT_CLERK_PICTURE names, and closes the window, which ends the program. RECEIPT_CLERK_BEFORE_PRINT and
// RECEIPT_CLERK_AFTER_PRINT name shell commands run just before the print and after its wait (a server
// stopped and started again); after the second the clerk also clicks the total button and writes the total.
// In the journal program it writes the day's receipts and total instead, after RECEIPT_CLERK_WAIT_MS (500)
// with the window open. A message box at start-up ends the program at once with exit code 3, after writing
// its text. Last it writes the longest time the program's event loop did not take its turn while the clerk
// worked ("longest pause N ms"): how long the window did not answer.
#include "tests/support/LongestPause.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>

namespace {

void say(const QString& line)
{
    std::printf("clerk: %s\n", qPrintable(line));
    std::fflush(stdout);
}

void type(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(QApplication::focusWidget(), char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
}

void press(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

class Clerk : public QObject
{
public:
    Clerk()
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &Clerk::look);
        m_timer.start();
    }

private:
    void look()
    {
        if (QWidget* box = QApplication::activeModalWidget()) {
            const auto* message = qobject_cast<QMessageBox*>(box);
            say(QStringLiteral("box %1: %2").arg(box->windowTitle(), message ? message->text() : QString()));
            std::_Exit(3);
        }
        QWidget* window = nullptr;
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            if ((candidate->objectName() == QLatin1String("FormMain") ||
                 candidate->objectName() == QLatin1String("JournalWindow")) &&
                candidate->isVisible())
                window = candidate;
        }
        if (!window)
            return;
        // A window still being shown (its first lists read from a server, the event loop running meanwhile)
        // is asked to become active and looked at again at the next turn, as a clerk waits for it.
        if (!window->isActiveWindow()) {
            window->activateWindow();
            return;
        }
        m_timer.stop();
        LongestPause pause;
        if (window->objectName() == QLatin1String("JournalWindow"))
            readJournal(*window);
        else
            work(*window);
        say(QStringLiteral("longest pause %1 ms").arg(pause.longest()));
    }

    // Every box shown while the receipt is printed: its text, then Esc.
    static void answerBoxes(QObject* parent)
    {
        auto* timer = new QTimer(parent);
        auto* answered = new QPointer<QWidget>;
        QObject::connect(timer, &QTimer::destroyed, [answered] { delete answered; });
        QObject::connect(timer, &QTimer::timeout, [answered] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || box == answered->data() || !box->isVisible())
                return;
            *answered = box;
            const auto* message = qobject_cast<QMessageBox*>(box);
            say(QStringLiteral("box %1: %2").arg(box->windowTitle(), message ? message->text() : QString()));
            QTimer::singleShot(300, box, [box] { QTest::keyClick(box, Qt::Key_Escape); });
        });
        timer->start(100);
    }

    static void keepPicture(QWidget& window)
    {
        const QString picture = qEnvironmentVariable("RECEIPT_CLERK_PICTURE");
        if (!picture.isEmpty() && !window.grab().save(picture))
            say(QStringLiteral("cannot keep the picture in ") + picture);
    }

    static void readJournal(QWidget& window)
    {
        say(QStringLiteral("program %1").arg(QCoreApplication::applicationFilePath()));
        // Left open that long (RECEIPT_CLERK_WAIT_MS), as a bursar's window is while the desk prints.
        QTest::qWait(qEnvironmentVariableIsSet("RECEIPT_CLERK_WAIT_MS")
                         ? qEnvironmentVariableIntValue("RECEIPT_CLERK_WAIT_MS")
                         : 500);
        const auto* receipts = window.findChild<QTreeWidget*>(QStringLiteral("ReceiptList"));
        for (int r = 0; receipts && r < receipts->topLevelItemCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < receipts->columnCount(); ++c)
                cells << receipts->topLevelItem(r)->text(c);
            say(QStringLiteral("receipt ") + cells.join(QLatin1Char('|')));
        }
        if (const auto* total = window.findChild<QLabel*>(QStringLiteral("DayTotal")))
            say(QStringLiteral("total ") + total->text());
        keepPicture(window);
        window.close();
    }

    // Runs the shell command the variable names, if any; whether there was one.
    static bool runCommand(const char* variable)
    {
        const QString command = qEnvironmentVariable(variable);
        if (command.isEmpty())
            return false;
        say(QStringLiteral("ran %1: exit %2")
                .arg(QString::fromLatin1(variable))
                .arg(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command})));
        return true;
    }

    static void work(QWidget& window)
    {
        say(QStringLiteral("program %1").arg(QCoreApplication::applicationFilePath()));
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            say(QStringLiteral("the window did not become active"));
        const QString row = qEnvironmentVariable("RECEIPT_CLERK_ROW");
        if (!row.isEmpty()) {
            window.findChild<QWidget*>(QStringLiteral("FlatEdit9"))->setFocus();
            type(QStringLiteral("王小明"));
            press(Qt::Key_Return); // the student field hands the focus to the grid
            type(row.section(QLatin1Char('|'), 0, 0));
            press(Qt::Key_Return);
            type(row.section(QLatin1Char('|'), 1));
            press(Qt::Key_Tab); // saves the row and opens a new one
        }
        const QString student = qEnvironmentVariable("RECEIPT_CLERK_PRINT");
        if (!student.isEmpty()) {
            runCommand("RECEIPT_CLERK_BEFORE_PRINT");
            answerBoxes(&window);
            window.findChild<QWidget*>(QStringLiteral("FlatEdit9"))->setFocus();
            type(student);
            QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("FlatSpeedButton2")), Qt::LeftButton);
            bool waitSet = false;
            const int waitMs = qEnvironmentVariableIntValue("RECEIPT_CLERK_WAIT_MS", &waitSet);
            QTest::qWait(waitSet ? waitMs : 3000);
            if (runCommand("RECEIPT_CLERK_AFTER_PRINT")) {
                QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("FlatSpeedButton5")),
                                  Qt::LeftButton);
                QTest::qWait(500);
                say(QStringLiteral("total ") +
                    window.findChild<QLineEdit*>(QStringLiteral("FlatEdit6"))->text());
            }
        }
        const QAbstractItemModel* model =
            window.findChild<QAbstractItemView*>(QStringLiteral("DBGrid1"))->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->index(r, c).data().toString();
            say(QStringLiteral("row ") + cells.join(QLatin1Char('|')));
        }
        keepPicture(window);
        window.close();
    }

    QTimer m_timer;
};

} // namespace

class ClerkPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "clerk.json")

public:
    QObject* create(const QString&, const QString&) override { return new Clerk; }
};

#include "ClerkPlugin.moc"
