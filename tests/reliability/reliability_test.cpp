/*
 * Runs twenty kill trials against a fresh SQLite file and twenty against a sandboxed PostgreSQL
 * server, whose schema is created first, and expects every trial's problem list to be empty. The
 * fixed seed repeats each child's life and choice of operations from run to run; the moment of
 * each kill also depends on timing.
 */
#include "store/DatabaseLocation.h"
#include "store/DatabaseServer.h"
#include "store/Postgres.h"
#include "tests/reliability/KillTrials.h"
#include "tests/support/GTestQt.h"
#include "tests/support/PgSandbox.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>

namespace {
// Twenty kills at random moments of a desk writing to the database: it holds exactly what was acknowledged.
void killTwentyTimes(const DatabaseTarget& target, const char* store)
{
    KillTrials trials(target, 20261211);
    int posted = 0;
    int deleted = 0;
    for (int trial = 0; trial < 20; ++trial) {
        // Each child lives at most 150 ms after it has opened the list.
        const KillTrials::Outcome outcome = trials.run(150);
        EXPECT_EQ(outcome.problems, QStringList()) << "trial " << trial;
        posted += outcome.posted;
        deleted += outcome.deleted;
    }
    std::printf("%s, 20 kills: %d posts and %d deletions acknowledged\n", store, posted, deleted);
    // Across all twenty trials, more than 20 posts must have been acknowledged.
    EXPECT_GT(posted, 20) << "the child should get some rows in before most kills";
    EXPECT_GT(deleted, 0);
}

TEST(KilledWhileWriting, TheFileHoldsExactlyWhatWasAcknowledged)
{
    TestDatabase db;
    killTwentyTimes(DatabaseTarget::file(db.connectionString()), "file");
}

TEST(KilledWhileWriting, TheServerHoldsExactlyWhatWasAcknowledged)
{
    PgSandbox server;
    PostgresDatabase db(server.uri());
    QFile schema(QStringLiteral(RECEIPT_SERVER_SCHEMA_FILE));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    DatabaseServer::createIfMissing(db, QString::fromUtf8(schema.readAll()));
    killTwentyTimes(DatabaseTarget::onServer(server.uri()), "server");
}
} // namespace
