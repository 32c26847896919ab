/*
 * Shows the fee journal as a list of receipts, either for one day chosen in the calendar or for a
 * student searched across all days, beside the chosen receipt's items and picture. From this list
 * the clerk reprints, voids, exports, closes a day or a period, and prints statements. The
 * constructor creates a Connection, a ReceiptPrinter and a JournalRecorder owned by the window,
 * lays out the widgets, wires the signals, then opens the database and shows today. Every read
 * goes through journal(), which opens the connection again each time. showDay and search fill the
 * list through fillReceipts, which keeps the chosen receipt and calls showItems. A one-second
 * timer runs followJournal, which asks the store for a change mark without blocking and redraws
 * the day only when what it shows has changed. While m_search is non-empty the window is in search
 * mode, and both the timer and the day view stand aside.
 */
#include "app/JournalWindow.h"

#include "app/DeskDatabase.h"
#include "app/WaitingJobQuestion.h"
#include "assets/Assets.h"
#include "journal/Closing.h"
#include "journal/JournalCsv.h"
#include "journal/JournalRecorder.h"
#include "journal/ServerLedger.h"
#include "journal/Statement.h"
#include "printing/PrintMessages.h"
#include "printing/ReceiptPicture.h"
#include "printing/ReceiptPrinter.h"
#include "receipt/ReceiptPrinting.h"
#include "store/Connection.h"
#include "store/Database.h"
#include "text/Failure.h"
#include "text/FailureReport.h"
#include "text/FormatSettings.h"
#include "widgets/DialogService.h"
#include "widgets/PictureView.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {
const QString kTitle = QStringLiteral("收费记录");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// Each receipt row keeps its journal id under this role on TimeColumn; chosenReceipt reads it back
// from the same column and role.
constexpr int kIdRole = Qt::UserRole;

// The column order of the receipt list matches the headers given in loadLayout. FateColumn carries
// the void tooltip and TimeColumn carries the id.
enum ReceiptColumn
{
    NumberColumn,
    TimeColumn,
    StudentColumn,
    TotalColumn,
    PayeeColumn,
    FateColumn,
};

// Builds a flat, single-selection tree that is used as a table: no root decoration, uniform row
// heights so large days fill quickly, and focus drawn across all columns.
QTreeWidget* list(QWidget* parent, const QString& name, const QStringList& headers)
{
    auto* result = new QTreeWidget(parent);
    result->setObjectName(name);
    result->setHeaderLabels(headers);
    result->setRootIsDecorated(false);
    result->setUniformRowHeights(true);
    result->setAllColumnsShowFocus(true);
    result->setSelectionMode(QAbstractItemView::SingleSelection);
    return result;
}

// The & accelerator in the label's text moves focus to the buddy. This is how Alt shortcuts such
// as 日期(&D) reach widgets that have no caption of their own.
QLabel* buddyLabel(const QString& text, QWidget* buddy)
{
    auto* result = new QLabel(text);
    result->setBuddy(buddy);
    return result;
}

// The first and last day of an export or a period, both included; the days given by default.
bool askDays(QWidget* parent, const QString& title, QDate firstDay, QDate day, QDate& first, QDate& last)
{
    QDialog dialog(parent);
    // Uses the Chinese locale so the date edits' calendar popups name months and days like the
    // rest of the window.
    dialog.setLocale(QLocale(QLocale::Chinese, QLocale::China));
    dialog.setObjectName(QStringLiteral("ExportDays"));
    dialog.setWindowTitle(title);
    auto* from = new QDateEdit(firstDay, &dialog);
    auto* to = new QDateEdit(day, &dialog);
    for (QDateEdit* edit : {from, to}) {
        edit->setDisplayFormat(kDateFormat);
        edit->setCalendarPopup(true);
    }
    from->setObjectName(QStringLiteral("FirstDay"));
    to->setObjectName(QStringLiteral("LastDay"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* form = new QFormLayout(&dialog);
    form->addRow(buddyLabel(QStringLiteral("从(&F)："), from), from);
    form->addRow(buddyLabel(QStringLiteral("到(&T)："), to), to);
    form->addRow(buttons);
    // A range that ends before it starts cannot be chosen.
    const auto checkRange = [&] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(from->date() <= to->date());
    };
    QObject::connect(from, &QDateEdit::dateChanged, &dialog, checkRange);
    QObject::connect(to, &QDateEdit::dateChanged, &dialog, checkRange);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // first and last are written only when the dialog is accepted; on cancel they keep whatever
    // the caller passed in.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    first = from->date();
    last = to->date();
    return true;
}

// How often the window looks whether the day shown has changed: a day's read is about a millisecond.
constexpr int kFollowMs = 1000;

// What the window shows of each receipt of a day, to tell whether anything of it changed.
QStringList shownOf(const QList<JournalEntry>& entries)
{
    QStringList shown;
    // Each receipt becomes one |-joined line of id, ISO time, student, total, payee, fate, reprint
    // source and both void reasons. Two lists are equal only when every shown field of every
    // receipt matches, in the same order.
    for (const JournalEntry& entry : entries)
        shown.append(QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                         .arg(entry.id)
                         .arg(entry.time.toString(Qt::ISODate), entry.fields.student, entry.fields.total,
                              entry.fields.payee, fateText(entry.fate))
                         .arg(entry.reprintOf) +
                     u'|' + entry.voidReason + u'|' + entry.copyVoidReason);
    return shown;
}

// The total as printed, marked where it is not the sum of the receipt's lines.
QString totalWithCheck(const JournalEntry& entry)
{
    // An empty check leaves the printed total as it is; otherwise the check text follows it in
    // full-width brackets, for example 30.00 becomes 30.00（check）.
    const QString check = totalCheck(entry);
    return check.isEmpty() ? entry.fields.total : QStringLiteral("%1（%2）").arg(entry.fields.total, check);
}

// Adds （重印） for a reprint, then at most one void note. A fee void is tested first, so a voided fee
// whose copy was also voided shows only the fee's reason.
QString fateWithReprint(const JournalEntry& entry)
{
    QString fate =
        entry.reprintOf ? QStringLiteral("%1（重印）").arg(fateText(entry.fate)) : fateText(entry.fate);
    if (!entry.voidReason.isEmpty())
        fate += QStringLiteral("（作废：%1）").arg(entry.voidReason);
    else if (!entry.copyVoidReason.isEmpty())
        fate += QStringLiteral("（补打作废：%1）").arg(entry.copyVoidReason);
    return fate;
}

// Who voided the receipt (its fee, or it alone as a spoiled copy), when and why, in full; empty while it
// stands.
QString voidDetail(const JournalEntry& entry)
{
    if (!entry.voidReason.isEmpty())
        return QStringLiteral("这笔收费已作废：%1（%2 于 %3 作废）")
            .arg(entry.voidReason, entry.voidedBy,
                 entry.voidedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (!entry.copyVoidReason.isEmpty())
        return QStringLiteral("这张补打的小票已作废，收费不变：%1（%2 作废）")
            .arg(entry.copyVoidReason, entry.copyVoidedBy);
    return {};
}

// Why the fee is voided, asked of the clerk; false when the clerk gave up. A void needs a reason.
bool askVoidReason(QWidget* parent, const QString& receipt, QString& reason)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("VoidReceipt"));
    dialog.setWindowTitle(QStringLiteral("作废小票"));
    auto* why = new QLineEdit(&dialog);
    why->setObjectName(QStringLiteral("VoidReason"));
    why->setMaxLength(200);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // OK stays disabled until the reason has something besides whitespace, so a blank reason
    // cannot be accepted; the trimmed text is what the caller gets.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    auto* form = new QFormLayout(&dialog);
    form->addRow(new QLabel(receipt, &dialog));
    form->addRow(buddyLabel(QStringLiteral("作废原因(&Y)："), why), why);
    form->addRow(buttons);
    QObject::connect(why, &QLineEdit::textChanged, &dialog, [&](const QString& text) {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.trimmed().isEmpty());
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    reason = why->text().trimmed();
    return true;
}

} // namespace

