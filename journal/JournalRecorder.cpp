#include "journal/JournalRecorder.h"

#include "journal/JournalOutbox.h"
#include "printing/ReceiptPicture.h"
#include "printing/ReceiptPrinter.h"
#include "receipt/ReceiptItems.h"
#include "store/Connection.h"
#include "store/StoreErrors.h"
#include "text/Failure.h"
#include "text/FormatSettings.h"

#include <QUuid>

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

QImage receiptPictureOf(const JournalEntry& entry)
{
    ReceiptItemList items(entry.items);
    return receiptPicture(entry.fields, items);
}

QString journalFailureText(const QString& reason)
{
    return QStringLiteral("提示：收费记录未能保存！\n") + reason;
}

QString serverAwayText()
{
    return QStringLiteral("连接不上数据库服务器，收费记录先存在本机，恢复后自动补上");
}

namespace {
// How often the receipts left waiting are asked about again while the program runs.
constexpr int kFollowIntervalMs = 60000;
// How often a desk whose outbox holds records tries its server again: a connection attempt to a server
// that does not answer holds the window up to the connection's timeout, so not often.
constexpr int kForwardIntervalMs = 15000;
} // namespace

JournalRecorder::JournalRecorder(ReceiptPrinter* printer, Connection* connection,
                                 std::function<QDateTime()> clock, QObject* parent)
    : QObject(parent), m_printer(printer), m_connection(connection), m_clock(std::move(clock)),
      m_followTimer(new QTimer(this)), m_forwardTimer(new QTimer(this))
{
    connect(m_printer, &ReceiptPrinter::jobEnded, this,
            [this](int job, JobEnd end) { fateLearned(job, fateOf(end)); });
    connect(m_followTimer, &QTimer::timeout, this, &JournalRecorder::followWaiting);
    connect(m_forwardTimer, &QTimer::timeout, this, &JournalRecorder::forwardOutbox);
    m_forwardTimer->setInterval(kForwardIntervalMs);
    m_followTimer->start(kFollowIntervalMs);
    // Once the window is up and its database open.
    QTimer::singleShot(0, this, &JournalRecorder::followWaiting);
}

JournalRecorder::~JournalRecorder() = default;

JournalOutbox* JournalRecorder::outbox()
{
    const DatabaseTarget& target = m_connection->target();
    if (!target.isServer())
        return nullptr;
    const QString path = JournalOutbox::pathFor(target.server);
    if (!m_outbox || m_outbox->path() != path)
        m_outbox = std::make_unique<JournalOutbox>(path);
    return m_outbox.get();
}

Journal JournalRecorder::journal()
{
    // The window comes up without its database; the journal, like the lists, tries to connect again.
    m_connection->open();
    JournalOutbox* kept = outbox();
    Journal journal(m_connection->database(), kept ? kept->desk() : QString());
    journal.setClock(m_clock);
    return journal;
}

bool JournalRecorder::forwardOutbox()
{
    JournalOutbox* kept = outbox();
    try {
        if (!kept || kept->isEmpty())
            return true;
        if (!m_writable())
            return false;
        Journal journal = this->journal();
        kept->forward(journal);
        m_forwardTimer->stop();
        m_failureTold = false;
        m_awayTold = false;
        return true;
    } catch (const std::exception&) {
        // Told when the write was kept; tried again until the server takes it.
        m_forwardTimer->start();
        return false;
    }
}

void JournalRecorder::followWaiting()
{
    QList<JournalEntry> waiting;
    try {
        if (!forwardOutbox())
            return;
        Journal journal = this->journal();
        // The print system is asked who it is only when there is something to follow: a start does not load
        // it.
        if (journal.anyWaiting())
            waiting = journal.awaiting(m_printer->scheduler());
    } catch (const std::exception&) {
        return; // the journal's failures are told when it is written; this asks again later
    }
    for (const JournalEntry& entry : waiting) {
        if (m_keyOfJob.contains(entry.job))
            continue;
        m_keyOfJob.insert(entry.job, entry.key);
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
    if (!printed.voidReason.isEmpty())
        throw Failure(QStringLiteral("提示：这张小票已经作废，不能重印!"));
    if (!canReprint(printed))
        throw Failure(QStringLiteral("提示：这张小票没有交给打印机，不能重印!"));
    JournalEntry entry;
    entry.fields = printed.fields;
    // The amounts are the first receipt's texts, in its number form.
    entry.decimalSeparator = printed.decimalSeparator;
    entry.reprintOf = printed.reprintOf ? printed.reprintOf : printed.id;
    entry.reprintKey = printed.reprintKey.isEmpty() ? printed.key : printed.reprintKey;
    ReceiptItemList items(printed.items);
    submit(entry, items);
}

void JournalRecorder::voidFee(qint64 id, const QString& reason)
{
    Journal journal = this->journal();
    const JournalRecord record = journal.voidRecord(id, reason, m_clock());
    JournalOutbox* kept = outbox();
    if (!kept) {
        journal.append(record);
        return;
    }
    kept->keep(record);
    try {
        kept->forward(journal);
    } catch (const std::exception& error) {
        m_forwardTimer->start();
        throw Failure(QStringLiteral("提示：作废已先记在本机，连接上数据库服务器后自动补上。\n") +
                      failureMessage(error));
    }
}

void JournalRecorder::submit(JournalEntry entry, ReceiptItemSource& items)
{
    // A click while another receipt is handed over is no receipt: refused, and not recorded.
    if (m_printer->busy())
        throw ReceiptPrinter::busyFailure();
    // The journal's time is to the second, as it is shown and exported.
    const QDateTime now = m_clock();
    entry.time = now.addMSecs(-now.time().msec());
    entry.login = deskLogin();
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
    const JournalRecord record = receiptRecord(entry);
    const Written written = write(record);
    if (entry.job != 0 && written != Written::Lost)
        m_keyOfJob.insert(entry.job, record.receipt.key);
    if (written == Written::Stored)
        emit recorded(journal().idOf(record.receipt.key));
}

void JournalRecorder::fateLearned(int job, ReceiptFate fate)
{
    const QString key = m_keyOfJob.take(job);
    if (key.isEmpty())
        return; // the receipt is not in the journal: its recording failed and was told
    JournalRecord record;
    record.kind = RecordKind::Fate;
    record.about = key;
    record.fate = fate;
    record.setTime(m_clock());
    record.login = deskLogin();
    if (write(record) == Written::Stored)
        emit recorded(journal().idOf(key));
}

void JournalRecorder::tell(bool& told, const QString& message)
{
    if (told)
        return;
    told = true;
    emit journalFailed(message);
}

JournalRecorder::Written JournalRecorder::write(const JournalRecord& record)
{
    if (!m_writable())
        return Written::Lost;
    JournalOutbox* kept = nullptr;
    try {
        kept = outbox();
        if (kept)
            kept->keep(record);
    } catch (const std::exception& local) {
        tell(m_failureTold, journalFailureText(failureMessage(local)));
        return Written::Lost;
    }
    try {
        Journal journal = this->journal();
        if (kept)
            kept->forward(journal);
        else
            journal.append(record);
        m_forwardTimer->stop();
        m_failureTold = false;
        m_awayTold = false;
        return Written::Stored;
    } catch (const std::exception& error) {
        if (!kept) {
            tell(m_failureTold, journalFailureText(failureMessage(error)));
            return Written::Lost;
        }
        m_forwardTimer->start();
        if (isServerAway(error))
            tell(m_awayTold, serverAwayText());
        else
            tell(m_failureTold, journalFailureText(failureMessage(error)));
        return Written::Kept;
    }
}
