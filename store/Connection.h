#pragma once

#include "store/Database.h"
#include "store/DatabaseLocation.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class StoreThreadDatabase;

// The one connection to data.mdb or to a database server (the ADOConnection1 role): opened from its target,
// kept open, shared by both datasets.
class Connection : public QObject
{
    Q_OBJECT

public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    // The data file's connection string (a target on the file).
    void setConnectionString(const QString& connectionString);
    QString connectionString() const { return m_target.connectionString; }
    void setTarget(const DatabaseTarget& target);
    const DatabaseTarget& target() const { return m_target; }

    // A window's connection to a server calls it on a store thread of its own and waits for each answer at
    // most this long (StoreThreadDatabase); without it, as the command-line programs do, calls are made
    // where they are asked and wait as long as the connection's own limits.
    void setAnswerWithin(std::chrono::milliseconds within) { m_answerWithin = within; }

    // Opens the database file the string names, keyed with its password, or connects to the server; throws
    // the engine's text, or why the target is unusable.
    void open();
    void close() noexcept;
    bool isOpen() const;
    // The open database; throws when the connection is closed.
    Database& database() const;

    // For the timers, which never wait on a server: runs the question with the database, opened first when
    // it is not, and calls answered with its failure (null when none). A server is asked on the store thread
    // and answers later, on this thread; a desk's own file answers here and now.
    void ask(QObject* context, std::function<void(Database&)> question,
             std::function<void(std::exception_ptr)> answered);
    // For the timers: tells whether the database answers now, opened first when it is not; a server is asked
    // for one round trip on the store thread, and answered tells later.
    void whenAnswering(QObject* context, std::function<void(bool)> answered);
    // Whether the window is waiting for the server's answer to a call now (its event loop runs meanwhile):
    // a timer then leaves its turn for later.
    bool isWaiting() const;

private:
    // The server's database on a store thread, made when first needed.
    StoreThreadDatabase& onThread();

    DatabaseTarget m_target;
    std::chrono::milliseconds m_answerWithin{0};
    std::unique_ptr<Database> m_db;
    std::unique_ptr<StoreThreadDatabase> m_threaded;
};
