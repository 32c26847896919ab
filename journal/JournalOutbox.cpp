#include "journal/JournalOutbox.h"

#include "store/Provider.h"
#include "store/Sqlite.h"
#include "text/Failure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {
const QString kTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QByteArray recordOperation(const JournalEntry& entry)
{
    const ReceiptFields& f = entry.fields;
    QJsonArray items;
    for (const ReceiptItem& item : entry.items)
        items.append(QJsonArray{item.name, item.amount});
    return QJsonDocument(QJsonObject{{QStringLiteral("record"), entry.key},
                                     {QStringLiteral("time"), entry.time.toString(kTimeForm)},
                                     {QStringLiteral("title"), f.title},
                                     {QStringLiteral("student"), f.student},
                                     {QStringLiteral("total"), f.total},
                                     {QStringLiteral("remark1"), f.remark1},
                                     {QStringLiteral("remark2"), f.remark2},
                                     {QStringLiteral("dateTime"), f.dateTime},
                                     {QStringLiteral("payee"), f.payee},
                                     {QStringLiteral("webAddress"), f.webAddress},
                                     {QStringLiteral("contactNumber"), f.contactNumber},
                                     {QStringLiteral("decimalSeparator"), entry.decimalSeparator},
                                     {QStringLiteral("printer"), entry.printer},
                                     {QStringLiteral("job"), entry.job},
                                     {QStringLiteral("fate"), storedFate(entry.fate)},
                                     {QStringLiteral("reprintOf"), QString::number(entry.reprintOf)},
                                     {QStringLiteral("scheduler"), entry.scheduler},
                                     {QStringLiteral("items"), items}})
        .toJson(QJsonDocument::Compact);
}

JournalEntry recordedEntry(const QJsonObject& o)
{
    const auto text = [&](const char* name) { return o.value(QLatin1String(name)).toString(); };
    JournalEntry entry;
    entry.key = text("record");
    entry.time = QDateTime::fromString(text("time"), kTimeForm);
    entry.fields.title = text("title");
    entry.fields.student = text("student");
    entry.fields.total = text("total");
    entry.fields.remark1 = text("remark1");
    entry.fields.remark2 = text("remark2");
    entry.fields.dateTime = text("dateTime");
    entry.fields.payee = text("payee");
    entry.fields.webAddress = text("webAddress");
    entry.fields.contactNumber = text("contactNumber");
    entry.decimalSeparator = text("decimalSeparator");
    entry.printer = text("printer");
    entry.job = o.value(QLatin1String("job")).toInt();
    entry.fate = fateOfStored(text("fate"));
    entry.reprintOf = text("reprintOf").toLongLong();
    entry.scheduler = text("scheduler");
    for (const QJsonValue& item : o.value(QLatin1String("items")).toArray())
        entry.items.append(ReceiptItem{item.toArray().at(0).toString(), item.toArray().at(1).toString()});
    return entry;
}
} // namespace

JournalOutbox::JournalOutbox(QString path) : m_path(std::move(path)) {}

JournalOutbox::~JournalOutbox() = default;

QString JournalOutbox::pathFor(const QString& server)
{
    const QByteArray name =
        QCryptographicHash::hash(server.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/receipt/outbox-%1.db").arg(QString::fromLatin1(name));
}

SqliteDatabase& JournalOutbox::file()
{
    if (!m_file) {
        if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
            throw Failure(QStringLiteral("Cannot make the folder of '%1'").arg(m_path));
        auto file =
            std::make_unique<SqliteDatabase>(m_path, Provider::password, SqliteDatabase::Mode::Create);
        // Every write is on the disk before the clerk is told it is kept.
        file->execute(QStringLiteral("PRAGMA synchronous = FULL; CREATE TABLE IF NOT EXISTS outbox "
                                     "(seq INTEGER PRIMARY KEY AUTOINCREMENT, operation TEXT NOT NULL)"));
        m_file = std::move(file);
    }
    return *m_file;
}

void JournalOutbox::keep(const QByteArray& operation)
{
    file().change(QStringLiteral("INSERT INTO outbox (operation) VALUES ($1)"),
                  {QString::fromUtf8(operation)});
}

void JournalOutbox::keepRecord(const JournalEntry& entry)
{
    keep(recordOperation(entry));
}

void JournalOutbox::keepFate(const QString& key, ReceiptFate fate)
{
    keep(QJsonDocument(QJsonObject{{QStringLiteral("fate"), key}, {QStringLiteral("is"), storedFate(fate)}})
             .toJson(QJsonDocument::Compact));
}

bool JournalOutbox::isEmpty()
{
    if (!m_file && !QFileInfo::exists(m_path))
        return true;
    return file().readQuery(QStringLiteral("SELECT 1 FROM outbox LIMIT 1")).rows.isEmpty();
}

int JournalOutbox::forward(Journal& journal)
{
    if (isEmpty())
        return 0;
    const QueryResult kept =
        file().readQuery(QStringLiteral("SELECT seq, operation FROM outbox ORDER BY seq"));
    int forwarded = 0;
    for (const StoredRow& row : kept.rows) {
        const QJsonObject operation = QJsonDocument::fromJson(row.values.at(1).toString().toUtf8()).object();
        if (operation.contains(QLatin1String("record")))
            journal.record(recordedEntry(operation));
        else
            journal.setFateOf(operation.value(QLatin1String("fate")).toString(),
                              fateOfStored(operation.value(QLatin1String("is")).toString()));
        file().change(QStringLiteral("DELETE FROM outbox WHERE seq = $1"), {row.values.at(0)});
        ++forwarded;
    }
    return forwarded;
}
