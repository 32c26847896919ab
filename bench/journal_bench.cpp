// Times the fee journal over a file holding five years of a busy desk (100,000 receipts of three lines):
// recording one receipt and one fate, reading one day, a day's closing slip, a search by student across every
// day, a month for the export, a child's statement over a term, and checking the chain of every record
// (--verify) and of one day. With --server the journal is on a private PostgreSQL server instead of data.mdb, and
// the cost of riding out the server is timed too: the statement after the server ended the desk's session,
// and keeping and forwarding 1,000 receipts through the desk's outbox. Prints figures; it never passes or
// fails.

#include "journal/Closing.h"
#include "journal/Journal.h"
#include "journal/JournalCsv.h"
#include "journal/JournalOutbox.h"
#include "journal/Statement.h"
#include "store/Connection.h"
#include "store/DatabaseLocation.h"
#include "store/Postgres.h"
#include "tests/support/PgSandbox.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>
#include <memory>

namespace {
constexpr int kReceipts = 100000;
constexpr int kRuns = 3;
const QDate kFirstDay(2022, 1, 3);

void measure(const char* what, const std::function<QString()>& action)
{
    std::printf("%-44s", what);
    QString result;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        result = action();
        std::printf(" %9.2f ms", double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("   (%s)\n", qPrintable(result));
}

JournalEntry receipt(int n)
{
    JournalEntry entry;
    // About 55 receipts a day, from eight in the morning.
    entry.time = QDateTime(kFirstDay.addDays(n / 55), QTime(8, 0).addSecs((n % 55) * 500));
    entry.fields = {QStringLiteral("阳光幼儿园收费单"),
                    QStringLiteral("学生%1").arg(n % 400),
                    QStringLiteral("312.5"),
                    QStringLiteral("备注一"),
                    QStringLiteral("备注二"),
                    entry.time.toString(),
                    QStringLiteral("王老师"),
                    QStringLiteral("www.example.com"),
                    QStringLiteral("80012345")};
    entry.items = {{QStringLiteral("学费"), QStringLiteral("300")},
                   {QStringLiteral("餐费"), QStringLiteral("12.5")},
                   {QStringLiteral("书费"), QStringLiteral("0")}};
    entry.printer = QStringLiteral("POS58");
    entry.job = n + 1;
    entry.fate = ReceiptFate::Printed;
    return entry;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool server = app.arguments().contains(QStringLiteral("--server"));
    std::unique_ptr<PgSandbox> sandbox;
    std::unique_ptr<TestDatabase> file;
    Connection connection;
    if (server) {
        sandbox = std::make_unique<PgSandbox>();
        connection.setTarget(DatabaseTarget::onServer(sandbox->uri()));
    } else {
        file = std::make_unique<TestDatabase>(
            QStringLiteral("CREATE TABLE xiaoshou (\"品名\" TEXT(50), \"金额\" CURRENCY)"));
        connection.setConnectionString(file->connectionString());
    }
    connection.open();
    Journal journal(connection.database());
    std::printf("journal on the %s, %d receipts\n", server ? "server" : "file", kReceipts);
    QElapsedTimer filling;
    filling.start();
    // Filled without waiting for the disk on each receipt; the receipt measured after waits as a desk does.
    connection.database().execute(server ? QStringLiteral("SET synchronous_commit = off")
                                         : QStringLiteral("PRAGMA synchronous = OFF"));
    for (int n = 0; n < kReceipts - 1; ++n)
        journal.record(receipt(n));
    connection.database().execute(server ? QStringLiteral("SET synchronous_commit = on")
                                         : QStringLiteral("PRAGMA synchronous = FULL"));
    std::printf("%-44s %9.2f s\n", "filled", double(filling.elapsed()) / 1000);

    int n = kReceipts - 1;
    measure("record one receipt (its own transaction)", [&] {
        journal.record(receipt(n));
        return QString();
    });
    const QDate lastDay = receipt(n).time.date();
    measure("one day's receipts", [&] { return QString::number(journal.day(lastDay).size()) + " receipts"; });
    measure("one day's fees (the window's total)",
            [&] { return QString::number(journal.fees(lastDay).size()) + " fees"; });
    measure("search a student on every day",
            [&] { return QString::number(journal.search(QStringLiteral("学生399")).size()) + " receipts"; });
    measure("the day's closing slip", [&] {
        return QString::number(closingText(dayClosing(journal, lastDay, QDateTime::currentDateTime(),
                                                      QStringLiteral(".")))
                                   .size()) +
               " characters";
    });
    // A month of days closed one by one (each recorded once), the morning after the last of them (the five
    // years may run past today, and a day is closed only once it has begun); then the last day's closing and
    // the month summed from its closings.
    const QDateTime closedAt(lastDay.addDays(1), QTime(8, 0));
    for (QDate day = lastDay.addDays(-30); day < lastDay; day = day.addDays(1))
        closeDay(journal, day, closedAt, QStringLiteral("."));
    measure("close a day (recorded the first time, then given)", [&] {
        return QStringLiteral("closing ") +
               QString::number(closeDay(journal, lastDay, closedAt, QStringLiteral(".")).number);
    });
    measure("a month's closing (31 closings summed)", [&] {
        return QString::number(periodClosing(journal, lastDay.addDays(-30), lastDay,
                                             QDateTime::currentDateTime(), QStringLiteral("."))
                                   .size()) +
               " lines";
    });
    measure("a month with its lines, as CSV", [&] {
        return QString::number(journalCsv(journal.between(lastDay.addDays(-30), lastDay)).size()) + " bytes";
    });
    measure("a child's statement over a term (120 days)", [&] {
        return QString::number(statement(journal, QStringLiteral("学生399"), lastDay.addDays(-119), lastDay,
                                         QDateTime::currentDateTime(), QStringLiteral("."))
                                   .fees.size()) +
               " fees";
    });
    measure("record a fate learned (a record of its own)", [&] {
        journal.setFate(1, ReceiptFate::Printed);
        return QString();
    });
    measure("the receipts still waiting (start, every minute)", [&] {
        return journal.anyWaiting() ? QStringLiteral("some") : QStringLiteral("none");
    });
    measure("verify every series (--verify)", [&] {
        const QList<SeriesCheck> checks = journal.verify();
        return QString::number(checks.isEmpty() ? 0 : checks.first().checked) + " records checked";
    });
    measure("verify one day's part (the window's check)", [&] {
        return QString::number(journal.verify(lastDay, lastDay).first().checked) + " records checked";
    });
    if (!server)
        return 0;

    PostgresDatabase admin(sandbox->uri());
    std::printf("%-44s", "the statement after the session was ended");
    for (int run = 0; run < kRuns; ++run) {
        admin.execute(
            QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                           "'receipt' AND pid <> pg_backend_pid() AND backend_type = 'client backend'"));
        QThread::msleep(100);
        QElapsedTimer timer;
        timer.start();
        journal.written();
        std::printf(" %9.2f ms", double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("   (a new session each time)\n");

    constexpr int kKept = 1000;
    QTemporaryDir desk;
    JournalOutbox outbox(desk.filePath(QStringLiteral("outbox.db")));
    const auto once = [](const char* what, const std::function<QString()>& action) {
        QElapsedTimer timer;
        timer.start();
        const QString result = action();
        std::printf("%-44s %9.2f ms   (%s)\n", what, double(timer.nsecsElapsed()) / 1e6, qPrintable(result));
    };
    const auto keep = [&] {
        for (int k = 0; k < kKept; ++k) {
            JournalEntry entry = receipt(n + 1 + k);
            entry.key = QStringLiteral("bench-%1").arg(k);
            outbox.keep(receiptRecord(entry));
        }
        return QStringLiteral("%1 kept").arg(kKept);
    };
    once("keep 1,000 receipts in the outbox", keep);
    once("forward them to the server",
         [&] { return QString::number(outbox.forward(journal)) + " forwarded"; });
    keep();
    once("forward them again (each found, none added)",
         [&] { return QString::number(outbox.forward(journal)) + " forwarded"; });
    return 0;
}
