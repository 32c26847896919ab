#include "app/DeskDatabase.h"

#include "store/Connection.h"
#include "store/DatabaseLocation.h"
#include "store/DatabaseOpening.h"
#include "text/Failure.h"
#include "widgets/DialogService.h"

#include <QDir>
#include <QFileInfo>

namespace {
DatabaseTarget deskTarget(const QString& executablePath)
{
    return DatabaseLocation::deskDatabase(QDir::toNativeSeparators(executablePath), QDir::separator());
}
} // namespace

void beginOpeningDeskDatabase()
{
    // Where the application object will find its own path.
    DatabaseOpening::begin(deskTarget(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()));
}

bool openDeskDatabase(Connection& connection, const QString& executablePath, DialogService& dialogs)
{
    try {
        connection.setTarget(deskTarget(executablePath));
        // A server is called on a thread of the store's own: the window paints and its timers go on while
        // it waits, and it waits a few seconds at most for one action.
        connection.setAnswerWithin(kServerAnswerWithin);
        connection.open();
        return true;
    } catch (const std::exception&) {
        MessageBoxRequest request;
        request.caption = QStringLiteral("Error");
        request.text = QStringLiteral("提示：数据库连接出错！");
        request.icon = MessageBoxRequest::Icon::Error;
        request.buttons = {QStringLiteral("&Yes")};
        dialogs.show(request);
        return false;
    }
}

bool printsReceiptNumbers(const QString& executablePath)
{
    try {
        return DatabaseLocation::settingsOf(QDir::toNativeSeparators(executablePath), QDir::separator())
            .printNumbers;
    } catch (const Failure&) {
        return false;
    }
}
