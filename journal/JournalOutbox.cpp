/*
 * Keeps a desk's journal records in a local SQLite file until the server's journal holds them.
 * file() opens or makes the file on first use, and when the series table is missing it chains
 * whatever an earlier-form outbox held and writes the series head. keep() then chains each new
 * record after that head and stores it, both in one transaction. forward() sends every stored row
 * in seq order and removes each one, moving refused rows to set_aside, and sendAgain() moves them
 * back. isEmpty() and setAside() check exists() first, so asking never makes a file.
 */
#include "journal/JournalOutbox.h"

#include "store/Provider.h"
#include "store/Sqlite.h"
#include "store/StoreErrors.h"
#include "text/Failure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {
// The form the earlier outbox wrote times in; read without a zone, the text is taken as the desk's
// local time.
const QString kTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A receipt as the earlier form of the outbox kept it.
JournalEntry recordedEntry(const QJsonObject& o)
{
    // Each value is read as text, and a name the object lacks gives an empty text; fields the
    // earlier form never had, such as desk, number and login, stay at JournalEntry's defaults.
    const auto text = [&](const char* name) { return o.value(QLatin1String(name)).toString(); };
    JournalEntry entry;
    // The earlier form kept the receipt's key under "record", the same name chainEarlierForm()
    // tests to tell a receipt from a fate.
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
    // Each item is a two-element array: its name, then its amount.
    for (const QJsonValue& item : o.value(QLatin1String("items")).toArray())
        entry.items.append(ReceiptItem{item.toArray().at(0).toString(), item.toArray().at(1).toString()});
    return entry;
}
} // namespace

JournalOutbox::JournalOutbox(QString path) : m_path(std::move(path)) {}

JournalOutbox::~JournalOutbox() = default;

