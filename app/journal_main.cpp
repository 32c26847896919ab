// receipt-journal: the fee journal's window, or with --export FROM TO the receipts of those days as CSV on
// standard output, for backups and spreadsheets (no display needed).
#include "app/ApplicationShell.h"
#include "app/DeskDatabase.h"
#include "app/JournalWindow.h"
#include "app/ReceiptApplication.h"
#include "journal/Closing.h"
#include "journal/Journal.h"
#include "journal/JournalCsv.h"
#include "journal/JournalRecorder.h"
#include "journal/Statement.h"
#include "printing/CupsPrintSystem.h"
#include "printing/PrintMessages.h"
#include "printing/QueueDevices.h"
#include "printing/ReceiptPrinter.h"
#include "receipt/ReceiptPrinting.h"
#include "store/Connection.h"
#include "store/DatabaseLocation.h"
#include "text/Failure.h"
#include "text/FailureReport.h"
#include "text/FormatSettings.h"
#include "widgets/DialogService.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLocale>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {
const char* const kUsage =
    "usage: receipt-journal [--export FROM TO | --picture RECEIPT FILE.png |\n"
    "                        --close DAY [--print [--wait SECONDS]] |\n"
    "                        --close FROM TO [--print [--wait SECONDS]] |\n"
    "                        --reading DAY [--print [--wait SECONDS]] |\n"
    "                        --verify [FROM TO] [--against SLIP.txt] | --statement NAME FROM TO]\n"
    "  without arguments: opens the fee journal's window\n"
    "  --export FROM TO: writes the receipts of the days FROM to TO (yyyy-mm-dd, both\n"
    "                    included) as CSV to standard output\n"
    "  --picture RECEIPT FILE.png: saves the receipt numbered RECEIPT (the export's\n"
    "                    小票号, like 3F9A-000117) as the printer printed it, as a PNG picture\n"
    "  --close DAY: closes the day (yyyy-mm-dd): the first time records its closing\n"
    "                    (日结单, with a number of its own), afterwards gives that same\n"
    "                    closing; writes it as text to standard output, or with --print\n"
    "                    prints it on the default printer and waits while it prints, at\n"
    "                    most SECONDS with --wait\n"
    "  --close FROM TO: sums the closings of the days FROM to TO (a month, a term),\n"
    "                    per payee and per fee item, with their adjustments\n"
    "  --reading DAY: the day's figures so far (日中读数); closes and records nothing\n"
    "  --verify [FROM TO]: checks every series of the journal (or the part of each that\n"
    "                    holds those days) record by record; with --against, also that\n"
    "                    the journal still holds the heads a closing slip printed\n"
    "  --statement NAME FROM TO: writes the fees taken for the student NAME (as printed)\n"
    "                    from FROM to TO, each receipt with its items, voids marked, and\n"
    "                    their exact total, as text to standard output\n";

// What --close --print ends with when the slip waits at the printer (paper out, printer off), or still prints
// when its --wait is over: it is still queued and may yet print.
constexpr int kStillWaiting = 3;

// What a command line it does not know ends with, before any window or display is touched.
constexpr int kBadUsage = 2;

void complain(const QString& message)
{
    std::fprintf(stderr, "receipt-journal: %s\n", message.toLocal8Bit().constData());
}

// A day exactly as yyyy-mm-dd; anything else is no day.
QDate day(const QString& text)
{
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

// The desk's database by the same rule as the fee desk's window.
void openDesk(Connection& connection)
{
    connection.setTarget(DatabaseLocation::deskDatabase(
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()), QDir::separator()));
    connection.open();
}

// Reads the desk's journal; false, told, when the database cannot be opened or read.
bool readJournal(const std::function<void(Journal&)>& read)
{
    try {
        Connection connection;
        openDesk(connection);
        Journal journal(connection.database());
        read(journal);
        return true;
    } catch (const Failure& refusal) {
        // A refusal of the program's own (a day not begun, a closing that is the bursar's) says itself what is
        // wrong; the database's failures (they carry its code) are said to be reading failures.
        complain(refusal.code().isEmpty() ? refusal.message()
                                          : QStringLiteral("cannot read the journal: %1").arg(refusal.message()));
        return false;
    } catch (const std::exception& error) {
        complain(QStringLiteral("cannot read the journal: %1").arg(failureMessage(error)));
        return false;
    }
}

