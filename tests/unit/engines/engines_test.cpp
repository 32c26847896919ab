// The store's behaviour on both engines, the file and the server: one suite, each case run on each. A desk
// without receipt.conf keeps the file; a desk with one gets the same list, numbers, texts and refusals from
// the server.

#include "journal/Closing.h"
#include "journal/Journal.h"
#include "journal/JournalCsv.h"
#include "journal/JournalOutbox.h"
#include "journal/JournalRecorder.h"
#include "journal/ServerLedger.h"
#include "printing/ReceiptPrinter.h"
#include "receipt/ReceiptPrinting.h"
#include "receipt/TPrinterLineOutput.h"
#include "store/Connection.h"
#include "store/DatabaseLocation.h"
#include "store/DatabaseServer.h"
#include "store/Dataset.h"
#include "store/Postgres.h"
#include "store/Provider.h"
#include "store/Sqlite.h"
#include "store/StoreErrors.h"
#include "tests/support/DirectPicture.h"
#include "tests/support/GTestQt.h"
#include "tests/support/PgSandbox.h"
#include "tests/support/RecordingPrintDevice.h"
#include "tests/support/RecordingPrintSystem.h"
#include "tests/support/ServerRelay.h"
#include "tests/support/TestDatabase.h"
#include "tests/unit/store/Desk.h"
#include "tests/unit/store/FailureOf.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
const std::string kNotLocatedForUpdate =
    "Row cannot be located for updating. Some values may have been changed since it was last read";
const std::string kNotLocatedForDelete =
    "Row cannot be located for deleting. Some values may have been changed since it was last read";

// One server for the whole program; each case starts from fresh tables.
PgSandbox& server()
{
    static PgSandbox sandbox;
    return sandbox;
}

QString serverSchema()
{
    QFile file(QStringLiteral(RECEIPT_SERVER_SCHEMA_FILE));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll())
        .replace(QStringLiteral("${VENDOR_CONTACT}"), QStringLiteral("80012345"));
}

void dropTables()
{
    PostgresDatabase(server().uri())
        .execute(
            QStringLiteral("DROP TABLE IF EXISTS xiaoshou, beizhu, receipt_journal, receipt_journal_lines, "
                          "receipt_journal_events, receipt_journal_desk, receipt_journal_version, "
                          "receipt_journal_series_login, receipt_journal_bursar"));
}

struct FileStore
{
    static constexpr const char* name = "file";

    DatabaseTarget target() const { return DatabaseTarget::file(file.connectionString()); }
    // Another desk in the middle of a change: the file's write lock held until the result is gone.
    std::unique_ptr<Database> lockItems() const
    {
        auto other = std::make_unique<SqliteDatabase>(file.path(), Provider::password,
                                                      SqliteDatabase::Mode::OpenExisting);
        other->execute(QStringLiteral("BEGIN IMMEDIATE"));
        return other;
    }
    static constexpr const char* lockedMessage = "database is locked";
    void execute(const QString& sql) const
    {
        SqliteDatabase(file.path(), Provider::password, SqliteDatabase::Mode::OpenExisting).execute(sql);
    }
    // A journal whose item lines cannot be written.
    void refuseJournalLines() const
    {
        execute(QStringLiteral("CREATE TRIGGER refused BEFORE INSERT ON receipt_journal_lines "
                               "BEGIN SELECT RAISE(ABORT, 'the journal is read-only'); END"));
    }

    // Runs statements on the journal as someone holding the file's key can: its triggers dropped first.
    void tamper(const QString& sql) const
    {
        QString dropped;
        for (const char* table : {"receipt_journal", "receipt_journal_lines", "receipt_journal_events"})
            dropped += QStringLiteral("DROP TRIGGER IF EXISTS %1_no_update; DROP TRIGGER IF EXISTS %1_no_delete;")
                           .arg(QLatin1String(table));
        execute(dropped + sql);
    }

    TestDatabase file{QStringLiteral("CREATE TABLE xiaoshou (\"品名\" TEXT(50), \"金额\" CURRENCY);"
                                     "CREATE TABLE beizhu (\"备注1\" TEXT(50), \"备注2\" TEXT(50), "
                                     "\"收银员\" TEXT(20))")};
};

struct ServerStore
{
    static constexpr const char* name = "server";

    // The tables as make-database makes them, the remarks table emptied as in the file's.
    ServerStore()
    {
        dropTables();
        PostgresDatabase db(server().uri());
        DatabaseServer::createIfMissing(db, serverSchema());
        db.execute(QStringLiteral("DELETE FROM beizhu"));
    }
    DatabaseTarget target() const { return DatabaseTarget::onServer(server().uri()); }
    void execute(const QString& sql) const { PostgresDatabase(server().uri()).execute(sql); }
    // Another desk in the middle of a change: the rows locked until the result is gone.
    std::unique_ptr<Database> lockItems() const
    {
        auto other = std::make_unique<PostgresDatabase>(server().uri());
        other->execute(QStringLiteral("BEGIN; SELECT * FROM xiaoshou FOR UPDATE"));
        return other;
    }
    static constexpr const char* lockedMessage = "canceling statement due to lock timeout";
    // Runs statements on the journal as the tables' owner can: their triggers disabled first.
    void tamper(const QString& sql) const
    {
        execute(QStringLiteral("ALTER TABLE receipt_journal DISABLE TRIGGER USER; "
                               "ALTER TABLE receipt_journal_lines DISABLE TRIGGER USER; "
                               "ALTER TABLE receipt_journal_events DISABLE TRIGGER USER;") +
                sql);
    }
    void refuseJournalLines() const
    {
        execute(QStringLiteral("CREATE OR REPLACE FUNCTION refused() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN RAISE EXCEPTION 'the journal is read-only'; END $$; "
                               "CREATE TRIGGER refused BEFORE INSERT ON receipt_journal_lines FOR EACH ROW "
                               "EXECUTE FUNCTION refused()"));
    }
};

template <typename Store> class Engines : public testing::Test
{
protected:
    // What a desk that opens the list now is shown.
    QStringList stored() { return Desk(store.target()).shown(); }

    Store store;
};

struct EngineName
{
    template <typename Store> static std::string GetName(int) { return Store::name; }
};

using Stores = testing::Types<FileStore, ServerStore>;
TYPED_TEST_SUITE(Engines, Stores, EngineName);

TYPED_TEST(Engines, RowsPostedEditedAndDeletedReachTheStore)
{
    Desk desk(this->store.target());
    desk.append(QStringLiteral("学费"), QStringLiteral("300"));
    desk.append(QStringLiteral("伙食费"), QStringLiteral("150.5"));
    desk.append(QStringLiteral("书费"), QString());
    desk.moveToName(QStringLiteral("学费"));
    desk.items.edit();
    desk.set("金额", QStringLiteral("320"));
    desk.items.post();
    desk.items.edit();
    desk.set("品名", QStringLiteral("保教费"));
    desk.items.post(); // the row is found again after the first update moved it on the server
    desk.moveToName(QStringLiteral("伙食费"));
    desk.items.remove();
    // In the order they were added, however often a row was changed.
    EXPECT_EQ(this->stored(), (QStringList{QStringLiteral("保教费|320"), QStringLiteral("书费|")}));
}

TYPED_TEST(Engines, AmountsAreExactAndTheCurrencyRangeHolds)
{
    Desk desk(this->store.target());
    for (const char* amount : {"0.1", "0.2", "-12.3456", "123456789012.3456", "922337203685"})
        desk.append(QString::fromLatin1(amount), QString::fromLatin1(amount));
    desk.append(QStringLiteral("rounded"), QStringLiteral("1.23456"));
    // Shown in the general number form: fifteen significant digits.
    EXPECT_EQ(this->stored(),
              (QStringList{QStringLiteral("0.1|0.1"), QStringLiteral("0.2|0.2"),
                           QStringLiteral("-12.3456|-12.3456"),
                           QStringLiteral("123456789012.3456|123456789012.346"),
                           QStringLiteral("922337203685|922337203685"), QStringLiteral("rounded|1.2346")}));

    // A row is found again by its amount as read, however many digits it has, to change it.
    for (const char* name : {"0.1", "123456789012.3456", "922337203685"}) {
        desk.moveToName(QString::fromLatin1(name));
        desk.items.edit();
        desk.set("品名", QString::fromLatin1(name) + QStringLiteral(" changed"));
        desk.items.post();
    }
    EXPECT_EQ(this->stored().filter(QStringLiteral("changed")).size(), 3);

    desk.items.append();
    EXPECT_EQ(failureOf([&] { desk.set("金额", QStringLiteral("922337203685478")); }),
              "'922337203685478' is not a valid value for field '金额'. The allowed range is "
              "-922337203685477.5808 to 922337203685477.5807");
}

TYPED_TEST(Engines, TextsAreCutToTheirColumns)
{
    const QString fifty = QString(49, QChar(u'费')) + QStringLiteral("𠀀");
    Desk desk(this->store.target());
    desk.append(fifty + QStringLiteral("多"), QStringLiteral("1"));
    EXPECT_EQ(this->stored(), QStringList{fifty + QStringLiteral("|1")});

    Desk remarks(this->store.target(), QStringLiteral("beizhu"));
    remarks.items.append();
    remarks.set("收银员", QString(25, QChar(u'王')));
    remarks.items.post();
    Desk again(this->store.target(), QStringLiteral("beizhu"));
    EXPECT_EQ(again.items.fieldByName(QStringLiteral("收银员")).asString(), QString(20, QChar(u'王')));
}

TYPED_TEST(Engines, ARowTheOtherDeskChangedOrDeletedIsNeitherUpdatedNorDeleted)
{
    Desk setup(this->store.target());
    setup.append(QStringLiteral("r1"), QStringLiteral("1"));
    setup.append(QStringLiteral("r2"), QStringLiteral("2"));
    Desk a(this->store.target());
    Desk b(this->store.target());

    b.moveToName(QStringLiteral("r1"));
    b.items.edit();
    b.set("金额", QStringLiteral("10"));
    b.items.post();
    b.moveToName(QStringLiteral("r2"));
    b.items.remove();

    a.moveToName(QStringLiteral("r1"));
    a.items.edit();
    a.set("金额", QStringLiteral("5"));
    EXPECT_EQ(failureOf([&] { a.items.post(); }), kNotLocatedForUpdate);
    EXPECT_EQ(a.items.state(), Dataset::State::Edit) << "the clerk's change stays pending";
    a.items.cancel();
    a.moveToName(QStringLiteral("r2"));
    EXPECT_EQ(failureOf([&] { a.items.remove(); }), kNotLocatedForDelete);
    EXPECT_EQ(this->stored(), QStringList{QStringLiteral("r1|10")});
}

TYPED_TEST(Engines, AChangeWhileAnotherDeskHoldsTheLockFailsWithinSecondsAndStaysPending)
{
    Desk desk(this->store.target());
    desk.append(QStringLiteral("学费"), QStringLiteral("300"));
    std::unique_ptr<Database> other = this->store.lockItems();
    desk.items.edit();
    desk.set("金额", QStringLiteral("320"));
    EXPECT_EQ(failureOf([&] { desk.items.post(); }), TypeParam::lockedMessage);
    EXPECT_EQ(desk.items.state(), Dataset::State::Edit) << "the clerk's change stays pending";
    other.reset();
    desk.items.post();
    EXPECT_EQ(this->stored(), QStringList{QStringLiteral("学费|320")});
}

// The server's own failures: refused at start, lost during the run.

// The journal on each engine: a day, a search and a range read back what was recorded, texts as printed.
JournalEntry journalEntry(const QString& time, const QString& student, const QString& total, ReceiptFate fate,
                          QList<ReceiptItem> items = {})
{
    JournalEntry entry;
    entry.time = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    entry.fields = {QStringLiteral("阳光幼儿园收费单"),
                    student,
                    total,
                    QStringLiteral("备注一"),
                    QStringLiteral("备注二"),
                    time,
                    QStringLiteral("王老师"),
                    QStringLiteral("www.example.com"),
                    QStringLiteral("80012345")};
    entry.items = std::move(items);
    entry.decimalSeparator = QStringLiteral(",");
    entry.printer = QStringLiteral("POS58");
    entry.job = 7;
    entry.fate = fate;
    return entry;
}

QStringList students(const QList<JournalEntry>& entries)
{
    QStringList names;
    for (const JournalEntry& entry : entries)
        names.append(entry.fields.student + u'|' + fateText(entry.fate));
    return names;
}

// A receipt and its reprints are one fee: counted once if any of them printed, on the day of the first that
// printed, and never when none did; a fate learned later moves the fee to the copy that printed first.
// Parameters are bound by the engine: a "?" or "$1" inside quoted text or a comment is text, not a parameter.
TYPED_TEST(Engines, ParametersAreBoundByTheEngineAndNestedTransactionsRefusedAlike)
{
    Connection connection;
    connection.setTarget(this->store.target());
    connection.open();
    Database& db = connection.database();
    const QueryResult read = db.readQuery(QStringLiteral("SELECT '? $1' AS q, $2 AS b, $1 AS a -- who? $3\n"),
                                          {QStringLiteral("一"), QStringLiteral("二")});
    ASSERT_EQ(read.rows.size(), 1);
    EXPECT_EQ(read.rows.first().values,
              (QVector<QVariant>{QStringLiteral("? $1"), QStringLiteral("二"), QStringLiteral("一")}));
    bool inner = false;
    EXPECT_EQ(failureOf([&] { db.transaction([&] { db.transaction([&] { inner = true; }); }); }),
              "cannot start a transaction within a transaction");
    EXPECT_FALSE(inner);
    db.transaction([] {});
}

