#pragma once

#include "store/Database.h"
#include "store/DatabaseLocation.h"

#include <QObject>
#include <QString>
#include <memory>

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

    // Opens the database file the string names, keyed with its password, or connects to the server; throws
    // the engine's text, or why the target is unusable.
    void open();
    void close() noexcept;
    bool isOpen() const { return m_db != nullptr; }
    // The open database; throws when the connection is closed.
    Database& database() const;

private:
    DatabaseTarget m_target;
    std::unique_ptr<Database> m_db;
};
