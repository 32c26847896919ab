#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// A TCP relay between a desk and the sandbox server's Unix socket, standing for the network between them.
// It can lose the server's answer to a write: once armed with a text, the first client message holding it is
// passed on, and so is what the server says while a transaction stays open; the answer that ends with the
// server idle again (the write committed) is dropped and the desk's connection cut, as a network that fails
// at that moment would. It can go silent as a pulled cable (nothing passes either way and nothing is refused,
// until it speaks again), and add a delay to every message each way. It also keeps what the desk sent, so a
// test can count the statements a desk's action costs.
class ServerRelay
{
public:
    // Relays to the server listening on the Unix socket at socketPath.
    explicit ServerRelay(QString socketPath);
    ~ServerRelay();
    ServerRelay(const ServerRelay&) = delete;
    ServerRelay& operator=(const ServerRelay&) = delete;

    // A libpq URI of the database "receipt" as the role "desk", through the relay.
    QString uri() const;
    // Cuts the answer to the next write whose statement holds the text.
    void arm(const QByteArray& text);
    // How many answers were cut so far.
    int cuts() const { return m_cuts; }
    // While away, a new connection is closed as soon as it is accepted, as a server that cannot be reached;
    // the connections standing go on.
    void setAway(bool away) { m_away = away; }
    // While silent nothing passes and nothing is refused: new connections are taken and left unanswered,
    // and what either side sends waits (as it would in a pulled cable's buffers) until the relay speaks
    // again.
    void setSilent(bool silent) { m_silent = silent; }
    // Goes silent right after passing on the next message of the desk's that holds the text: the server gets
    // it, and the desk hears nothing more.
    void silenceAfter(const QByteArray& text);
    // Added to each message on its way, in each direction: a round trip takes twice as long more.
    void setDelay(std::chrono::milliseconds delay) { m_delayMs = int(delay.count()); }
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
    std::atomic<bool> m_silent{false};
    QByteArray m_silenceTrigger; // written before m_silenceArmed is set, read after it is seen set
    std::atomic<bool> m_silenceArmed{false};
    std::atomic<int> m_delayMs{0};
    mutable std::mutex m_sentLock;
    QByteArray m_sent; // what the desk sent since the last forget()
    std::thread m_thread;
};
