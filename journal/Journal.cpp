#include "journal/Journal.h"

#include "journal/DecimalSum.h"
#include "store/Database.h"
#include "store/StoreErrors.h"
#include "text/Failure.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

namespace {
const QString kReceipts = QStringLiteral("receipt_journal");
const QString kLines = QStringLiteral("receipt_journal_lines");
const QString kTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kColumns = QStringLiteral(
    "id, printed_at, title, student, total, remark1, remark2, date_text, payee, web_address, contact_number, "
    "decimal_separator, printer, job, fate, reprint_of");
// Added after the first journals were made: a journal without them is given them when next written, and is
// read without them.
const QString kSchedulerColumn = QStringLiteral("scheduler");
const QString kKeyColumn = QStringLiteral("receipt_key");
// A void is kept on the fee's first receipt; each receipt is read with the void of its fee.
const QString kVoidColumn = QStringLiteral("void_reason");
const QString kVoidOfFee =
    QStringLiteral("(SELECT v.%1 FROM receipt_journal v WHERE v.id = COALESCE(r.reprint_of, r.id))");
// The columns of a receipt as entryOf() reads them: kColumns, then the fee's void.
constexpr int kEntryColumns = 19;
const QString kReprintIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS receipt_journal_reprint ON %1 (reprint_of)");
const QString kKeyIndex = QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS receipt_journal_key ON %1 (%2)");

// The fates as stored: words that do not change with the texts shown.
struct FateName
{
    ReceiptFate fate;
    QLatin1String stored;
    const char16_t* shown;
};
constexpr FateName kFates[] = {
    {ReceiptFate::Waiting, QLatin1String("waiting"), u"等待中"},
    {ReceiptFate::Printed, QLatin1String("printed"), u"已打印"},
    {ReceiptFate::NotPrinted, QLatin1String("not printed"), u"未打印"},
    {ReceiptFate::Cancelled, QLatin1String("cancelled"), u"已取消"},
};

QString timeText(const QDateTime& time)
{
    return time.toString(kTimeForm);
}

QString dayStart(QDate day)
{
    return timeText(day.startOfDay());
}

JournalEntry entryOf(const StoredRow& row)
{
    const QVector<QVariant>& v = row.values;
    JournalEntry entry;
    entry.id = v[0].toLongLong();
    entry.time = QDateTime::fromString(v[1].toString(), kTimeForm);
    entry.fields.title = v[2].toString();
    entry.fields.student = v[3].toString();
    entry.fields.total = v[4].toString();
    entry.fields.remark1 = v[5].toString();
    entry.fields.remark2 = v[6].toString();
    entry.fields.dateTime = v[7].toString();
    entry.fields.payee = v[8].toString();
    entry.fields.webAddress = v[9].toString();
    entry.fields.contactNumber = v[10].toString();
    entry.decimalSeparator = v[11].toString();
    entry.printer = v[12].toString();
    entry.job = v[13].toInt();
    entry.fate = fateOfStored(v[14].toString());
    entry.reprintOf = v[15].toLongLong();
    entry.voidReason = v[16].toString();
    entry.voidedBy = v[17].toString();
    entry.voidedAt = QDateTime::fromString(v[18].toString(), kTimeForm);
    return entry;
}

QList<JournalEntry> entriesOf(const QueryResult& result)
{
    QList<JournalEntry> entries;
    entries.reserve(result.rows.size());
    for (const StoredRow& row : result.rows)
        entries.append(entryOf(row));
    return entries;
}

// A LIKE pattern that finds the text anywhere, its own % and _ taken as they stand.
QString containing(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
    return u'%' + text + u'%';
}
} // namespace

QString storedFate(ReceiptFate fate)
{
    for (const FateName& name : kFates) {
        if (name.fate == fate)
            return name.stored;
    }
    return {};
}

ReceiptFate fateOfStored(const QString& stored)
{
    for (const FateName& name : kFates) {
        if (stored == name.stored)
            return name.fate;
    }
    // A word this program does not know: the journal cannot say the receipt printed.
    return ReceiptFate::Waiting;
}

QString fateText(ReceiptFate fate)
{
    for (const FateName& name : kFates) {
        if (name.fate == fate)
            return QString::fromUtf16(name.shown);
    }
    return {};
}

