#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

// A TCP relay between a desk and the sandbox server's Unix socket that loses the server's answer to a write:
// once armed with a text, the first client message holding it is passed on, and so is what the server says
// while a transaction stays open; the answer that ends with the server idle again (the write committed) is
// dropped and the desk's connection cut, as a network that fails at that moment would. It also keeps what the
// desk sent, so a test can count the statements a desk's action costs.
class ReplyCutter
{
public:
    // Relays to the server listening on the Unix socket at socketPath.
    explicit ReplyCutter(QString socketPath);
    ~ReplyCutter();
    ReplyCutter(const ReplyCutter&) = delete;
    ReplyCutter& operator=(const ReplyCutter&) = delete;

    // A libpq URI of the database "receipt" as the role "desk", through the relay.
    QString uri() const;
    // Cuts the answer to the next write whose statement holds the text.
    void arm(const QByteArray& text);
    // How many answers were cut so far.
    int cuts() const { return m_cuts; }
    // While away, a new connection is closed as soon as it is accepted, as a server that cannot be reached;
    // the connections standing go on.
    void setAway(bool away) { m_away = away; }
    // How often the desk has sent the text since the last forget().
    int sent(const QByteArray& text) const;
    void forget();

private:
    void serve();
    void relay(int desk);

    QString m_socketPath;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_cuts{0};
    QByteArray m_trigger; // written before m_armed is set, read after it is seen set
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_away{false};
    mutable std::mutex m_sentLock;
    QByteArray m_sent; // what the desk sent since the last forget()
    std::thread m_thread;
};
