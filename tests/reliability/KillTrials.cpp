/*
 * Runs one kill trial per call to run: a forked child opens the xiaoshou list and loops appending
 * and deleting rows, writing one line to a pipe after each operation returns, while the parent
 * reads the pipe and sends SIGKILL a random time after the child's "R" line. The parent then turns
 * the whole lines it received into m_acknowledged, which carries over from trial to trial, and
 * check reopens the database to compare the stored 品名 values with that map. Each trial draws the
 * child's seed and then its life from the one seeded generator, in that order.
 */
#include "tests/reliability/KillTrials.h"

#include "store/Connection.h"
#include "store/Dataset.h"
#include "store/Sqlite.h"
#include "text/Failure.h"

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
void say(int fd, const QString& line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    // A short or failed write ends the child at once with exit code 4; _exit skips destructors and
    // atexit handlers.
    if (write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        _exit(4);
}

// The child: post and delete rows until killed. Never returns.
[[noreturn]] void work(const DatabaseTarget& target, int trial, std::uint64_t seed, int fd)
{
    std::mt19937_64 random(seed);
    try {
        Connection connection;
        connection.setTarget(target);
        Dataset items(connection, QStringLiteral("ADOQuery1"));
        items.setSql(QStringLiteral("select * from xiaoshou"));
        items.open();
        // The parent starts the kill clock only on this line, so the time spent connecting and
        // opening the list never counts toward the child's life.
        say(fd, QStringLiteral("R"));
        for (int n = 0;; ++n) {
            // About one pass in four deletes a random existing row; every other pass appends a row
            // named t<trial>-<n>, which is unique across trials because m_trial grows with each
            // run.
            if (items.rowCount() > 0 && random() % 4 == 0) {
                items.moveTo(int(random() % std::uint64_t(items.rowCount())));
                const QString name = items.fieldByName(QStringLiteral("品名")).asString();
                items.remove();
                // Written only after remove() has returned, so a "D" line stands for a finished
                // deletion.
                say(fd, QStringLiteral("D ") + name);
            } else {
                const QString name = QStringLiteral("t%1-%2").arg(trial).arg(n);
                items.append();
                items.fieldByName(QStringLiteral("品名")).setAsString(name);
                // The amount cycles through 0.25 to 999.25; for example n = 1003 gives "3.25".
                items.fieldByName(QStringLiteral("金额"))
                    .setAsString(QString::number(n % 1000) + QStringLiteral(".25"));
                items.post();
                say(fd, QStringLiteral("A ") + name);
            }
        }
    } catch (const Failure& failure) {
        say(fd, QStringLiteral("E ") + failure.message());
    }
    // Reached only after a Failure, which has already been reported with an "E" line.
    _exit(3);
}
} // namespace

KillTrials::KillTrials(DatabaseTarget target, std::uint64_t seed)
    : m_target(std::move(target)), m_random(seed)
{
}

KillTrials::Outcome KillTrials::run(int maxLifeMs)
{
    Outcome outcome;
    ++m_trial;
    const std::uint64_t childSeed = m_random();
    // The life lies in 0..maxLifeMs inclusive; maxLifeMs 150 gives one of 151 values.
    const int life = int(m_random() % std::uint64_t(maxLifeMs + 1));
    int ends[2];
    if (pipe(ends) != 0) {
        outcome.problems.append(QStringLiteral("no pipe"));
        return outcome;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        work(m_target, m_trial, childSeed, ends[1]);
    }
    // With the parent's write end closed, read returns 0 once the child is dead, which ends the
    // loop below.
    close(ends[1]);

    QByteArray received;
    bool killed = false;
    qint64 deadline = -1; // set once the child has opened the list
    timespec now{};
    const auto millis = [&] {
        clock_gettime(CLOCK_MONOTONIC, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    for (;;) {
        if (!killed && deadline >= 0 && millis() >= deadline) {
            kill(child, SIGKILL);
            killed = true;
        }
        pollfd readable{ends[0], POLLIN, 0};
        // Before the "R" line arrives, or after the kill, poll waits up to 5 s; otherwise it waits
        // only until the deadline, so a deadline 40 ms away gives a 40 ms wait.
        const int wait = killed || deadline < 0 ? 5000 : int(std::max<qint64>(0, deadline - millis()));
        if (poll(&readable, 1, wait) < 0)
            break;
        if (!(readable.revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[4096];
        const ssize_t n = read(ends[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, n);
        // The deadline is set only once, on the first read that holds the "R" line.
        if (deadline < 0 && received.startsWith("R\n"))
            deadline = millis() + life;
    }
    close(ends[0]);
    // If the loop ended without a kill (the child exited by itself, or poll failed), the child is
    // killed here; waitpid then reaps it either way.
    if (!killed)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    // Only whole lines were acknowledged; a line cut by the kill was not.
    const QStringList lines = QString::fromUtf8(received.left(received.lastIndexOf('\n') + 1))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // mid(2) drops the two-character tag; the "R" line matches none of the branches below.
        const QString name = line.mid(2);
        if (line.startsWith(QLatin1String("A "))) {
            // insert overwrites, so a name that was posted and then deleted ends as false.
            m_acknowledged.insert(name, true);
            ++outcome.posted;
        } else if (line.startsWith(QLatin1String("D "))) {
            m_acknowledged.insert(name, false);
            ++outcome.deleted;
        } else if (line.startsWith(QLatin1String("E "))) {
            outcome.problems.append(QStringLiteral("the child failed: ") + name);
        }
    }
    outcome.problems.append(check());
    return outcome;
}

QStringList KillTrials::check()
{
    QStringList problems;
    try {
        Connection connection;
        connection.setTarget(m_target);
        connection.open();
        Database& db = connection.database();
        // integrity_check runs only when the target is an SQLite file.
        if (dynamic_cast<SqliteDatabase*>(&db))
            for (const StoredRow& row : db.readQuery(QStringLiteral("PRAGMA integrity_check")).rows)
                if (row.values.value(0).toString() != QLatin1String("ok"))
                    problems.append(QStringLiteral("integrity_check: ") + row.values.value(0).toString());
        QMap<QString, int> stored;
        for (const StoredRow& row : db.readQuery(QStringLiteral("SELECT 品名 FROM xiaoshou")).rows)
            ++stored[row.values.value(0).toString()];
        QStringList missing;
        for (auto row = m_acknowledged.cbegin(); row != m_acknowledged.cend(); ++row)
            if (row.value() && !stored.contains(row.key()))
                missing.append(row.key());
        QStringList unacknowledged;
        for (auto row = stored.cbegin(); row != stored.cend(); ++row) {
            // Any name stored more than once is a problem, whether or not it was acknowledged.
            if (row.value() > 1)
                problems.append(QStringLiteral("%1 is stored %2 times").arg(row.key()).arg(row.value()));
            if (!m_acknowledged.contains(row.key()))
                unacknowledged.append(row.key());
            else if (!m_acknowledged.value(row.key()))
                problems.append(QStringLiteral("%1 was deleted, yet is still there").arg(row.key()));
        }
        // The one post under way at the kill may have been stored; from now on it is a row like any.
        if (unacknowledged.size() > 1)
            problems.append(QStringLiteral("rows never acknowledged: ") +
                            unacknowledged.join(QLatin1Char(' ')));
        // Marking the unacknowledged names as present keeps later trials from counting them again
        // as never acknowledged.
        for (const QString& name : std::as_const(unacknowledged))
            m_acknowledged.insert(name, true);
    } catch (const Failure& failure) {
        problems.append(failure.message());
    }
    return problems;
}