void Journal::ensureTables()
{
    // Asked first, so that a desk allowed to write the tables but not to create any (the server's tables made
    // once by their owner) is not refused; the lines table is made last, so it stands for both.
    if (m_tablesMade)
        return;
    if (m_db.hasTable(kLines)) {
        const QStringList present = columnNames();
        // A desk allowed to write the table but not to change it still records every receipt; only a receipt
        // left waiting is not followed by a later start, and a receipt written twice is stored twice.
        m_withScheduler =
            present.contains(kSchedulerColumn) ||
            added(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(kReceipts, kSchedulerColumn));
        m_withVoid = present.contains(kVoidColumn) ||
                     added(QStringLiteral("ALTER TABLE %1 ADD COLUMN void_reason TEXT;"
                                          "ALTER TABLE %1 ADD COLUMN voided_by TEXT;"
                                          "ALTER TABLE %1 ADD COLUMN voided_at TEXT")
                               .arg(kReceipts));
        m_withKey = present.contains(kKeyColumn) ||
                    added(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT;").arg(kReceipts, kKeyColumn) +
                          kKeyIndex.arg(kReceipts, kKeyColumn));
        // A day's fees look reprints up by their first receipt; made by a desk that may, once.
        added(kReprintIndex.arg(kReceipts));
        m_tablesMade = true;
        return;
    }
    // Texts as printed, so that a reprint is the same receipt; the time as sortable text, which both
    // engines compare alike. One batch: one round trip to a server.
    m_db.execute(
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS %1 (id %2, printed_at TEXT NOT NULL, "
            "title TEXT NOT NULL, student TEXT NOT NULL, total TEXT NOT NULL, "
            "remark1 TEXT NOT NULL, remark2 TEXT NOT NULL, date_text TEXT NOT NULL, "
            "payee TEXT NOT NULL, web_address TEXT NOT NULL, contact_number TEXT NOT NULL, "
            "decimal_separator TEXT NOT NULL, printer TEXT NOT NULL, job INTEGER NOT NULL, "
            "fate TEXT NOT NULL, reprint_of BIGINT, scheduler TEXT, receipt_key TEXT, void_reason TEXT, "
            "voided_by TEXT, voided_at TEXT);"
            "CREATE INDEX IF NOT EXISTS receipt_journal_time ON %1 (printed_at);"
            "%4;"
            "CREATE UNIQUE INDEX IF NOT EXISTS receipt_journal_key ON %1 (receipt_key);"
            "CREATE TABLE IF NOT EXISTS %3 (receipt BIGINT NOT NULL, line INTEGER NOT NULL, "
            "name TEXT NOT NULL, amount TEXT NOT NULL, PRIMARY KEY (receipt, line))")
            .arg(kReceipts, m_db.generatedKey(), kLines, kReprintIndex.arg(kReceipts)));
    m_tablesMade = true;
}

bool Journal::added(const QString& alteration)
{
    try {
        m_db.execute(alteration);
        return true;
    } catch (const std::exception& error) {
        if (isServerAway(error))
            throw;
        return false;
    }
}

QStringList Journal::columnNames()
{
    QStringList names;
    for (const FieldDef& field :
         m_db.readQuery(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(kReceipts)).fields)
        names.append(field.name);
    return names;
}

qint64 Journal::record(const JournalEntry& entry)
{
    ensureTables();
    qint64 id = 0;
    // A receipt whose commit was lost with the connection is found by its key, as is one written before.
    m_db.transaction(
        [&] {
            id = idOf(entry.key);
            if (id == 0)
                id = insert(entry);
        },
        [&] { return (id = idOf(entry.key)) != 0; });
    return id;
}

qint64 Journal::idOf(const QString& key)
{
    if (!m_withKey || key.isEmpty())
        return 0;
    const QueryResult found =
        m_db.readQuery(QStringLiteral("SELECT id FROM %1 WHERE %2 = $1").arg(kReceipts, kKeyColumn), {key});
    return found.rows.isEmpty() ? 0 : found.rows.first().values.first().toLongLong();
}

