#include "store/PostgresTableWriter.h"

#include "store/StoreErrors.h"

namespace {
QString parameter(int index)
{
    return QStringLiteral("$%1").arg(index);
}

// The column that keeps a table's rows in the order they were added, as the file's rowid does: a server
// row's ctid changes with each update. The list does not show it.
const QString kOrderColumn = QStringLiteral("rowid");
} // namespace

QueryResult PostgresTableWriter::readAll()
{
    // Required: NOT NULL without a default the server fills in.
    const PostgresResult columns =
        m_db.run(QStringLiteral("SELECT attname, attnotnull AND NOT atthasdef AND attidentity = '' "
                                "AND attgenerated = '' FROM pg_attribute "
                                "WHERE attrelid = $1::regclass AND attnum > 0 AND NOT attisdropped "
                                "ORDER BY attnum"),
                 {quotedIdentifier(m_table)});
    m_columns.clear();
    QList<bool> required;
    bool ordered = false;
    for (int r = 0; r < columns.rowCount(); ++r) {
        if (columns.text(r, 0) == kOrderColumn) {
            ordered = true;
            continue;
        }
        m_columns.append(columns.text(r, 0));
        required.append(columns.text(r, 1) == QLatin1String("t"));
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(keyAndColumns(), quotedIdentifier(m_table));
    if (ordered)
        sql += QStringLiteral(" ORDER BY ") + quotedIdentifier(kOrderColumn);
    QueryResult result = readPostgresResult(m_db.run(sql), 1);
    for (int c = 0; c < result.fields.size(); ++c)
        result.fields[c].required = required.value(c);
    return result;
}

QString PostgresTableWriter::keyAndColumns() const
{
    QStringList list{QStringLiteral("ctid")};
    for (const QString& column : m_columns)
        list.append(quotedIdentifier(column));
    return list.join(QLatin1Char(','));
}

QString PostgresTableWriter::located(int first) const
{
    QString where = QStringLiteral("ctid = %1::tid").arg(parameter(first));
    for (int c = 0; c < m_columns.size(); ++c)
        where += QStringLiteral(" AND %1 IS NOT DISTINCT FROM %2")
                     .arg(quotedIdentifier(m_columns.at(c)), parameter(first + 1 + c));
    return where;
}

StoredRow PostgresTableWriter::storedRow(const PostgresResult& result) const
{
    return readPostgresResult(result, 1).rows.value(0);
}

StoredRow PostgresTableWriter::insert(const QList<int>& columns, const QVector<QVariant>& values)
{
    QStringList names;
    QStringList places;
    QVector<QVariant> parameters;
    for (int c : columns) {
        names.append(quotedIdentifier(m_columns.at(c)));
        parameters.append(writable(values.at(c)));
        places.append(parameter(int(parameters.size())));
    }
    QString sql = QStringLiteral("INSERT INTO %1 ").arg(quotedIdentifier(m_table));
    sql += names.isEmpty() ? QStringLiteral("DEFAULT VALUES")
                           : QStringLiteral("(%1) VALUES (%2)")
                                 .arg(names.join(QLatin1Char(',')), places.join(QLatin1Char(',')));
    // One statement writes the row and gives it back as stored: either both happen or neither.
    return storedRow(m_db.run(sql + QStringLiteral(" RETURNING ") + keyAndColumns(), parameters));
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
    const QString where = located(int(parameters.size()) + 1);
    parameters.append(tidText(asRead.key.toLongLong()));
    parameters.append(asRead.values);
    const PostgresResult result = m_db.run(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
            .arg(quotedIdentifier(m_table), assignments.join(QLatin1Char(',')), where, keyAndColumns()),
        parameters);
    if (result.rowCount() != 1)
        throw rowNotLocatedForUpdate();
    return storedRow(result);
}

void PostgresTableWriter::remove(const StoredRow& asRead)
{
    QVector<QVariant> parameters{tidText(asRead.key.toLongLong())};
    parameters.append(asRead.values);
    const PostgresResult result = m_db.run(
        QStringLiteral("DELETE FROM %1 WHERE %2").arg(quotedIdentifier(m_table), located(1)), parameters);
    if (result.changes() != 1)
        throw rowNotLocatedForDelete();
}
