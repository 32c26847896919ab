#include "app/UnitMain.h"

#include "app/DatasetItemSource.h"
#include "app/DeskDatabase.h"
#include "app/FieldSelection.h"
#include "app/InputHold.h"
#include "app/WaitingJobQuestion.h"
#include "journal/JournalRecorder.h"
#include "links/VendorLinks.h"
#include "printing/CupsPrintSystem.h"
#include "printing/PrintMessages.h"
#include "printing/QueueDevices.h"
#include "printing/ReceiptPrinter.h"
#include "store/Connection.h"
#include "store/DataSource.h"
#include "store/Dataset.h"
#include "store/StoreErrors.h"
#include "text/ApplicationTitle.h"
#include "text/DateTimeText.h"
#include "text/Failure.h"
#include "text/FailureReport.h"
#include "text/FormatSettings.h"
#include "text/NumberText.h"
#include "widgets/DBGrid.h"
#include "widgets/DialogService.h"
#include "widgets/FlatEdit.h"
#include "widgets/FlatSpeedButton.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>

namespace {
const QString kItemsQuery = QStringLiteral("select * from xiaoshou");
const QString kRemarksQuery = QStringLiteral("select * from beizhu");
constexpr int kEnter = 13;
// How often a server desk whose lists could not be read tries again by itself: a server that does not answer
// holds the window up to the connection's timeout, so not often.
constexpr int kListsRetryMs = 10000;
// A click this soon after a print cleared the student belongs to that print (a double click, an impatient
// second click): longer than a desktop's double-click time, shorter than typing the next student's name.
constexpr qint64 kSameClickMs = 1000;

// The key code the key-down handlers see: 13 for Enter on either keyboard block.
int virtualKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter ? kEnter : event.key();
}
} // namespace

TFormMain::Services TFormMain::Services::system(DialogService& dialogs)
{
    Services services;
    services.executablePath = QCoreApplication::applicationFilePath();
    services.dialogs = &dialogs;
    services.clock = [] { return QDateTime::currentDateTime(); };
    services.printSystem = std::make_shared<CupsPrintSystem>();
    services.printDevices = queueDevices;
    services.applicationTitle = ::applicationTitle(QFileInfo(services.executablePath).fileName());
    return services;
}

TFormMain::TFormMain(Services services, QWidget* parent) : QWidget(parent), m_services(std::move(services))
{
    loadLayout();
    m_printer =
        new ReceiptPrinter(m_services.printSystem, m_services.printDevices, m_services.watchClock, this);
    m_journal = new JournalRecorder(m_printer, ADOConnection1, m_services.clock, this);
    // The list read is the desk's check of its database.
    m_journal->setWritable([this] { return ADOQuery1->isOpen(); });
    m_journal->setPrintsNumbers(printsReceiptNumbers(m_services.executablePath));
    m_listsTimer = new QTimer(this);
    m_listsTimer->setObjectName(QStringLiteral("listsTimer"));
    m_listsTimer->setInterval(kListsRetryMs);
    wireEvents();
    FormCreate();
}

TFormMain::~TFormMain() = default;

QString TFormMain::now() const
{
    return dateTimeText(m_services.clock(), formatSettings().timeSeparator);
}

void TFormMain::FormCreate()
{
    ADOConnection1->close();
    ADOConnection1->setConnectionString(QString());
    // The window comes up without its database too; every later open of a dataset tries to connect again.
    openDeskDatabase(*ADOConnection1, m_services.executablePath, *m_services.dialogs);
}

void TFormMain::FormShow()
{
    FlatEdit2->setText(now());
    FlatEdit2->setFocus();
    if (ADOConnection1->target().isServer())
        m_listsTimer->start();
    ADOQuery1->close();
    ADOQuery1->setSql(kItemsQuery);
    ADOQuery1->open();
    openRemarks();
}

void TFormMain::openRemarks()
{
    ADOQuery2->close();
    ADOQuery2->setSql(kRemarksQuery);
    ADOQuery2->open();
    FlatEdit7->setText(ADOQuery2->fieldByName(QStringLiteral("备注1")).asString());
    FlatEdit8->setText(ADOQuery2->fieldByName(QStringLiteral("备注2")).asString());
    FlatEdit3->setText(ADOQuery2->fieldByName(QStringLiteral("收银员")).asString());
    m_remarksShown = true;
}

void TFormMain::reopenItems()
{
    // A server desk keeps showing its list while the server is away, so that receipts can still be printed;
    // the journal tells the clerk once, and the list is read again with the next receipt.
    if (ADOConnection1->target().isServer() && ADOQuery1->isOpen()) {
        try {
            ADOQuery1->refresh();
        } catch (const std::exception& error) {
            if (!isServerAway(error))
                throw;
        }
        ADOQuery1->first();
        return;
    }
    ADOQuery1->close();
    ADOQuery1->setSql(kItemsQuery);
    ADOQuery1->open();
    ADOQuery1->first();
}

