#include "printing/CupsPrintSystem.h"

#include "printing/PrintMessages.h"
#include "printing/QueueOutput.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cups/cups.h>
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
    cupsFreeDests(1, dest);
}

using Http = std::unique_ptr<http_t, Releaser<httpClose>>;
using Dest = std::unique_ptr<cups_dest_t, Releaser<freeDest>>;
using DestInfo = std::unique_ptr<cups_dinfo_t, Releaser<cupsFreeDestInfo>>;
using Ipp = std::unique_ptr<ipp_t, Releaser<ippDelete>>;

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
        : Connection(deadline, cupsServer(), ippPort(), cupsEncryption())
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
        m_http.reset(httpConnect2(host, port, nullptr, AF_UNSPEC, encryption, 1, msec, &cancel));
        if (m_http)
            httpSetTimeout(m_http.get(), kDeadlineCheck, beforeDeadline, &m_deadline);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    http_t* get() const { return m_http.get(); }

    // Why a request on this connection failed: the scheduler gone or silent, or an answer that refuses.
    Failure failure(const QString& printer) const
    {
        if (httpError(get()) == ETIMEDOUT || m_deadline.hasExpired())
            return printerFailure(PrintMessages::notAnswering(printer));
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || httpError(get()) != 0)
            return printerFailure(PrintMessages::unreachable(printer));
        return printerFailure(PrintMessages::refused(printer, QString::fromUtf8(cupsLastErrorString())));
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
    return Dest(cupsGetNamedDest(http, name.isEmpty() ? nullptr : queue.constData(),
                                 instance.isEmpty() ? nullptr : instance.constData()));
}

QString option(const cups_dest_t& dest, const char* name)
{
    return QString::fromUtf8(cupsGetOption(name, dest.num_options, dest.options));
}

QStringList values(ipp_attribute_t* attribute)
{
    QStringList result;
    for (int at = 0; attribute && at < ippGetCount(attribute); ++at)
        result.append(QString::fromUtf8(ippGetString(attribute, at, nullptr)));
    result.removeAll(QStringLiteral("none"));
    result.removeAll(QString());
    return result;
}

QString text(ipp_t* answer, const char* name)
{
    return QString::fromUtf8(ippGetString(ippFindAttribute(answer, name, IPP_TAG_TEXT), 0, nullptr));
}

QByteArray localUri(const QByteArray& resource)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                    resource.constData());
    return QByteArray(uri);
}

ipp_t* jobRequest(ipp_op_t operation, int job)
{
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                 localUri("/jobs/" + QByteArray::number(job)).constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

void askFor(ipp_t* request, std::initializer_list<const char*> attributes)
{
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(attributes.size()),
                  nullptr, attributes.begin());
}

// One request on the connection, to the resource's path: the answer, or none with the status in
// cupsLastError().
Ipp send(const Connection& http, ipp_t* request, const char* resource = "/")
{
    Ipp answer(cupsDoRequest(http.get(), request, resource));
    if (answer && !succeeded(cupsLastError()))
        answer.reset();
    return answer;
}

// A question about the queue (or printer) at the URI.
ipp_t* printerRequest(const QByteArray& uri)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

// A question to another computer takes this much of the call's time at most: the submission needs the rest.
constexpr qint64 kForwardedQuestionMs = 2000;

// The queue of another scheduler (or a network printer) as it states itself; with its members, asked on the
// same connection, when it is a class and members are wanted. None when it does not answer.
std::optional<QueueNature> forwardedNature(const Connection& http, const QUrl& uri, bool withMembers)
{
    const QUrl queue = uri.adjusted(QUrl::RemoveQuery);
    ipp_t* request = printerRequest(queue.toEncoded());
    askFor(request, {"printer-make-and-model", "document-format-supported", "printer-type", "member-names",
                     "receipt-output-default"});
    const QByteArray path = queue.path(QUrl::FullyEncoded).toUtf8();
    const Ipp answer = send(http, request, path.isEmpty() ? "/" : path.constData());
    if (!answer)
        return std::nullopt;
    QueueNature nature;
    nature.receiptOutput = QString::fromUtf8(
        ippGetString(ippFindAttribute(answer.get(), "receipt-output-default", IPP_TAG_ZERO), 0, nullptr));
    nature.makeAndModel = text(answer.get(), "printer-make-and-model");
    nature.documentFormats =
        values(ippFindAttribute(answer.get(), "document-format-supported", IPP_TAG_MIMETYPE));
    nature.isClass =
        ippGetInteger(ippFindAttribute(answer.get(), "printer-type", IPP_TAG_ENUM), 0) & CUPS_PRINTER_CLASS;
    if (!nature.isClass || !withMembers || forcedOutput(nature.receiptOutput))
        return nature;
    for (const QString& member : values(ippFindAttribute(answer.get(), "member-names", IPP_TAG_NAME))) {
        QUrl memberUri = queue;
        memberUri.setPath(QStringLiteral("/printers/") + member);
        std::optional<QueueNature> found = forwardedNature(http, memberUri, false);
        if (!found)
            return std::nullopt;
        nature.receivers.append(*std::move(found));
    }
    return nature;
}