int savePicture(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs(kUsage, stderr);
        return kBadUsage;
    }
    // Drawing a receipt needs fonts, not a display: it works over ssh and from a backup script.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication app(argc, argv);
    const QString number = app.arguments().at(2);
    const QString path = app.arguments().at(3);
    if (!receiptNumberParts(number)) {
        complain(QStringLiteral("'%1' is not a receipt number (like 3F9A-000117)").arg(number));
        return kBadUsage;
    }
    QImage picture;
    try {
        Connection connection;
        openDesk(connection);
        const JournalEntry receipt = Journal(connection.database()).entry(number);
        // As the window: a receipt refused before it was handed over whole never came out of a printer.
        if (receipt.job == 0) {
            complain(QStringLiteral("the receipt %1 was never handed to a printer: it has no picture").arg(number));
            return 1;
        }
        picture = receiptPictureOf(receipt);
    } catch (const std::exception& error) {
        complain(QStringLiteral("cannot read the receipt: %1").arg(failureMessage(error)));
        return 1;
    }
    QImageWriter file(path, "png");
    if (!file.write(picture)) {
        complain(QStringLiteral("cannot write the picture %1: %2").arg(path, file.errorString()));
        return 1;
    }
    return 0;
}

// Writes the text to standard output as UTF-8; false, told, when it cannot.
bool writeOut(const QByteArray& bytes, const char* what)
{
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
        complain(QStringLiteral("cannot write the %1: %2").arg(QString::fromLatin1(what), out.errorString()));
        return false;
    }
    return true;
}

// Prints the slip through the receipts' own path and waits for what becomes of it, as the window's clerk
// would be told: 0 printed, 1 not printed (told), kStillWaiting while it waits at the printer, or still prints
// after waitSeconds (told; 0: no limit).
int printSlip(const QList<ReceiptLine>& slip, const QString& label, int waitSeconds)
{
    ReceiptPrinter printer(std::make_shared<CupsPrintSystem>(), queueDevices, monotonicClock());
    // Nobody here answers a box: what is said names the job and how to cancel it.
    printer.setReadAtCommandLine(true);
    int outcome = 1;
    QEventLoop settled;
    QTimer afterProblem;
    afterProblem.setSingleShot(true);
    QObject::connect(&afterProblem, &QTimer::timeout, &settled, &QEventLoop::quit);
    QObject::connect(&printer, &ReceiptPrinter::jobEnded, &settled, [&](int, JobEnd end) {
        outcome = end == JobEnd::Printed ? 0 : 1;
        settled.quit();
    });
    QObject::connect(&printer, &ReceiptPrinter::jobProblem, &settled, [&](const QString& message) {
        complain(message);
        // Its end, when the print system knows it, follows the problem at once.
        afterProblem.start(2000);
    });
    QObject::connect(&printer, &ReceiptPrinter::jobWaiting, &settled, [&](int, const QString& message) {
        complain(message);
        outcome = kStillWaiting;
        settled.quit();
    });
    SubmittedJob job;
    try {
        job = printer.print([&slip](TPrinterLineOutput& output) { printLines(output, slip); }, label);
    } catch (const std::exception& error) {
        complain(failureMessage(error));
        return 1;
    }
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &settled, [&] {
        complain(PrintMessages::stillPrintingAtCommandLine(job.printer, job.job, waitSeconds));
        outcome = kStillWaiting;
        settled.quit();
    });
    if (waitSeconds > 0)
        limit.start(std::chrono::seconds(waitSeconds));
    settled.exec();
    return outcome;
}

// The two days of a range as given; false, told, when either is no date or the first is after the last.
bool dayRange(const QString& firstText, const QString& lastText, QDate& first, QDate& last)
{
    first = day(firstText);
    last = day(lastText);
    for (const auto& [date, text] : {std::pair{first, firstText}, std::pair{last, lastText}}) {
        if (!date.isValid()) {
            complain(QStringLiteral("'%1' is not a date of the form yyyy-mm-dd").arg(text));
            return false;
        }
    }
    if (first > last) {
        complain(QStringLiteral("the first day %1 is after the last day %2").arg(firstText, lastText));
        return false;
    }
    return true;
}

