#include "app/DeskDatabase.h"

#include "store/Connection.h"
#include "store/DatabaseLocation.h"
#include "widgets/DialogService.h"

#include <QDir>

bool openDeskDatabase(Connection& connection, const QString& executablePath, DialogService& dialogs)
{
    try {
        connection.setTarget(
            DatabaseLocation::deskDatabase(QDir::toNativeSeparators(executablePath), QDir::separator()));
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
