#pragma once

#include "printing/PrintSystem.h"

#include <QMarginsF>
#include <QSizeF>
#include <memory>
#include <mutex>
#include <optional>

typedef struct _ipp_attribute_s ipp_attribute_t;
typedef struct _http_s http_t;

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
