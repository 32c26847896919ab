/*
 * Sets up the desk's two tables, xiaoshou and beizhu, on a PostgreSQL server and fills them from a
 * data file. Each function works inside one PostgresTransaction and commits only at its end, so a
 * throw before the commit leaves nothing committed. The schema SQL is run every time; its own
 * statements decide what gets made.
 */
#include "store/DatabaseServer.h"

#include "store/Postgres.h"
#include "store/Provider.h"
#include "store/Sqlite.h"
#include "store/StoreErrors.h"

#include <QStringList>
#include <algorithm>

namespace {
const QStringList kTables = {QStringLiteral("xiaoshou"), QStringLiteral("beizhu")};

bool holdsRows(PostgresDatabase& server, const QString& table)
{
    // PostgreSQL writes a boolean as "t" or "f" in text form, so the single cell is compared with
    // "t".
    return server.run(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(quotedIdentifier(table)))
               .text(0, 0) == QLatin1String("t");
}
} // namespace

namespace DatabaseServer {
bool createIfMissing(PostgresDatabase& server, const QString& schemaSql)
{
    PostgresTransaction transaction(server);
    // Checked before the schema runs, because afterwards every table exists.
    const bool missing = std::any_of(kTables.cbegin(), kTables.cend(),
                                     [&](const QString& table) { return !server.hasTable(table); });
    server.execute(schemaSql);
    transaction.commit();
    return missing;
}

int copyFrom(PostgresDatabase& server, const QString& schemaSql, const QString& databasePath,
             const std::function<void(SqliteDatabase& file)>& alsoCopy)
{
    SqliteDatabase file(databasePath, Provider::password, SqliteDatabase::Mode::OpenExisting);
    PostgresTransaction transaction(server);
    // Read before the schema runs, so only a beizhu made just now has its remarks record emptied.
    const bool remarksMissing = !server.hasTable(QStringLiteral("beizhu"));
    server.execute(schemaSql);
    // The remarks record the schema has just written gives way to the file's own.
    if (remarksMissing)
        server.execute(QStringLiteral("DELETE FROM beizhu"));
    int copied = 0;
    for (const QString& table : kTables) {
        // After the delete above, a newly made beizhu is empty. Only rows the server already held
        // stop the copy.
        if (holdsRows(server, table))
            throw providerError(
                QStringLiteral("The table %1 on the server already holds rows; nothing was copied")
                    .arg(table));
        const QueryResult rows = file.tableWriter(table)->readAll();
        QStringList columns;
        QList<int> all;
        for (const FieldDef& field : rows.fields) {
            // Columns keep the file's order, so all is 0..n-1. For fields id and name it is {0,
            // 1}, and each row's values are inserted in that same order.
            all.append(int(columns.size()));
            columns.append(field.name);
        }
        const std::unique_ptr<TableWriter> writer = server.tableWriter(table, columns);
        for (const StoredRow& row : rows.rows)
            writer->insert(all, row.values);
        copied += int(rows.rows.size());
    }
    if (alsoCopy)
        alsoCopy(file);
    transaction.commit();
    return copied;
}
} // namespace DatabaseServer
