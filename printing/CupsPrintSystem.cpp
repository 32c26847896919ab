#include "printing/CupsPrintSystem.h"

#include "printing/JobFate.h"
#include "printing/LibCups.h"
#include "printing/PrintMessages.h"
#include "printing/QueueDevices.h"
#include "printing/QueueOutput.h"

#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

namespace {
constexpr int kFallbackResolution = 203;
// How often a wait for the scheduler looks at its deadline, in seconds.
constexpr double kDeadlineCheck = 0.1;

template <auto release> struct Releaser
{
    template <typename T> void operator()(T* handle) const { release(handle); }
};

void freeDest(cups_dest_t* dest)
{
    libcups().cupsFreeDests(1, dest);
}
void closeHttp(http_t* http)
{
    libcups().httpClose(http);
}
void freeDestInfo(cups_dinfo_t* info)
{
    libcups().cupsFreeDestInfo(info);
}
void deleteIpp(ipp_t* ipp)
{
    libcups().ippDelete(ipp);
}

using Http = std::unique_ptr<http_t, Releaser<closeHttp>>;
using Dest = std::unique_ptr<cups_dest_t, Releaser<freeDest>>;
using DestInfo = std::unique_ptr<cups_dinfo_t, Releaser<freeDestInfo>>;
using Ipp = std::unique_ptr<ipp_t, Releaser<deleteIpp>>;

bool succeeded(ipp_status_t status)
{
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

int beforeDeadline(http_t*, void* deadline)
{
    return static_cast<const QDeadlineTimer*>(deadline)->hasExpired() ? 0 : 1;
}

// A connection whose every wait, the connecting included, ends at the deadline.
class Connection
{
public:
    // To the scheduler.
    Connection(QDeadlineTimer deadline, const QString& printer)
        : Connection(deadline, libcups().cupsServer(), libcups().ippPort(), libcups().cupsEncryption())
    {
        if (!m_http)
            throw printerFailure(deadline.hasExpired() ? PrintMessages::notAnswering(printer)
                                                       : PrintMessages::unreachable(printer));
    }
    // To another computer's scheduler or printer; get() is null when it was not reached.
    Connection(QDeadlineTimer deadline, const char* host, int port, http_encryption_t encryption)
        : m_deadline(deadline)
    {
        int cancel = 0; // the deadline ends the wait; nothing else does
        const int msec = int(std::clamp<qint64>(deadline.remainingTime(), 1, 60000));
        m_http.reset(libcups().httpConnect2(host, port, nullptr, AF_UNSPEC, encryption, 1, msec, &cancel));
        if (m_http)
            libcups().httpSetTimeout(m_http.get(), kDeadlineCheck, beforeDeadline, &m_deadline);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    http_t* get() const { return m_http.get(); }

    // Why a request on this connection failed: the scheduler gone or silent, or an answer that refuses.
    Failure failure(const QString& printer) const
    {
        if (libcups().httpError(get()) == ETIMEDOUT || m_deadline.hasExpired())
            return printerFailure(PrintMessages::notAnswering(printer));
        const ipp_status_t status = libcups().cupsLastError();
        if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || libcups().httpError(get()) != 0)
            return printerFailure(PrintMessages::unreachable(printer));
        return printerFailure(
            PrintMessages::refused(printer, QString::fromUtf8(libcups().cupsLastErrorString())));
    }

private:
    QDeadlineTimer m_deadline; // CUPS holds its address for the timeout callback
    Http m_http;
};

QString destName(const cups_dest_t& dest)
{
    const QString name = QString::fromUtf8(dest.name);
    return dest.instance ? name + u'/' + QString::fromUtf8(dest.instance) : name;
}

// The queue by its name (with "/instance"), or the default queue for an empty name.
Dest findDest(http_t* http, const QString& name)
{
    const QStringList parts = name.split(u'/');
    const QByteArray queue = parts.value(0).toUtf8();
    const QByteArray instance = parts.value(1).toUtf8();
    return Dest(libcups().cupsGetNamedDest(http, name.isEmpty() ? nullptr : queue.constData(),
                                           instance.isEmpty() ? nullptr : instance.constData()));
}

QString option(const cups_dest_t& dest, const char* name)
{
    return QString::fromUtf8(libcups().cupsGetOption(name, dest.num_options, dest.options));
}

// A yes-or-no option of ours, as lpoptions users write it.
bool switchedOn(const QString& value)
{
    return QStringList{QStringLiteral("yes"), QStringLiteral("true"), QStringLiteral("on")}.contains(value);
}

QStringList values(ipp_attribute_t* attribute)
{
    QStringList result;
    for (int at = 0; attribute && at < libcups().ippGetCount(attribute); ++at)
        result.append(QString::fromUtf8(libcups().ippGetString(attribute, at, nullptr)));
    result.removeAll(QStringLiteral("none"));
    result.removeAll(QString());
    return result;
}

QString text(ipp_t* answer, const char* name)
{
    return QString::fromUtf8(
        libcups().ippGetString(libcups().ippFindAttribute(answer, name, IPP_TAG_TEXT), 0, nullptr));
}

// The job's job-uuid ("urn:uuid:..."); empty when the answer has none.
QString uuidOf(ipp_t* answer)
{
    return QString::fromUtf8(
        libcups().ippGetString(libcups().ippFindAttribute(answer, "job-uuid", IPP_TAG_URI), 0, nullptr));
}

QByteArray localUri(const QByteArray& resource)
{
    char uri[HTTP_MAX_URI];
    libcups().httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                              libcups().ippPort(), resource.constData());
    return QByteArray(uri);
}

ipp_t* jobRequest(ipp_op_t operation, int job)
{
    ipp_t* request = libcups().ippNewRequest(operation);
    libcups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                           localUri("/jobs/" + QByteArray::number(job)).constData());
    libcups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                           libcups().cupsUser());
    return request;
}

