// Every damaged or foreign data.mdb gives a clear message when the list is opened and totalled, and is
// left byte for byte as it was.

#include "store/Connection.h"
#include "store/DatabaseFile.h"
#include "store/DatabaseLocation.h"
#include "store/Dataset.h"
#include "tests/support/GTestQt.h"
#include "tests/support/TestDatabase.h"
#include "text/Failure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The one message given by every file that is not a keyed database of the right shape, whatever it
// holds.
const std::string kNotADatabase = "file is encrypted or is not a database";

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    // A path that cannot be opened for reading, such as a directory, reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncate so that shorter content fully replaces earlier content; the size check catches a
    // short write.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray randomBytes(int size)
{
    // A fixed seed means every call returns the same bytes, so the cases and their expected
    // messages are stable.
    std::mt19937 random(11);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(random());
    return bytes;
}

// A keyed database made from the given script, its bytes.
QByteArray keyedDatabase(const QString& sql, const QString& key = Provider::password)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.mdb"));
    // The temporary folder and its file are removed when dir goes out of scope, so only the bytes
    // survive; callers write them to their own path.
    DatabaseFile::createIfMissing(path, sql, key);
    return bytesOf(path);
}

// The shipped schema in a file that is not keyed at all.
void plainSqlite(const QString& path)
{
    // Uses the SQLite library directly with no key, so the result is a readable database that
    // lacks the program's key.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
    // Closes the handle on every exit path, including an ASSERT's early return.
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    ASSERT_EQ(
        sqlite3_exec(raw, TestDatabase::shippedSchema().toUtf8().constData(), nullptr, nullptr, nullptr),
        SQLITE_OK);
}

