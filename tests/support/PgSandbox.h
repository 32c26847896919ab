#pragma once

#include <QString>
#include <QTemporaryDir>

// A PostgreSQL server of our own (scripts/pg-sandbox) for as long as the object lives: its cluster sits in a
// temporary folder, it listens only on a Unix socket there, and it holds the database "receipt", owned by
// the login role "desk", which needs no password. Run as root, the server runs as nobody.
class PgSandbox
{
public:
    // Starts the server in a fresh folder "FOLDERNAME-XXXXXX" in the temporary folder; throws
    // std::runtime_error with what went wrong when it does not take connections.
    explicit PgSandbox(const QString& folderName = QStringLiteral("receipt-pg"));
    // Stops the server; one that does not stop ends the program.
    ~PgSandbox();
    PgSandbox(const PgSandbox&) = delete;
    PgSandbox& operator=(const PgSandbox&) = delete;

    // The libpq connection URI of desk to receipt, e.g.
    // postgresql://desk@/receipt?host=/tmp/receipt-pg-AbC123&port=5432 (the folder percent-encoded).
    QString uri() const { return m_uri; }
    // The server's Unix socket, for a relay between a desk and the server.
    QString socketPath() const { return m_dir.path() + QStringLiteral("/.s.PGSQL.5432"); }

    // Stops the server as an administrator does for an update (fast: every session is ended), and starts it
    // again with everything it held; each throws std::runtime_error when the script fails.
    void stopServer();
    void startServer();

private:
    QTemporaryDir m_dir;
    QString m_uri;
};
