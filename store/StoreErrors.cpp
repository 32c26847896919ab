#include "store/StoreErrors.h"

#include <QStringList>

namespace {
// The engine's description without trailing blanks, control characters and full stops.
QString trimmedEngineText(QString text)
{
    while (!text.isEmpty()) {
        const QChar last = text.back();
        if (last == QLatin1Char('.') || last.isSpace() || last.category() == QChar::Other_Control)
            text.chop(1);
        else
            break;
    }
    return text;
}
} // namespace

Failure providerError(const QString& engineText, const QString& engineCode)
{
    return Failure(trimmedEngineText(engineText), QStringLiteral("EOleException"), engineCode);
}

QString outcomeUnknownText()
{
    return QStringLiteral("提示：连接不上数据库服务器，刚才保存的这一行是否已经存上还不知道。这一行保留着，"
                          "服务器恢复后再保存时会先查对，只存一份");
}

bool isDuplicateKey(const std::exception& error)
{
    const auto* failure = dynamic_cast<const Failure*>(&error);
    // The server's unique_violation; SQLite's SQLITE_CONSTRAINT_UNIQUE and SQLITE_CONSTRAINT_PRIMARYKEY.
    return failure && (failure->code() == QLatin1String("23505") ||
                       failure->code() == QLatin1String("2067") || failure->code() == QLatin1String("1555"));
}

bool isServerAway(const std::exception& error)
{
    const auto* failure = dynamic_cast<const Failure*>(&error);
    return failure && failure->code().startsWith(QStringLiteral("08"));
}

bool isRefusedForGood(const std::exception& error)
{
    const auto* failure = dynamic_cast<const Failure*>(&error);
    if (!failure)
        return false;
    const QString& code = failure->code();
    // A refusal of the program's own (no code) is for good; of the server's SQLSTATE classes these pass:
    // connection (08), transaction rollback (40), insufficient resources (53), operator intervention and
    // timeouts (57), system errors (58), internal errors (XX), and a lock or an object in use (55P03, 55006).
    static const QStringList passing{QStringLiteral("08"), QStringLiteral("40"), QStringLiteral("53"),
                                     QStringLiteral("57"), QStringLiteral("58"), QStringLiteral("XX")};
    return !passing.contains(code.left(2)) && code != QStringLiteral("55P03") &&
           code != QStringLiteral("55006");
}

Failure datasetError(const QString& datasetName, const QString& text)
{
    return Failure(QStringLiteral("%1: %2").arg(datasetName, text), QStringLiteral("EDatabaseError"));
}

Failure fieldError(const QString& text)
{
    return Failure(text, QStringLiteral("EDatabaseError"));
}

Failure rowNotLocatedForUpdate()
{
    return providerError(QStringLiteral(
        "Row cannot be located for updating. Some values may have been changed since it was last read."));
}

Failure rowNotLocatedForDelete()
{
    return providerError(QStringLiteral(
        "Row cannot be located for deleting. Some values may have been changed since it was last read."));
}