void askFor(ipp_t* request, std::initializer_list<const char*> attributes)
{
    libcups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                            int(attributes.size()), nullptr, attributes.begin());
}

// One request on the connection, to the resource's path: the answer, or none with the status in
// libcups().cupsLastError().
Ipp send(const Connection& http, ipp_t* request, const char* resource = "/")
{
    Ipp answer(libcups().cupsDoRequest(http.get(), request, resource));
    if (answer && !succeeded(libcups().cupsLastError()))
        answer.reset();
    return answer;
}

// A question about the queue (or printer) at the URI, or about its jobs.
ipp_t* printerRequest(const QByteArray& uri, ipp_op_t operation = IPP_OP_GET_PRINTER_ATTRIBUTES)
{
    ipp_t* request = libcups().ippNewRequest(operation);
    libcups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    libcups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                           libcups().cupsUser());
    return request;
}

// A question to another computer takes this much of the call's time at most: the submission needs the rest.
constexpr qint64 kForwardedQuestionMs = 2000;

// A queue (or a network printer) as it states itself, in one question; with its members, asked on the
// same connection, when it is a class and members are wanted. None when it does not answer.
std::optional<QueueNature> statedNature(const Connection& http, const QUrl& uri, bool withMembers)
{
    const QUrl queue = uri.adjusted(QUrl::RemoveQuery);
    ipp_t* request = printerRequest(queue.toEncoded());
    askFor(request, {"printer-make-and-model", "document-format-supported", "printer-type", "member-names",
                     "receipt-output-default", "device-uri"});
    const QByteArray path = queue.path(QUrl::FullyEncoded).toUtf8();
    const Ipp answer = send(http, request, path.isEmpty() ? "/" : path.constData());
    if (!answer)
        return std::nullopt;
    QueueNature nature;
    nature.receiptOutput = QString::fromUtf8(libcups().ippGetString(
        libcups().ippFindAttribute(answer.get(), "receipt-output-default", IPP_TAG_ZERO), 0, nullptr));
    nature.makeAndModel = text(answer.get(), "printer-make-and-model");
    nature.deviceUri = QString::fromUtf8(libcups().ippGetString(
        libcups().ippFindAttribute(answer.get(), "device-uri", IPP_TAG_URI), 0, nullptr));
    nature.documentFormats =
        values(libcups().ippFindAttribute(answer.get(), "document-format-supported", IPP_TAG_MIMETYPE));
    nature.isClass =
        libcups().ippGetInteger(libcups().ippFindAttribute(answer.get(), "printer-type", IPP_TAG_ENUM), 0) &
        CUPS_PRINTER_CLASS;
    if (!nature.isClass || !withMembers || forcedOutput(nature.receiptOutput))
        return nature;
    for (const QString& member :
         values(libcups().ippFindAttribute(answer.get(), "member-names", IPP_TAG_NAME))) {
        QUrl memberUri = queue;
        memberUri.setPath(QStringLiteral("/printers/") + member);
        std::optional<QueueNature> found = statedNature(http, memberUri, false);
        if (!found)
            return std::nullopt;
        nature.receivers.append(*std::move(found));
    }
    return nature;
}

// A connection of its own to the scheduler (or printer) at an ipp(s) or http(s) URI; get() is null when it
// was not reached.
Connection connectionTo(const QUrl& uri, QDeadlineTimer deadline)
{
    const QString scheme = uri.scheme();
    const bool secure = scheme == QStringLiteral("ipps") || scheme == QStringLiteral("https");
    const int port = uri.port(scheme == QStringLiteral("http")    ? 80
                              : scheme == QStringLiteral("https") ? 443
                                                                  : IPP_PORT);
    return Connection(deadline, uri.host().toUtf8().constData(), port,
                      secure ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED);
}

