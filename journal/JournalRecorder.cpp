#include "journal/JournalRecorder.h"

#include "journal/JournalOutbox.h"
#include "printing/ReceiptPicture.h"
#include "printing/ReceiptPrinter.h"
#include "receipt/ReceiptItems.h"
#include "store/Connection.h"
#include "store/StoreErrors.h"
#include "text/Failure.h"
#include "text/FormatSettings.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QUuid>

namespace {
// Every item line of the receipt, read before it goes to the printer; those read before a failure are left in
// read.
void readLines(ReceiptItemSource& items, QList<ReceiptItem>& read)
{
    for (items.first(); !items.eof(); items.next()) {
        ReceiptItem item;
        item.name = items.name();
        item.amount = items.amount();
        read.append(item);
    }
}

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
    ReceiptFields fields = entry.fields;
    fields.marks = receiptMarks(entry);
    ReceiptItemList items(entry.items);
    return receiptPicture(fields, items);
}

QString journalFailureText(const QString& reason)
{
    return QStringLiteral("提示：收费记录未能保存！\n") + reason;
}

QString serverAwayText()
{
    return QStringLiteral("连接不上数据库服务器，收费记录先存在本机，恢复后自动补上");
}

QString setAsideText(const QList<JournalOutbox::SetAside>& aside)
{
    QStringList reasons;
    for (const JournalOutbox::SetAside& record : aside) {
        if (!reasons.contains(record.reason))
            reasons.append(record.reason);
    }
    return QStringLiteral(
               "提示：数据库服务器不肯收下 %1 条收费记录，已另外存在本机，没有丢失；原因排除后在收费记录窗口按“重新发送”，按原来的顺序补上。\n"
               "原因：%2\n原因排除后，在收费记录窗口按“重新发送”。")
        .arg(QString::number(aside.size()), reasons.join(u'\n'));
}

namespace {
// How often the receipts left waiting are asked about again while the program runs.
constexpr int kFollowIntervalMs = 60000;
// How often a desk whose outbox holds records tries its server again while it answers.
constexpr int kForwardIntervalMs = 15000;
// How long the timers leave a server that did not answer alone: 15 s, 30 s, 60 s ... up to 5 minutes.
constexpr int kFirstBackOffSeconds = 15;
constexpr int kLongestBackOffSeconds = 300;
} // namespace

JournalRecorder::JournalRecorder(ReceiptPrinter* printer, Connection* connection,
                                 std::function<QDateTime()> clock, QObject* parent)
    : QObject(parent), m_printer(printer), m_connection(connection), m_clock(std::move(clock)),
      m_followTimer(new QTimer(this)), m_forwardTimer(new QTimer(this)),
      m_backOff(m_clock, kFirstBackOffSeconds, kLongestBackOffSeconds)
{
    connect(m_printer, &ReceiptPrinter::jobEnded, this,
            [this](int job, JobEnd end) { fateLearned(job, fateOf(end)); });
    m_followTimer->setObjectName(QStringLiteral("followTimer"));
    m_forwardTimer->setObjectName(QStringLiteral("outboxTimer"));
    // A timer's turn while the window waits for the server is left for its next turn.
    connect(m_followTimer, &QTimer::timeout, this, [this] {
        if (!m_connection->isWaiting())
            whenServerAnswers([this] { followWaiting(); });
    });
    // The outbox is sent without the window waiting, so its timer needs no question first.
    connect(m_forwardTimer, &QTimer::timeout, this, [this] {
        if (m_backOff.due())
            sendOutbox();
    });
    m_forwardTimer->setInterval(kForwardIntervalMs);
    m_followTimer->start(kFollowIntervalMs);
    // Once the window is up and its database open.
    QTimer::singleShot(0, this, [this] { whenServerAnswers([this] { followWaiting(); }); });
}

void JournalRecorder::whenServerAnswers(std::function<void()> work)
{
    if (!m_backOff.due()) {
        if (outbox())
            m_forwardTimer->start();
        return;
    }
    m_connection->whenAnswering(this, [this, work = std::move(work)](bool answers) {
        if (answers) {
            work();
            return;
        }
        if (m_connection->target().isServer()) {
            m_backOff.failed();
            m_forwardTimer->start();
        }
    });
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
        forward(*kept);
        return true;
    } catch (const std::exception&) {
        // Told when the write was kept; tried again until the server takes it.
        m_backOff.failed();
        m_forwardTimer->start();
        return false;
    }
}

