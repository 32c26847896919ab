/*
 * Works out where a desk's data lives: the executable's directory, the data.mdb path in it, the
 * connection string for that file and the settings in receipt.conf beside it. deskDatabase
 * combines them, choosing a server when the conf names one and the file otherwise. It turns a
 * faulty conf into a target carrying only the failure's message. parseConnectionString reads back
 * the pieces connectionString puts together.
 */
#include "store/DatabaseLocation.h"

#include "store/Provider.h"
#include "text/Failure.h"

#include <QFile>
#include <QStringList>

namespace DatabaseLocation {
namespace {
const QString kProviderKey = QStringLiteral("Provider=");
const QString kDataSourceKey = QStringLiteral(";Data Source=");
const QString kTail = QStringLiteral(";Persist Security Info=False;Jet OLEDB:Database Password=");
const QString kSection = QStringLiteral("database");
const QString kServerKey = QStringLiteral("server");
const QString kReceiptSection = QStringLiteral("receipt");
const QString kNumberKey = QStringLiteral("number");

bool isSeparator(QChar c, QChar separator)
{
    // In backslash paths a colon also ends the directory, as after a drive letter.
    return c == separator || (separator == QLatin1Char('\\') && c == QLatin1Char(':'));
}
} // namespace

QString directoryOf(const QString& executablePath, QChar separator)
{
    qsizetype last = executablePath.size() - 1;
    while (last >= 0 && !isSeparator(executablePath.at(last), separator))
        --last;
    if (last < 0)
        return QString();
    const bool dropSeparator = executablePath.at(last) == separator && last > 0 &&
                               !isSeparator(executablePath.at(last - 1), separator) &&
                               executablePath.at(last - 1) != QLatin1Char(':');
    return executablePath.left(dropSeparator ? last : last + 1);
}

QString databasePath(const QString& executablePath, QChar separator)
{
    return directoryOf(executablePath, separator) + separator + QStringLiteral("data.mdb");
}

QString connectionString(const QString& databasePath)
{
    // The password is wrapped in single quotes, which parseConnectionString strips.
    return kProviderKey + Provider::name + kDataSourceKey + databasePath + kTail + QLatin1Char('\'') +
           Provider::password + QLatin1Char('\'');
}

DeskSettings settingsIn(const QByteArray& confText, const QString& fileName)
{
    const auto wrong = [&](int line, const QString& what) {
        return Failure(QStringLiteral("%1 第 %2 行：%3").arg(fileName).arg(line).arg(what));
    };
    DeskSettings settings;
    QString section;
    bool databaseSection = false;
    bool numberSet = false;
    const QStringList lines = QString::fromUtf8(confText).split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines.at(n).trimmed();
        const int number = n + 1;
        // Blank lines and lines starting with # or ; are skipped. The line numbers in messages
        // count from 1 and include skipped lines.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            if (section != kSection && section != kReceiptSection)
                throw wrong(number, QStringLiteral("不认识的小节 [%1]，这里只能写 [%2] 或 [%3]")
                                        .arg(section, kSection, kReceiptSection));
            // Once a [database] section has been seen, a server must be given. This is checked
            // after the last line.
            databaseSection = databaseSection || section == kSection;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            throw wrong(number, QStringLiteral("“%1” 不是 “名称=值” 的形式").arg(line));
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Each key belongs to its section; one written before any section is told where it goes.
        const QString home = key == kNumberKey ? kReceiptSection : kSection;
        // Before any section, server= and number= are told which section they need. Any other key
        // falls through to the check below, which expects server=.
        if (section.isEmpty() && (key == kServerKey || key == kNumberKey))
            throw wrong(number, QStringLiteral("%1= 前面缺少 [%2] 这一行").arg(key, home));
        // Each section takes one key: number= under [receipt] and server= under [database].
        const QString expected = section == kReceiptSection ? kNumberKey : kServerKey;
        if (key != expected)
            throw wrong(number, QStringLiteral("不认识的设置 “%1”，这里只能写 %2=").arg(key, expected));
        if (key == kNumberKey) {
            if (numberSet)
                throw wrong(number, QStringLiteral("%1= 写了两次").arg(kNumberKey));
            // Only exactly yes or no is accepted, and yes sets printNumbers.
            if (value != QLatin1String("yes") && value != QLatin1String("no"))
                throw wrong(number, QStringLiteral("%1= 只能写 yes 或 no").arg(kNumberKey));
            numberSet = true;
            settings.printNumbers = value == QLatin1String("yes");
            continue;
        }
        // A second server= is refused, even under a second [database] section.
        if (!settings.server.isEmpty())
            throw wrong(number, QStringLiteral("%1= 写了两次").arg(kServerKey));
        if (value.isEmpty())
            throw wrong(number, QStringLiteral("%1= 后面没有写服务器的地址").arg(kServerKey));
        settings.server = value;
    }
    // Example: a file holding only [receipt] with number=yes needs no server, but an empty
    // [database] section is an error.
    if (databaseSection && settings.server.isEmpty())
        throw Failure(
            QStringLiteral("%1：[%2] 里没有写 %3=服务器的地址").arg(fileName, kSection, kServerKey));
    return settings;
}

DeskSettings settingsOf(const QString& executablePath, QChar separator)
{
    const QString path = directoryOf(executablePath, separator) + separator + QStringLiteral("receipt.conf");
    QFile conf(path);
    // No conf file means default settings with no server, so the desk's own file is used.
    if (!conf.exists())
        return {};
    if (!conf.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("%1：读不出来（%2）").arg(path, conf.errorString()));
    return settingsIn(conf.readAll(), path);
}

DatabaseTarget deskDatabase(const QString& executablePath, QChar separator)
{
    try {
        const QString server = settingsOf(executablePath, separator).server;
        return server.isEmpty()
                   ? DatabaseTarget::file(connectionString(databasePath(executablePath, separator)))
                   : DatabaseTarget::onServer(server);
    } catch (const Failure& wrong) {
        // A Failure from the conf does not throw here; the target carries only its message.
        return DatabaseTarget{{}, {}, wrong.message()};
    }
}

ConnectionSettings parseConnectionString(const QString& text)
{
    ConnectionSettings settings;
    // Text not starting with the provider key, or lacking the data source and tail in that order,
    // gives empty settings.
    if (!text.startsWith(kProviderKey))
        return settings;
    const qsizetype sourceAt = text.indexOf(kDataSourceKey);
    // The tail is searched from the end, so a data source path that contains the tail text still
    // parses up to the last one.
    const qsizetype tailAt = text.lastIndexOf(kTail);
    if (sourceAt < 0 || tailAt < sourceAt)
        return settings;
    settings.provider = text.mid(kProviderKey.size(), sourceAt - kProviderKey.size());
    const qsizetype pathAt = sourceAt + kDataSourceKey.size();
    settings.dataSource = text.mid(pathAt, tailAt - pathAt);
    QString password = text.mid(tailAt + kTail.size());
    // Example: the tail followed by 'abc' gives abc. A password without quotes at both ends is
    // kept as written.
    if (password.size() >= 2 && password.startsWith(QLatin1Char('\'')) &&
        password.endsWith(QLatin1Char('\'')))
        password = password.mid(1, password.size() - 2);
    settings.password = password;
    return settings;
}

} // namespace DatabaseLocation
