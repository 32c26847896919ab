#pragma once

#include "journal/JournalEntry.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

// What a record of the journal says: a receipt was recorded (with its lines), handed to a print system (its
// queue and job), the fate of a receipt was learned, a fee was voided, a spoiled copy alone was voided (the
// fee stands), an earlier journal was carried over into this form, or a day was closed.
enum class RecordKind
{
    Receipt,
    Fate,
    Void,
    CarriedOver,
    HandedOver,
    VoidCopy,
    Closing,
};

// One record of a desk's series: the journal is only ever added to, and what a receipt is now is read from
// its records. Each record has its place in its desk's series and a SHA-256 over its canonical content and
// the hash of the record before it, so that a record changed, removed, added or moved afterwards shows. The
// place itself is not sealed: the order is, by the chain, so that two records swapped show as moved.
struct JournalRecord
{
    RecordKind kind = RecordKind::Receipt;
    QString desk;  // the series: the desk's id, made once at random
    qint64 seq = 0; // its place in the series, from 1; 0 until chained
    QDateTime at;  // the instant, in UTC
    int offset = 0; // the desk's offset from UTC then, in seconds
    QDate day;     // the desk's local date then: the day the record belongs to, never recomputed
    QString login; // the person at the desk (the login name)
    QString hash;  // lower-case hex; empty until chained
    QString previous; // the hash of the record it was chained after; empty for the first of a series

    JournalEntry receipt; // Receipt: the receipt with its lines; HandedOver: its printer, job and scheduler
    QString about; // Fate, Void, VoidCopy, HandedOver: the key of the receipt (for a void, the fee's first);
                   // Closing: the closing's key (closingKey())
    ReceiptFate fate = ReceiptFate::Waiting; // Fate
    QString text; // Void, VoidCopy: the reason; CarriedOver: what was carried over; Closing: the closing
    qint64 closingNumber = 0; // Closing: its number, consecutive in the database

    // The desk's wall-clock time of the record.
    QDateTime localTime() const { return at.toOffsetFromUtc(offset); }
    // Sets at, offset and day from a time of the desk's clock.
    void setTime(const QDateTime& deskTime);
};

// One column of a record as stored in its table, and as the outbox and the canonical form name it.
struct RecordField
{
    QLatin1String name;
    QVariant (*get)(const JournalRecord&);
    void (*set)(JournalRecord&, const QVariant&);
    bool sealed; // part of the canonical content the hash covers
    QLatin1String type; // its declaration in the table, alike on both engines
};

// The columns of a receipt record (table receipt_journal) and of every other record (receipt_journal_events),
// in canonical order; both begin with the series' own columns. The one description of a record for the
// tables, the insert, the read, the outbox, the copy and the server's checked call.
const QList<RecordField>& receiptFields();
const QList<RecordField>& eventFields();
const QList<RecordField>& fieldsOf(RecordKind kind);

QString kindWord(RecordKind kind);
// The key a day's closing is recorded under (and its printing, as a fate of that key).
QString closingKey(QDate day);
RecordKind kindOfWord(const QString& word);

// The hash of the record chained after the previous record's hash (empty for the first of a series): SHA-256
// over canonicalContent(), in lower-case hex.
QString recordHash(const JournalRecord& record, const QString& previousHash);
// "prev=<previous hash>\nkind=<kind>\n", then "<column>=<value>\n" for every sealed column in order, then
// "line=<name>\t<amount>\n" for each item line of a receipt; values as text (null as empty), with "\",
// line feed and tab escaped as "\\", "\n" and "\t". UTF-8.
QByteArray canonicalContent(const JournalRecord& record, const QString& previousHash);

// Gives the record its place and hash after the head of its series (place 0 and no hash for a new series).
void chainAfter(JournalRecord& record, qint64 headSeq, const QString& headHash);
// The record of a receipt as the desk records it: its time and login, its key (a new one when it has none).
JournalRecord receiptRecord(const JournalEntry& entry);

// The record as the outbox keeps it, and back.
QByteArray recordJson(const JournalRecord& record);
JournalRecord recordOfJson(const QByteArray& json);

// The form of a stored UTC instant: sortable text, alike on both engines.
QString utcText(const QDateTime& at);
QDateTime utcOfText(const QString& text);
