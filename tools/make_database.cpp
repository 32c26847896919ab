// Creates the shipped data.mdb from the schema script, or the tables on a database server; leaves what is
// there alone. With --from, moves a desk's data.mdb over to the server, its fee journal included.
#include "journal/Journal.h"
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

// Lets the desks' login use the tables: the list of fee items and the remarks as it likes, the fee journal
// only to read and add to, so that a desk can neither change nor remove what it recorded.
void grantDesks(PostgresDatabase& server, const QString& role)
{
    const QString desks = quotedIdentifier(role);
    server.execute(QStringLiteral("GRANT USAGE ON SCHEMA public TO %1;"
                                  "GRANT SELECT, INSERT, UPDATE, DELETE ON xiaoshou, beizhu TO %1;"
                                  "REVOKE ALL ON receipt_journal, receipt_journal_lines, receipt_journal_events, "
                                  "receipt_journal_desk FROM %1;"
                                  "GRANT SELECT, INSERT ON receipt_journal, receipt_journal_lines, "
                                  "receipt_journal_events, receipt_journal_desk TO %1")
                       .arg(desks));
}

int run(QStringList args)
{
    // The owner's password, when no file gives it, is asked once for every connection the tool makes.
    if (args.size() >= 3 && args[1] == QLatin1String("--server"))
        askPasswordIfServerWantsOne(args[2]);

    // --desks ROLE may stand anywhere after --server URI.
    QString desks;
    if (const qsizetype at = args.indexOf(QStringLiteral("--desks")); at >= 2 && at + 1 < args.size()) {
        desks = args.takeAt(at + 1);
        args.removeAt(at);
    }
    if (args.size() == 3 && args[1] == QLatin1String("--server")) {
        PostgresDatabase server(args[2]);
        if (DatabaseServer::createIfMissing(server, readSchema(QStringLiteral(":/server-schema.sql"))))
            std::printf("make-database: created the tables on the server\n");
        else
            std::printf("make-database: the tables were there already; nothing was changed\n");
        // The journal's tables too, by their owner (an earlier journal carried over into its present form).
        Journal(server).make();
        if (!desks.isEmpty()) {
            grantDesks(server, desks);
            std::printf("make-database: %s may read and add to the fee journal, not change it\n",
                        qPrintable(desks));
        }
        return 0;
    }
    if (args.size() == 5 && args[1] == QLatin1String("--server") && args[3] == QLatin1String("--from")) {
        PostgresDatabase server(args[2]);
        // The desk's fee journal moves with its list, in the same transaction.
        int receipts = 0;
        const int copied = DatabaseServer::copyFrom(server, readSchema(QStringLiteral(":/server-schema.sql")),
                                                    args[4], [&](SqliteDatabase& file) {
                                                        Journal fileJournal(file);
                                                        receipts = Journal(server).copyFrom(fileJournal);
                                                        if (!desks.isEmpty())
                                                            grantDesks(server, desks);
                                                    });
        std::printf("make-database: copied %d %s of %s to the server\n", copied, copied == 1 ? "row" : "rows",
                    qPrintable(args[4]));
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
    std::fprintf(stderr, "usage: make-database SCHEMA.sql DATABASE\n"
                         "       make-database --server URI [--desks ROLE] [--from DATABASE]\n");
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