// m_readBackOff runs on the injected clock. The 2 and 60 are the seconds of the first and the
// longest wait between failed background reads, doubling in between as followJournal describes.
JournalWindow::JournalWindow(Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_readBackOff(m_services.clock, 2, 60)
{
    // The connection, printer and recorder are children of the window and are destroyed with it.
    // The recorder writes through the same connection that the window reads from.
    m_connection = new Connection(this);
    m_printer =
        new ReceiptPrinter(m_services.printSystem, m_services.printDevices, m_services.watchClock, this);
    m_recorder = new JournalRecorder(m_printer, m_connection, m_services.clock, this);
    // receipt.conf is read only once, here: a later change to the number setting is not seen until
    // the window is built again.
    m_recorder->setPrintsNumbers(printsReceiptNumbers(m_services.executablePath));
    m_day = m_services.clock().date();
    loadLayout();
    wireEvents();
    // The database is opened last, after the layout and wiring, so that the error dialog and the
    // first showDay find every widget and connection in place.
    openDatabase();
}

JournalWindow::~JournalWindow() = default;

void JournalWindow::loadLayout()
{
    setObjectName(QStringLiteral("JournalWindow"));
    setWindowTitle(kTitle);
    setWindowIcon(QIcon(Assets::windowIcon()));
    resize(960, 600);

    calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("Calendar"));
    // Month and day names in Chinese like every other text of the window, whatever the desktop's language.
    calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    calendar->setSelectedDate(m_day);
    calendar->setGridVisible(true);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);

    searchField = new QLineEdit(this);
    searchField->setObjectName(QStringLiteral("SearchField"));
    searchField->setPlaceholderText(QStringLiteral("学生姓名，按回车查找"));
    searchField->setClearButtonEnabled(true);

    receiptList = list(this, QStringLiteral("ReceiptList"),
                       {QStringLiteral("小票号"), QStringLiteral("时间"), QStringLiteral("学生"),
                        QStringLiteral("合计金额"), QStringLiteral("收款人"), QStringLiteral("结果")});
    itemList = list(this, QStringLiteral("ItemList"), {QStringLiteral("收费项目"), QStringLiteral("金额")});
    for (QTreeWidget* view : {receiptList, itemList})
        view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    picture = new PictureView(this);
    picture->setObjectName(QStringLiteral("ReceiptPicture"));
    // Takes focus so that Tab reaches the picture, as set up by the setTabOrder chain below.
    picture->setFocusPolicy(Qt::StrongFocus);

    dayTotalLabel = new QLabel(this);
    dayTotalLabel->setObjectName(QStringLiteral("DayTotal"));
    dayTotalLabel->setWordWrap(true);
    voidLabel = new QLabel(this);
    voidLabel->setObjectName(QStringLiteral("VoidDetail"));
    voidLabel->setWordWrap(true);
    // Lets the clerk select and copy the void text with the mouse.
    voidLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chainWarning = new QLabel(this);
    chainWarning->setObjectName(QStringLiteral("ChainWarning"));
    chainWarning->setWordWrap(true);
    chainWarning->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    // Stays hidden until showChainCheck finds a broken record series for the day shown.
    chainWarning->hide();
    staleNotice = new QLabel(this);
    staleNotice->setObjectName(QStringLiteral("StaleNotice"));
    staleNotice->setWordWrap(true);
    staleNotice->setStyleSheet(QStringLiteral("color: #b00000"));
    // Shown only by followJournal when a background read fails, and hidden again by the next good
    // read.
    staleNotice->hide();
    setAsideNotice = new QLabel(this);
    setAsideNotice->setObjectName(QStringLiteral("SetAsideNotice"));
    setAsideNotice->setWordWrap(true);
    setAsideNotice->setStyleSheet(QStringLiteral("color: #b00000"));
    // Shown by showSetAside, together with the send-again button, while records are waiting to be
    // sent again.
    setAsideNotice->hide();

    const auto button = [this](const QString& caption, const QString& name, const QString& tip) {
        auto* result = new QPushButton(caption, this);
        result->setObjectName(name);
        result->setToolTip(tip);
        return result;
    };
    reprintButton = button(QStringLiteral("重印(&R)"), QStringLiteral("Reprint"),
                           QStringLiteral("把选中的小票照原样再打印一张（Ctrl+P）"));
    // Starts disabled; showItems enables the receipt buttons only for a chosen receipt that allows
    // them.
    reprintButton->setEnabled(false);
    exportButton = button(QStringLiteral("导出(&E)…"), QStringLiteral("Export"),
                          QStringLiteral("把几天的收费记录存为 CSV 文件（Ctrl+E）"));
    // The buttons' own shortcuts are their Alt accelerators; these work from anywhere in the window too.
    const auto shortcut = [this](QPushButton* target, const QKeySequence& keys) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        addAction(action);
        connect(action, &QAction::triggered, target, &QPushButton::click);
    };
    shortcut(reprintButton, QKeySequence::Print);
    shortcut(exportButton, QKeySequence(Qt::CTRL | Qt::Key_E));
    voidButton = button(QStringLiteral("作废(&V)…"), QStringLiteral("Void"),
                        QStringLiteral("作废选中的小票：写明原因，它和它的重印不再计入合计"));
    voidButton->setEnabled(false);
    closeDayButton = button(
        QStringLiteral("日结(&J)…"), QStringLiteral("CloseDay"),
        QStringLiteral("所选日期的日结单：日结一次就定下来，以后再看还是同一张；或者只看到现在的读数"));
    statementButton = button(
        QStringLiteral("对账单(&T)…"), QStringLiteral("Statement"),
        QStringLiteral("查找到的学生在一段时间里的收费：每张小票、作废的标出、合计；可打印或存为图片"));
    // Enabled only in search mode: search turns it on and showDay turns it off, because a
    // statement needs a student.
    statementButton->setEnabled(false);
    periodButton =
        button(QStringLiteral("期间结算(&M)…"), QStringLiteral("ClosePeriod"),
               QStringLiteral("把一个月或一个学期的日结加起来：按收款人、按收费项目，连同补记和调整"));
    savePictureButton = button(QStringLiteral("存为图片(&G)…"), QStringLiteral("SavePicture"),
                               QStringLiteral("把选中的小票存为 PNG 图片（Ctrl+S）"));
    savePictureButton->setEnabled(false);
    shortcut(savePictureButton, QKeySequence::Save);
    sendAgainButton = button(QStringLiteral("重新发送(&U)"), QStringLiteral("SendAgain"),
                             QStringLiteral("把服务器没有收下的记录再发送一次（原因排除之后）"));
    // Stays hidden until showSetAside finds records set aside.
    sendAgainButton->hide();

    auto* left = new QVBoxLayout;
    left->addWidget(buddyLabel(QStringLiteral("日期(&D)："), calendar));
    left->addWidget(calendar);
    left->addWidget(buddyLabel(QStringLiteral("查找学生(&S)："), searchField));
    left->addWidget(searchField);
    left->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(reprintButton);
    buttons->addWidget(voidButton);
    buttons->addWidget(closeDayButton);
    buttons->addWidget(periodButton);
    buttons->addWidget(statementButton);
    buttons->addWidget(exportButton);
    buttons->addWidget(savePictureButton);

    auto* right = new QVBoxLayout;
    right->addWidget(buddyLabel(QStringLiteral("小票(&L)："), receiptList));
    right->addWidget(receiptList, 3);
    right->addWidget(buddyLabel(QStringLiteral("收费项目(&I)："), itemList));
    right->addWidget(itemList, 2);
    right->addWidget(staleNotice);
    right->addWidget(voidLabel);
    right->addWidget(chainWarning);
    auto* setAside = new QHBoxLayout;
    setAside->addWidget(setAsideNotice, 1);
    setAside->addWidget(sendAgainButton);
    right->addLayout(setAside);
    // A line of its own: at the window's first size the total reads on one or two lines, not squeezed
    // beside the buttons.
    right->addWidget(dayTotalLabel);
    right->addLayout(buttons);

    auto* paper = new QVBoxLayout;
    paper->addWidget(buddyLabel(QStringLiteral("小票图样(&P)："), picture));
    paper->addWidget(picture, 1);

    auto* whole = new QHBoxLayout(this);
    whole->addLayout(left);
    whole->addLayout(right, 1);
    whole->addLayout(paper);

    // Tab runs down the left column, through both lists, across the buttons from left to right, to
    // the picture, and last to the send-again button, which is skipped while hidden.
    setTabOrder(calendar, searchField);
    setTabOrder(searchField, receiptList);
    setTabOrder(receiptList, itemList);
    setTabOrder(itemList, reprintButton);
    setTabOrder(reprintButton, voidButton);
    setTabOrder(voidButton, closeDayButton);
    setTabOrder(closeDayButton, periodButton);
    setTabOrder(periodButton, statementButton);
    setTabOrder(statementButton, exportButton);
    setTabOrder(exportButton, savePictureButton);
    setTabOrder(savePictureButton, picture);
    setTabOrder(picture, sendAgainButton);
}

