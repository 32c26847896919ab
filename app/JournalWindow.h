#pragma once

#include "app/UnitMain.h"
#include "journal/Journal.h"
#include "journal/RetryBackOff.h"
#include "receipt/ReceiptComposition.h"

#include <QDate>
#include <QDateTime>
#include <QWidget>
#include <functional>

class Connection;
class JournalRecorder;
class QCalendarWidget;
class QLabel;
class PictureView;
class QLineEdit;
class QPushButton;
class QSaveFile;
class QTreeWidget;
class ReceiptPrinter;

// The fee journal's window: the receipts of a day chosen in the calendar or of a student found across days,
// the chosen receipt's item lines and its picture as the paper shows it, the day's printed receipts and their
// total; reprints a receipt exactly as it was printed and exports a range of days as CSV. It reads the desk's
// own database, as the fee desk's window does, and prints through the same print path.
class JournalWindow : public QWidget
{
    Q_OBJECT

public:
    using Services = TFormMain::Services;

    explicit JournalWindow(Services services, QWidget* parent = nullptr);
    ~JournalWindow() override;

    // The receipts of the day, as choosing it in the calendar shows them.
    void showDay(QDate day);
    // The receipts whose student contains the text, on every day, newest first; an empty text shows the
    // chosen day again.
    void search(const QString& student);
    // Prints the chosen receipt again, as it was printed; the journal records it as the first's reprint.
    void reprint();
    // Asks the clerk for the days and the file, then writes them.
    void exportDays();
    // Writes the receipts of the days to the file as CSV; a file that cannot be written is told in a box and
    // false returned.
    bool writeExport(QDate first, QDate last, const QString& path);
    // Shows the chosen day's closing slip (日结单) as it prints, to print it on the default receipt printer:
    // recorded the first time the clerk closes the day, or a reading that closes nothing.
    void closeDay();
    // Asks the clerk for the days, then shows their closings summed (期间结算), to print it.
    void closePeriod();
    // Asks the clerk for the days, then shows the statement of the student searched (the chosen receipt's),
    // to print it or save it as a picture.
    void showStatement();
    // Voids the chosen receipt's fee: asks the reason (required) and a confirmation, then keeps who and when.
    void voidChosen();
    // Asks the clerk for a file, then saves the chosen receipt's picture in it.
    void savePicture();
    // Saves the picture shown as PNG; a file that cannot be written is told in a box and false returned.
    bool writePicture(const QString& path);
    // The same for a slip's picture.
    bool writeSlipPicture(const QImage& slip, const QString& path);

    // The receipt chosen in the list; 0 when none.
    qint64 chosenReceipt() const;

    QCalendarWidget* calendar = nullptr;
    QLineEdit* searchField = nullptr;
    QTreeWidget* receiptList = nullptr;
    QTreeWidget* itemList = nullptr;
    QLabel* dayTotalLabel = nullptr;
    QLabel* chainWarning = nullptr; // shown when a series of the day's records is broken
    QLabel* staleNotice = nullptr;  // shown while the day on screen cannot be read again
    QLabel* setAsideNotice = nullptr;       // shown while the server refuses records kept on this desk
    QPushButton* sendAgainButton = nullptr; // sends them again, once their cause is mended
    QPushButton* reprintButton = nullptr;
    QPushButton* exportButton = nullptr;
    PictureView* picture = nullptr; // the chosen receipt as printed
    QPushButton* savePictureButton = nullptr;
    QPushButton* voidButton = nullptr;
    QPushButton* closeDayButton = nullptr;
    QPushButton* periodButton = nullptr;
    QPushButton* statementButton = nullptr;
    QLabel* voidLabel = nullptr; // who voided the chosen receipt, when and why

private:
    // Shows a slip as it prints, with 打印 to print it; printed, when given, runs once its job has printed.
    void showSlip(const QString& title, const QList<ReceiptLine>& slip, const std::function<void()>& printed);
    // Writes a file through QSaveFile and tells the clerk where it went (saved, with %1 the path) or why it
    // could not be written (failed, %1 the path, %2 the reason); whether it was written.
    bool saveFile(const QString& path, const std::function<bool(QSaveFile&)>& write, const QString& saved,
                  const QString& failed);
    void loadLayout();
    void wireEvents();
    void openDatabase();
    // The journal over the open database; tries to connect again first, as the fee desk's window does.
    Journal journal();
    // Reads the list shown again (the day or the search) and keeps the chosen receipt where it still is.
    void refresh();
    // Shows the day again when the journal changed under it: a receipt printed at a desk, a fate learned.
    // While it cannot be read the day read last stays, said to be not current, and it is read less often.
    void followJournal();
    void showDayEntries(const QList<JournalEntry>& entries);
    void showUnreadable();
    void fillReceipts(const QList<JournalEntry>& entries, bool withDate);
    void showDayTotal(const QList<JournalEntry>& fees);
    // Checks the series that hold the day's records and says so plainly when one is broken.
    void showChainCheck();
    // Says how many records the server refused for good are kept on this desk, and why.
    void showSetAside();
    void sendSetAsideAgain();
    void showItems();

    Services m_services;
    Connection* m_connection = nullptr;
    ReceiptPrinter* m_printer = nullptr;
    JournalRecorder* m_recorder = nullptr;
    QDate m_day;
    QString m_search;       // the student searched for; empty while the day is shown
    QStringList m_shownDay; // what of the day's receipts the window shows, to see a change by
    QString m_shownMark;    // the journal's change mark when the day shown was read by the timer
    bool m_following = false; // the timer's question is on its way
    QDateTime m_readAt;     // when the day shown was read, by the services' clock
    RetryBackOff m_readBackOff; // the timer's reads while they fail
};
