/*
 * Starts the program: it calls beginOpeningDeskDatabase before the application object exists, sets
 * number formats from the system locale, and sends failures to an error dialog. It then has the
 * shell build the main window and runs the event loop.
 */
#include "app/ApplicationShell.h"
#include "app/DeskDatabase.h"
#include "app/ReceiptApplication.h"
#include "app/UnitMain.h"
#include "text/FailureReport.h"
#include "text/FormatSettings.h"
#include "widgets/DialogService.h"

#include <QFileInfo>
#include <QLocale>

int main(int argc, char** argv)
{
    beginOpeningDeskDatabase();
    ReceiptApplication app(argc, argv);
    setFormatSettings(FormatSettings::fromLocale(QLocale::system()));
    MessageBoxDialogService dialogs;
    const TFormMain::Services services = TFormMain::Services::system(dialogs);
    // The handler captures dialogs and services by reference, so it is only valid while main's
    // locals live.
    setFailureDisplay([&](const std::exception& error) {
        ApplicationShell::showError(dialogs, services.applicationTitle, error);
    });

    const auto window = ApplicationShell::createMainWindow(
        dialogs, QFileInfo(services.executablePath).fileName(),
        [&]() -> std::unique_ptr<QWidget> { return std::make_unique<TFormMain>(services); });
    // With no window, main returns 1 without entering the event loop.
    if (!window)
        return 1;
    window->show();
    return app.exec();
}
