/*
 * Makes a data file from the shipped schema or from given SQL via DatabaseFile::createIfMissing.
 * Each execute or rows call opens that file anew with Provider::password, so it sees what any desk
 * wrote before.
 */
#include "tests/support/TestDatabase.h"

#include "store/DatabaseFile.h"
#include "store/DatabaseLocation.h"
#include "store/Provider.h"
#include "store/Sqlite.h"

#include <QFile>

TestDatabase::TestDatabase() : TestDatabase(shippedSchema()) {}

TestDatabase::TestDatabase(const QString& sql)
{
    DatabaseFile::createIfMissing(path(), sql);
}

QString TestDatabase::shippedSchema()
{
    QFile file(QStringLiteral(RECEIPT_SCHEMA_FILE));
    file.open(QIODevice::ReadOnly);
    // The placeholder is filled with a fixed value.
    return QString::fromUtf8(file.readAll())
        .replace(QStringLiteral("${VENDOR_CONTACT}"), QStringLiteral("80012345"));
}

QString TestDatabase::connectionString() const
{
    return DatabaseLocation::connectionString(path());
}

void TestDatabase::execute(const QString& sql) const
{
    SqliteDatabase(path(), Provider::password, SqliteDatabase::Mode::OpenExisting).execute(sql);
}

// Each row becomes its columns joined by '|', with NULL written "<null>" so it differs from empty
// text: a row ('学费', NULL) gives "学费|<null>".
QStringList TestDatabase::rows(const QString& sql) const
{
    SqliteDatabase db(path(), Provider::password, SqliteDatabase::Mode::OpenExisting);
    SqliteStatement statement(db, sql);
    QStringList result;
    while (statement.step()) {
        QStringList columns;
        for (int c = 0; c < statement.columnCount(); ++c)
            columns.append(statement.isNull(c) ? QStringLiteral("<null>") : statement.text(c));
        result.append(columns.join(QLatin1Char('|')));
    }
    return result;
}
