// The window with receipt.conf beside it: it works on the server's list instead of data.mdb, two desks
// share that list without overwriting each other, a server that is down still lets the window come up, and
// a server that restarts or is away for a while costs no receipt's record and no restart of the desk.

#include "app/JournalWindow.h"
#include "app/UnitMain.h"
#include "journal/Journal.h"
#include "journal/JournalRecorder.h"
#include "store/DatabaseServer.h"
#include "store/Dataset.h"
#include "store/Postgres.h"
#include "store/StoreErrors.h"
#include "tests/support/LongestPause.h"
#include "tests/support/PgSandbox.h"
#include "tests/support/ServerRelay.h"
#include "tests/support/TestApplication.h"
#include "tests/support/WindowFixture.h"
#include "text/Failure.h"
#include "widgets/DBGrid.h"
#include "widgets/FlatEdit.h"
#include "widgets/FlatSpeedButton.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {
const QString kConnectionBox = QStringLiteral("提示：数据库连接出错！");
// The error box ends a text without a stop with one.
const QString awayBox = serverAwayText() + u'.';

// The list as the window's item query holds it, "品名|金额" a row.
QStringList listed(TFormMain& form)
{
    Dataset& items = *form.ADOQuery1;
    QStringList rows;
    for (items.first(); !items.eof(); items.next())
        rows.append(items.fieldByName(QStringLiteral("品名")).asString() + QLatin1Char('|') +
                    items.fieldByName(QStringLiteral("金额")).asString());
    return rows;
}

