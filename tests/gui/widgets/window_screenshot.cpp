// Writes a PNG of the fee desk window, or with --journal of the fee journal's window, as a clerk sees it
// after start-up, for a reviewer to look at: the real window over a real database in a scratch folder, with
// two fee items and a day of receipts in the journal. Usage: window_screenshot [--journal] OUTPUT.png
#include "app/JournalWindow.h"
#include "app/ReceiptApplication.h"
#include "app/UnitMain.h"
#include "journal/Journal.h"
#include "store/Connection.h"
#include "tests/support/RecordingDialogService.h"
#include "tests/support/TestDatabase.h"
#include "text/FormatSettings.h"

#include <QDir>
#include <QLocale>
#include <QTest>
#include <cstdio>
#include <memory>

namespace {
// A morning at the fee desk: printed receipts, one the printer did not print and a reprint.
void recordMorning(const TestDatabase& database)
{
    // Opens its own connection to the scratch database through its connection string, apart from
    // the one the window will open later.
    Connection connection;
    connection.setConnectionString(database.connectionString());
    connection.open();
    Journal journal(connection.database());
    const QDate today = QDate::currentDate();
    struct Receipt
    {
        QTime time;
        const char16_t* student;
        ReceiptFate fate;
    };
    // The four receipts are in time order; the reprint recorded at the end refers back to the
    // first one.
    const Receipt morning[] = {{QTime(8, 12, 5), u"王小明", ReceiptFate::Printed},
                               {QTime(8, 30, 41), u"李乐乐", ReceiptFate::NotPrinted},
                               {QTime(8, 31, 20), u"李乐乐", ReceiptFate::Printed},
                               {QTime(9, 2, 9), u"赵小红", ReceiptFate::Printed}};
    qint64 first = 0;
    for (const Receipt& receipt : morning) {
        JournalEntry entry;
        entry.time = QDateTime(today, receipt.time);
        // Each entry carries nine fields. The third, 312.5, is the sum of the two items below (300
        // + 12.5). The sixth is the entry's own time as text.
        entry.fields = {QStringLiteral("阳光幼儿园收费单"),
                        QString::fromUtf16(receipt.student),
                        QStringLiteral("312.5"),
                        QString(),
                        QString(),
                        entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                        QStringLiteral("王老师"),
                        QString(),
                        QString()};
        entry.items = {{QStringLiteral("学费"), QStringLiteral("300")},
                       {QStringLiteral("餐费"), QStringLiteral("12.5")}};
        entry.printer = QStringLiteral("POS58");
        entry.job = 1;
        entry.fate = receipt.fate;
        const qint64 id = journal.record(entry);
        // Keeps the first id that record returns, so later receipts leave it unchanged; a returned
        // id of 0 would not be kept.
        first = first ? first : id;
    }
    // Reads the first receipt back, with its fields and items. The key is cleared, the time moved
    // to 9:15, and reprintOf points at the original before it is recorded as a new entry.
    JournalEntry reprint = journal.entry(first);
    reprint.key.clear();
    reprint.time = QDateTime(today, QTime(9, 15, 0));
    reprint.reprintOf = first;
    journal.record(reprint);
}
} // namespace

int main(int argc, char** argv)
{
    ReceiptApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // "prog --journal out.png" has three arguments and selects the journal; "prog out.png" has
    // two. "prog x out.png" has three but is not the journal, so it needs two and fails with usage
    // and exit code 2.
    const bool journal = arguments.size() == 3 && arguments[1] == QStringLiteral("--journal");
    if (arguments.size() != (journal ? 3 : 2)) {
        std::fprintf(stderr, "usage: window_screenshot [--journal] OUTPUT.png\n");
        return 2;
    }
    // Set from the system locale before any window is built.
    setFormatSettings(FormatSettings::fromLocale(QLocale::system()));
    TestDatabase database;
    // The two fee items the desk window lists, matching the journal's items.
    database.execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('学费', 300), ('餐费', 12.5)"));
    RecordingDialogService dialogs;

    TFormMain::Services services;
    // A path inside the scratch folder, named differently for each window.
    services.executablePath =
        QDir(database.folder())
            .filePath(journal ? QStringLiteral("receipt-journal") : QStringLiteral("Receipt"));
    services.dialogs = &dialogs;
    services.clock = [] { return QDateTime::currentDateTime(); };
    services.applicationTitle = journal ? QStringLiteral("收费记录") : QStringLiteral("Receipt");
    std::unique_ptr<QWidget> window;
    if (journal) {
        // The morning is written before the journal window is created, so it is already in the
        // database when the window starts.
        recordMorning(database);
        window = std::make_unique<JournalWindow>(services);
    } else {
        window = std::make_unique<TFormMain>(services);
    }
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) {
        std::fprintf(stderr, "window_screenshot: the window did not come up\n");
        return 1;
    }
    // Lets queued events run for 200 ms before the grab.
    QTest::qWait(200);
    // The output path is the last argument in both usages.
    if (!window->grab().save(arguments.last())) {
        std::fprintf(stderr, "window_screenshot: cannot write %s\n", qPrintable(arguments.last()));
        return 1;
    }
    // Any boxes the window asked for are only reported; the exit code stays 0.
    for (const MessageBoxRequest& request : dialogs.requests)
        std::fprintf(stderr, "window_screenshot: the window showed a box: %s\n", qPrintable(request.text));
    return 0;
}