void JournalWindow::wireEvents()
{
    // Each handler reports its own failure, so that none unwinds through the toolkit.
    const auto guarded = [](std::function<void()> handler) { return [handler] { runGuarded(handler); }; };
    // m_search is emptied before the field is cleared. Otherwise the field's textChanged handler
    // would still see a search and show the day a second time.
    connect(calendar, &QCalendarWidget::selectionChanged, this, guarded([this] {
                m_search.clear();
                searchField->clear();
                showDay(calendar->selectedDate());
            }));
    connect(searchField, &QLineEdit::returnPressed, this, guarded([this] { search(searchField->text()); }));
    // Clearing the search, by the clear button or by deleting the name, goes back to the day.
    connect(searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty() && !m_search.isEmpty())
            runGuarded([this] { search(QString()); });
    });
    // Also fires while the list is rebuilt, except where fillReceipts blocks its signals.
    connect(receiptList, &QTreeWidget::currentItemChanged, this, guarded([this] { showItems(); }));
    connect(reprintButton, &QPushButton::clicked, this, guarded([this] { reprint(); }));
    connect(exportButton, &QPushButton::clicked, this, guarded([this] { exportDays(); }));
    connect(savePictureButton, &QPushButton::clicked, this, guarded([this] { savePicture(); }));
    connect(voidButton, &QPushButton::clicked, this, guarded([this] { voidChosen(); }));
    connect(closeDayButton, &QPushButton::clicked, this, guarded([this] { closeDay(); }));
    connect(sendAgainButton, &QPushButton::clicked, this, guarded([this] { sendSetAsideAgain(); }));
    connect(periodButton, &QPushButton::clicked, this, guarded([this] { closePeriod(); }));
    connect(statementButton, &QPushButton::clicked, this, guarded([this] { showStatement(); }));

    // Each new record from the recorder, whether a print, a reprint or a void, reloads the day or
    // the search.
    connect(m_recorder, &JournalRecorder::recorded, this, guarded([this] { refresh(); }));
    connect(new QShortcut(QKeySequence::Refresh, this), &QShortcut::activated, this,
            guarded([this] { refresh(); }));
    auto* follow = new QTimer(this);
    // Connected without guarded: followJournal handles a failed read itself by showing staleNotice
    // instead of a message box.
    connect(follow, &QTimer::timeout, this, &JournalWindow::followJournal);
    follow->start(kFollowMs);
    // Told after the click has ended, so that the box never stands between the print and the list.
    connect(
        m_recorder, &JournalRecorder::journalFailed, this,
        [](const QString& message) { reportFailure(Failure(message)); }, Qt::QueuedConnection);
    // Problems with print jobs are reported as printer failures, outside any click handler.
    connect(m_printer, &ReceiptPrinter::jobProblem, this,
            [](const QString& message) { reportFailure(printerFailure(message)); });
    // A print job left waiting is put to the clerk, with its job number and message, through
    // askAboutWaitingJob.
    connect(m_printer, &ReceiptPrinter::jobWaiting, this, [this](int job, const QString& message) {
        runGuarded([&] {
            askAboutWaitingJob(*m_services.dialogs, m_services.applicationTitle, *m_printer, job, message);
        });
    });
}