qint64 Journal::insert(const JournalEntry& entry)
{
    const ReceiptFields& f = entry.fields;
    QStringList columns{QStringLiteral("printed_at"),
                        QStringLiteral("title"),
                        QStringLiteral("student"),
                        QStringLiteral("total"),
                        QStringLiteral("remark1"),
                        QStringLiteral("remark2"),
                        QStringLiteral("date_text"),
                        QStringLiteral("payee"),
                        QStringLiteral("web_address"),
                        QStringLiteral("contact_number"),
                        QStringLiteral("decimal_separator"),
                        QStringLiteral("printer"),
                        QStringLiteral("job"),
                        QStringLiteral("fate"),
                        QStringLiteral("reprint_of")};
    QVector<QVariant> values{timeText(entry.time),
                             f.title,
                             f.student,
                             f.total,
                             f.remark1,
                             f.remark2,
                             f.dateTime,
                             f.payee,
                             f.webAddress,
                             f.contactNumber,
                             entry.decimalSeparator,
                             entry.printer,
                             qint64(entry.job),
                             storedFate(entry.fate),
                             entry.reprintOf ? QVariant(entry.reprintOf) : QVariant()};
    const auto optional = [&](bool present, const QString& column, const QString& value) {
        if (present) {
            columns.append(column);
            values.append(value.isEmpty() ? QVariant() : QVariant(value));
        }
    };
    optional(m_withScheduler, kSchedulerColumn, entry.scheduler);
    optional(m_withKey, kKeyColumn, entry.key);
    // A void moves with its fee's first receipt (a desk's file moved to a server).
    const bool voided = m_withVoid && !entry.reprintOf && !entry.voidReason.isEmpty();
    optional(voided, kVoidColumn, entry.voidReason);
    optional(voided, QStringLiteral("voided_by"), entry.voidedBy);
    optional(voided, QStringLiteral("voided_at"), timeText(entry.voidedAt));
    const qint64 id = m_db.insertRow(kReceipts, columns, values);
    const QStringList lineColumns{QStringLiteral("receipt"), QStringLiteral("line"), QStringLiteral("name"),
                                  QStringLiteral("amount")};
    for (qsizetype i = 0; i < entry.items.size(); ++i)
        m_db.change(insertText(kLines, lineColumns),
                    {id, qint64(i + 1), entry.items[i].name, entry.items[i].amount});
    return id;
}

void Journal::setFate(qint64 id, ReceiptFate fate)
{
    if (m_db.change(QStringLiteral("UPDATE %1 SET fate = $1 WHERE id = $2").arg(kReceipts),
                    {storedFate(fate), id}) != 1)
        throw Failure(QStringLiteral("The journal holds no receipt %1").arg(id));
}

void Journal::setFateOf(const QString& key, ReceiptFate fate)
{
    ensureTables();
    if (!m_withKey ||
        m_db.change(QStringLiteral("UPDATE %1 SET fate = $1 WHERE %2 = $2").arg(kReceipts, kKeyColumn),
                    {storedFate(fate), key}) != 1)
        throw Failure(QStringLiteral("The journal holds no receipt %1").arg(key));
}

QList<JournalEntry> Journal::day(QDate day)
{
    if (!m_db.hasTable(kReceipts))
        return {};
    return withItems(QStringLiteral("r.printed_at >= $1 AND r.printed_at < $2"),
                     {dayStart(day), dayStart(day.addDays(1))}, QStringLiteral("r.printed_at, r.id"));
}

QList<JournalEntry> Journal::fees(QDate day)
{
    if (!m_db.hasTable(kReceipts))
        return {};
    // A reprint is always recorded after its first receipt: a printed first receipt is the fee, and a printed
    // reprint is only when the first did not print and no earlier reprint did. Only reprints are looked up
    // further (rare, and found by the first receipt's key or one scan), so a day stays a range read.
    const QString printed = storedFate(ReceiptFate::Printed);
    return entriesOf(m_db.readQuery(
        QStringLiteral(
            "SELECT %1 FROM %2 r WHERE printed_at >= $1 AND printed_at < $2 AND fate = $3 AND "
            "(reprint_of IS NULL OR (NOT EXISTS (SELECT 1 FROM %2 o WHERE o.id = r.reprint_of AND "
            "o.fate = $4) AND NOT EXISTS (SELECT 1 FROM %2 o WHERE o.reprint_of = r.reprint_of AND "
            "o.fate = $5 AND (o.printed_at < r.printed_at OR (o.printed_at = r.printed_at AND "
            "o.id < r.id))))) %3 ORDER BY printed_at, id")
            .arg(selected(), kReceipts,
                 readsVoids()
                     ? QStringLiteral("AND ") + kVoidOfFee.arg(kVoidColumn) + QStringLiteral(" IS NULL")
                     : QString()),
        {dayStart(day), dayStart(day.addDays(1)), printed, printed, printed}));
}