void writeConfText(const WindowFixture& fixture, const QByteArray& text)
{
    QFile conf(QFileInfo(fixture.executablePath()).dir().filePath(QStringLiteral("receipt.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(text);
}

void printFor(TFormMain& form, const QString& student)
{
    form.FlatEdit9->setText(student);
    QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
}

void appendItem(TFormMain& form, const QString& name, const QString& amount)
{
    Dataset& items = *form.ADOQuery1;
    items.append();
    items.fieldByName(QStringLiteral("品名")).setAsString(name);
    items.fieldByName(QStringLiteral("金额")).setAsString(amount);
    items.post();
}
} // namespace

class ServerWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each case keeps its outbox in a data folder of its own.
        m_data = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", m_data->path().toUtf8());
        makeTables();
    }

    // A case that failed with its server stopped leaves it running for the next.
    void cleanup() { m_server.startServer(); }

    void aServerThatIsDownStillBringsUpTheWindow()
    {
        WindowFixture fixture;
        QTemporaryDir nowhere;
        fixture.useServer(QStringLiteral("postgresql://desk@/receipt?host=") + nowhere.path());
        const QByteArray file = fileBytes(fixture);
        TFormMain& form = fixture.open();

        const QStringList texts = fixture.dialogs.texts();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.at(0), kConnectionBox);
        QVERIFY2(texts.at(1).startsWith(QStringLiteral("connection to server on socket")),
                 qPrintable(texts.at(1)));
        QVERIFY(form.isVisible());
        QCOMPARE(form.DBGrid1->model()->rowCount(), 0);
        QCOMPARE(fileBytes(fixture),
                 file); // the desk's data.mdb is not the list while receipt.conf names a server
    }

    void aReceiptConfThatCannotBeReadOpensNoDatabase()
    {
        WindowFixture fixture;
        writeConfText(fixture, "[Database]\nserver=" + m_server.uri().toUtf8() + '\n');
        const QByteArray file = fileBytes(fixture);
        TFormMain& form = fixture.open();
        const QString conf =
            QFileInfo(fixture.executablePath()).dir().filePath(QStringLiteral("receipt.conf"));
        QCOMPARE(fixture.dialogs.texts(),
                 (QStringList{
                     kConnectionBox,
                     conf + QStringLiteral(
                                " 第 1 行：不认识的小节 [Database]，这里只能写 [database] 或 [receipt].")}));
        QVERIFY(!form.ADOQuery1->isOpen());
        printFor(form, QStringLiteral("王芳"));
        QCOMPARE(fileBytes(fixture), file); // neither the list nor the journal went into data.mdb
    }

    // The server is updated (stopped and started) while the desk stands idle: the next receipt is printed
    // and recorded once, with no box, and the list is the server's.
    void aServerRestartedWhileTheDeskIsIdleCostsNothing()
    {
        WindowFixture fixture;
        fixture.useServer(m_server.uri());
        TFormMain& form = fixture.open();
        appendItem(form, QStringLiteral("学费"), QStringLiteral("300"));
        m_server.stopServer();
        m_server.startServer();
        printFor(form, QStringLiteral("王芳"));
        QCOMPARE(fixture.dialogs.texts(), QStringList());
        QCOMPARE(form.FlatEdit9->text(), QString());
        QCOMPARE(listed(form), QStringList{QStringLiteral("学费|300")});
        QTRY_COMPARE(journalShows(), QStringList{QStringLiteral("王芳|已打印|学费 300")});
        QVERIFY(form.close());
        QCOMPARE(fixture.dialogs.texts(), QStringList());
    }

    // The server is down while the clerk prints: the receipts print from the list on screen, the clerk is
    // told once that the records wait on the desk, and once the server is back the window works without a
    // restart and the journal holds each receipt once, in order, with its fate.
    void receiptsPrintedWhileTheServerIsDownAreRecordedOnceItIsBack()
    {
        WindowFixture fixture;
        fixture.useServer(m_server.uri());
        TFormMain& form = fixture.open();
        appendItem(form, QStringLiteral("学费"), QStringLiteral("300"));
        m_server.stopServer();
        printFor(form, QStringLiteral("王芳"));
        QTRY_COMPARE(fixture.dialogs.texts(), QStringList{awayBox});
        QCOMPARE(form.FlatEdit9->text(), QString());
        QCOMPARE(listed(form), QStringList{QStringLiteral("学费|300")});
        QTest::qWait(300); // the fate learned while away is kept too
        printFor(form, QStringLiteral("李乐乐"));
        QTest::qWait(300);
        QCOMPARE(fixture.dialogs.texts(), QStringList{awayBox});

        m_server.startServer();
        QTest::mouseClick(form.FlatSpeedButton5, Qt::LeftButton);
        QCOMPARE(form.FlatEdit6->text(), QStringLiteral("300"));
        printFor(form, QStringLiteral("张小明"));
        QCOMPARE(fixture.dialogs.texts(), QStringList{awayBox});
        QTRY_COMPARE(journalShows(), (QStringList{QStringLiteral("王芳|已打印|学费 300"),
                                                  QStringLiteral("李乐乐|已打印|学费 300"),
                                                  QStringLiteral("张小明|已打印|学费 300")}));
    }

    // A receipt the server's journal refuses for good (here a rule it holds that the receipt breaks) is set
    // aside on the desk with the records after it, which the server takes only after it: the clerk is told how
    // many and why whenever more are set aside, and the journal window says so and sends them again, in their
    // order, once the rule is mended.
    void aReceiptTheServerRefusesForGoodIsSetAsideWithTheRecordsAfterIt()
    {
        WindowFixture fixture;
        fixture.useServer(m_server.uri());
        TFormMain& form = fixture.open();
        appendItem(form, QStringLiteral("学费"), QStringLiteral("300"));
        PostgresDatabase admin(m_server.uri());
        Journal(admin).make();
        admin.execute(QStringLiteral("ALTER TABLE receipt_journal ADD CONSTRAINT not_wang "
                                     "CHECK (student <> '王芳')"));
        // Told again whenever more are set aside: the receipt and its hand-over go together, its fate may follow
        // in a send of its own.
        const auto lastTold = [&] {
            return fixture.dialogs.texts().isEmpty() ? QString() : fixture.dialogs.texts().last();
        };
        printFor(form, QStringLiteral("王芳"));
        // The receipt, its hand-over and its fate.
        QTRY_VERIFY2(lastTold().startsWith(QStringLiteral("提示：数据库服务器不肯收下 3 条收费记录")),
                     qPrintable(lastTold()));
        QVERIFY2(lastTold().contains(QStringLiteral("not_wang")), qPrintable(lastTold()));
        fixture.clock = fixture.clock.addSecs(60);
        printFor(form, QStringLiteral("李乐乐"));
        QTRY_VERIFY2(lastTold().startsWith(QStringLiteral("提示：数据库服务器不肯收下 6 条收费记录")),
                     qPrintable(lastTold()));
        const qsizetype told = fixture.dialogs.texts().size();
        QCOMPARE(journalShows(), QStringList());

        JournalWindow window(fixture.journalServices());
        QVERIFY(!window.setAsideNotice->isHidden());
        QVERIFY(window.setAsideNotice->text().contains(QStringLiteral("not_wang")));
        admin.execute(QStringLiteral("ALTER TABLE receipt_journal DROP CONSTRAINT not_wang"));
        QTest::mouseClick(window.sendAgainButton, Qt::LeftButton);
        QVERIFY(window.setAsideNotice->isHidden());
        QVERIFY(window.sendAgainButton->isHidden());
        QTRY_COMPARE(journalShows(), (QStringList{QStringLiteral("王芳|已打印|学费 300"),
                                                  QStringLiteral("李乐乐|已打印|学费 300")}));
        QCOMPARE(fixture.dialogs.texts().size(), told);
    }

    // The journal window open while the server goes away keeps the day it read last and says it is not
    // current; it asks the server again only after a while, longer each time, and says nothing more once it
    // reads again.
    void theJournalWindowKeepsTheDayItReadWhileTheServerIsAway()
    {
        WindowFixture fixture;
        fixture.useServer(m_server.uri());
        TFormMain& form = fixture.open();
        appendItem(form, QStringLiteral("学费"), QStringLiteral("300"));
        printFor(form, QStringLiteral("王芳"));
        QTRY_COMPARE(journalShows(), QStringList{QStringLiteral("王芳|已打印|学费 300")});
        JournalWindow window(fixture.journalServices());
        QCOMPARE(window.receiptList->topLevelItemCount(), 1);
        QVERIFY(window.staleNotice->isHidden());

        m_server.stopServer();
        QTRY_VERIFY(!window.staleNotice->isHidden());
        QVERIFY2(window.staleNotice->text().contains(QStringLiteral("09:07:30")),
                 qPrintable(window.staleNotice->text()));
        QCOMPARE(window.receiptList->topLevelItemCount(), 1);
        m_server.startServer();
        QTest::qWait(1500);
        QVERIFY2(!window.staleNotice->isHidden(), "not asked again before its time");
        fixture.clock = fixture.clock.addSecs(2);
        QTRY_VERIFY(window.staleNotice->isHidden());
        QCOMPARE(window.receiptList->topLevelItemCount(), 1);
        QCOMPARE(fixture.dialogs.texts(), QStringList());
    }

    // While the server does not answer, the window's timers ask it again only once their back-off has passed
    // by the window's clock (15 s after the first failed try, 30 s after the second), not at each tick; once
    // a try succeeds they are back to their pace.
    void theWindowsTimersBackOffWhileTheServerIsAway()
    {
        WindowFixture fixture;
        fixture.useServer(m_server.uri());
        TFormMain& form = fixture.open();
        appendItem(form, QStringLiteral("学费"), QStringLiteral("300"));
        const auto tick = [&form] {
            for (const char* name : {"outboxTimer", "followTimer", "listsTimer"}) {
                auto* timer = form.findChild<QTimer*>(QLatin1String(name));
                QVERIFY2(timer, name);
                QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
            }
        };
        // A timer's try is answered later, the window never waiting for it.
        const auto after = [&](int seconds) {
            fixture.clock = fixture.clock.addSecs(seconds);
            tick();
            QTest::qWait(300);
        };

        m_server.stopServer();
        printFor(form, QStringLiteral("王芳")); // its record kept on the desk: the first failed try
        QTRY_COMPARE(fixture.dialogs.texts(), QStringList{awayBox});
        QTest::qWait(300); // its fate, learned meanwhile, is kept too
        m_server.startServer();
        after(0);
        after(14);
        QCOMPARE(journalShows(), QStringList());
        after(1);
        QTRY_COMPARE(journalShows(), QStringList{QStringLiteral("王芳|已打印|学费 300")});

        m_server.stopServer();
        printFor(form, QStringLiteral("李乐乐"));
        QTest::qWait(300);
        after(15); // the second failed try
        m_server.startServer();
        after(15);
        after(14);
        QCOMPARE(journalShows(), QStringList{QStringLiteral("王芳|已打印|学费 300")});
        after(1);
        QTRY_COMPARE(journalShows(), (QStringList{QStringLiteral("王芳|已打印|学费 300"),
                                                  QStringLiteral("李乐乐|已打印|学费 300")}));
    }

    // A desk started while the server is down reads its lists once the server answers, without a restart.
    void aWindowStartedWithoutItsServerComesBack()
    {
        m_server.stopServer();
        WindowFixture fixture;
        fixture.useServer(m_server.uri());
        TFormMain& form = fixture.open();
        QCOMPARE(fixture.dialogs.texts().value(0), kConnectionBox);
        m_server.startServer();
        const qsizetype boxes = fixture.dialogs.texts().size();
        QTest::mouseClick(form.FlatSpeedButton5, Qt::LeftButton);
        QCOMPARE(fixture.dialogs.texts().size(), boxes);
        QVERIFY(form.ADOQuery1->isOpen());
        QCOMPARE(form.FlatEdit7->text(), QStringLiteral("QQ:80099999"));
        appendItem(form, QStringLiteral("学费"), QStringLiteral("300"));
        QCOMPARE(listed(form), QStringList{QStringLiteral("学费|300")});
    }

    void twoDesksShareTheServersListAndAStaleChangeIsRefused()
    {
        WindowFixture first;
        WindowFixture second;
        first.useServer(m_server.uri());
        second.useServer(m_server.uri());
        TFormMain& a = first.open();
        TFormMain& b = second.open();
        QCOMPARE(first.dialogs.texts(), QStringList());
        QCOMPARE(a.FlatEdit7->text(), QStringLiteral("QQ:80099999")); // the server's remarks, not the file's

        appendItem(a, QStringLiteral("学费"), QStringLiteral("300"));
        QCOMPARE(listed(b), QStringList());
        QVERIFY(b.close()); // closing reads the list again
        QCOMPARE(listed(b), QStringList{QStringLiteral("学费|300")});

        b.ADOQuery1->first();
        b.ADOQuery1->edit();
        b.ADOQuery1->fieldByName(QStringLiteral("金额")).setAsString(QStringLiteral("320"));
        b.ADOQuery1->post();

        a.ADOQuery1->first();
        a.ADOQuery1->edit();
        a.ADOQuery1->fieldByName(QStringLiteral("金额")).setAsString(QStringLiteral("350"));
        QString refused;
        try {
            a.ADOQuery1->post();
        } catch (const Failure& failure) {
            refused = failure.message();
        }
        QCOMPARE(refused, QStringLiteral("Row cannot be located for updating. Some values may have been "
                                         "changed since it was last read"));
        QVERIFY(a.close());
        QCOMPARE(listed(a), QStringList{QStringLiteral("学费|320")});
    }

    // The network between the desk and its server goes silent, as a pulled cable: nothing answers and
    // nothing is refused. The clerk prints and saves a row while the journal window is open: the window's
    // thread goes on answering all along, each action is told within its deadline what became of it, and
    // once the cable is back the row is saved once and the receipt reaches the journal once.
    void aSilentNetworkNeverHoldsUpTheWindow()
    {
        ServerRelay cable(m_server.socketPath());
        WindowFixture fixture;
        fixture.useServer(cable.uri());
        TFormMain& form = fixture.open();
        appendItem(form, QStringLiteral("学费"), QStringLiteral("300"));
        JournalWindow window(fixture.journalServices());
        LongestPause pause;

        cable.setSilent(true);
        // The receipt prints from the list on screen and waits on the desk.
        printFor(form, QStringLiteral("王芳"));
        QTRY_COMPARE(fixture.dialogs.texts(), QStringList{awayBox});
        QString saving;
        try {
            appendItem(form, QStringLiteral("杂费"), QStringLiteral("20"));
        } catch (const Failure& failure) {
            saving = failure.message();
        }
        QVERIFY2(saving.startsWith(QStringLiteral("数据库服务器 5 秒内没有应答")), qPrintable(saving));
        QTest::qWait(2000); // the journal window's timer asks meanwhile, and is not answered
        // Never near the 5 s a call waits for the server, even on a loaded machine.
        QVERIFY2(pause.longest() < 2500, qPrintable(QString::number(pause.longest())));

        cable.setSilent(false);
        form.ADOQuery1->post();
        QCOMPARE(listed(form), (QStringList{QStringLiteral("学费|300"), QStringLiteral("杂费|20")}));
        fixture.clock = fixture.clock.addSecs(15);
        QVERIFY(QMetaObject::invokeMethod(form.findChild<QTimer*>(QStringLiteral("outboxTimer")), "timeout"));
        QTRY_COMPARE(journalShows(), QStringList{QStringLiteral("王芳|已打印|学费 300")});
        PostgresDatabase server(m_server.uri());
        QCOMPARE(
            server.readQuery(QStringLiteral("SELECT count(*) FROM xiaoshou")).rows.first().values.first(),
            QVariant(qint64(2)));
        QTRY_VERIFY(window.staleNotice->isHidden());
        QCOMPARE(window.receiptList->topLevelItemCount(), 1);
    }

    // The cable is pulled just as a row's COMMIT has left: the server stores the row, and the desk hears
    // nothing. The clerk is told within the deadline that whether the row is stored is not known yet, the row
    // stays on screen, and saved again once the cable is back it is found stored and kept once.
    void aRowWhoseCommitWentUnansweredIsStoredOnce()
    {
        ServerRelay cable(m_server.socketPath());
        WindowFixture fixture;
        fixture.useServer(cable.uri());
        TFormMain& form = fixture.open();
        cable.silenceAfter("COMMIT");
        QString told;
        try {
            appendItem(form, QStringLiteral("学费"), QStringLiteral("300"));
        } catch (const Failure& failure) {
            told = failure.message();
        }
        QCOMPARE(told, outcomeUnknownText());

        cable.setSilent(false);
        QTest::qWait(0); // the clerk's next action
        form.ADOQuery1->post();
        PostgresDatabase server(m_server.uri());
        QCOMPARE(
            server.readQuery(QStringLiteral("SELECT count(*) FROM xiaoshou")).rows.first().values.first(),
            QVariant(qint64(1)));
        QCOMPARE(listed(form), QStringList{QStringLiteral("学费|300")});
        QCOMPARE(fixture.dialogs.texts(), QStringList());
    }