void JournalWindow::openDatabase()
{
    // Every later read tries to connect again and tells why it cannot.
    if (!openDeskDatabase(*m_connection, m_services.executablePath, *m_services.dialogs)) {
        showUnreadable();
        return;
    }
    // Reading the day can still fail after a good open; runGuarded reports that failure so it does
    // not leave the constructor.
    runGuarded([this] { showDay(m_day); });
}

Journal JournalWindow::journal()
{
    // Opening on every call means a connection that was lost, or never made, is tried again at the
    // clerk's next action. A failure to connect throws from here to the caller.
    m_connection->open();
    return Journal(m_connection->database());
}

void JournalWindow::showDay(QDate day)
{
    m_day = day;
    m_search.clear();
    statementButton->setEnabled(false);
    {
        // The blocker keeps setSelectedDate from firing selectionChanged, which would call showDay
        // again and clear the search once more.
        const QSignalBlocker quiet(calendar);
        calendar->setSelectedDate(day);
    }
    QList<JournalEntry> entries;
    try {
        entries = journal().day(day);
    } catch (const std::exception&) {
        showUnreadable();
        throw;
    }
    showDayEntries(entries);
}

void JournalWindow::showUnreadable()
{
    // The list never shows another day than the calendar, and nothing claims the day had no receipts.
    m_shownDay.clear();
    // With the mark cleared, the next background read cannot match it and fetches the day again.
    m_shownMark.clear();
    receiptList->clear();
    itemList->clear();
    chainWarning->hide();
    dayTotalLabel->setText(QStringLiteral("%1 的收费记录读不出来").arg(m_day.toString(kDateFormat)));
}

void JournalWindow::showDayEntries(const QList<JournalEntry>& entries)
{
    // Read again by the timer at its next turn: what is shown now was not read with a mark.
    m_shownMark.clear();
    m_shownDay = shownOf(entries);
    m_readAt = m_services.clock();
    // A good read counts as a success for the back-off and hides any stale notice left by an
    // earlier failed follow.
    m_readBackOff.succeeded();
    staleNotice->hide();
    // The fees for the total are read separately from the entries shown, through journal().fees
    // for the same day.
    showDayTotal(journal().fees(m_day));
    showChainCheck();
    showSetAside();
    // With withDate false the list shows times only, because every row belongs to the day shown.
    fillReceipts(entries, false);
}

void JournalWindow::showSetAside()
{
    // Set-aside records are those the server did not take. The notice and the send-again button
    // are shown and hidden together.
    const QList<JournalOutbox::SetAside> aside = m_recorder->setAside();
    setAsideNotice->setVisible(!aside.isEmpty());
    sendAgainButton->setVisible(!aside.isEmpty());
    setAsideNotice->setText(aside.isEmpty() ? QString() : setAsideText(aside));
}

