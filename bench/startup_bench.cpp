// Start-up against the toolkit's floor: starts the fee desk (20 fee items in its data.mdb) and the bare windows
// of bare_window in turns, each until the window manager maps its window, and prints the median of the time
// from exec to the window mapped and the resident memory once shown, with the ratio to the bare Chinese
// window and the fee desk's ratio to the bare window drawing in the desk's four faces. Run it on an X server
// with a window manager: bench/startup-bench does (Xvfb and openbox).
// Prints figures; it never passes or fails.

#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {
struct Sample
{
    double ms = 0;
    double mib = 0;
};

double now()
{
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    return double(at.tv_sec) * 1000.0 + double(at.tv_nsec) / 1e6;
}

double residentMib(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Starts the program and waits until a window is mapped on the root (the window manager's frame around it).
Sample startOnce(xcb_connection_t* x, const QStringList& command, const QString& folder)
{
    const double started = now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(QFile::encodeName(folder).constData()) != 0)
            _exit(126);
        std::vector<QByteArray> arguments;
        for (const QString& argument : command)
            arguments.push_back(QFile::encodeName(argument));
        std::vector<char*> argv;
        for (QByteArray& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Sample sample;
    while (xcb_generic_event_t* event = xcb_wait_for_event(x)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        free(event);
        if (mapped) {
            sample.ms = now() - started;
            break;
        }
    }
    // Shown: painted once and idle.
    usleep(500000);
    sample.mib = residentMib(child);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    // The unmapping and destroying of its windows are not the next program's.
    usleep(200000);
    while (xcb_generic_event_t* event = xcb_poll_for_event(x))
        free(event);
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = app.arguments().size() > 1 ? app.arguments().at(1).toInt() : 7;

    // The fee desk beside a data.mdb with 20 fee items, as a school uses it.
    TestDatabase desk;
    for (int n = 1; n <= 20; ++n)
        desk.execute(QStringLiteral("INSERT INTO xiaoshou VALUES ('收费项目%1', %2)").arg(n).arg(n * 10));
    const QString program = QDir(desk.folder()).filePath(QStringLiteral("Receipt"));
    if (!QFile::copy(QStringLiteral(RECEIPT_PROGRAM), program)) {
        std::fprintf(stderr, "cannot copy %s\n", RECEIPT_PROGRAM);
        return 1;
    }

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X server: run it through bench/startup-bench\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const struct
    {
        const char* name;
        QStringList command;
    } programs[] = {
        {"the fee desk (20 items, data.mdb)", {program}},
        {"bare window", {QStringLiteral(RECEIPT_BARE_WINDOW)}},
        {"bare window with Chinese", {QStringLiteral(RECEIPT_BARE_WINDOW), QStringLiteral("--chinese")}},
        {"bare window, Chinese in the 4 faces", {QStringLiteral(RECEIPT_BARE_WINDOW), QStringLiteral("--faces")}},
    };
    std::vector<std::vector<double>> ms(std::size(programs));
    std::vector<std::vector<double>> mib(std::size(programs));
    for (int run = 0; run < runs; ++run) {
        for (size_t p = 0; p < std::size(programs); ++p) {
            const Sample sample = startOnce(x, programs[p].command, desk.folder());
            ms[p].push_back(sample.ms);
            mib[p].push_back(sample.mib);
        }
    }
    std::printf("%d runs each, in turns; median of exec to window mapped, and resident memory once shown\n", runs);
    const double floorMs = median(ms[2]);
    const double floorMib = median(mib[2]);
    for (size_t p = 0; p < std::size(programs); ++p)
        std::printf("%-36s %8.1f ms  %6.1f MiB   %.2fx  %.2fx the Chinese floor\n", programs[p].name,
                    median(ms[p]), median(mib[p]), median(ms[p]) / floorMs, median(mib[p]) / floorMib);
    // The window's own text needs four faces of the CJK collection; the last floor already pays for them.
    std::printf("the fee desk against the 4 faces: %.2fx time, %.2fx memory\n", median(ms[0]) / median(ms[3]),
                median(mib[0]) / median(mib[3]));
    xcb_disconnect(x);
    return 0;
}
