#include "store/DatabaseServer.h"

#include "store/Postgres.h"
#include "store/Provider.h"
#include "store/Sqlite.h"
#include "store/StoreErrors.h"

#include <QStringList>
#include <algorithm>

namespace {
const QStringList kTables = {QStringLiteral("xiaoshou"), QStringLiteral("beizhu")};

// A server transaction that rolls back unless committed.
class ServerTransaction
{
public:
    explicit ServerTransaction(PostgresDatabase& server) : m_server(server)
    {
        m_server.execute(QStringLiteral("BEGIN"));
    }
    ~ServerTransaction()
    {
        if (m_open) {
            try {
                m_server.execute(QStringLiteral("ROLLBACK"));
            } catch (const std::exception&) {
                // A lost connection has ended the transaction on the server already.
            }
        }
    }
    ServerTransaction(const ServerTransaction&) = delete;
    ServerTransaction& operator=(const ServerTransaction&) = delete;

    void commit()
    {
        m_server.execute(QStringLiteral("COMMIT"));
        m_open = false;
    }

private:
    PostgresDatabase& m_server;
    bool m_open = true;
};

bool isMissing(PostgresDatabase& server, const QString& table)
{
    return server.run(QStringLiteral("SELECT to_regclass($1) IS NULL"), {table}).text(0, 0) ==
           QLatin1String("t");
}

bool holdsRows(PostgresDatabase& server, const QString& table)
{
    return server.run(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(quotedIdentifier(table)))
               .text(0, 0) == QLatin1String("t");
}
} // namespace

namespace DatabaseServer {
bool createIfMissing(PostgresDatabase& server, const QString& schemaSql)
{
    ServerTransaction transaction(server);
    const bool missing = std::any_of(kTables.cbegin(), kTables.cend(),
                                     [&](const QString& table) { return isMissing(server, table); });
    server.execute(schemaSql);
    transaction.commit();
    return missing;
}

int copyFrom(PostgresDatabase& server, const QString& schemaSql, const QString& databasePath)
{
    SqliteDatabase file(databasePath, Provider::password, SqliteDatabase::Mode::OpenExisting);
    ServerTransaction transaction(server);
    const bool remarksMissing = isMissing(server, QStringLiteral("beizhu"));
    server.execute(schemaSql);
    // The remarks record the schema has just written gives way to the file's own.
    if (remarksMissing)
        server.execute(QStringLiteral("DELETE FROM beizhu"));
    int copied = 0;
    for (const QString& table : kTables) {
        if (holdsRows(server, table))
            throw providerError(
                QStringLiteral("The table %1 on the server already holds rows; nothing was copied")
                    .arg(table));
        const QueryResult rows = file.tableWriter(table)->readAll();
        QStringList columns;
        QList<int> all;
        for (const FieldDef& field : rows.fields) {
            all.append(int(columns.size()));
            columns.append(field.name);
        }
        const std::unique_ptr<TableWriter> writer = server.tableWriter(table, columns);
        for (const StoredRow& row : rows.rows)
            writer->insert(all, row.values);
        copied += int(rows.rows.size());
    }
    transaction.commit();
    return copied;
}
} // namespace DatabaseServer