void JournalRecorder::forward(JournalOutbox& kept)
{
    // One forward at a time: the window's event loop runs while it waits for the server, and a record kept
    // meanwhile (a fate learned) is taken along, as this one goes on until the outbox is empty.
    if (m_forwarding)
        return;
    m_forwarding = true;
    const auto done = qScopeGuard([this] { m_forwarding = false; });
    // A send on its way on the store thread ends first, so that no record is forwarded by both at once.
    while (m_sending)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    Journal journal = this->journal();
    do
        kept.forward(journal);
    while (!kept.isEmpty());
    outboxSent(kept.setAside());
}

QList<JournalOutbox::SetAside> JournalRecorder::setAside()
{
    JournalOutbox* kept = outbox();
    return kept ? kept->setAside() : QList<JournalOutbox::SetAside>();
}

int JournalRecorder::sendSetAsideAgain()
{
    JournalOutbox* kept = outbox();
    if (!kept)
        return 0;
    const int sent = kept->sendAgain();
    // What is refused again is told again.
    m_setAsideTold = 0;
    deliver();
    return sent;
}

void JournalRecorder::followWaiting()
{
    QList<JournalEntry> waiting;
    try {
        if (JournalOutbox* kept = outbox(); kept && !kept->isEmpty() && m_writable())
            sendOutbox();
        Journal journal = this->journal();
        // The print system is asked who it is only when there is something to follow: a start does not load
        // it.
        if (journal.anyWaiting())
            waiting = journal.awaiting(m_printer->scheduler());
        if (m_connection->target().isServer())
            m_backOff.succeeded();
    } catch (const std::exception&) {
        if (m_connection->target().isServer())
            m_backOff.failed();
        return; // the journal's failures are told when it is written; this asks again later
    }
    for (const JournalEntry& entry : waiting) {
        if (m_keyOfJob.contains(entry.job))
            continue;
        m_keyOfJob.insert(entry.job, entry.key);
        m_printer->follow(entry.printer, entry.job, entry.jobUuid);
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
    entry.reprintNumber = printed.reprintNumber.isEmpty() ? receiptNumber(printed) : printed.reprintNumber;
    ReceiptItemList items(printed.items);
    submit(entry, items);
}

void JournalRecorder::voidFee(qint64 id, const QString& reason, VoidScope scope)
{
    // A void kept on the desk goes first, so that one repeated after its answer was lost is found done.
    forwardOutbox();
    Journal journal = this->journal();
    const JournalEntry chosen = journal.entry(id);
    const bool copy = scope == VoidScope::Copy;
    if ((copy ? chosen.copyVoidReason : chosen.voidReason) == reason.trimmed() &&
        (copy ? chosen.copyVoidedBy : chosen.voidedBy) == deskLogin())
        return;
    JournalRecord record = journal.voidRecord(id, reason, m_clock(), scope);
    JournalOutbox* kept = outbox();
    if (!kept) {
        journal.append(record);
        return;
    }
    kept->keep(record);
    try {
        forward(*kept);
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
    entry.numberPrinted = m_printsNumbers;
    entry.fate = ReceiptFate::Waiting;
    // The receipt is recorded, and numbered, before it goes to the printer, with every line it will print.
    try {
        readLines(items, entry.items);
    } catch (const std::exception&) {
        entry.fate = ReceiptFate::NotPrinted;
        JournalRecord refused = receiptRecord(entry);
        if (keep(refused) != Written::Lost)
            deliver(refused.receipt.key);
        throw;
    }
    JournalRecord record = receiptRecord(entry);
    const bool kept = keep(record) != Written::Lost;
    entry.desk = record.desk;
    entry.number = kept ? record.receipt.number : 0;
    entry.numberPrinted = kept && entry.numberPrinted;
    ReceiptFields fields = entry.fields;
    fields.marks = receiptMarks(entry);
    ReceiptItemList lines(entry.items);
    JournalRecord handed;
    handed.kind = RecordKind::HandedOver;
    handed.about = record.receipt.key;
    handed.login = entry.login;
    try {
        const SubmittedJob job = m_printer->print(fields, lines);
        handed.receipt.printer = job.printer;
        handed.receipt.job = job.job;
        handed.receipt.scheduler = m_printer->scheduler();
        handed.receipt.jobUuid = job.uuid;
    } catch (const std::exception&) {
        // Refused at the click: recorded with the queue that was asked, as not printed.
        if (kept) {
            handed.receipt.printer = m_printer->lastQueue();
            handed.setTime(m_clock());
            keep(handed);
            JournalRecord notPrinted = fateRecord(record.receipt.key, ReceiptFate::NotPrinted);
            keep(notPrinted);
            deliver(record.receipt.key);
        }
        throw;
    }
    if (!kept)
        return;
    handed.setTime(m_clock());
    if (keep(handed) != Written::Lost && handed.receipt.job != 0)
        m_keyOfJob.insert(handed.receipt.job, record.receipt.key);
    deliver(record.receipt.key);
}

JournalRecord JournalRecorder::fateRecord(const QString& key, ReceiptFate fate) const
{
    JournalRecord record;
    record.kind = RecordKind::Fate;
    record.about = key;
    record.fate = fate;
    record.setTime(m_clock());
    record.login = deskLogin();
    return record;
}

void JournalRecorder::fateLearned(int job, ReceiptFate fate)
{
    const QString key = m_keyOfJob.take(job);
    if (key.isEmpty())
        return; // the receipt is not in the journal: its recording failed and was told
    JournalRecord record = fateRecord(key, fate);
    if (keep(record) == Written::Lost)
        return;
    // A server that did not answer lately is tried again by the outbox's timer, not at each job's end.
    if (outbox() && !m_backOff.due()) {
        m_keysToTell.append(key);
        m_forwardTimer->start();
        return;
    }
    deliver(key);
}

void JournalRecorder::tell(bool& told, const QString& message)
{
    if (told)
        return;
    told = true;
    emit journalFailed(message);
}

JournalRecorder::Written JournalRecorder::keep(JournalRecord& record)
{
    if (!m_writable())
        return Written::Lost;
    try {
        if (JournalOutbox* kept = outbox()) {
            record = kept->keep(record);
            return Written::Kept;
        }
        journal().append(record);
        m_failureTold = false;
        return Written::Stored;
    } catch (const std::exception& error) {
        tell(m_failureTold, journalFailureText(failureMessage(error)));
        return Written::Lost;
    }
}

void JournalRecorder::deliver(const QString& key)
{
    if (outbox()) {
        sendOutbox(key, true);
        return;
    }
    try {
        emit recorded(key.isEmpty() ? 0 : journal().idOf(key));
    } catch (const std::exception& error) {
        tell(m_failureTold, journalFailureText(failureMessage(error)));
    }
}

void JournalRecorder::sendOutbox(const QString& key, bool tellAway)
{
    if (!key.isEmpty())
        m_keysToTell.append(key);
    m_tellAway = m_tellAway || tellAway;
    // One send at a time; what was kept meanwhile goes with the next one, right after.
    if (m_sending) {
        m_sendAgain = true;
        return;
    }
    m_sending = true;
    const bool telling = std::exchange(m_tellAway, false);
    struct Sent
    {
        QList<JournalOutbox::SetAside> aside;
        QList<qint64> ids;
    };
    auto sent = std::make_shared<Sent>();
    m_connection->ask(
        this,
        [sending = m_sendingOutbox, path = outbox()->path(), keys = std::exchange(m_keysToTell, {}),
         sent](Database& db) {
            if (!sending->outbox || sending->outbox->path() != path)
                sending->outbox = std::make_unique<JournalOutbox>(path);
            JournalOutbox& kept = *sending->outbox;
            Journal journal(db, kept.desk());
            do
                kept.forward(journal);
            while (!kept.isEmpty());
            sent->aside = kept.setAside();
            for (const QString& key : keys)
                sent->ids.append(journal.idOf(key));
        },
        [this, sent, telling](std::exception_ptr failure) {
            m_sending = false;
            try {
                if (failure)
                    std::rethrow_exception(failure);
                outboxSent(sent->aside);
                for (const qint64 id : sent->ids)
                    emit recorded(id);
            } catch (const std::exception& error) {
                m_forwardTimer->start();
                if (isServerAway(error))
                    m_backOff.failed();
                // Told for a record just kept; a send that only tries again tells nothing new.
                if (telling)
                    tell(isServerAway(error) ? m_awayTold : m_failureTold,
                         isServerAway(error) ? serverAwayText() : journalFailureText(failureMessage(error)));
            }
            if (std::exchange(m_sendAgain, false))
                sendOutbox();
        });
}

void JournalRecorder::outboxSent(const QList<JournalOutbox::SetAside>& aside)
{
    m_backOff.succeeded();
    m_forwardTimer->stop();
    m_failureTold = false;
    m_awayTold = false;
    if (aside.size() > m_setAsideTold)
        emit journalFailed(setAsideText(aside));
    m_setAsideTold = aside.size();
}
