#include "journal/Journal.h"

#include "journal/DecimalSum.h"
#include "journal/ServerLedger.h"
#include "store/Database.h"
#include "store/StoreErrors.h"
#include "text/Failure.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <limits>
#include <pwd.h>
#include <unistd.h>

namespace {
const QString kReceipts = QStringLiteral("receipt_journal");
const QString kLines = QStringLiteral("receipt_journal_lines");
const QString kEvents = QStringLiteral("receipt_journal_events");
const QString kDesks = QStringLiteral("receipt_journal_desk");
const QString kVersion = QStringLiteral("receipt_journal_version");
const QString kLocalForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kDayForm = QStringLiteral("yyyy-MM-dd");
// The series an earlier journal is carried over into begins with this.
const QString kCarried = QStringLiteral("carried-");

// The columns of a record's table as the field list declares them.
QString declared(const QList<RecordField>& fields)
{
    QStringList columns;
    for (const RecordField& field : fields)
        columns.append(field.name + u' ' + field.type);
    return columns.join(QStringLiteral(", "));
}

// The tables of the journal as this program makes them, the records' from their field lists: each record
// names its series, its place there, its instant in UTC with the desk's offset and local day, the login, and
// its hash with the one it follows. One batch: one round trip to a server.
QString tablesText(const QString& key)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id %5, %6);"
                          "CREATE TABLE IF NOT EXISTS %2 (receipt BIGINT NOT NULL, line INTEGER NOT NULL, "
                          "name TEXT NOT NULL, amount TEXT NOT NULL, PRIMARY KEY (receipt, line));"
                          "CREATE TABLE IF NOT EXISTS %3 (id %5, %7);"
                          "CREATE TABLE IF NOT EXISTS %4 (desk TEXT NOT NULL);")
        .arg(kReceipts, kLines, kEvents, kDesks, key, declared(receiptFields()), declared(eventFields()));
}
const QString kIndexes =
    QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS receipt_journal_series ON %1 (desk, seq);"
                   "CREATE UNIQUE INDEX IF NOT EXISTS receipt_journal_key ON %1 (receipt_key);"
                   "CREATE INDEX IF NOT EXISTS receipt_journal_day ON %1 (day);"
                   "CREATE INDEX IF NOT EXISTS receipt_journal_reprint ON %1 (reprint_of);"
                   "CREATE UNIQUE INDEX IF NOT EXISTS receipt_journal_events_series ON %2 (desk, seq);"
                   "CREATE INDEX IF NOT EXISTS receipt_journal_events_receipt ON %2 (receipt_key);"
                   "CREATE INDEX IF NOT EXISTS receipt_journal_events_day ON %2 (day);"
                   // A day is closed once, and each closing has a number of its own, whichever desk made it.
                   "CREATE UNIQUE INDEX IF NOT EXISTS receipt_journal_closing_day ON %2 (receipt_key) WHERE "
                   "kind = 'closing';"
                   "CREATE UNIQUE INDEX IF NOT EXISTS receipt_journal_closing_no ON %2 (closing_no)");
// The journal's form by number: the chained form this program makes (or carries an earlier journal into) is
// 1; each later change is one step here, run once, in order, in the transaction that records the new number.
struct SchemaStep
{
    int version;
    void (*make)(Database& db);
};

// No row outside a series, and no record displaced: SQLite's REPLACE deletes the row it displaces without
// running the DELETE triggers, so an insert that would displace one is refused before it is made. On a server
// the checked call keeps the rules, and the desks' logins may not insert at all.
void keepRowsInTheirSeries(Database& db)
{
    if (db.isServer()) {
        db.execute(serverLedgerSql());
        for (const QString& table : {kReceipts, kEvents})
            db.execute(
                QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %1_in_a_series CHECK (desk IS NOT NULL AND "
                               "seq IS NOT NULL AND record_hash IS NOT NULL AND prev_hash IS NOT NULL AND "
                               "at_utc IS NOT NULL AND day IS NOT NULL) NOT VALID")
                    .arg(table));
        return;
    }
    const QString refuse =
        QStringLiteral("BEGIN SELECT RAISE(ABORT, 'the table %1 is only ever added to: %2'); END;");
    // What each table's unique indexes hold besides the row's id and its place in its series.
    const std::pair<QString, QString> unique[] = {
        {kReceipts, QStringLiteral("o.receipt_key = NEW.receipt_key")},
        {kEvents,
         QStringLiteral("(o.kind = 'closing' AND NEW.kind = 'closing' AND (o.receipt_key = NEW.receipt_key "
                        "OR o.closing_no = NEW.closing_no))")}};
    for (const auto& [table, alsoUnique] : unique) {
        db.execute(
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_in_a_series BEFORE INSERT ON %1 WHEN NEW.desk IS "
                           "NULL OR NEW.seq IS NULL OR NEW.record_hash IS NULL OR NEW.prev_hash IS NULL "
                           "OR NEW.at_utc IS NULL OR NEW.day IS NULL ")
                .arg(table) +
            refuse.arg(table, QStringLiteral("a record outside a series")));
        db.execute(QStringLiteral(
                       "CREATE TRIGGER IF NOT EXISTS %1_no_replace BEFORE INSERT ON %1 WHEN EXISTS "
                       "(SELECT 1 FROM %1 o WHERE o.id = NEW.id OR (o.desk = NEW.desk AND o.seq = NEW.seq) "
                       "OR %2) ")
                       .arg(table, alsoUnique) +
                   refuse.arg(table, QStringLiteral("no record is displaced")));
    }
    db.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_no_replace BEFORE INSERT ON %1 WHEN EXISTS "
                              "(SELECT 1 FROM %1 o WHERE o.receipt = NEW.receipt AND o.line = NEW.line) ")
                   .arg(kLines) +
               refuse.arg(kLines, QStringLiteral("no line is displaced")));
}

constexpr SchemaStep kSteps[] = {
    {2, keepRowsInTheirSeries},
};
constexpr int kJournalVersion = 2;

// How far back the receipts still waiting are looked for: a print system keeps a job's history for days, not
// months, and a day is an indexed range.
constexpr int kFollowDays = 31;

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

QString quoted(const QString& word)
{
    return u'\'' + word + u'\'';
}

// The condition that a record of the table alias was in the journal when the heads of an earlier moment
// (asOf: "CASE %1.desk WHEN ... END", each series' last place then) were its heads; always true without them.
QString seen(const QString& alias, const QString& asOf)
{
    return asOf.isEmpty() ? QStringLiteral("1 = 1")
                          : QStringLiteral("%1.seq <= %2")
                                .arg(alias, QString(asOf).replace(QStringLiteral("%1"), alias));
}

// What the receipt of the table alias is now: its last fate record, else the fate it was recorded with.
QString currentFate(const QString& alias, const QString& asOf)
{
    return QStringLiteral(
               "COALESCE((SELECT e.fate FROM receipt_journal_events e WHERE e.kind = 'fate' AND "
               "e.receipt_key = %1.receipt_key AND %2 ORDER BY e.at_utc DESC, e.seq DESC LIMIT 1), "
               "%1.fate)")
        .arg(alias, seen(QStringLiteral("e"), asOf));
}

