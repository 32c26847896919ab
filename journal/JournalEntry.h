#pragma once

#include "receipt/ReceiptComposition.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// What a void takes away: the fee (its first receipt and every copy), or a spoiled copy alone.
enum class VoidScope
{
    Fee,
    Copy,
};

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
    QDateTime time;           // when the desk submitted it, to the second, at the desk's offset from UTC
    QDate day;                // the desk's local date then, as recorded
    ReceiptFields fields;     // every text of the receipt as printed
    QList<ReceiptItem> items; // the item lines as printed; filled by entry() and between()
    QString decimalSeparator = QStringLiteral("."); // the one the amounts and the total were printed with
    QString printer;                                // the queue; empty when none answered
    int job = 0;                                    // the print system's job id; 0 when no job was created
    ReceiptFate fate = ReceiptFate::Waiting;
    qint64 reprintOf = 0; // the first receipt's id for a reprint; 0 for a receipt of the window
    QString reprintKey;   // the first receipt's key for a reprint: what the record seals
    QString scheduler;    // the print system that gave the job its id; written, not read back
    QString jobUuid;      // the job's uuid there: its id alone may name another job; empty when not told
    // The void of the receipt's fee, read with the receipt and with each of its reprints: why, by whom (the
    // login) and when; empty while the fee stands.
    QString voidReason;
    QString voidedBy;
    QDateTime voidedAt;
    // A reprint voided alone as a spoiled copy: why and by whom; its fee stands.
    QString copyVoidReason;
    QString copyVoidedBy;
    // The receipt's own key, made at the desk as it is recorded: written twice (a commit whose answer was
    // lost, a record forwarded from the desk's outbox), the receipt is stored once. Later records name it.
    QString key;
    // Its record: the desk's series, its place there, and who was at the desk.
    QString desk;
    qint64 seq = 0;
    QString login;
    // Its receipt number: consecutive among the receipts of its desk's series, given when it is recorded,
    // before it goes to the printer; whether it was printed on the receipt; and for a reprint the first
    // receipt's number, which the copy's mark prints.
    qint64 number = 0;
    bool numberPrinted = false;
    QString reprintNumber;
};

// The receipt's number as the paper, the slip and the export show it: the end of its desk's id and its place
// among the desk's receipts, e.g. "3F9A-000117"; empty for a receipt never recorded.
QString receiptNumber(const JournalEntry& entry);
// The parts of a receipt number as receiptNumber() writes it: the end of its desk's id (upper case) and its
// place; nothing when the text is not such a number.
std::optional<std::pair<QString, qint64>> receiptNumberParts(const QString& text);
// What the receipt printed on its feed lines: its number when the desk prints numbers, and for a reprint the
// mark that it is a copy, with the first receipt's number.
QStringList receiptMarks(const JournalEntry& entry);