void JournalWindow::sendSetAsideAgain()
{
    // Shows the set-aside list again after the resend, so that whatever the server still did not
    // take stays on screen.
    m_recorder->sendSetAsideAgain();
    showSetAside();
}

void JournalWindow::followJournal()
{
    // A search across days is read again on F5; a database not open is reconnected by the clerk's next
    // action, which tells why it cannot, never by a timer that would hold up the window.
    try {
        // The fee desk sets records aside in the same outbox on this computer.
        showSetAside();
    } catch (const std::exception&) {
        // Told at the next action that reads the outbox.
    }
    // Skips the read in search mode, while the connection is closed, while a previous follow is
    // still out, and while the connection waits on another action. So at most one follow read is
    // in flight.
    if (!m_search.isEmpty() || !m_connection->isOpen() || m_following || m_connection->isWaiting())
        return;
    // A server away is asked again after 2, 4, 8 ... up to 60 seconds, not every second. The clerk's next
    // action that reads tells why.
    if (!m_readBackOff.due())
        return;
    // Asked without the window waiting: whether anything was added, and only then the day again.
    struct Read
    {
        QString mark;
        std::optional<QList<JournalEntry>> entries;
    };
    // Shared between the store's callback and the reply callback, which runs after this function
    // has returned.
    auto read = std::make_shared<Read>();
    // The day is copied so that a reply that arrives for an older day can be recognised and
    // dropped.
    const QDate day = m_day;
    m_following = true;
    m_connection->ask(
        this,
        [read, day, known = m_shownMark](Database& db) {
            Journal journal(db);
            read->mark = journal.changeMark();
            if (read->mark != known)
                read->entries = journal.day(day);
        },
        [this, read, day](std::exception_ptr failure) {
            // Cleared first, so that every reply, dropped or not, lets the next timer turn ask
            // again.
            m_following = false;
            if (day != m_day || !m_search.isEmpty())
                return; // the clerk has chosen another day meanwhile
            try {
                if (failure)
                    std::rethrow_exception(failure);
                // A new mark whose rows show the same text updates only the mark, which spares the
                // list and the chosen receipt a refill.
                if (read->entries && shownOf(*read->entries) != m_shownDay)
                    showDayEntries(*read->entries);
                m_shownMark = read->mark;
                m_readAt = m_services.clock();
                m_readBackOff.succeeded();
                staleNotice->hide();
            } catch (const std::exception&) {
                m_readBackOff.failed();
                staleNotice->setText(
                    QStringLiteral("读不到最新的收费记录（连不上数据库）：下面是 %1 读到的，不是最新的")
                        .arg(m_readAt.toString(QStringLiteral("HH:mm:ss"))));
                staleNotice->show();
            }
        });
}

void JournalWindow::search(const QString& student)
{
    // An empty name goes back to the day view; the clear-button handler in wireEvents relies on
    // this.
    if (student.isEmpty()) {
        showDay(m_day);
        return;
    }
    m_search = student;
    const QList<JournalEntry> found = journal().search(student);
    chainWarning->hide();
    dayTotalLabel->setText(
        QStringLiteral("查找“%1”：所有日子里有 %2 张小票。一段时间的收费合计请看对账单（Alt+T）。")
            .arg(student)
            .arg(found.size()));
    // withDate is true because a search spans days, so each row's time carries its date.
    fillReceipts(found, true);
    statementButton->setEnabled(true);
}

void JournalWindow::showStatement()
{
    // The student of the receipt chosen, as printed; the search's text when none is chosen.
    QString student = m_search;
    // chosenReceipt returns 0 when no row is current, and the search text stays as the student.
    if (const qint64 id = chosenReceipt())
        student = journal().entry(id).fields.student;
    QDate first;
    QDate last;
    // No student, or a cancelled range, ends without a statement. The range offered runs from four
    // months before the day shown up to that day.
    if (student.isEmpty() ||
        !askDays(this, QStringLiteral("“%1”的对账单").arg(student), m_day.addMonths(-4), m_day, first, last))
        return;
    Journal journal = this->journal();
    showSlip(QStringLiteral("对账单 %1 %2 至 %3")
                 .arg(student, first.toString(kDateFormat), last.toString(kDateFormat)),
             statementLines(statement(journal, student, first, last, m_services.clock(),
                                      formatSettings().decimalSeparator)),
             {});
}

void JournalWindow::refresh()
{
    if (m_search.isEmpty())
        showDay(m_day);
    else
        search(m_search);
}

void JournalWindow::fillReceipts(const QList<JournalEntry>& entries, bool withDate)
{
    // The receipt chosen before the refill is remembered and chosen again if it is still listed;
    // otherwise the first row is chosen, or none when the list is empty.
    const qint64 chosen = chosenReceipt();
    const QString timeFormat = withDate ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("HH:mm:ss");
    QList<QTreeWidgetItem*> rows;
    QTreeWidgetItem* current = nullptr;
    for (const JournalEntry& entry : entries) {
        auto* row = new QTreeWidgetItem(QStringList{receiptNumber(entry), entry.time.toString(timeFormat),
                                                    entry.fields.student, totalWithCheck(entry),
                                                    entry.fields.payee, fateWithReprint(entry)});
        // The whole reason, whatever the column's width.
        row->setToolTip(FateColumn, voidDetail(entry));
        row->setData(TimeColumn, kIdRole, entry.id);
        // A receipt voided in either way, as a fee or as a copy, is struck through in every
        // column, not only in the fate column.
        if (!entry.voidReason.isEmpty() || !entry.copyVoidReason.isEmpty()) {
            QFont struck = receiptList->font();
            struck.setStrikeOut(true);
            for (int column = 0; column < row->columnCount(); ++column)
                row->setFont(column, struck);
        }
        row->setTextAlignment(TotalColumn, Qt::AlignRight | Qt::AlignVCenter);
        if (entry.id == chosen)
            current = row;
        rows.append(row);
    }
    {
        // The items are read once, for the receipt chosen at the end, not for each row on the way.
        const QSignalBlocker quiet(receiptList);
        receiptList->clear();
        receiptList->addTopLevelItems(rows);
        if (!current && !rows.isEmpty())
            current = rows.first();
        receiptList->setCurrentItem(current);
    }
    // Runs once here, because the blocker kept currentItemChanged from calling it while the rows
    // were replaced.
    showItems();
}

