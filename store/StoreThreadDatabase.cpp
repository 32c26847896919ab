/*
 * Gives the Database interface over a server connection that lives on store threads of its own, so
 * a server that stops answering holds those threads and not the window's. There are two
 * connections, each with its own thread. m_server serves onServer and every call the window waits
 * for; m_background serves ask, which returns at once. Each connection is made on first use inside
 * its thread, and each call gets a fresh deadline from m_answerWithin. When a waited call finds
 * the server away, the failure is kept until the window's event loop next runs, so later calls of
 * the same action throw at once instead of waiting again.
 */
#include "store/StoreThreadDatabase.h"

#include "store/Postgres.h"
#include "store/StoreErrors.h"

#include <QTimer>
#include <atomic>

// Shared by pointer with the calls on its thread; connected is atomic because the store thread
// sets it while the window's thread reads it in isConnected.
struct StoreThreadDatabase::Server
{
    QString uri;
    std::unique_ptr<PostgresDatabase> database;
    std::atomic<bool> connected{false};
};

namespace {
// Rounds up to whole seconds, at least one: 1500 ms gives (1500+999)/1000 = 2, and 0 ms gives 1.
int secondsOf(std::chrono::milliseconds within)
{
    return int(std::max<qint64>(1, (within.count() + 999) / 1000));
}
} // namespace

PostgresDatabase& StoreThreadDatabase::serverWithin(Server& server, std::chrono::milliseconds within)
{
    // The deadline counts from this call. For example, 2500 ms gives a deadline 2.5 s away and a
    // limit of 3 seconds.
    const AnswerLimit limit{QDeadlineTimer(within), secondsOf(within)};
    if (!server.database) {
        // If the connection fails, database stays null and connected stays false, so the next call
        // tries again.
        server.database = std::make_unique<PostgresDatabase>(server.uri, limit);
        server.connected = true;
    } else {
        server.database->setAnswerLimit(limit);
    }
    return *server.database;
}

StoreThreadDatabase::StoreThreadDatabase(const QString& uri, std::chrono::milliseconds answerWithin)
    : m_server(std::make_shared<Server>()), m_background(std::make_shared<Server>()),
      m_answerWithin(answerWithin)
{
    m_server->uri = uri;
    m_background->uri = uri;
}

StoreThreadDatabase::~StoreThreadDatabase() = default;

void StoreThreadDatabase::connect()
{
    // An empty call makes the connection on the store thread and rethrows any failure to connect.
    onServer([](PostgresDatabase&) {});
}

bool StoreThreadDatabase::isConnected() const
{
    // Tells whether the connection was ever made; nothing shown here sets it back to false.
    return m_server->connected;
}

void StoreThreadDatabase::onServer(const std::function<void(PostgresDatabase&)>& call)
{
    // Inside a call already (a transaction's work): on the store thread, within that call's limit.
    if (m_thread.isCurrent()) {
        // The outer call has already made the connection and set its limit, so none is set here.
        call(*m_server->database);
        return;
    }
    // The server was found away earlier in this action, so this call throws without asking it
    // again.
    if (m_actionFailure)
        throw *m_actionFailure;
    const std::shared_ptr<Server> server = m_server;
    const std::chrono::milliseconds within = m_answerWithin;
    try {
        m_thread.await([&] { call(serverWithin(*server, within)); });
    } catch (const Failure& failure) {
        // Only a server-away failure is kept; any other failure is rethrown untouched.
        if (!isServerAway(failure))
            throw;
        // The rest of the action is not held up by the server again: one wait per action. The action ends
        // when the window's event loop next takes its turn.
        m_actionFailure = failure.code() == kCannotConnect
                              ? failure
                              : serverSilent(server->uri, secondsOf(within), kCannotConnect);
        // With m_thread as the context, the reset runs on the window's thread on the event loop's
        // next turn, and not at all once m_thread is gone. For example, a save that makes three
        // calls to an unreachable server waits once, and the other two throw at once.
        QTimer::singleShot(0, &m_thread, [this] { m_actionFailure.reset(); });
        throw;
    }
}