TYPED_TEST(Engines, EachFeeIsCountedOnceWhateverItsReprints)
{
    Connection connection;
    connection.setTarget(this->store.target());
    connection.open();
    Journal journal(connection.database());
    const auto record = [&](const char* time, const char* student, ReceiptFate fate, qint64 reprintOf = 0) {
        JournalEntry entry =
            journalEntry(QString::fromUtf8(time), QString::fromUtf8(student), QStringLiteral("10"), fate);
        entry.reprintOf = reprintOf;
        return journal.record(entry);
    };
    const auto fees = [&](int day) {
        QStringList taken;
        for (const JournalEntry& entry : journal.fees(QDate(2026, 12, day)))
            taken.append(entry.fields.student + (entry.reprintOf ? QStringLiteral("（重印）") : QString()));
        return taken;
    };
    // Printed, then reprinted: the original.
    const qint64 a = record("2026-12-01 08:00:00", "甲", ReceiptFate::Printed);
    record("2026-12-01 09:00:00", "甲", ReceiptFate::Printed, a);
    // Not printed, reprinted twice with success: the first reprint that printed.
    const qint64 b = record("2026-12-01 08:10:00", "乙", ReceiptFate::NotPrinted);
    record("2026-12-01 08:20:00", "乙", ReceiptFate::Printed, b);
    record("2026-12-01 08:30:00", "乙", ReceiptFate::Printed, b);
    // Nothing of it printed: no fee.
    const qint64 c = record("2026-12-01 08:40:00", "丙", ReceiptFate::Waiting);
    record("2026-12-01 08:50:00", "丙", ReceiptFate::Cancelled, c);
    // Not printed one day, its reprint printed the next: the next day's fee.
    const qint64 d = record("2026-12-01 10:00:00", "丁", ReceiptFate::NotPrinted);
    record("2026-12-02 08:00:00", "丁", ReceiptFate::Printed, d);
    // Waiting, reprinted and printed; the original is then found printed too: it came first.
    const qint64 e = record("2026-12-02 09:00:00", "戊", ReceiptFate::Waiting);
    record("2026-12-02 09:05:00", "戊", ReceiptFate::Printed, e);

    EXPECT_EQ(fees(1), (QStringList{QStringLiteral("甲"), QStringLiteral("乙（重印）")}));
    EXPECT_EQ(fees(2), (QStringList{QStringLiteral("丁（重印）"), QStringLiteral("戊（重印）")}));
    journal.setFate(e, ReceiptFate::Printed);
    EXPECT_EQ(fees(2), (QStringList{QStringLiteral("丁（重印）"), QStringLiteral("戊")}));
    EXPECT_EQ(printedTotal(journal.fees(QDate(2026, 12, 2)), QStringLiteral(".")).total,
              QStringLiteral("20"));
}

// A fee voided (from its reprint too) stays in the journal for good with its reason, who and when, on every
// desk; it and its reprints leave the day's fees, it is never reprinted, and a second void or one without a
// reason is refused.
TYPED_TEST(Engines, AVoidedFeeStaysListedLeavesTheTotalsAndIsNeverReprinted)
{
    Connection connection;
    connection.setTarget(this->store.target());
    connection.open();
    Journal journal(connection.database());
    const qint64 first =
        journal.record(journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("甲"),
                                    QStringLiteral("300"), ReceiptFate::Printed));
    JournalEntry again = journalEntry(QStringLiteral("2026-12-01 09:00:00"), QStringLiteral("甲"),
                                      QStringLiteral("300"), ReceiptFate::Printed);
    again.reprintOf = first;
    const qint64 reprint = journal.record(again);
    journal.record(journalEntry(QStringLiteral("2026-12-01 10:00:00"), QStringLiteral("乙"),
                                QStringLiteral("12"), ReceiptFate::Printed));
    const QDateTime at =
        QDateTime::fromString(QStringLiteral("2026-12-01 17:30:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    journal.setLogin(QStringLiteral("wang"));
    EXPECT_EQ(failureOf([&] { journal.voidReceipt(reprint, QStringLiteral("  "), at); }),
              "提示：请写明作废的原因!");
    journal.voidReceipt(reprint, QStringLiteral("重复收费"), at);
    EXPECT_EQ(failureOf([&] { journal.voidReceipt(first, QStringLiteral("再作废"), at); }),
              "提示：这张小票已经作废了!");

    Connection other;
    other.setTarget(this->store.target());
    other.open();
    Journal seen(other.database());
    QStringList shown;
    for (const JournalEntry& entry : seen.day(QDate(2026, 12, 1)))
        shown.append(
            entry.fields.student + u'|' + entry.voidReason + u'|' + entry.voidedBy + u'|' +
            entry.voidedAt.toString(QStringLiteral("HH:mm")) + u'|' +
            (JournalRecorder::canReprint(entry) ? QStringLiteral("可重印") : QStringLiteral("不可重印")));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("甲|重复收费|wang|17:30|不可重印"),
                                  QStringLiteral("甲|重复收费|wang|17:30|不可重印"),
                                  QStringLiteral("乙||||可重印")}));
    QStringList fees;
    for (const JournalEntry& entry : seen.fees(QDate(2026, 12, 1)))
        fees.append(entry.fields.student);
    EXPECT_EQ(fees, QStringList{QStringLiteral("乙")});
    EXPECT_EQ(printedTotal(seen.fees(QDate(2026, 12, 1)), QStringLiteral(",")).total, QStringLiteral("12"));
    EXPECT_TRUE(journalCsv(seen.day(QDate(2026, 12, 1))).contains(",重复收费\r\n"));
}

// A spoiled copy (a reprint the printer jammed on) is voided alone: the fee stands in the day's total, the
// copy is marked and listed apart on the slip, and an original cannot be voided as a copy.
TYPED_TEST(Engines, ASpoiledCopyIsVoidedAloneAndTheFeeStands)
{
    Connection connection;
    connection.setTarget(this->store.target());
    connection.open();
    Journal journal(connection.database());
    const qint64 first = journal.record(journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("冯诗涵"),
                                                     QStringLiteral("300"), ReceiptFate::Printed));
    JournalEntry again = journalEntry(QStringLiteral("2026-12-01 08:05:00"), QStringLiteral("冯诗涵"),
                                      QStringLiteral("300"), ReceiptFate::Printed);
    again.reprintOf = first;
    const qint64 copy = journal.record(again);
    const QDateTime at = QDateTime::fromString(QStringLiteral("2026-12-01 09:00:00"), Qt::ISODate);

    EXPECT_EQ(failureOf([&] { journal.voidReceipt(first, QStringLiteral("卡纸"), at, VoidScope::Copy); }),
              "提示：只有补打的小票才能单独作废，原来那张要作废就是作废这笔收费!");
    journal.setLogin(QStringLiteral("li"));
    journal.voidReceipt(copy, QStringLiteral("打印机卡纸，多打了一张"), at, VoidScope::Copy);
    EXPECT_EQ(failureOf([&] { journal.voidReceipt(copy, QStringLiteral("再一次"), at, VoidScope::Copy); }),
              "提示：这张小票已经作废了!");

    const QList<JournalEntry> day = journal.day(QDate(2026, 12, 1));
    ASSERT_EQ(day.size(), 2);
    EXPECT_TRUE(day[0].copyVoidReason.isEmpty());
    EXPECT_EQ(day[1].copyVoidReason, QStringLiteral("打印机卡纸，多打了一张"));
    EXPECT_EQ(day[1].copyVoidedBy, QStringLiteral("li"));
    EXPECT_TRUE(day[1].voidReason.isEmpty());
    EXPECT_TRUE(JournalRecorder::canReprint(day[0])) << "the fee stands";
    EXPECT_EQ(printedTotal(journal.fees(QDate(2026, 12, 1)), QStringLiteral(".")).total, QStringLiteral("300"));
    const QString slip =
        closingText(dayClosing(journal, QDate(2026, 12, 1), at, QStringLiteral(".")));
    EXPECT_TRUE(slip.contains(QStringLiteral("已打印小票：1 张，合计 300\n重印：0 张（不另计）\n")))
        << slip.toStdString();
    EXPECT_TRUE(slip.contains(QStringLiteral("补打作废（收费不变）：1 张\n  小票 %1  08:05  冯诗涵\n"
                                             "    原因：打印机卡纸，多打了一张，合计 300\n")
                                  .arg(receiptNumber(day[1]))))
        << slip.toStdString();
    EXPECT_TRUE(journalCsv(day).contains(",补打作废：打印机卡纸，多打了一张\r\n"));

    // The fee itself may still be voided after its copy.
    journal.voidReceipt(copy, QStringLiteral("退费"), at.addSecs(60));
    EXPECT_TRUE(journal.fees(QDate(2026, 12, 1)).isEmpty());
    EXPECT_EQ(journal.verify().first().checked, 4);
}