// A shipped database with a few items, its bytes.
QByteArray shippedWithItems()
{
    // Adds 400 rows, 项目1 to 项目400 with amounts 1 to 400, so the file holds stored data that the
    // cut and overwrite cases can damage.
    return keyedDatabase(TestDatabase::shippedSchema() +
                         QStringLiteral(";WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                        "WHERE i < 400) INSERT INTO xiaoshou SELECT '项目' || i, i FROM n"));
}

// What the clerk sees when the program connects, opens the item list and computes the total.
std::string openAndTotal(const QString& path)
{
    Connection connection;
    connection.setConnectionString(DatabaseLocation::connectionString(path));
    // The dataset is made outside the try, so a failure anywhere from opening the connection to
    // reading the last amount comes back as the clerk's message.
    Dataset items(connection, QStringLiteral("ADOQuery1"));
    try {
        connection.open();
        items.setSql(QStringLiteral("select * from xiaoshou"));
        items.open();
        double sum = 0.0;
        // Every amount is read as a float, so a value that is not a number fails here, during the
        // total, rather than at open.
        for (items.first(); !items.eof(); items.next())
            sum += items.fieldByName(QStringLiteral("金额")).asFloat();
        return "total " + std::to_string(sum);
    } catch (const Failure& failure) {
        return failure.message().toStdString();
    }
}

struct DamagedFile
{
    const char* name;
    std::function<void(const QString& path)> make;
    std::string expected; // "{path}" stands for the file's path
};

void PrintTo(const DamagedFile& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedFiles : public testing::TestWithParam<DamagedFile>
{
};

// The folder's entries with their bytes, so that a file written, created or left beside data.mdb shows.
QStringList folderContents(const QString& folder)
{
    QStringList contents;
    const QDir dir(folder);
    // QDir::System adds fifos, sockets and device files that AllEntries alone leaves out, so a
    // stray special file beside data.mdb shows up too.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        const QString kind = entry.isSymLink() ? QStringLiteral("link")
                             : entry.isDir()   ? QStringLiteral("dir")
                                               : QStringLiteral("file");
        const QByteArray bytes =
            entry.isFile() && !entry.isSymLink() ? bytesOf(entry.filePath()) : QByteArray();
        // Each entry becomes its name, kind and hex bytes, so any change in content shows as a
        // different string.
        contents.append(entry.fileName() + QLatin1Char(' ') + kind + QLatin1Char(' ') +
                        QString::fromLatin1(bytes.toHex()));
    }
    return contents;
}

TEST_P(DamagedFiles, GiveTheirMessageAndStayAsTheyWere)
{
    const DamagedFile& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    c.make(path);
    // Taken after the file is made, so the later comparison shows any file the open wrote, created
    // or removed.
    const QStringList before = folderContents(dir.path());

    std::string expected = c.expected;
    // {path} is six characters long, and only its first occurrence is replaced.
    if (const auto at = expected.find("{path}"); at != std::string::npos)
        expected.replace(at, 6, path.toStdString());
    EXPECT_EQ(openAndTotal(path), expected);
    EXPECT_EQ(folderContents(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, DamagedFiles,
    testing::Values(
        DamagedFile{"ZeroBytes", [](const QString& p) { writeBytes(p, QByteArray()); }, kNotADatabase},
        DamagedFile{"OneByte", [](const QString& p) { writeBytes(p, "x"); }, kNotADatabase},
        DamagedFile{"RandomBytes", [](const QString& p) { writeBytes(p, randomBytes(16384)); },
                    kNotADatabase},
        DamagedFile{"Text",
                    [](const QString& p) { writeBytes(p, QByteArray("学费 300\n餐费 12.5\n").repeated(64)); },
                    kNotADatabase},
        DamagedFile{"PlainSqlite", plainSqlite, kNotADatabase},
        DamagedFile{"AnotherKey",
                    [](const QString& p) {
                        // Same schema under a different key, refused in the same way as random
                        // bytes.
                        writeBytes(p, keyedDatabase(TestDatabase::shippedSchema(), QStringLiteral("111111")));
                    },
                    kNotADatabase},
        DamagedFile{"CutMidPage", [](const QString& p) { writeBytes(p, shippedWithItems().chopped(1000)); },
                    kNotADatabase},
        DamagedFile{"CutAtAPage", [](const QString& p) { writeBytes(p, shippedWithItems().first(8192)); },
                    "database disk image is malformed"},
        DamagedFile{"APageOverwrittenInTheMiddle",
                    [](const QString& p) {
                        QByteArray bytes = shippedWithItems();
                        // Overwrites the 4096-byte block that starts at half the size rounded down
                        // to a multiple of 4096. A 40960-byte file, for instance, gets the block
                        // at offset 20480 replaced with the fixed random bytes.
                        bytes.replace(bytes.size() / 2 / 4096 * 4096, 4096, randomBytes(4096));
                        writeBytes(p, bytes);
                    },
                    "database disk image is malformed"},
        DamagedFile{
            "MissingTable",
            [](const QString& p) { writeBytes(p, keyedDatabase(QStringLiteral("CREATE TABLE other (a)"))); },
            "no such table: xiaoshou"},
        DamagedFile{"MissingColumn",
                    [](const QString& p) {
                        // The table exists but has no amount column, so opening succeeds and the
                        // failure comes when the total looks up 金额; the message carries the
                        // dataset's own name.
                        writeBytes(p, keyedDatabase(QStringLiteral("CREATE TABLE xiaoshou (品名 TEXT(50));"
                                                                   "INSERT INTO xiaoshou VALUES ('学费')")));
                    },
                    "ADOQuery1: Field '金额' not found"},
        DamagedFile{"TextInTheAmountColumn",
                    [](const QString& p) {
                        // The text is stored in the amount column as it stands. The failure comes
                        // only when that row's amount is read as a float, after 300 has already
                        // been read.
                        writeBytes(p,
                                   keyedDatabase(TestDatabase::shippedSchema() +
                                                 QStringLiteral(";INSERT INTO xiaoshou VALUES ('学费', 300), "
                                                                "('杂费', 'abc')")));
                    },
                    "'abc' is not a valid floating point value for field '金额'"},
        DamagedFile{"ADirectory", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }, kNotADatabase},
        DamagedFile{"AFifo",
                    [](const QString& p) { ASSERT_EQ(mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
                    kNotADatabase},
        DamagedFile{"ADanglingSymlink",
                    [](const QString& p) { ASSERT_TRUE(QFile::link(p + QStringLiteral(".gone"), p)); },
                    "Could not find file '{path}'"}));

// Runs the action as an ordinary user when the tests run as root, so that file permissions hold, and
// returns what it printed.
std::string asAnOrdinaryUser(const std::function<std::string()>& action)
{
    // The child's result comes back through this pipe, because the forked child's memory is
    // separate from the parent's.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::string result;
        // Root ignores file permission bits, so the read-only cases would prove nothing when run
        // as root. The group is dropped first because once setuid succeeds the process can no
        // longer change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            result = "cannot become nobody";
        else
            result = action();
        const ssize_t written = write(pipeEnds[1], result.data(), result.size());
        // _exit skips the atexit handlers and stream flushing the child inherited from the test
        // program. The status tells the parent whether the whole result was written.
        _exit(written == ssize_t(result.size()) ? 0 : 1);
    }
    // The parent closes its write end so that read returns 0 once the child has exited.
    close(pipeEnds[1]);
    std::string result;
    char buffer[512];
    // Reads until end of file; a result longer than the buffer arrives in several pieces.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A nonzero status means the child did not write its whole result, so a partial string fails
    // the test here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return result;
}

// Opens the list, types a row and posts it; the post's failure, or what the list then holds.
std::string postARow(const QString& path)
{
    Connection connection;
    connection.setConnectionString(DatabaseLocation::connectionString(path));
    Dataset items(connection, QStringLiteral("ADOQuery1"));
    items.setSql(QStringLiteral("select * from xiaoshou"));
    try {
        items.open();
        items.append();
        items.fieldByName(QStringLiteral("品名")).setAsString(QStringLiteral("学费"));
        items.post();
        return "stored";
    } catch (const Failure& failure) {
        // If the dataset has left Insert state, the typed row is gone and the message is marked.
        // The expected texts carry no mark, so the row must still be pending after a refused post.
        return failure.message().toStdString() +
               (items.state() == Dataset::State::Insert ? "" : " (row lost)");
    }
}

struct ReadOnlyCase
{
    const char* name;
    QFile::Permissions folder;
    QFile::Permissions file;
    std::string expected;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadOnlyPlaces : public testing::TestWithParam<ReadOnlyCase>
{
};

// Read for everyone, then read plus execute (needed to list a folder), then write, each for owner,
// group and others.
constexpr QFile::Permissions kReadAll = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kListAll = kReadAll | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
constexpr QFile::Permissions kWriteAll = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;

TEST_P(ReadOnlyPlaces, RefuseThePostPlainlyAndKeepTheRowPending)
{
    const ReadOnlyCase& c = GetParam();
    TestDatabase db;
    // The file's mode is set before the folder loses its write bit.
    ASSERT_TRUE(QFile::setPermissions(db.path(), c.file));
    ASSERT_TRUE(QFile::setPermissions(db.folder(), c.folder));
    const QStringList before = folderContents(db.folder());
    std::string expected = c.expected;
    if (const auto at = expected.find("{folder}"); at != std::string::npos)
        expected.replace(at, 8, db.folder().toStdString());
    EXPECT_EQ(asAnOrdinaryUser([&] { return postARow(db.path()); }), expected);
    // Nothing may be left beside the database after the refused post, such as a journal.
    EXPECT_EQ(folderContents(db.folder()), before);
    // Gives the owner write access back so the temporary folder can be removed afterwards.
    QFile::setPermissions(db.folder(), kListAll | QFile::WriteOwner);
}

// A read-only file in a writable folder gets the database engine's own message; a writable file in
// a read-only folder gets a message naming the folder.
INSTANTIATE_TEST_SUITE_P(
    Permissions, ReadOnlyPlaces,
    testing::Values(
        ReadOnlyCase{"ReadOnlyFile", kListAll | kWriteAll, kReadAll, "attempt to write a readonly database"},
        ReadOnlyCase{"ReadOnlyFolder", kListAll, kReadAll | kWriteAll,
                     "Cannot save changes: the folder '{folder}' of the database is not writable"}));
} // namespace
