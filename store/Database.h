#pragma once

#include "store/Field.h"
#include "text/Failure.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <mutex>

// A row as the engine holds it: the engine's key of the row as read and its values unconverted, so that a
// later change finds the row again by exactly what was read.
struct StoredRow
{
    // The file's rowid; a server table's identity column rowid (its ctid in a table without one); null for a
    // row of a query that cannot be written.
    QVariant key;
    QVector<QVariant> values;
    // The server's own text of each value that values holds less exactly (a numeric with more digits than a
    // double), null for the others; empty when every value is exact.
    QVector<QVariant> asStored;

    // The value a change compares with what is stored.
    QVariant locating(int column) const
    {
        const QVariant exact = asStored.value(column);
        return exact.isValid() ? exact : values.at(column);
    }
};

struct QueryResult
{
    QVector<FieldDef> fields;
    QVector<StoredRow> rows;
};

// The SQL that reads one table and writes its rows back. A change locates its row the way an optimistic
// record set does: by its key and every value as it was read, so a row that another program changed,
// deleted or replaced under the same key is never touched; the change then fails and the database stays
// as it was.
class TableWriter
{
public:
    virtual ~TableWriter() = default;

    // The table of a plain "select * from <table>"; empty for any other query.
    static QString tableOf(const QString& sql);

    // Every row with its key and the table's columns; which columns it requires is read from its declaration.
    virtual QueryResult readAll() = 0;
    // Each writes and reads the stored row back in one transaction: either both happen or neither.
    virtual StoredRow insert(const QList<int>& columns, const QVector<QVariant>& values) = 0;
    virtual StoredRow update(const StoredRow& asRead, const QList<int>& columns,
                             const QVector<QVariant>& values) = 0;
    virtual void remove(const StoredRow& asRead) = 0;
    // Whether the row is stored exactly so: its key and every value.
    virtual bool holds(const StoredRow& row) = 0;

protected:
    TableWriter(QString table, QStringList columns) : m_table(std::move(table)), m_columns(std::move(columns))
    {
    }

    QString m_table;
    QStringList m_columns; // in the order read; readAll() learns them
};

// An insert whose commit's answer was lost while the server could not be asked what became of it: whether
// the row is stored is not known yet. It carries the row as the insert gave it back, so that the row is
// looked up before it is written again and never stored twice.
class InsertInDoubt : public Failure
{
public:
    InsertInDoubt(const Failure& failure, StoredRow row) : Failure(failure), m_row(std::move(row)) {}
    const StoredRow& row() const { return m_row; }

private:
    StoredRow m_row;
};

// A table or column name quoted for SQL, as both engines read it.
QString quotedIdentifier(const QString& identifier);
// "INSERT INTO table (columns) VALUES ($1, ...)", as both engines read it.
QString insertText(const QString& table, const QStringList& columns);
// A value as it may be written: an engine would keep an infinity or turn a NaN into NULL, and neither is an
// amount, so both are refused.
QVariant writable(const QVariant& value);

// One open database of either engine, as the datasets use it.
class Database
{
public:
    virtual ~Database() = default;

    // Runs statements that return no rows.
    virtual void execute(const QString& sql) = 0;
    // Runs any query, its parameters written $1, $2, ... in the text and bound by the engine; its rows carry
    // no key and cannot be written back.
    virtual QueryResult readQuery(const QString& sql, const QVector<QVariant>& parameters = {}) = 0;
    // Runs one statement that returns no rows, with parameters as readQuery(); returns the rows it changed.
    // Outside a transaction a server may run it again on a new connection when the first one broke under it,
    // so it must be one whose second run changes nothing more.
    virtual int change(const QString& sql, const QVector<QVariant>& parameters) = 0;
    // Adds one row to a table whose key is its column "id", made by the engine; returns the new key.
    virtual qint64 insertRow(const QString& table, const QStringList& columns,
                             const QVector<QVariant>& values) = 0;
    // Runs the work in one transaction: all of it is stored, or none when it throws. One inside another is
    // refused ("cannot start a transaction within a transaction"). When the engine cannot tell whether its
    // commit took place (the server's reply was lost with the connection), it connects again and asks
    // stored() whether the work's rows are there: yes returns as a commit; no, or no stored(), throws.
    virtual void transaction(const std::function<void()>& work, const std::function<bool()>& stored = {}) = 0;
    virtual bool hasTable(const QString& table) = 0;
    // Makes the table refuse every UPDATE and DELETE (and TRUNCATE), whoever runs them, so that it is only
    // ever added to; once made, running it again changes nothing.
    virtual void refuseChanges(const QString& table) = 0;
    // Lets the table's rows be changed again, for the transaction it runs in (refuseChanges() ends it): the
    // owner carrying old rows into the journal's present form.
    virtual void allowChanges(const QString& table) = 0;
    // The declaration of a whole-number key column that the engine fills in.
    virtual QString generatedKey() const = 0;
    // Whether the database is a server shared by several desks (not the desk's own file).
    virtual bool isServer() const = 0;
    // The writer of a table whose columns, in the order read, are the given ones (none to read the table).
    // A writer is made for each use, so that none outlives the open database it writes to.
    virtual std::unique_ptr<TableWriter> tableWriter(const QString& table,
                                                     const QStringList& columns = {}) = 0;

    // What a room learned about its tables on this open database (that they are made), so that it is asked
    // once per connection and not before every statement: on a server each question is a round trip, and
    // DDL takes locks that queue the other desks. A server's transaction work learns on its store thread.
    bool knows(const QString& fact) const
    {
        const std::lock_guard<std::mutex> guard(m_knownLock);
        return m_known.contains(fact);
    }
    void learn(const QString& fact)
    {
        const std::lock_guard<std::mutex> guard(m_knownLock);
        m_known.insert(fact);
    }

private:
    mutable std::mutex m_knownLock;
    QSet<QString> m_known;
};