QString JournalOutbox::pathFor(const QString& server)
{
    // These are the first 16 hex digits of the SHA-256 of the server's name as given. The same
    // text always maps to the same file, while two spellings of one server give two files.
    const QByteArray name =
        QCryptographicHash::hash(server.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/receipt/outbox-%1.db").arg(QString::fromLatin1(name));
}

SqliteDatabase& JournalOutbox::file()
{
    // The file is opened once and cached. m_file is set only after the tables and the series are
    // in place, so a throw on the way leaves it null and the next call tries again.
    if (!m_file) {
        if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
            throw Failure(QStringLiteral("Cannot make the folder of '%1'").arg(m_path));
        auto file =
            std::make_unique<SqliteDatabase>(m_path, Provider::password, SqliteDatabase::Mode::Create);
        // Every write is on the disk before the clerk is told it is kept.
        // A record set aside keeps its place, so that sent again it goes in the order it was kept.
        file->execute(QStringLiteral("PRAGMA synchronous = FULL; CREATE TABLE IF NOT EXISTS outbox "
                                     "(seq INTEGER PRIMARY KEY AUTOINCREMENT, operation TEXT NOT NULL);"
                                     "CREATE TABLE IF NOT EXISTS set_aside (seq INTEGER PRIMARY KEY, "
                                     "operation TEXT NOT NULL, reason TEXT NOT NULL)"));
        // A brand-new file has no series table either, so it also passes through
        // chainEarlierForm(). With no rows kept, that call only writes the series row, with a new
        // desk and head number 0.
        if (!file->hasTable(QStringLiteral("series")))
            chainEarlierForm(*file);
        m_file = std::move(file);
    }
    return *m_file;
}

void JournalOutbox::chainEarlierForm(SqliteDatabase& file)
{
    // This is one transaction. If any row fails to convert, no row is rewritten and no series row
    // exists, so the next open converts again from the start.
    file.transaction([&] {
        file.execute(QStringLiteral("CREATE TABLE series (desk TEXT NOT NULL, head_seq INTEGER NOT NULL, "
                                    "head_hash TEXT NOT NULL, head_number INTEGER NOT NULL)"));
        // The head starts as a fresh record carrying only the new desk, and each converted row
        // becomes the head in turn.
        JournalRecord head;
        head.desk = newDeskId();
        qint64 number = 0;
        const QueryResult kept = file.readQuery(QStringLiteral("SELECT seq, operation FROM outbox ORDER BY seq"));
        for (const StoredRow& row : kept.rows) {
            const QJsonObject operation = QJsonDocument::fromJson(row.values.at(1).toString().toUtf8()).object();
            JournalRecord record;
            if (operation.contains(QLatin1String("record"))) {
                record = receiptRecord(recordedEntry(operation));
                record.login = deskLogin();
            } else {
                // When the fate was learned was not kept: it is forwarded as learned now.
                record.kind = RecordKind::Fate;
                record.about = operation.value(QLatin1String("fate")).toString();
                record.fate = fateOfStored(operation.value(QLatin1String("is")).toString());
                record.setTime(QDateTime::currentDateTime());
                record.login = deskLogin();
            }
            record.desk = head.desk;
            // Only receipts draw a number. For example, rows receipt, fate, receipt get
            // consecutive seqs and receipt numbers 1 and 2, and the series is left with head
            // number 2.
            if (record.kind == RecordKind::Receipt)
                record.receipt.number = ++number;
            chainAfter(record, head.seq, head.hash);
            // Each row keeps its seq in the outbox and only its text becomes the chained record's
            // JSON, so the forwarding order is unchanged.
            file.change(QStringLiteral("UPDATE outbox SET operation = $1 WHERE seq = $2"),
                        {QString::fromUtf8(recordJson(record)), row.values.at(0)});
            head = record;
        }
        file.change(QStringLiteral("INSERT INTO series (desk, head_seq, head_hash, head_number) "
                                   "VALUES ($1, $2, $3, $4)"),
                    {head.desk, head.seq, head.hash, number});
    });
}

QString JournalOutbox::desk()
{
    // The single series row holds the desk id.
    return file().readQuery(QStringLiteral("SELECT desk FROM series")).rows.first().values.first().toString();
}

JournalRecord JournalOutbox::keep(JournalRecord record)
{
    SqliteDatabase& kept = file();
    // Reading the head, inserting the record and moving the head form one transaction, so the
    // series head always names the last record kept.
    kept.transaction([&] {
        const QVector<QVariant> head =
            kept.readQuery(QStringLiteral("SELECT desk, head_seq, head_hash, head_number FROM series"))
                .rows.first()
                .values;
        record.desk = head[0].toString();
        qint64 number = head[3].toLongLong();
        // The number is set before chainAfter() because receipt_no is sealed: set afterwards, the
        // hash would not cover it. For example, with head seq 41 and head number 17, a receipt
        // gets seq 42 and number 18, while a fate record gets seq 42 and the head number stays 17.
        if (record.kind == RecordKind::Receipt)
            record.receipt.number = ++number;
        chainAfter(record, head[1].toLongLong(), head[2].toString());
        kept.change(QStringLiteral("INSERT INTO outbox (operation) VALUES ($1)"),
                    {QString::fromUtf8(recordJson(record))});
        kept.change(QStringLiteral("UPDATE series SET head_seq = $1, head_hash = $2, head_number = $3"),
                    {record.seq, record.hash, number});
    });
    return record;
}

bool JournalOutbox::exists() const
{
    // This is true once this object has opened the file, or when a file is on disk.
    return m_file || QFileInfo::exists(m_path);
}

bool JournalOutbox::isEmpty()
{
    // Without this check, file() would create the file only to find it empty.
    if (!exists())
        return true;
    return file().readQuery(QStringLiteral("SELECT 1 FROM outbox LIMIT 1")).rows.isEmpty();
}

int JournalOutbox::forward(Journal& journal)
{
    if (isEmpty())
        return 0;
    const QueryResult kept =
        file().readQuery(QStringLiteral("SELECT seq, operation FROM outbox ORDER BY seq"));
    QList<JournalRecord> records;
    for (const StoredRow& row : kept.rows)
        records.append(recordOfJson(row.values.at(1).toString().toUtf8()));
    QStringList refused;
    try {
        // Every record goes in one call. refused is then read by row index: one text per record in
        // order, with an empty text for a record the journal took.
        refused = journal.appendAll(records);
    } catch (const std::exception& error) {
        // Any other failure leaves the outbox untouched, so every record is sent again on the next
        // forward.
        if (!isRefusedForGood(error))
            throw;
        // The whole batch refused (a login without the right, tables of another version): each record is
        // kept aside with the reason, as one refused alone is.
        refused = QStringList(records.size(), failureMessage(error));
    }
    int forwarded = 0;
    // A record refused, sent again as it is, would be refused again and hold up every record after it.
    file().transaction([&] {
        // Every row leaves the outbox, refused or not. A refused row moves to set_aside with its
        // seq, so the outbox is empty afterwards.
        for (qsizetype i = 0; i < kept.rows.size(); ++i) {
            const QVariant& seq = kept.rows[i].values.at(0);
            if (!refused[i].isEmpty())
                file().change(
                    QStringLiteral("INSERT INTO set_aside (seq, operation, reason) VALUES ($1, $2, $3)"),
                    {seq, kept.rows[i].values.at(1), refused[i]});
            else
                ++forwarded;
            file().change(QStringLiteral("DELETE FROM outbox WHERE seq = $1"), {seq});
        }
    });
    return forwarded;
}

QList<JournalOutbox::SetAside> JournalOutbox::setAside()
{
    QList<SetAside> found;
    if (!exists())
        return found;
    for (const StoredRow& row :
         file().readQuery(QStringLiteral("SELECT operation, reason FROM set_aside ORDER BY seq")).rows)
        found.append({recordOfJson(row.values.at(0).toString().toUtf8()), row.values.at(1).toString()});
    return found;
}

int JournalOutbox::sendAgain()
{
    if (!exists())
        return 0;
    int moved = 0;
    file().transaction([&] {
        // The rows return with their own seq values. Because AUTOINCREMENT never hands out a seq
        // twice, they do not clash with rows kept since, and ORDER BY seq puts them back in their
        // first place.
        moved = file().change(QStringLiteral("INSERT INTO outbox (seq, operation) "
                                             "SELECT seq, operation FROM set_aside"),
                              {});
        // This runs in the same transaction, so afterwards no record is in both set_aside and the
        // outbox.
        file().change(QStringLiteral("DELETE FROM set_aside"), {});
    });
    return moved;
}
