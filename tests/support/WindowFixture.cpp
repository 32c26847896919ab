/*
 * Builds a real main window, or the journal's services, over a TestDatabase folder. The dialogs,
 * clock and print fakes are handed over as members that the window reaches through this fixture,
 * so a test's later changes to them take effect. Failures shown anywhere go to the recorded error
 * boxes while the fixture lives.
 */
#include "tests/support/WindowFixture.h"

#include "app/ApplicationShell.h"
#include "text/FailureReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

WindowFixture::WindowFixture(std::unique_ptr<TestDatabase> database) : m_database(std::move(database))
{
    // The display captures this, so the destructor clears it before the fixture is gone.
    setFailureDisplay([this](const std::exception& error) {
        ApplicationShell::showError(dialogs, QStringLiteral("Receipt"), error);
    });
}

WindowFixture::~WindowFixture()
{
    setFailureDisplay({});
}

QString WindowFixture::executablePath() const
{
    return QDir(m_database->folder()).filePath(QStringLiteral("Receipt"));
}

void WindowFixture::useServer(const QString& uri) const
{
    QFile conf(QFileInfo(executablePath()).dir().filePath(QStringLiteral("receipt.conf")));
    // QVERIFY returns from this function on failure, leaving receipt.conf unwritten.
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[database]\nserver=" + uri.toUtf8() + '\n');
}

JournalWindow::Services WindowFixture::journalServices()
{
    JournalWindow::Services services;
    services.executablePath = QFileInfo(executablePath()).dir().filePath(QStringLiteral("receipt-journal"));
    services.dialogs = &dialogs;
    // Reads clock at each call, so a test that moves clock moves the window's time.
    services.clock = [this] { return clock; };
    services.printSystem = printSystem;
    services.printDevices = printDevices;
    return services;
}

QStringList WindowFixture::errors() const
{
    QStringList result;
    for (const MessageBoxRequest& request : dialogs.requests)
        if (request.icon == MessageBoxRequest::Icon::Error)
            result.append(request.text);
    return result;
}

TFormMain& WindowFixture::open(bool show)
{
    TFormMain::Services services;
    services.executablePath = executablePath();
    services.dialogs = &dialogs;
    services.clock = [this] { return clock; };
    // The system clock is fixed at open, and watchAheadMs is added at every call.
    services.watchClock = [this, system = monotonicClock()] { return system() + watchAheadMs; };
    services.printSystem = printSystem;
    services.printDevices = printDevices;
    services.applicationTitle = QStringLiteral("Receipt");
    m_form = std::make_unique<TFormMain>(services);
    if (show)
        showActive(*m_form);
    return *m_form;
}

void WindowFixture::hurryWatchers()
{
    // Each 25 ms tick adds 39 × 25 = 975 ms, so 25 ms of real time becomes 1000 ms on the
    // watchers' clock, forty times as fast.
    constexpr int kTickMs = 25;
    QObject::connect(&m_hurry, &QTimer::timeout, [this] { watchAheadMs += 39 * kTickMs; });
    m_hurry.start(kTickMs);
}

// Needs an earlier open(); the window is closed before it is destroyed.
void WindowFixture::close()
{
    m_form->close();
    m_form.reset();
}

bool showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    if (QTest::qWaitForWindowActive(&window))
        return true;
    QTest::qFail("the window did not become active", __FILE__, __LINE__);
    // Returns false so the caller can stop at once.
    return false;
}
