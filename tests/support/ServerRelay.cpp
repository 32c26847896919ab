/*
 * A loopback TCP listener stands between a desk and the sandbox server's Unix socket. One thread
 * accepts desk connections, and each accepted connection gets a thread of its own that opens a
 * fresh Unix-socket connection to the server and copies bytes both ways. The atomic flags set from
 * the test thread (armed, away, silent, delay, stop) are read by those threads on every turn of
 * their loops. What the desk sends is appended to m_sent under m_sentLock for sent() to count.
 */
#include "tests/support/ServerRelay.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {
// Loops because send may take only part of the data. MSG_NOSIGNAL turns a peer that has closed
// into a failed send instead of a SIGPIPE that would end the test program.
bool sendAll(int socket, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}
} // namespace

ServerRelay::ServerRelay(QString socketPath) : m_socketPath(std::move(socketPath))
{
    // The address keeps port 0, so bind lets the kernel choose a free port, and getsockname reads
    // that port back into address.
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(std::string("cannot listen: ") + std::strerror(errno));
    m_port = ntohs(address.sin_port);
    // Started last, so serve() never sees the listener or m_port before they are set.
    m_thread = std::thread([this] { serve(); });
}

// serve() and every relay poll with a 50 ms timeout, so each sees m_stop within about that long;
// serve() joins its relays before this join returns, and only then is the listener closed.
ServerRelay::~ServerRelay()
{
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

QString ServerRelay::uri() const
{
    // Encryption is turned off so the bytes the relay parses and records are the plain protocol
    // messages.
    return QStringLiteral("postgresql://desk@127.0.0.1:%1/receipt?sslmode=disable&gssencmode=disable")
        .arg(m_port);
}

void ServerRelay::arm(const QByteArray& text)
{
    m_trigger = text;
    m_armed = true;
}

void ServerRelay::silenceAfter(const QByteArray& text)
{
    m_silenceTrigger = text;
    m_silenceArmed = true;
}

// m_sent holds every read appended in turn, so a text that arrived split over two reads is still
// counted.
int ServerRelay::sent(const QByteArray& text) const
{
    const std::lock_guard lock(m_sentLock);
    return int(m_sent.count(text));
}

void ServerRelay::forget()
{
    const std::lock_guard lock(m_sentLock);
    m_sent.clear();
}

void ServerRelay::serve()
{
    std::vector<std::thread> relays;
    while (!m_stop) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        // While away, the connection is accepted and closed at once, so the desk sees a refusal
        // rather than a wait.
        const int desk = ::accept(m_listener, nullptr, nullptr);
        if (desk >= 0 && m_away)
            ::close(desk);
        else if (desk >= 0)
            relays.emplace_back([this, desk] {
                relay(desk);
                ::close(desk);
            });
    }
    for (std::thread& relay : relays)
        relay.join();
}

void ServerRelay::relay(int desk)
{
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than sun_path, so the value-initialised last byte stays the
    // terminator.
    std::strncpy(address.sun_path, m_socketPath.toLocal8Bit().constData(), sizeof address.sun_path - 1);
    // A connection taken while silent reaches the server only once the relay speaks again.
    while (m_silent && !m_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(server);
        return;
    }
    QByteArray fromServer; // what the server said that is not yet passed on, whole messages parsed from it
    bool holding = false;  // a write whose commit's answer is to be cut was passed on
    char buffer[65536];
    while (!m_stop) {
        if (m_silent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // The 50 ms timeout brings the loop back to check m_stop and m_silent even when neither
        // side speaks.
        pollfd sockets[2] = {{desk, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(sockets, 2, 50) <= 0)
            continue;
        if (const int delay = m_delayMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (sockets[0].revents) {
            const ssize_t read = ::recv(desk, buffer, sizeof buffer, 0);
            // A closed desk or a failed send ends this relay; both sockets are then closed.
            if (read <= 0 || !sendAll(server, buffer, read))
                break;
            {
                const std::lock_guard lock(m_sentLock);
                m_sent.append(buffer, read);
            }
            if (m_armed && QByteArray::fromRawData(buffer, read).contains(m_trigger)) {
                m_armed = false;
                holding = true;
            }
            // The message has already gone to the server; the continue skips reading the server
            // this turn, so its answer stays in the kernel buffer.
            if (m_silenceArmed && QByteArray::fromRawData(buffer, read).contains(m_silenceTrigger)) {
                m_silenceArmed = false;
                m_silent = true;
                continue;
            }
        }
        if (sockets[1].revents) {
            const ssize_t read = ::recv(server, buffer, sizeof buffer, 0);
            if (read <= 0)
                break;
            fromServer.append(buffer, read);
            // Whole messages: a type byte and a length that counts itself. While holding, what the server
            // says is passed on up to each ReadyForQuery inside a transaction, and cut at an idle one.
            qsizetype whole = 0;
            qsizetype passable = 0;
            bool cut = false;
            while (fromServer.size() - whole >= 5) {
                quint32 length = 0;
                std::memcpy(&length, fromServer.constData() + whole + 1, 4);
                length = ntohl(length);
                // The length counts itself but not the type byte. A ReadyForQuery is 'Z' with
                // length 5, six bytes in all, and its status byte at offset 5 is 'I' when the
                // server is idle.
                if (fromServer.size() - whole < 1 + qsizetype(length))
                    break;
                const char type = fromServer.at(whole);
                const char status = fromServer.at(whole + 5);
                whole += 1 + length;
                // Messages after the last passable ReadyForQuery are held back in fromServer until
                // a later one is parsed.
                if (!holding || (type == 'Z' && status != 'I'))
                    passable = whole;
                else if (type == 'Z') {
                    cut = true;
                    break;
                }
            }
            // Leaving the loop closes the desk's connection with the commit's answer never sent.
            if (cut) {
                ++m_cuts;
                break;
            }
            // An incomplete message stays at the front of fromServer and is parsed again once more
            // bytes arrive.
            if (!sendAll(desk, fromServer.constData(), passable))
                break;
            fromServer.remove(0, passable);
        }
    }
    ::close(server);
}
