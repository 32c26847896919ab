/*
 * Holds one database target and reaches it one of two ways. A server with an answer limit goes
 * through a StoreThreadDatabase made on first use. Anything else is opened here, taking a database
 * prepared in advance when there is one. ask and whenAnswering apply the same test as open to
 * choose the store thread or a call made here and now.
 */
#include "store/Connection.h"

#include "store/DatabaseOpening.h"
#include "store/StoreErrors.h"
#include "store/StoreThreadDatabase.h"

Connection::Connection(QObject* parent) : QObject(parent) {}

Connection::~Connection() = default;

void Connection::setConnectionString(const QString& connectionString)
{
    setTarget(DatabaseTarget::file(connectionString));
}

void Connection::setTarget(const DatabaseTarget& target)
{
    // The store thread is bound to the server it was made for, so a new server drops it; an open
    // file database is kept.
    if (target.server != m_target.server)
        m_threaded.reset();
    m_target = target;
}

StoreThreadDatabase& Connection::onThread()
{
    if (!m_threaded)
        m_threaded = std::make_unique<StoreThreadDatabase>(m_target.server, m_answerWithin);
    return *m_threaded;
}

void Connection::open()
{
    if (isOpen())
        return;
    if (m_target.isServer() && m_answerWithin.count() > 0) {
        onThread().connect();
        return;
    }
    // Opened in advance as the program started, or now.
    std::unique_ptr<Database> opened = DatabaseOpening::take(m_target);
    m_db = opened ? std::move(opened) : DatabaseOpening::open(m_target);
}

void Connection::close() noexcept
{
    m_db.reset();
    m_threaded.reset();
}

bool Connection::isOpen() const
{
    return m_db || (m_threaded && m_threaded->isConnected());
}

Database& Connection::database() const
{
    if (m_db)
        return *m_db;
    if (m_threaded && m_threaded->isConnected())
        return *m_threaded;
    throw providerError(QStringLiteral("Connection is closed"));
}

void Connection::ask(QObject* context, std::function<void(Database&)> question,
                     std::function<void(std::exception_ptr)> answered)
{
    if (m_target.isServer() && m_answerWithin.count() > 0) {
        onThread().ask(context, std::move(question), std::move(answered));
        return;
    }
    std::exception_ptr failure;
    // answered is called once here, with null on success or with whatever open or the question
    // threw.
    try {
        open();
        question(database());
    } catch (...) {
        failure = std::current_exception();
    }
    answered(failure);
}

void Connection::whenAnswering(QObject* context, std::function<void(bool)> answered)
{
    if (m_target.isServer() && m_answerWithin.count() > 0) {
        onThread().ask(
            context, [](Database& server) { server.readQuery(QStringLiteral("SELECT 1")); },
            [answered = std::move(answered)](std::exception_ptr failure) { answered(!failure); });
        return;
    }
    bool opened = true;
    try {
        open();
    } catch (const std::exception&) {
        opened = false;
    }
    answered(opened);
}

bool Connection::isWaiting() const
{
    return m_threaded && m_threaded->isWaiting();
}