// The day's closing slip: printed fees and their exact total, each payee's and each fee item's (by its name
// trimmed, a line whose amount is no amount apart), the reprints apart, the voided fees with their reasons,
// the receipts that did not print; a day without receipts says so.
TYPED_TEST(Engines, TheClosingSlipAddsTheDayAsTheBursarCountsIt)
{
    Connection connection;
    connection.setTarget(this->store.target());
    connection.open();
    Journal journal(connection.database());
    const auto record = [&](const char* time, const char* student, const char* total, const char* payee,
                            ReceiptFate fate, qint64 reprintOf = 0, QList<ReceiptItem> items = {}) {
        JournalEntry entry = journalEntry(QString::fromUtf8(time), QString::fromUtf8(student),
                                          QString::fromUtf8(total), fate, std::move(items));
        entry.fields.payee = QString::fromUtf8(payee);
        entry.reprintOf = reprintOf;
        return journal.record(entry);
    };
    const QList<ReceiptItem> fees{{QStringLiteral("学费"), QStringLiteral("300")},
                                  {QStringLiteral("伙食费"), QStringLiteral("0,25")}};
    const qint64 a = record("2026-12-01 08:00:00", "甲", "300,25", "王老师", ReceiptFate::Printed, 0, fees);
    record("2026-12-01 08:30:00", "甲", "300,25", "王老师", ReceiptFate::Printed, a, fees);
    record("2026-12-01 09:00:00", "乙", "12,5", "李老师", ReceiptFate::Printed, 0,
           {{QStringLiteral("伙食费"), QStringLiteral("12,5")}, {QStringLiteral("书本费"), QStringLiteral("免")}});
    const qint64 c = record("2026-12-01 09:30:00", "丙", "100", "李老师", ReceiptFate::Printed, 0,
                            {{QStringLiteral("学费"), QStringLiteral("100")}});
    record("2026-12-01 10:00:00", "丁", "7", "李老师", ReceiptFate::NotPrinted);
    record("2026-12-01 10:30:00", "戊", "8", "王老师", ReceiptFate::Waiting);
    record("2026-12-01 11:00:00", "己", "9", "王老师", ReceiptFate::Cancelled);
    record("2026-12-01 11:30:00", "庚", "0,1", "王老师", ReceiptFate::Printed, 0,
           {{QStringLiteral(" 学费 "), QStringLiteral("0,1")}});
    record("2026-11-30 17:00:00", "前一天", "1000", "王老师", ReceiptFate::Printed, 0,
           {{QStringLiteral("学费"), QStringLiteral("1000")}});
    const QDateTime made =
        QDateTime::fromString(QStringLiteral("2026-12-01 17:30:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    journal.voidReceipt(c, QStringLiteral("收错了"), made);
    // The slip anchors the journal's one series at its last record, the void (the tenth).
    const QString anchor =
        QStringLiteral("  %1 #10 %2").arg(journal.desk().right(8), journal.hashAt(journal.desk(), 10).left(12));

    const RecordedClosing first = closeDay(journal, QDate(2026, 12, 1), made, QStringLiteral(","));
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(
        slipText(first.lines),
        QStringLiteral("日结单  2026-12-01\n"
                       "日结号：1\n"
                       "制单时间：2026-12-01 17:30:00\n"
                       "制单人：%6\n"
                       "小票号：%7 至 %8\n"
                       "已打印小票：3 张，合计 312,85\n"
                       "重印：1 张（不另计）\n"
                       "按收款人：\n"
                       "  王老师：2 张，合计 300,35\n"
                       "  李老师：1 张，合计 12,5\n"
                       "按收费项目：\n"
                       "  学费：2 项，合计 300,1\n"
                       "  伙食费：2 项，合计 12,75\n"
                       "  书本费：0 项，合计 0\n"
                       "    另有 1 项的金额无法计入\n"
                       "作废：1 张\n"
                       "  小票 %1  09:30  丙\n"
                       "    原因：收错了，合计 100\n"
                       "未打印、已取消或等待中：3 张\n"
                       "  小票 %2  10:00  丁\n"
                       "    未打印，合计 7\n"
                       "  小票 %3  10:30  戊\n"
                       "    等待中，合计 8\n"
                       "  小票 %4  11:00  己\n"
                       "    已取消，合计 9\n"
                       "记录链（核对用）：\n"
                       "%5\n")
            .arg(receiptNumber(journal.entry(c)), receiptNumber(journal.entry(c + 1)),
                 receiptNumber(journal.entry(c + 2)), receiptNumber(journal.entry(c + 3)))
            .arg(anchor, deskLogin(), receiptNumber(journal.entry(a)), receiptNumber(journal.entry(c + 4))));
    const QString secondAnchor =
        QStringLiteral("  %1 #11 %2")
            .arg(journal.desk().right(8), journal.hashAt(journal.desk(), 11).left(12));
    EXPECT_EQ(failureOf([&] { closeDay(journal, QDate(2026, 12, 2), made, QStringLiteral(",")); }),
              "2026-12-02 还没有到，不能日结。")
        << "a day not begun is not closed";
    EXPECT_EQ(slipText(closeDay(journal, QDate(2026, 12, 2), made.addDays(1), QStringLiteral(",")).lines),
              QStringLiteral("日结单  2026-12-02\n日结号：2\n制单时间：2026-12-02 17:30:00\n制单人：%2\n"
                             "这一天没有收费记录。\n记录链（核对用）：\n%1\n")
                  .arg(secondAnchor, deskLogin()));
    // A reading during the day gives the figures of the moment and records nothing.
    const QString reading = slipText(dayReading(journal, QDate(2026, 12, 3), made, QStringLiteral(",")));
    EXPECT_TRUE(reading.startsWith(QStringLiteral("日中读数  2026-12-03\n只是读数，不结账。\n")))
        << reading.toStdString();
    EXPECT_FALSE(journal.closingOf(QDate(2026, 12, 3)));
    EXPECT_EQ(journal.closings().size(), 2);
}

// A day is closed once: asked again it gives the same closing, line for line, whatever happened since. What
// changes later on a closed day (a receipt recorded late, a fee voided, a fate learned late, a copy voided)
// goes on the next closing as an adjustment, once; a period sums the closings with their adjustments.
TYPED_TEST(Engines, AClosedDayStaysClosedAndLaterChangesGoOnTheNextClosing)
{
    Connection connection;
    connection.setTarget(this->store.target());
    connection.open();
    Journal journal(connection.database());
    const auto record = [&](const char* time, const char* student, const char* total, const char* item,
                            ReceiptFate fate, qint64 reprintOf = 0) {
        JournalEntry entry =
            journalEntry(QString::fromUtf8(time), QString::fromUtf8(student), QString::fromUtf8(total), fate,
                         {{QString::fromUtf8(item), QString::fromUtf8(total)}});
        entry.reprintOf = reprintOf;
        return journal.record(entry);
    };
    const auto at = [](const char* time) {
        return QDateTime::fromString(QString::fromUtf8(time), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    const qint64 a = record("2026-12-01 08:00:00", "甲", "300", "学费", ReceiptFate::Printed);
    const qint64 b = record("2026-12-01 09:00:00", "乙", "200", "伙食费", ReceiptFate::Waiting);
    record("2026-12-01 10:00:00", "丙", "100", "学费", ReceiptFate::Printed);
    const qint64 copy = record("2026-12-01 10:05:00", "丙", "100", "学费", ReceiptFate::Printed, a + 2);
    const RecordedClosing closed =
        closeDay(journal, QDate(2026, 12, 1), at("2026-12-01 17:00:00"), QStringLiteral("."));
    EXPECT_TRUE(slipText(closed.lines).contains(QStringLiteral("已打印小票：2 张，合计 400\n")));

    journal.voidReceipt(a, QStringLiteral("收错了"), at("2026-12-02 08:00:00"));
    journal.setFate(b, ReceiptFate::Printed);
    const qint64 late = record("2026-12-01 16:00:00", "丁", "50", "书本费", ReceiptFate::Printed);
    journal.voidReceipt(copy, QStringLiteral("卡纸"), at("2026-12-02 08:30:00"), VoidScope::Copy);
    record("2026-12-02 09:00:00", "戊", "70", "学费", ReceiptFate::Printed);

    const RecordedClosing again =
        closeDay(journal, QDate(2026, 12, 1), at("2026-12-02 18:00:00"), QStringLiteral("."));
    EXPECT_EQ(again.number, 1);
    EXPECT_EQ(again.lines, closed.lines) << "a closed day is given as it was closed";

    const RecordedClosing next =
        closeDay(journal, QDate(2026, 12, 2), at("2026-12-02 17:00:00"), QStringLiteral("."));
    EXPECT_EQ(next.number, 2);
    const QString text = slipText(next.lines);
    EXPECT_TRUE(text.contains(QStringLiteral("已打印小票：1 张，合计 70\n"))) << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("以前日结的日子的补记和调整：4 项，合计 -50\n"
                                     "  小票 %1  2026-12-01  甲\n    作废：收错了，收费变动 -300\n"
                                     "  小票 %2  2026-12-01  乙\n    后来得知已打印，收费变动 200\n"
                                     "  小票 %3  2026-12-01  丙\n    补打作废（收费不变）：卡纸，收费变动 0\n"
                                     "  小票 %4  2026-12-01  丁\n    补记，收费变动 50\n")
                          .arg(receiptNumber(journal.entry(a)), receiptNumber(journal.entry(b)),
                               receiptNumber(journal.entry(copy)), receiptNumber(journal.entry(late)))))
        << text.toStdString();
    // Listed once: the closing after lists none of them again.
    const QString third =
        slipText(closeDay(journal, QDate(2026, 12, 3), at("2026-12-03 17:00:00"), QStringLiteral(".")).lines);
    EXPECT_FALSE(third.contains(QStringLiteral("补记和调整"))) << third.toStdString();

    const QString period = slipText(periodClosing(journal, QDate(2026, 12, 1), QDate(2026, 12, 31),
                                                  at("2026-12-31 18:00:00"), QStringLiteral(".")));
    EXPECT_TRUE(period.contains(
        QStringLiteral("日结：3 份\n  2026-12-01  日结号 1\n  2026-12-02  日结号 2\n"
                       "  2026-12-03  日结号 3\n"
                       "日结的收费：3 张，合计 470\n补记和调整：1 张，合计 -50\n"
                       "净收费：4 张，合计 420\n"
                       "按收款人（净）：\n  王老师：4 张，合计 420\n"
                       "按收费项目（净）：\n  学费：2 项，合计 170\n  伙食费：1 项，合计 200\n"
                       "  书本费：1 项，合计 50\n")))
        << period.toStdString();

    EXPECT_FALSE(again.printed);
    closingPrinted(journal, QDate(2026, 12, 1));
    EXPECT_TRUE(
        closeDay(journal, QDate(2026, 12, 1), at("2026-12-03 18:00:00"), QStringLiteral(".")).printed);
    EXPECT_EQ(journal.verify().first().brokenAt, 0);
}

// An amount written with its sign ("+5") voided after its day was closed comes off whole, not as 0.
TYPED_TEST(Engines, AnAmountWithAPlusSignVoidedAfterItsClosingComesOffWhole)
{
    Connection connection;
    connection.setTarget(this->store.target());
    connection.open();
    Journal journal(connection.database());
    const qint64 id = journal.record(journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("甲"),
                                                  QStringLiteral("+5"), ReceiptFate::Printed,
                                                  {{QStringLiteral("学费"), QStringLiteral("+5")}}));
    const QDateTime evening(QDate(2026, 12, 1), QTime(17, 0));
    EXPECT_TRUE(slipText(closeDay(journal, QDate(2026, 12, 1), evening, QStringLiteral(".")).lines)
                    .contains(QStringLiteral("已打印小票：1 张，合计 5\n")));
    journal.voidReceipt(id, QStringLiteral("收错了"), evening.addDays(1));
    const QString next =
        slipText(closeDay(journal, QDate(2026, 12, 2), evening.addDays(1), QStringLiteral(".")).lines);
    EXPECT_TRUE(next.contains(QStringLiteral("补记和调整：1 项，合计 -5\n")) &&
                next.contains(QStringLiteral("作废：收错了，收费变动 -5\n")))
        << next.toStdString();
}

// Days of prints, reprints, copy voids, fee voids and late fates, closed in between, against their closings'
// figures worked out by hand: what each closing counts for its day, and what it lists for days closed before.
TYPED_TEST(Engines, ClosingsCountEachChangeOnceWhereverItFalls)
{
    enum Op
    {
        Print,   // a receipt printed on the day: its total
        Wait,    // a receipt waiting on the day
        Copy,    // a reprint of receipt `of`, printed on the day
        Printed, // receipt `of` learned printed
        Lost,    // receipt `of` learned not printed
        Void,    // the fee of receipt `of` voided
        Spoiled, // receipt `of`, a reprint, voided alone
        Close,   // the day closed
    };
    struct Step
    {
        Op op;
        int day;
        const char* total = "0";
        int of = 0; // the receipt, by its place among the steps that record one, from 1
    };
    const struct
    {
        const char* name;
        QList<Step> steps;
        QStringList closings; // per closing: "fees count total | adjustments count total"
    } cases[] = {
        {"a fate learned after the closing",
         {{Print, 1, "100"}, {Wait, 1, "200"}, {Close, 1}, {Printed, 2, "0", 2}, {Close, 2}},
         {QStringLiteral("1 100 | -"), QStringLiteral("0 0 | 1 200")}},
        {"a void after the closing",
         {{Print, 1, "100"}, {Print, 1, "50"}, {Close, 1}, {Void, 2, "0", 1}, {Close, 2}},
         {QStringLiteral("2 150 | -"), QStringLiteral("0 0 | 1 -100")}},
        {"a void before the closing stays in its day",
         {{Print, 1, "100"}, {Void, 1, "0", 1}, {Close, 1}, {Print, 2, "30"}, {Close, 2}},
         {QStringLiteral("0 0 | -"), QStringLiteral("1 30 | -")}},
        {"a reprint counted once, its spoiled copy at 0",
         {{Print, 1, "100"}, {Copy, 1, "100", 1}, {Close, 1}, {Spoiled, 2, "0", 2}, {Close, 2}},
         {QStringLiteral("1 100 | -"), QStringLiteral("0 0 | 1 0")}},
        {"a receipt recorded late, then voided before the next closing",
         {{Print, 1, "100"}, {Close, 1}, {Print, 1, "70"}, {Void, 2, "0", 2}, {Close, 2}},
         {QStringLiteral("1 100 | -"), QStringLiteral("0 0 | 1 0")}},
        {"a waiting receipt learned not printed changes nothing",
         {{Wait, 1, "100"}, {Close, 1}, {Lost, 2, "0", 1}, {Close, 2}},
         {QStringLiteral("0 0 | -"), QStringLiteral("0 0 | -")}},
        {"a change listed once, on the first closing after it",
         {{Print, 1, "100"}, {Close, 1}, {Void, 2, "0", 1}, {Close, 2}, {Print, 3, "5"}, {Close, 3}},
         {QStringLiteral("1 100 | -"), QStringLiteral("0 0 | 1 -100"), QStringLiteral("1 5 | -")}},
        {"the original lost late, its reprint printed: the fee stays",
         {{Wait, 1, "100"}, {Copy, 1, "100", 1}, {Close, 1}, {Lost, 2, "0", 1}, {Close, 2}},
         {QStringLiteral("1 100 | -"), QStringLiteral("0 0 | -")}},
    };
    static const QRegularExpression fees(QStringLiteral("已打印小票：(\\d+) 张，合计 (\\S+)"));
    static const QRegularExpression adjusted(QStringLiteral("补记和调整：(\\d+) 项，合计 (\\S+)"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TypeParam fresh;
        Connection connection;
        connection.setTarget(fresh.target());
        connection.open();
        Journal journal(connection.database());
        QList<qint64> receipts;
        QStringList closings;
        int minute = 0;
        for (const Step& step : c.steps) {
            const QDateTime at = QDateTime(QDate(2026, 12, step.day), QTime(8, 0)).addSecs(60 * ++minute);
            const auto add = [&](ReceiptFate fate, qint64 reprintOf) {
                JournalEntry entry = journalEntry(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                                  QStringLiteral("甲"), QString::fromUtf8(step.total), fate,
                                                  {{QStringLiteral("学费"), QString::fromUtf8(step.total)}});
                entry.reprintOf = reprintOf;
                receipts.append(journal.record(entry));
            };
            const qint64 of = step.of ? receipts[step.of - 1] : 0;
            switch (step.op) {
            case Print:
                add(ReceiptFate::Printed, 0);
                break;
            case Wait:
                add(ReceiptFate::Waiting, 0);
                break;
            case Copy:
                add(ReceiptFate::Printed, of);
                break;
            case Printed:
                journal.setFate(of, ReceiptFate::Printed);
                break;
            case Lost:
                journal.setFate(of, ReceiptFate::NotPrinted);
                break;
            case Void:
                journal.voidReceipt(of, QStringLiteral("退费"), at);
                break;
            case Spoiled:
                journal.voidReceipt(of, QStringLiteral("卡纸"), at, VoidScope::Copy);
                break;
            case Close: {
                const QString text = slipText(closeDay(journal, at.date(), at, QStringLiteral(".")).lines);
                const QRegularExpressionMatch day = fees.match(text);
                const QRegularExpressionMatch late = adjusted.match(text);
                closings.append(QStringLiteral("%1 %2 | %3")
                                    .arg(day.hasMatch() ? day.captured(1) : QStringLiteral("0"),
                                         day.hasMatch() ? day.captured(2) : QStringLiteral("0"),
                                         late.hasMatch() ? late.captured(1) + u' ' + late.captured(2)
                                                         : QStringLiteral("-")));
                break;
            }
            }
        }
        EXPECT_EQ(closings, c.closings);
    }
}

// Every amount on the slip prints whole: a total of thirteen digits that does not fit after its lead moves
// to a line of its own on the 58 mm page, never broken.
TYPED_TEST(Engines, TheSlipNeverBreaksAnAmount)
{
    Connection connection;
    connection.setTarget(this->store.target());
    connection.open();
    Journal journal(connection.database());
    JournalEntry large = journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("冯诗涵"),
                                      QStringLiteral("1234567890123,45"), ReceiptFate::Printed,
                                      {{QStringLiteral("学费"), QStringLiteral("1234567890123,45")}});
    large.fields.payee = QStringLiteral("一位名字很长很长的收款老师");
    const qint64 id = journal.record(large);
    journal.voidReceipt(id, QStringLiteral("打印机卡纸，多打了一张，家长要求重新开具"),
                        large.time.addSecs(60));
    JournalEntry again = large;
    again.time = large.time.addSecs(120);
    journal.record(again);
    const DayClosing closing = dayClosing(journal, QDate(2026, 12, 1), again.time, QStringLiteral(","));
    auto record = std::make_shared<PrintRecord>();
    Printer<RecordingPrintDevice> printer(
        [record] { return std::make_unique<RecordingPrintDevice>(record, RecordedPaper{}); });
    printLines(printer.output, closingLines(closing));
    const QString amount = QStringLiteral("1234567890123,45");
    int whole = 0;
    for (const QString& draw : record->draws) {
        // The series' head is hex, which may hold such digits too.
        if (draw.contains(u'#'))
            continue;
        const bool part = draw.contains(QStringLiteral("123")) || draw.contains(QStringLiteral(",45"));
        EXPECT_TRUE(!part || draw.endsWith(u' ' + amount)) << draw.toStdString();
        whole += draw.endsWith(u' ' + amount);
    }
    EXPECT_EQ(whole, 4) << record->draws.join(u'\n').toStdString()
                        << "the day's total, the payee's, the item's and the void's";
}

TYPED_TEST(Engines, TheJournalReadsBackADayASearchAndARangeAsRecorded)
{
    Connection connection;
    connection.setTarget(this->store.target());
    connection.open();
    Journal journal(connection.database());
    EXPECT_TRUE(journal.day(QDate(2026, 12, 1)).isEmpty()) << "a journal never written is empty";
    EXPECT_FALSE(connection.database().hasTable(QStringLiteral("receipt_journal")))
        << "reading makes no table";

    const QList<ReceiptItem> items{{QStringLiteral("学费, \"秋季\""), QStringLiteral("300,5")},
                                   {QStringLiteral("书费\n下册"), QStringLiteral("1E+15")}};
    const qint64 first =
        journal.record(journalEntry(QStringLiteral("2026-12-01 08:05:09"), QStringLiteral("张小明"),
                                    QStringLiteral("301,5"), ReceiptFate::Waiting, items));
    journal.record(journalEntry(QStringLiteral("2026-12-01 23:59:59"), QStringLiteral("李%_华"),
                                QStringLiteral("20"), ReceiptFate::Printed));
    journal.record(journalEntry(QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("王芳"),
                                QStringLiteral("不是数"), ReceiptFate::Printed));
    journal.record(journalEntry(QStringLiteral("2026-12-02 00:00:00"), QStringLiteral("张小明"),
                                QStringLiteral("301,5"), ReceiptFate::NotPrinted));
    journal.setFate(first, ReceiptFate::Printed);

    const QList<JournalEntry> day = journal.day(QDate(2026, 12, 1));
    EXPECT_EQ(students(day), (QStringList{QStringLiteral("王芳|已打印"), QStringLiteral("张小明|已打印"),
                                          QStringLiteral("李%_华|已打印")}));
    const DayTotal total = printedTotal(day, QStringLiteral("."));
    EXPECT_EQ(total.count, 2);
    EXPECT_EQ(total.total, QStringLiteral("321.5"));
    ASSERT_EQ(total.uncounted.size(), 1) << "a total that is not an amount is never taken for 0";
    EXPECT_EQ(total.uncounted.first().fields.student, QStringLiteral("王芳"));

    EXPECT_EQ(students(journal.search(QStringLiteral("小明"))),
              (QStringList{QStringLiteral("张小明|未打印"), QStringLiteral("张小明|已打印")}));
    EXPECT_EQ(students(journal.search(QStringLiteral("%_"))), QStringList{QStringLiteral("李%_华|已打印")});
    EXPECT_EQ(journal.search(QStringLiteral("_")).size(), 1) << "_ is a character, not any character";
    journal.record(journalEntry(QStringLiteral("2026-12-03 09:00:00"), QStringLiteral("Tom Li"),
                                QStringLiteral("5"), ReceiptFate::Printed));
    EXPECT_EQ(students(journal.search(QStringLiteral("tom"))), QStringList{QStringLiteral("Tom Li|已打印")})
        << "the same search on both engines: Latin letters in either case";

    const JournalEntry read = journal.entry(first);
    const JournalEntry written = journalEntry(QStringLiteral("2026-12-01 08:05:09"), QStringLiteral("张小明"),
                                              QStringLiteral("301,5"), ReceiptFate::Printed, items);
    EXPECT_EQ(read.time, written.time);
    EXPECT_EQ(receiptLines(read.fields, read.items), receiptLines(written.fields, written.items))
        << "the receipt prints again as it was";
    EXPECT_EQ(read.decimalSeparator, QStringLiteral(","));
    EXPECT_EQ(read.printer, QStringLiteral("POS58"));
    EXPECT_EQ(read.job, 7);
    EXPECT_EQ(read.reprintOf, 0);

    JournalEntry reprint = read;
    reprint.key.clear();
    reprint.reprintOf = first;
    EXPECT_EQ(journal.entry(journal.record(reprint)).reprintOf, first);
    EXPECT_EQ(printedTotal(journal.fees(QDate(2026, 12, 1)), QStringLiteral(".")).total,
              QStringLiteral("321.5"))
        << "a reprint is no fee taken";

    const QList<JournalEntry> range = journal.between(QDate(2026, 12, 1), QDate(2026, 12, 2));
    ASSERT_EQ(range.size(), 5);
    EXPECT_EQ(range[1].items.size(), 2);
    EXPECT_EQ(range[1].items[1].name, QStringLiteral("书费\n下册"));
    EXPECT_TRUE(range[0].items.isEmpty());
    EXPECT_EQ(journal.between(QDate(2026, 12, 2), QDate(2026, 12, 2)).size(), 1);
    EXPECT_EQ(failureOf([&] { journal.entry(999); }), "The journal holds no receipt 999");
}

TYPED_TEST(Engines, AJournalThatCannotBeWrittenStoresNothingOfTheReceipt)
{
    Connection connection;
    connection.setTarget(this->store.target());
    connection.open();
    Journal journal(connection.database());
    journal.record(journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("甲"),
                                QStringLiteral("1"), ReceiptFate::Printed,
                                {{QStringLiteral("学费"), QStringLiteral("1")}}));
    this->store.refuseJournalLines();
    EXPECT_NE(failureOf([&] {
                  journal.record(journalEntry(QStringLiteral("2026-12-01 09:00:00"), QStringLiteral("乙"),
                                              QStringLiteral("2"), ReceiptFate::Printed,
                                              {{QStringLiteral("学费"), QStringLiteral("2")}}));
              }).find("the journal is read-only"),
              std::string::npos);
    EXPECT_EQ(students(journal.day(QDate(2026, 12, 1))), QStringList{QStringLiteral("甲|已打印")})
        << "the receipt is stored with its lines or not at all";
}