void TFormMain::readListsAgain()
{
    if (!ADOConnection1->target().isServer())
        return;
    if (!ADOQuery1->isOpen())
        reopenItems();
    // Remarks typed meanwhile are the clerk's: only fields never filled are filled.
    if (!ADOQuery2->isOpen()) {
        if (m_remarksShown) {
            ADOQuery2->setSql(kRemarksQuery);
            ADOQuery2->open();
        } else {
            openRemarks();
        }
    }
}

void TFormMain::FormClose()
{
    reopenItems();
}

void TFormMain::Timer1Timer()
{
    const QString text = now();
    if (FlatEdit2->text() != text)
        FlatEdit2->setText(text);
}

void TFormMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    runGuarded([this] { FormShow(); });
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // The close always goes ahead, also when the reread below fails and is reported.
    event->accept();
    runGuarded([this] { FormClose(); });
}

void TFormMain::FlatEdit2KeyDown(int& key)
{
    if (key == kEnter)
        FlatEdit3->setFocus();
}

void TFormMain::FlatEdit3KeyDown(int& key)
{
    if (key == kEnter)
        FlatEdit9->setFocus();
}

void TFormMain::FlatEdit9KeyDown(int& key)
{
    if (key == kEnter)
        DBGrid1->setFocus();
}

void TFormMain::FlatEdit6KeyDown(int& key)
{
    if (key == kEnter)
        FlatEdit7->setFocus();
}

void TFormMain::FlatEdit7KeyDown(int& key)
{
    if (key == kEnter)
        FlatEdit8->setFocus();
}

void TFormMain::FlatEdit8KeyDown(int& key)
{
    if (key == kEnter)
        FlatSpeedButton2Click();
}

void TFormMain::DBGrid1KeyPress(QChar& key)
{
    // While the cell editor has the focus, the grid still counts as the window's active control.
    const QWidget* active = focusWidget();
    if (key == QChar(kEnter) && active && (active == DBGrid1 || DBGrid1->isAncestorOf(active))) {
        DBGrid1->setSelectedIndex(DBGrid1->selectedIndex() + 1);
        key = QChar();
    }
}

void TFormMain::FlatSpeedButton7Click()
{
    readListsAgain();
    ADOQuery1->remove();
}

void TFormMain::FlatSpeedButton5Click()
{
    readListsAgain();
    double sum = 0.0;
    ADOQuery1->first();
    while (!ADOQuery1->eof()) {
        sum += ADOQuery1->fieldByName(QStringLiteral("金额")).asFloat();
        ADOQuery1->next();
    }
    FlatEdit6->setText(generalNumberForm(sum, formatSettings().decimalSeparator));
}

void TFormMain::FlatSpeedButton3Click()
{
    readListsAgain();
    ADOQuery2->edit();
    ADOQuery2->fieldByName(QStringLiteral("备注1")).setAsString(FlatEdit7->text());
    ADOQuery2->fieldByName(QStringLiteral("备注2")).setAsString(FlatEdit8->text());
    ADOQuery2->fieldByName(QStringLiteral("收银员")).setAsString(FlatEdit3->text());
    ADOQuery2->post();
}

void TFormMain::FlatSpeedButton2Click()
{
    if (FlatEdit9->text().isEmpty()) {
        // Not a new receipt without a name: the clerk is not invited to print the fee twice.
        if (studentJustPrinted())
            return;
        MessageBoxRequest request;
        request.caption = m_services.applicationTitle;
        request.text = QStringLiteral("提示：请填写学生姓名!");
        m_services.dialogs->show(request);
        FlatEdit9->setFocus();
        return;
    }
    readListsAgain();
    ReceiptFields fields;
    fields.title = FlatEdit1->text();
    fields.student = FlatEdit9->text();
    fields.total = FlatEdit6->text();
    fields.remark1 = FlatEdit7->text();
    fields.remark2 = FlatEdit8->text();
    fields.dateTime = FlatEdit2->text();
    fields.payee = FlatEdit3->text();
    fields.webAddress = VendorLinks::webAddress;
    fields.contactNumber = VendorLinks::contactNumber;
    DatasetItemSource items(*ADOQuery1);
    const InputHold listUnchanged(DBGrid1);
    m_journal->print(fields, items);
    // The receipt is out: the student is done with, also when the list cannot be read again.
    const auto studentDone = qScopeGuard([this] {
        FlatEdit9->clear();
        FlatEdit9->setFocus();
        m_studentPrinted = m_services.clock();
    });
    reopenItems();
}

