/*
 * Runs a private CUPS scheduler in a temporary folder through the scripts/cups-sandbox script and
 * lets tests inspect it and disturb it. start points this process at the sandbox's socket through
 * both CUPS_SERVER and cupsSetServer and then has the script start the scheduler; every other
 * script command goes through admin, which sets CUPS_SERVER to this sandbox's socket for the child
 * process only. Job lists come over a connection opened fresh for each query, while output files,
 * steering plans, the port, the pid and the error log are read from fixed paths under the folder.
 * The destructor stops the scheduler only once start has been called.
 */
#include "tests/e2e/CupsSandbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <algorithm>
#include <cups/cups.h>
#include <memory>
#include <signal.h>
#include <unistd.h>

namespace {
const QString kScript = QStringLiteral(RECEIPT_SOURCE_DIR "/scripts/cups-sandbox");

using Http = std::unique_ptr<http_t, decltype(&httpClose)>;

// A connection of its own to one sandbox, whichever scheduler the process talks to; null while it is down.
Http connectTo(const QString& socket)
{
    // Connects to the socket path as its host, in blocking mode with a 30-second timeout.
    return Http(httpConnect2(socket.toLocal8Bit().constData(), ippPort(), nullptr, AF_UNSPEC,
                             HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr),
                &httpClose);
}
} // namespace

// The folder is created here from the template; start reports it if that failed.
CupsSandbox::CupsSandbox(History history)
    : m_dir(QDir::tempPath() + QStringLiteral("/receipt-cups-XXXXXX")), m_history(history)
{
}

CupsSandbox::~CupsSandbox()
{
    // Only after start, so a sandbox that was never started runs no script.
    if (m_started)
        run(QStringLiteral("stop"));
}

bool CupsSandbox::runningAsRoot()
{
    return geteuid() == 0;
}

QString CupsSandbox::start()
{
    if (!m_dir.isValid())
        return QStringLiteral("cannot create a temporary folder: ") + m_dir.errorString();
    // Our own queue must be the default: nothing from the environment may name another one.
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    use();
    // Set before the script runs, so a start that fails halfway is still stopped by the
    // destructor.
    m_started = true;
    QStringList arguments{QStringLiteral("start"), m_dir.path()};
    // History::Dropped adds --no-history to the script's start command.
    if (m_history == History::Dropped)
        arguments.append(QStringLiteral("--no-history"));
    return admin(kScript, arguments);
}

bool CupsSandbox::running() const
{
    // True only when a connection to the socket succeeds right now.
    return bool(connectTo(socketPath()));
}

void CupsSandbox::use() const
{
    const QByteArray socket = socketPath().toLocal8Bit();
    // The variable serves later child processes, and cupsSetServer serves this process's own calls
    // to libcups.
    qputenv("CUPS_SERVER", socket);
    cupsSetServer(socket.constData());
}

QString CupsSandbox::socketPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("cups.sock"));
}

void CupsSandbox::removeQueue()
{
    run(QStringLiteral("remove"));
}

void CupsSandbox::addQueue()
{
    run(QStringLiteral("add"));
}

void CupsSandbox::stop()
{
    run(QStringLiteral("stop"));
}

QString CupsSandbox::restartElsewhere()
{
    return run(QStringLiteral("start"));
}

void CupsSandbox::loseSpool()
{
    QDir spool(QDir(m_dir.path()).filePath(QStringLiteral("spool")));
    // Removes the scheduler's spooled job files, those whose names begin with c0 or d0.
    for (const QString& file : spool.entryList({QStringLiteral("c0*"), QStringLiteral("d0*")}, QDir::Files))
        spool.remove(file);
}

void CupsSandbox::freeze()
{
    signalScheduler(SIGSTOP);
}

void CupsSandbox::thaw()
{
    signalScheduler(SIGCONT);
}

void CupsSandbox::signalScheduler(int signal) const
{
    QFile pidFile(QDir(m_dir.path()).filePath(QStringLiteral("cupsd.pid")));
    // If the pid file cannot be opened, no signal is sent.
    if (pidFile.open(QIODevice::ReadOnly))
        kill(pid_t(pidFile.readAll().trimmed().toInt()), signal);
}

QString CupsSandbox::run(const QString& command) const
{
    return admin(kScript, {command, m_dir.path()});
}

QString CupsSandbox::admin(const QString& program, const QStringList& arguments) const
{
    QProcess process;
    // Always this sandbox's scheduler, even while the process talks to another one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // Used only in the messages below.
    const QString command = program + u' ' + arguments.join(u' ');
    if (!process.waitForFinished(120000))
        return command + QStringLiteral(" did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 failed with %2: %3")
            .arg(command)
            .arg(process.exitCode())
            .arg(QString::fromLocal8Bit(process.readAllStandardError()));
    // An empty string means success; every failure comes back as a message, not an exception.
    return {};
}

QString CupsSandbox::outputPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("out/%1.pdf").arg(queue));
}