// A column of the first void of the kind kept on the receipt key (an expression over the receipt "r"); NULL
// while there is none.
QString firstVoid(const QString& kind, const QString& key, const QString& column, const QString& asOf)
{
    return QStringLiteral("(SELECT v.%1 FROM receipt_journal_events v WHERE v.kind = '%2' AND "
                          "v.receipt_key = %3 AND %4 ORDER BY v.at_utc, v.seq LIMIT 1)")
        .arg(column, kind, key, seen(QStringLiteral("v"), asOf));
}

// A column of the void of the fee of receipt "r" (kept on its first receipt's key); NULL while it stands.
QString voidOfFee(const QString& column, const QString& asOf)
{
    return firstVoid(QStringLiteral("void"), QStringLiteral("COALESCE(r.reprint_key, r.receipt_key)"), column,
                     asOf);
}

// A column of the void of receipt "r" alone, a spoiled copy; NULL while it stands.
QString copyVoid(const QString& column, const QString& asOf)
{
    return firstVoid(QStringLiteral("void copy"), QStringLiteral("r.receipt_key"), column, asOf);
}

QStringList columnsOf(const QList<RecordField>& fields, const QString& alias = {})
{
    QStringList columns;
    for (const RecordField& field : fields)
        columns.append(alias.isEmpty() ? QString(field.name) : alias + u'.' + field.name);
    return columns;
}

// A column of the receipt "r" as handed over: its handed-over record's, else the receipt's own (recorded by
// an earlier journal, or by a tool, with its job).
QString handedOver(const QString& column, const QString& asOf = {})
{
    return QStringLiteral(
               "COALESCE((SELECT h.%1 FROM receipt_journal_events h WHERE h.kind = 'handed over' AND "
               "h.receipt_key = r.receipt_key AND %2 ORDER BY h.seq LIMIT 1), r.%1)")
        .arg(column, seen(QStringLiteral("h"), asOf));
}

// The columns entryOf() reads, over the receipts table "r": its id, the receipt's columns (the queue, job and
// scheduler as handed over), then what it is now (its fate, its fee's void).
QString selected(const QString& asOf)
{
    QStringList columns = columnsOf(receiptFields(), QStringLiteral("r"));
    for (const QString& column : {QStringLiteral("printer"), QStringLiteral("job"),
                                  QStringLiteral("scheduler"), QStringLiteral("job_uuid")})
        columns.replace(columns.indexOf(QStringLiteral("r.") + column),
                        handedOver(column, asOf) + QStringLiteral(" AS ") + column);
    // Each computed column named, so that the receipts can be read as a table of their own (withItems()).
    return QStringLiteral("r.id, ") + columns.join(QStringLiteral(", ")) + QStringLiteral(", ") +
           currentFate(QStringLiteral("r"), asOf) + QStringLiteral(" AS fate_now, ") +
           QStringList{voidOfFee(QStringLiteral("reason"), asOf) + QStringLiteral(" AS void_reason"),
                       voidOfFee(QStringLiteral("login"), asOf) + QStringLiteral(" AS void_login"),
                       voidOfFee(QStringLiteral("at_utc"), asOf) + QStringLiteral(" AS void_at"),
                       voidOfFee(QStringLiteral("utc_offset"), asOf) + QStringLiteral(" AS void_offset"),
                       copyVoid(QStringLiteral("reason"), asOf) + QStringLiteral(" AS copy_void_reason"),
                       copyVoid(QStringLiteral("login"), asOf) + QStringLiteral(" AS copy_void_login")}
               .join(QStringLiteral(", "));
}
const qsizetype kEntryColumns = 1 + receiptFields().size() + 7;

JournalRecord recordOf(const QList<RecordField>& fields, const QVector<QVariant>& values, qsizetype from)
{
    JournalRecord record;
    for (qsizetype i = 0; i < fields.size(); ++i)
        fields[i].set(record, values.at(from + i));
    return record;
}

