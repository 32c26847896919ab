#pragma once

#include "store/Database.h"
#include "store/Postgres.h"

// The table writer of the server: a row's key is its ctid, which an update moves, so each write reads the
// new ctid and the stored values back in the same statement. A table's rows are listed in the order they
// were added when it has the hidden column "rowid" that make-database gives it.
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

private:
    // The row as read: its ctid and every value, parameters from $first on.
    QString located(int first) const;
    StoredRow storedRow(const PostgresResult& result) const;
    // "ctid" and the table's columns as the list shows them, for reading rows and writing them back.
    QString keyAndColumns() const;

    PostgresDatabase& m_db;
};
