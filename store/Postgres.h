#pragma once

#include "store/Database.h"
#include "store/LibPq.h"
#include "store/PostgresConnect.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

// Thin RAII layer over libpq, in the shape of the file's: the database owns its connection, a result its
// PGresult, and every status goes through check(), which throws a Failure with the server's own message
// and its SQLSTATE.

class PostgresResult
{
public:
    PostgresResult() = default;
    explicit PostgresResult(PGresult* result) : m_result(result) {}

    int rowCount() const { return libpq().PQntuples(m_result.get()); }
    int columnCount() const { return libpq().PQnfields(m_result.get()); }
    QString columnName(int column) const
    {
        return QString::fromUtf8(libpq().PQfname(m_result.get(), column));
    }
    // The column's type written as a declaration (VARCHAR(50), NUMERIC, ...), read by FieldDef.
    QString declaredType(int column) const;
    bool isNull(int row, int column) const { return libpq().PQgetisnull(m_result.get(), row, column) != 0; }
    QString text(int row, int column) const;
    // Null, a qint64 for a whole-number column, a double for numeric and floating columns, else text.
    QVariant value(int row, int column) const;
    // The server's text of a numeric value that value() holds less exactly; null for any other value.
    QVariant exactText(int row, int column) const;
    // Rows the statement inserted, updated or deleted.
    int changes() const;
    PGresult* get() const { return m_result.get(); }

private:
    struct Clearer
    {
        void operator()(PGresult* result) const noexcept { libpq().PQclear(result); }
    };
    std::unique_ptr<PGresult, Clearer> m_result;
};

class PostgresDatabase : public Database
{
public:
    // Connects with a libpq connection URI; a server that is down or refuses the desk fails here, and so does
    // one that has not answered by the limit.
    explicit PostgresDatabase(const QString& uri, const AnswerLimit& limit = {});

    // How long the statements and connects from now on may wait for the server, all of them together: past
    // it, a statement on its way is given up with its connection (a network that stopped answering), and
    // the failure says that the server did not answer in time.
    void setAnswerLimit(const AnswerLimit& limit) { m_limit = limit; }

    void execute(const QString& sql) override;
    QueryResult readQuery(const QString& sql, const QVector<QVariant>& parameters = {}) override;
    int change(const QString& sql, const QVector<QVariant>& parameters) override;
    qint64 insertRow(const QString& table, const QStringList& columns,
                     const QVector<QVariant>& values) override;
    void transaction(const std::function<void()>& work, const std::function<bool()>& stored = {}) override;
    bool hasTable(const QString& table) override;
    void refuseChanges(const QString& table) override;
    void allowChanges(const QString& table) override;
    QString generatedKey() const override;
    bool isServer() const override { return true; }
    std::unique_ptr<TableWriter> tableWriter(const QString& table, const QStringList& columns = {}) override;
    // The server's declaration of a key it fills in.
    static QString identityKey();

    // Runs one statement with its parameters ($1, $2, ...), each sent as text. A connection the server has
    // closed (a restart, an idle timeout) is made again before the statement is sent, and a statement that
    // the connection broke under is run once more on a new one; inside a transaction either fails instead
    // (the transaction is gone with its connection), and the next statement connects again.
    PostgresResult run(const QString& sql, const QVector<QVariant>& parameters = {});
    bool inTransaction() const { return m_inTransaction; }

private:
    friend class PostgresTransaction;
    struct Finisher
    {
        void operator()(PGconn* connection) const noexcept { libpq().PQfinish(connection); }
    };

    void connect();
    // Whether the connection still stands as far as can be told without a round trip: a server that closed
    // it has said so on the socket.
    bool connectionStands();
    void reconnect();
    PostgresResult send(const QString& sql, const QVector<QVariant>& parameters);
    // Sends the statement and collects its results as PQexec would, waiting on the socket no longer than the
    // limit; a null result when the limit passed (the connection then given up) or the send failed.
    PostgresResult sendWithinLimit(const QByteArray& statement, const QVector<const char*>& parameters);
    // Waits for the socket to be ready for the events within the limit; false when the limit passed.
    bool socketReady(short events);
    // Makes sure the session of a connection that broke can commit nothing any more: ended by the server.
    void waitForLostSession();

    // A session on the server: its process and when it started, in microseconds since 1970.
    struct Session
    {
        qint64 pid = 0;
        qint64 started = 0;
    };

    QString m_uri;
    AnswerLimit m_limit;
    bool m_gaveUp = false; // the last statement was given up at the limit
    std::unique_ptr<PGconn, Finisher> m_connection;
    bool m_inTransaction = false;
    Session m_session;            // that of the connection
    Session m_lostSession;        // that of the connection that broke last
    bool m_lostUnsettled = false; // its commit's outcome was not known when the server went away
};

// A server transaction that rolls back unless committed.
class PostgresTransaction
{
public:
    explicit PostgresTransaction(PostgresDatabase& server);
    ~PostgresTransaction();
    PostgresTransaction(const PostgresTransaction&) = delete;
    PostgresTransaction& operator=(const PostgresTransaction&) = delete;

    void commit();

private:
    PostgresDatabase& m_server;
    bool m_open = true;
};

// A row's ctid as one number, so that a list of many rows does not keep a text for each; and back.
qint64 packedTid(const char* tid);
QString tidText(qint64 packed);

// libpq ignores a password file (PGPASSFILE, else ~/.pgpass) that others may read, and says so only on the
// terminal: the finding for the clerk's box, or empty when the file is not ignored for that.
QString ignoredPasswordFile();

// How a result's first column keys its rows.
enum class RowKey
{
    None,  // no key: every column is a value
    Rowid, // the identity column rowid
    Ctid,  // the row's place, in a table without rowid
};

// Reads a whole result as the datasets hold it: the key from the first column unless None, then the values.
QueryResult readPostgresResult(const PostgresResult& result, RowKey key);