// The queue a queue forwards to, asked on a connection of its own. The members of a class there are asked
// too, but no further queue: one step beyond the scheduler's own queues is all real set-ups take.
std::optional<QueueNature> forwardedNature(const QUrl& uri, QDeadlineTimer deadline)
{
    QDeadlineTimer ask(kForwardedQuestionMs);
    if (deadline < ask)
        ask = deadline;
    const Connection http = connectionTo(uri, ask);
    if (!http.get())
        return std::nullopt;
    std::optional<QueueNature> nature = statedNature(http, uri, true);
    // Where that queue sends its jobs on is not asked: one step beyond is all real set-ups take.
    if (nature) {
        nature->deviceUri.clear();
        for (QueueNature& member : nature->receivers)
            member.deviceUri.clear();
    }
    return nature;
}

// A queue of the scheduler with what decides its output beyond itself, unless its own option decides: a
// class's members (each with the queue it forwards to), or the queue it forwards to. The queue's options
// are the user's too (lpoptions); those of a member or a far queue are its own defaults (lpadmin -o).
QueueNature queueNature(const Connection& http, cups_dest_t* dest, cups_dinfo_t* info,
                        QDeadlineTimer deadline)
{
    QueueNature nature;
    nature.name = destName(*dest);
    nature.receiptOutput = option(*dest, "receipt-output");
    nature.makeAndModel = option(*dest, "printer-make-and-model");
    nature.documentFormats =
        values(libcups().cupsFindDestSupported(http.get(), dest, info, "document-format"));
    nature.deviceUri = option(*dest, "device-uri");
    nature.isClass = option(*dest, "printer-type").toUInt() & CUPS_PRINTER_CLASS;
    if (forcedOutput(nature.receiptOutput))
        return nature;
    if (const QUrl next = forwardedTo(nature); !next.isEmpty()) {
        if (std::optional<QueueNature> found = forwardedNature(next, deadline))
            nature.receivers.append(*std::move(found));
        return nature;
    }
    if (!nature.isClass)
        return nature;
    ipp_t* request = printerRequest(localUri("/classes/" + QByteArray(dest->name)));
    askFor(request, {"member-names"});
    const Ipp answer = send(http, request);
    if (!answer)
        throw http.failure(nature.name);
    // Each member in one question of its own (all of a queue's attributes take several times as long, at
    // every receipt); a member that forwards is judged by the queue it forwards to.
    for (const QString& member :
         values(libcups().ippFindAttribute(answer.get(), "member-names", IPP_TAG_NAME))) {
        std::optional<QueueNature> found =
            statedNature(http, QUrl::fromEncoded(localUri("/printers/" + member.toUtf8())), false);
        if (!found)
            throw http.failure(nature.name);
        found->name = member;
        if (const QUrl next = forwardedTo(*found); !next.isEmpty() && !forcedOutput(found->receiptOutput)) {
            if (std::optional<QueueNature> far = forwardedNature(next, deadline))
                found->receivers.append(*std::move(far));
        }
        nature.receivers.append(*std::move(found));
    }
    return nature;
}

JobStatus::State jobState(int state)
{
    switch (state) {
    case IPP_JSTATE_HELD:
        return JobStatus::State::Held;
    case IPP_JSTATE_PROCESSING:
        return JobStatus::State::Processing;
    case IPP_JSTATE_STOPPED:
        return JobStatus::State::Stopped;
    case IPP_JSTATE_CANCELED:
        return JobStatus::State::Canceled;
    case IPP_JSTATE_ABORTED:
        return JobStatus::State::Aborted;
    case IPP_JSTATE_COMPLETED:
        return JobStatus::State::Completed;
    default:
        return JobStatus::State::Pending;
    }
}

int integer(ipp_t* collection, const char* name)
{
    return libcups().ippGetInteger(libcups().ippFindAttribute(collection, name, IPP_TAG_INTEGER), 0);
}

// Our subscription is found again by this mark, by this program's later runs and by the journal program, so
// that the end of a job that ended while no program watched is still known.
const QByteArray kSubscriptionMark = QByteArrayLiteral("receipt: job ends");
// Renewed with a job at most hourly; a week covers a receipt left waiting over a holiday.
constexpr int kSubscriptionLeaseSeconds = 7 * 24 * 60 * 60;
constexpr qint64 kSubscriptionRenewalMs = 60 * 60 * 1000;