QString CupsSandbox::rawOutputPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("out/%1.bin").arg(rawQueue));
}

QString CupsSandbox::errorLog() const
{
    QFile log(QDir(m_dir.path()).filePath(QStringLiteral("log/error_log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

QList<CupsSandbox::Job> CupsSandbox::jobs() const
{
    const Http http = connectTo(socketPath());
    if (!http)
        return {};
    cups_job_t* list = nullptr;
    // CUPS_WHICHJOBS_ALL includes finished jobs, so done is true for each completed one.
    const int count = cupsGetJobs2(http.get(), &list, nullptr, 0, CUPS_WHICHJOBS_ALL);
    QList<Job> result;
    for (int at = 0; at < count; ++at)
        result.append({list[at].id, QString::fromUtf8(list[at].title), list[at].state == IPP_JSTATE_COMPLETED,
                       int(list[at].state), QString::fromUtf8(list[at].dest)});
    cupsFreeJobs(count, list);
    return result;
}

int CupsSandbox::lastJobId() const
{
    int last = 0;
    // 0 when there are no jobs or the scheduler is down; pair it with jobsAfter to see only the
    // jobs submitted since.
    for (const Job& job : jobs())
        last = std::max(last, job.id);
    return last;
}

QList<CupsSandbox::Job> CupsSandbox::jobsAfter(int id) const
{
    QList<Job> result;
    for (const Job& job : jobs()) {
        if (job.id > id)
            result.append(job);
    }
    return result;
}

bool CupsSandbox::waitUntilIdle(int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    // Polls every 50 ms; a failed connection counts as busy and is retried until the time runs
    // out.
    while (timer.elapsed() < timeoutMs) {
        if (const Http http = connectTo(socketPath())) {
            cups_job_t* list = nullptr;
            const int active = cupsGetJobs2(http.get(), &list, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
            // qMax keeps the count given to cupsFreeJobs at 0 or more.
            cupsFreeJobs(qMax(active, 0), list);
            if (active == 0)
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}

QString CupsSandbox::steerPath(const QString& queue, const QString& suffix) const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("steer/%1.%2").arg(queue, suffix));
}

QString CupsSandbox::steer(const QString& queue, const QStringList& plan) const
{
    // The "on" switch is removed before the plan changes, so a new plan waits for switchOn.
    QFile::remove(steerPath(queue, QStringLiteral("on")));
    const QString path = steerPath(queue, QStringLiteral("plan"));
    if (plan.isEmpty())
        return QFile::remove(path) || !QFile::exists(path) ? QString()
                                                           : QStringLiteral("cannot remove ") + path;
    // Written whole and then renamed, so that a job starting meanwhile never reads half a plan.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write((plan.join(u'\n') + u'\n').toUtf8());
    return file.commit() ? QString() : file.errorString();
}

QString CupsSandbox::switchOn(const QString& queue) const
{
    QFile on(steerPath(queue, QStringLiteral("on")));
    return on.open(QIODevice::WriteOnly) ? QString() : on.errorString();
}

QStringList CupsSandbox::receivedJobs(const QString& queue) const
{
    // QUEUE.ID, or QUEUE.ID.COPY for a job delivered again; the partial QUEUE.ID.part is still being written.
    const QRegularExpression name(
        QStringLiteral("^%1\\.(\\d+)(?:\\.(\\d+))?$").arg(QRegularExpression::escape(queue)));
    struct Received
    {
        int job;
        int copy;
        QString path;
    };
    QList<Received> received;
    const QDir out(QDir(m_dir.path()).filePath(QStringLiteral("out")));
    for (const QString& file : out.entryList(QDir::Files)) {
        if (const QRegularExpressionMatch match = name.match(file); match.hasMatch())
            received.append({match.captured(1).toInt(),
                             match.captured(2).isEmpty() ? 1 : match.captured(2).toInt(),
                             out.filePath(file)});
    }
    // Sorted by number, not by name: out.9, out.12 and out.12.2 come in that order, with a file
    // without a copy suffix counted as copy 1.
    std::sort(received.begin(), received.end(), [](const Received& a, const Received& b) {
        return std::pair(a.job, a.copy) < std::pair(b.job, b.copy);
    });
    QStringList paths;
    for (const Received& one : received)
        paths.append(one.path);
    return paths;
}

QString CupsSandbox::steeredDeviceUri(const QString& queue) const
{
    // The queue's path under the folder, behind the receipt-test: scheme.
    return QStringLiteral("receipt-test:") + QDir(m_dir.path()).filePath(queue);
}

QString CupsSandbox::networkUri(const QString& queue) const
{
    QFile port(QDir(m_dir.path()).filePath(QStringLiteral("port")));
    // Empty when the port file cannot be read.
    if (!port.open(QIODevice::ReadOnly))
        return {};
    return QStringLiteral("ipp://127.0.0.1:%1/printers/%2")
        .arg(QString::fromLatin1(port.readAll().trimmed()), queue);
}