// What a tampering with the journal leaves to see: a check of its series names the first record that no
// longer holds and how, and a series rewritten whole, or cut at its end, no longer matches the head a closing
// slip printed before.
TYPED_TEST(Engines, EveryTamperingWithTheJournalShows)
{
    const QString receipts = QStringLiteral("receipt_journal");
    const QString lines = QStringLiteral("receipt_journal_lines");
    const QString events = QStringLiteral("receipt_journal_events");
    const struct
    {
        const char* what;
        QString sql;            // run with the triggers out of the way
        bool forgeFourth;       // then a record forged in at place 4, chained after the third
        qint64 brokenAt;        // 0: the series still checks whole
        const char* how;        // the first word of what the check says
        const char* againstSlip; // what the slip's head says, empty when it still matches
    } cases[] = {
        {"an amount changed", QStringLiteral("UPDATE %1 SET total = '1' WHERE seq = 4").arg(receipts), false, 4,
         "changed", ""},
        {"an item line changed",
         QStringLiteral("UPDATE %1 SET amount = '1' WHERE receipt = (SELECT id FROM %2 WHERE seq = 2)")
             .arg(lines, receipts),
         false, 2, "changed", ""},
        {"a fate deleted", QStringLiteral("DELETE FROM %1 WHERE seq = 5").arg(events), false, 5, "missing", ""},
        {"a fate deleted and the later records renumbered",
         QStringLiteral("DELETE FROM %1 WHERE seq = 5; UPDATE %1 SET seq = seq - 1 WHERE seq > 5; "
                        "UPDATE %2 SET seq = seq - 1 WHERE seq > 5")
             .arg(events, receipts),
         false, 5, "missing", "cut"},
        {"two records swapped",
         QStringLiteral("UPDATE %1 SET seq = 100 WHERE seq = 4; UPDATE %2 SET seq = 4 WHERE seq = 5; "
                        "UPDATE %1 SET seq = 5 WHERE seq = 100")
             .arg(receipts, events),
         false, 4, "reordered", ""},
        {"a record inserted",
         QStringLiteral("UPDATE %1 SET seq = seq + 1000 WHERE seq >= 4; UPDATE %2 SET seq = seq + 1000 WHERE "
                        "seq >= 4; UPDATE %1 SET seq = seq - 999 WHERE seq >= 1000; UPDATE %2 SET seq = seq - 999 "
                        "WHERE seq >= 1000")
             .arg(receipts, events),
         true, 4, "inserted", "rewritten"},
        {"the tail cut",
         QStringLiteral("DELETE FROM %1 WHERE receipt = (SELECT id FROM %2 WHERE seq = 7); "
                        "DELETE FROM %2 WHERE seq = 7")
             .arg(lines, receipts),
         false, 0, "", "cut"},
        {"the whole series recomputed after an edit",
         QStringLiteral("DELETE FROM %1 WHERE receipt IN (SELECT id FROM %2 WHERE seq >= 4); "
                        "DELETE FROM %2 WHERE seq >= 4; DELETE FROM %3 WHERE seq >= 4")
             .arg(lines, receipts, events),
         false, 0, "", "rewritten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        this->store.execute(QStringLiteral("DROP TABLE IF EXISTS receipt_journal; DROP TABLE IF EXISTS "
                                           "receipt_journal_lines; DROP TABLE IF EXISTS receipt_journal_events; "
                                           "DROP TABLE IF EXISTS receipt_journal_desk"));
        Connection connection;
        connection.setTarget(this->store.target());
        connection.open();
        Journal journal(connection.database());
        const qint64 a = journal.record(journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("甲"),
                                                     QStringLiteral("300"), ReceiptFate::Waiting));
        QList<JournalEntry> later{
            journalEntry(QStringLiteral("2026-12-01 08:10:00"), QStringLiteral("丙"), QStringLiteral("100"),
                         ReceiptFate::Printed),
            journalEntry(QStringLiteral("2026-12-01 08:30:00"), QStringLiteral("丁"), QStringLiteral("50"),
                         ReceiptFate::Printed)};
        const qint64 b = journal.record(journalEntry(QStringLiteral("2026-12-01 08:05:00"), QStringLiteral("乙"),
                                                     QStringLiteral("200"), ReceiptFate::Waiting,
                                                     {{QStringLiteral("学费"), QStringLiteral("200")}}));
        journal.setFate(a, ReceiptFate::Printed);                     // 3
        const qint64 c3 = journal.record(later[0]);                   // 4
        journal.setFate(b, ReceiptFate::Printed);                     // 5
        journal.voidReceipt(c3, QStringLiteral("收错了"), later[0].time); // 6
        journal.record(later[1]);                                     // 7
        ASSERT_EQ(journal.verify().first().checked, 7);
        const QString slip = closingText(dayClosing(journal, QDate(2026, 12, 1), later[1].time, QStringLiteral(".")));

        this->store.tamper(c.sql);
        Journal tampered(connection.database());
        if (c.forgeFourth) {
            JournalRecord forged = receiptRecord(journalEntry(QStringLiteral("2026-12-01 08:07:00"),
                                                              QStringLiteral("假"), QStringLiteral("1"),
                                                              ReceiptFate::Printed));
            forged.desk = tampered.desk();
            chainAfter(forged, 3, tampered.hashAt(forged.desk, 3));
            if (connection.database().isServer()) {
                // The server keeps its rules: what a tamperer forges is refused, not merely found later.
                EXPECT_NE(failureOf([&] { tampered.append(forged); }).find("does not follow its last record"),
                          std::string::npos);
                continue;
            }
            tampered.append(forged);
        }
        if (QLatin1String(c.what) == QLatin1String("the whole series recomputed after an edit")) {
            later[0].fields.total = QStringLiteral("1");
            const qint64 edited = tampered.record(later[0]);
            tampered.setFate(b, ReceiptFate::Printed);
            tampered.voidReceipt(edited, QStringLiteral("收错了"), later[0].time);
            tampered.record(later[1]);
        }
        const QList<SeriesCheck> checks = tampered.verify();
        ASSERT_EQ(checks.size(), 1);
        EXPECT_EQ(checks.first().brokenAt, c.brokenAt) << checks.first().how.toStdString();
        EXPECT_EQ(checks.first().how.section(u':', 0, 0), QString::fromUtf8(c.how)) << checks.first().how.toStdString();
        const QList<ChainAnchor> anchors = anchorsIn(slip);
        ASSERT_EQ(anchors.size(), 1) << slip.toStdString();
        const QString againstSlip = anchorMismatch(tampered, checks, anchors.first());
        EXPECT_EQ(againstSlip.section(u':', 0, 0), QString::fromUtf8(c.againstSlip)) << againstSlip.toStdString();
    }
}

// Neither the program nor anyone on its login can change or remove a record: the tables refuse it.
TYPED_TEST(Engines, TheJournalRefusesEveryUpdateAndDelete)
{
    Connection connection;
    connection.setTarget(this->store.target());
    connection.open();
    Journal journal(connection.database());
    const qint64 id = journal.record(journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("甲"),
                                                  QStringLiteral("300"), ReceiptFate::Waiting,
                                                  {{QStringLiteral("学费"), QStringLiteral("300")}}));
    journal.setFate(id, ReceiptFate::Printed);
    for (const char* statement :
         {"UPDATE receipt_journal SET total = '1'", "DELETE FROM receipt_journal", "UPDATE receipt_journal_lines SET amount = '1'",
          "DELETE FROM receipt_journal_lines", "UPDATE receipt_journal_events SET fate = 'waiting'",
          "DELETE FROM receipt_journal_events"}) {
        EXPECT_NE(failureOf([&] { connection.database().execute(QString::fromLatin1(statement)); }).find("only ever added to"),
                  std::string::npos)
            << statement;
    }
    EXPECT_EQ(students(journal.day(QDate(2026, 12, 1))), QStringList{QStringLiteral("甲|已打印")});
    EXPECT_EQ(journal.verify().first().checked, 2);
}

// A journal written by the earlier program is carried over once, on first use, whole: its receipts keep their
// numbers, reprints, fates and voids; a receipt still waiting is followed again; the carried series checks.
TYPED_TEST(Engines, AnEarlierJournalIsCarriedOverOnceAndWhole)
{
    Connection connection;
    connection.setTarget(this->store.target());
    connection.open();
    Database& db = connection.database();
    db.execute(QStringLiteral(
        "CREATE TABLE receipt_journal (id %1, printed_at TEXT NOT NULL, title TEXT NOT NULL, student TEXT NOT NULL, "
        "total TEXT NOT NULL, remark1 TEXT NOT NULL, remark2 TEXT NOT NULL, date_text TEXT NOT NULL, "
        "payee TEXT NOT NULL, web_address TEXT NOT NULL, contact_number TEXT NOT NULL, "
        "decimal_separator TEXT NOT NULL, printer TEXT NOT NULL, job INTEGER NOT NULL, fate TEXT NOT NULL, "
        "reprint_of BIGINT, scheduler TEXT, receipt_key TEXT, void_reason TEXT, voided_by TEXT, voided_at TEXT);"
        "CREATE UNIQUE INDEX receipt_journal_key ON receipt_journal (receipt_key);"
        "CREATE TABLE receipt_journal_lines (receipt BIGINT NOT NULL, line INTEGER NOT NULL, name TEXT NOT NULL, "
        "amount TEXT NOT NULL, PRIMARY KEY (receipt, line));"
        "INSERT INTO receipt_journal (printed_at, title, student, total, remark1, remark2, date_text, payee, "
        "web_address, contact_number, decimal_separator, printer, job, fate, reprint_of, scheduler, receipt_key, "
        "void_reason, voided_by, voided_at) VALUES "
        "('2026-12-01 08:00:00', 'T', '甲', '300', '', '', '2026-12-01 08:00', '王', '', '', '.', 'POS58', 7, "
        "'printed', NULL, 'desk-a', 'k1', NULL, NULL, NULL),"
        "('2026-12-01 09:00:00', 'T', '甲', '300', '', '', '2026-12-01 08:00', '王', '', '', '.', 'POS58', 8, "
        "'printed', 1, 'desk-a', NULL, NULL, NULL, NULL),"
        "('2026-12-01 10:00:00', 'T', '乙', '12', '', '', '2026-12-01 10:00', '王', '', '', '.', 'POS58', 9, "
        "'waiting', NULL, 'desk-a', 'k3', NULL, NULL, NULL),"
        "('2026-12-02 08:00:00', 'T', '丙', '5', '', '', '2026-12-02 08:00', '王', '', '', '.', 'POS58', 10, "
        "'printed', NULL, 'desk-a', 'k4', '收错了', '王老师', '2026-12-02 17:00:00');"
        "INSERT INTO receipt_journal_lines VALUES (1, 1, '学费', '300'), (2, 1, '学费', '300')")
                   .arg(db.generatedKey()));

    Journal journal(db);
    const QList<JournalEntry> first = journal.day(QDate(2026, 12, 1));
    EXPECT_EQ(students(first), (QStringList{QStringLiteral("甲|已打印"), QStringLiteral("甲|已打印"),
                                            QStringLiteral("乙|等待中")}));
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0].id, 1);
    EXPECT_EQ(first[1].reprintOf, 1);
    EXPECT_EQ(first[1].items, first[0].items);
    EXPECT_EQ(printedTotal(journal.fees(QDate(2026, 12, 1)), QStringLiteral(".")).total, QStringLiteral("300"));
    const QList<JournalEntry> second = journal.day(QDate(2026, 12, 2));
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].voidReason, QStringLiteral("收错了"));
    EXPECT_EQ(second[0].voidedBy, QStringLiteral("王老师"));
    const QList<JournalEntry> waiting = journal.awaiting(QStringLiteral("desk-a"));
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0].key, QStringLiteral("k3"));
    journal.setFateOf(QStringLiteral("k3"), ReceiptFate::Printed);

    Journal again(db);
    const QList<SeriesCheck> checks = again.verify();
    ASSERT_EQ(checks.size(), 2) << "the carried series and this desk's own";
    const SeriesCheck& carried = checks[0].desk.startsWith(QLatin1String("carried-")) ? checks[0] : checks[1];
    EXPECT_EQ(carried.checked, 6) << "a first record, four receipts, a void";
    EXPECT_FALSE(carried.broken()) << carried.how.toStdString();
    EXPECT_EQ(students(again.day(QDate(2026, 12, 1))).last(), QStringLiteral("乙|已打印"));
    EXPECT_NE(failureOf([&] { db.execute(QStringLiteral("UPDATE receipt_journal SET total = '1'")); })
                  .find("only ever added to"),
              std::string::npos);

    // A row the earlier program would still write, outside any series, is refused; one it wrote before the
    // refusal existed is never invisible to the check.
    const QString outside = QStringLiteral(
        "INSERT INTO receipt_journal (printed_at, title, student, total, remark1, remark2, date_text, payee, "
        "web_address, contact_number, decimal_separator, printer, job, fate) VALUES ('2026-12-03 08:00:00', "
        "'T', '丁', '9', '', '', '', '王', '', '', '.', 'POS58', 11, 'printed')");
    EXPECT_FALSE(failureOf([&] { db.execute(outside); }).empty());
    db.execute(db.isServer() ? QStringLiteral("ALTER TABLE receipt_journal DROP CONSTRAINT receipt_journal_in_a_series")
                             : QStringLiteral("DROP TRIGGER receipt_journal_in_a_series"));
    db.execute(outside);
    bool told = false;
    for (const SeriesCheck& check : Journal(db).verify()) {
        if (check.desk.isEmpty()) {
            told = true;
            EXPECT_TRUE(check.broken());
            EXPECT_EQ(check.how, QStringLiteral("1 receipts in no series"));
        }
    }
    EXPECT_TRUE(told);
    EXPECT_TRUE(slipText(dayReading(journal, QDate(2026, 12, 1), QDateTime(QDate(2026, 12, 1), QTime(18, 0)),
                                    QStringLiteral(".")))
                    .contains(QStringLiteral("另有 1 张小票不在任何记录链里，没有算进来，请核对。")))
        << "the closing says so";
    // make-database (the owner) carries it into a series of its own, and it counts on its day.
    Journal(db).make();
    for (const SeriesCheck& check : Journal(db).verify())
        EXPECT_FALSE(check.broken()) << check.desk.toStdString() << ": " << check.how.toStdString();
    EXPECT_EQ(Journal(db).outsideSeries(), 0);
    EXPECT_EQ(students(Journal(db).day(QDate(2026, 12, 3))), QStringList{QStringLiteral("丁|已打印")});
    EXPECT_NE(failureOf([&] { db.execute(QStringLiteral("UPDATE receipt_journal SET total = '1'")); })
                  .find("only ever added to"),
              std::string::npos)
        << "refused again once carried";
}

