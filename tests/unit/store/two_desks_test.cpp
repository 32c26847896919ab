// Two programs on one data.mdb, each with its own connection and item list: neither may change or delete
// the other's rows without an error, and a post is stored exactly once however it fails.

#include "store/Connection.h"
#include "store/Dataset.h"
#include "store/Sqlite.h"
#include "tests/support/GTestQt.h"
#include "tests/support/TestDatabase.h"
#include "tests/unit/store/Desk.h"
#include "tests/unit/store/FailureOf.h"
#include "text/Failure.h"

#include <functional>
#include <gtest/gtest.h>

namespace {
// The whole message a post gets when its row no longer matches what this desk read; compared
// exactly, so any change of wording fails these tests.
const std::string kNotLocatedForUpdate =
    "Row cannot be located for updating. Some values may have been changed since it was last read";
const std::string kNotLocatedForDelete =
    "Row cannot be located for deleting. Some values may have been changed since it was last read";

// One database file seeded with rows r1 to r3 holding amounts 1 to 3. db is declared before a and
// b, so the file exists and is filled before either desk opens it on its own connection.
class TwoDesks : public testing::Test
{
protected:
    QStringList stored() const
    {
        // Read through db, not through a desk, so it shows what is really stored, one row per line
        // such as 3|r3|3.
        return db.rows(QStringLiteral("SELECT rowid, * FROM xiaoshou ORDER BY rowid"));
    }

    TestDatabase db{TestDatabase::shippedSchema() +
                    QStringLiteral(";INSERT INTO xiaoshou VALUES ('r1', 1), ('r2', 2), ('r3', 3)")};
    Desk a{DatabaseTarget::file(db.connectionString())};
    Desk b{DatabaseTarget::file(db.connectionString())};
};

TEST_F(TwoDesks, AStaleRowIsNeverWrittenOverWhenItsRowidWasReused)
{
    b.moveToName(QStringLiteral("r3"));
    b.items.remove();
    b.append(QStringLiteral("b-new"), QStringLiteral("30"));
    const QStringList afterB = stored();
    ASSERT_EQ(afterB.last(), QStringLiteral("3|b-new|30")) << "the engine hands out rowid 3 again";

    // a still holds r3 as it read it. Only the rowid now matches, and b-new must not be
    // overwritten.
    a.moveToName(QStringLiteral("r3"));
    a.items.edit();
    a.set("金额", QStringLiteral("99"));
    EXPECT_EQ(failureOf([&] { a.items.post(); }), kNotLocatedForUpdate);
    EXPECT_EQ(a.items.state(), Dataset::State::Edit) << "the change stays pending, not lost";
    EXPECT_EQ(stored(), afterB);

    // Cancel drops the pending edit, so the delete is tried on the stale row as it was read.
    a.items.cancel();
    EXPECT_EQ(failureOf([&] { a.items.remove(); }), kNotLocatedForDelete);
    EXPECT_EQ(a.items.rowCount(), 3) << "a row that was not deleted stays in the list";
    EXPECT_EQ(stored(), afterB);
}

TEST_F(TwoDesks, ARowChangedByTheOtherDeskIsNeitherUpdatedNorDeleted)
{
    b.moveToName(QStringLiteral("r2"));
    b.items.edit();
    b.set("金额", QStringLiteral("20"));
    b.items.post();
    const QStringList afterB = stored();

    a.moveToName(QStringLiteral("r2"));
    a.items.edit();
    // a changes only the name while b changed the amount, yet the post still fails: the check is
    // not limited to the column this desk changed.
    a.set("品名", QStringLiteral("a-name"));
    EXPECT_EQ(failureOf([&] { a.items.post(); }), kNotLocatedForUpdate);
    a.items.cancel();
    EXPECT_EQ(failureOf([&] { a.items.remove(); }), kNotLocatedForDelete);
    EXPECT_EQ(stored(), afterB);

    // Read again, the same desk changes the row as it now stands.
    a.items.close();
    // Reopening reads the rows afresh, so the next change is made against the row as b left it.
    a.items.open();
    a.moveToName(QStringLiteral("r2"));
    a.items.remove();
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("1|r1|1"), QStringLiteral("3|r3|3")}));
}

