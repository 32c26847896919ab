#pragma once

#include <QByteArray>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// A print queue as the print system describes it just before a job.
struct PrinterQueue
{
    enum class State
    {
        Idle,
        Processing,
        Stopped,
    };
    // How the receipt reaches the printer: a PDF for the queue's driver, or ESC/POS raster for a printer
    // without one.
    enum class Output
    {
        Driver,
        EscPos,
    };

    QString name; // the queue, with "/instance" when there is one
    bool accepting = true;
    State state = State::Idle;
    QStringList reasons; // printer-state-reasons, without "none"
    Output output = Output::Driver;
    bool cutter = false;           // the printer cuts the paper itself (its "receipt-cutter" option)
    bool drawer = false;           // a cash drawer hangs on the printer (its "receipt-drawer" option)
    int dotsAcross = 0;            // its print head's dots (its "receipt-width" option); 0: not stated
    int resolution = 203;          // dots per inch
    QSizeF paper{58, 210};         // millimetres
    QMarginsF margins{5, 0, 5, 0}; // millimetres outside the printable area

    bool paused() const { return state == State::Stopped || reasons.contains(QStringLiteral("paused")); }
};

// A finished job, as the device rendered it.
struct JobDocument
{
    QByteArray format; // MIME type, e.g. "application/pdf"
    QByteArray bytes;
};

// A job handed over to the print system.
struct SubmittedJob
{
    QString printer; // the queue
    int job = 0;
    // The job's job-uuid: a job id alone names another job once the scheduler is reset, or on another desk's
    // scheduler. Empty when the scheduler did not say.
    QString uuid;
};

// How a watched job ended.
enum class JobEnd
{
    Printed,
    NotPrinted,
    Cancelled, // by the clerk, before it printed
};

// What the print system says about a job after it was submitted.
struct JobStatus
{
    enum class State
    {
        Pending,
        Held,
        Processing,
        Stopped, // processing-stopped: the printer stopped in the middle of the job
        Canceled,
        Aborted,
        Completed,
        // The scheduler neither lists the job nor holds an event of its end (it keeps no history and its
        // events were lost, as in a restart): nothing says whether it printed.
        Unknown,
    };
    State state = State::Pending;
    QStringList printerReasons; // the printer's state reasons while it has the job, without "none"
    QString printerMessage;     // the printer's (or its backend's) last message
    QString uuid;               // the job's job-uuid while the scheduler lists it; empty otherwise
    bool printerStopped = false;
    bool printerIdle = false;  // the printer has no job in hand
    bool queueDeleted = false; // the job's queue no longer exists
    // For a job the scheduler no longer lists: every job end it recorded since the job was submitted is among
    // the events read (none aged out, and there was a subscription to record them).
    bool endsComplete = true;

    bool ended() const { return state >= State::Canceled && state <= State::Completed; }
    bool printed() const { return state == State::Completed; }
};