// A receipt's day is its desk's local date when it printed, stored: a desk in Shanghai and one on UTC agree on
// every day and on the order, whatever zone the reader is in.
TYPED_TEST(Engines, DesksInTwoZonesAgreeOnEveryReceiptsDay)
{
    Connection connection;
    connection.setTarget(this->store.target());
    connection.open();
    Journal shanghai(connection.database(), QStringLiteral("desk-shanghai"));
    Journal london(connection.database(), QStringLiteral("desk-utc"));
    const QDateTime instant(QDate(2026, 12, 13), QTime(16, 7, 59), QTimeZone::utc());
    JournalEntry east = journalEntry(QString(), QStringLiteral("东"), QStringLiteral("1"), ReceiptFate::Printed);
    east.time = instant.toTimeZone(QTimeZone("Asia/Shanghai"));
    JournalEntry west = journalEntry(QString(), QStringLiteral("西"), QStringLiteral("2"), ReceiptFate::Printed);
    west.time = instant.addSecs(8);
    shanghai.record(east);
    london.record(west);

    Journal window(connection.database());
    const QList<JournalEntry> fourteenth = window.day(QDate(2026, 12, 14));
    ASSERT_EQ(fourteenth.size(), 1);
    EXPECT_EQ(fourteenth[0].fields.student, QStringLiteral("东"));
    EXPECT_EQ(fourteenth[0].time.toString(QStringLiteral("HH:mm:ss")), QStringLiteral("00:07:59"))
        << "shown at its desk's clock";
    EXPECT_EQ(fourteenth[0].time, instant);
    EXPECT_EQ(students(window.day(QDate(2026, 12, 13))), QStringList{QStringLiteral("西|已打印")});
    EXPECT_EQ(students(window.between(QDate(2026, 12, 13), QDate(2026, 12, 14))),
              (QStringList{QStringLiteral("东|已打印"), QStringLiteral("西|已打印")}))
        << "in the order they printed";
    EXPECT_EQ(window.verify().size(), 2);
}

class Server : public testing::Test
{
protected:
    QStringList stored() { return Desk(store.target()).shown(); }

    ServerStore store;
};

TEST_F(Server, AServerThatRefusesTheDeskFailsTheOpenWithItsOwnPlainMessage)
{
    QTemporaryDir nowhere;
    const QString socketFolder = QUrlQuery(QUrl(server().uri())).queryItemValue(QStringLiteral("host"));
    const struct
    {
        QString uri;
        QString message; // without libpq's indents and the server's "FATAL:"
    } cases[] = {
        {QStringLiteral("postgresql://desk@/receipt?host=") + nowhere.path(),
         QStringLiteral(
             "connection to server on socket \"%1/.s.PGSQL.5432\" failed: No such file or directory\n"
             "Is the server running locally and accepting connections on that socket?")
             .arg(nowhere.path())},
        {QStringLiteral("postgresql://desk@/nosuch?host=") + socketFolder,
         QStringLiteral(
             "connection to server on socket \"%1/.s.PGSQL.5432\" failed: database \"nosuch\" does not "
             "exist")
             .arg(socketFolder)},
    };
    for (const auto& refused : cases) {
        Connection connection;
        connection.setTarget(DatabaseTarget::onServer(refused.uri));
        const std::optional<Failure> failure = caughtFailure([&] { connection.open(); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), refused.message);
        EXPECT_EQ(failure->code(), QStringLiteral("08001"));
        EXPECT_FALSE(connection.isOpen());
    }
}

// A server on a network that stopped answering: the kernel accepts the connection into the backlog, and
// nothing is ever read from it or said back.
class SilentListener
{
public:
    SilentListener() : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_socket, 8) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on the loopback");
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(m_socket); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return m_port; }

private:
    int m_socket;
    int m_port = 0;
};

// A connect gives up at one deadline over the name look-up and every address tried, with the desk's own
// words, instead of waiting on each address in turn.
TEST(SilentServer, AConnectGivesUpAtItsDeadlineWithAPlainMessage)
{
    SilentListener listener;
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        Connection connection;
        connection.setTarget(
            DatabaseTarget::onServer(QStringLiteral("postgresql://desk@%1:%2/receipt?connect_timeout=1")
                                         .arg(host)
                                         .arg(listener.port())));
        const std::optional<Failure> failure = caughtFailure([&] { connection.open(); });
        ASSERT_TRUE(failure) << qPrintable(host);
        EXPECT_EQ(failure->message(), QStringLiteral("数据库服务器 1 秒内没有应答：%1:%2\n"
                                                     "The database server at %1:%2 did not answer within 1 s")
                                          .arg(host)
                                          .arg(listener.port()));
        EXPECT_EQ(failure->code(), QStringLiteral("08001"));
        EXPECT_FALSE(connection.isOpen());
    }
}

// The pid of the desk's session on the server, once it waits for a lock (or at once with waiting false).
int deskSession(PostgresDatabase& admin, bool waiting)
{
    const QString sql = QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = 'receipt' AND "
                                       "pid <> pg_backend_pid() AND backend_type = 'client backend'") +
                        (waiting ? QStringLiteral(" AND wait_event_type = 'Lock'") : QString());
    for (int tries = 0; tries < 200; ++tries) {
        const QueryResult found = admin.readQuery(sql);
        if (!found.rows.isEmpty())
            return found.rows.first().values.first().toInt();
        QThread::msleep(10);
    }
    return 0;
}

void endSession(PostgresDatabase& admin, int pid)
{
    admin.readQuery(QStringLiteral("SELECT pg_terminate_backend($1)"), {qint64(pid)});
}

// The server ended the desk's session while the desk was idle (a restart, an administrator): the desk's next
// statement finds out before it is sent and goes to a new session, so nothing fails and nothing is doubled.
TEST_F(Server, ASessionEndedWhileTheDeskIsIdleCostsNothing)
{
    Desk desk(store.target());
    desk.append(QStringLiteral("学费"), QStringLiteral("300"));
    PostgresDatabase admin(server().uri());
    const int before = deskSession(admin, false);
    endSession(admin, before);
    desk.append(QStringLiteral("伙食费"), QStringLiteral("12.5"));
    EXPECT_NE(deskSession(admin, false), before);
    endSession(admin, deskSession(admin, false));
    desk.moveToName(QStringLiteral("学费"));
    desk.items.remove();
    endSession(admin, deskSession(admin, false));
    desk.items.close();
    desk.items.open();
    EXPECT_EQ(desk.shown(), QStringList{QStringLiteral("伙食费|12.5")});
    EXPECT_EQ(stored(), QStringList{QStringLiteral("伙食费|12.5")});
}

// Ended while the desk's change waits for a row another desk holds: that one change fails as not stored,
// the typed row stays pending, and the next post stores it once.
TEST_F(Server, ASessionEndedInTheMiddleOfAPostFailsThatPostAndTheRowIsStoredOnceLater)
{
    Desk desk(store.target());
    desk.append(QStringLiteral("学费"), QStringLiteral("300"));
    std::unique_ptr<Database> other = store.lockItems();
    desk.items.edit();
    desk.set("金额", QStringLiteral("350"));
    std::thread ender([] {
        PostgresDatabase admin(server().uri());
        endSession(admin, deskSession(admin, true));
    });
    const std::optional<Failure> lost = caughtFailure([&] { desk.items.post(); });
    ender.join();
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->message(), QStringLiteral("terminating connection due to administrator command"));
    EXPECT_TRUE(isServerAway(*lost));
    EXPECT_EQ(desk.items.state(), Dataset::State::Edit) << "the typed change is kept";
    other.reset();
    desk.items.post();
    EXPECT_EQ(stored(), QStringList{QStringLiteral("学费|350")});
}

// The sandbox server's socket, for a relay that stands for the desk's network.

// The connection breaks after a write was sent and committed, before its answer came back: the desk looks the
// write up by its identity and tells it as stored, and stores it once.
TEST_F(Server, AWriteWhoseAnswerIsLostIsSettledByItsIdentity)
{
    ServerRelay cutter(server().socketPath());
    Desk desk(DatabaseTarget::onServer(cutter.uri()));
    cutter.arm("INSERT INTO");
    desk.append(QStringLiteral("学费"), QStringLiteral("300"));
    EXPECT_EQ(stored(), QStringList{QStringLiteral("学费|300")});
    cutter.arm("UPDATE");
    desk.items.first();
    desk.items.edit();
    desk.set("金额", QStringLiteral("350"));
    desk.items.post();
    EXPECT_EQ(stored(), QStringList{QStringLiteral("学费|350")});
    cutter.arm("DELETE");
    desk.items.remove();
    EXPECT_EQ(stored(), QStringList());
    EXPECT_EQ(desk.items.rowCount(), 0);

    Connection connection;
    connection.setTarget(DatabaseTarget::onServer(cutter.uri()));
    connection.open();
    Journal journal(connection.database());
    JournalEntry entry =
        journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("甲"), QStringLiteral("300"),
                     ReceiptFate::Waiting, {{QStringLiteral("学费"), QStringLiteral("300")}});
    entry.key = QStringLiteral("desk-lost-answer");
    // The journal's tables are made the day before.
    journal.record(journalEntry(QStringLiteral("2026-11-30 17:00:00"), QStringLiteral("乙"),
                                QStringLiteral("5"), ReceiptFate::Printed));
    cutter.arm("receipt_journal_lines");
    const qint64 id = journal.record(entry);
    EXPECT_EQ(journal.record(entry), id) << "written again, stored once";
    EXPECT_EQ(journal.entry(id).fields.student, QStringLiteral("甲"));
    EXPECT_EQ(journal.day(QDate(2026, 12, 1)).size(), 1);
    EXPECT_EQ(cutter.cuts(), 4);
}

// Whether the journal's tables are there is learned once on a connection: the receipts after the first, each
// written by a journal of its own as the desk writes them, and the journal window's reads, send no DDL and
// no question about the tables, which would take the server's locks before every receipt.
TEST_F(Server, TheJournalsTablesAreLearnedOncePerConnection)
{
    ServerRelay relay(server().socketPath());
    Connection connection;
    connection.setTarget(DatabaseTarget::onServer(relay.uri()));
    connection.open();
    Journal(connection.database())
        .record(journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("甲"), QStringLiteral("5"),
                             ReceiptFate::Printed));
    relay.forget();
    for (const char* student : {"乙", "丙", "丁"}) {
        Journal journal(connection.database());
        journal.record(journalEntry(QStringLiteral("2026-12-01 09:00:00"), QString::fromUtf8(student),
                                    QStringLiteral("5"), ReceiptFate::Printed,
                                    {{QStringLiteral("学费"), QStringLiteral("5")}}));
        // The journal window reads the day anew with a journal of its own.
        Journal(connection.database()).day(QDate(2026, 12, 1));
    }
    for (const char* asked : {"to_regclass", "CREATE", "WHERE 1 = 0"})
        EXPECT_EQ(relay.sent(asked), 0) << asked;
    EXPECT_EQ(Journal(connection.database()).day(QDate(2026, 12, 1)).size(), 4);
}

// The answer to a row's commit is lost and the server cannot be reached to ask what became of it: the clerk
// is told that it is not known yet, never that it was not stored, and the row stays as typed; saved again
// once the server is back, it is looked up first and stored once.
TEST_F(Server, ACommitLostWhileTheServerIsAwayIsNotKnownAndStoredOnce)
{
    ServerRelay cutter(server().socketPath());
    Desk desk(DatabaseTarget::onServer(cutter.uri()));
    cutter.arm("INSERT INTO");
    cutter.setAway(true);
    const std::optional<Failure> lost =
        caughtFailure([&] { desk.append(QStringLiteral("学费"), QStringLiteral("300")); });
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->code(), kOutcomeUnknown) << lost->message().toStdString();
    EXPECT_TRUE(isServerAway(*lost));
    EXPECT_EQ(desk.items.state(), Dataset::State::Insert) << "the typed row is kept";
    cutter.setAway(false);
    desk.items.post();
    EXPECT_EQ(stored(), QStringList{QStringLiteral("学费|300")});
    EXPECT_EQ(desk.shown(), QStringList{QStringLiteral("学费|300")});
    desk.items.edit();
    desk.set("金额", QStringLiteral("350"));
    desk.items.post();
    EXPECT_EQ(stored(), QStringList{QStringLiteral("学费|350")}) << "the row is the stored one";
}