private:
    
    void makeTables()
    {
        PostgresDatabase db(m_server.uri());
        db.execute(
            QStringLiteral("DROP TABLE IF EXISTS xiaoshou, beizhu, receipt_journal, receipt_journal_lines, "
                          "receipt_journal_events, receipt_journal_desk, receipt_journal_version, "
                          "receipt_journal_series_login, receipt_journal_bursar"));
        QFile schema(QStringLiteral(RECEIPT_SERVER_SCHEMA_FILE));
        QVERIFY(schema.open(QIODevice::ReadOnly));
        DatabaseServer::createIfMissing(
            db, QString::fromUtf8(schema.readAll())
                    .replace(QStringLiteral("${VENDOR_CONTACT}"), QStringLiteral("80099999")));
    }

    // The server's journal of the fixture's day, "student|fate|item amount" a receipt, in time order.
    QStringList journalShows()
    {
        QStringList shown;
        try {
            PostgresDatabase db(m_server.uri());
            for (const JournalEntry& entry : Journal(db).day(QDate(2024, 3, 5))) {
                QStringList items;
                for (const ReceiptItem& item : entry.items)
                    items.append(item.name + u' ' + item.amount);
                shown.append(entry.fields.student + u'|' + fateText(entry.fate) + u'|' + items.join(u','));
            }
        } catch (const std::exception& error) {
            shown.append(QString::fromUtf8(error.what()));
        }
        return shown;
    }

    static QByteArray fileBytes(WindowFixture& fixture)
    {
        QFile file(fixture.database().path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    PgSandbox m_server;
    std::unique_ptr<QTemporaryDir> m_data;
};

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    ServerWindowTest test;
    return app.run(test, argc, argv);
}

#include "server_window_test.moc"
