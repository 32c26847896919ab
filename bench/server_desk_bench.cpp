// The server desk's clerk actions through a relay that adds a round trip's delay (0, 50, 300 ms), and the
// longest time the window does not take its turn while the network is silent as a pulled cable, with a row
// saved, a receipt printed and the journal window open. Prints figures; it never passes or fails.
// Usage: server_desk_bench [seconds the cable stays pulled=120]

#include "app/JournalWindow.h"
#include "app/UnitMain.h"
#include "journal/Journal.h"
#include "journal/JournalOutbox.h"
#include "store/DatabaseServer.h"
#include "store/Dataset.h"
#include "store/Postgres.h"
#include "tests/support/LongestPause.h"
#include "tests/support/PgSandbox.h"
#include "tests/support/ServerRelay.h"
#include "tests/support/TestApplication.h"
#include "tests/support/WindowFixture.h"
#include "text/Failure.h"
#include "widgets/FlatEdit.h"
#include "widgets/FlatSpeedButton.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {
const QDate kDay(2024, 3, 5); // the window fixture's day


// Returns wall time in milliseconds, read from the nanosecond clock. An exception is printed and
// swallowed, so a failed step still reports the time until it threw and the bench goes on.
double timed(const std::function<void()>& action)
{
    QElapsedTimer timer;
    timer.start();
    try {
        action();
    } catch (const std::exception& error) {
        std::printf("   (failed: %s)\n", error.what());
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// Appends one fee item to the form's item query, sets the amount as the text "12.5", and posts it.
// Each caller passes its own name.
void saveRow(TFormMain& form, const QString& name)
{
    Dataset& items = *form.ADOQuery1;
    items.append();
    items.fieldByName(QStringLiteral("品名")).setAsString(name);
    items.fieldByName(QStringLiteral("金额")).setAsString(QStringLiteral("12.5"));
    items.post();
}

// Puts the student in the form's edit and clicks its button. The pulled-cable run later looks for
// a server journal row with this student, which it expects to follow from the click.
void print(TFormMain& form, const QString& student)
{
    form.FlatEdit9->setText(student);
    QTest::mouseClick(form.FlatSpeedButton2, Qt::LeftButton);
}

// Builds a printed receipt numbered n at 07:00 plus n minutes on kDay, with job n + 1. For
// example, n = 3 gives 07:03 and job 4. QTime::addSecs wraps at midnight, so n = 1300 gives 04:40
// and the entry still falls on kDay.
JournalEntry receipt(int n)
{
    JournalEntry entry;
    entry.time = QDateTime(kDay, QTime(7, 0).addSecs(n * 60));
    entry.fields = {
        QStringLiteral("阳光幼儿园收费单"), QStringLiteral("学生%1").arg(n),   QStringLiteral("312.5"),
        QStringLiteral("备注一"),           QStringLiteral("备注二"),          entry.time.toString(),
        QStringLiteral("王老师"),           QStringLiteral("www.example.com"), QStringLiteral("80012345")};
    // 300 plus 12.5 gives the 312.5 in the total field.
    entry.items = {{QStringLiteral("学费"), QStringLiteral("300")},
                   {QStringLiteral("餐费"), QStringLiteral("12.5")}};
    entry.printer = QStringLiteral("POS58");
    entry.job = n + 1;
    entry.fate = ReceiptFate::Printed;
    return entry;
}
// One receipt's records (the receipt of 10 lines, its hand-over, its fate) forwarded from a desk's outbox
// through the relay at each delay: the statements that cost a round trip each, and the time.
void forwardingFigures(ServerRelay& cable)
{
    std::printf("\nforwarding one receipt's records (receipt of 10 lines, hand-over, fate) from the outbox\n");
    std::printf("%-16s %12s %12s %9s\n", "each way", "checked calls", "other writes", "ms");
    // Each delay gets a fresh outbox in a new temporary folder. The records are kept and the
    // journal made with no delay, so only the forwarding is timed.
    for (const int each : {0, 50, 300}) {
        cable.setDelay(std::chrono::milliseconds(0));
        QTemporaryDir folder;
        JournalOutbox outbox(folder.filePath(QStringLiteral("outbox.db")));
        JournalEntry entry = receipt(1000 + each);
        // Ten lines of 31.25 again sum to the 312.5 total.
        entry.items.clear();
        for (int line = 1; line <= 10; ++line)
            entry.items.append({QStringLiteral("项目%1").arg(line), QStringLiteral("31.25")});
        const JournalRecord kept = outbox.keep(receiptRecord(entry));
        // The hand-over and fate records refer to the kept receipt by its key, three seconds after
        // it, with the same printer and job.
        for (const RecordKind kind : {RecordKind::HandedOver, RecordKind::Fate}) {
            JournalRecord event;
            event.kind = kind;
            event.about = kept.receipt.key;
            event.fate = ReceiptFate::Printed;
            event.setTime(entry.time.addSecs(3));
            event.receipt.printer = entry.printer;
            event.receipt.job = entry.job;
            outbox.keep(event);
        }
        PostgresDatabase desk(cable.uri());
        Journal journal(desk, outbox.desk());
        journal.make();
        cable.setDelay(std::chrono::milliseconds(each));
        // Placed just before the timed forward, so the counts printed below cover the forwarding
        // alone.
        cable.forget();
        const double ms = timed([&] { outbox.forward(journal); });
        std::printf("%-16s %12d %12d %9.0f\n", qPrintable(QStringLiteral("%1 ms").arg(each)),
                    cable.sent("receipt_journal_append"), cable.sent("INSERT"), ms);
    }
    // Back to no delay before the window runs set their own.
    cable.setDelay(std::chrono::milliseconds(0));
}
} // namespace

int main(int argc, char** argv)
{
    // Must be set before TestApplication is built, so windows open without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    const int pulledSeconds = argc > 1 ? std::atoi(argv[1]) : 120;
    PgSandbox server;
    {
        PostgresDatabase admin(server.uri());
        QFile schema(QStringLiteral(RECEIPT_SERVER_SCHEMA_FILE));
        if (!schema.open(QIODevice::ReadOnly))
            return 1;
        DatabaseServer::createIfMissing(
            admin, QString::fromUtf8(schema.readAll())
                       .replace(QStringLiteral("${VENDOR_CONTACT}"), QStringLiteral("80099999")));
        // Applies only to this admin session and speeds up writing the 500 receipts below.
        admin.execute(QStringLiteral("SET synchronous_commit = off"));
        Journal journal(admin);
        for (int n = 0; n < 500; ++n)
            journal.record(receipt(n));
    }
    // All desk traffic goes through the relay from here on. The check further down connects to
    // server.uri() directly, so it still reaches the server while the relay is silent.
    ServerRelay cable(server.socketPath());
    forwardingFigures(cable);
    std::printf("\na server desk through a relay; the journal's day holds 500 receipts; times in ms\n");
    std::printf("%-8s %9s %9s %9s %9s %9s   %s\n", "rtt", "start", "save row", "compute", "print", "journal",
                "longest pause of the window");
    for (const int rtt : {0, 50, 300}) {
        // The header reads round trip, so each direction gets half. For example, 300 ms is 150 ms
        // each way.
        cable.setDelay(std::chrono::milliseconds(rtt / 2));
        WindowFixture fixture;
        fixture.useServer(cable.uri());
        TFormMain* form = nullptr;
        const double start = timed([&] { form = &fixture.open(); });
        // Started after the window opens, so start-up does not count as a pause.
        LongestPause pause;
        const double save = timed([&] { saveRow(*form, QStringLiteral("杂费%1").arg(rtt)); });
        const double compute = timed([&] { QTest::mouseClick(form->FlatSpeedButton5, Qt::LeftButton); });
        const double printing = timed([&] { print(*form, QStringLiteral("王芳")); });
        std::unique_ptr<JournalWindow> window;
        const double journal =
            timed([&] { window = std::make_unique<JournalWindow>(fixture.journalServices()); });
        std::printf("%-8s %9.0f %9.0f %9.0f %9.0f %9.0f   %lld\n",
                    qPrintable(QStringLiteral("%1 ms").arg(rtt)), start, save, compute, printing, journal,
                    pause.longest());
        QTest::qWait(1500); // the journal window's timer reads meanwhile
        std::printf("%-8s %9s %9s %9s %9s %9s   %lld (after 1.5 s with the journal window open)\n", "", "",
                    "", "", "", "", pause.longest());
    }

    cable.setDelay(std::chrono::milliseconds(0));
    WindowFixture fixture;
    fixture.useServer(cable.uri());
    TFormMain& form = fixture.open();
    JournalWindow window(fixture.journalServices());
    // The window's clock runs with the real one, so that the timers' back-off passes as it would.
    QTimer clock;
    // The fixture's clock gains one second for each real second.
    QObject::connect(&clock, &QTimer::timeout, [&fixture] { fixture.clock = fixture.clock.addSecs(1); });
    clock.start(1000);
    LongestPause pause;
    cable.setSilent(true);
    QElapsedTimer pulled;
    pulled.start();
    const double save = timed([&] { saveRow(form, QStringLiteral("杂费（拔线）")); });
    const double printing = timed([&] { print(form, QStringLiteral("李乐乐")); });
    // Waits out the rest of the pulled time after save and print took their share. If they took
    // longer, it waits zero.
    QTest::qWait(std::max<int>(0, pulledSeconds * 1000 - int(pulled.elapsed())));
    // Read before the cable returns, so it covers only the pulled period.
    const qint64 longest = pause.longest();
    cable.setSilent(false);
    QElapsedTimer back;
    back.start();
    bool reached = false;
    // Polls every half second for up to 400 s, each time on a new direct connection.
    while (!reached && back.elapsed() < 400000) {
        QTest::qWait(500);
        PostgresDatabase check(server.uri());
        reached =
            check.readQuery(QStringLiteral("SELECT count(*) FROM receipt_journal WHERE student = '李乐乐'"))
                .rows.first()
                .values.first()
                .toLongLong() > 0;
    }
    std::printf(
        "\ncable pulled for %d s, the journal window open: saving a row took %.0f ms, printing %.0f ms\n",
        pulledSeconds, save, printing);
    std::printf("%-44s %lld ms\n", "longest pause of the window while pulled", longest);
    std::printf("%-44s %s\n", "the receipt reached the server's journal",
                reached
                    ? qPrintable(QStringLiteral("%1 s after the cable was back").arg(back.elapsed() / 1000.0))
                    : "not within 400 s");
    // Every message box the fixture recorded, joined in order.
    std::printf("%-44s %s\n", "boxes the clerk saw",
                qPrintable(fixture.dialogs.texts().join(QStringLiteral(" | "))));
    return 0;
}
