#include "tests/support/PgSandbox.h"

#include <QDir>
#include <QProcess>
#include <stdexcept>

namespace {
const QString kScript = QStringLiteral(RECEIPT_SOURCE_DIR "/scripts/pg-sandbox");
// The script gives the server 60 s to start or to stop; on a busy machine its other steps take time too.
constexpr int kScriptTimeoutMs = 180000;

struct Outcome
{
    QString output;
    QString problem; // empty on success
};

Outcome runScript(const QString& command, const QString& folder)
{
    const QString what = QStringLiteral("%1 %2 %3").arg(kScript, command, folder);
    QProcess process;
    process.start(kScript, {command, folder});
    if (!process.waitForFinished(kScriptTimeoutMs)) {
        const QString problem = what + QStringLiteral(": ") + process.errorString();
        process.kill();
        process.waitForFinished();
        return {{}, problem};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {{},
                QStringLiteral("%1 failed with %2: %3")
                    .arg(what)
                    .arg(process.exitCode())
                    .arg(QString::fromLocal8Bit(process.readAllStandardError()))};
    return {QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed(), {}};
}
} // namespace

PgSandbox::PgSandbox(const QString& folderName)
    : m_dir(QDir::tempPath() + u'/' + folderName + QStringLiteral("-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary folder: " + m_dir.errorString().toStdString());
    const Outcome started = runScript(QStringLiteral("start"), m_dir.path());
    if (!started.problem.isEmpty()) {
        // A script that was cut short may have left its server running.
        const Outcome stopped = runScript(QStringLiteral("stop"), m_dir.path());
        throw std::runtime_error((started.problem + stopped.problem).toStdString());
    }
    m_uri = started.output;
}

void PgSandbox::stopServer()
{
    if (const Outcome stopped = runScript(QStringLiteral("stop"), m_dir.path()); !stopped.problem.isEmpty())
        throw std::runtime_error(stopped.problem.toStdString());
}

void PgSandbox::startServer()
{
    if (const Outcome started = runScript(QStringLiteral("start"), m_dir.path()); !started.problem.isEmpty())
        throw std::runtime_error(started.problem.toStdString());
}

PgSandbox::~PgSandbox()
{
    // A server that does not stop must not pass unnoticed.
    if (const Outcome stopped = runScript(QStringLiteral("stop"), m_dir.path()); !stopped.problem.isEmpty())
        qFatal("%s", qUtf8Printable(stopped.problem));
}