// The server applied a void and its answer was lost while the server could not be reached: the clerk was told
// it is kept on the desk. Repeated once the server is back, the same void is recognised as done, not refused
// as a fee voided already, and the journal holds one void.
TEST_F(Server, AVoidRepeatedAfterItsAnswerWasLostIsDone)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    ServerRelay cutter(server().socketPath());
    const qint64 id = [&] {
        Connection connection;
        connection.setTarget(store.target());
        connection.open();
        return Journal(connection.database())
            .record(journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("甲"),
                                 QStringLiteral("5"), ReceiptFate::Printed));
    }();
    Connection connection;
    connection.setTarget(DatabaseTarget::onServer(cutter.uri()));
    connection.open();
    ReceiptPrinter printer(std::make_shared<RecordingPrintSystem>(),
                           recordingQueueDevices(std::make_shared<PrintRecord>()), monotonicClock());
    JournalRecorder recorder(&printer, &connection, [] { return QDateTime::currentDateTime(); });
    const QString reason = QStringLiteral("家长退费");
    cutter.arm("receipt_journal_append");
    cutter.setAway(true);
    EXPECT_TRUE(caughtFailure([&] { recorder.voidFee(id, reason); }));
    cutter.setAway(false);
    recorder.voidFee(id, reason);
    Connection reader;
    reader.setTarget(store.target());
    reader.open();
    EXPECT_EQ(Journal(reader.database()).entry(id).voidReason, reason);
    EXPECT_EQ(
        reader.database()
            .readQuery(QStringLiteral("SELECT count(*) FROM receipt_journal_events WHERE kind = 'void'"))
            .rows.first()
            .values.first()
            .toLongLong(),
        1);
    EXPECT_EQ(cutter.cuts(), 1);
    EXPECT_EQ(failureOf([&] { recorder.voidFee(id, QStringLiteral("另一个原因")); }),
              "提示：这张小票已经作废了!")
        << "another void of the fee is refused";
}

// A receipt's item lines go to the server in one statement, however many there are, not one round trip each.
// Two forwarders of one outbox (the desk window and the journal window on one computer, each on a connection
// of its own) send the same chained record at once: both find it not stored yet, one stores it, and the other
// takes its duplicate key for what it is, the record stored, not a refusal (which would set it aside).
TEST_F(Server, ARecordTwoForwardersSendAtOnceIsStoredOnce)
{
    PostgresDatabase admin(server().uri());
    Journal(admin).make();
    JournalRecord record =
        receiptRecord(journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("甲"),
                                   QStringLiteral("300"), ReceiptFate::Printed));
    record.desk = QStringLiteral("two-forwarders");
    record.receipt.number = 1;
    chainAfter(record, 0, QString());
    // Their inserts wait behind the lock, their checks done.
    admin.execute(QStringLiteral("BEGIN; LOCK TABLE receipt_journal IN SHARE MODE"));
    std::atomic<int> refused{0};
    std::vector<std::thread> forwarders;
    for (int i = 0; i < 2; ++i)
        forwarders.emplace_back([&] {
            try {
                PostgresDatabase db(server().uri());
                JournalRecord copy = record;
                Journal(db).append(copy);
            } catch (const std::exception&) {
                ++refused;
            }
        });
    const auto waiting = [&] {
        return admin.readQuery(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted"))
            .rows.first()
            .values.first()
            .toLongLong();
    };
    for (int tries = 0; tries < 1000 && waiting() < 2; ++tries)
        QThread::msleep(10);
    admin.execute(QStringLiteral("COMMIT"));
    for (std::thread& forwarder : forwarders)
        forwarder.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(
        admin.readQuery(QStringLiteral("SELECT count(*) FROM receipt_journal WHERE desk = 'two-forwarders'"))
            .rows.first()
            .values.first(),
        QVariant(qint64(1)));
}

TEST_F(Server, AReceiptWithItsLinesIsWrittenInOneStatement)
{
    ServerRelay relay(server().socketPath());
    Connection connection;
    connection.setTarget(DatabaseTarget::onServer(relay.uri()));
    connection.open();
    Journal journal(connection.database());
    journal.make();
    QList<ReceiptItem> items;
    for (int line = 1; line <= 10; ++line)
        items.append({QStringLiteral("项目%1").arg(line), QString::number(line)});
    relay.forget();
    const qint64 id = journal.record(journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("甲"),
                                                  QStringLiteral("55"), ReceiptFate::Printed, items));
    EXPECT_EQ(relay.sent("receipt_journal_append"), 1);
    EXPECT_EQ(relay.sent("INSERT"), 0) << "the server's checked call writes the record and its lines";
    EXPECT_EQ(journal.entry(id).items, items) << "every line, in order";
}

// A desk's outbox goes to the server in one round trip however many records it holds, and a server that answers
// slowly is not taken for one that is gone: the limit is on silence, not on the length of the work.
TEST_F(Server, AnOutboxIsForwardedInOneRoundTripAndASlowServerIsNotAway)
{
    ServerRelay relay(server().socketPath());
    QTemporaryDir folder;
    JournalOutbox outbox(folder.filePath(QStringLiteral("outbox.db")));
    JournalRecord receipt = outbox.keep(receiptRecord(journalEntry(QStringLiteral("2026-12-01 08:00:00"),
                                                                   QStringLiteral("甲"), QStringLiteral("5"),
                                                                   ReceiptFate::Waiting,
                                                                   {{QStringLiteral("学费"), QStringLiteral("5")}})));
    for (const RecordKind kind : {RecordKind::HandedOver, RecordKind::Fate}) {
        JournalRecord event;
        event.kind = kind;
        event.about = receipt.receipt.key;
        event.fate = ReceiptFate::Printed;
        event.setTime(receipt.localTime().addSecs(5));
        event.login = receipt.login;
        outbox.keep(event);
    }
    // 150 ms each way; the limit on silence 1 s; the forwarding and the reads before it take longer than that.
    PostgresDatabase desk(relay.uri(), AnswerLimit{QDeadlineTimer(std::chrono::seconds(1)), 1});
    relay.setDelay(std::chrono::milliseconds(150));
    Journal journal(desk, outbox.desk());
    journal.make();
    relay.forget();
    EXPECT_EQ(outbox.forward(journal), 3);
    EXPECT_EQ(relay.sent("receipt_journal_append"), 1);
    EXPECT_TRUE(outbox.isEmpty());
    desk.transaction([&] {
        for (int statement = 0; statement < 4; ++statement)
            desk.readQuery(QStringLiteral("SELECT 1"));
    });
    relay.setDelay(std::chrono::milliseconds(0));
    EXPECT_EQ(students(Journal(desk).day(QDate(2026, 12, 1))), QStringList{QStringLiteral("甲|已打印")});
}

// Every session of the desk, also one made again after the server ended the last, gives up on a statement
// the server does not finish within a bound, so no statement holds the desk indefinitely.
TEST_F(Server, EverySessionOfTheDeskBoundsItsStatements)
{
    Connection connection;
    connection.setTarget(store.target());
    connection.open();
    auto& desk = dynamic_cast<PostgresDatabase&>(connection.database());
    PostgresDatabase admin(server().uri());
    for (int session = 0; session < 2; ++session) {
        EXPECT_EQ(desk.run(QStringLiteral("SHOW statement_timeout")).text(0, 0), QStringLiteral("10s"));
        endSession(admin, deskSession(admin, false));
    }
}

// A table rewrite moves every row; identical rows stay two rows; each is changed and deleted by its own key.
TEST_F(Server, ATableRewriteAndIdenticalRowsChangeNothingForTheDesk)
{
    store.execute(
        QStringLiteral("INSERT INTO xiaoshou (\"品名\", \"金额\") VALUES ('午餐', 15), ('午餐', 15), "
                       "('校车', 40); DELETE FROM xiaoshou WHERE \"品名\" = '校车'"));
    Desk desk(store.target());
    store.execute(QStringLiteral("VACUUM FULL xiaoshou"));
    desk.items.first();
    desk.items.edit();
    desk.set("品名", QStringLiteral("早餐"));
    desk.items.post();
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("早餐|15"), QStringLiteral("午餐|15")}));
    desk.items.last();
    desk.items.edit();
    desk.set("金额", QStringLiteral("16"));
    desk.items.post();
    desk.items.first();
    desk.items.remove();
    EXPECT_EQ(stored(), QStringList{QStringLiteral("午餐|16")});
}

// An amount with more digits than the list's number holds is changed and deleted by its value as stored,
// and a change of its last digit by another desk is still seen.
TEST_F(Server, AnAmountBeyondADoubleIsComparedAsStored)
{
    store.execute(
        QStringLiteral("INSERT INTO xiaoshou (\"品名\", \"金额\") VALUES ('基建', 12345678901234.5678), "
                       "('杂费', 12345678901234.5678)"));
    Desk desk(store.target());
    desk.items.first();
    desk.items.edit();
    desk.set("品名", QStringLiteral("建园费"));
    desk.items.post();
    EXPECT_EQ(PostgresDatabase(server().uri())
                  .run(QStringLiteral("SELECT \"金额\"::text FROM xiaoshou WHERE \"品名\" = '建园费'"))
                  .text(0, 0),
              QStringLiteral("12345678901234.5678"))
        << "the amount not touched is kept to its last digit";
    store.execute(
        QStringLiteral("UPDATE xiaoshou SET \"金额\" = 12345678901234.5679 WHERE \"品名\" = '杂费'"));
    desk.items.last();
    EXPECT_EQ(failureOf([&] { desk.items.remove(); }), kNotLocatedForDelete);
    desk.items.first();
    desk.items.remove();
    EXPECT_EQ(
        PostgresDatabase(server().uri()).run(QStringLiteral("SELECT count(*) FROM xiaoshou")).text(0, 0),
        QStringLiteral("1"));
}

TEST_F(Server, AColumnTheServerRequiresIsNamedWhenLeftEmpty)
{
    store.execute(
        QStringLiteral("DROP TABLE IF EXISTS strict; CREATE TABLE strict (\"品名\" varchar(50) NOT NULL, "
                       "\"金额\" numeric(19,4) NOT NULL DEFAULT 0, "
                       "rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY)"));
    Desk desk(store.target(), QStringLiteral("strict"));
    EXPECT_EQ(desk.items.fieldCount(), 2) << "the hidden rowid is no column of the list";
    EXPECT_TRUE(desk.items.field(0).required);
    EXPECT_FALSE(desk.items.field(1).required) << "the server fills in its default";
    desk.items.append();
    desk.set("金额", QStringLiteral("5"));
    EXPECT_EQ(failureOf([&] { desk.items.post(); }), "Field '品名' must have a value");
    desk.set("品名", QStringLiteral("学费"));
    desk.items.post();
    EXPECT_EQ(Desk(store.target(), QStringLiteral("strict")).shown(), QStringList{QStringLiteral("学费|5")});
}

// The outbox of a server desk: what it keeps survives a kill of the program, is forwarded in the order kept,
// and a receipt forwarded twice (the desk killed after the server took it, before the outbox let it go) is
// stored once.
TEST_F(Server, TheOutboxOutlivesAKillAndIsForwardedInOrderOnce)
{
    QTemporaryDir desk;
    const QString path = desk.filePath(QStringLiteral("outbox.db"));
    JournalEntry first =
        journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("甲"), QStringLiteral("300"),
                     ReceiptFate::Waiting, {{QStringLiteral("学费"), QStringLiteral("300")}});
    first.key = QStringLiteral("desk-1");
    JournalEntry second = journalEntry(QStringLiteral("2026-12-01 08:05:00"), QStringLiteral("乙"),
                                       QStringLiteral("12,5"), ReceiptFate::NotPrinted);
    second.key = QStringLiteral("desk-2");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        JournalOutbox outbox(path);
        const JournalRecord kept = outbox.keep(receiptRecord(first));
        JournalRecord printed;
        printed.kind = RecordKind::Fate;
        printed.about = first.key;
        printed.fate = ReceiptFate::Printed;
        printed.setTime(first.time.addSecs(5));
        outbox.keep(printed);
        outbox.keep(receiptRecord(second));
        // Taken by the server before the kill, still in the outbox.
        PostgresDatabase db(server().uri());
        JournalRecord taken = kept;
        Journal(db).append(taken);
        const char done = 1;
        [[maybe_unused]] const auto written = ::write(ready[1], &done, 1);
        ::raise(SIGKILL);
    }
    ::close(ready[1]);
    char done = 0;
    EXPECT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    PostgresDatabase db(server().uri());
    Journal journal(db);
    JournalOutbox outbox(path);
    EXPECT_FALSE(outbox.isEmpty());
    EXPECT_EQ(outbox.forward(journal), 3);
    EXPECT_TRUE(outbox.isEmpty());
    EXPECT_EQ(outbox.forward(journal), 0);
    QStringList shown;
    for (const JournalEntry& entry : journal.day(QDate(2026, 12, 1))) {
        QStringList items;
        for (const ReceiptItem& item : entry.items)
            items.append(item.name + u' ' + item.amount);
        shown.append(entry.fields.student + u'|' + entry.fields.total + u'|' + fateText(entry.fate) + u'|' +
                     items.join(u','));
    }
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("甲|300|已打印|学费 300"), QStringLiteral("乙|12,5|未打印|")}));
    const QList<SeriesCheck> checks = journal.verify();
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks.first().desk, outbox.desk());
    EXPECT_EQ(checks.first().checked, 3) << checks.first().how.toStdString();
}

// Each desk numbers its receipts in a series of its own, kept with its outbox: consecutive, never reused or
// skipped, while the server is away as while it is there, whichever desk reaches it first.
TEST_F(Server, EachDeskNumbersItsReceiptsAlsoWhileTheServerIsAway)
{
    QTemporaryDir desks;
    JournalOutbox first(desks.filePath(QStringLiteral("first.db")));
    JournalOutbox second(desks.filePath(QStringLiteral("second.db")));
    PostgresDatabase db(server().uri());
    Journal journal(db);
    int n = 0;
    const auto keep = [&](JournalOutbox& outbox) {
        JournalEntry entry =
            journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("学生%1").arg(++n),
                         QStringLiteral("300"), ReceiptFate::Printed);
        entry.time = entry.time.addSecs(n);
        return outbox.keep(receiptRecord(entry)).receipt.number;
    };
    EXPECT_EQ(keep(first), 1);
    EXPECT_EQ(keep(first), 2);
    EXPECT_EQ(first.forward(journal), 2);
    EXPECT_EQ(keep(second), 1);
    EXPECT_EQ(second.forward(journal), 1);
    // The server away: kept, numbered on, forwarded later.
    EXPECT_EQ(keep(first), 3);
    EXPECT_EQ(keep(second), 2);
    EXPECT_EQ(keep(first), 4);
    EXPECT_EQ(second.forward(journal), 1);
    EXPECT_EQ(first.forward(journal), 2);
    QStringList numbers;
    for (const JournalEntry& entry : journal.day(QDate(2026, 12, 1)))
        numbers.append(QStringLiteral("%1 %2").arg(entry.fields.student).arg(entry.number));
    EXPECT_EQ(numbers,
              (QStringList{QStringLiteral("学生1 1"), QStringLiteral("学生2 2"), QStringLiteral("学生3 1"),
                           QStringLiteral("学生4 3"), QStringLiteral("学生5 2"), QStringLiteral("学生6 4")}));
    for (const SeriesCheck& check : journal.verify())
        EXPECT_FALSE(check.broken()) << check.how.toStdString();
}