bool TFormMain::studentJustPrinted() const
{
    if (!m_studentPrinted.isValid())
        return false;
    // A clock set back since is no moment later.
    const qint64 since = m_studentPrinted.msecsTo(m_services.clock());
    return since >= 0 && since < kSameClickMs;
}

void TFormMain::JobWaiting(int job, const QString& message)
{
    askAboutWaitingJob(*m_services.dialogs, m_services.applicationTitle, *m_printer, job, message);
}

void TFormMain::Label2Click()
{
    VendorLinks::open(VendorLinks::webAddress);
}

void TFormMain::FlatSpeedButton6Click()
{
    VendorLinks::open(VendorLinks::webAddress);
}

void TFormMain::FlatSpeedButton4Click()
{
    VendorLinks::open(VendorLinks::marketplaceShop);
}

void TFormMain::FlatSpeedButton1Click()
{
    VendorLinks::open(VendorLinks::softwareStorePage);
}

void TFormMain::wireEvents()
{
    // Each handler reports its own failure, so that none unwinds through the toolkit.
    const auto guarded = [this](void (TFormMain::*handler)()) {
        return [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Timer1, &QTimer::timeout, this, guarded(&TFormMain::Timer1Timer));
    connect(m_listsTimer, &QTimer::timeout, this, [this] {
        // Lists read ask nothing; a server that did not answer is asked again after its back-off, and read
        // from only once it has answered, so that the window never waits on one that is away.
        if ((ADOQuery1->isOpen() && ADOQuery2->isOpen()) || !m_journal->serverBackOff().due() ||
            ADOConnection1->isWaiting())
            return;
        ADOConnection1->whenAnswering(this, [this](bool answers) {
            RetryBackOff& backOff = m_journal->serverBackOff();
            if (answers) {
                try {
                    readListsAgain();
                    backOff.succeeded();
                    return;
                } catch (const std::exception&) {
                    // Away again meanwhile.
                }
            }
            // Still away: the clerk was told when the window came up, and the next action tries again.
            backOff.failed();
        });
    });
    connect(FlatSpeedButton7, &FlatSpeedButton::clicked, this, guarded(&TFormMain::FlatSpeedButton7Click));
    connect(FlatSpeedButton5, &FlatSpeedButton::clicked, this, guarded(&TFormMain::FlatSpeedButton5Click));
    connect(FlatSpeedButton3, &FlatSpeedButton::clicked, this, guarded(&TFormMain::FlatSpeedButton3Click));
    connect(FlatSpeedButton2, &FlatSpeedButton::clicked, this, guarded(&TFormMain::FlatSpeedButton2Click));
    connect(FlatSpeedButton6, &FlatSpeedButton::clicked, this, guarded(&TFormMain::FlatSpeedButton6Click));
    connect(FlatSpeedButton4, &FlatSpeedButton::clicked, this, guarded(&TFormMain::FlatSpeedButton4Click));
    connect(FlatSpeedButton1, &FlatSpeedButton::clicked, this, guarded(&TFormMain::FlatSpeedButton1Click));
    // A receipt that turns out not to print after the click has ended is told like any other failure.
    connect(m_printer, &ReceiptPrinter::jobProblem, this,
            [](const QString& message) { reportFailure(printerFailure(message)); });
    // Told after the click has ended, so that the box never stands between the print and the list.
    connect(
        m_journal, &JournalRecorder::journalFailed, this,
        [](const QString& message) { reportFailure(Failure(message)); }, Qt::QueuedConnection);
    connect(m_printer, &ReceiptPrinter::jobWaiting, this,
            [this](int job, const QString& message) { runGuarded([&] { JobWaiting(job, message); }); });
    DBGrid1->setKeyPressHandler([this](QChar& key) { DBGrid1KeyPress(key); });
    auto* selection = new FieldSelection(this);
    for (FlatEdit* field : {FlatEdit2, FlatEdit3, FlatEdit9, FlatEdit6, FlatEdit7, FlatEdit8}) {
        field->installEventFilter(this);
        selection->watch(field);
    }
    for (QLabel* link : {Label2, Label12})
        link->installEventFilter(this);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        int key = virtualKey(*static_cast<QKeyEvent*>(event));
        runGuarded([&] {
            if (watched == FlatEdit2)
                FlatEdit2KeyDown(key);
            else if (watched == FlatEdit3)
                FlatEdit3KeyDown(key);
            else if (watched == FlatEdit9)
                FlatEdit9KeyDown(key);
            else if (watched == FlatEdit6)
                FlatEdit6KeyDown(key);
            else if (watched == FlatEdit7)
                FlatEdit7KeyDown(key);
            else if (watched == FlatEdit8)
                FlatEdit8KeyDown(key);
        });
    } else if (event->type() == QEvent::MouseButtonRelease && (watched == Label2 || watched == Label12)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint()))
            Label2Click();
    }
    return QWidget::eventFilter(watched, event);
}
