/*
 * Reads and writes one server table row by row for TableWriter. readAll learns the table's
 * columns, which of them are required, and whether rows are keyed by a rowid column or by ctid,
 * then reads every row with its key first. Insert, update and delete build parameterised
 * statements, find the row by its key and by every value as read, and read the stored row back
 * with RETURNING. Each goes through write, which wraps it in a transaction unless one is already
 * open, and passes a check that tells whether the write landed when the commit's answer is lost.
 */
#include "store/PostgresTableWriter.h"

#include "store/StoreErrors.h"

namespace {
QString parameter(int index)
{
    // Placeholders are numbered by the parameter count just after appending, so $3 always names
    // the third value.
    return QStringLiteral("$%1").arg(index);
}

// The column that keeps a table's rows in the order they were added, as the file's rowid does: a server
// row's ctid changes with each update. The list does not show it.
const QString kOrderColumn = QStringLiteral("rowid");
} // namespace

RowKey PostgresTableWriter::rowKey()
{
    // The catalogue is asked only while the key is unknown. readAll sets the key as it goes, after
    // which this costs no round trip.
    if (m_key == RowKey::None)
        m_key = m_db.run(QStringLiteral("SELECT 1 FROM pg_attribute WHERE attrelid = $1::regclass AND "
                                        "attname = $2 AND NOT attisdropped"),
                         {quotedIdentifier(m_table), kOrderColumn})
                            .rowCount() > 0
                    ? RowKey::Rowid
                    : RowKey::Ctid;
    return m_key;
}