// --close DAY, --close FROM TO and --reading DAY, each with --print or as text: the day's closing (recorded
// the first time, then given as it was), the period's sum of closings, or a reading that closes nothing.
int writeClosing(int argc, char** argv, bool reading)
{
    int end = argc;
    int waitSeconds = 0;
    const bool wait = end >= 5 && std::strcmp(argv[end - 2], "--wait") == 0;
    if (wait) {
        bool whole = false;
        waitSeconds = QByteArray(argv[end - 1]).toInt(&whole);
        if (!whole || waitSeconds < 1 || waitSeconds > 86400) {
            complain(QStringLiteral("--wait takes a number of seconds from 1 to 86400, not '%1'")
                         .arg(QString::fromLocal8Bit(argv[end - 1])));
            std::fputs(kUsage, stderr);
            return kBadUsage;
        }
        end -= 2;
    }
    const bool print = end > 2 && std::strcmp(argv[end - 1], "--print") == 0;
    const int days = end - 2 - (print ? 1 : 0);
    if ((wait && !print) || (days != 1 && (days != 2 || reading))) {
        std::fputs(kUsage, stderr);
        return kBadUsage;
    }
    // A slip to print is drawn with fonts, without a display; text needs neither.
    if (print)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app = print ? std::make_unique<QGuiApplication>(argc, argv)
                                                        : std::make_unique<QCoreApplication>(argc, argv);
    const QStringList arguments = app->arguments();
    QDate first = day(arguments[2]);
    QDate last = first;
    if (days == 2 ? !dayRange(arguments[2], arguments[3], first, last) : !first.isValid()) {
        if (days == 1)
            complain(QStringLiteral("'%1' is not a date of the form yyyy-mm-dd").arg(arguments[2]));
        return 1;
    }
    const QString separator = FormatSettings::fromLocale(QLocale::system()).decimalSeparator;
    const QDateTime now = QDateTime::currentDateTime();
    QList<ReceiptLine> slip;
    QString label;
    if (!readJournal([&](Journal& journal) {
            if (reading) {
                slip = dayReading(journal, first, now, separator);
                label = QStringLiteral("日中读数 %1").arg(arguments[2]);
            } else if (days == 2) {
                slip = periodClosing(journal, first, last, now, separator);
                label = QStringLiteral("期间结算 %1 %2").arg(arguments[2], arguments[3]);
            } else {
                slip = closeDay(journal, first, now, separator).lines;
                label = QStringLiteral("日结单 %1").arg(arguments[2]);
            }
        }))
        return 1;
    if (!print)
        return writeOut(slipText(slip).toUtf8(), "closing slip") ? 0 : 1;
    const int outcome = printSlip(slip, label, waitSeconds);
    // Whether a day's closing was printed is part of its record.
    if (outcome == 0 && !reading && days == 1 &&
        !readJournal([&](Journal& journal) { closingPrinted(journal, first); }))
        return 1;
    return outcome;
}

