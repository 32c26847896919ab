#pragma once

#include "printing/PrintSystem.h"

#include <QHash>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

typedef struct _ipp_attribute_s ipp_attribute_t;
typedef struct _http_s http_t;

// A job's end as an event of our subscription recorded it.
struct RecordedEnd
{
    int sequence = 0; // notify-sequence-number
    int time = 0;     // the event's printer-up-time: with the sequence and the job, which event it is
    int job = 0;
    JobStatus::State state = JobStatus::State::Unknown;
    QString message;
    QString uuid; // the uuid the job was seen under while the scheduler listed it; empty when it was not seen
};

// The print system through the CUPS API, each call on a connection of its own whose every wait for the
// scheduler ends at the call's deadline, so a scheduler that has stopped answering is a failure, not a hang.
class CupsPrintSystem : public PrintSystem
{
public:
    CupsPrintSystem();
    ~CupsPrintSystem() override;

    PrinterQueue queue(const QString& name, QDeadlineTimer deadline) override;
    SubmittedJob submit(const PrinterQueue& queue, const JobDocument& document,
                        QDeadlineTimer deadline) override;
    JobStatus jobStatus(const PrinterQueue& queue, int job, QDeadlineTimer deadline) override;
    void cancelJob(const PrinterQueue& queue, int job, QDeadlineTimer deadline) override;
    QString scheduler() const override;
    QString takeNotice() override;

private:
    struct Destination;

    // Our subscription to the scheduler's job ends, made before each job is created (make) and renewed
    // then when an hour has passed, so that the end of every receipt is kept as an event after the
    // scheduler forgets the job itself: 0 when there is none, nothing when the scheduler did not answer.
    // One the scheduler refuses to make is asked for again only an hour later, and told once.
    std::optional<int> subscription(http_t* http, bool make);

    // Our subscription's job ends from a sequence on, oldest first; none when the subscription is gone with
    // its events. Throws when the scheduler does not answer.
    using EndsReader = std::function<std::optional<QList<RecordedEnd>>(int from)>;
    // The recorded end of a job the scheduler no longer lists, from the events read so far and those after
    // them (read by one caller at a time; a caller that cannot have its turn by the deadline fails).
    JobStatus recordedEnd(const QString& source, const EndsReader& read, int job, const QString& printer,
                          QDeadlineTimer deadline);
    // Takes the events read from the sequence `from` on; false when they do not follow those read before
    // (the scheduler restarted, or older ones aged out unread), and they are to be read again from the first.
    bool keepEnds(int from, const QList<RecordedEnd>& read);
    // The job was listed under this uuid: its end, once read, is known by it.
    void listed(int job, const QString& uuid);

    // The events read of our subscription, kept in memory: they are only ever read to tell a watched job's
    // end, and a later run reads what the scheduler still holds from the first again. Each reading asks
    // only for the events after the last one read; the ends read are kept (the newest kKeptEnds), since a
    // job still watched may need one after the scheduler has let it age out.
    static constexpr qsizetype kKeptEnds = 1000;
    std::timed_mutex m_eventsReader;
    QString m_eventsSource; // the scheduler and the subscription the events are of
    QList<RecordedEnd> m_ends;
    std::optional<RecordedEnd> m_lastRead;
    bool m_endsComplete = true; // every event since the first was read, and none was let go
    QHash<int, QString> m_listedUuids;

    // The queue as the last look-up found it, so the submission that follows need not ask again.
    std::mutex m_mutex;
    std::unique_ptr<Destination> m_lastQueue;
    int m_subscription = 0;
    QString m_subscriptionRefusal; // why the scheduler last refused to make it; empty when it did not
    bool m_refusalTold = false;
    QDeadlineTimer m_renewDue{0};
};

// The dots per inch of a printer-resolution value (the vertical one); the fallback when there is none or it
// is not a resolution.
int dotsPerInch(ipp_attribute_t* resolution, int fallback);

// The paper the scheduler states as a queue's default, in millimetres: the size and margins of
// media-col-default, else the size that media-default names (a PWG name, self-describing for a custom size),
// whose margins are not stated. None when it states neither.
struct StatedPaper
{
    QSizeF size;
    std::optional<QMarginsF> margins;
};
std::optional<StatedPaper> statedPaper(ipp_attribute_t* mediaColDefault, ipp_attribute_t* mediaDefault);
