#pragma once

#include "store/Database.h"
#include "store/Sqlite.h"

// The table writer of the database file: a row's key is its rowid.
class SqliteTableWriter : public TableWriter
{
public:
    SqliteTableWriter(SqliteDatabase& db, QString table, QStringList columns)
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
    QString located() const;
    void bindLocation(SqliteStatement& statement, int first, const StoredRow& asRead) const;
    QVector<QVariant> reread(qint64 rowid) const;

    SqliteDatabase& m_db;
};

// Any query read whole from the file.
QueryResult readSqliteQuery(SqliteDatabase& db, const QString& sql, const QVector<QVariant>& parameters = {});