// A request to the scheduler itself, not to one of its queues.
ipp_t* schedulerRequest(ipp_op_t operation)
{
    ipp_t* request = libcups().ippNewRequest(operation);
    libcups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                           localUri("/").constData());
    libcups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                           libcups().cupsUser());
    return request;
}

// The attributes of each group of one kind in an answer (each subscription, each event).
using Group = QHash<QByteArray, ipp_attribute_t*>;
template <typename Visit> void forEachGroup(ipp_t* answer, ipp_tag_t tag, Visit visit)
{
    Group group;
    const auto close = [&] {
        if (!group.isEmpty())
            visit(group);
        group.clear();
    };
    for (ipp_attribute_t* attribute = libcups().ippFirstAttribute(answer); attribute;
         attribute = libcups().ippNextAttribute(answer)) {
        if (!libcups().ippGetName(attribute) || libcups().ippGetGroupTag(attribute) != tag)
            close();
        else
            group.insert(libcups().ippGetName(attribute), attribute);
    }
    close();
}

// The question failed without an answer that says "none": the scheduler is gone or silent.
bool unanswered(http_t* http)
{
    return libcups().cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND || libcups().httpError(http) != 0;
}

std::optional<int> findSubscription(http_t* http)
{
    ipp_t* request = schedulerRequest(IPP_OP_GET_SUBSCRIPTIONS);
    libcups().ippAddBoolean(request, IPP_TAG_OPERATION, "my-subscriptions", 1);
    askFor(request, {"notify-subscription-id", "notify-user-data"});
    const Ipp answer(libcups().cupsDoRequest(http, request, "/"));
    if (!answer || !succeeded(libcups().cupsLastError())) {
        if (unanswered(http))
            return std::nullopt;
        return 0; // the scheduler holds no subscription of ours
    }
    int found = 0;
    forEachGroup(answer.get(), IPP_TAG_SUBSCRIPTION, [&](const Group& subscription) {
        int size = 0;
        const auto* mark = static_cast<const char*>(
            libcups().ippGetOctetString(subscription.value("notify-user-data"), 0, &size));
        if (mark && QByteArray(mark, size) == kSubscriptionMark)
            found = libcups().ippGetInteger(subscription.value("notify-subscription-id"), 0);
    });
    return found;
}

bool renewSubscription(http_t* http, int id)
{
    ipp_t* request = schedulerRequest(IPP_OP_RENEW_SUBSCRIPTION);
    libcups().ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", id);
    libcups().ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-lease-duration",
                            kSubscriptionLeaseSeconds);
    const Ipp answer(libcups().cupsDoRequest(http, request, "/"));
    return answer && succeeded(libcups().cupsLastError());
}

// A subscription of the whole scheduler, not of one job or queue: CUPS drops a job's own subscription with
// its events when the job ends, and a queue's when the queue is deleted. Its id, or 0 with the scheduler's
// refusal in `refusal` (as client-error-too-many-subscriptions when its MaxSubscriptions are taken).
int createSubscription(http_t* http, QString& refusal)
{
    ipp_t* request = schedulerRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
    libcups().ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr,
                           "ippget");
    libcups().ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", nullptr,
                           "job-completed");
    libcups().ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration",
                            kSubscriptionLeaseSeconds);
    libcups().ippAddOctetString(request, IPP_TAG_SUBSCRIPTION, "notify-user-data",
                                kSubscriptionMark.constData(), int(kSubscriptionMark.size()));
    const Ipp answer(libcups().cupsDoRequest(http, request, "/"));
    if (!answer || !succeeded(libcups().cupsLastError())) {
        if (answer) // an answer that says no
            refusal = QString::fromUtf8(libcups().ippErrorString(libcups().cupsLastError()));
        return 0;
    }
    return libcups().ippGetInteger(
        libcups().ippFindAttribute(answer.get(), "notify-subscription-id", IPP_TAG_INTEGER), 0);
}
// Our subscription's job ends from the sequence `from` on, oldest first; none when the subscription is gone,
// and its events with it.
std::optional<QList<RecordedEnd>> readEnds(const Connection& http, int subscription, int from,
                                           const QString& printer)
{
    ipp_t* request = schedulerRequest(IPP_OP_GET_NOTIFICATIONS);
    libcups().ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids",
                            subscription);
    libcups().ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers", from);
    const Ipp answer = send(http, request);
    if (!answer) {
        if (unanswered(http.get()))
            throw http.failure(printer);
        return std::nullopt;
    }
    QList<RecordedEnd> ends;
    forEachGroup(answer.get(), IPP_TAG_EVENT_NOTIFICATION, [&](const Group& event) {
        RecordedEnd end;
        end.sequence = libcups().ippGetInteger(event.value("notify-sequence-number"), 0);
        end.time = libcups().ippGetInteger(event.value("printer-up-time"), 0);
        end.job = libcups().ippGetInteger(event.value("notify-job-id"), 0);
        end.state = jobState(libcups().ippGetInteger(event.value("job-state"), 0));
        end.message = QString::fromUtf8(libcups().ippGetString(event.value("notify-text"), 0, nullptr));
        ends.append(end);
    });
    std::sort(ends.begin(), ends.end(),
              [](const RecordedEnd& a, const RecordedEnd& b) { return a.sequence < b.sequence; });
    return ends;
}

