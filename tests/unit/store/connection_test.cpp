/*
 * Checks opening and refusing the program's data file through Connection, and how DatabaseFile
 * creates that file. openFailure opens a fresh connection from a connection string and returns the
 * Failure's message, or "opened"; each refusal test gives it a path, a provider or file contents
 * and compares that text. Refused files must stay on disk exactly as they were, and a failed
 * creation must leave nothing behind. The last test drives the SQLite layer directly to check that
 * exec rejects a query that returns rows.
 */
#include "store/Connection.h"
#include "store/DatabaseFile.h"
#include "store/DatabaseLocation.h"
#include "store/DatabaseOpening.h"
#include "store/Provider.h"
#include "store/Sqlite.h"
#include "tests/support/TestDatabase.h"
#include "tests/unit/store/FailureOf.h"
#include "text/Failure.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {
std::string openFailure(const QString& connectionString)
{
    Connection connection;
    connection.setConnectionString(connectionString);
    try {
        connection.open();
    } catch (const Failure& failure) {
        // A failed open must also leave the connection closed. The check sits inside the catch so
        // every refusal test gets it.
        EXPECT_FALSE(connection.isOpen());
        return failure.message().toStdString();
    }
    return "opened";
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(Connection, OpensTheShippedFileWithItsPassword)
{
    TestDatabase db;
    Connection connection;
    connection.setConnectionString(db.connectionString());
    connection.open();
    EXPECT_TRUE(connection.isOpen());
    connection.close();
    EXPECT_FALSE(connection.isOpen());
}

// A data file opened in advance, on another thread, as the program starts: the connection to that target
// takes it once; a missing or damaged file fails that open with the very failure its own open gives, and the
// next open (the window's second box) opens again.
TEST(Connection, TakesTheFileOpenedInAdvanceOnceAndOnlyForItsTarget)
{
    TestDatabase db;
    TestDatabase other;
    const DatabaseTarget target = DatabaseTarget::file(db.connectionString());
    // Starts the advance open for one target. take hands it over only for a matching target, so
    // asking with the other file's string gets nothing and leaves it in place.
    DatabaseOpening::begin(target);
    EXPECT_EQ(DatabaseOpening::take(DatabaseTarget::file(other.connectionString())), nullptr);
    Connection connection;
    connection.setTarget(target);
    connection.open();
    // One row in beizhu shows the connection reached the real shipped file.
    EXPECT_EQ(connection.database().readQuery(QStringLiteral("SELECT count(*) FROM beizhu")).rows.size(), 1);
    // The connection's open consumed the advance open, so a second take finds none.
    EXPECT_EQ(DatabaseOpening::take(target), nullptr) << "taken once";

    QTemporaryDir dir;
    const QString missing = DatabaseLocation::connectionString(dir.filePath(QStringLiteral("data.mdb")));
    DatabaseOpening::begin(DatabaseTarget::file(missing));
    const std::string expected =
        "Could not find file '" + dir.filePath(QStringLiteral("data.mdb")).toStdString() + "'";
    // The first open meets the failed advance open and must report the same text; the second opens
    // on its own and must give the same text again.
    EXPECT_EQ(openFailure(missing), expected);
    EXPECT_EQ(openFailure(missing), expected);
}

TEST(Connection, RefusesFilesThatAreNotTheDatabase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    const QString connection = DatabaseLocation::connectionString(path);

    EXPECT_EQ(openFailure(connection), "Could not find file '" + path.toStdString() + "'");
    EXPECT_FALSE(QFile::exists(path)) << "a failed open must not create the file";

    writeFile(path, QByteArray());
    // An empty file gives the not-a-database message rather than becoming a fresh database.
    EXPECT_EQ(openFailure(connection), "file is encrypted or is not a database");
    EXPECT_EQ(QFile(path).size(), 0) << "an empty file must not be turned into a database";

    writeFile(path, "just some notes the clerk saved here\n");
    EXPECT_EQ(openFailure(connection), "file is encrypted or is not a database");

    // A fixed seed makes the 8192 noise bytes the same on every run, so a failure reproduces.
    std::mt19937 random(7);
    QByteArray noise(8192, '\0');
    for (char& byte : noise)
        byte = char(random());
    writeFile(path, noise);
    EXPECT_EQ(openFailure(connection), "file is encrypted or is not a database");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reading the file back byte for byte shows the refused open wrote nothing at all.
    EXPECT_EQ(file.readAll(), noise) << "the file must be left exactly as it was";
}

TEST(Connection, RefusesAFileKeyedWithAnotherPassword)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    // The file is built from the shipped schema but keyed differently, and it must be refused with
    // the same text as random bytes.
    DatabaseFile::createIfMissing(path, TestDatabase::shippedSchema(), QStringLiteral("111111"));
    EXPECT_EQ(openFailure(DatabaseLocation::connectionString(path)),
              "file is encrypted or is not a database");
}

TEST(Connection, RefusesAnotherProvider)
{
    TestDatabase db;
    QString text = db.connectionString();
    // Any provider other than the expected one, and an empty string, give the same provider
    // message.
    text.replace(QStringLiteral("Microsoft.Jet.OLEDB.4.0"), QStringLiteral("SQLOLEDB"));
    EXPECT_EQ(openFailure(text), "Provider cannot be found. It may not be properly installed");
    EXPECT_EQ(openFailure(QString()), "Provider cannot be found. It may not be properly installed");
}

TEST(DatabaseFile, NeverReplacesAnExistingFile)
{
    TestDatabase db;
    // An existing row must survive: createIfMissing returns false and leaves the file's contents
    // alone.
    db.execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('学费', 300)"));
    EXPECT_FALSE(DatabaseFile::createIfMissing(db.path(), TestDatabase::shippedSchema()));
    EXPECT_EQ(db.rows(QStringLiteral("SELECT * FROM xiaoshou")), QStringList{QStringLiteral("学费|300")});
}

TEST(DatabaseFile, ShipsTheInitialRemarksRow)
{
    TestDatabase db;
    EXPECT_EQ(db.rows(QStringLiteral("SELECT * FROM beizhu")),
              QStringList{QStringLiteral("QQ:80012345|可以支付宝购买，安全.|018")});
    EXPECT_TRUE(db.rows(QStringLiteral("SELECT * FROM xiaoshou")).isEmpty());
}

TEST(DatabaseFile, AFailedScriptLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    // The script is cut off, so building throws a Failure. Neither the target file nor its .new
    // working file may remain afterwards.
    EXPECT_THROW(DatabaseFile::createIfMissing(path, QStringLiteral("CREATE TABLE broken (")), Failure);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".new"))) << "nor the half-built one";
}
} // namespace

TEST(SqliteStatement, ExecRefusesAStatementThatReturnsRows)
{
    const TestDatabase db;
    // Opens the test file directly with the provider's password, bypassing Connection.
    SqliteDatabase engine(db.path(), Provider::password, SqliteDatabase::Mode::OpenExisting);
    SqliteStatement statement(engine, QStringLiteral("SELECT * FROM xiaoshou"));
    EXPECT_EQ(failureOf([&] { statement.exec(); }), "The statement returns rows: SELECT * FROM xiaoshou");
}
