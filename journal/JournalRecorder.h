#pragma once

#include "journal/Journal.h"
#include "journal/JournalOutbox.h"
#include "journal/RetryBackOff.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class Connection;
class ReceiptItemSource;
class ReceiptPrinter;

// Prints receipts through the one print path and records each in the journal with its fate, updated as the
// printer learns it. The journal never stands in the way of a print: a receipt is recorded after its job is
// handed over (or refused), and a journal that cannot be written is told once, through journalFailed(),
// until a write succeeds again. A desk on a server that is away keeps what it could not write in its outbox
// (told once for the outage) and forwards it, in order, as soon as the server answers again.
class JournalRecorder : public QObject
{
    Q_OBJECT

public:
    JournalRecorder(ReceiptPrinter* printer, Connection* connection, std::function<QDateTime()> clock,
                    QObject* parent = nullptr);
    ~JournalRecorder() override;

    // Writes only while this says the window opened the database and read it: a file that could not be
    // read (damaged, missing) is never written into, and its box, already shown, is the only one.
    void setWritable(std::function<bool()> writable) { m_writable = std::move(writable); }
    // Whether each receipt prints its number (receipt.conf: [receipt] number=yes).
    void setPrintsNumbers(bool prints) { m_printsNumbers = prints; }

    // Prints as ReceiptPrinter::print() does, throwing its failure after recording the refused receipt.
    void print(const ReceiptFields& fields, ReceiptItemSource& items);
    // Prints a receipt of the journal again exactly as it was printed, recorded as a reprint of the first
    // receipt (a reprint of a reprint names the first too).
    void reprint(const JournalEntry& printed);
    // Whether the receipt was handed to a printer whole, so that the journal holds every line of it, and its
    // fee stands (a void fee is never printed again).
    static bool canReprint(const JournalEntry& entry) { return entry.job != 0 && entry.voidReason.isEmpty(); }
    // Asks again about every receipt the journal holds as waiting for a job of this desk's print system (one
    // left by an earlier run, or by the other program), and writes its fate once the print system tells it.
    // Done soon after the start and then every little while, after forwarding the outbox.
    void followWaiting();
    // Forwards the outbox of a server desk into the journal here and now; false while it cannot (the server
    // is away).
    bool forwardOutbox();
    // The records the server refused for good, set aside on a server desk with its reasons; none on a file.
    QList<JournalOutbox::SetAside> setAside();
    // Sends the records set aside again, once their cause is mended; what is still refused is set aside again
    // and told. Returns how many were sent.
    int sendSetAsideAgain();
    // When the desk's timers may try the server again; the window's own timers ask it too.
    RetryBackOff& serverBackOff() { return m_backOff; }
    // Voids the fee of the receipt with the id, or a spoiled copy alone (Journal::voidReceipt), as a record
    // of this desk's series, in the login's name. The same void by the same login found done already
    // (repeated after its answer was lost) is done. Throws the refusal, or, on a server desk whose server
    // went away after the check, that the void is kept on the desk until it can be forwarded.
    void voidFee(qint64 id, const QString& reason, VoidScope scope = VoidScope::Fee);

signals:
    // The journal could not be written; the message says why.
    void journalFailed(const QString& message);
    // A receipt was recorded or its fate changed.
    void recorded(qint64 id);

private:
    // Prints the entry's receipt and records it with what the printer made of it.
    void submit(JournalEntry entry, ReceiptItemSource& items);
    void fateLearned(int job, ReceiptFate fate);
    // A record of the receipt's fate learned now.
    JournalRecord fateRecord(const QString& key, ReceiptFate fate) const;
    // What became of a record the recorder kept.
    enum class Written
    {
        Stored, // in the journal
        Kept,   // in the server desk's outbox, to be forwarded
        Lost,   // neither; told
    };
    // Adds the record to the desk's series, which gives it its place (and a receipt its number): on a desk's
    // own file straight into the journal, on a server desk into its outbox.
    Written keep(JournalRecord& record);
    // Forwards what a server desk's outbox holds, telling once when it cannot, and tells that the receipt
    // with the key (none: nothing in particular) was recorded or changed.
    void deliver(const QString& key = {});
    // The journal of the desk's series on its connection.
    Journal journal();
    // The outbox of the server the connection goes to; null for a desk on its own file.
    JournalOutbox* outbox();
    // Forwards the outbox into the server's journal here and now and tells the clerk of records it set aside;
    // for the clerk's actions that need the journal as the server holds it (a void).
    void forward(JournalOutbox& kept);
    // Forwards the outbox on the store thread without the window waiting, and tells afterwards what became
    // of it: the receipts with the keys recorded, records set aside, and, when asked to (a record was just
    // kept), the server away (kept on the desk) or the journal failing.
    void sendOutbox(const QString& key = {}, bool tellAway = false);
    // The outbox was forwarded: the server answers again, and records it set aside are told once.
    void outboxSent(const QList<JournalOutbox::SetAside>& aside);
    void tell(bool& told, const QString& message);
    // Runs the work once the database answers, unless a server did not answer lately (its back-off has not
    // passed): the timers never wait on a server that is away. Until then the outbox is forwarded by its
    // timer.
    void whenServerAnswers(std::function<void()> work);

    ReceiptPrinter* m_printer;
    Connection* m_connection;
    std::function<QDateTime()> m_clock;
    QHash<int, QString> m_keyOfJob; // the receipts whose jobs are watched, by key
    QTimer* m_followTimer;
    QTimer* m_forwardTimer; // runs while the outbox holds something
    RetryBackOff m_backOff;
    std::unique_ptr<JournalOutbox> m_outbox;
    bool m_failureTold = false;
    bool m_awayTold = false;
    qsizetype m_setAsideTold = 0; // how many records set aside the clerk was told of
    bool m_printsNumbers = false;
    bool m_forwarding = false; // the outbox is being forwarded here
    // The outbox as the store thread forwards it: a connection of its own to the same file, used only there.
    struct SendingOutbox
    {
        std::unique_ptr<JournalOutbox> outbox;
    };
    std::shared_ptr<SendingOutbox> m_sendingOutbox = std::make_shared<SendingOutbox>();
    bool m_sending = false;   // a send is on its way on the store thread
    bool m_sendAgain = false; // and another is to follow it
    bool m_tellAway = false;  // the next send tells when the server is away
    QStringList m_keysToTell; // receipts recorded or changed, told once the send has them on the server
    std::function<bool()> m_writable = [] { return true; };
};

// The receipt as it came out of the printer, and as a reprint prints it again: drawn by the print path from
// the texts the journal holds, at a 58 mm roll printer's dots.
QImage receiptPictureOf(const JournalEntry& entry);

// The text the clerk is told when the journal cannot be written, with the engine's reason.
QString journalFailureText(const QString& reason);
// The text the clerk is told once when the server is away and the receipts' records are kept on the desk.
QString serverAwayText();
// What the clerk is told of the records the server refused for good: how many, and the server's reasons.
QString setAsideText(const QList<JournalOutbox::SetAside>& aside);
