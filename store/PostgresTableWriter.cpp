#include "store/PostgresTableWriter.h"

#include "store/StoreErrors.h"

namespace {
QString parameter(int index)
{
    return QStringLiteral("$%1").arg(index);
}
} // namespace

QueryResult PostgresTableWriter::readAll()
{
    QueryResult result = readPostgresResult(
        m_db.run(QStringLiteral("SELECT ctid, * FROM %1").arg(quotedIdentifier(m_table))), 1);
    m_columns.clear();
    for (const FieldDef& field : std::as_const(result.fields))
        m_columns.append(field.name);
    // Required: NOT NULL without a default.
    const PostgresResult required = m_db.run(
        QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = $1::regclass AND attnum > 0 "
                       "AND NOT attisdropped AND attnotnull AND NOT atthasdef"),
        {quotedIdentifier(m_table)});
    for (int r = 0; r < required.rowCount(); ++r)
        if (const qsizetype index = m_columns.indexOf(required.text(r, 0)); index >= 0)
            result.fields[index].required = true;
    return result;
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
    return storedRow(m_db.run(sql + QStringLiteral(" RETURNING ctid, *"), parameters));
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
    parameters.append(asRead.key);
    parameters.append(asRead.values);
    const PostgresResult result =
        m_db.run(QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING ctid, *")
                     .arg(quotedIdentifier(m_table), assignments.join(QLatin1Char(',')), where),
                 parameters);
    if (result.rowCount() != 1)
        throw rowNotLocatedForUpdate();
    return storedRow(result);
}

void PostgresTableWriter::remove(const StoredRow& asRead)
{
    QVector<QVariant> parameters{asRead.key};
    parameters.append(asRead.values);
    const PostgresResult result = m_db.run(
        QStringLiteral("DELETE FROM %1 WHERE %2").arg(quotedIdentifier(m_table), located(1)), parameters);
    if (result.changes() != 1)
        throw rowNotLocatedForDelete();
}
