#pragma once

#include "app/JournalWindow.h"
#include "app/UnitMain.h"
#include "tests/support/RecordingDialogService.h"
#include "tests/support/RecordingPrintDevice.h"
#include "tests/support/RecordingPrintSystem.h"
#include "tests/support/TestDatabase.h"

#include <QDateTime>
#include <QTimer>
#include <memory>

// A real TFormMain over a real data.mdb in a folder of its own, with recorded boxes and a settable clock.
class WindowFixture
{
public:
    explicit WindowFixture(std::unique_ptr<TestDatabase> database = std::make_unique<TestDatabase>());
    ~WindowFixture();

    // Creates the window (the create step runs) and, unless told not to, shows it and waits until active;
    // a window that does not become active fails the running test there.
    TFormMain& open(bool show = true);
    // Closes the window and destroys it, as the clerk's closing does at the end of the program.
    void close();
    TFormMain& form() { return *m_form; }
    TestDatabase& database() { return *m_database; }
    QString executablePath() const;
    // Names a database server in receipt.conf beside the program, as an administrator does.
    void useServer(const QString& uri) const;
    // The journal program beside the desk, with the desk's boxes, clock and printer.
    JournalWindow::Services journalServices();
    // The texts of the error boxes shown so far.
    QStringList errors() const;

    RecordingDialogService dialogs;
    QDateTime clock{QDate(2024, 3, 5), QTime(9, 7, 30)};
    // The job watchers' clock is the system's plus this: a test moves it on instead of waiting out a watch
    // rule's seconds.
    qint64 watchAheadMs = 0;
    // From now on the job watchers' clock runs forty times as fast as the system's.
    void hurryWatchers();
    // A print goes to memory unless a test sets its own printer.
    std::shared_ptr<PrintSystem> printSystem = std::make_shared<RecordingPrintSystem>();
    DocumentDeviceFactory printDevices = recordingQueueDevices(std::make_shared<PrintRecord>());

private:
    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<TFormMain> m_form;
    QTimer m_hurry;
};

// Shows a window and waits until it is the active one; a window that does not become active fails the
// running test there, rather than at a later, puzzling check of the focus.
bool showActive(QWidget& window);
