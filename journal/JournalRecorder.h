#pragma once

#include "journal/Journal.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <functional>

class Connection;
class ReceiptItemSource;
class ReceiptPrinter;

// Prints receipts through the one print path and records each in the journal with its fate, updated as the
// printer learns it. The journal never stands in the way of a print: a receipt is recorded after its job is
// handed over (or refused), and a journal that cannot be written is told once, through journalFailed(),
// until a write succeeds again.
class JournalRecorder : public QObject
{
    Q_OBJECT

public:
    JournalRecorder(ReceiptPrinter* printer, Connection* connection, std::function<QDateTime()> clock,
                    QObject* parent = nullptr);

    // Writes only while this says the window opened the database and read it: a file that could not be
    // read (damaged, missing) is never written into, and its box, already shown, is the only one.
    void setWritable(std::function<bool()> writable) { m_writable = std::move(writable); }

    // Prints as ReceiptPrinter::print() does, throwing its failure after recording the refused receipt.
    void print(const ReceiptFields& fields, ReceiptItemSource& items);
    // Prints a receipt of the journal again exactly as it was printed, recorded as a reprint of the first
    // receipt (a reprint of a reprint names the first too).
    void reprint(const JournalEntry& printed);
    // Whether the receipt was handed to a printer whole, so that the journal holds every line of it.
    static bool canReprint(const JournalEntry& entry) { return entry.job != 0; }
    // Asks again about every receipt the journal holds as waiting for a job of this desk's print system (one
    // left by an earlier run, or by the other program), and writes its fate once the print system tells it.
    // Done soon after the start and then every little while.
    void followWaiting();

signals:
    // The journal could not be written; the message says why.
    void journalFailed(const QString& message);
    // A receipt was recorded or its fate changed.
    void recorded(qint64 id);

private:
    // Prints the entry's receipt and records it with what the printer made of it.
    void submit(JournalEntry entry, ReceiptItemSource& items);
    void record(JournalEntry entry);
    void fateLearned(int job, ReceiptFate fate);
    // Makes the change; false when the journal could not be written (told once).
    bool write(const std::function<void(Journal&)>& change);

    ReceiptPrinter* m_printer;
    Connection* m_connection;
    std::function<QDateTime()> m_clock;
    QHash<int, qint64> m_entryOfJob; // the receipts whose jobs are watched
    QTimer* m_followTimer;
    bool m_failureTold = false;
    std::function<bool()> m_writable = [] { return true; };
};

// The text the clerk is told when the journal cannot be written, with the engine's reason.
QString journalFailureText(const QString& reason);
