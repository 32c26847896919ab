#include "tools/OwnerPassword.h"

#include "store/LibPq.h"
#include "store/PostgresConnect.h"
#include "text/Failure.h"

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

namespace {
Failure terminalFailure(const char* what)
{
    return Failure(QStringLiteral("cannot %1: %2")
                       .arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))));
}

// The echo of a terminal turned off for as long as the object lives, or until it is turned on again.
class EchoOff
{
public:
    explicit EchoOff(int fd) : m_fd(fd)
    {
        if (::tcgetattr(m_fd, &m_shown) != 0)
            throw terminalFailure("read the terminal's settings");
        termios hidden = m_shown;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        // What was typed ahead of the prompt, and echoed then, is dropped rather than taken for the password.
        if (::tcsetattr(m_fd, TCSAFLUSH, &hidden) != 0)
            throw terminalFailure("turn off the terminal's echo");
    }
    // Left by a failure that is already on its way: that one is told, not a second one.
    ~EchoOff()
    {
        if (!m_restored)
            ::tcsetattr(m_fd, TCSANOW, &m_shown);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    void restore()
    {
        m_restored = true;
        if (::tcsetattr(m_fd, TCSANOW, &m_shown) != 0)
            throw terminalFailure("turn the terminal's echo back on");
    }

private:
    int m_fd;
    termios m_shown{};
    bool m_restored = false;
};

// The controlling terminal, whatever standard input and output are redirected to; closed with the object.
class Terminal
{
public:
    Terminal() : m_fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~Terminal()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool isThere() const { return m_fd >= 0; }

    void write(const QByteArray& text) const
    {
        for (qsizetype written = 0; written < text.size();) {
            const ssize_t now = ::write(m_fd, text.constData() + written, size_t(text.size() - written));
            if (now < 0 && errno == EINTR)
                continue;
            if (now < 0)
                throw terminalFailure("write to the terminal");
            written += now;
        }
    }

    // One line typed after the prompt, without echo and without its end.
    QByteArray readHidden(const QByteArray& prompt) const
    {
        EchoOff echoOff(m_fd);
        write(prompt);
        QByteArray line;
        for (char c = 0;;) {
            const ssize_t got = ::read(m_fd, &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw terminalFailure("read from the terminal");
            if (got == 0 || c == '\n')
                break;
            line.append(c);
        }
        echoOff.restore();
        // The Enter typed was not echoed either.
        write("\n");
        return line;
    }

private:
    int m_fd;
};
} // namespace

void askPasswordIfServerWantsOne(const QString& uri)
{
    const std::unique_ptr<PGconn, void (*)(PGconn*)> probe(connectWithinDeadline(uri), libpq().PQfinish);
    if (!probe || libpq().PQstatus(probe.get()) == CONNECTION_OK ||
        !libpq().PQconnectionNeedsPassword(probe.get()))
        return;
    const Terminal terminal;
    if (!terminal.isThere())
        return;
    QByteArray password = terminal.readHidden(QStringLiteral("Password for %1: ")
                                                  .arg(QString::fromUtf8(libpq().PQuser(probe.get())))
                                                  .toLocal8Bit());
    if (!qputenv("PGPASSWORD", password))
        throw Failure(QStringLiteral("cannot keep the password typed for the connection"));
    password.fill('\0');
}