// Checks the chain of every series, and the heads a slip printed: 0 when all hold, 1 when one does not (or the
// journal cannot be read).
int verifyJournal(int argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(2);
    QString slipPath;
    if (const qsizetype against = arguments.indexOf(QStringLiteral("--against")); against >= 0) {
        if (against + 1 >= arguments.size()) {
            std::fputs(kUsage, stderr);
            return kBadUsage;
        }
        slipPath = arguments.takeAt(against + 1);
        arguments.removeAt(against);
    }
    if (arguments.size() != 0 && arguments.size() != 2) {
        std::fputs(kUsage, stderr);
        return kBadUsage;
    }
    std::optional<QDate> first;
    std::optional<QDate> last;
    if (arguments.size() == 2) {
        QDate from;
        QDate to;
        if (!dayRange(arguments[0], arguments[1], from, to))
            return 1;
        first = from;
        last = to;
    }
    QList<ChainAnchor> anchors;
    if (!slipPath.isEmpty()) {
        QFile slip(slipPath);
        if (!slip.open(QIODevice::ReadOnly)) {
            complain(QStringLiteral("cannot read the slip %1: %2").arg(slipPath, slip.errorString()));
            return 1;
        }
        anchors = anchorsIn(QString::fromUtf8(slip.readAll()));
        if (anchors.isEmpty()) {
            complain(QStringLiteral("the slip %1 names no series' head (记录链)").arg(slipPath));
            return 1;
        }
    }
    QStringList lines;
    bool whole = true;
    if (!readJournal([&](Journal& journal) {
            const QList<SeriesCheck> checks = journal.verify(first, last);
            for (const SeriesCheck& check : checks) {
                if (check.broken()) {
                    whole = false;
                    lines.append(QStringLiteral("series %1: BROKEN at record %2: %3")
                                     .arg(check.desk)
                                     .arg(check.brokenAt)
                                     .arg(check.how));
                } else {
                    lines.append(QStringLiteral("series %1: %2 records checked, head #%3 %4")
                                     .arg(check.desk)
                                     .arg(check.checked)
                                     .arg(check.headSeq)
                                     .arg(check.headHash));
                }
            }
            if (checks.isEmpty())
                lines.append(QStringLiteral("the journal holds no records"));
            for (const ChainAnchor& anchor : anchors) {
                const QString mismatch = anchorMismatch(journal, checks, anchor);
                if (!mismatch.isEmpty()) {
                    whole = false;
                    lines.append(QStringLiteral("slip's %1 #%2: %3").arg(anchor.deskEnd).arg(anchor.seq).arg(mismatch));
                }
            }
        }))
        return 1;
    if (!writeOut((lines.join(u'\n') + u'\n').toUtf8(), "check"))
        return 1;
    return whole ? 0 : 1;
}

int writeStatement(int argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5) {
        std::fputs(kUsage, stderr);
        return kBadUsage;
    }
    QDate first;
    QDate last;
    if (!dayRange(arguments[3], arguments[4], first, last))
        return 1;
    Statement made;
    if (!readJournal([&](Journal& journal) {
            made = statement(journal, arguments[2], first, last, QDateTime::currentDateTime(),
                             FormatSettings::fromLocale(QLocale::system()).decimalSeparator);
        }))
        return 1;
    return writeOut(statementText(made).toUtf8(), "statement") ? 0 : 1;
}

int exportDays(int argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fputs(kUsage, stderr);
        return kBadUsage;
    }
    QDate first;
    QDate last;
    if (!dayRange(arguments[2], arguments[3], first, last))
        return 1;
    QByteArray csv;
    if (!readJournal([&](Journal& journal) {
            // Still the header and success: a monthly backup script must not fail on a new desk.
            if (!journal.written())
                complain(QStringLiteral("这个数据库里还没有收费记录"));
            csv = journalCsv(journal.between(first, last));
        }))
        return 1;
    return writeOut(csv, "export") ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--export") == 0)
        return exportDays(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--picture") == 0)
        return savePicture(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--close") == 0)
        return writeClosing(argc, argv, false);
    if (argc > 1 && std::strcmp(argv[1], "--reading") == 0)
        return writeClosing(argc, argv, true);
    if (argc > 1 && std::strcmp(argv[1], "--verify") == 0)
        return verifyJournal(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--statement") == 0)
        return writeStatement(argc, argv);
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 1) {
        complain(QStringLiteral("unknown argument '%1'").arg(QString::fromLocal8Bit(argv[1])));
        std::fputs(kUsage, stderr);
        return kBadUsage;
    }

    beginOpeningDeskDatabase();
    ReceiptApplication app(argc, argv);
    // The desktop matches the window to the journal's own menu entry.
    app.setDesktopFileName(QStringLiteral("com.example.ReceiptJournal"));
    setFormatSettings(FormatSettings::fromLocale(QLocale::system()));
    MessageBoxDialogService dialogs;
    JournalWindow::Services services = JournalWindow::Services::system(dialogs);
    services.applicationTitle = QStringLiteral("收费记录");
    setFailureDisplay([&](const std::exception& error) {
        ApplicationShell::showError(dialogs, services.applicationTitle, error);
    });

    const auto window = ApplicationShell::createMainWindow(
        dialogs, QFileInfo(services.executablePath).fileName(),
        [&]() -> std::unique_ptr<QWidget> { return std::make_unique<JournalWindow>(services); });
    if (!window)
        return 1;
    window->show();
    return app.exec();
}
