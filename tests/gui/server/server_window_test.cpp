// The window with receipt.conf beside it: it works on the server's list instead of data.mdb, two desks
// share that list without overwriting each other, and a server that is down still lets the window come up.

#include "store/DatabaseServer.h"
#include "store/Dataset.h"
#include "store/Postgres.h"
#include "tests/support/PgSandbox.h"
#include "tests/support/TestApplication.h"
#include "tests/support/WindowFixture.h"
#include "text/Failure.h"
#include "widgets/DBGrid.h"
#include "widgets/FlatEdit.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kConnectionBox = QStringLiteral("提示：数据库连接出错！");

void writeConf(const WindowFixture& fixture, const QString& uri)
{
    QFile conf(QFileInfo(fixture.executablePath()).dir().filePath(QStringLiteral("receipt.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[database]\nserver=" + uri.toUtf8() + '\n');
}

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
    void aServerThatIsDownStillBringsUpTheWindow()
    {
        WindowFixture fixture;
        QTemporaryDir nowhere;
        writeConf(fixture, QStringLiteral("postgresql://desk@/receipt?host=") + nowhere.path());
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

    void twoDesksShareTheServersListAndAStaleChangeIsRefused()
    {
        PostgresDatabase db(m_server.uri());
        db.execute(QStringLiteral("DROP TABLE IF EXISTS xiaoshou, beizhu"));
        QFile schema(QStringLiteral(RECEIPT_SERVER_SCHEMA_FILE));
        QVERIFY(schema.open(QIODevice::ReadOnly));
        DatabaseServer::createIfMissing(
            db, QString::fromUtf8(schema.readAll())
                    .replace(QStringLiteral("${VENDOR_CONTACT}"), QStringLiteral("80099999")));

        WindowFixture first;
        WindowFixture second;
        writeConf(first, m_server.uri());
        writeConf(second, m_server.uri());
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

private:
    static QByteArray fileBytes(WindowFixture& fixture)
    {
        QFile file(fixture.database().path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    PgSandbox m_server;
};

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    ServerWindowTest test;
    return app.run(test, argc, argv);
}

#include "server_window_test.moc"