// The job another computer's scheduler holds for ours, at the queue of `device`, found by our job's job-uuid:
// CUPS's ipp backend hands a job on with its own uuid. None when that scheduler does not answer or lists no
// such job (it keeps no history, or lost it).
std::optional<JobStatus> farJob(const QUrl& device, const QString& uuid, QDeadlineTimer deadline)
{
    const Connection http = connectionTo(device, deadline);
    if (!http.get())
        return std::nullopt;
    const QUrl queue = device.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    ipp_t* request = printerRequest(queue.toEncoded(), IPP_OP_GET_JOBS);
    libcups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    askFor(request, {"job-uuid", "job-state", "job-printer-state-reasons", "job-printer-state-message"});
    const QByteArray path = queue.path(QUrl::FullyEncoded).toUtf8();
    const Ipp answer = send(http, request, path.isEmpty() ? "/" : path.constData());
    if (!answer)
        return std::nullopt;
    std::optional<JobStatus> found;
    forEachGroup(answer.get(), IPP_TAG_JOB, [&](const Group& job) {
        if (QString::fromUtf8(libcups().ippGetString(job.value("job-uuid"), 0, nullptr)) != uuid)
            return;
        found.emplace();
        found->state = jobState(libcups().ippGetInteger(job.value("job-state"), 0));
        found->printerReasons = values(job.value("job-printer-state-reasons"));
        found->printerMessage =
            QString::fromUtf8(libcups().ippGetString(job.value("job-printer-state-message"), 0, nullptr));
    });
    return found;
}

// A queue that forwards its jobs to another scheduler calls a job completed once it has handed it over, even
// when the other side then cancels it: the other side's own job, where it can be asked, tells instead.
void judgeFarAway(JobStatus& status, ipp_t* printerAnswer, QDeadlineTimer deadline)
{
    if (!status.printed() || status.uuid.isEmpty() || JobFate::refusedFarAway(status))
        return;
    const QUrl device(QString::fromUtf8(libcups().ippGetString(
        libcups().ippFindAttribute(printerAnswer, "device-uri", IPP_TAG_URI), 0, nullptr)));
    const QString scheme = device.scheme();
    if (!QStringList{QStringLiteral("ipp"), QStringLiteral("ipps"), QStringLiteral("http"),
                     QStringLiteral("https")}
             .contains(scheme))
        return;
    const std::optional<JobStatus> far = farJob(device, status.uuid, deadline);
    if (!far || far->printed())
        return;
    status.state = far->state;
    status.printerReasons = far->printerReasons;
    status.printerMessage = far->printerMessage;
    // Our printer's state says nothing of the other side's.
    status.printerIdle = false;
    status.printerStopped = false;
}

} // namespace

struct CupsPrintSystem::Destination
{
    QString name;
    Dest dest;
    DestInfo info;
};

int dotsPerInch(ipp_attribute_t* resolution, int fallback)
{
    if (!resolution || libcups().ippGetValueTag(resolution) != IPP_TAG_RESOLUTION ||
        libcups().ippGetCount(resolution) < 1)
        return fallback;
    int vertical = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    libcups().ippGetResolution(resolution, 0, &vertical, &units);
    if (units == IPP_RES_PER_CM)
        vertical = int(std::lround(vertical * 2.54));
    return vertical > 0 ? vertical : fallback;
}

std::optional<StatedPaper> statedPaper(ipp_attribute_t* mediaColDefault, ipp_attribute_t* mediaDefault)
{
    // IPP gives media in hundredths of a millimetre.
    if (mediaColDefault && libcups().ippGetValueTag(mediaColDefault) == IPP_TAG_BEGIN_COLLECTION) {
        ipp_t* media = libcups().ippGetCollection(mediaColDefault, 0);
        ipp_t* size = libcups().ippGetCollection(
            libcups().ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION), 0);
        const int width = integer(size, "x-dimension");
        const int length = integer(size, "y-dimension");
        if (width > 0 && length > 0)
            return StatedPaper{QSizeF(width / 100.0, length / 100.0),
                               QMarginsF(integer(media, "media-left-margin") / 100.0,
                                         integer(media, "media-top-margin") / 100.0,
                                         integer(media, "media-right-margin") / 100.0,
                                         integer(media, "media-bottom-margin") / 100.0)};
    }
    const char* name = mediaDefault ? libcups().ippGetString(mediaDefault, 0, nullptr) : nullptr;
    const pwg_media_t* named = name ? libcups().pwgMediaForPWG(name) : nullptr;
    if (named && named->width > 0 && named->length > 0)
        return StatedPaper{QSizeF(named->width / 100.0, named->length / 100.0), std::nullopt};
    return std::nullopt;
}