// The queue a queue forwards to, asked on a connection of its own. The members of a class there are asked
// too, but no further queue: one step beyond the scheduler's own queues is all real set-ups take.
std::optional<QueueNature> forwardedNature(const QUrl& uri, QDeadlineTimer deadline)
{
    const QString scheme = uri.scheme();
    const bool secure = scheme == QStringLiteral("ipps") || scheme == QStringLiteral("https");
    const int port = uri.port(scheme == QStringLiteral("http")    ? 80
                              : scheme == QStringLiteral("https") ? 443
                                                                  : IPP_PORT);
    QDeadlineTimer ask(kForwardedQuestionMs);
    if (deadline < ask)
        ask = deadline;
    const Connection http(ask, uri.host().toUtf8().constData(), port,
                          secure ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED);
    if (!http.get())
        return std::nullopt;
    return forwardedNature(http, uri, true);
}

// A queue of the scheduler with what decides its output beyond itself, unless its own option decides: a
// class's members (each with the queue it forwards to), or the queue it forwards to. The options are the
// user's too (lpoptions), as the clerk may set them on any of these queues.
QueueNature queueNature(const Connection& http, cups_dest_t* dest, cups_dinfo_t* info,
                        QDeadlineTimer deadline, bool withMembers)
{
    QueueNature nature;
    nature.name = destName(*dest);
    nature.receiptOutput = option(*dest, "receipt-output");
    nature.makeAndModel = option(*dest, "printer-make-and-model");
    nature.documentFormats = values(cupsFindDestSupported(http.get(), dest, info, "document-format"));
    nature.deviceUri = option(*dest, "device-uri");
    nature.isClass = option(*dest, "printer-type").toUInt() & CUPS_PRINTER_CLASS;
    if (forcedOutput(nature.receiptOutput))
        return nature;
    if (const QUrl next = forwardedTo(nature); !next.isEmpty()) {
        if (std::optional<QueueNature> found = forwardedNature(next, deadline))
            nature.receivers.append(*std::move(found));
        return nature;
    }
    if (!nature.isClass || !withMembers)
        return nature;
    ipp_t* request = printerRequest(localUri("/classes/" + QByteArray(dest->name)));
    askFor(request, {"member-names"});
    const Ipp answer = send(http, request);
    if (!answer)
        throw http.failure(nature.name);
    for (const QString& member : values(ippFindAttribute(answer.get(), "member-names", IPP_TAG_NAME))) {
        const Dest memberDest = findDest(http.get(), member);
        const DestInfo memberInfo(memberDest ? cupsCopyDestInfo(http.get(), memberDest.get()) : nullptr);
        if (!memberInfo)
            throw http.failure(nature.name);
        nature.receivers.append(queueNature(http, memberDest.get(), memberInfo.get(), deadline, false));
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
    return ippGetInteger(ippFindAttribute(collection, name, IPP_TAG_INTEGER), 0);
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
    if (!resolution || ippGetValueTag(resolution) != IPP_TAG_RESOLUTION || ippGetCount(resolution) < 1)
        return fallback;
    int vertical = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    ippGetResolution(resolution, 0, &vertical, &units);
    if (units == IPP_RES_PER_CM)
        vertical = int(std::lround(vertical * 2.54));
    return vertical > 0 ? vertical : fallback;
}

std::optional<StatedPaper> statedPaper(ipp_attribute_t* mediaColDefault, ipp_attribute_t* mediaDefault)
{
    // IPP gives media in hundredths of a millimetre.
    if (mediaColDefault && ippGetValueTag(mediaColDefault) == IPP_TAG_BEGIN_COLLECTION) {
        ipp_t* media = ippGetCollection(mediaColDefault, 0);
        ipp_t* size = ippGetCollection(ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION), 0);
        const int width = integer(size, "x-dimension");
        const int length = integer(size, "y-dimension");
        if (width > 0 && length > 0)
            return StatedPaper{QSizeF(width / 100.0, length / 100.0),
                               QMarginsF(integer(media, "media-left-margin") / 100.0,
                                         integer(media, "media-top-margin") / 100.0,
                                         integer(media, "media-right-margin") / 100.0,
                                         integer(media, "media-bottom-margin") / 100.0)};
    }
    const char* name = mediaDefault ? ippGetString(mediaDefault, 0, nullptr) : nullptr;
    const pwg_media_t* named = name ? pwgMediaForPWG(name) : nullptr;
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
    if (!dest && !name.isEmpty() && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        dest = findDest(http.get(), QString()); // the chosen queue is gone: the default takes its place
    if (!dest) {
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND && httpError(http.get()) == 0)
            throw printerFailure(PrintMessages::noDefaultPrinter());
        throw http.failure(name);
    }
    PrinterQueue queue;
    queue.name = destName(*dest);
    DestInfo info(cupsCopyDestInfo(http.get(), dest.get()));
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
    queue.output = chooseOutput(queueNature(http, dest.get(), info.get(), deadline, true));
    queue.cutter = QStringList{QStringLiteral("yes"), QStringLiteral("true"), QStringLiteral("on")}.contains(
        option(*dest, "receipt-cutter"));
    queue.resolution = dotsPerInch(
        cupsFindDestDefault(http.get(), dest.get(), info.get(), "printer-resolution"), kFallbackResolution);
    // The page the queue's filters print on; a page of another size is fitted to the paper and cropped.
    if (const auto paper = statedPaper(cupsFindDestDefault(http.get(), dest.get(), info.get(), "media-col"),
                                       cupsFindDestDefault(http.get(), dest.get(), info.get(), "media"))) {
        queue.paper = paper->size;
        queue.margins = paper->margins.value_or(queue.margins);
    }
    const std::lock_guard lock(m_mutex);
    m_lastQueue.reset(new Destination{queue.name, std::move(dest), std::move(info)});
    return queue;
}