TEST_F(TwoDesks, EachDeskKeepsChangingItsOwnRows)
{
    // Each post must update the row this desk wrote before, so its own copy stays in step through
    // two changes and the final delete.
    a.append(QStringLiteral("a4"), QStringLiteral("4"));
    a.items.edit();
    a.set("金额", QStringLiteral("4.5"));
    a.items.post();
    a.items.edit();
    a.set("品名", QStringLiteral("a4'"));
    a.items.post();
    b.moveToName(QStringLiteral("r1"));
    b.items.remove();
    a.items.remove();
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("2|r2|2"), QStringLiteral("3|r3|3")}));
}

TEST_F(TwoDesks, APostWhileTheOtherDeskHoldsTheWriteLockIsRefusedAndStoredOnceLater)
{
    // BEGIN IMMEDIATE takes the write lock on b's own connection and keeps it until the COMMIT
    // below.
    b.connection.database().execute(QStringLiteral("BEGIN IMMEDIATE"));
    a.items.append();
    a.set("品名", QStringLiteral("学费"));
    a.set("金额", QStringLiteral("300"));
    const std::optional<Failure> locked = caughtFailure([&] { a.items.post(); });
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->message().toStdString(), "database is locked");
    EXPECT_EQ(locked->code(), QString::number(SQLITE_BUSY)); // the engine's code, for telling failures apart
    EXPECT_EQ(a.items.state(), Dataset::State::Insert);
    b.connection.database().execute(QStringLiteral("COMMIT"));

    // Whichever of the move and the post stores the pending row, it appears exactly once, with
    // rowid 4.
    a.items.next();
    a.items.post();
    EXPECT_EQ(stored().filter(QStringLiteral("学费")), QStringList{QStringLiteral("4|学费|300")});
}

// Refuses the next SELECT the connection prepares, once: the row read back after a write.
int refuseNextSelect(void* armed, int action, const char*, const char*, const char*, const char*)
{
    // SQLite asks this while preparing each statement. Only a SELECT prepared while armed is
    // refused, and the flag is cleared at once so the retry goes through.
    auto* flag = static_cast<bool*>(armed);
    if (action != SQLITE_SELECT || !*flag)
        return SQLITE_OK;
    *flag = false;
    return SQLITE_DENY;
}

TEST_F(TwoDesks, AFailedReadBackUndoesTheWriteSoARetryStoresOneCopy)
{
    const QStringList before = stored();
    bool armed = true;
    // The cast to a reference throws std::bad_cast when the desk's database is not SQLite.
    sqlite3* handle = dynamic_cast<SqliteDatabase&>(a.connection.database()).handle();
    ASSERT_EQ(sqlite3_set_authorizer(handle, refuseNextSelect, &armed), SQLITE_OK);

    a.items.append();
    a.set("品名", QStringLiteral("学费"));
    EXPECT_EQ(failureOf([&] { a.items.post(); }), "not authorized");
    EXPECT_EQ(a.items.state(), Dataset::State::Insert);
    EXPECT_EQ(stored(), before) << "the insert is undone with its read-back";
    // Moving away stores the pending row, now unrefused: one copy, with a null amount because none
    // was set.
    a.items.first();
    EXPECT_EQ(stored().filter(QStringLiteral("学费")), QStringList{QStringLiteral("4|学费|<null>")});

    a.moveToName(QStringLiteral("r1"));
    a.items.edit();
    a.set("金额", QStringLiteral("10"));
    // Re-armed for the update: the refused read-back leaves amount 1 stored and the row in Edit,
    // and a plain retry then stores 10.
    armed = true;
    EXPECT_EQ(failureOf([&] { a.items.post(); }), "not authorized");
    EXPECT_EQ(a.items.state(), Dataset::State::Edit);
    EXPECT_EQ(stored().first(), QStringLiteral("1|r1|1"));
    a.items.post();
    EXPECT_EQ(stored().first(), QStringLiteral("1|r1|10"));
    // Cleared before armed goes out of scope, because the handle keeps its address.
    ASSERT_EQ(sqlite3_set_authorizer(handle, nullptr, nullptr), SQLITE_OK);
}
} // namespace