QueryResult PostgresTableWriter::readAll()
{
    // Required: NOT NULL without a default the server fills in.
    const PostgresResult columns =
        m_db.run(QStringLiteral("SELECT attname, attnotnull AND NOT atthasdef AND attidentity = '' "
                                "AND attgenerated = '' FROM pg_attribute "
                                "WHERE attrelid = $1::regclass AND attnum > 0 AND NOT attisdropped "
                                "ORDER BY attnum"),
                 {quotedIdentifier(m_table)});
    // m_columns is rebuilt from the catalogue in column order, replacing the list given at
    // construction.
    m_columns.clear();
    QList<bool> required;
    // The key is Ctid unless the scan meets rowid, which is left out of m_columns and serves as
    // the key instead.
    m_key = RowKey::Ctid;
    for (int r = 0; r < columns.rowCount(); ++r) {
        if (columns.text(r, 0) == kOrderColumn) {
            m_key = RowKey::Rowid;
            continue;
        }
        m_columns.append(columns.text(r, 0));
        // libpq's text form of a boolean is t or f.
        required.append(columns.text(r, 1) == QLatin1String("t"));
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(keyAndColumns(), quotedIdentifier(m_table));
    // Only rowid gives a stable order; rows keyed by ctid come in whatever order the server
    // returns them.
    if (m_key == RowKey::Rowid)
        sql += QStringLiteral(" ORDER BY ") + quotedIdentifier(kOrderColumn);
    QueryResult result = readPostgresResult(m_db.run(sql), m_key);
    // required holds one flag per column of m_columns in order; a field past its end reads as not
    // required.
    for (int c = 0; c < result.fields.size(); ++c)
        result.fields[c].required = required.value(c);
    return result;
}

QString PostgresTableWriter::keyAndColumns()
{
    // Calls rowKey(), so a writer used before readAll asks the catalogue here.
    QStringList list{rowKey() == RowKey::Rowid ? quotedIdentifier(kOrderColumn) : QStringLiteral("ctid")};
    for (const QString& column : m_columns)
        list.append(quotedIdentifier(column));
    return list.join(QLatin1Char(','));
}

QString PostgresTableWriter::keyed(const QVariant& key, QVector<QVariant>& parameters)
{
    const bool byRowid = rowKey() == RowKey::Rowid;
    // A ctid key is held as a packed number and sent back as its text, cast to tid on the server;
    // a rowid key is sent unchanged.
    parameters.append(byRowid ? key : QVariant(tidText(key.toLongLong())));
    return byRowid ? QStringLiteral("%1 = %2").arg(quotedIdentifier(kOrderColumn),
                                                   parameter(int(parameters.size())))
                   : QStringLiteral("ctid = %1::tid").arg(parameter(int(parameters.size())));
}

QString PostgresTableWriter::located(const StoredRow& row, QVector<QVariant>& parameters)
{
    QString where = keyed(row.key, parameters);
    // IS NOT DISTINCT FROM lets a null as read match a null as stored, which = would not. A row
    // changed since it was read matches nothing.
    for (int c = 0; c < m_columns.size(); ++c) {
        parameters.append(row.locating(c));
        where += QStringLiteral(" AND %1 IS NOT DISTINCT FROM %2")
                     .arg(quotedIdentifier(m_columns.at(c)), parameter(int(parameters.size())));
    }
    return where;
}

bool PostgresTableWriter::holds(const StoredRow& row)
{
    QVector<QVariant> parameters;
    const QString where = located(row, parameters);
    // True only when exactly one row has the key and every value as given.
    return m_db.run(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(quotedIdentifier(m_table), where),
                    parameters)
               .rowCount() == 1;
}

StoredRow PostgresTableWriter::storedRow(const PostgresResult& result)
{
    // An empty result gives a default StoredRow.
    return readPostgresResult(result, rowKey()).rows.value(0);
}

// Inside an open transaction there is no commit here, so stored goes unused and the caller's
// commit settles the write.
void PostgresTableWriter::write(const std::function<void()>& work, const std::function<bool()>& stored)
{
    // Within a caller's transaction (a desk's file moving over) the write is part of it.
    if (m_db.inTransaction())
        work();
    else
        m_db.transaction(work, stored);
}

StoredRow PostgresTableWriter::insert(const QList<int>& columns, const QVector<QVariant>& values)
{
    QStringList names;
    QStringList places;
    QVector<QVariant> parameters;
    for (int c : columns) {
        names.append(quotedIdentifier(m_columns.at(c)));
        // Names, placeholders and values are appended together in the order of columns, so they
        // line up.
        parameters.append(writable(values.at(c)));
        places.append(parameter(int(parameters.size())));
    }
    QString sql = QStringLiteral("INSERT INTO %1 ").arg(quotedIdentifier(m_table));
    // With no columns to set, every column takes its default.
    sql += names.isEmpty() ? QStringLiteral("DEFAULT VALUES")
                           : QStringLiteral("(%1) VALUES (%2)")
                                 .arg(names.join(QLatin1Char(',')), places.join(QLatin1Char(',')));
    sql += QStringLiteral(" RETURNING ") + keyAndColumns();
    StoredRow stored;
    // The row is given back as stored by the statement that writes it: either both happen or neither.
    try {
        // stored is filled inside work; when the commit's answer is lost, holds(stored) looks up
        // that very row by its key and its values.
        write([&] { stored = storedRow(m_db.run(sql, parameters)); }, [&] { return holds(stored); });
    } catch (const Failure& failure) {
        // Only a lost answer becomes InsertInDoubt, which carries the row as RETURNING gave it;
        // every other failure passes on unchanged.
        if (failure.code() != kOutcomeUnknown)
            throw;
        throw InsertInDoubt(failure, stored);
    }
    return stored;
}

StoredRow PostgresTableWriter::update(const StoredRow& asRead, const QList<int>& columns,
                                      const QVector<QVariant>& values)
{
    QStringList assignments;
    QVector<QVariant> parameters;
    for (int c : columns) {
        parameters.append(writable(values.at(c)));
        assignments.append(quotedIdentifier(m_columns.at(c)) + QLatin1Char('=') +
                           parameter(int(parameters.size())));
    }
    // The SET parameters come first and the location's follow, so the numbering continues: with
    // two assignments at $1 and $2, the key is $3.
    const QString where = located(asRead, parameters);
    const QString sql =
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
            .arg(quotedIdentifier(m_table), assignments.join(QLatin1Char(',')), where, keyAndColumns());
    StoredRow stored;
    write(
        [&] {
            const PostgresResult result = m_db.run(sql, parameters);
            // No row, or more than one, means the row is not as it was read; throwing inside work
            // rolls the transaction back.
            if (result.rowCount() != 1)
                throw rowNotLocatedForUpdate();
            stored = storedRow(result);
        },
        [&] { return holds(stored); });
    return stored;
}

void PostgresTableWriter::remove(const StoredRow& asRead)
{
    QVector<QVariant> parameters;
    const QString where = located(asRead, parameters);
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(quotedIdentifier(m_table), where);
    write(
        [&] {
            // changes() counts the deleted rows; anything but one throws and rolls back.
            if (m_db.run(sql, parameters).changes() != 1)
                throw rowNotLocatedForDelete();
        },
        [&] {
            // After a lost answer, the delete counts as done when no row has the key any more.
            QVector<QVariant> byKey;
            const QString key = keyed(asRead.key, byKey);
            return m_db.run(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(quotedIdentifier(m_table), key),
                            byKey)
                       .rowCount() == 0;
        });
}
