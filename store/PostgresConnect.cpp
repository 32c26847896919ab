/*
 * Opens a libpq connection under one deadline. The URI's hosts, ports and connect_timeout are
 * parsed first, and host names are resolved on detached threads, so a name server that does not
 * answer cannot outlast the deadline. The resolved addresses go to libpq as hostaddr next to the
 * names. The connect then starts non-blocking and is driven by polling the socket in whichever
 * direction libpq last asked for, with the remaining time as the poll timeout. Running out of time
 * at any stage throws a failure that names the hosts and the seconds; serverSilent builds the same
 * failure from the URI alone.
 */
#include "store/PostgresConnect.h"

#include "store/LibPq.h"
#include "store/StoreErrors.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QStringList>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <thread>
#include <vector>

namespace {
// Used when the URI gives no connect_timeout, or one of zero or less.
constexpr int kDefaultDeadlineSeconds = 5;

// The URI's own settings, by name; a URI libpq cannot read is left for libpq to report.
QHash<QString, QString> uriSettings(const QByteArray& uri)
{
    QHash<QString, QString> settings;
    char* error = nullptr;
    // On a parse failure libpq returns an error text that must be freed. The empty map then makes
    // hosts and ports split into one empty entry each, which is described as localhost.
    PQconninfoOption* options = libpq().PQconninfoParse(uri.constData(), &error);
    if (!options) {
        libpq().PQfreemem(error);
        return settings;
    }
    // Only options the URI itself set carry a value, so a setting the URI leaves out reads as an
    // empty string from the map.
    for (const PQconninfoOption* option = options; option->keyword; ++option)
        if (option->val)
            settings.insert(QString::fromUtf8(option->keyword), QString::fromUtf8(option->val));
    libpq().PQconninfoFree(options);
    return settings;
}

// The host and port of each host entry, as the message names them.
QString describedHosts(const QStringList& hosts, const QStringList& ports)
{
    QStringList described;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        // A single port applies to every host; otherwise ports pair with hosts by position, and a
        // missing one gives no port. Example: hosts a,b with port 5433 are described as a:5433,
        // b:5433.
        const QString port = ports.size() == 1 ? ports.first() : ports.value(i);
        // An empty host entry is shown as localhost.
        const QString host = hosts.at(i).isEmpty() ? QStringLiteral("localhost") : hosts.at(i);
        described.append(port.isEmpty() ? host : host + u':' + port);
    }
    return described.join(QStringLiteral(", "));
}

// The failure names the seconds and the hosts, with kCannotConnect as its code unless another is
// given.
Failure timedOut(int seconds, const QString& hosts, const QString& code = kCannotConnect)
{
    return providerError(QStringLiteral("数据库服务器 %1 秒内没有应答：%2\n"
                                        "The database server at %2 did not answer within %1 s")
                             .arg(seconds)
                             .arg(hosts),
                         code);
}

// A host name's addresses as text, looked up on a thread of its own so that a name server that does not
// answer holds the desk no longer than the deadline; the thread, left behind then, ends on its own.
struct Lookup
{
    // Shared by the waiting caller and the thread through a shared_ptr, so the thread can still
    // write here after the caller has given up and returned.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    int status = 0;
    QStringList addresses;
};

std::shared_ptr<Lookup> startLookup(const QByteArray& name)
{
    auto lookup = std::make_shared<Lookup>();
    // The thread captures its own copy of the name and of the shared state; it is detached and
    // never joined.
    std::thread([lookup, name] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int status = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
        QStringList addresses;
        for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
            std::array<char, NI_MAXHOST> text{};
            // Each address is turned into numeric text, and an address that comes back more than
            // once is kept once.
            if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text.data(), text.size(), nullptr, 0,
                              NI_NUMERICHOST) == 0 &&
                !addresses.contains(QString::fromLatin1(text.data())))
                addresses.append(QString::fromLatin1(text.data()));
        }
        if (found)
            ::freeaddrinfo(found);
        // The results are published under the lock before the notify, so the waiter's predicate
        // sees done only once status and addresses are set.
        const std::lock_guard guard(lookup->lock);
        lookup->status = status;
        lookup->addresses = addresses;
        lookup->done = true;
        lookup->finished.notify_all();
    }).detach();
    return lookup;
}

bool isNamed(const QString& host)
{
    // Empty hosts, socket paths starting with a slash, entries starting with @ and anything that
    // already parses as an IPv4 or IPv6 address are not looked up.
    if (host.isEmpty() || host.startsWith(u'/') || host.startsWith(u'@'))
        return false;
    const QByteArray text = host.toLatin1();
    std::array<unsigned char, sizeof(in6_addr)> address{};
    return ::inet_pton(AF_INET, text.constData(), address.data()) != 1 &&
           ::inet_pton(AF_INET6, text.constData(), address.data()) != 1;
}

// Each host entry with the addresses of a named host looked up: the same host once per address, with
// the address given, so that libpq looks nothing up itself.
struct Targets
{
    QStringList hosts;
    QStringList addresses;
    QStringList ports;
    bool named = false; // whether any host was looked up
};