JournalEntry entryOf(const StoredRow& row)
{
    const QVector<QVariant>& v = row.values;
    const JournalRecord record = recordOf(receiptFields(), v, 1);
    JournalEntry entry = record.receipt;
    entry.id = v[0].toLongLong();
    entry.time = record.localTime();
    entry.day = record.day;
    entry.desk = record.desk;
    entry.seq = record.seq;
    entry.login = record.login;
    const qsizetype now = 1 + receiptFields().size();
    entry.fate = fateOfStored(v[now].toString());
    entry.voidReason = v[now + 1].toString();
    entry.voidedBy = v[now + 2].toString();
    if (!v[now + 3].isNull())
        entry.voidedAt = utcOfText(v[now + 3].toString()).toOffsetFromUtc(v[now + 4].toInt());
    entry.copyVoidReason = v[now + 5].toString();
    entry.copyVoidedBy = v[now + 6].toString();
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

QString dayText(QDate day)
{
    return day.toString(kDayForm);
}

QString newKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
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

QString deskLogin()
{
    const passwd* user = ::getpwuid(::getuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(::getuid());
}

QString newDeskId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

Journal::Journal(Database& db, QString desk)
    : m_db(db), m_desk(std::move(desk)), m_login(deskLogin()),
      m_clock([] { return QDateTime::currentDateTime(); })
{
}

bool Journal::prepared(bool toWrite)
{
    if (m_db.knows(kReceipts))
        return true;
    if (!m_db.hasTable(kReceipts)) {
        if (!toWrite)
            return false;
        // Whole or not at all, one desk at a time: another desk, or a reader, never sees them half made.
        m_db.transaction([&] {
            lockTheForm();
            if (m_db.hasTable(kReceipts))
                return; // made meanwhile by another desk
            m_db.execute(tablesText(m_db.generatedKey()) + kIndexes.arg(kReceipts, kEvents));
            for (const QString& table : {kReceipts, kLines, kEvents})
                m_db.refuseChanges(table);
            upgradeFrom(1);
        });
    }
    QStringList present;
    for (const FieldDef& field :
         m_db.readQuery(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(kReceipts)).fields)
        present.append(field.name);
    if (!present.contains(QStringLiteral("record_hash")))
        carryOver(present);
    if (!upgraded(toWrite))
        return true; // read as it is; written only once upgraded
    // The desk's own file: its desk has every right, and asking costs no round trip.
    if (toWrite && !m_db.isServer())
        carryOutside();
    m_db.learn(kReceipts);
    return true;
}

JournalUpgrade Journal::make()
{
    JournalUpgrade upgrade;
    if (m_db.hasTable(kReceipts))
        upgrade.from = version();
    prepared(true);
    carryOutside();
    upgrade.to = std::max(kJournalVersion, upgrade.from);
    return upgrade;
}

void Journal::upgradeFrom(int version)
{
    for (const SchemaStep& step : kSteps) {
        if (step.version > version)
            step.make(m_db);
    }
    m_db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (version INTEGER NOT NULL)").arg(kVersion));
    m_db.change(QStringLiteral("DELETE FROM %1").arg(kVersion), {});
    m_db.change(QStringLiteral("INSERT INTO %1 (version) VALUES ($1)").arg(kVersion), {kJournalVersion});
}

void Journal::lockTheForm()
{
    // Two desks that find the tables missing or older would both make them: on a server the second waits
    // for the first's transaction and then finds them made.
    if (m_db.isServer())
        m_db.readQuery(QStringLiteral("SELECT pg_advisory_xact_lock(20261214)"));
}

int Journal::version()
{
    return m_db.hasTable(kVersion)
               ? m_db.readQuery(QStringLiteral("SELECT MAX(version) FROM %1").arg(kVersion))
                     .rows.first()
                     .values.first()
                     .toInt()
               : 1;
}

bool Journal::upgraded(bool toWrite)
{
    const int version = this->version();
    if (version > kJournalVersion) {
        if (toWrite)
            throw Failure(
                QStringLiteral("The fee journal's tables are of version %1, later than this program's %2: "
                               "install this program's new version")
                    .arg(version)
                    .arg(kJournalVersion));
        return false;
    }
    if (version == kJournalVersion)
        return true;
    try {
        m_db.transaction([&] {
            lockTheForm();
            if (const int now = this->version(); now < kJournalVersion)
                upgradeFrom(now);
        });
    } catch (const std::exception& error) {
        if (isServerAway(error))
            throw;
        if (!toWrite)
            return false;
        if (m_db.isServer())
            throw Failure(
                QStringLiteral(
                    "提示：数据库服务器上的收费记录表是旧版本的，请管理员先运行 make-database 升级。\n") +
                    failureMessage(error),
                QStringLiteral("EOleException"), QStringLiteral("42501"));
        throw;
    }
    return true;
}

void Journal::carryOver(const QStringList& present)
{
    // Once, whole or not at all: today's rows become the records of a series of their own, in the order they
    // were recorded, after a first record that says so; each void becomes a record after them.
    try {
        m_db.transaction([&] {
            lockTheForm();
            for (const FieldDef& field :
                 m_db.readQuery(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(kReceipts)).fields) {
                if (field.name == QLatin1String("record_hash"))
                    return; // carried over meanwhile by another desk
            }
            // The columns it lacks, empty in its rows until they are carried.
            for (const RecordField& field : receiptFields()) {
                if (!present.contains(field.name))
                    m_db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                     .arg(kReceipts, field.name,
                                          QString(field.type).remove(QStringLiteral(" NOT NULL"))));
            }
            m_db.execute(tablesText(m_db.generatedKey()));
            carryRows(QStringLiteral("1 = 1"), present.contains(QStringLiteral("void_reason")),
                      QStringLiteral("从旧的收费记录转入 %1 张小票，时间按转入时本机的时区读"));
            m_db.execute(kIndexes.arg(kReceipts, kEvents));
            for (const QString& table : {kReceipts, kLines, kEvents})
                m_db.refuseChanges(table);
        });
    } catch (const std::exception& error) {
        if (isServerAway(error))
            throw;
        throw Failure(QStringLiteral("The fee journal is in an earlier form and could not be carried over "
                                     "into this one (on a server, run make-database --server as the owner "
                                     "of the tables): %1")
                          .arg(failureMessage(error)));
    }
}

void Journal::carryRows(const QString& condition, bool withVoids, const QString& what)
{
    const QueryResult rows = m_db.readQuery(
        QStringLiteral(
            "SELECT r.id, r.printed_at, r.title, r.student, r.total, r.remark1, r.remark2, "
            "r.date_text, r.payee, r.web_address, r.contact_number, r.decimal_separator, "
            "r.printer, r.job, r.fate, r.reprint_of, r.scheduler, r.receipt_key, %3, "
            "l.name, l.amount FROM %1 r LEFT JOIN %2 l ON l.receipt = r.id "
            "WHERE %4 ORDER BY r.id, l.line")
            .arg(kReceipts, kLines,
                 withVoids ? QStringLiteral("r.void_reason, r.voided_by, r.voided_at")
                           : QStringLiteral("NULL, NULL, NULL"),
                 condition));
    struct Carried
    {
        qint64 id;
        JournalRecord record;
        qint64 reprintOf;
        QString voidReason, voidedBy, voidedAt;
    };
    QList<Carried> receipts;
    for (const StoredRow& row : rows.rows) {
        const QVector<QVariant>& v = row.values;
        if (receipts.isEmpty() || receipts.last().id != v[0].toLongLong()) {
            JournalRecord record;
            JournalEntry& e = record.receipt;
            // The earlier journal kept the desk's wall-clock time without its zone: it is read in
            // the zone of the desk that carries it over, and its day is the date it was filed under.
            record.setTime(QDateTime::fromString(v[1].toString(), kLocalForm));
            e.fields = {v[2].toString(), v[3].toString(), v[4].toString(),
                        v[5].toString(), v[6].toString(), v[7].toString(),
                        v[8].toString(), v[9].toString(), v[10].toString()};
            e.decimalSeparator = v[11].toString();
            e.printer = v[12].toString();
            e.job = v[13].toInt();
            e.fate = fateOfStored(v[14].toString());
            e.scheduler = v[16].toString();
            e.key = v[17].isNull() ? newKey() : v[17].toString();
            receipts.append(Carried{v[0].toLongLong(), record, v[15].toLongLong(), v[18].toString(),
                                    v[19].toString(), v[20].toString()});
        }
        if (!v[21].isNull())
            receipts.last().record.receipt.items.append({v[21].toString(), v[22].toString()});
    }
    QHash<qint64, QString> keyOfId;
    for (const Carried& carried : receipts)
        keyOfId.insert(carried.id, carried.record.receipt.key);

    const QString series = kCarried + newDeskId();
    JournalRecord first = eventRecord(RecordKind::CarriedOver, QString(), m_clock());
    first.desk = series;
    first.text = what.arg(receipts.size());
    chainAfter(first, 0, QString());
    insert(first);
    JournalRecord last = first;
    QHash<qint64, QString> numberOfId;
    qint64 number = 0;
    for (Carried& carried : receipts) {
        JournalRecord& record = carried.record;
        record.desk = series;
        record.receipt.desk = series;
        record.receipt.number = ++number;
        numberOfId.insert(carried.id, receiptNumber(record.receipt));
        record.receipt.reprintKey = keyOfId.value(carried.reprintOf);
        record.receipt.reprintNumber = numberOfId.value(carried.reprintOf);
        chainAfter(record, last.seq, last.hash);
        m_db.change(
            QStringLiteral("UPDATE %1 SET desk = $1, seq = $2, at_utc = $3, utc_offset = $4, "
                           "day = $5, login = $6, record_hash = $7, prev_hash = $8, "
                           "receipt_key = $9, reprint_key = $10, receipt_no = $11, "
                           "number_printed = 0, reprint_number = $12 WHERE id = $13")
                .arg(kReceipts),
            {record.desk, record.seq, utcText(record.at), record.offset, dayText(record.day),
             record.login, record.hash, record.previous, record.receipt.key,
             record.receipt.reprintKey.isEmpty() ? QVariant() : QVariant(record.receipt.reprintKey),
             record.receipt.number, record.receipt.reprintNumber, carried.id});
        last = record;
    }
    std::stable_sort(receipts.begin(), receipts.end(),
                     [](const Carried& a, const Carried& b) { return a.voidedAt < b.voidedAt; });
    for (const Carried& carried : receipts) {
        if (carried.voidReason.isEmpty())
            continue;
        JournalRecord voided = eventRecord(RecordKind::Void, carried.record.receipt.key,
                                           QDateTime::fromString(carried.voidedAt, kLocalForm));
        voided.desk = series;
        voided.login = carried.voidedBy;
        voided.text = carried.voidReason;
        chainAfter(voided, last.seq, last.hash);
        insert(voided);
        last = voided;
    }
}

void Journal::carryOutside()
{
    // Whole or not at all; the receipts' own rows are given their series' columns, so the owner lets them be
    // changed for this transaction alone.
    try {
        m_db.transaction([&] {
            lockTheForm();
            if (outsideSeries() == 0)
                return;
            QStringList present;
            for (const FieldDef& field :
                 m_db.readQuery(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(kReceipts)).fields)
                present.append(field.name);
            m_db.allowChanges(kReceipts);
            carryRows(QStringLiteral("r.desk IS NULL"), present.contains(QStringLiteral("void_reason")),
                      QStringLiteral("转入 %1 张旧版本的程序记下、不在任何记录链里的小票，时间按转入时本机的时区读"));
            m_db.refuseChanges(kReceipts);
        });
    } catch (const std::exception& error) {
        if (isServerAway(error))
            throw;
        // A login that may not change the tables leaves them to the owner's make-database; --verify and the
        // closing slip tell them meanwhile.
    }
}

QString Journal::desk()
{
    if (m_desk.isEmpty() && m_db.isServer()) {
        // A tool's or the bursar's records are chained by the server in the login's own series, made with the
        // first of them; none before.
        if (!prepared(false) || !m_db.knows(kReceipts))
            return {};
        return m_db
            .readQuery(QStringLiteral("SELECT MIN(desk) FROM receipt_journal_series_login WHERE sent_by = "
                                      "session_user AND chained_here"))
            .rows.first()
            .values.first()
            .toString();
    }
    if (m_desk.isEmpty()) {
        prepared(true);
        const auto own = [&] {
            return m_db.readQuery(QStringLiteral("SELECT MIN(desk) FROM %1").arg(kDesks))
                .rows.first()
                .values.first()
                .toString();
        };
        // Two first writers each add one; both take the least.
        m_desk = own();
        if (m_desk.isEmpty()) {
            m_db.change(QStringLiteral("INSERT INTO %1 (desk) VALUES ($1)").arg(kDesks), {newDeskId()});
            m_desk = own();
        }
    }
    return m_desk;
}

std::pair<qint64, QString> Journal::head(const QString& desk)
{
    std::pair<qint64, QString> last{0, QString()};
    for (const QString& table : {kReceipts, kEvents}) {
        const QueryResult found = m_db.readQuery(
            QStringLiteral("SELECT seq, record_hash FROM %1 WHERE desk = $1 ORDER BY seq DESC LIMIT 1")
                .arg(table),
            {desk});
        if (!found.rows.isEmpty() && found.rows.first().values[0].toLongLong() > last.first)
            last = {found.rows.first().values[0].toLongLong(), found.rows.first().values[1].toString()};
    }
    return last;
}

void Journal::chain(JournalRecord& record)
{
    if (record.desk.isEmpty())
        record.desk = desk();
    if (record.kind == RecordKind::Receipt) {
        const QueryResult last = m_db.readQuery(
            QStringLiteral("SELECT receipt_no FROM %1 WHERE desk = $1 ORDER BY seq DESC LIMIT 1")
                .arg(kReceipts),
            {record.desk});
        record.receipt.number = last.rows.isEmpty() ? 1 : last.rows.first().values.first().toLongLong() + 1;
    }
    const auto [seq, hash] = head(record.desk);
    chainAfter(record, seq, hash);
}

qint64 Journal::record(const JournalEntry& entry)
{
    JournalRecord record = receiptRecord(entry);
    if (record.login.isEmpty())
        record.login = m_login;
    if (entry.reprintOf && (entry.reprintKey.isEmpty() || entry.reprintNumber.isEmpty())) {
        const JournalEntry first = this->entry(entry.reprintOf);
        record.receipt.reprintKey = first.key;
        record.receipt.reprintNumber = receiptNumber(first);
    }
    return append(record);
}

qint64 Journal::append(JournalRecord& record)
{
    prepared(true);
    if (m_db.isServer())
        return appendChecked(record);
    const bool chained = !record.hash.isEmpty();
    const QString table = record.kind == RecordKind::Receipt ? kReceipts : kEvents;
    qint64 id = 0;
    // The record at its place in its series: stored already when a commit's answer was lost or a desk's
    // outbox forwards it again.
    const auto storedHash = [&] {
        if (record.seq == 0)
            return QString();
        const QueryResult found = m_db.readQuery(
            QStringLiteral("SELECT record_hash, id FROM %1 WHERE desk = $1 AND seq = $2").arg(table),
            {record.desk, record.seq});
        if (found.rows.isEmpty())
            return QString();
        if (record.kind == RecordKind::Receipt)
            id = found.rows.first().values[1].toLongLong();
        return found.rows.first().values[0].toString();
    };
    try {
        m_db.transaction(
            [&] {
                if (record.kind == RecordKind::Receipt && (id = idOf(record.receipt.key)) != 0)
                    return;
                if (!chained) {
                    chain(record);
                } else if (const QString stored = storedHash(); !stored.isEmpty()) {
                    if (stored != record.hash)
                        throw Failure(
                            QStringLiteral("The journal holds another record at %1 of the series %2")
                                .arg(record.seq)
                                .arg(record.desk));
                    return;
                }
                id = insert(record);
            },
            [&] { return !storedHash().isEmpty(); });
    } catch (const std::exception& error) {
        // A chained record stored meanwhile by another forwarder of the same outbox (the desk and the journal
        // window on one computer) is stored, not refused.
        if (!chained || !isDuplicateKey(error) || storedHash() != record.hash)
            throw;
    }
    return record.kind == RecordKind::Receipt ? id : 0;
}

qint64 Journal::appendChecked(JournalRecord& record)
{
    // A receipt recorded already (its key is the desk's) is not recorded twice.
    if (record.kind == RecordKind::Receipt && record.hash.isEmpty())
        if (const qint64 id = idOf(record.receipt.key))
            return id;
    if (record.desk.isEmpty())
        record.desk = m_desk;
    const AppendOutcome outcome = appendOnServer(m_db, {record}).first();
    if (!outcome.refused.isEmpty()) {
        // A statement the connection broke under is sent once more: the receipt it stored is the one asked
        // for.
        if (record.kind == RecordKind::Receipt && outcome.code == QLatin1String("23505"))
            if (const qint64 id = idOf(record.receipt.key))
                return id;
        throw Failure(outcome.refused, QStringLiteral("EOleException"), outcome.code);
    }
    record.desk = outcome.desk;
    record.seq = outcome.seq;
    record.hash = outcome.hash;
    if (record.kind == RecordKind::Receipt) {
        record.receipt.desk = outcome.desk;
        record.receipt.number = outcome.receiptNumber;
    }
    return record.kind == RecordKind::Receipt ? outcome.id : 0;
}

QStringList Journal::appendAll(const QList<JournalRecord>& records)
{
    QStringList refused;
    if (records.isEmpty())
        return refused;
    prepared(true);
    if (m_db.isServer()) {
        // One round trip for the whole batch.
        for (const AppendOutcome& outcome : appendOnServer(m_db, records))
            refused.append(outcome.refused);
        return refused;
    }
    for (JournalRecord record : records) {
        try {
            append(record);
            refused.append(QString());
        } catch (const std::exception& error) {
            if (!isRefusedForGood(error))
                throw;
            refused.append(failureMessage(error));
        }
    }
    return refused;
}

bool Journal::mayVoidAndClose()
{
    return !m_db.isServer() || !prepared(false) || mayVoidAndCloseOnServer(m_db);
}

qint64 Journal::insert(const JournalRecord& record)
{
    const QList<RecordField>& fields = fieldsOf(record.kind);
    QVector<QVariant> values;
    for (const RecordField& field : fields)
        values.append(field.get(record));
    if (record.kind != RecordKind::Receipt)
        return m_db.insertRow(kEvents, columnsOf(fields), values);
    // A reprint names its first receipt by that one's number in this database.
    if (!record.receipt.reprintKey.isEmpty()) {
        const qint64 first = idOf(record.receipt.reprintKey);
        values[columnsOf(fields).indexOf(QStringLiteral("reprint_of"))] =
            first ? QVariant(first) : QVariant();
    }
    const qint64 id = m_db.insertRow(kReceipts, columnsOf(fields), values);
    const QList<ReceiptItem>& items = record.receipt.items;
    if (items.isEmpty())
        return id;
    // Every line in one statement: on a server one round trip for the receipt's lines, however many.
    QString sql = insertText(kLines, {QStringLiteral("receipt"), QStringLiteral("line"),
                                      QStringLiteral("name"), QStringLiteral("amount")});
    QVector<QVariant> lines{id, qint64(1), items.first().name, items.first().amount};
    for (qsizetype i = 1; i < items.size(); ++i) {
        const qsizetype at = lines.size();
        sql += QStringLiteral(",($%1,$%2,$%3,$%4)").arg(at + 1).arg(at + 2).arg(at + 3).arg(at + 4);
        lines << id << qint64(i + 1) << items[i].name << items[i].amount;
    }
    m_db.change(sql, lines);
    return id;
}

qint64 Journal::idOf(const QString& key)
{
    if (key.isEmpty())
        return 0;
    const QueryResult found =
        m_db.readQuery(QStringLiteral("SELECT id FROM %1 WHERE receipt_key = $1").arg(kReceipts), {key});
    return found.rows.isEmpty() ? 0 : found.rows.first().values.first().toLongLong();
}

QString Journal::keyOf(qint64 id)
{
    const QueryResult found = prepared(false) ? m_db.readQuery(QStringLiteral("SELECT receipt_key FROM %1 "
                                                                              "WHERE id = $1")
                                                                   .arg(kReceipts),
                                                               {id})
                                              : QueryResult{};
    if (found.rows.isEmpty())
        throw Failure(QStringLiteral("The journal holds no receipt %1").arg(id));
    return found.rows.first().values.first().toString();
}

JournalRecord Journal::eventRecord(RecordKind kind, const QString& about, const QDateTime& at)
{
    JournalRecord record;
    record.kind = kind;
    record.about = about;
    record.setTime(at);
    record.login = m_login;
    return record;
}

void Journal::setFate(qint64 id, ReceiptFate fate)
{
    JournalRecord record = eventRecord(RecordKind::Fate, keyOf(id), m_clock());
    record.fate = fate;
    append(record);
}

void Journal::setFateOf(const QString& key, ReceiptFate fate)
{
    if (!prepared(false) || idOf(key) == 0)
        throw Failure(QStringLiteral("The journal holds no receipt %1").arg(key));
    JournalRecord record = eventRecord(RecordKind::Fate, key, m_clock());
    record.fate = fate;
    append(record);
}

JournalRecord Journal::voidRecord(qint64 id, const QString& reason, const QDateTime& at, VoidScope scope)
{
    if (reason.trimmed().isEmpty())
        throw Failure(QStringLiteral("提示：请写明作废的原因!"));
    const JournalEntry chosen = entry(id);
    if (!chosen.voidReason.isEmpty() || (scope == VoidScope::Copy && !chosen.copyVoidReason.isEmpty()))
        throw Failure(QStringLiteral("提示：这张小票已经作废了!"));
    if (scope == VoidScope::Copy && !chosen.reprintOf)
        throw Failure(QStringLiteral("提示：只有补打的小票才能单独作废，原来那张要作废就是作废这笔收费!"));
    // A fee's void names its first receipt, which every copy names too; a copy's void names the copy.
    JournalRecord record =
        scope == VoidScope::Copy
            ? eventRecord(RecordKind::VoidCopy, chosen.key, at)
            : eventRecord(RecordKind::Void, chosen.reprintKey.isEmpty() ? chosen.key : chosen.reprintKey, at);
    record.text = reason.trimmed();
    return record;
}

void Journal::voidReceipt(qint64 id, const QString& reason, const QDateTime& at, VoidScope scope)
{
    JournalRecord record = voidRecord(id, reason, at, scope);
    append(record);
}

QString Journal::changeMark()
{
    if (!prepared(false))
        return {};
    const QVector<QVariant> mark =
        m_db.readQuery(QStringLiteral("SELECT (SELECT count(*) FROM %1), (SELECT max(id) FROM %1), "
                                      "(SELECT count(*) FROM %2), (SELECT max(id) FROM %2)")
                           .arg(kReceipts, kEvents))
            .rows.first()
            .values;
    QStringList parts;
    for (const QVariant& part : mark)
        parts.append(part.toString());
    return parts.join(u'/');
}

QList<JournalEntry> Journal::day(QDate day)
{
    if (!prepared(false))
        return {};
    return withItems(QStringLiteral("r.day = $1 AND ") + seen(QStringLiteral("r"), m_asOf), {dayText(day)},
                     QStringLiteral("r.at_utc, r.id"));
}

QList<JournalEntry> Journal::fees(QDate day)
{
    if (!prepared(false))
        return {};
    // A reprint is always recorded after its first receipt: a printed first receipt is the fee, and a printed
    // reprint is only when the first did not print and no earlier reprint did. Only reprints are looked up
    // further (rare, and found by the first receipt's number), so a day stays a range read.
    const QString printed = quoted(storedFate(ReceiptFate::Printed));
    return entriesOf(m_db.readQuery(
        QStringLiteral(
            "SELECT %1 FROM %2 r WHERE r.day = $1 AND %7 AND %3 = %6 AND "
            "(r.reprint_of IS NULL OR (NOT EXISTS (SELECT 1 FROM %2 o WHERE o.id = r.reprint_of AND %4 = %6 "
            "AND %8) "
            "AND NOT EXISTS (SELECT 1 FROM %2 o WHERE o.reprint_of = r.reprint_of AND %4 = %6 AND %8 AND "
            "(o.at_utc < r.at_utc OR (o.at_utc = r.at_utc AND o.id < r.id))))) AND %5 IS NULL "
            "ORDER BY r.at_utc, r.id")
            .arg(selected(m_asOf), kReceipts, currentFate(QStringLiteral("r"), m_asOf),
                 currentFate(QStringLiteral("o"), m_asOf), voidOfFee(QStringLiteral("reason"), m_asOf),
                 printed, seen(QStringLiteral("r"), m_asOf), seen(QStringLiteral("o"), m_asOf)),
        {dayText(day)}));
}

bool Journal::written()
{
    return m_db.hasTable(kReceipts);
}

namespace {
// The receipts of the last days handed to a print system whose end is not known yet; $1 is the first day.
QString waitingCondition()
{
    return QStringLiteral("r.day >= $1 AND %1 <> 0 AND %2 = %3")
        .arg(handedOver(QStringLiteral("job")), currentFate(QStringLiteral("r"), {}),
             quoted(storedFate(ReceiptFate::Waiting)));
}
} // namespace

bool Journal::anyWaiting()
{
    return prepared(false) &&
           !m_db.readQuery(
                    QStringLiteral("SELECT 1 FROM %1 r WHERE %2 LIMIT 1").arg(kReceipts, waitingCondition()),
                    {dayText(m_clock().date().addDays(-kFollowDays))})
                .rows.isEmpty();
}

QList<JournalEntry> Journal::awaiting(const QString& scheduler)
{
    if (!prepared(false))
        return {};
    // This desk's own, and those of an earlier journal, whose desk was known by its print system alone.
    return entriesOf(m_db.readQuery(
        QStringLiteral("SELECT %1 FROM %2 r WHERE %3 AND %4 = $2 AND (r.desk = $3 OR r.desk LIKE $4) "
                       "ORDER BY r.id")
            .arg(selected(m_asOf), kReceipts, waitingCondition(), handedOver(QStringLiteral("scheduler"))),
        {dayText(m_clock().date().addDays(-kFollowDays)), scheduler, desk(), kCarried + u'%'}));
}

QList<JournalEntry> Journal::search(const QString& student)
{
    if (!prepared(false))
        return {};
    return withItems(QStringLiteral("LOWER(r.student) LIKE LOWER($1) ESCAPE '\\'"), {containing(student)},
                     QStringLiteral("r.at_utc DESC, r.id DESC"));
}

QList<JournalEntry> Journal::between(QDate first, QDate last)
{
    if (!prepared(false))
        return {};
    return withItems(QStringLiteral("r.day >= $1 AND r.day <= $2"), {dayText(first), dayText(last)},
                     QStringLiteral("r.at_utc, r.id"));
}

QList<JournalEntry> Journal::withItems(const QString& condition, const QVector<QVariant>& parameters,
                                       const QString& order)
{
    // One statement, so the receipts and their lines come from one snapshot: a receipt recorded meanwhile is
    // either whole or absent. What each receipt is now is worked out once per receipt, in a table of its own
    // (on a server MATERIALIZED: not folded into the join, which would work it out again for every line; the
    // file's SQLite does not know the word, and its reads are local).
    const QueryResult rows = m_db.readQuery(
        QStringLiteral("WITH r AS %6(SELECT %1 FROM %2 r WHERE %4) "
                       "SELECT r.*, l.name, l.amount FROM r LEFT JOIN %3 l ON l.receipt = r.id "
                       "ORDER BY %5, l.line")
            .arg(selected(m_asOf), kReceipts, kLines, condition, order,
                 m_db.isServer() ? QStringLiteral("MATERIALIZED ") : QString()),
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

JournalEntry Journal::entry(qint64 id)
{
    const QList<JournalEntry> found =
        prepared(false) ? withItems(QStringLiteral("r.id = $1"), {id}, QStringLiteral("r.id"))
                        : QList<JournalEntry>{};
    if (found.isEmpty())
        throw Failure(QStringLiteral("The journal holds no receipt %1").arg(id));
    return found.first();
}

JournalEntry Journal::entry(const QString& number)
{
    const auto parts = receiptNumberParts(number);
    if (!parts)
        throw Failure(QStringLiteral("'%1' is not a receipt number (like 3F9A-000117)").arg(number));
    const QList<JournalEntry> found =
        prepared(false)
            ? withItems(
                  QStringLiteral("r.receipt_no = $1 AND UPPER(SUBSTR(r.desk, LENGTH(r.desk) - 3)) = $2"),
                  {parts->second, parts->first}, QStringLiteral("r.id"))
            : QList<JournalEntry>{};
    if (found.isEmpty())
        throw Failure(QStringLiteral("The journal holds no receipt %1").arg(number));
    if (found.size() > 1)
        throw Failure(
            QStringLiteral("Receipts of %1 desks have the number %2").arg(found.size()).arg(number));
    return found.first();
}

QList<JournalRecord> Journal::series(const QString& desk, qint64 from, qint64 to)
{
    QList<JournalRecord> records;
    const QueryResult receipts = m_db.readQuery(
        QStringLiteral("SELECT %1, l.name, l.amount FROM %2 r LEFT JOIN %3 l ON l.receipt = r.id "
                       "WHERE r.desk = $1 AND r.seq >= $2 AND r.seq <= $3 ORDER BY r.seq, r.id, l.line")
            .arg(columnsOf(receiptFields(), QStringLiteral("r")).join(QStringLiteral(", ")), kReceipts,
                 kLines)
            .replace(QStringLiteral("r.desk, "), QStringLiteral("r.id, r.desk, ")),
        {desk, from, to});
    const qsizetype nameAt = 1 + receiptFields().size();
    qint64 lastId = 0;
    for (const StoredRow& row : receipts.rows) {
        if (records.isEmpty() || lastId != row.values[0].toLongLong()) {
            records.append(recordOf(receiptFields(), row.values, 1));
            lastId = row.values[0].toLongLong();
        }
        if (!row.values[nameAt].isNull())
            records.last().receipt.items.append(
                {row.values[nameAt].toString(), row.values[nameAt + 1].toString()});
    }
    const QueryResult events =
        m_db.readQuery(QStringLiteral("SELECT %1 FROM %2 WHERE desk = $1 AND seq >= $2 AND seq <= $3")
                           .arg(columnsOf(eventFields()).join(QStringLiteral(", ")), kEvents),
                       {desk, from, to});
    for (const StoredRow& row : events.rows)
        records.append(recordOf(eventFields(), row.values, 0));
    std::stable_sort(records.begin(), records.end(),
                     [](const JournalRecord& a, const JournalRecord& b) { return a.seq < b.seq; });
    return records;
}

namespace {
// Why the record at i does not follow the one before it, judged by the hash it says it follows.
QString brokenLink(const QList<JournalRecord>& records, qsizetype i, qsizetype& brokenIndex)
{
    const JournalRecord& record = records[i];
    qsizetype followed = -1;
    for (qsizetype j = 0; j < records.size(); ++j) {
        if (j != i && records[j].hash == record.previous)
            followed = j;
    }
    brokenIndex = i;
    if (followed > i)
        return QStringLiteral("reordered: it was made after record %1").arg(records[followed].seq);
    if (followed >= 0 && followed < i - 1) {
        brokenIndex = followed + 1;
        return QStringLiteral(
                   "inserted: it does not belong to the series (record %1 follows the one before it)")
            .arg(record.seq);
    }
    return QStringLiteral("missing: the record it was made after is gone");
}
} // namespace

QList<SeriesCheck> Journal::verify(std::optional<QDate> first, std::optional<QDate> last)
{
    if (!prepared(false))
        return {};
    const QString within = first ? QStringLiteral(" WHERE day >= $1 AND day <= $2") : QString();
    const QVector<QVariant> days =
        first ? QVector<QVariant>{dayText(*first), dayText(last.value_or(*first))} : QVector<QVariant>{};
    const QueryResult parts = m_db.readQuery(
        QStringLiteral("SELECT desk, MIN(seq), MAX(seq) FROM (SELECT desk, seq FROM %1%3 UNION ALL "
                       "SELECT desk, seq FROM %2%3) s GROUP BY desk ORDER BY desk")
            .arg(kReceipts, kEvents, within),
        days);
    QList<SeriesCheck> checks;
    for (const StoredRow& part : parts.rows) {
        SeriesCheck check;
        check.desk = part.values[0].toString();
        if (part.values[0].isNull()) {
            // Rows an earlier program wrote past the series: no seal covers them, and no figure shows them.
            check.brokenAt = 1;
            check.how = QStringLiteral("%1 receipts in no series").arg(outsideSeries());
            checks.append(check);
            continue;
        }
        const qint64 from = first ? part.values[1].toLongLong() : 1;
        const qint64 to = part.values[2].toLongLong();
        QString previous;
        if (from > 1) {
            const QList<JournalRecord> before = series(check.desk, from - 1, from - 1);
            previous = before.isEmpty() ? QString() : before.first().hash;
        }
        const QList<JournalRecord> records = series(check.desk, from, to);
        qint64 expected = from;
        // The receipt number before the first record checked: numbers run on without a gap or a repeat.
        qint64 lastNumber = -1;
        if (from == 1)
            lastNumber = 0;
        // Told only when the chain itself holds: a record inserted or cut is what breaks the numbers then.
        QString misnumbered;
        qint64 misnumberedAt = 0;
        for (qsizetype i = 0; i < records.size(); ++i) {
            const JournalRecord& record = records[i];
            if (record.seq > expected) {
                check.brokenAt = expected;
                check.how = expected + 1 == record.seq
                                ? QStringLiteral("missing: there is no record %1").arg(expected)
                                : QStringLiteral("missing: there are no records %1 to %2")
                                      .arg(expected)
                                      .arg(record.seq - 1);
                break;
            }
            if (record.seq < expected) {
                check.brokenAt = record.seq;
                check.how = QStringLiteral("inserted: a second record %1").arg(record.seq);
                break;
            }
            if (recordHash(record, record.previous) != record.hash) {
                check.brokenAt = record.seq;
                check.how = QStringLiteral("changed: its content does not match its hash");
                break;
            }
            if (record.previous != previous) {
                qsizetype at = i;
                check.how = brokenLink(records, i, at);
                check.brokenAt = records[at].seq;
                break;
            }
            if (record.kind == RecordKind::Receipt) {
                if (lastNumber >= 0 && record.receipt.number != lastNumber + 1 && misnumbered.isEmpty()) {
                    misnumberedAt = record.seq;
                    misnumbered = QStringLiteral("numbered: receipt number %1 follows %2")
                                      .arg(record.receipt.number)
                                      .arg(lastNumber);
                }
                lastNumber = record.receipt.number;
            }
            previous = record.hash;
            check.headSeq = record.seq;
            check.headHash = record.hash;
            ++check.checked;
            ++expected;
        }
        if (!check.broken() && !misnumbered.isEmpty()) {
            check.brokenAt = misnumberedAt;
            check.how = misnumbered;
        }
        checks.append(check);
    }
    // The closings are numbered across the database: 1, 2, 3 ... each once.
    if (!first) {
        qint64 expected = 1;
        for (const JournalRecord& closing : closings()) {
            if (closing.closingNumber != expected) {
                SeriesCheck numbers;
                numbers.desk = QStringLiteral("closings");
                numbers.brokenAt = closing.closingNumber;
                numbers.how = closing.closingNumber < expected
                                  ? QStringLiteral("numbered: a second closing %1").arg(closing.closingNumber)
                                  : QStringLiteral("numbered: closing %1 follows %2")
                                        .arg(closing.closingNumber)
                                        .arg(expected - 1);
                checks.append(numbers);
                break;
            }
            ++expected;
        }
    }
    return checks;
}

QList<SeriesCheck> Journal::heads()
{
    if (!prepared(false))
        return {};
    // Each table's own maximum per series, read off its (desk, seq) index; the greater of the two is the
    // head.
    const QueryResult parts = m_db.readQuery(
        QStringLiteral("SELECT desk, MAX(seq) FROM %1 WHERE desk IS NOT NULL GROUP BY desk UNION ALL "
                       "SELECT desk, MAX(seq) FROM %2 WHERE desk IS NOT NULL GROUP BY desk")
            .arg(kReceipts, kEvents));
    QMap<QString, qint64> last;
    for (const StoredRow& part : parts.rows) {
        qint64& seq = last[part.values[0].toString()];
        seq = std::max(seq, part.values[1].toLongLong());
    }
    QList<SeriesCheck> heads;
    for (auto series = last.cbegin(); series != last.cend(); ++series) {
        SeriesCheck head;
        head.desk = series.key();
        head.headSeq = series.value();
        head.headHash = hashAt(head.desk, head.headSeq);
        heads.append(head);
    }
    return heads;
}

qint64 Journal::outsideSeries()
{
    if (!prepared(false))
        return 0;
    return m_db.readQuery(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE desk IS NULL").arg(kReceipts))
        .rows.first()
        .values.first()
        .toLongLong();
}

namespace {
// The last place of each series at a moment, as seen() takes it.
QString headsThen(const QList<SeriesCheck>& heads)
{
    QString places = QStringLiteral("CASE %1.desk");
    for (const SeriesCheck& head : heads)
        places += QStringLiteral(" WHEN '%1' THEN %2")
                      .arg(QString(head.desk).replace(u'\'', QStringLiteral("''")))
                      .arg(head.headSeq);
    return places + QStringLiteral(" ELSE 0 END");
}
} // namespace

void Journal::readAsOf(const QList<SeriesCheck>& heads)
{
    m_asOf = heads.isEmpty() ? QString() : headsThen(heads);
}

QList<QDate> Journal::daysTouched(const QList<SeriesCheck>& since, const QList<SeriesCheck>& until)
{
    if (!prepared(false))
        return {};
    const QString before = headsThen(since);
    const QString after = headsThen(until);
    const auto added = [&](const QString& alias) {
        return QStringLiteral("(%1 AND NOT %2)").arg(seen(alias, after), seen(alias, before));
    };
    const QueryResult found = m_db.readQuery(
        QStringLiteral(
            "SELECT DISTINCT r.day FROM %1 r WHERE %3 OR r.receipt_key IN (SELECT e.receipt_key FROM "
            "%2 e WHERE %4) OR r.reprint_key IN (SELECT e.receipt_key FROM %2 e WHERE e.kind = 'void' "
            "AND %4) ORDER BY r.day")
            .arg(kReceipts, kEvents, added(QStringLiteral("r")), added(QStringLiteral("e"))));
    QList<QDate> days;
    for (const StoredRow& row : found.rows)
        days.append(QDate::fromString(row.values.first().toString(), Qt::ISODate));
    return days;
}

QList<QDate> Journal::receiptDays(QDate first, QDate last)
{
    if (!prepared(false))
        return {};
    const QueryResult found = m_db.readQuery(
        QStringLiteral("SELECT DISTINCT day FROM %1 WHERE day >= $1 AND day <= $2 ORDER BY day")
            .arg(kReceipts),
        {dayText(first), dayText(last)});
    QList<QDate> days;
    for (const StoredRow& row : found.rows)
        days.append(QDate::fromString(row.values.first().toString(), Qt::ISODate));
    return days;
}

JournalRecord Journal::recordClosing(QDate day, JournalRecord closing,
                                     const std::function<QString(qint64)>& textFor)
{
    prepared(true);
    if (const auto first = closingOf(day))
        return *first;
    closing.kind = RecordKind::Closing;
    closing.about = closingKey(day);
    if (closing.login.isEmpty())
        closing.login = m_login;
    // Another desk may close the day, or take the number, at the same moment: the day's closing is then
    // theirs, or the next number is tried.
    for (int attempt = 1;; ++attempt) {
        try {
            m_db.transaction(
                [&] {
                    const QueryResult last = m_db.readQuery(
                        QStringLiteral("SELECT MAX(closing_no) FROM %1 WHERE kind = 'closing'").arg(kEvents));
                    closing.closingNumber =
                        last.rows.isEmpty() ? 1 : last.rows.first().values.first().toLongLong() + 1;
                    closing.text = textFor(closing.closingNumber);
                    if (m_db.isServer()) {
                        appendChecked(closing);
                    } else {
                        chain(closing);
                        insert(closing);
                    }
                },
                [&] { return closingOf(day).has_value(); });
            break;
        } catch (const Failure&) {
            if (closingOf(day))
                break;
            if (attempt == 3)
                throw;
        }
    }
    // What is stored, whoever stored it.
    return *closingOf(day);
}

std::optional<JournalRecord> Journal::closingOf(QDate day)
{
    if (!prepared(false))
        return std::nullopt;
    const QueryResult found =
        m_db.readQuery(QStringLiteral("SELECT %1 FROM %2 WHERE kind = 'closing' AND receipt_key = $1")
                           .arg(columnsOf(eventFields()).join(QStringLiteral(", ")), kEvents),
                       {closingKey(day)});
    if (found.rows.isEmpty())
        return std::nullopt;
    return recordOf(eventFields(), found.rows.first().values, 0);
}

QList<JournalRecord> Journal::closings()
{
    if (!prepared(false))
        return {};
    const QueryResult found =
        m_db.readQuery(QStringLiteral("SELECT %1 FROM %2 WHERE kind = 'closing' ORDER BY closing_no")
                           .arg(columnsOf(eventFields()).join(QStringLiteral(", ")), kEvents));
    QList<JournalRecord> closings;
    for (const StoredRow& row : found.rows)
        closings.append(recordOf(eventFields(), row.values, 0));
    return closings;
}

bool Journal::closingPrinted(QDate day)
{
    return prepared(false) &&
           !m_db.readQuery(
                    QStringLiteral("SELECT 1 FROM %1 WHERE kind = 'fate' AND receipt_key = $1 AND fate = $2")
                        .arg(kEvents),
                    {closingKey(day), storedFate(ReceiptFate::Printed)})
                .rows.isEmpty();
}

void Journal::setClosingPrinted(QDate day)
{
    if (!closingOf(day))
        throw Failure(QStringLiteral("The day %1 was never closed").arg(day.toString(Qt::ISODate)));
    JournalRecord record = eventRecord(RecordKind::Fate, closingKey(day), m_clock());
    record.fate = ReceiptFate::Printed;
    append(record);
}

QString Journal::hashAt(const QString& desk, qint64 seq)
{
    for (const QString& table : {kReceipts, kEvents}) {
        const QueryResult found = m_db.readQuery(
            QStringLiteral("SELECT record_hash FROM %1 WHERE desk = $1 AND seq = $2").arg(table),
            {desk, seq});
        if (!found.rows.isEmpty())
            return found.rows.first().values.first().toString();
    }
    return {};
}

int Journal::copyFrom(Journal& other)
{
    prepared(true);
    if (!m_db.readQuery(QStringLiteral("SELECT id FROM %1 LIMIT 1").arg(kReceipts)).rows.isEmpty() ||
        !m_db.readQuery(QStringLiteral("SELECT id FROM %1 LIMIT 1").arg(kEvents)).rows.isEmpty())
        throw Failure(QStringLiteral("The fee journal already holds receipts; nothing was copied"));
    if (!other.prepared(false))
        return 0;
    // Every record as it is, in the order of the time it was made, so that the new numbers keep the order of
    // the receipts; a reprint after its first receipt, which it names by its number here.
    QList<JournalRecord> records;
    for (const SeriesCheck& part : other.verify())
        records.append(other.series(part.desk, 1, std::numeric_limits<qint64>::max()));
    std::stable_sort(records.begin(), records.end(),
                     [](const JournalRecord& a, const JournalRecord& b) { return a.at < b.at; });
    QSet<QString> copied;
    QList<JournalRecord> waiting;
    int receipts = 0;
    const auto copy = [&](const JournalRecord& record) {
        insert(record);
        copied.insert(record.receipt.key);
        receipts += record.kind == RecordKind::Receipt;
    };
    for (const JournalRecord& record : records) {
        if (record.kind == RecordKind::Receipt && !record.receipt.reprintKey.isEmpty() &&
            !copied.contains(record.receipt.reprintKey)) {
            waiting.append(record);
            continue;
        }
        copy(record);
        for (qsizetype i = 0; i < waiting.size();) {
            if (copied.contains(waiting[i].receipt.reprintKey))
                copy(waiting.takeAt(i));
            else
                ++i;
        }
    }
    for (const JournalRecord& record : waiting)
        copy(record);
    return receipts;
}

QString plainAmount(QString printed, const QString& decimalSeparator)
{
    if (!decimalSeparator.isEmpty())
        printed.replace(decimalSeparator, QStringLiteral("."));
    return printed;
}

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
