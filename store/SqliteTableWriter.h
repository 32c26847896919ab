#pragma once

#include "store/Database.h"
#include "store/Sqlite.h"

#include <QStringList>

// The table writer of the database file: a row's key is its rowid.
class SqliteTableWriter : public TableWriter
{
public:
    SqliteTableWriter(SqliteDatabase& db, QString table, QStringList columns)
        : m_db(db), m_table(std::move(table)), m_columns(std::move(columns))
    {
    }

    QueryResult readAll() override;
    StoredRow insert(const QList<int>& columns, const QVector<QVariant>& values) override;
    StoredRow update(const StoredRow& asRead, const QList<int>& columns,
                     const QVector<QVariant>& values) override;
    void remove(const StoredRow& asRead) override;

private:
    QString located() const;
    void bindLocation(SqliteStatement& statement, int first, const StoredRow& asRead) const;
    QVector<QVariant> reread(qint64 rowid) const;

    SqliteDatabase& m_db;
    QString m_table;
    QStringList m_columns;
};

// Any query read whole from the file.
QueryResult readSqliteQuery(SqliteDatabase& db, const QString& sql);