Targets lookedUp(const QStringList& hosts, const QStringList& ports, const QDeadlineTimer& deadline,
                 int seconds)
{
    Targets targets;
    QString notFound;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const QString& host = hosts.at(i);
        const QString port = ports.size() == 1 ? ports.first() : ports.value(i);
        // An entry that needs no lookup passes through with an empty address, its position kept so
        // that hosts, addresses and ports stay aligned.
        if (!isNamed(host)) {
            targets.hosts.append(host);
            targets.addresses.append(QString());
            targets.ports.append(port);
            continue;
        }
        targets.named = true;
        const std::shared_ptr<Lookup> lookup = startLookup(host.toUtf8());
        std::unique_lock guard(lookup->lock);
        // Every lookup waits on the same deadline, so lookups one after another draw on the same
        // time. On expiry the thread is left to finish by itself.
        if (!lookup->finished.wait_until(guard, deadline.deadline<std::chrono::steady_clock>(),
                                         [&] { return lookup->done; }))
            throw timedOut(seconds, describedHosts(hosts, ports));
        // A failed name only records its message; later hosts may still resolve, and the failure
        // is thrown only when no host gave an address.
        if (lookup->status != 0)
            notFound = QStringLiteral("could not translate host name \"%1\" to address: %2")
                           .arg(host, QString::fromUtf8(::gai_strerror(lookup->status)));
        // One entry per address: a name with two addresses becomes two entries with the same name
        // and port, and libpq tries each in turn.
        for (const QString& address : std::as_const(lookup->addresses)) {
            targets.hosts.append(host);
            targets.addresses.append(address);
            targets.ports.append(port);
        }
    }
    // No host gave any address; notFound holds the message of the last name that failed.
    if (targets.hosts.isEmpty())
        throw providerError(notFound, kCannotConnect);
    return targets;
}
} // namespace

// Describes the URI's hosts as the connect failure would; an empty code falls back to
// kCannotConnect.
Failure serverSilent(const QString& uri, int seconds, const QString& code)
{
    const QHash<QString, QString> settings = uriSettings(uri.toUtf8());
    return timedOut(seconds,
                    describedHosts(settings.value(QStringLiteral("host")).split(u','),
                                   settings.value(QStringLiteral("port")).split(u',')),
                    code.isEmpty() ? kCannotConnect : code);
}

PGconn* connectWithinDeadline(const QString& uri, const AnswerLimit& limit)
{
    const QByteArray target = uri.toUtf8();
    const QHash<QString, QString> settings = uriSettings(target);
    // An absent or unreadable connect_timeout converts to 0 and so takes the default.
    const int given = settings.value(QStringLiteral("connect_timeout")).toInt();
    int seconds = given > 0 ? given : kDefaultDeadlineSeconds;
    QDeadlineTimer deadline{std::chrono::seconds(seconds)};
    // An earlier action limit replaces both the deadline and the seconds the message names.
    // Example: with connect_timeout 10 and 3 s left of a 20 s limit, the connect waits 3 s and
    // reports 20.
    if (limit.by < deadline) {
        deadline = limit.by;
        seconds = limit.seconds;
    }
    const QStringList hosts = settings.value(QStringLiteral("host")).split(u',');
    const QStringList ports = settings.value(QStringLiteral("port")).split(u',');
    // A limit already spent fails before any lookup or connect is started.
    if (deadline.hasExpired())
        throw timedOut(seconds, describedHosts(hosts, ports));

    // Defaults first: the URI's own settings, given after them, win. A network that vanishes under a
    // statement is given up on as well (unacknowledged data after 10 s, an idle connection is probed).
    std::vector<const char*> keys = {"tcp_user_timeout", "keepalives_idle", "keepalives_interval",
                                     "keepalives_count", "client_encoding", "dbname"};
    // dbname carries the whole URI: with expand_dbname set to 1 in the call below, libpq expands
    // it in place, over the defaults listed before it.
    std::vector<const char*> values = {"10000", "10", "5", "2", "UTF8", target.constData()};
    // These arrays must outlive the connect call, because values holds pointers into them.
    QByteArray hostList, addressList, portList;
    // When the URI gives hostaddr itself, no lookup is done here and its settings reach libpq
    // unchanged.
    if (settings.value(QStringLiteral("hostaddr")).isEmpty()) {
        if (const Targets targets = lookedUp(hosts, ports, deadline, seconds); targets.named) {
            hostList = targets.hosts.join(u',').toUtf8();
            addressList = targets.addresses.join(u',').toUtf8();
            portList = targets.ports.join(u',').toUtf8();
            // host, hostaddr and port come after dbname, so these lists take the place of the
            // URI's own.
            for (const char* key : {"host", "hostaddr", "port"})
                keys.push_back(key);
            for (const QByteArray* value : {&hostList, &addressList, &portList})
                values.push_back(value->constData());
        }
    }
    // Both arrays end in a null key and a null value, the terminator PQconnectStartParams reads up
    // to.
    keys.push_back(nullptr);
    values.push_back(nullptr);

    PGconn* connection = libpq().PQconnectStartParams(keys.data(), values.data(), 1);
    // A null or already failed connection is returned so the caller can read libpq's message.
    if (!connection || libpq().PQstatus(connection) == CONNECTION_BAD)
        return connection;
    // libpq leaves the waiting to the caller: on the socket, for what it last asked for.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        // The first wait is for writing, as libpq needs after starting a connect; afterwards the
        // direction follows the last poll state.
        pollfd socket{libpq().PQsocket(connection), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT),
                      0};
        // QDeadlineTimer gives -1 for a deadline of Forever, which poll takes as waiting without
        // end.
        const int ready = ::poll(&socket, 1, int(deadline.remainingTime()));
        // An interrupted poll is retried with the time then left.
        if (ready < 0 && errno == EINTR)
            continue;
        // Nothing ready means the deadline passed. The connection is closed here, because the
        // caller gets only the exception.
        if (ready == 0) {
            libpq().PQfinish(connection);
            throw timedOut(seconds, describedHosts(hosts, ports));
        }
        // Each poll result tells which way to wait next; OK or FAILED ends the loop, and the
        // connection is returned either way.
        state = libpq().PQconnectPoll(connection);
    }
    return connection;
}