void JournalWindow::showDayTotal(const QList<JournalEntry>& fees)
{
    // The count and total follow printedTotal's rules: reprints are not counted again, and totals
    // that cannot be read as amounts go into uncounted.
    const DayTotal total = printedTotal(fees, formatSettings().decimalSeparator);
    QString text = QStringLiteral("%1 已打印 %2 张小票（重印不另计），合计 %3")
                       .arg(m_day.toString(kDateFormat))
                       .arg(total.count)
                       .arg(total.total);
    // A total typed by hand that is not an amount is never taken for 0: the bursar sees which to add.
    if (!total.uncounted.isEmpty()) {
        QStringList receipts;
        for (const JournalEntry& entry : total.uncounted)
            receipts.append(QStringLiteral("%1 %2 “%3”")
                                .arg(entry.time.toString(QStringLiteral("HH:mm")), entry.fields.student,
                                     entry.fields.total));
        text += QStringLiteral("；另有 %1 张小票的合计金额无法计入：%2")
                    .arg(total.uncounted.size())
                    .arg(receipts.join(QStringLiteral("，")));
    }
    Journal journal = this->journal();
    // A closing number of 0 is taken to mean the day is not closed. changedSince adds that the day
    // changed after its closing.
    if (const ClosedState closed = closedState(journal, m_day); closed.number != 0)
        text +=
            closed.changedSince
                ? QStringLiteral("。已日结（日结号 %1）；日结以后这一天有改动，列在下一次日结的补记和调整里")
                      .arg(closed.number)
                : QStringLiteral("。已日结（日结号 %1）").arg(closed.number);
    dayTotalLabel->setText(text);
}

void JournalWindow::showChainCheck()
{
    QStringList broken;
    // verify is given the day shown as both first and last day. Each broken series is named by the
    // last 8 characters of its desk, the record where it breaks, and how it breaks.
    for (const SeriesCheck& check : journal().verify(m_day, m_day)) {
        if (check.broken())
            broken.append(QStringLiteral("记录链 %1 从第 %2 条起（%3）").arg(check.desk.right(8)).arg(check.brokenAt).arg(check.how));
    }
    chainWarning->setVisible(!broken.isEmpty());
    chainWarning->setText(broken.isEmpty() ? QString()
                                           : QStringLiteral("注意：这一天的收费记录被改动过，和当时记下的不一样："
                                                            "%1。请管理员用 receipt-journal --verify 核对。")
                                                 .arg(broken.join(QStringLiteral("；"))));
}

qint64 JournalWindow::chosenReceipt() const
{
    const QTreeWidgetItem* current = receiptList->currentItem();
    // Returns 0 when no row is current; every caller reads 0 as no receipt chosen.
    return current ? current->data(TimeColumn, kIdRole).toLongLong() : 0;
}

