/*
 * Starts separate PostgreSQL servers through PgSandbox and checks them with libpq. Each sandbox
 * hands out a connection URI, the tests expect to log in as user desk to database receipt, and
 * destroying a sandbox must stop its own server and no other. Connections and results sit in
 * unique_ptr with PQfinish and PQclear as deleters, so an ASSERT that returns early still releases
 * them. The helpers row and run turn a query's outcome into a string, so a failing comparison
 * prints the server's message.
 */
#include "tests/support/PgSandbox.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <string>

namespace {
using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

Connection connect(const PgSandbox& sandbox)
{
    // The UTF-8 buffer is a temporary that lives until this statement ends, which covers the call.
    return Connection(PQconnectdb(sandbox.uri().toUtf8().constData()), &PQfinish);
}

PGPing ping(const QString& uri)
{
    return PQping(uri.toUtf8().constData());
}

// The one row of a query, its columns joined by "|"; what went wrong otherwise.
std::string row(PGconn* connection, const char* sql)
{
    // Any status but TUPLES_OK, a command that returns no rows included, yields the connection's
    // message instead of a value.
    const Result result(PQexec(connection, sql), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        return std::string("failed: ") + PQerrorMessage(connection);
    if (PQntuples(result.get()) != 1)
        return "rows: " + std::to_string(PQntuples(result.get()));
    std::string joined;
    for (int column = 0; column < PQnfields(result.get()); ++column)
        joined += (column == 0 ? "" : "|") + std::string(PQgetvalue(result.get(), 0, column));
    return joined;
}

std::string run(PGconn* connection, const char* sql)
{
    const Result result(PQexec(connection, sql), &PQclear);
    // PQexec runs semicolon-separated statements in one call and reports the last result, so a
    // single COMMAND_OK covers both the CREATE and the INSERT.
    return PQresultStatus(result.get()) == PGRES_COMMAND_OK ? std::string()
                                                            : std::string(PQerrorMessage(connection));
}

struct Folder
{
    // Used for the test name, since folderName holds spaces and symbols a GoogleTest name can't
    // take.
    const char* name;
    const char* folderName;
};

void PrintTo(const Folder& folder, std::ostream* out)
{
    *out << folder.folderName;
}

class PgSandboxFolder : public testing::TestWithParam<Folder>
{
};

// The folder names the socket in the URI, where a space, "&", "%", "#", "?", "=" or a byte beyond ASCII
// must be percent-encoded, and in the server's settings, where a quote and a backslash must be escaped.
INSTANTIATE_TEST_SUITE_P(Folders, PgSandboxFolder,
                         testing::Values(Folder{"plain", "receipt-pg"},
                                         Folder{"awkward", "pg sandbox & 100% #?= '\\ 学费"}),
                         [](const testing::TestParamInfo<Folder>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(PgSandboxFolder, TakesDeskIntoReceiptAndKeepsChineseText)
{
    const PgSandbox sandbox(QString::fromUtf8(GetParam().folderName));
    const Connection connection = connect(sandbox);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    EXPECT_EQ(row(connection.get(), "SELECT current_user, current_database()"), "desk|receipt");

    ASSERT_EQ(run(connection.get(), "CREATE TABLE t (a varchar(50)); INSERT INTO t VALUES ('学费')"), "");
    // Two characters, not six bytes: the database knows UTF-8 and does not just keep the bytes.
    EXPECT_EQ(row(connection.get(), "SELECT a, char_length(a) FROM t"), "学费|2");
}

TEST(PgSandbox, EachHasAServerOfItsOwn)
{
    const PgSandbox first;
    const PgSandbox second;
    EXPECT_NE(first.uri(), second.uri());
    const Connection one = connect(first);
    const Connection other = connect(second);
    ASSERT_EQ(PQstatus(one.get()), CONNECTION_OK) << PQerrorMessage(one.get());
    ASSERT_EQ(PQstatus(other.get()), CONNECTION_OK) << PQerrorMessage(other.get());

    ASSERT_EQ(run(one.get(), "CREATE TABLE t (a integer)"), "");
    EXPECT_EQ(row(one.get(), "SELECT to_regclass('t') IS NULL"), "f");
    EXPECT_EQ(row(other.get(), "SELECT to_regclass('t') IS NULL"), "t");
}

TEST(PgSandbox, StopsItsOwnServerOnly)
{
    // in_place builds the sandbox inside the optional, so reset() can destroy it while kept still
    // lives.
    std::optional<PgSandbox> stopped(std::in_place);
    const PgSandbox kept;
    // Copied before the reset, as the sandbox and its uri() are gone after it.
    const QString uri = stopped->uri();
    ASSERT_EQ(ping(uri), PQPING_OK);

    stopped.reset();
    // NO_RESPONSE means nothing answers at that address any more, so destroying the sandbox
    // stopped its server.
    EXPECT_EQ(ping(uri), PQPING_NO_RESPONSE);
    EXPECT_EQ(ping(kept.uri()), PQPING_OK);
}
} // namespace
