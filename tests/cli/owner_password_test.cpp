// make-database run by the tables' owner on a server that wants a password no file gives: asked once on the
// terminal the tool was started from, without echo, and never where there is no terminal.
#include "store/LibPq.h"
#include "store/Postgres.h"
#include "store/PostgresConnect.h"
#include "tests/support/PgSandbox.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
const QByteArray kPassword = "Kx7-owner";
const QByteArray kPrompt = "Password for desk: ";

bool needsPassword(const QString& uri)
{
    const std::unique_ptr<PGconn, void (*)(PGconn*)> probe(connectWithinDeadline(uri), libpq().PQfinish);
    return probe && libpq().PQconnectionNeedsPassword(probe.get());
}

void requirePassword(const PgSandbox& sandbox)
{
    const QString administrator =
        QString(sandbox.uri()).replace(QStringLiteral("desk@"), QStringLiteral("postgres@"));
    PostgresDatabase(administrator)
        .execute(QStringLiteral("ALTER ROLE desk PASSWORD '%1'").arg(QString::fromLatin1(kPassword)));
    // The first line that matches a connection decides how it is let in.
    QFile rules(QFileInfo(sandbox.socketPath()).path() + QStringLiteral("/data/pg_hba.conf"));
    if (!rules.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open " + rules.fileName().toStdString());
    const QByteArray all = "local all desk scram-sha-256\n" + rules.readAll();
    if (!rules.seek(0) || rules.write(all) != all.size() || !rules.flush())
        throw std::runtime_error("cannot write " + rules.fileName().toStdString());
    PostgresDatabase(administrator).execute(QStringLiteral("SELECT pg_reload_conf()"));
    // The server reads its rules again after the call has returned.
    for (QDeadlineTimer deadline(30000); !needsPassword(sandbox.uri()); QThread::msleep(50))
        if (deadline.hasExpired())
            throw std::runtime_error("the server did not come to want desk's password");
}

// A private server where desk, the owner of the database receipt, has to give its password.
struct PasswordServer : PgSandbox
{
    PasswordServer() : PgSandbox(QStringLiteral("receipt-pg-password")) { requirePassword(*this); }
};

const PgSandbox& server()
{
    static const PasswordServer sandbox;
    return sandbox;
}

struct Outcome
{
    int exitCode = -1;
    QByteArray said;     // standard output and error
    QByteArray terminal; // what the terminal showed
};

// What the terminal's side holds for the test now, added to what it had.
void readTerminal(int master, QByteArray& shown)
{
    std::array<char, 256> buffer{};
    pollfd ready{master, POLLIN, 0};
    while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
        const ssize_t got = ::read(master, buffer.data(), buffer.size());
        if (got <= 0)
            return;
        shown.append(buffer.data(), got);
    }
}

// make-database --server URI, in a session of its own: on a pseudo-terminal, where it answers the prompt with
// the line given, or without a terminal at all, whatever terminal the test runs on.
Outcome makeDatabase(const QString& uri, bool onTerminal, const QByteArray& typed,
                     const QString& passwordFile)
{
    int master = -1;
    int slave = -1;
    if (onTerminal && ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "cannot open a pseudo-terminal: " << std::strerror(errno);
        return {};
    }
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PGPASSWORD"));
    environment.insert(QStringLiteral("PGPASSFILE"), passwordFile);
    tool.setProcessEnvironment(environment);
    // A child that cannot be set up so ends with 127, which no case expects.
    tool.setChildProcessModifier([slave] {
        if (::setsid() < 0 || (slave >= 0 && ::ioctl(slave, TIOCSCTTY, 0) != 0))
            ::_exit(127);
    });
    tool.start(QStringLiteral(RECEIPT_MAKE_DATABASE), {QStringLiteral("--server"), uri});
    Outcome outcome;
    if (onTerminal) {
        EXPECT_EQ(::close(slave), 0);
        for (QDeadlineTimer deadline(30000);
             !outcome.terminal.contains(kPrompt) && !tool.waitForFinished(50) && !deadline.hasExpired();)
            readTerminal(master, outcome.terminal);
        if (outcome.terminal.contains(kPrompt)) {
            const QByteArray line = typed + '\n';
            EXPECT_EQ(::write(master, line.constData(), size_t(line.size())), line.size());
        }
    }
    // A tool that ended while the terminal was read is not waited for again.
    EXPECT_TRUE(tool.state() == QProcess::NotRunning || tool.waitForFinished(30000))
        << tool.errorString().toStdString();
    if (onTerminal) {
        readTerminal(master, outcome.terminal);
        EXPECT_EQ(::close(master), 0);
    }
    outcome.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    outcome.said = tool.readAllStandardOutput() + tool.readAllStandardError();
    return outcome;
}

TEST(OwnerPassword, IsAskedOnTheTerminalOnlyWhenTheServerWantsOneThatNoFileGives)
{
    QTemporaryDir home;
    const QString noFile = home.filePath(QStringLiteral("none"));
    const QString passwordFile = home.filePath(QStringLiteral("pgpass"));
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_GT(file.write("*:*:receipt:desk:" + kPassword + '\n'), 0);
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    const QString desk = server().uri();
    const QString nowhere = QStringLiteral("postgresql://desk@/receipt?host=") + home.path();
    const struct
    {
        const char* name;
        QString uri;
        bool onTerminal;
        QByteArray typed;
        QString passwordFile;
        int exitCode;
        bool asked;
        const char* said;
    } cases[] = {
        {"typed at the prompt", desk, true, kPassword, noFile, 0, true, "make-database: "},
        {"typed wrong", desk, true, "wrong", noFile, 1, true,
         "password authentication failed for user \"desk\""},
        {"nothing typed", desk, true, {}, noFile, 1, true, "no password supplied"},
        {"in the password file", desk, true, {}, passwordFile, 0, false, "make-database: "},
        {"no terminal", desk, false, {}, noFile, 1, false, "no password supplied"},
        {"no server there", nowhere, true, {}, noFile, 1, false, "connection to server on socket"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = makeDatabase(c.uri, c.onTerminal, c.typed, c.passwordFile);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << ": " << outcome.said.toStdString();
        EXPECT_TRUE(outcome.said.contains(c.said)) << c.name << ": " << outcome.said.toStdString();
        EXPECT_EQ(outcome.terminal.count(kPrompt), c.asked ? 1 : 0) << c.name;
        // Not echoed: the password never shows on the terminal.
        EXPECT_FALSE(!c.typed.isEmpty() && outcome.terminal.contains(c.typed)) << c.name;
    }
}
} // namespace