void JournalWindow::showItems()
{
    // Everything is cleared and all three buttons are disabled first, so with no receipt chosen
    // nothing of the previous receipt remains.
    itemList->clear();
    voidLabel->clear();
    picture->setPicture(QImage());
    const qint64 id = chosenReceipt();
    reprintButton->setEnabled(false);
    savePictureButton->setEnabled(false);
    voidButton->setEnabled(false);
    if (!id)
        return;
    const JournalEntry entry = journal().entry(id);
    // A receipt refused before it was handed over whole has not all its lines in the journal, and never came
    // out of a printer.
    const bool whole = entry.job != 0;
    // JournalRecorder::canReprint decides whether a reprint is allowed; the window does not check
    // this itself.
    reprintButton->setEnabled(JournalRecorder::canReprint(entry));
    // Voiding is offered only for a receipt that has neither kind of void.
    voidButton->setEnabled(entry.voidReason.isEmpty() && entry.copyVoidReason.isEmpty());
    savePictureButton->setEnabled(whole);
    voidLabel->setText(voidDetail(entry));
    if (whole)
        picture->setPicture(receiptPictureOf(entry));
    for (const ReceiptItem& item : entry.items) {
        auto* row = new QTreeWidgetItem(itemList, QStringList{item.name, item.amount});
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void JournalWindow::reprint()
{
    const qint64 id = chosenReceipt();
    if (!id)
        return;
    // Reads the entry by its id again, so the reprint is made from what the journal holds rather
    // than from the row's text.
    m_recorder->reprint(journal().entry(id));
}

void JournalWindow::exportDays()
{
    QDate first;
    QDate last;
    if (!askDays(this, QStringLiteral("导出收费记录"), m_day, m_day, first, last))
        return;
    // One day gives 收费记录-<day>.csv and a range gives 收费记录-<first>-<last>.csv, offered in the home
    // folder.
    const QString name = first == last ? QStringLiteral("收费记录-%1.csv").arg(first.toString(kDateFormat))
                                       : QStringLiteral("收费记录-%1-%2.csv")
                                             .arg(first.toString(kDateFormat), last.toString(kDateFormat));
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("导出收费记录"), QDir::home().filePath(name),
                                     QStringLiteral("CSV 文件 (*.csv)"));
    // An empty path means the clerk cancelled the file dialog.
    if (path.isEmpty())
        return;
    writeExport(first, last, path);
}

void JournalWindow::closeDay()
{
    Journal journal = this->journal();
    const QString separator = formatSettings().decimalSeparator;
    const QString day = m_day.toString(kDateFormat);
    // A day already closed skips both questions and goes straight to the free closeDay. The slip's
    // title then shows its closing number and, if it was printed, 已打印过.
    if (!journal.closingOf(m_day)) {
        if (!journal.mayVoidAndClose()) {
            // The reading needs no right; the closing is the bursar's.
            MessageBoxRequest told;
            told.caption = m_services.applicationTitle;
            told.text = bursarOnlyText() + QStringLiteral("\n下面是这一天到现在的读数。");
            told.icon = MessageBoxRequest::Icon::None;
            m_services.dialogs->show(told);
            showSlip(QStringLiteral("日中读数 %1").arg(day),
                     dayReading(journal, m_day, m_services.clock(), separator), {});
            return;
        }
        MessageBoxRequest which;
        which.caption = m_services.applicationTitle;
        which.text = QStringLiteral(
                         "%1 还没有日结。\n日结：记下这一天的日结单，给它一个日结号；以后再看还是同一张，"
                         "以后的作废和补记列在下一次日结里。\n只看读数：看这一天到现在的数字，什么也不记下。")
                         .arg(day);
        which.icon = MessageBoxRequest::Icon::Question;
        which.buttons = {QStringLiteral("日结(&J)"), QStringLiteral("只看读数(&R)"), QStringLiteral("取消")};
        // The answer is the index of the button: 0 closes the day, 1 shows only the reading, 2
        // cancels. Enter picks the reading, which records nothing.
        which.defaultButton = 1;
        which.escapeButton = 2;
        const int answer = m_services.dialogs->show(which);
        if (answer == 2)
            return;
        if (answer == 1) {
            showSlip(QStringLiteral("日中读数 %1").arg(day),
                     dayReading(journal, m_day, m_services.clock(), separator), {});
            return;
        }
    }
    // The :: prefix calls the free closeDay, not this member function.
    const RecordedClosing closing = ::closeDay(journal, m_day, m_services.clock(), separator);
    // The day is copied into the print callback, because m_day may change before the print job
    // ends.
    const QDate closed = m_day;
    showSlip(QStringLiteral("日结单 %1（日结号 %2%3）")
                 .arg(day)
                 .arg(closing.number)
                 .arg(closing.printed ? QStringLiteral("，已打印过") : QString()),
             closing.lines, [this, closed] {
                 // A fresh Journal is taken when the job has printed, which may be long after this
                 // function's Journal is gone.
                 Journal printed = this->journal();
                 closingPrinted(printed, closed);
             });
    // The day's line says it is closed.
    refresh();
}

void JournalWindow::closePeriod()
{
    QDate first;
    QDate last;
    // addDays(1 - day()) gives the first of the month: on the 17th it steps back 16 days.
    if (!askDays(this, QStringLiteral("期间结算"), m_day.addDays(1 - m_day.day()), m_day, first, last))
        return;
    Journal journal = this->journal();
    showSlip(QStringLiteral("期间结算 %1 至 %2").arg(first.toString(kDateFormat), last.toString(kDateFormat)),
             periodClosing(journal, first, last, m_services.clock(), formatSettings().decimalSeparator), {});
}

void JournalWindow::showSlip(const QString& title, const QList<ReceiptLine>& slip,
                             const std::function<void()>& printed)
{
    // The same drawing feeds both the preview and the printer, so the printed slip matches what
    // was shown.
    const ReceiptPrinter::Drawing draw = [slip](TPrinterLineOutput& output) { printLines(output, slip); };
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("DayClosing"));
    dialog.setWindowTitle(title);
    auto* paper = new PictureView(&dialog);
    paper->setObjectName(QStringLiteral("ClosingPicture"));
    paper->setPicture(printedPicture(draw));
    paper->setMinimumSize(300, 420);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QPushButton* print = buttons->addButton(QStringLiteral("打印(&P)"), QDialogButtonBox::ActionRole);
    print->setObjectName(QStringLiteral("PrintClosing"));
    QPushButton* save = buttons->addButton(QStringLiteral("存为图片(&G)…"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("SaveSlip"));
    // Captures by reference: the dialog, the paper and the title live until exec returns, and
    // these handlers run only inside exec.
    QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
        runGuarded([&] {
            const QString path = QFileDialog::getSaveFileName(
                &dialog, QStringLiteral("存为图片"), QDir::home().filePath(title + QStringLiteral(".png")),
                QStringLiteral("PNG 图片 (*.png)"));
            if (!path.isEmpty())
                writeSlipPicture(paper->picture(), path);
        });
    });
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(paper, 1);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Printed through the receipts' own path: what becomes of it is told as for a receipt. A closing keeps
    // that it was printed once its job has printed, whenever that is.
    QObject::connect(print, &QPushButton::clicked, &dialog, [&] {
        runGuarded([&] {
            const int job = m_printer->print(draw, title).job;
            // Without a callback nothing waits for the job to end.
            if (!printed)
                return;
            // This helper is owned by the window, not the dialog, so it keeps listening after the
            // dialog closes. It is deleted at the first jobEnded for this job, whatever the
            // outcome, so printed runs at most once and only on JobEnd::Printed.
            auto* once = new QObject(this);
            connect(m_printer, &ReceiptPrinter::jobEnded, once, [once, job, printed](int ended, JobEnd end) {
                if (ended != job)
                    return;
                once->deleteLater();
                if (end == JobEnd::Printed)
                    runGuarded(printed);
            });
        });
    });
    print->setFocus();
    dialog.exec();
}