int CupsPrintSystem::submit(const PrinterQueue& queue, const JobDocument& document, QDeadlineTimer deadline)
{
    const Connection http(deadline, queue.name);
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
        found->info.reset(cupsCopyDestInfo(http.get(), found->dest.get()));
        if (!found->info)
            throw http.failure(queue.name);
    }
    cups_dest_t* dest = found->dest.get();
    cups_dinfo_t* info = found->info.get();
    int job = 0;
    // The job and its document go without a name, as the receipt always has.
    if (!succeeded(cupsCreateDestJob(http.get(), dest, info, &job, "", 0, nullptr)) || job <= 0)
        throw http.failure(queue.name);
    // Whatever fails from here on cancels the job, so that no part of the receipt prints later. The
    // cancellation's own result changes nothing: the clerk is told the receipt did not print either way.
    const auto fail = [&]() -> Failure {
        Failure failure = http.failure(queue.name);
        try {
            cancelJob(queue, job, QDeadlineTimer(kCallLimitMs));
        } catch (const Failure&) {
        }
        return failure;
    };
    if (cupsStartDestDocument(http.get(), dest, info, job, "", document.format.constData(), 0, nullptr, 1) !=
        HTTP_STATUS_CONTINUE)
        throw fail();
    if (cupsWriteRequestData(http.get(), document.bytes.constData(), size_t(document.bytes.size())) !=
        HTTP_STATUS_CONTINUE) {
        cupsFinishDestDocument(http.get(), dest, info);
        throw fail();
    }
    if (!succeeded(cupsFinishDestDocument(http.get(), dest, info)))
        throw fail();
    return job;
}

JobStatus CupsPrintSystem::jobStatus(const PrinterQueue& queue, int job, QDeadlineTimer deadline)
{
    const Connection http(deadline, queue.name);
    ipp_t* jobAsk = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, job);
    askFor(jobAsk,
           {"job-state", "job-state-message", "job-printer-state-reasons", "job-printer-state-message"});
    const Ipp jobAnswer = send(http, jobAsk);
    JobStatus status;
    if (!jobAnswer) {
        // A scheduler without job history forgets a job as soon as it has ended.
        if (cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND || httpError(http.get()) != 0)
            throw http.failure(queue.name);
        status.state = JobStatus::State::Forgotten;
        return status;
    }
    status.state = jobState(ippGetInteger(ippFindAttribute(jobAnswer.get(), "job-state", IPP_TAG_ENUM), 0));

    ipp_t* printerAsk = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(printerAsk, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 localUri("/printers/" + queue.name.section(u'/', 0, 0).toUtf8()).constData());
    ippAddString(printerAsk, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    askFor(printerAsk, {"printer-state", "printer-state-reasons", "printer-state-message"});
    const Ipp printerAnswer = send(http, printerAsk);
    if (!printerAnswer)
        throw http.failure(queue.name);
    status.printerStopped =
        ippGetInteger(ippFindAttribute(printerAnswer.get(), "printer-state", IPP_TAG_ENUM), 0) ==
        IPP_PSTATE_STOPPED;
    // An ended job is told by what the printer said while it had the job, a job on its way by the printer
    // now; the scheduler's word on the job (why it is held, why it was cancelled) where the printer says
    // nothing.
    const QStringList jobReasons =
        values(ippFindAttribute(jobAnswer.get(), "job-printer-state-reasons", IPP_TAG_KEYWORD));
    const QString jobMessage = text(jobAnswer.get(), "job-printer-state-message");
    const bool byJob = status.ended() && (!jobReasons.isEmpty() || !jobMessage.isEmpty());
    status.printerReasons =
        byJob ? jobReasons
              : values(ippFindAttribute(printerAnswer.get(), "printer-state-reasons", IPP_TAG_KEYWORD));
    status.printerMessage = byJob ? jobMessage : text(printerAnswer.get(), "printer-state-message");
    if (status.printerMessage.isEmpty())
        status.printerMessage = text(jobAnswer.get(), "job-state-message");
    return status;
}

void CupsPrintSystem::cancelJob(const PrinterQueue& queue, int job, QDeadlineTimer deadline)
{
    const Connection http(deadline, queue.name);
    if (!send(http, jobRequest(IPP_OP_CANCEL_JOB, job)))
        throw http.failure(queue.name);
}
