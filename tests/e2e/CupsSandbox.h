#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A CUPS of our own (scripts/cups-sandbox): its own cupsd in a temporary folder with these queues:
//   queue           the default printer, a 58 mm, 203 dpi driver queue that writes each job's document to
//                   outputPath();
//   rawQueue        a raw queue that writes each job's bytes to rawOutputPath();
//   manySizesQueue  a driver queue that lists the office paper sizes too, with the 58 mm roll as its default;
//                   pdftopdf fits each page to the paper and hands its PDF to a steered printer;
//   steeredQueue    a raw queue to a steered printer;
//   offQueue        a raw queue to a network printer that is switched off (its connection is refused).
// A steered printer does what steer() plans for its queue, as a USB receipt printer would, and keeps every
// job it delivers (receivedJobs()).
// Besides its socket the scheduler listens on a port of 127.0.0.1 of its own, where a queue can forward its
// jobs to one of the sandbox's queues as to another computer's (networkUri()).
// Starting a sandbox points this process's CUPS clients at it, so it must be started before anything here
// talks to CUPS. With two sandboxes the process talks to the one started or use()d last; the methods here
// always reach their own.
class CupsSandbox
{
public:
    // Whether the scheduler keeps finished jobs, which it then still reports, or forgets them at once.
    enum class History
    {
        Kept,
        Dropped
    };

    explicit CupsSandbox(History history = History::Kept);
    ~CupsSandbox();
    CupsSandbox(const CupsSandbox&) = delete;
    CupsSandbox& operator=(const CupsSandbox&) = delete;

    static bool runningAsRoot();

    // Starts cupsd; returns an empty text when ready, otherwise what went wrong.
    QString start();
    // Whether its scheduler takes connections.
    bool running() const;
    // Points this process's CUPS clients at this sandbox again: the programs it starts, the threads that
    // have not asked CUPS anything yet, and the calling thread. libcups keeps a thread's server once it has
    // looked it up, so other threads that already talked to CUPS stay with the server they had.
    void use() const;
    QString socketPath() const;
    void removeQueue();
    void addQueue();
    // Ends cupsd as a crashed or shut-down scheduler would; start() brings it back with its queue and jobs.
    void stop();
    // Starts the stopped cupsd again without pointing this process at it, as another computer's scheduler
    // comes back; returns an empty text when ready, otherwise what went wrong.
    QString restartElsewhere();
    // Forgets the jobs of a stopped cupsd, as a scheduler whose spool was lost in a crash.
    void loseSpool();
    // Stops and resumes cupsd's process: a scheduler that takes connections and never answers.
    void freeze();
    void thaw();
    // Runs one of CUPS's administration commands (lpadmin, cupsreject, cupsenable, ...) on the sandbox;
    // returns an empty text on success, otherwise what went wrong.
    QString admin(const QString& program, const QStringList& arguments) const;
    QString folder() const { return m_dir.path(); }

    QString outputPath() const;
    QString rawOutputPath() const;
    QString errorLog() const;
    // Waits until no job is pending or processing; false after the timeout.
    bool waitUntilIdle(int timeoutMs = 60000) const;

    // Plans what the steered printer of a queue does with each job from now on, a step a line, in order:
    //   "deliver"                          takes the job: it is then among receivedJobs()
    //   "state +REASON", "state -REASON"   reports or clears a printer-state-reason, e.g. media-empty-error
    //   "message TEXT"                     reports the printer-state-message
    //   "sleep SECONDS"                    e.g. "sleep 1.5"
    //   "wait-device"                      is switched off until switchOn(), saying so about once a second
    //   "exit N"                           ends with the backend status N (0 done, 1 failed, 2 authentication
    //                                      required, 3 hold, 4 stop the queue, 5 cancel, 6 retry, 7 retry
    //                                      now)
    // Without a plan, or after steer(queue, {}), the printer delivers each job. Every plan starts with the
    // printer switched off for "wait-device". Returns an empty text on success, otherwise what went wrong.
    QString steer(const QString& queue, const QStringList& plan) const;
    QString switchOn(const QString& queue) const;
    // The files of the jobs that the steered printer of a queue delivered, by job id. A job delivered twice,
    // as a retried job is, has two files: "QUEUE.ID" and "QUEUE.ID.2".
    QStringList receivedJobs(const QString& queue) const;
    // The device of a steered printer for a queue of that name, for a test that makes a queue of its own.
    QString steeredDeviceUri(const QString& queue) const;
    // The sandbox's queue as another computer reaches it, ipp://127.0.0.1:PORT/printers/QUEUE: the device of
    // a queue that forwards its jobs to it. Empty before the sandbox has started.
    QString networkUri(const QString& queue) const;

    struct Job
    {
        int id = 0;
        QString title;
        bool completed = false;
        int state = 0; // the IPP job-state
        QString queue;
    };
    QList<Job> jobs() const;
    // The newest job's id (0 when there is none), and the jobs newer than a job.
    int lastJobId() const;
    QList<Job> jobsAfter(int id) const;

    static inline const QString queue = QStringLiteral("POS58");
    static inline const QString rawQueue = QStringLiteral("POS58RAW");
    static inline const QString manySizesQueue = QStringLiteral("POS58MANY");
    static inline const QString steeredQueue = QStringLiteral("POS58TEST");
    static inline const QString offQueue = QStringLiteral("POS58OFF");

private:
    QString run(const QString& command) const;
    void signalScheduler(int signal) const;
    QString steerPath(const QString& queue, const QString& suffix) const;

    QTemporaryDir m_dir;
    History m_history;
    bool m_started = false;
};
