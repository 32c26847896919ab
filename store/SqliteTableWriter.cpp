/*
 * Reads a whole query or table from the database file into QueryResult rows, and writes single
 * rows back by finding each one again by its rowid together with every column's value as it was
 * read. readAll rebuilds m_columns from the table's own columns in order; located, bindLocation,
 * insert and update then use a column's position in that list. insert and update run inside an
 * immediate transaction and read the row back before committing, so the returned StoredRow shows
 * what was stored. remove runs its single statement without one. A change that finds no row throws
 * the row-not-located failure.
 */
#include "store/SqliteTableWriter.h"

#include "store/StoreErrors.h"

#include <QRegularExpression>
#include <cmath>

namespace {
// Column names and declared types are known once the statement is prepared, so this works before
// any step. Columns before firstColumn are skipped: readAll passes 1 to leave out the rowid it
// selects first.
QVector<FieldDef> fieldsOf(const SqliteStatement& statement, int firstColumn)
{
    QVector<FieldDef> fields;
    for (int c = firstColumn; c < statement.columnCount(); ++c)
        fields.append(FieldDef::fromDeclaration(statement.columnName(c), statement.declaredType(c)));
    return fields;
}

QVector<QVariant> valuesOf(const SqliteStatement& statement, int firstColumn)
{
    QVector<QVariant> values;
    values.reserve(statement.columnCount() - firstColumn);
    for (int c = firstColumn; c < statement.columnCount(); ++c)
        values.append(statement.value(c));
    return values;
}

} // namespace

QueryResult readSqliteQuery(SqliteDatabase& db, const QString& sql, const QVector<QVariant>& parameters)
{
    SqliteStatement statement(db, sql);
    statement.bindAll(parameters);
    // Fields are taken before stepping, so a query with no rows still carries its fields; the rows
    // have a null key because a query has no rowid of its own.
    QueryResult result{fieldsOf(statement, 0), {}};
    while (statement.step())
        result.rows.append(StoredRow{QVariant(), valuesOf(statement, 0), {}});
    return result;
}

QueryResult SqliteTableWriter::readAll()
{
    // The rowid comes first, so column 0 becomes the key and columns 1 onward line up with the
    // table's columns.
    SqliteStatement statement(m_db, QStringLiteral("SELECT rowid, * FROM %1").arg(quotedIdentifier(m_table)));
    QueryResult result{fieldsOf(statement, 1), {}};
    while (statement.step())
        result.rows.append(StoredRow{statement.integer(0), valuesOf(statement, 1), {}});

    // m_columns now follows the fields' order, so index c in a row's values and in m_columns names
    // the same column.
    m_columns.clear();
    for (const FieldDef& field : std::as_const(result.fields))
        m_columns.append(field.name);
    // Required: NOT NULL without a default, and not the rowid alias (the engine fills that in).
    SqliteStatement info(m_db, QStringLiteral("PRAGMA table_info(%1)").arg(quotedIdentifier(m_table)));
    // table_info gives one row per column: cid, name, type, notnull, dflt_value, pk. For example,
    // "id INTEGER PRIMARY KEY NOT NULL" is not required, while "code TEXT NOT NULL" with no
    // default is.
    while (info.step()) {
        const qsizetype index = m_columns.indexOf(info.text(1));
        const bool rowidAlias =
            info.integer(5) == 1 && info.text(2).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        // A column name that is not among the fields is skipped.
        if (index >= 0)
            result.fields[index].required = info.integer(3) != 0 && info.isNull(4) && !rowidAlias;
    }
    return result;
}

QString SqliteTableWriter::located() const
{
    // IS rather than = makes a null match a null. For columns a and b this gives "rowid=? AND a IS
    // ? AND b IS ?" (names quoted), with 1 + m_columns.size() parameters for bindLocation to fill.
    QString where = QStringLiteral("rowid=?");
    for (const QString& column : m_columns)
        where += QStringLiteral(" AND %1 IS ?").arg(quotedIdentifier(column));
    return where;
}

