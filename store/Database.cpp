/*
 * Helpers for writing tables: recognising a plain whole-table query, quoting names, building a
 * parameterised insert and refusing values that are not amounts.
 */
#include "store/Database.h"

#include "store/StoreErrors.h"

#include <QRegularExpression>
#include <cmath>

QString TableWriter::tableOf(const QString& sql)
{
    // Example: select * from "a""b" gives a"b, and [my table] gives my table. Any query with a
    // where clause gives empty.
    static const QRegularExpression plainSelect(
        QStringLiteral(
            "^\\s*select\\s+\\*\\s+from\\s+(\"(?:[^\"]|\"\")+\"|\\[[^\\]]+\\]|[^\\s;\"\\[]+)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = plainSelect.match(sql);
    if (!match.hasMatch())
        return QString();
    QString table = match.captured(1);
    if (table.startsWith(QLatin1Char('"')))
        return table.mid(1, table.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    if (table.startsWith(QLatin1Char('[')))
        return table.mid(1, table.size() - 2);
    return table;
}

QString quotedIdentifier(const QString& identifier)
{
    QString escaped = identifier;
    // Inner quotes are doubled: a"b becomes "a""b".
    return QLatin1Char('"') + escaped.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString insertText(const QString& table, const QStringList& columns)
{
    QStringList names;
    QStringList places;
    for (const QString& column : columns) {
        names.append(quotedIdentifier(column));
        // Placeholders are numbered from 1. Example: columns a and b in table t give INSERT INTO
        // "t" ("a","b") VALUES ($1,$2).
        places.append(QLatin1Char('$') + QString::number(places.size() + 1));
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quotedIdentifier(table), names.join(QLatin1Char(',')), places.join(QLatin1Char(',')));
}

QVariant writable(const QVariant& value)
{
    // Only doubles are checked; every other value passes through unchanged.
    if (value.typeId() == QMetaType::Double && !std::isfinite(value.toDouble()))
        throw providerError(QStringLiteral("Numeric value out of range"));
    return value;
}
