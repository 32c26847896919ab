#pragma once

#include "journal/JournalEntry.h"
#include "journal/JournalRecord.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class Database;
struct QueryResult;

struct JournalUpgrade
{
    int from = 0;
    int to = 0;
};

// How one series of the journal stands: the records checked and its head, or the first record that breaks it.
struct SeriesCheck
{
    QString desk;
    qint64 checked = 0;  // the records found whole and in their place
    qint64 headSeq = 0;  // the last record checked
    QString headHash;    // its hash
    qint64 brokenAt = 0; // the number of the first record that breaks the series; 0 when none does
    QString how;         // what is wrong there, for the bursar

    bool broken() const { return brokenAt != 0; }
};

// The fee journal in the desk's database (file or server). It is only ever added to: a receipt with its lines,
// a fate learned, a void, each a record of the desk's series, chained by SHA-256 (JournalRecord); what a
// receipt is now is read from its records. The tables are made, or an older journal carried over into this
// form, when first used. Every call throws a Failure with the engine's text.
class Journal
{
public:
    // Writes into the series of the desk given, or, without one, into the database's own series (its id
    // kept in the database, made when first needed): a desk on its own file, or a tool run on a server.
    explicit Journal(Database& db, QString desk = {});

    // Makes the tables, or carries an earlier journal over into this form and upgrades older tables, now;
    // returns the version they were found at (0: not there) and the one they are at.
    JournalUpgrade make();
    // Who is at the desk (the login) and the desk's clock, for the records this journal adds.
    void setLogin(const QString& login) { m_login = login; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // The series this journal writes into.
    QString desk();

    // Adds the receipt with its item lines as one record, unless a receipt with its key is there already;
    // returns its id. Its time is the entry's.
    qint64 record(const JournalEntry& entry);
    // Adds a record of the receipt's fate learned now.
    void setFate(qint64 id, ReceiptFate fate);
    // The same for the receipt recorded with the key.
    void setFateOf(const QString& key, ReceiptFate fate);
    // Voids the receipt's fee (its first receipt and every copy) for good, or a reprint alone as a spoiled
    // copy (the fee stands), with a record of the reason, who (the login) and when. A fee voided already, a
    // copy voided already, or an original voided as a copy is refused. The receipts stay in the journal.
    void voidReceipt(qint64 id, const QString& reason, const QDateTime& at, VoidScope scope = VoidScope::Fee);
    // The record of such a void, checked as voidReceipt() checks it, not yet added.
    JournalRecord voidRecord(qint64 id, const QString& reason, const QDateTime& at, VoidScope scope);
    // Adds a record: one chained already (kept in a desk's outbox) as it is, stored once however often it
    // comes; one not chained yet after the head of its series (its desk's, or this journal's), which it is
    // given (its place, hash and, for a receipt, its number). Returns the receipt's id for a receipt, else 0.
    qint64 append(JournalRecord& record);
    // Adds the records in order, as append() does, each stored or refused for good by the database on its own
    // (on a server in one round trip); returns for each the reason it was refused, empty when it is stored.
    // Any other failure (the server away) is thrown, and none is stored.
    QStringList appendAll(const QList<JournalRecord>& records);
    // Whether this login may void fees and close days: on the desk's own file always; on a server the
    // bursar's login and the tables' owner.
    bool mayVoidAndClose();

    // Whether the journal was ever written in this database.
    bool written();
    // Whether any receipt of the last month handed to a print system still waits for its job's end.
    bool anyWaiting();
    // The receipts of this desk (and any carried over from an earlier journal) of the last month still waiting
    // for their job's end on that scheduler, oldest first, without their items.
    QList<JournalEntry> awaiting(const QString& scheduler);
    // A text that changes whenever a record is added to the journal (its records are only ever added), so
    // that a window showing part of it reads it again only then; empty for a journal never written. Counts
    // as well as the last ids, since another desk's record may be committed after one with a higher id.
    QString changeMark();
    // The receipts of one day (the desk's local day when each was recorded) in time order, with their items.
    // A journal never written is empty.
    QList<JournalEntry> day(QDate day);
    // The fees taken on one day, in time order, without their items: a receipt and its reprints are one fee,
    // taken by the first of them that printed, on that one's day; a void fee is none.
    QList<JournalEntry> fees(QDate day);
    // The receipts whose student contains the text, on every day, newest first, with their items.
    QList<JournalEntry> search(const QString& student);
    // The receipts from the first day to the last, both included, in time order, with their items.
    QList<JournalEntry> between(QDate first, QDate last);
    // The id of the receipt recorded with the key; 0 when there is none (or no key).
    qint64 idOf(const QString& key);
    // One receipt with its items; throws when there is none with the id.
    JournalEntry entry(qint64 id);
    // The receipt with the number as receiptNumber() writes it ("3F9A-000117"); throws when there is none, or
    // when the number is not one receipt's.
    JournalEntry entry(const QString& number);
    // Walks every series (or, with days, the part of each that holds records of those days) and checks each
    // record's hash against its content and the record before it.
    QList<SeriesCheck> verify(std::optional<QDate> first = {}, std::optional<QDate> last = {});
    // The last record of every series, unchecked.
    QList<SeriesCheck> heads();
    // How many receipts an earlier program wrote outside any series (no seal, no day): no figure counts them.
    qint64 outsideSeries();
    // From now on reads the receipts as the journal held them when its series' heads were the ones given (the
    // records added since unseen); no heads: as it holds them now.
    void readAsOf(const QList<SeriesCheck>& heads);
    // Adds the day's closing (a record of kind Closing under closingKey(), its time given, its text made for
    // its number) with the next closing number of
    // the database, unless the day was closed already; returns the day's closing as recorded: this one, or
    // the one made first (by this desk or another).
    JournalRecord recordClosing(QDate day, JournalRecord closing,
                                const std::function<QString(qint64)>& textFor);
    // The day's closing as recorded; none when the day was never closed.
    std::optional<JournalRecord> closingOf(QDate day);
    // The days of the receipts that records added between the two moments (each given by its series' heads
    // then) concern: receipts recorded, and receipts whose fate was learned or that were voided or handed
    // over (a fee's void, every copy of it too).
    QList<QDate> daysTouched(const QList<SeriesCheck>& since, const QList<SeriesCheck>& until);
    // The days from first to last that hold receipts.
    QList<QDate> receiptDays(QDate first, QDate last);
    // Every closing recorded, by number.
    QList<JournalRecord> closings();
    // Whether the day's closing was printed (a fate Printed recorded for its key), and recording that it was.
    bool closingPrinted(QDate day);
    void setClosingPrinted(QDate day);
    // The hash of the record at the place in the series; empty when there is none.
    QString hashAt(const QString& desk, qint64 seq);
    // Adds every record of the other journal as it is (its series, numbers and hashes), each receipt with
    // its lines and each reprint naming its first receipt by its new id; returns how many receipts. Refused,
    // adding nothing, when this journal holds records. Runs in the caller's transaction, so that a desk's
    // file moves over whole or not at all.
    int copyFrom(Journal& other);

private:
    // Makes the tables, or carries an older journal over; false when there is no journal to read. Learned
    // once for the open database, whichever journal over it asks first.
    bool prepared(bool toWrite);
    void carryOver(const QStringList& present);
    // Makes the receipts that meet the condition on the receipts table "r" (with their voids, when the table
    // holds the earlier form's void columns) the records of a new carried series, after a first record that
    // says what (its %1: how many), in the order they were recorded.
    void carryRows(const QString& condition, bool withVoids, const QString& what);
    // Carries receipts an earlier program wrote outside any series into a series of their own, when this login
    // may change the tables; otherwise leaves them to make-database.
    void carryOutside();
    // The version the tables are at (1: the chained form, before versions were recorded).
    int version();
    // Makes the other desks that would make or upgrade the tables wait until this transaction ends.
    void lockTheForm();
    // Runs the steps after the version given and records the journal's version as this program's.
    void upgradeFrom(int version);
    // Brings the tables to this program's version when they are older and this login may; false when they
    // are left as they are (only read), or thrown when a write needs them.
    bool upgraded(bool toWrite);
    // append() on a server: through its checked call, which chains a record not chained yet.
    qint64 appendChecked(JournalRecord& record);
    // The head of the desk's series: its last number and hash (0 and empty for a new series).
    std::pair<qint64, QString> head(const QString& desk);
    // Gives the record its number and hash after the head of its series.
    void chain(JournalRecord& record);
    qint64 insert(const JournalRecord& record);
    // The key of the receipt with the id; throws when there is none.
    QString keyOf(qint64 id);
    JournalRecord eventRecord(RecordKind kind, const QString& about, const QDateTime& at);
    // The receipts that meet the condition on the receipts table "r", in the order given, with their lines.
    QList<JournalEntry> withItems(const QString& condition, const QVector<QVariant>& parameters,
                                  const QString& order);
    // Every record of a series between two numbers, in the order of the series, receipts with their lines.
    QList<JournalRecord> series(const QString& desk, qint64 from, qint64 to);

    Database& m_db;
    QString m_desk;
    QString m_login;
    std::function<QDateTime()> m_clock;
    QString m_asOf; // readAsOf()'s heads as "CASE %1.desk WHEN ... END"; empty: everything
};

// The login name of the person at the desk.
QString deskLogin();
// A new desk's id: 32 random hex digits.
QString newDeskId();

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
// An amount as written on a receipt printed with the decimal separator, with "." as its separator.
QString plainAmount(QString printed, const QString& decimalSeparator);

// "合计与收费项目不符" for a receipt whose printed total is not the sum of its printed lines (the clerk did
// not compute it); empty when they agree, or when an amount is not a number or the receipt was never handed
// over whole (no job), and nothing can be said.
QString totalCheck(const JournalEntry& entry);