CupsPrintSystem::CupsPrintSystem() = default;

CupsPrintSystem::~CupsPrintSystem() = default;

PrinterQueue CupsPrintSystem::queue(const QString& name, QDeadlineTimer deadline)
{
    const Connection http(deadline, name);
    Dest dest = findDest(http.get(), name);
    if (!dest && !name.isEmpty() && libcups().cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        dest = findDest(http.get(), QString()); // the chosen queue is gone: the default takes its place
    if (!dest) {
        if (libcups().cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND && libcups().httpError(http.get()) == 0)
            throw printerFailure(PrintMessages::noDefaultPrinter());
        throw http.failure(name);
    }
    PrinterQueue queue;
    queue.name = destName(*dest);
    DestInfo info(libcups().cupsCopyDestInfo(http.get(), dest.get()));
    if (!info)
        throw http.failure(queue.name);

    queue.accepting = option(*dest, "printer-is-accepting-jobs") != QStringLiteral("false");
    switch (option(*dest, "printer-state").toInt()) {
    case IPP_PSTATE_PROCESSING:
        queue.state = PrinterQueue::State::Processing;
        break;
    case IPP_PSTATE_STOPPED:
        queue.state = PrinterQueue::State::Stopped;
        break;
    default:
        queue.state = PrinterQueue::State::Idle;
        break;
    }
    queue.reasons = option(*dest, "printer-state-reasons").split(u',', Qt::SkipEmptyParts);
    queue.reasons.removeAll(QStringLiteral("none"));
    queue.output = chooseOutput(queueNature(http, dest.get(), info.get(), deadline));
    queue.cutter = switchedOn(option(*dest, "receipt-cutter"));
    queue.drawer = switchedOn(option(*dest, "receipt-drawer"));
    // Only a printer without a driver is drawn at its head's dots; a driver knows its own.
    if (queue.output == PrinterQueue::Output::EscPos)
        queue.dotsAcross = statedDotsAcross(queue.name, option(*dest, "receipt-width"));
    queue.resolution =
        dotsPerInch(libcups().cupsFindDestDefault(http.get(), dest.get(), info.get(), "printer-resolution"),
                    kFallbackResolution);
    // The page the queue's filters print on; a page of another size is fitted to the paper and cropped.
    if (const auto paper =
            statedPaper(libcups().cupsFindDestDefault(http.get(), dest.get(), info.get(), "media-col"),
                        libcups().cupsFindDestDefault(http.get(), dest.get(), info.get(), "media"))) {
        queue.paper = paper->size;
        queue.margins = paper->margins.value_or(queue.margins);
    }
    const std::lock_guard lock(m_mutex);
    m_lastQueue.reset(new Destination{queue.name, std::move(dest), std::move(info)});
    return queue;
}

std::optional<int> CupsPrintSystem::subscription(http_t* http, bool make)
{
    std::optional<int> id;
    bool renewDue = true;
    bool refused = false;
    {
        const std::lock_guard lock(m_mutex);
        id = m_subscription;
        renewDue = m_renewDue.hasExpired();
        refused = !m_subscriptionRefusal.isEmpty();
    }
    if (*id == 0 && refused && !renewDue)
        return id; // refused within the hour: asking at every receipt would only be refused again
    if (*id == 0)
        id = findSubscription(http);
    else if (!renewDue)
        return id; // renewed within the hour: its lease has days to run, and each receipt saves a question
    // A job printed without one is still watched while the scheduler lists it.
    QString refusal;
    if (make && id && !(*id != 0 && renewSubscription(http, *id)))
        id = createSubscription(http, refusal);
    if (id) {
        const std::lock_guard lock(m_mutex);
        m_subscription = *id;
        if (make && (*id != 0 || !refusal.isEmpty()))
            m_renewDue.setRemainingTime(kSubscriptionRenewalMs);
        if (make) {
            m_refusalTold = m_refusalTold && refusal == m_subscriptionRefusal;
            m_subscriptionRefusal = refusal;
        }
    }
    return id;
}

SubmittedJob CupsPrintSystem::submit(const PrinterQueue& queue, const JobDocument& document,
                                     QDeadlineTimer deadline)
{
    const Connection http(deadline, queue.name);
    // Before the job exists, so that its end is recorded however soon it comes.
    subscription(http.get(), true);
    std::unique_ptr<Destination> found;
    {
        const std::lock_guard lock(m_mutex);
        if (m_lastQueue && m_lastQueue->name == queue.name)
            found = std::move(m_lastQueue);
    }
    if (!found) {
        found.reset(new Destination{queue.name, findDest(http.get(), queue.name), nullptr});
        if (!found->dest)
            throw http.failure(queue.name);
        found->info.reset(libcups().cupsCopyDestInfo(http.get(), found->dest.get()));
        if (!found->info)
            throw http.failure(queue.name);
    }
    cups_dest_t* dest = found->dest.get();
    cups_dinfo_t* info = found->info.get();
    int job = 0;
    // The job and its document go without a name, as the receipt always has.
    if (!succeeded(libcups().cupsCreateDestJob(http.get(), dest, info, &job, "", 0, nullptr)) || job <= 0)
        throw http.failure(queue.name);
    // Whatever fails from here on cancels the job, so that no part of the receipt prints later; a job that
    // cannot be cancelled either may still print, and is given back as such.
    const auto fail = [&] {
        const Failure failure = http.failure(queue.name);
        try {
            cancelJob(queue, job, QDeadlineTimer(kCallLimitMs));
        } catch (const Failure&) {
            throw UncancelledJob(job);
        }
        throw failure;
    };
    if (libcups().cupsStartDestDocument(http.get(), dest, info, job, "", document.format.constData(), 0,
                                        nullptr, 1) != HTTP_STATUS_CONTINUE)
        fail();
    if (libcups().cupsWriteRequestData(http.get(), document.bytes.constData(),
                                       size_t(document.bytes.size())) != HTTP_STATUS_CONTINUE) {
        libcups().cupsFinishDestDocument(http.get(), dest, info);
        fail();
    }
    if (!succeeded(libcups().cupsFinishDestDocument(http.get(), dest, info)))
        fail();
    // The job is handed over whether or not its uuid is told; without one it is followed by its id alone.
    ipp_t* uuidAsk = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, job);
    askFor(uuidAsk, {"job-uuid"});
    const Ipp uuidAnswer = send(http, uuidAsk);
    const SubmittedJob submitted{queue.name, job, uuidAnswer ? uuidOf(uuidAnswer.get()) : QString()};
    listed(job, submitted.uuid);
    return submitted;
}

