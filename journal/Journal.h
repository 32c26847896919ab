#pragma once

#include "receipt/ReceiptComposition.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class Database;

// What became of a receipt: waiting while its job is on its way (or its end could not be learned).
enum class ReceiptFate
{
    Waiting,
    Printed,
    NotPrinted,
    Cancelled,
};

// "已打印", "未打印", "等待中", "已取消".
QString fateText(ReceiptFate fate);
// The fate as stored: a word that does not change with the texts shown; and back (a word this program does
// not know is waiting: the journal cannot say the receipt printed).
QString storedFate(ReceiptFate fate);
ReceiptFate fateOfStored(const QString& stored);

// One receipt as the journal keeps it: every text as printed, so that a reprint is the same receipt.
struct JournalEntry
{
    qint64 id = 0;
    QDateTime time;           // when the desk submitted it, to the second
    ReceiptFields fields;     // every text of the receipt as printed
    QList<ReceiptItem> items; // the item lines as printed; filled by entry() and between()
    QString decimalSeparator = QStringLiteral("."); // the one the amounts and the total were printed with
    QString printer;                                // the queue; empty when none answered
    int job = 0;                                    // the print system's job id; 0 when no job was created
    ReceiptFate fate = ReceiptFate::Waiting;
    qint64 reprintOf = 0; // the first receipt's id for a reprint; 0 for a receipt of the window
    QString scheduler;    // the print system that gave the job its id; written, not read back
    // The void of the receipt's fee, read with the receipt and with each of its reprints: why, by whom and
    // when; empty while the fee stands.
    QString voidReason;
    QString voidedBy;
    QDateTime voidedAt;
    // The receipt's own key, made at the desk as it is recorded: written twice (a commit whose answer was
    // lost, a record forwarded from the desk's outbox), the receipt is stored once. Read back by awaiting().
    QString key;
};

// The fee journal in the desk's database (file or server), in tables of its own that are made when first
// written. Every call throws a Failure with the engine's text.
class Journal
{
public:
    explicit Journal(Database& db) : m_db(db) {}

    // Adds the receipt with its item lines in one transaction, unless a receipt with its key is there
    // already; returns its id.
    qint64 record(const JournalEntry& entry);
    void setFate(qint64 id, ReceiptFate fate);
    // The fate of the receipt recorded with the key.
    void setFateOf(const QString& key, ReceiptFate fate);
    // Voids the receipt's fee (its first receipt's, for a reprint) for good: the reason is required, and who
    // and when are kept with it. A fee voided already is refused. The receipts stay in the journal.
    void voidReceipt(qint64 id, const QString& reason, const QString& by, const QDateTime& at);

    // Whether the journal was ever written in this database.
    bool written();
    // Whether any receipt handed to a print system still waits for its job's end.
    bool anyWaiting();
    // The receipts still waiting for their job's end on that scheduler, oldest first, without their items.
    QList<JournalEntry> awaiting(const QString& scheduler);
    // The receipts of one day in time order, with their items. A journal never written is empty.
    QList<JournalEntry> day(QDate day);
    // The fees taken on one day, in time order, without their items: a receipt and its reprints are one fee,
    // taken by the first of them that printed, on that one's day; a void fee is none.
    QList<JournalEntry> fees(QDate day);
    // The receipts whose student contains the text, on every day, newest first, with their items.
    QList<JournalEntry> search(const QString& student);
    // The receipts from the first day to the last, both included, in time order, with their items.
    QList<JournalEntry> between(QDate first, QDate last);
    // One receipt with its items; throws when there is none with the id.
    JournalEntry entry(qint64 id);
    // Adds every receipt of the other journal with its lines, in the order recorded, each reprint naming its
    // first receipt by its new id; returns how many. Refused, adding nothing, when this journal holds
    // receipts. Runs in the caller's transaction, so that a desk's file moves over whole or not at all.
    int copyFrom(Journal& other);

private:
    void ensureTables();
    QStringList columnNames();
    // Whether the journal has the void's columns; asked once.
    bool readsVoids();
    // The columns entryOf() reads, over the receipts table "r".
    QString selected();
    // Runs a change of the tables; false when the desk may not make it.
    bool added(const QString& alteration);
    // The id of the receipt recorded with the key; 0 when there is none (or no key).
    qint64 idOf(const QString& key);
    qint64 insert(const JournalEntry& entry);
    // The receipts that meet the condition on the receipts table "r", in the order given, with their lines.
    QList<JournalEntry> withItems(const QString& condition, const QVector<QVariant>& parameters,
                                  const QString& order);

    Database& m_db;
    bool m_tablesMade = false;
    // False where the desk may not add the column to an older journal.
    bool m_withScheduler = true;
    bool m_withKey = true;
    bool m_withVoid = true;
    std::optional<bool> m_voidsRead;
};

// The printed receipts among the entries (a day's fees, Journal::fees): how many were added, the exact sum of
// their totals with the given decimal separator, and those whose total is not an amount (typed by hand as
// "1,500"), which are never taken for 0.
struct DayTotal
{
    int count = 0;
    QString total;
    QList<JournalEntry> uncounted;
};
DayTotal printedTotal(const QList<JournalEntry>& entries, const QString& decimalSeparator);

// "合计与收费项目不符" for a receipt whose printed total is not the sum of its printed lines (the clerk did
// not compute it); empty when they agree, or when an amount is not a number or the receipt was never handed
// over whole (no job), and nothing can be said.
QString totalCheck(const JournalEntry& entry);
