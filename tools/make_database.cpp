// Creates the shipped data.mdb from the schema script, or the tables on a database server; leaves what is
// there alone. With --from, moves a desk's data.mdb over to the server, its fee journal included.
#include "journal/Journal.h"
#include "journal/ServerLedger.h"
#include "links/VendorLinks.h"
#include "store/DatabaseFile.h"
#include "store/DatabaseServer.h"
#include "store/Postgres.h"
#include "store/Sqlite.h"
#include "text/Failure.h"
#include "tools/OwnerPassword.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

namespace {
QString readSchema(const QString& path)
{
    QFile schema(path);
    if (!schema.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("cannot read %1").arg(path));
    return QString::fromUtf8(schema.readAll())
        .replace(QStringLiteral("${VENDOR_CONTACT}"), VendorLinks::contactNumber);
}

// Lets the desks' group role use the tables: the list of fee items and the remarks as it likes, the fee
// journal only to read and to append to through the server's checked call; the bursar's login the same, and
// voids and closings. Neither can change nor remove what was recorded.
void grantLogins(PostgresDatabase& server, const QString& desks, const QString& bursar)
{
    if (desks.isEmpty() && bursar.isEmpty())
        return;
    server.execute(serverLedgerGrants(desks, bursar));
    if (!bursar.isEmpty())
        server.change(
            QStringLiteral("INSERT INTO receipt_journal_bursar (role) VALUES ($1) ON CONFLICT DO NOTHING"),
            {bursar});
}

void tellGrants(const QString& desks, const QString& bursar)
{
    if (!desks.isEmpty())
        std::printf("make-database: %s may read the fee journal and append receipts, hand-overs and fates to "
                    "it through the server's checked call, not change it\n",
                    qPrintable(desks));
    if (!bursar.isEmpty())
        std::printf("make-database: %s may read the fee journal, void fees and close days\n",
                    qPrintable(bursar));
}

// Takes "--NAME VALUE" out of the arguments, wherever it stands after --server URI.
QString takeOption(QStringList& args, const QString& name)
{
    const qsizetype at = args.indexOf(name);
    if (at < 2 || at + 1 >= args.size())
        return {};
    const QString value = args.takeAt(at + 1);
    args.removeAt(at);
    return value;
}

int run(QStringList args)
{
    // The owner's password, when no file gives it, is asked once for every connection the tool makes.
    if (args.size() >= 3 && args[1] == QLatin1String("--server"))
        askPasswordIfServerWantsOne(args[2]);

    const QString desks = takeOption(args, QStringLiteral("--desks"));
    const QString bursar = takeOption(args, QStringLiteral("--bursar"));
    if (args.size() == 3 && args[1] == QLatin1String("--server")) {
        PostgresDatabase server(args[2]);
        const bool made =
            DatabaseServer::createIfMissing(server, readSchema(QStringLiteral(":/server-schema.sql")));
        // The journal's tables too, by their owner: an earlier journal carried over, older tables upgraded.
        const JournalUpgrade journal = Journal(server).make();
        if (made)
            std::printf("make-database: created the tables on the server\n");
        else if (journal.from != journal.to)
            std::printf("make-database: upgraded the fee journal's tables from version %d to version %d\n",
                        journal.from, journal.to);
        else
            std::printf("make-database: the tables were there already, at version %d; nothing was changed\n",
                        journal.to);
        grantLogins(server, desks, bursar);
        tellGrants(desks, bursar);
        return 0;
    }
    if (args.size() == 5 && args[1] == QLatin1String("--server") && args[3] == QLatin1String("--from")) {
        PostgresDatabase server(args[2]);
        // The journal's tables are made first, in a transaction of their own; the desk's fee journal then
        // moves with its list, in the same transaction.
        Journal(server).make();
        int receipts = 0;
        const int copied = DatabaseServer::copyFrom(server, readSchema(QStringLiteral(":/server-schema.sql")),
                                                    args[4], [&](SqliteDatabase& file) {
                                                        Journal fileJournal(file);
                                                        receipts = Journal(server).copyFrom(fileJournal);
                                                        grantLogins(server, desks, bursar);
                                                    });
        std::printf("make-database: copied %d %s of %s to the server\n", copied, copied == 1 ? "row" : "rows",
                    qPrintable(args[4]));
        tellGrants(desks, bursar);
        if (receipts > 0)
            std::printf("make-database: copied %d %s of the fee journal\n", receipts,
                        receipts == 1 ? "receipt" : "receipts");
        return 0;
    }
    if (args.size() == 3 && !args[1].startsWith(QLatin1String("--"))) {
        if (DatabaseFile::createIfMissing(args[2], readSchema(args[1])))
            std::printf("make-database: created %s\n", qPrintable(args[2]));
        return 0;
    }
    std::fprintf(stderr,
                 "usage: make-database SCHEMA.sql DATABASE\n"
                 "       make-database --server URI [--desks ROLE] [--bursar ROLE] [--from DATABASE]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const Failure& failure) {
        std::fprintf(stderr, "make-database: %s\n", failure.what());
        return 1;
    }
}