bool Journal::readsVoids()
{
    if (!m_voidsRead.has_value())
        m_voidsRead = columnNames().contains(kVoidColumn);
    return *m_voidsRead;
}

QString Journal::selected()
{
    if (!readsVoids())
        return kColumns + QStringLiteral(", NULL, NULL, NULL");
    return kColumns + QStringLiteral(", ") +
           QStringList{kVoidOfFee.arg(kVoidColumn), kVoidOfFee.arg(QStringLiteral("voided_by")),
                       kVoidOfFee.arg(QStringLiteral("voided_at"))}
               .join(QStringLiteral(", "));
}

void Journal::voidReceipt(qint64 id, const QString& reason, const QString& by, const QDateTime& at)
{
    if (reason.trimmed().isEmpty())
        throw Failure(QStringLiteral("提示：请写明作废的原因!"));
    ensureTables();
    if (!m_withVoid)
        throw Failure(QStringLiteral("提示：这个收费记录不能作废（数据库不让增加作废的栏目）!"));
    // The fee is voided: a reprint names its first receipt, which keeps the void for both.
    const JournalEntry chosen = entry(id);
    const qint64 fee = chosen.reprintOf ? chosen.reprintOf : chosen.id;
    if (m_db.change(QStringLiteral("UPDATE %1 SET void_reason = $1, voided_by = $2, voided_at = $3 "
                                   "WHERE id = $4 AND void_reason IS NULL")
                        .arg(kReceipts),
                    {reason.trimmed(), by, timeText(at), fee}) != 1)
        throw Failure(QStringLiteral("提示：这张小票已经作废了!"));
    m_voidsRead = true;
}

bool Journal::written()
{
    return m_db.hasTable(kReceipts);
}

bool Journal::anyWaiting()
{
    return m_db.hasTable(kReceipts) &&
           !m_db.readQuery(
                    QStringLiteral("SELECT 1 FROM %1 WHERE fate = $1 AND job <> 0 LIMIT 1").arg(kReceipts),
                    {storedFate(ReceiptFate::Waiting)})
                .rows.isEmpty();
}

QList<JournalEntry> Journal::awaiting(const QString& scheduler)
{
    if (!m_db.hasTable(kReceipts))
        return {};
    const QStringList present = columnNames();
    if (!present.contains(kSchedulerColumn))
        return {};
    // With its key, so that a fate learned while the server is away can be kept for it.
    const bool withKey = present.contains(kKeyColumn);
    const QueryResult rows = m_db.readQuery(
        QStringLiteral("SELECT %1, %2 FROM %3 r WHERE fate = $1 AND job <> 0 AND scheduler = $2 ORDER BY id")
            .arg(selected(), withKey ? kKeyColumn : QStringLiteral("NULL"), kReceipts),
        {storedFate(ReceiptFate::Waiting), scheduler});
    QList<JournalEntry> entries = entriesOf(rows);
    for (qsizetype i = 0; i < entries.size(); ++i)
        entries[i].key = rows.rows.at(i).values.last().toString();
    return entries;
}

QList<JournalEntry> Journal::search(const QString& student)
{
    if (!m_db.hasTable(kReceipts))
        return {};
    return withItems(QStringLiteral("LOWER(r.student) LIKE LOWER($1) ESCAPE '\\'"), {containing(student)},
                     QStringLiteral("r.printed_at DESC, r.id DESC"));
}

QList<JournalEntry> Journal::between(QDate first, QDate last)
{
    if (!m_db.hasTable(kReceipts))
        return {};
    return withItems(QStringLiteral("r.printed_at >= $1 AND r.printed_at < $2"),
                     {dayStart(first), dayStart(last.addDays(1))}, QStringLiteral("r.printed_at, r.id"));
}