// A password file others may read is ignored by libpq, which says so only on a terminal: the box says why.
// A record the server refuses for good (here a rule its journal holds that the desk's receipt breaks) is set
// aside on the desk with the server's reason, never dropped, and so are the records after it in its series,
// which the server takes only after it; a server that is only busy (a lock held) refuses nothing for good, so
// the outbox keeps its order and waits. Once the cause is mended, what was set aside is sent again in its place.
TEST_F(Server, ARecordRefusedForGoodIsSetAsideAndTheRestGoOn)
{
    QTemporaryDir desk;
    JournalOutbox outbox(desk.filePath(QStringLiteral("outbox.db")));
    Connection connection;
    connection.setTarget(store.target());
    connection.open();
    Journal journal(connection.database());
    journal.make();
    store.execute(QStringLiteral("ALTER TABLE receipt_journal ADD CONSTRAINT no_zero CHECK (total <> '0')"));
    for (const char* total : {"5", "0", "7"})
        outbox.keep(receiptRecord(
            journalEntry(QStringLiteral("2026-12-01 08:0%1:00").arg(QString::fromUtf8(total)),
                         QString::fromUtf8(total), QString::fromUtf8(total), ReceiptFate::Printed)));
    {
        std::unique_ptr<Database> other = std::make_unique<PostgresDatabase>(server().uri());
        other->execute(QStringLiteral("BEGIN; LOCK TABLE receipt_journal"));
        EXPECT_TRUE(caughtFailure([&] { outbox.forward(journal); }));
        EXPECT_TRUE(outbox.setAside().isEmpty()) << "a lock passes";
    }
    EXPECT_EQ(outbox.forward(journal), 1);
    EXPECT_TRUE(outbox.isEmpty());
    const QList<JournalOutbox::SetAside> aside = outbox.setAside();
    ASSERT_EQ(aside.size(), 2);
    EXPECT_EQ(aside.first().record.receipt.fields.student, QStringLiteral("0"));
    EXPECT_TRUE(aside.first().reason.contains(QStringLiteral("no_zero")))
        << aside.first().reason.toStdString();
    EXPECT_TRUE(aside.last().reason.contains(QStringLiteral("does not follow its last record 1")))
        << aside.last().reason.toStdString();
    EXPECT_EQ(students(journal.day(QDate(2026, 12, 1))), QStringList{QStringLiteral("5|已打印")});

    store.execute(QStringLiteral("ALTER TABLE receipt_journal DROP CONSTRAINT no_zero"));
    EXPECT_EQ(outbox.sendAgain(), 2);
    EXPECT_TRUE(outbox.setAside().isEmpty());
    EXPECT_EQ(outbox.forward(journal), 2);
    EXPECT_EQ(
        students(journal.day(QDate(2026, 12, 1))),
        (QStringList{QStringLiteral("0|已打印"), QStringLiteral("5|已打印"), QStringLiteral("7|已打印")}))
        << "in the order they were made";
    const QList<SeriesCheck> checks = journal.verify();
    ASSERT_EQ(checks.size(), 1);
    EXPECT_FALSE(checks.first().broken()) << checks.first().how.toStdString();
    EXPECT_EQ(checks.first().checked, 3);
}

// An outbox the earlier program left (receipts and fates not chained) is chained once when opened, in the order
// kept, and forwarded as the desk's series.
TEST_F(Server, AnOutboxOfTheEarlierFormIsChainedInOrder)
{
    QTemporaryDir desk;
    const QString path = desk.filePath(QStringLiteral("outbox.db"));
    {
        SqliteDatabase earlier(path, Provider::password, SqliteDatabase::Mode::Create);
        earlier.execute(QStringLiteral(
            "CREATE TABLE outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, operation TEXT NOT NULL);"
            "INSERT INTO outbox (operation) VALUES ('{\"record\":\"old-1\",\"time\":\"2026-12-01 08:00:00\","
            "\"title\":\"T\",\"student\":\"甲\",\"total\":\"300\",\"remark1\":\"\",\"remark2\":\"\","
            "\"dateTime\":\"2026-12-01 08:00\",\"payee\":\"王\",\"webAddress\":\"\",\"contactNumber\":\"\","
            "\"decimalSeparator\":\".\",\"printer\":\"POS58\",\"job\":7,\"fate\":\"waiting\",\"reprintOf\":\"0\","
            "\"scheduler\":\"desk-a\",\"items\":[[\"学费\",\"300\"]]}'),"
            "('{\"fate\":\"old-1\",\"is\":\"printed\"}')"));
    }
    PostgresDatabase db(server().uri());
    Journal journal(db);
    JournalOutbox outbox(path);
    EXPECT_EQ(outbox.forward(journal), 2);
    const QList<JournalEntry> day = journal.day(QDate(2026, 12, 1));
    ASSERT_EQ(day.size(), 1);
    EXPECT_EQ(students(day), QStringList{QStringLiteral("甲|已打印")});
    EXPECT_EQ(day.first().items, (QList<ReceiptItem>{{QStringLiteral("学费"), QStringLiteral("300")}}));
    const QList<SeriesCheck> checks = journal.verify();
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks.first().desk, outbox.desk());
    EXPECT_EQ(checks.first().checked, 2);
}

TEST(PasswordFile, OneThatOthersMayReadIsNamedWithItsFix)
{
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral(".pgpass"));
    const QByteArray oldFile = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", QFile::encodeName(path));
    const struct
    {
        const char* name;
        QFile::Permissions permissions; // none: no file
        bool ignored;
    } cases[] = {
        {"no file", {}, false},
        {"0600", QFile::ReadOwner | QFile::WriteOwner, false},
        {"0400", QFile::ReadOwner, false},
        {"0644", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther, true},
        {"0660", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup, true},
    };
    for (const auto& c : cases) {
        QFile::remove(path);
        if (c.permissions) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("db.example.com:5432:receipt:desk:secret\n");
            file.close();
            ASSERT_TRUE(file.setPermissions(c.permissions));
        }
        EXPECT_EQ(ignoredPasswordFile(),
                  c.ignored
                      ? QStringLiteral("password file \"%1\" has group or world access; permissions should "
                                       "be u=rw (0600) or less: chmod 600 %1")
                            .arg(path)
                      : QString())
            << c.name;
    }
    if (oldFile.isNull())
        qunsetenv("PGPASSFILE");
    else
        qputenv("PGPASSFILE", oldFile);
}

// Making the server's tables and moving a desk's data.mdb over.
class ServerTables : public testing::Test
{
protected:
    ServerTables() { dropTables(); }

    // Both tables as a fresh desk is shown them.
    QStringList shown() const
    {
        const DatabaseTarget desk = DatabaseTarget::onServer(server().uri());
        QStringList rows = Desk(desk).shown();
        Desk remarks(desk, QStringLiteral("beizhu"));
        for (remarks.items.first(); !remarks.items.eof(); remarks.items.next())
            rows.append(QStringLiteral("beizhu: %1|%2|%3")
                            .arg(remarks.items.fieldByName(QStringLiteral("备注1")).asString(),
                                 remarks.items.fieldByName(QStringLiteral("备注2")).asString(),
                                 remarks.items.fieldByName(QStringLiteral("收银员")).asString()));
        return rows;
    }

    PostgresDatabase db{server().uri()};
    const QStringList shipped{QStringLiteral("beizhu: QQ:80012345|可以支付宝购买，安全.|018")};
};

TEST_F(ServerTables, AreMadeWithTheRemarksRecordOnceAndLeftAloneAfter)
{
    EXPECT_TRUE(DatabaseServer::createIfMissing(db, serverSchema()));
    EXPECT_EQ(shown(), shipped);
    db.execute(
        QStringLiteral("INSERT INTO xiaoshou VALUES ('学费', 300); UPDATE beizhu SET \"收银员\" = '王'"));
    EXPECT_FALSE(DatabaseServer::createIfMissing(db, serverSchema()));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("学费|300"),
                                    QStringLiteral("beizhu: QQ:80012345|可以支付宝购买，安全.|王")}));
}

TEST_F(ServerTables, ADesksFileIsCopiedWholeIntoEmptyTablesOnly)
{
    const TestDatabase file(TestDatabase::shippedSchema() +
                            QStringLiteral(";INSERT INTO xiaoshou VALUES ('学费', 300), ('伙食费', 0.1), "
                                           "('书费', NULL); UPDATE beizhu SET 收银员 = '李'"));
    EXPECT_EQ(DatabaseServer::copyFrom(db, serverSchema(), file.path()), 4);
    const QStringList copied{QStringLiteral("学费|300"), QStringLiteral("伙食费|0.1"),
                             QStringLiteral("书费|"),
                             QStringLiteral("beizhu: QQ:80012345|可以支付宝购买，安全.|李")};
    EXPECT_EQ(shown(), copied);

    EXPECT_EQ(failureOf([&] { DatabaseServer::copyFrom(db, serverSchema(), file.path()); }),
              "The table xiaoshou on the server already holds rows; nothing was copied");
    db.execute(QStringLiteral("DELETE FROM xiaoshou"));
    EXPECT_EQ(failureOf([&] { DatabaseServer::copyFrom(db, serverSchema(), file.path()); }),
              "The table beizhu on the server already holds rows; nothing was copied");
    EXPECT_EQ(shown(), copied.mid(3)) << "a refused copy writes nothing";
}

// A desk moving to the server takes its fee journal along, reprints still naming their first receipt, in the
// same transaction as its list: a journal already on the server refuses the whole move.
TEST_F(ServerTables, ADesksJournalMovesWithItsFile)
{
    const TestDatabase file(TestDatabase::shippedSchema() +
                            QStringLiteral(";INSERT INTO xiaoshou VALUES ('学费', 300)"));
    {
        SqliteDatabase desk(file.path(), Provider::password, SqliteDatabase::Mode::OpenExisting);
        Journal journal(desk);
        const qint64 first = journal.record(
            journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("甲"), QStringLiteral("300"),
                         ReceiptFate::Printed, {{QStringLiteral("学费"), QStringLiteral("300")}}));
        journal.record(journalEntry(QStringLiteral("2026-12-01 09:00:00"), QStringLiteral("乙"),
                                    QStringLiteral("5"), ReceiptFate::NotPrinted));
        JournalEntry reprint = journal.entry(first);
        reprint.key.clear();
        reprint.time = reprint.time.addSecs(7200);
        reprint.reprintOf = first;
        journal.record(reprint);
    }
    // A journal made on the server before, by a desk that printed there first.
    Journal(db).record(journalEntry(QStringLiteral("2026-11-30 08:00:00"), QStringLiteral("丙"),
                                    QStringLiteral("1"), ReceiptFate::Printed));
    QProcess tool;
    const QStringList move{QStringLiteral("--server"), server().uri(), QStringLiteral("--from"), file.path()};
    tool.start(QStringLiteral(RECEIPT_MAKE_DATABASE), move);
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_EQ(tool.readAllStandardError().toStdString(),
              "make-database: The fee journal already holds receipts; nothing was copied\n");
    EXPECT_FALSE(db.hasTable(QStringLiteral("xiaoshou"))) << "the list did not move without its journal";

    db.execute(QStringLiteral(
        "DROP TABLE receipt_journal, receipt_journal_lines, receipt_journal_events, receipt_journal_desk"));
    tool.start(QStringLiteral(RECEIPT_MAKE_DATABASE), move);
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_TRUE(
        tool.readAllStandardOutput().endsWith("make-database: copied 3 receipts of the fee journal\n"));
    Journal moved(db);
    const QList<JournalEntry> day = moved.day(QDate(2026, 12, 1));
    EXPECT_EQ(students(day), (QStringList{QStringLiteral("甲|已打印"), QStringLiteral("乙|未打印"),
                                          QStringLiteral("甲|已打印")}));
    ASSERT_EQ(day.size(), 3);
    EXPECT_EQ(day[2].reprintOf, day[0].id);
    EXPECT_EQ(moved.entry(day[0].id).items,
              (QList<ReceiptItem>{{QStringLiteral("学费"), QStringLiteral("300")}}));
    EXPECT_EQ(shown().first(), QStringLiteral("学费|300"));
    // Every column moves: the desk's series, its places and hashes, as the file holds them.
    SqliteDatabase desk(file.path(), Provider::password, SqliteDatabase::Mode::OpenExisting);
    const QList<SeriesCheck> before = Journal(desk).verify();
    const QList<SeriesCheck> after = moved.verify();
    ASSERT_EQ(after.size(), 1);
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(after.first().desk, before.first().desk);
    EXPECT_EQ(after.first().checked, 3);
    EXPECT_EQ(after.first().headHash, before.first().headHash);
}

