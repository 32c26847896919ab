#include "journal/JournalRecorder.h"

#include "printing/ReceiptPrinter.h"
#include "receipt/ReceiptItems.h"
#include "store/Connection.h"
#include "text/Failure.h"
#include "text/FormatSettings.h"

namespace {
// The item lines as the receipt reads them, kept for the journal: what was printed, no more.
class ReadItems : public ReceiptItemSource
{
public:
    explicit ReadItems(ReceiptItemSource& items) : m_items(items) {}

    void first() override
    {
        m_read.clear();
        m_items.first();
    }
    bool eof() override { return m_items.eof(); }
    QString name() override
    {
        m_read.append(ReceiptItem{m_items.name(), QString()});
        return m_read.back().name;
    }
    QString amount() override
    {
        if (m_read.isEmpty())
            m_read.append(ReceiptItem{});
        m_read.back().amount = m_items.amount();
        return m_read.back().amount;
    }
    void next() override { m_items.next(); }

    const QList<ReceiptItem>& read() const { return m_read; }

private:
    ReceiptItemSource& m_items;
    QList<ReceiptItem> m_read;
};

ReceiptFate fateOf(JobEnd end)
{
    switch (end) {
    case JobEnd::Printed:
        return ReceiptFate::Printed;
    case JobEnd::Cancelled:
        return ReceiptFate::Cancelled;
    case JobEnd::NotPrinted:
        break;
    }
    return ReceiptFate::NotPrinted;
}
} // namespace

QString journalFailureText(const QString& reason)
{
    return QStringLiteral("提示：收费记录未能保存！\n") + reason;
}

namespace {
// How often the receipts left waiting are asked about again while the program runs.
constexpr int kFollowIntervalMs = 60000;
} // namespace

JournalRecorder::JournalRecorder(ReceiptPrinter* printer, Connection* connection,
                                 std::function<QDateTime()> clock, QObject* parent)
    : QObject(parent), m_printer(printer), m_connection(connection), m_clock(std::move(clock)),
      m_followTimer(new QTimer(this))
{
    connect(m_printer, &ReceiptPrinter::jobEnded, this,
            [this](int job, JobEnd end) { fateLearned(job, fateOf(end)); });
    connect(m_followTimer, &QTimer::timeout, this, &JournalRecorder::followWaiting);
    m_followTimer->start(kFollowIntervalMs);
    // Once the window is up and its database open.
    QTimer::singleShot(0, this, &JournalRecorder::followWaiting);
}

void JournalRecorder::followWaiting()
{
    QList<JournalEntry> waiting;
    try {
        m_connection->open();
        waiting = Journal(m_connection->database()).awaiting(m_printer->scheduler());
    } catch (const std::exception&) {
        return; // the journal's failures are told when it is written; this asks again later
    }
    for (const JournalEntry& entry : waiting) {
        if (m_entryOfJob.contains(entry.job))
            continue;
        m_entryOfJob.insert(entry.job, entry.id);
        m_printer->follow(entry.printer, entry.job);
    }
}

void JournalRecorder::print(const ReceiptFields& fields, ReceiptItemSource& items)
{
    JournalEntry entry;
    entry.fields = fields;
    entry.decimalSeparator = formatSettings().decimalSeparator;
    submit(entry, items);
}

void JournalRecorder::reprint(const JournalEntry& printed)
{
    if (!canReprint(printed))
        throw Failure(QStringLiteral("提示：这张小票没有交给打印机，不能重印!"));
    JournalEntry entry;
    entry.fields = printed.fields;
    // The amounts are the first receipt's texts, in its number form.
    entry.decimalSeparator = printed.decimalSeparator;
    entry.reprintOf = printed.reprintOf ? printed.reprintOf : printed.id;
    ReceiptItemList items(printed.items);
    submit(entry, items);
}

void JournalRecorder::submit(JournalEntry entry, ReceiptItemSource& items)
{
    // A click while another receipt is handed over is no receipt: refused, and not recorded.
    if (m_printer->busy())
        throw ReceiptPrinter::busyFailure();
    // The journal's time is to the second, as it is shown and exported.
    const QDateTime now = m_clock();
    entry.time = now.addMSecs(-now.time().msec());
    ReadItems read(items);
    SubmittedJob job;
    try {
        job = m_printer->print(entry.fields, read);
    } catch (const std::exception&) {
        entry.items = read.read();
        entry.printer = m_printer->lastQueue();
        entry.fate = ReceiptFate::NotPrinted;
        record(entry);
        throw;
    }
    entry.items = read.read();
    entry.printer = job.printer;
    entry.job = job.job;
    entry.scheduler = m_printer->scheduler();
    entry.fate = ReceiptFate::Waiting;
    record(entry);
}

void JournalRecorder::record(JournalEntry entry)
{
    const bool written = write([&](Journal& journal) {
        entry.id = journal.record(entry);
        if (entry.job != 0)
            m_entryOfJob.insert(entry.job, entry.id);
    });
    if (written)
        emit recorded(entry.id);
}

void JournalRecorder::fateLearned(int job, ReceiptFate fate)
{
    const qint64 id = m_entryOfJob.take(job);
    if (id == 0)
        return; // the receipt is not in the journal: its recording failed and was told
    if (write([&](Journal& journal) { journal.setFate(id, fate); }))
        emit recorded(id);
}

bool JournalRecorder::write(const std::function<void(Journal&)>& change)
{
    if (!m_writable())
        return false;
    try {
        // The window comes up without its database; the journal, like the lists, tries to connect again.
        m_connection->open();
        Journal journal(m_connection->database());
        change(journal);
        m_failureTold = false;
        return true;
    } catch (const std::exception& error) {
        if (!m_failureTold) {
            m_failureTold = true;
            emit journalFailed(journalFailureText(failureMessage(error)));
        }
        return false;
    }
}
