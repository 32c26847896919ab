#pragma once

#include "store/Database.h"
#include "store/StoreThread.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PostgresDatabase;

// A server's database whose every call runs on a store thread of its own, one connection on that thread,
// so that the window's thread never waits on the network itself. The window waits for the answer with its
// event loop going on, the clerk's input held, and all that one event's handling asks the server (one
// clerk's action, one timer's turn) shares one deadline: past it the server is given up on for the rest of
// that action, which fails at once saying that the server did not answer in time.
class StoreThreadDatabase : public Database
{
public:
    // The server at the libpq URI, not connected yet; each wait for an answer lasts at most answerWithin.
    StoreThreadDatabase(const QString& uri, std::chrono::milliseconds answerWithin);
    ~StoreThreadDatabase() override;
    StoreThreadDatabase(const StoreThreadDatabase&) = delete;
    StoreThreadDatabase& operator=(const StoreThreadDatabase&) = delete;

    // Connects, waiting as for any answer; throws as the server's own connect does. Every later call
    // connects again when the connection was lost.
    void connect();
    // Whether a connect has succeeded once.
    bool isConnected() const;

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

    // Runs the question on a second store thread with a connection of its own (under a deadline of its own)
    // and goes on at once; answered gets its failure, or null, on this thread later, unless the context is
    // gone. For the timers and the journal's forwarding, which never wait, and never hold up the clerk's
    // calls behind them.
    void ask(QObject* context, std::function<void(Database&)> question,
             std::function<void(std::exception_ptr)> answered);
    // Whether the window's thread is waiting for the server now: a timer then leaves its turn for later.
    bool isWaiting() const { return m_thread.isWaiting(); }

    // Runs the call on the store thread with the server's database and waits for it (see above).
    template <class T> T onServer(const std::function<T(PostgresDatabase&)>& call)
    {
        std::optional<T> value;
        onServer([&](PostgresDatabase& server) { value = call(server); });
        return std::move(*value);
    }
    void onServer(const std::function<void(PostgresDatabase&)>& call);

private:
    // The server's database, used only on the store thread; it outlives this object while a call still runs.
    struct Server;
    // The server's database on the store thread, connected first when it is not yet, its waits limited from
    // now on.
    static PostgresDatabase& serverWithin(Server& server, std::chrono::milliseconds within);

    std::shared_ptr<Server> m_server;     // the clerk's calls'
    std::shared_ptr<Server> m_background; // the questions asked without waiting
    std::chrono::milliseconds m_answerWithin;
    // Why the server did not answer the action now handled: its later calls fail at once with it.
    std::optional<Failure> m_actionFailure;
    StoreThread m_thread;
    StoreThread m_backgroundThread;
};
