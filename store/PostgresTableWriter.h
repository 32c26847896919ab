#pragma once

#include "store/Database.h"
#include "store/Postgres.h"

// The table writer of the server. A row's key is its identity column "rowid" (make-database gives every
// table one, hidden from the list), which a table rewrite or an update leaves as it is and which tells
// identical rows apart; a table without it is keyed by ctid, which an update moves, so each write reads the
// key and the stored values back. Each write is one transaction whose commit, when its answer is lost with
// the connection, is settled by looking the row up by its key: stored once, and never told as not stored
// when it was.
class PostgresTableWriter : public TableWriter
{
public:
    PostgresTableWriter(PostgresDatabase& db, QString table, QStringList columns)
        : TableWriter(std::move(table), std::move(columns)), m_db(db)
    {
    }

    QueryResult readAll() override;
    StoredRow insert(const QList<int>& columns, const QVector<QVariant>& values) override;
    StoredRow update(const StoredRow& asRead, const QList<int>& columns,
                     const QVector<QVariant>& values) override;
    void remove(const StoredRow& asRead) override;
    bool holds(const StoredRow& row) override;

private:
    // Runs a write in a transaction of its own, settled by stored() when its commit's answer is lost.
    void write(const std::function<void()>& work, const std::function<bool()>& stored);
    // Whether the table has its identity column; asked once.
    RowKey rowKey();
    // The condition that finds a row by its key alone, its parameter appended to the given ones.
    QString keyed(const QVariant& key, QVector<QVariant>& parameters);
    // The condition that finds the row as read, by its key and every value as stored, and its parameters
    // appended to the given ones.
    QString located(const StoredRow& row, QVector<QVariant>& parameters);
    StoredRow storedRow(const PostgresResult& result);
    // The key and the table's columns as the list shows them, for reading rows and writing them back.
    QString keyAndColumns();

    PostgresDatabase& m_db;
    RowKey m_key = RowKey::None; // not yet asked
};