void SqliteTableWriter::bindLocation(SqliteStatement& statement, int first, const StoredRow& asRead) const
{
    // values.value(c) yields a null QVariant past the row's end, so a shorter row binds null for
    // its missing columns.
    statement.bind(first, asRead.key);
    for (int c = 0; c < m_columns.size(); ++c)
        statement.bind(first + 1 + c, asRead.values.value(c));
}

bool SqliteTableWriter::holds(const StoredRow& row)
{
    SqliteStatement statement(
        m_db, QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(quotedIdentifier(m_table), located()));
    bindLocation(statement, 1, row);
    return statement.step();
}

QVector<QVariant> SqliteTableWriter::reread(qint64 rowid) const
{
    SqliteStatement statement(
        m_db, QStringLiteral("SELECT * FROM %1 WHERE rowid=?").arg(quotedIdentifier(m_table)));
    statement.bind(1, rowid);
    // The row just inserted or updated is gone; the throw rolls back the caller's transaction.
    if (!statement.step())
        throw rowNotLocatedForUpdate();
    return valuesOf(statement, 0);
}

StoredRow SqliteTableWriter::insert(const QList<int>& columns, const QVector<QVariant>& values)
{
    QStringList names;
    for (int c : columns)
        names.append(quotedIdentifier(m_columns.at(c)));
    QString sql = QStringLiteral("INSERT INTO %1 ").arg(quotedIdentifier(m_table));
    // values is indexed by column position, not by i. For example, columns {0,2} over m_columns
    // [a,b,c] gives "(a,c) VALUES (?,?)" with values[0] and values[2]; no columns at all gives
    // DEFAULT VALUES.
    sql += names.isEmpty() ? QStringLiteral("DEFAULT VALUES")
                           : QStringLiteral("(%1) VALUES (%2)")
                                 .arg(names.join(QLatin1Char(',')),
                                      QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    // If exec or reread throws, the transaction's destructor rolls the insert back.
    SqliteTransaction transaction(m_db);
    SqliteStatement statement(m_db, sql);
    for (int i = 0; i < columns.size(); ++i)
        statement.bind(i + 1, writable(values.at(columns[i])));
    const qint64 rowid = statement.exec().lastRowid;
    // Read back so that defaults and the engine's own conversions show as stored.
    StoredRow stored{rowid, reread(rowid), {}};
    transaction.commit();
    return stored;
}

StoredRow SqliteTableWriter::update(const StoredRow& asRead, const QList<int>& columns,
                                    const QVector<QVariant>& values)
{
    QStringList assignments;
    for (int c : columns)
        assignments.append(quotedIdentifier(m_columns.at(c)) + QStringLiteral("=?"));
    SqliteTransaction transaction(m_db);
    SqliteStatement statement(
        m_db, QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(quotedIdentifier(m_table), assignments.join(QLatin1Char(',')), located()));
    for (int i = 0; i < columns.size(); ++i)
        statement.bind(i + 1, writable(values.at(columns[i])));
    // The location's parameters follow the SET placeholders: with two assignments, the rowid is
    // parameter 3.
    bindLocation(statement, int(columns.size()) + 1, asRead);
    // No matching row means the row was changed or deleted since it was read; the throw rolls the
    // update back.
    if (statement.exec().changes != 1)
        throw rowNotLocatedForUpdate();
    StoredRow stored{asRead.key, reread(asRead.key.toLongLong()), {}};
    transaction.commit();
    return stored;
}

void SqliteTableWriter::remove(const StoredRow& asRead)
{
    SqliteStatement statement(
        m_db, QStringLiteral("DELETE FROM %1 WHERE %2").arg(quotedIdentifier(m_table), located()));
    bindLocation(statement, 1, asRead);
    if (statement.exec().changes != 1)
        throw rowNotLocatedForDelete();
}