JobStatus CupsPrintSystem::jobStatus(const PrinterQueue& queue, int job, QDeadlineTimer deadline)
{
    const Connection http(deadline, queue.name);
    ipp_t* jobAsk = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, job);
    askFor(jobAsk, {"job-state", "job-state-message", "job-printer-state-reasons",
                    "job-printer-state-message", "job-uuid"});
    const Ipp jobAnswer = send(http, jobAsk);
    JobStatus status;
    if (!jobAnswer) {
        // A scheduler without job history forgets a job as soon as it has ended, and deleting a queue purges
        // its jobs: then only the recorded end tells what became of it.
        if (unanswered(http.get()))
            throw http.failure(queue.name);
        const std::optional<int> events = subscription(http.get(), false);
        if (!events)
            throw http.failure(queue.name);
        status.state = JobStatus::State::Unknown;
        status.endsComplete = false;
        if (*events != 0) {
            status = recordedEnd(
                scheduler() + u'#' + QString::number(*events),
                [&](int from) { return readEnds(http, *events, from, queue.name); }, job, queue.name,
                deadline);
        }
    } else {
        status.state = jobState(libcups().ippGetInteger(
            libcups().ippFindAttribute(jobAnswer.get(), "job-state", IPP_TAG_ENUM), 0));
        status.uuid = uuidOf(jobAnswer.get());
        listed(job, status.uuid);
    }

    ipp_t* printerAsk = printerRequest(localUri("/printers/" + queue.name.section(u'/', 0, 0).toUtf8()));
    askFor(printerAsk, {"printer-state", "printer-state-reasons", "printer-state-message", "device-uri"});
    const Ipp printerAnswer = send(http, printerAsk);
    if (!printerAnswer) {
        if (unanswered(http.get()))
            throw http.failure(queue.name);
        status.queueDeleted = true;
        return status;
    }
    if (!jobAnswer) {
        judgeFarAway(status, printerAnswer.get(), deadline);
        return status;
    }
    const int printerState = libcups().ippGetInteger(
        libcups().ippFindAttribute(printerAnswer.get(), "printer-state", IPP_TAG_ENUM), 0);
    status.printerStopped = printerState == IPP_PSTATE_STOPPED;
    status.printerIdle = printerState == IPP_PSTATE_IDLE;
    // An ended job is told by what the printer said while it had the job, a job on its way by the printer
    // now; the scheduler's word on the job (why it is held, why it was cancelled) where the printer says
    // nothing.
    const QStringList jobReasons =
        values(libcups().ippFindAttribute(jobAnswer.get(), "job-printer-state-reasons", IPP_TAG_KEYWORD));
    const QString jobMessage = text(jobAnswer.get(), "job-printer-state-message");
    const bool byJob = status.ended() && (!jobReasons.isEmpty() || !jobMessage.isEmpty());
    status.printerReasons = byJob ? jobReasons
                                  : values(libcups().ippFindAttribute(
                                        printerAnswer.get(), "printer-state-reasons", IPP_TAG_KEYWORD));
    status.printerMessage = byJob ? jobMessage : text(printerAnswer.get(), "printer-state-message");
    if (status.printerMessage.isEmpty())
        status.printerMessage = text(jobAnswer.get(), "job-state-message");
    judgeFarAway(status, printerAnswer.get(), deadline);
    return status;
}