void StoreThreadDatabase::ask(QObject* context, std::function<void(Database&)> question,
                              std::function<void(std::exception_ptr)> answered)
{
    // The background thread and connection are separate, so a question does not queue behind the
    // calls the window waits for. The captured pointer keeps the connection alive while the
    // question is still on its way.
    m_backgroundThread.ask(
        context,
        [server = m_background, within = m_answerWithin, question = std::move(question)] {
            question(serverWithin(*server, within));
        },
        std::move(answered));
}

void StoreThreadDatabase::execute(const QString& sql)
{
    onServer([&](PostgresDatabase& server) { server.execute(sql); });
}

QueryResult StoreThreadDatabase::readQuery(const QString& sql, const QVector<QVariant>& parameters)
{
    return onServer<QueryResult>([&](PostgresDatabase& server) { return server.readQuery(sql, parameters); });
}

int StoreThreadDatabase::change(const QString& sql, const QVector<QVariant>& parameters)
{
    return onServer<int>([&](PostgresDatabase& server) { return server.change(sql, parameters); });
}

qint64 StoreThreadDatabase::insertRow(const QString& table, const QStringList& columns,
                                      const QVector<QVariant>& values)
{
    return onServer<qint64>(
        [&](PostgresDatabase& server) { return server.insertRow(table, columns, values); });
}

void StoreThreadDatabase::transaction(const std::function<void()>& work, const std::function<bool()>& stored)
{
    // The work and the check run on the store thread, and what they ask of this database runs there too.
    onServer([&](PostgresDatabase& server) { server.transaction(work, stored); });
}

bool StoreThreadDatabase::hasTable(const QString& table)
{
    return onServer<bool>([&](PostgresDatabase& server) { return server.hasTable(table); });
}

void StoreThreadDatabase::refuseChanges(const QString& table)
{
    onServer([&](PostgresDatabase& server) { server.refuseChanges(table); });
}

void StoreThreadDatabase::allowChanges(const QString& table)
{
    onServer([&](PostgresDatabase& server) { server.allowChanges(table); });
}

QString StoreThreadDatabase::generatedKey() const
{
    // Answered without asking the server, so it never waits.
    return PostgresDatabase::identityKey();
}

namespace {
// The server's table writer, made and used on the store thread.
class StoreThreadTableWriter : public TableWriter
{
public:
    StoreThreadTableWriter(StoreThreadDatabase& db, QString table, QStringList columns)
        : TableWriter(std::move(table), std::move(columns)), m_db(db)
    {
    }

    QueryResult readAll() override
    {
        return m_db.onServer<QueryResult>([&](PostgresDatabase& server) { return writer(server).readAll(); });
    }
    StoredRow insert(const QList<int>& columns, const QVector<QVariant>& values) override
    {
        return m_db.onServer<StoredRow>(
            [&](PostgresDatabase& server) { return writer(server).insert(columns, values); });
    }
    StoredRow update(const StoredRow& asRead, const QList<int>& columns,
                     const QVector<QVariant>& values) override
    {
        return m_db.onServer<StoredRow>(
            [&](PostgresDatabase& server) { return writer(server).update(asRead, columns, values); });
    }
    void remove(const StoredRow& asRead) override
    {
        m_db.onServer([&](PostgresDatabase& server) { writer(server).remove(asRead); });
    }
    bool holds(const StoredRow& row) override
    {
        return m_db.onServer<bool>([&](PostgresDatabase& server) { return writer(server).holds(row); });
    }

private:
    // Made on the first call through the waited connection and then kept, so what readAll learned
    // of the table serves the later changes.
    TableWriter& writer(PostgresDatabase& server)
    {
        if (!m_writer)
            m_writer = server.tableWriter(m_table, m_columns);
        return *m_writer;
    }

    StoreThreadDatabase& m_db;
    std::unique_ptr<TableWriter> m_writer; // what it learned of the table is kept between calls
};
} // namespace

std::unique_ptr<TableWriter> StoreThreadDatabase::tableWriter(const QString& table,
                                                              const QStringList& columns)
{
    // Returns at once; nothing reaches the server until the writer's first call.
    return std::make_unique<StoreThreadTableWriter>(*this, table, columns);
}
