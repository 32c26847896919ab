#include "store/Connection.h"

#include "store/DatabaseOpening.h"
#include "store/StoreErrors.h"

Connection::Connection(QObject* parent) : QObject(parent) {}

Connection::~Connection() = default;

void Connection::setConnectionString(const QString& connectionString)
{
    setTarget(DatabaseTarget::file(connectionString));
}

void Connection::setTarget(const DatabaseTarget& target)
{
    m_target = target;
}

void Connection::open()
{
    if (m_db)
        return;
    // Opened in advance as the program started, or now.
    std::unique_ptr<Database> opened = DatabaseOpening::take(m_target);
    m_db = opened ? std::move(opened) : DatabaseOpening::open(m_target);
}

void Connection::close() noexcept
{
    m_db.reset();
}

Database& Connection::database() const
{
    if (!m_db)
        throw providerError(QStringLiteral("Connection is closed"));
    return *m_db;
}