QList<JournalEntry> Journal::withItems(const QString& condition, const QVector<QVariant>& parameters,
                                       const QString& order)
{
    // One statement, so the receipts and their lines come from one snapshot: a receipt recorded meanwhile is
    // either whole or absent.
    const QueryResult rows = m_db.readQuery(
        QStringLiteral("SELECT %1, l.name, l.amount FROM %2 r LEFT JOIN %3 l ON l.receipt = r.id WHERE %4 "
                       "ORDER BY %5, l.line")
            .arg(selected(), kReceipts, kLines, condition, order),
        parameters);
    const qsizetype nameAt = kEntryColumns;
    QList<JournalEntry> entries;
    for (const StoredRow& row : rows.rows) {
        if (entries.isEmpty() || entries.last().id != row.values[0].toLongLong())
            entries.append(entryOf(row));
        if (!row.values[nameAt].isNull())
            entries.last().items.append({row.values[nameAt].toString(), row.values[nameAt + 1].toString()});
    }
    return entries;
}

int Journal::copyFrom(Journal& other)
{
    ensureTables();
    if (!m_db.readQuery(QStringLiteral("SELECT id FROM %1 LIMIT 1").arg(kReceipts)).rows.isEmpty())
        throw Failure(QStringLiteral("The fee journal already holds receipts; nothing was copied"));
    if (!other.m_db.hasTable(kReceipts))
        return 0;
    QHash<qint64, qint64> newId;
    const QList<JournalEntry> entries = other.withItems(QStringLiteral("1 = 1"), {}, QStringLiteral("r.id"));
    for (JournalEntry entry : entries) {
        entry.reprintOf = newId.value(entry.reprintOf);
        newId.insert(entry.id, insert(entry));
    }
    return int(entries.size());
}

JournalEntry Journal::entry(qint64 id)
{
    const QueryResult found =
        m_db.hasTable(kReceipts)
            ? m_db.readQuery(QStringLiteral("SELECT %1 FROM %2 r WHERE id = $1").arg(selected(), kReceipts),
                             {id})
            : QueryResult{};
    if (found.rows.isEmpty())
        throw Failure(QStringLiteral("The journal holds no receipt %1").arg(id));
    JournalEntry entry = entryOf(found.rows.first());
    const QueryResult lines = m_db.readQuery(
        QStringLiteral("SELECT name, amount FROM %1 WHERE receipt = $1 ORDER BY line").arg(kLines), {id});
    for (const StoredRow& line : lines.rows)
        entry.items.append({line.values[0].toString(), line.values[1].toString()});
    return entry;
}

namespace {
// An amount as written on the receipt, with "." as its separator.
QString plainAmount(QString printed, const QString& decimalSeparator)
{
    if (!decimalSeparator.isEmpty())
        printed.replace(decimalSeparator, QStringLiteral("."));
    return printed;
}
} // namespace

QString totalCheck(const JournalEntry& entry)
{
    // A receipt refused at the click holds only the lines drawn before the refusal, if any.
    if (entry.job == 0)
        return {};
    DecimalSum total;
    DecimalSum lines;
    if (!total.add(plainAmount(entry.fields.total, entry.decimalSeparator)))
        return {}; // not an amount: the day's total lists it apart
    for (const ReceiptItem& item : entry.items) {
        if (!lines.add(plainAmount(item.amount, entry.decimalSeparator)))
            return {};
    }
    return total.text(QStringLiteral(".")) == lines.text(QStringLiteral("."))
               ? QString()
               : QStringLiteral("合计与收费项目不符");
}

DayTotal printedTotal(const QList<JournalEntry>& entries, const QString& decimalSeparator)
{
    DayTotal total;
    DecimalSum sum;
    for (const JournalEntry& entry : entries) {
        if (entry.fate != ReceiptFate::Printed)
            continue;
        if (sum.add(plainAmount(entry.fields.total, entry.decimalSeparator)))
            ++total.count;
        else
            total.uncounted.append(entry);
    }
    total.total = sum.text(decimalSeparator);
    return total;
}