// make-database, run by the tables' owner with --desks, lets the desks' login record receipts and fates
// through the server's checked call, but neither void a fee, insert a row itself, change or remove any, nor take
// the tables' triggers away; the owner's own program is refused by the triggers.
TEST_F(ServerTables, TheDesksMayAddToTheJournalButNeverChangeIt)
{
    PostgresDatabase(QString(server().uri()).replace(QStringLiteral("desk@"), QStringLiteral("postgres@")))
        .execute(
            QStringLiteral("DO $$ BEGIN CREATE ROLE clerk LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; "
                           "END $$"));
    db.execute(QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"));
    QProcess tool;
    tool.start(QStringLiteral(RECEIPT_MAKE_DATABASE),
               {QStringLiteral("--server"), server().uri(), QStringLiteral("--desks"), QStringLiteral("clerk")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_TRUE(tool.readAllStandardOutput().contains("clerk may read the fee journal and append"));

    PostgresDatabase clerk(QString(server().uri()).replace(QStringLiteral("desk@"), QStringLiteral("clerk@")));
    Journal journal(clerk);
    const qint64 id = journal.record(journalEntry(QStringLiteral("2026-12-01 09:00:00"), QStringLiteral("乙"),
                                                  QStringLiteral("2"), ReceiptFate::Waiting,
                                                  {{QStringLiteral("学费"), QStringLiteral("2")}}));
    journal.setFate(id, ReceiptFate::Printed);
    EXPECT_NE(failureOf([&] { journal.voidReceipt(id, QStringLiteral("收错了"), QDateTime::currentDateTime()); })
                  .find("Only the bursar's login may void a fee"),
              std::string::npos);
    EXPECT_EQ(students(journal.day(QDate(2026, 12, 1))), QStringList{QStringLiteral("乙|已打印")});
    EXPECT_TRUE(journal.day(QDate(2026, 12, 1)).first().voidReason.isEmpty());

    for (const char* statement :
         {"INSERT INTO receipt_journal_lines (receipt, line, name, amount) VALUES (1, 9, '学费', '1')",
          "UPDATE receipt_journal SET total = '1'", "DELETE FROM receipt_journal_lines",
          "DELETE FROM receipt_journal_events", "TRUNCATE receipt_journal_events",
          "ALTER TABLE receipt_journal DISABLE TRIGGER USER", "DROP TRIGGER receipt_journal_no_change ON receipt_journal",
          "DROP TABLE receipt_journal_events"}) {
        const std::string refused = failureOf([&] { clerk.execute(QString::fromLatin1(statement)); });
        EXPECT_TRUE(refused.find("permission denied") != std::string::npos ||
                    refused.find("must be owner") != std::string::npos)
            << statement << ": " << refused;
    }
    EXPECT_NE(failureOf([&] { db.execute(QStringLiteral("TRUNCATE receipt_journal_events")); })
                  .find("only ever added to"),
              std::string::npos);
    const QList<SeriesCheck> checks = Journal(db).verify();
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks.first().checked, 2);
}

// The server keeps the ledger's rules itself: a desk's login can append only through the checked call, in its
// own series, at the next place and number, with a true seal; voids and closings are the bursar's.
class ServerLedger : public ServerTables
{
protected:
    ServerLedger()
    {
        PostgresDatabase(QString(server().uri()).replace(QStringLiteral("desk@"), QStringLiteral("postgres@")))
            .execute(QStringLiteral(
                "DO $$ BEGIN CREATE ROLE clerks NOLOGIN; CREATE ROLE desk_a LOGIN IN ROLE clerks; "
                "CREATE ROLE desk_b LOGIN IN ROLE clerks; CREATE ROLE bursar LOGIN; CREATE ROLE auditor LOGIN; "
                "EXCEPTION WHEN duplicate_object THEN NULL; END $$"));
        QProcess tool;
        tool.start(QStringLiteral(RECEIPT_MAKE_DATABASE),
                   {QStringLiteral("--server"), server().uri(), QStringLiteral("--desks"), QStringLiteral("clerks"),
                    QStringLiteral("--bursar"), QStringLiteral("bursar")});
        tool.waitForFinished(30000);
        made = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
        db.execute(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO auditor"));
    }

    static QString uriOf(const char* login)
    {
        return QString(server().uri()).replace(QStringLiteral("desk@"), QLatin1String(login) + u'@');
    }

    // A desk as the program runs one: its records chained in its outbox and forwarded.
    struct DeskLogin
    {
        explicit DeskLogin(const char* login) : db(uriOf(login)), outbox(dir.filePath(QStringLiteral("outbox.db"))) {}

        // Records a printed receipt and forwards it; returns it as recorded.
        JournalRecord receipt(const QString& student, const QString& total)
        {
            JournalEntry entry = journalEntry(QStringLiteral("2026-12-01 09:00:00"), student, total,
                                              ReceiptFate::Printed, {{QStringLiteral("学费"), total}});
            const JournalRecord kept = outbox.keep(receiptRecord(entry));
            Journal journal(db, outbox.desk());
            forwarded = outbox.forward(journal);
            return kept;
        }

        QTemporaryDir dir;
        PostgresDatabase db;
        JournalOutbox outbox;
        int forwarded = 0;
    };

    // What the server says of one record sent by the login.
    static QString sent(PostgresDatabase& login, const JournalRecord& record)
    {
        return appendOnServer(login, {record}).first().refused;
    }

    // A record chained after the head of the series as it stands.
    static JournalRecord after(JournalRecord record, const QString& desk)
    {
        PostgresDatabase owner(server().uri());
        record.desk = desk;
        for (const SeriesCheck& head : Journal(owner).heads())
            if (head.desk == desk)
                chainAfter(record, head.headSeq, head.headHash);
        if (record.seq == 0)
            chainAfter(record, 0, QString());
        return record;
    }

    static JournalRecord event(RecordKind kind, const QString& about)
    {
        JournalRecord record;
        record.kind = kind;
        record.about = about;
        record.setTime(QDateTime::fromString(QStringLiteral("2026-12-01 10:00:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        record.login = QStringLiteral("principal");
        record.text = QStringLiteral("收错了");
        record.fate = ReceiptFate::NotPrinted;
        return record;
    }

    QString made;
};

TEST_F(ServerLedger, RefusesEveryForgeryOfADesksLoginAndTakesTheDesksNextRecord)
{
    ASSERT_TRUE(made.contains(QStringLiteral("bursar may read the fee journal, void fees and close days"))) << made.toStdString();
    DeskLogin a("desk_a");
    DeskLogin b("desk_b");
    const JournalRecord feeA = a.receipt(QStringLiteral("甲"), QStringLiteral("1150.5"));
    const JournalRecord feeB = b.receipt(QStringLiteral("乙"), QStringLiteral("1150.5"));
    ASSERT_EQ(a.forwarded, 1);
    ASSERT_EQ(b.forwarded, 1);
    const QString seriesA = a.outbox.desk();
    const QString seriesB = b.outbox.desk();

    JournalRecord skipped = receiptRecord(journalEntry(QStringLiteral("2026-12-01 11:00:00"), QStringLiteral("假"),
                                                       QStringLiteral("5000"), ReceiptFate::Printed));
    skipped.receipt.number = 99;
    JournalRecord resealed = after(receiptRecord(journalEntry(QStringLiteral("2026-12-01 11:00:00"),
                                                              QStringLiteral("假"), QStringLiteral("5000"),
                                                              ReceiptFate::Printed)),
                                   seriesB);
    resealed.receipt.number = 2;
    resealed.receipt.fields.total = QStringLiteral("50000"); // changed after it was sealed
    JournalRecord atTakenPlace = event(RecordKind::Fate, feeB.receipt.key);
    chainAfter(atTakenPlace, 0, QString());
    atTakenPlace.desk = seriesB;
    atTakenPlace.hash = recordHash(atTakenPlace, QString());
    JournalRecord closing = event(RecordKind::Closing, closingKey(QDate(2026, 12, 1)));
    closing.closingNumber = 1;
    closing.text = QStringLiteral("{}");
    const struct
    {
        const char* what;
        JournalRecord record;
        const char* refusal;
    } forgeries[] = {
        {"a void of B's fee in A's series", after(event(RecordKind::Void, feeB.receipt.key), seriesA), "bursar"},
        {"a void of A's fee in B's own series", after(event(RecordKind::Void, feeA.receipt.key), seriesB), "bursar"},
        {"a fate of A's receipt in A's series", after(event(RecordKind::Fate, feeA.receipt.key), seriesA),
         "is the login desk_a's"},
        {"a fate of A's receipt in B's series", after(event(RecordKind::Fate, feeA.receipt.key), seriesB),
         "holds no receipt"},
        {"a receipt that skips numbers", after(skipped, seriesB), "does not follow its last receipt number 1"},
        {"a receipt whose content is not its seal", resealed, "does not match its seal"},
        {"a record at a place taken", atTakenPlace, "holds another record at 1"},
        {"a closing", after(closing, seriesB), "bursar"},
    };
    for (const auto& forgery : forgeries) {
        SCOPED_TRACE(forgery.what);
        EXPECT_TRUE(sent(b.db, forgery.record).contains(QLatin1String(forgery.refusal)))
            << sent(b.db, forgery.record).toStdString();
    }
    for (const char* statement :
         {"INSERT INTO receipt_journal_events (desk, seq, at_utc, utc_offset, day, login, record_hash, prev_hash, "
          "kind) VALUES ('x', 1, '', 0, '', '', '', '', 'void')",
          "INSERT INTO receipt_journal (printed_at, title, student, total) VALUES ('', '', '', '5000')"}) {
        const std::string refused = failureOf([&] { b.db.execute(QString::fromLatin1(statement)); });
        EXPECT_NE(refused.find("permission denied"), std::string::npos) << statement << ": " << refused;
    }

    // B's own next receipt goes in at its place, numbered on.
    const JournalRecord next = b.receipt(QStringLiteral("丙"), QStringLiteral("20"));
    EXPECT_EQ(b.forwarded, 1);
    EXPECT_EQ(next.seq, 2);
    EXPECT_EQ(next.receipt.number, 2);
    PostgresDatabase owner(server().uri());
    const QList<SeriesCheck> checks = Journal(owner).verify();
    ASSERT_EQ(checks.size(), 2);
    for (const SeriesCheck& check : checks)
        EXPECT_FALSE(check.broken()) << check.how.toStdString();
    EXPECT_EQ(students(Journal(owner).fees(QDate(2026, 12, 1))),
              (QStringList{QStringLiteral("甲|已打印"), QStringLiteral("乙|已打印"), QStringLiteral("丙|已打印")}));
    // The server stamped who sent each record and in what order it arrived.
    EXPECT_EQ(owner.readQuery(QStringLiteral("SELECT sent_by FROM receipt_journal ORDER BY arrival")).rows.size(), 3);
    EXPECT_EQ(owner.readQuery(QStringLiteral("SELECT string_agg(sent_by, ',' ORDER BY arrival) FROM receipt_journal"))
                  .rows.first()
                  .values.first()
                  .toString(),
              QStringLiteral("desk_a,desk_b,desk_b"));
}

TEST_F(ServerLedger, TheBursarVoidsAndClosesADeskAndAReadOnlyLoginMayNot)
{
    DeskLogin a("desk_a");
    const JournalRecord fee = a.receipt(QStringLiteral("甲"), QStringLiteral("300"));
    a.receipt(QStringLiteral("乙"), QStringLiteral("200"));
    const QDateTime evening = QDateTime::fromString(QStringLiteral("2026-12-01 18:00:00"),
                                                    QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const struct
    {
        const char* login;
        bool may;
    } logins[] = {{"desk_a", false}, {"auditor", false}, {"bursar", true}};
    for (const auto& login : logins) {
        SCOPED_TRACE(login.login);
        PostgresDatabase db(uriOf(login.login));
        Journal journal(db);
        EXPECT_EQ(journal.mayVoidAndClose(), login.may);
        // Every login reads, and checks the chain.
        EXPECT_EQ(journal.day(QDate(2026, 12, 1)).size(), 2);
        EXPECT_EQ(journal.verify().size(), 1);
        if (login.may)
            continue;
        EXPECT_EQ(failureOf([&] { closeDay(journal, QDate(2026, 12, 1), evening, QStringLiteral(".")); }),
                  bursarOnlyText().toStdString());
        EXPECT_FALSE(failureOf([&] { journal.voidReceipt(journal.idOf(fee.receipt.key), QStringLiteral("收错了"), evening); })
                         .empty());
    }
    PostgresDatabase db(uriOf("bursar"));
    Journal bursar(db);
    bursar.voidReceipt(bursar.idOf(fee.receipt.key), QStringLiteral("收错了"), evening);
    const RecordedClosing closing = closeDay(bursar, QDate(2026, 12, 1), evening, QStringLiteral("."));
    EXPECT_EQ(closing.number, 1);
    EXPECT_EQ(students(bursar.fees(QDate(2026, 12, 1))), QStringList{QStringLiteral("乙|已打印")});
    EXPECT_EQ(failureOf([&] { closeDay(bursar, QDate(2026, 12, 2), evening, QStringLiteral(".")); }),
              "2026-12-02 还没有到，不能日结。")
        << "a day not begun";
    for (const SeriesCheck& check : Journal(this->db).verify())
        EXPECT_FALSE(check.broken()) << check.desk.toStdString() << ": " << check.how.toStdString();
}

// On the desk's own file a REPLACE would displace a sealed row without running the DELETE triggers: it is
// refused as an UPDATE is.
TEST(FileLedger, NoInsertDisplacesARecord)
{
    const TestDatabase file(TestDatabase::shippedSchema());
    SqliteDatabase db(file.path(), Provider::password, SqliteDatabase::Mode::OpenExisting);
    Journal journal(db);
    const qint64 id = journal.record(journalEntry(QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("甲"),
                                                  QStringLiteral("300"), ReceiptFate::Printed,
                                                  {{QStringLiteral("学费"), QStringLiteral("300")}}));
    journal.setFate(id, ReceiptFate::Printed);
    const char* replacements[] = {
        "INSERT OR REPLACE INTO receipt_journal_lines (receipt, line, name, amount) SELECT receipt, line, name, "
        "'3' FROM receipt_journal_lines",
        "CREATE TEMP TABLE r AS SELECT * FROM receipt_journal; UPDATE r SET total = '3'; "
        "INSERT OR REPLACE INTO receipt_journal SELECT * FROM r",
        "CREATE TEMP TABLE e AS SELECT * FROM receipt_journal_events; UPDATE e SET fate = 'not printed', id = id + 1; "
        "INSERT OR REPLACE INTO receipt_journal_events SELECT * FROM e",
    };
    for (const char* statement : replacements) {
        SCOPED_TRACE(statement);
        EXPECT_NE(failureOf([&] { db.execute(QString::fromLatin1(statement)); }).find("only ever added to"),
                  std::string::npos);
        db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.r; DROP TABLE IF EXISTS temp.e"));
    }
    EXPECT_EQ(journal.entry(id).fields.total, QStringLiteral("300"));
    EXPECT_EQ(journal.entry(id).items.first().amount, QStringLiteral("300"));
    EXPECT_EQ(journal.entry(id).fate, ReceiptFate::Printed);
    ASSERT_EQ(journal.verify().size(), 1);
    EXPECT_FALSE(journal.verify().first().broken());
}

TEST_F(ServerTables, MakeDatabaseMakesThemFromTheCommandLine)
{
    QProcess tool;
    tool.start(QStringLiteral(RECEIPT_MAKE_DATABASE), {QStringLiteral("--server"), server().uri()});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(tool.readAllStandardOutput().toStdString(),
              "make-database: created the tables on the server\n");
    EXPECT_EQ(shown().size(), 1);

    QTemporaryDir nowhere;
    tool.start(QStringLiteral(RECEIPT_MAKE_DATABASE),
               {QStringLiteral("--server"),
                QStringLiteral("postgresql://desk@/receipt?host=") + nowhere.path(), QStringLiteral("--from"),
                QStringLiteral("data.mdb")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_TRUE(tool.readAllStandardError().startsWith("make-database: connection to server on socket"));
}
} // namespace