JobStatus CupsPrintSystem::recordedEnd(const QString& source, const EndsReader& read, int job,
                                       const QString& printer, QDeadlineTimer deadline)
{
    JobStatus end;
    end.state = JobStatus::State::Unknown;
    end.endsComplete = false;
    const std::unique_lock reader(m_eventsReader, deadline.deadline<std::chrono::steady_clock>());
    if (!reader.owns_lock())
        throw printerFailure(PrintMessages::notAnswering(printer));
    if (source != m_eventsSource) {
        // Job ids and sequences mean something only to their scheduler and subscription.
        m_eventsSource = source;
        m_ends.clear();
        m_lastRead.reset();
        m_endsComplete = true;
    }
    const int from = m_lastRead ? m_lastRead->sequence : 1;
    std::optional<QList<RecordedEnd>> ends = read(from);
    if (ends && !keepEnds(from, *ends) && from > 1) {
        ends = read(1);
        if (ends)
            keepEnds(1, *ends);
    }
    if (!ends)
        return end; // the subscription is gone, and its events with it
    const auto found = std::find_if(m_ends.crbegin(), m_ends.crend(),
                                    [&](const RecordedEnd& recorded) { return recorded.job == job; });
    if (found != m_ends.crend()) {
        end.state = found->state;
        end.printerMessage = found->message;
        end.uuid = found->uuid;
    }
    end.endsComplete = m_endsComplete;
    if (!end.ended())
        end.state = JobStatus::State::Unknown;
    return end;
}

bool CupsPrintSystem::keepEnds(int from, const QList<RecordedEnd>& read)
{
    const auto same = [](const RecordedEnd& a, const RecordedEnd& b) {
        return a.sequence == b.sequence && a.time == b.time && a.job == b.job;
    };
    // Read from the last event read, which must come first: else the scheduler restarted (its events are
    // lost, and their numbers may be given again), or those after it aged out before they were read.
    const bool follows = from == 1 ? read.isEmpty() || read.first().sequence == 1
                                   : !read.isEmpty() && m_lastRead && same(read.first(), *m_lastRead);
    if (!follows)
        m_endsComplete = false;
    if (!follows && from > 1)
        return false;
    for (RecordedEnd end : read) {
        if (std::any_of(m_ends.cbegin(), m_ends.cend(),
                        [&](const RecordedEnd& kept) { return same(kept, end); }))
            continue;
        {
            const std::lock_guard lock(m_mutex);
            end.uuid = m_listedUuids.take(end.job);
        }
        m_ends.append(end);
    }
    if (!read.isEmpty())
        m_lastRead = read.last();
    if (m_ends.size() > kKeptEnds) {
        m_ends.remove(0, m_ends.size() - kKeptEnds);
        m_endsComplete = false;
    }
    return true;
}

void CupsPrintSystem::listed(int job, const QString& uuid)
{
    if (uuid.isEmpty())
        return;
    const std::lock_guard lock(m_mutex);
    m_listedUuids.insert(job, uuid);
}

QString CupsPrintSystem::takeNotice()
{
    const std::lock_guard lock(m_mutex);
    if (m_subscriptionRefusal.isEmpty() || m_refusalTold)
        return QString();
    m_refusalTold = true;
    return PrintMessages::subscriptionRefused(m_subscriptionRefusal);
}

QString CupsPrintSystem::scheduler() const
{
    return QString::fromUtf8(libcups().cupsServer());
}

void CupsPrintSystem::cancelJob(const PrinterQueue& queue, int job, QDeadlineTimer deadline)
{
    const Connection http(deadline, queue.name);
    if (!send(http, jobRequest(IPP_OP_CANCEL_JOB, job)))
        throw http.failure(queue.name);
}