void JournalWindow::voidChosen()
{
    const qint64 id = chosenReceipt();
    if (!id)
        return;
    Journal chosen = journal();
    // Told before the reason is asked for, not after.
    if (!chosen.mayVoidAndClose())
        throw Failure(bursarOnlyText());
    const JournalEntry entry = chosen.entry(id);
    const QString receipt = QStringLiteral("小票 %1：学生“%2”，合计金额 %3")
                                .arg(receiptNumber(entry), entry.fields.student, entry.fields.total);
    // A reprint may be a spoiled copy, whose fee was taken and stands: which is meant is asked first.
    VoidScope scope = VoidScope::Fee;
    // A non-zero reprintOf marks a reprint. Only then does the clerk choose between voiding the
    // copy and voiding the fee.
    if (entry.reprintOf) {
        MessageBoxRequest which;
        which.caption = m_services.applicationTitle;
        which.text = QStringLiteral("这是一张补打的小票（原小票 %1）。\n%2\n要作废的是哪一个？\n"
                                    "只作废这张补打的：收费不变（例如打印机卡纸多打了一张）。\n"
                                    "作废这笔收费：原来那张和所有补打的都作废，这笔钱不再计入合计。")
                         .arg(entry.reprintNumber, receipt);
        which.icon = MessageBoxRequest::Icon::Question;
        which.buttons = {QStringLiteral("只作废这张补打的(&C)"), QStringLiteral("作废这笔收费(&F)"),
                         QStringLiteral("取消")};
        // Cancel is both the default and the escape button, so pressing Enter alone voids nothing.
        which.defaultButton = 2;
        which.escapeButton = 2;
        const int answer = m_services.dialogs->show(which);
        if (answer == 2)
            return;
        // Answer 0 voids only this copy; answer 1 voids the fee, with the original and every
        // reprint.
        scope = answer == 0 ? VoidScope::Copy : VoidScope::Fee;
    }
    QString reason;
    if (!askVoidReason(this, receipt, reason))
        return;
    MessageBoxRequest confirm;
    confirm.caption = m_services.applicationTitle;
    confirm.text = scope == VoidScope::Copy
                       ? QStringLiteral("确定只作废这张补打的小票吗？\n%1\n作废原因：%2\n这笔收费不变，当天的合计不变；"
                                        "作废以后不能撤销。")
                             .arg(receipt, reason)
                       : QStringLiteral("确定作废这笔收费吗？\n%1\n作废原因：%2\n它和它的重印都作废，合计金额 %3 "
                                        "不再计入合计，也不能再重印；作废以后不能撤销。")
                             .arg(receipt, reason, entry.fields.total);
    confirm.icon = MessageBoxRequest::Icon::Question;
    confirm.buttons = {QStringLiteral("作废(&V)"), QStringLiteral("取消")};
    // The confirmation defaults to cancel as well, and only the 作废 button, index 0, goes on.
    confirm.defaultButton = 1;
    confirm.escapeButton = 1;
    if (m_services.dialogs->show(confirm) != 0)
        return;
    // refresh then redraws the list, so the voided receipt shows struck through and its fate notes
    // the reason.
    m_recorder->voidFee(id, reason, scope);
    refresh();
}

void JournalWindow::savePicture()
{
    const qint64 id = chosenReceipt();
    // A receipt without a job has a null picture, so there is nothing to save.
    if (!id || picture->picture().isNull())
        return;
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("存为图片"), QDir::home().filePath(QStringLiteral("小票%1.png").arg(id)),
        QStringLiteral("PNG 图片 (*.png)"));
    if (path.isEmpty())
        return;
    writePicture(path);
}

bool JournalWindow::writePicture(const QString& path)
{
    // Saves the picture currently shown, which showItems drew for the chosen receipt.
    return saveFile(
        path, [this](QSaveFile& file) { return picture->picture().save(&file, "PNG"); },
        QStringLiteral("小票图片已存到“%1”。"),
        QStringLiteral("提示：小票图片没有保存，文件“%1”写不进去：%2！"));
}

bool JournalWindow::writeSlipPicture(const QImage& slip, const QString& path)
{
    return saveFile(
        path, [&slip](QSaveFile& file) { return slip.save(&file, "PNG"); },
        QStringLiteral("图片已存到“%1”。"), QStringLiteral("提示：图片没有保存，文件“%1”写不进去：%2！"));
}

bool JournalWindow::writeExport(QDate first, QDate last, const QString& path)
{
    // The CSV bytes are built before the file is opened, so a failed read throws before any file
    // is created.
    const QByteArray csv = journalCsv(journal().between(first, last));
    return saveFile(
        path, [&csv](QSaveFile& file) { return file.write(csv) == csv.size(); },
        QStringLiteral("收费记录已导出到“%1”。"),
        QStringLiteral("提示：收费记录没有导出，文件“%1”写不进去：%2！"));
}

bool JournalWindow::saveFile(const QString& path, const std::function<bool(QSaveFile&)>& write,
                             const QString& saved, const QString& failed)
{
    // Written beside the file and put in its place only when whole, so a failure leaves no half file and
    // an earlier file of the same name unharmed.
    QSaveFile file(path);
    // Each step runs only if the one before it succeeded: a failed open skips the write, and a
    // failed write skips commit, so QSaveFile discards its temporary file when destroyed.
    const bool written = file.open(QIODevice::WriteOnly) && write(file) && file.commit();
    MessageBoxRequest request;
    request.caption = m_services.applicationTitle;
    if (written) {
        request.text = saved.arg(QDir::toNativeSeparators(path));
    } else {
        request.text = failed.arg(QDir::toNativeSeparators(path), file.errorString());
        request.icon = MessageBoxRequest::Icon::Error;
    }
    // The outcome is always told: success with the path, failure with an error icon and the file's
    // error string.
    m_services.dialogs->show(request);
    return written;
}
