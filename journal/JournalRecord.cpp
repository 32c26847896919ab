/*
 * Defines how a journal record is laid out, sealed and carried. Two field lists, one for receipts
 * and one for every other kind, give each column its name, a getter, a setter, whether it is
 * sealed and its SQL type. canonicalContent() turns the sealed fields into text, recordHash()
 * hashes that text with SHA-256 together with the previous hash, and chainAfter() stores the
 * place, the previous hash and the hash on the record. recordJson() and recordOfJson() carry a
 * record through the same lists, and the receipt-number helpers build and parse the number printed
 * on receipts.
 */
#include "journal/JournalRecord.h"

#include "text/Failure.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

namespace {
// The ISO forms, which Qt reads and writes far faster than a format string: a check reads every record.
QString dayText(QDate day)
{
    // The ISO date, yyyy-MM-dd, also used in closing keys.
    return day.toString(Qt::ISODate);
}

// yyyy-MM-dd HH:mm:ss, the desk's wall clock.
QString localText(const QDateTime& time)
{
    // Qt's ISO text is the date, a T, the time to the second and then any offset. Its first 19
    // characters, with T made a space, have exactly kTimeForm's shape.
    return time.toString(Qt::ISODate).left(19).replace(u'T', u' ');
}

// Pairs a kind with the word stored for it.
struct KindName
{
    RecordKind kind;
    QLatin1String word;
};
// These words are stored and sealed. Changing one changes every new hash, and kindOfWord() then
// throws on a stored record that has the old word.
constexpr KindName kKinds[] = {
    {RecordKind::Receipt, QLatin1String("receipt")},
    {RecordKind::Fate, QLatin1String("fate")},
    {RecordKind::Void, QLatin1String("void")},
    {RecordKind::CarriedOver, QLatin1String("carried over")},
    {RecordKind::HandedOver, QLatin1String("handed over")},
    {RecordKind::VoidCopy, QLatin1String("void copy")},
    {RecordKind::Closing, QLatin1String("closing")},
};

// An empty text is stored as NULL, and NULL reads back as empty: the canonical form is the same either way.
QVariant orNull(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The series' own columns, first in both tables.
#define SERIES_FIELDS                                                                                        \
    RecordField{QLatin1String("desk"), [](const JournalRecord& r) { return QVariant(r.desk); },              \
                [](JournalRecord& r, const QVariant& v) { r.desk = v.toString(); }, true,                    \
                QLatin1String("TEXT NOT NULL")},                                                             \
        RecordField{QLatin1String("seq"), [](const JournalRecord& r) { return QVariant(r.seq); },            \
                    [](JournalRecord& r, const QVariant& v) { r.seq = v.toLongLong(); }, false,              \
                    QLatin1String("BIGINT NOT NULL")},                                                       \
        RecordField{QLatin1String("at_utc"), [](const JournalRecord& r) { return QVariant(utcText(r.at)); }, \
                    [](JournalRecord& r, const QVariant& v) { r.at = utcOfText(v.toString()); }, true,       \
                    QLatin1String("TEXT NOT NULL")},                                                         \
        RecordField{QLatin1String("utc_offset"), [](const JournalRecord& r) { return QVariant(r.offset); },  \
                    [](JournalRecord& r, const QVariant& v) { r.offset = v.toInt(); }, true,                 \
                    QLatin1String("INTEGER NOT NULL")},                                                      \
        RecordField{QLatin1String("day"), [](const JournalRecord& r) { return QVariant(dayText(r.day)); },   \
                    [](JournalRecord& r, const QVariant& v) {                                                \
                        r.day = QDate::fromString(v.toString(), Qt::ISODate);                                \
                    },                                                                                       \
                    true, QLatin1String("TEXT NOT NULL")},                                                   \
        RecordField{QLatin1String("login"), [](const JournalRecord& r) { return QVariant(r.login); },        \
                    [](JournalRecord& r, const QVariant& v) { r.login = v.toString(); }, true,               \
                    QLatin1String("TEXT NOT NULL")},                                                         \
        RecordField{QLatin1String("record_hash"), [](const JournalRecord& r) { return QVariant(r.hash); },   \
                    [](JournalRecord& r, const QVariant& v) { r.hash = v.toString(); }, false,               \
                    QLatin1String("TEXT NOT NULL")},                                                         \
        RecordField                                                                                          \
    {                                                                                                        \
        QLatin1String("prev_hash"), [](const JournalRecord& r) { return QVariant(r.previous); },             \
            [](JournalRecord& r, const QVariant& v) { r.previous = v.toString(); }, false,                   \
            QLatin1String("TEXT NOT NULL")                                                                   \
    }

// A receipt text stored as it is, an empty one as an empty text, in a NOT NULL column; it is
// sealed.
#define RECEIPT_TEXT(column, member)                                                                         \
    RecordField                                                                                              \
    {                                                                                                        \
        QLatin1String(column), [](const JournalRecord& r) { return QVariant(r.receipt.member); },            \
            [](JournalRecord& r, const QVariant& v) { r.receipt.member = v.toString(); }, true,              \
            QLatin1String("TEXT NOT NULL")                                                                   \
    }
// A text column that is NULL when empty: not every receipt has one.
#define RECEIPT_OPTIONAL_TEXT(column, member)                                                                \
    RecordField                                                                                              \
    {                                                                                                        \
        QLatin1String(column), [](const JournalRecord& r) { return orNull(r.receipt.member); },              \
            [](JournalRecord& r, const QVariant& v) { r.receipt.member = v.toString(); }, true,              \
            QLatin1String("TEXT")                                                                            \
    }
} // namespace

void JournalRecord::setTime(const QDateTime& deskTime)
{
    // at holds the instant in UTC, offset the desk's offset in seconds and day the desk's calendar
    // date. A time near midnight therefore keeps the desk's date rather than UTC's.
    at = deskTime.toUTC();
    offset = deskTime.offsetFromUtc();
    day = deskTime.date();
}

const QList<RecordField>& receiptFields()
{
    // Built once, on the first call. The order of the entries is both the column order and the
    // order of the seal lines, so reordering them or flipping a sealed flag changes the hash of
    // the same record.
    static const QList<RecordField> fields{
        SERIES_FIELDS,
        RecordField{QLatin1String("receipt_key"),
                    [](const JournalRecord& r) { return QVariant(r.receipt.key); },
                    [](JournalRecord& r, const QVariant& v) { r.receipt.key = v.toString(); }, true,
                    QLatin1String("TEXT NOT NULL")},
        // The desk's wall-clock time as text, as it was shown.
        RecordField{QLatin1String("printed_at"),
                    [](const JournalRecord& r) { return QVariant(localText(r.localTime())); },
                    [](JournalRecord&, const QVariant&) {}, true, QLatin1String("TEXT NOT NULL")},
        RECEIPT_TEXT("title", fields.title),
        RECEIPT_TEXT("student", fields.student),
        RECEIPT_TEXT("total", fields.total),
        RECEIPT_TEXT("remark1", fields.remark1),
        RECEIPT_TEXT("remark2", fields.remark2),
        RECEIPT_TEXT("date_text", fields.dateTime),
        RECEIPT_TEXT("payee", fields.payee),
        RECEIPT_TEXT("web_address", fields.webAddress),
        RECEIPT_TEXT("contact_number", fields.contactNumber),
        RECEIPT_TEXT("decimal_separator", decimalSeparator),
        RECEIPT_TEXT("printer", printer),
        RecordField{QLatin1String("job"),
                    [](const JournalRecord& r) { return QVariant(qint64(r.receipt.job)); },
                    [](JournalRecord& r, const QVariant& v) { r.receipt.job = v.toInt(); }, true,
                    QLatin1String("INTEGER NOT NULL")},
        RecordField{QLatin1String("fate"),
                    [](const JournalRecord& r) { return QVariant(storedFate(r.receipt.fate)); },
                    [](JournalRecord& r, const QVariant& v) { r.receipt.fate = fateOfStored(v.toString()); },
                    true, QLatin1String("TEXT NOT NULL")},
        RECEIPT_OPTIONAL_TEXT("reprint_key", reprintKey),
        RECEIPT_OPTIONAL_TEXT("scheduler", scheduler),
        RECEIPT_OPTIONAL_TEXT("job_uuid", jobUuid),
        RecordField{QLatin1String("receipt_no"),
                    [](const JournalRecord& r) { return QVariant(r.receipt.number); },
                    [](JournalRecord& r, const QVariant& v) { r.receipt.number = v.toLongLong(); }, true,
                    QLatin1String("BIGINT NOT NULL")},
        RecordField{QLatin1String("number_printed"),
                    [](const JournalRecord& r) { return QVariant(r.receipt.numberPrinted ? 1 : 0); },
                    [](JournalRecord& r, const QVariant& v) { r.receipt.numberPrinted = v.toInt() != 0; },
                    true, QLatin1String("INTEGER NOT NULL")},
        RECEIPT_TEXT("reprint_number", reprintNumber),
        // The first receipt's number in this database: a copy to another database numbers anew, so the seal
        // holds the first receipt's key instead.
        RecordField{QLatin1String("reprint_of"),
                    [](const JournalRecord& r) {
                        // A zero reprintOf, meaning a receipt of the window, is stored as NULL,
                        // and the setter reads NULL back as 0.
                        return r.receipt.reprintOf ? QVariant(r.receipt.reprintOf) : QVariant();
                    },
                    [](JournalRecord& r, const QVariant& v) { r.receipt.reprintOf = v.toLongLong(); }, false,
                    QLatin1String("BIGINT")},
    };
    return fields;
}

const QList<RecordField>& eventFields()
{
    // Event records of every kind share this list. Each kind-specific column is filled only for
    // its own kind and is NULL otherwise, and it is then sealed as an empty value.
    static const QList<RecordField> fields{
        SERIES_FIELDS,
        RecordField{QLatin1String("kind"), [](const JournalRecord& r) { return QVariant(kindWord(r.kind)); },
                    [](JournalRecord& r, const QVariant& v) { r.kind = kindOfWord(v.toString()); }, false,
                    QLatin1String("TEXT NOT NULL")},
        RecordField{QLatin1String("receipt_key"), [](const JournalRecord& r) { return orNull(r.about); },
                    [](JournalRecord& r, const QVariant& v) { r.about = v.toString(); }, true,
                    QLatin1String("TEXT")},
        RecordField{QLatin1String("fate"),
                    [](const JournalRecord& r) {
                        // Only a Fate record writes its fate here.
                        return r.kind == RecordKind::Fate ? QVariant(storedFate(r.fate)) : QVariant();
                    },
                    [](JournalRecord& r, const QVariant& v) { r.fate = fateOfStored(v.toString()); }, true,
                    QLatin1String("TEXT")},
        RecordField{QLatin1String("reason"), [](const JournalRecord& r) { return orNull(r.text); },
                    [](JournalRecord& r, const QVariant& v) { r.text = v.toString(); }, true,
                    QLatin1String("TEXT")},
        // A receipt handed to a print system: the queue (the one asked, when it was refused), the job and the
        // scheduler that holds it.
        RecordField{QLatin1String("printer"),
                    [](const JournalRecord& r) {
                        // Printer, job, scheduler and job uuid are written only for a handed-over
                        // record. For any other kind they are NULL, even when the receipt part is
                        // filled.
                        return r.kind == RecordKind::HandedOver ? QVariant(r.receipt.printer) : QVariant();
                    },
                    [](JournalRecord& r, const QVariant& v) { r.receipt.printer = v.toString(); }, true,
                    QLatin1String("TEXT")},
        RecordField{QLatin1String("job"),
                    [](const JournalRecord& r) {
                        return r.kind == RecordKind::HandedOver ? QVariant(qint64(r.receipt.job))
                                                                : QVariant();
                    },
                    [](JournalRecord& r, const QVariant& v) { r.receipt.job = v.toInt(); }, true,
                    QLatin1String("INTEGER")},
        RecordField{QLatin1String("scheduler"),
                    [](const JournalRecord& r) {
                        return r.kind == RecordKind::HandedOver ? orNull(r.receipt.scheduler) : QVariant();
                    },
                    [](JournalRecord& r, const QVariant& v) { r.receipt.scheduler = v.toString(); }, true,
                    QLatin1String("TEXT")},
        RecordField{QLatin1String("job_uuid"),
                    [](const JournalRecord& r) {
                        return r.kind == RecordKind::HandedOver ? orNull(r.receipt.jobUuid) : QVariant();
                    },
                    [](JournalRecord& r, const QVariant& v) { r.receipt.jobUuid = v.toString(); }, true,
                    QLatin1String("TEXT")},
        RecordField{QLatin1String("closing_no"),
                    [](const JournalRecord& r) {
                        // Only a closing record carries its number.
                        return r.kind == RecordKind::Closing ? QVariant(r.closingNumber) : QVariant();
                    },
                    [](JournalRecord& r, const QVariant& v) { r.closingNumber = v.toLongLong(); }, true,
                    QLatin1String("BIGINT")},
    };
    return fields;
}

const QList<RecordField>& fieldsOf(RecordKind kind)
{
    // Receipt gets the receipt list; every other kind, closing included, shares the event list.
    return kind == RecordKind::Receipt ? receiptFields() : eventFields();
}

QString kindWord(RecordKind kind)
{
    // A linear search over the table; a kind absent from it yields an empty word.
    for (const KindName& name : kKinds) {
        if (name.kind == kind)
            return name.word;
    }
    return {};
}

QString closingKey(QDate day)
{
    // The prefix followed by the ISO date, so the same day always gives the same key.
    return QStringLiteral("closing:") + dayText(day);
}

RecordKind kindOfWord(const QString& word)
{
    for (const KindName& name : kKinds) {
        if (word == name.word)
            return name.kind;
    }
    // A stored word not in kKinds stops the read with a Failure that names it.
    throw Failure(QStringLiteral("The journal holds a record of an unknown kind '%1'").arg(word));
}

QString utcText(const QDateTime& at)
{
    // The time is converted to UTC first, so the text ends in Z whatever zone it had, and texts of
    // the same instant compare equal.
    return at.toUTC().toString(Qt::ISODate);
}

QDateTime utcOfText(const QString& text)
{
    // Parses any ISO form, with an offset or Z, and returns the time in UTC, which makes it the
    // inverse of utcText().
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

namespace {
QString escaped(QString text)
{
    // Backslashes are doubled first so that the backslashes added for newline and tab are not
    // doubled again. After this no value holds a bare newline or tab, which in the content end a
    // line and split an item's name from its amount. A line break becomes a backslash and n, while
    // a typed backslash-n becomes two backslashes and n.
    return text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\t', QStringLiteral("\\t"));
}
} // namespace

QByteArray canonicalContent(const JournalRecord& record, const QString& previousHash)
{
    // The previous hash and the kind word come first, so the hash binds the record to the one
    // before it. kind gets its own line because the event list marks its kind column unsealed.
    QString text =
        QStringLiteral("prev=") + previousHash + QStringLiteral("\nkind=") + kindWord(record.kind) + u'\n';
    // Only sealed fields give a line, written as name=value, so seq, record_hash and prev_hash are
    // left out. Each value is its getter's text, so NULL and empty give the same line.
    for (const RecordField& field : fieldsOf(record.kind)) {
        if (field.sealed)
            text += field.name + u'=' + escaped(field.get(record).toString()) + u'\n';
    }
    if (record.kind == RecordKind::Receipt) {
        // The item lines follow the fields in the items' order: line=, the name, a tab, then the
        // amount.
        for (const ReceiptItem& item : record.receipt.items)
            text += QStringLiteral("line=") + escaped(item.name) + u'\t' + escaped(item.amount) + u'\n';
    }
    return text.toUtf8();
}

QString recordHash(const JournalRecord& record, const QString& previousHash)
{
    // The hash is lower-case hex, 64 characters long.
    return QString::fromLatin1(
        QCryptographicHash::hash(canonicalContent(record, previousHash), QCryptographicHash::Sha256).toHex());
}

QString receiptNumber(const JournalEntry& entry)
{
    // Number 0 means the receipt was never recorded.
    if (entry.number == 0)
        return {};
    // The last four characters of the desk id in upper case, a dash, then the number padded with
    // zeros to six digits. A longer number is not cut, so 1234567 keeps all seven digits.
    return entry.desk.right(4).toUpper() + u'-' +
           QStringLiteral("%1").arg(entry.number, 6, 10, QLatin1Char('0'));
}

std::optional<std::pair<QString, qint64>> receiptNumberParts(const QString& text)
{
    // Four hex digits, a dash, then one to eighteen digits. Eighteen digits always fit in qint64,
    // so toLongLong() cannot overflow.
    static const QRegularExpression form(QStringLiteral("^([0-9A-Fa-f]{4})-([0-9]{1,18})$"));
    // Surrounding spaces are ignored and the hex is upper-cased, so " 3f9a-117 " gives ("3F9A",
    // 117), the same parts as 3F9A-000117.
    const QRegularExpressionMatch parts = form.match(text.trimmed());
    if (!parts.hasMatch())
        return std::nullopt;
    return std::pair{parts.captured(1).toUpper(), parts.captured(2).toLongLong()};
}

QStringList receiptMarks(const JournalEntry& entry)
{
    QStringList marks;
    // The number mark comes first, and only when the number was printed.
    if (entry.numberPrinted)
        marks.append(QStringLiteral("小票号:") + receiptNumber(entry));
    // A receipt counts as a reprint by either its first receipt's id or that receipt's key, so one
    // that carries only the key still gets the copy mark.
    if (entry.reprintOf || !entry.reprintKey.isEmpty())
        marks.append(QStringLiteral("补打 · 原小票 ") + entry.reprintNumber);
    return marks;
}

void chainAfter(JournalRecord& record, qint64 headSeq, const QString& headHash)
{
    // The place is the head's plus one, and the hash covers the head's hash. Any sealed field
    // changed after this call leaves record.hash stale, so chaining must be the last step before a
    // record is stored.
    record.seq = headSeq + 1;
    record.previous = headHash;
    record.hash = recordHash(record, headHash);
}

JournalRecord receiptRecord(const JournalEntry& entry)
{
    JournalRecord record;
    // The entry's fields, items, number and key travel as the receipt part, and setTime() splits
    // its time into UTC, offset and day.
    record.receipt = entry;
    record.setTime(entry.time);
    record.login = entry.login;
    record.desk = entry.desk;
    // A key that is already set is kept, so recording the same entry again names the same receipt;
    // only a new receipt gets a fresh UUID.
    if (record.receipt.key.isEmpty())
        record.receipt.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return record;
}

QByteArray recordJson(const JournalRecord& record)
{
    // Every field of the kind's list goes in as text, numbers included and a NULL as an empty
    // text, so recordOfJson() can feed every setter the same way.
    QJsonObject object{{QStringLiteral("kind"), kindWord(record.kind)}};
    for (const RecordField& field : fieldsOf(record.kind))
        object.insert(field.name, field.get(record).toString());
    if (record.kind == RecordKind::Receipt) {
        QJsonArray items;
        for (const ReceiptItem& item : record.receipt.items)
            items.append(QJsonArray{item.name, item.amount});
        // The items go in as [name, amount] pairs, and only for receipts.
        object.insert(QStringLiteral("items"), items);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

JournalRecord recordOfJson(const QByteArray& json)
{
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    JournalRecord record;
    // The kind is read first because it chooses the field list; an unknown kind throws.
    record.kind = kindOfWord(object.value(QLatin1String("kind")).toString());
    for (const RecordField& field : fieldsOf(record.kind))
        field.set(record, object.value(field.name).toString());
    // Items are read whatever the kind, and a record without them gets none.
    for (const QJsonValue& item : object.value(QLatin1String("items")).toArray())
        record.receipt.items.append(
            ReceiptItem{item.toArray().at(0).toString(), item.toArray().at(1).toString()});
    return record;
}
