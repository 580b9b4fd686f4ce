#include "HttpClient.h"

#include "UniqueFd.h"

#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <optional>
#include <thread>

using namespace std::chrono;

namespace {

void InitCurlOnce()
{
    // Function-local statics are initialised once, thread-safely.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// "name", "1.2.3.4" or "[v6::address]", then an optional ":port". Anything else could change
// what the address means to libcurl (user names, paths) or add lines to the request.
bool IsValidHost(const QString& host)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:[A-Za-z0-9._-]+|\[[0-9A-Fa-f:.]+\])(?::(\d{1,5}))?$)"));
    const QRegularExpressionMatch match = pattern.match(host);
    if (!match.hasMatch())
        return false;
    const QString port = match.captured(1);
    return port.isEmpty() || (port.toInt() >= 1 && port.toInt() <= 65535);
}

QString WithPort(const QString& host)
{
    static const QRegularExpression hasPort(QStringLiteral(R"(:\d+$)"));
    return hasPort.match(host).hasMatch() ? host : host + QStringLiteral(":80");
}

QString Seconds(milliseconds timeout)
{
    const double seconds = duration<double>(timeout).count();
    return seconds == 1.0 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

bool StartsWithNoCase(const char* text, size_t size, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return size >= length && strncasecmp(text, prefix, length) == 0;
}

// libcurl builds the whole request (request line, header lines, blank line) in a buffer that
// takes at most this many bytes; for a longer one it gives up with "Out of memory".
constexpr qsizetype kMaxRequestSize = 1024 * 1024 - 1;

// The header lines of every request, in the order they go out.
QList<QByteArray> HeaderLines(const QString& host)
{
    return {"Accept: */*", "Accept-Language: en", "Host: " + host.toUtf8()};
}

// The status of a header block's status line ("HTTP/1.0 200 OK"); 0 when it has none.
int Status(const QByteArray& headers)
{
    const QList<QByteArray> fields = headers.left(headers.indexOf('\n')).split(' ');
    return fields.size() > 1 ? fields[1].toInt() : 0;
}

// The value of a "Content-Length:" line, or -1 when it is not a plain number.
qint64 ParseLength(const char* text, size_t size)
{
    const QByteArray value = QByteArray(text, qsizetype(size)).trimmed();
    bool ok = false;
    const qint64 length = value.toLongLong(&ok);
    return ok && length >= 0 && !value.startsWith('+') ? length : -1;
}

}  // namespace

HttpRequest HttpRequest::FromAddress(const QString& address)
{
    QString rest = address;
    const qsizetype scheme = rest.indexOf(QStringLiteral("://"));
    if (scheme >= 0 && !rest.left(scheme).contains(QLatin1Char('/')))
        rest = rest.mid(scheme + 3);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {rest, QByteArrayLiteral("/")};
    return {rest.left(slash), rest.mid(slash).toUtf8()};
}

// One transfer on its own worker thread, which runs a libcurl multi handle with a single easy
// handle. The owner stops it by setting `aborted` and waking curl_multi_poll, so stopping never
// waits for the network. Everything the worker fills in is read only after it has ended.
struct HttpClient::Transfer {
    HttpClient* client;
    quint64 id;
    HttpRequest request;
    QString filePath;
    UniqueFd file;  // open when downloading
    milliseconds progressTimeout{0};  // 0: none

    CURLM* multi = nullptr;
    std::thread worker;
    std::atomic<bool> aborted{false};

    // Worker state.
    HttpResponse response;
    steady_clock::time_point lastProgress;
    bool connected = false;
    bool inHeaders = false;  // a status line came, the blank line after it not yet
    qint64 headerBytes = 0;  // of every header block
    int writeError = 0;
    // Why the client ended the transfer itself.
    enum class Stop {
        No,
        AnnouncedLengthCame,
        PastBodyLimit,
        PastHeaderLimit,
        NoProgress,    // within the time-out
        PastTimeLimit  // the request's
    } stop = Stop::No;
    char errorText[CURL_ERROR_SIZE] = {};

    Transfer(HttpClient* owner, quint64 transferId) : client(owner), id(transferId), multi(curl_multi_init()) {}

    // Ends the worker at once, whatever it waits for, and reports nothing more.
    ~Transfer()
    {
        if (worker.joinable()) {
            aborted = true;
            curl_multi_wakeup(multi);
            worker.join();
        }
        curl_multi_cleanup(multi);
    }

    void Start() { worker = std::thread([this] { Run(); }); }

    void Run();
    CURLcode Perform(CURL* easy);
    void Classify(CURL* easy, CURLcode result);
    QString Describe(CURL* easy, CURLcode result) const;
    bool TakeBody(const char* data, qint64 size);
    bool Write(const char* data, qint64 size);
    void ReportProgress();

    static size_t OnHeader(char* data, size_t, size_t size, void* self);
    static size_t OnBody(char* data, size_t, size_t size, void* self);
    static int OnConnected(void* self, char*, char*, int, int);
};

size_t HttpClient::Transfer::OnHeader(char* data, size_t, size_t size, void* self)
{
    auto* t = static_cast<Transfer*>(self);
    t->lastProgress = steady_clock::now();
    t->headerBytes += qint64(size);
    if (t->headerBytes > HttpRequest::kHeaderLimit) {
        t->stop = Stop::PastHeaderLimit;
        return 0;
    }
    // A new status line starts a new header block (after a 1xx answer): only the last counts.
    if (StartsWithNoCase(data, size, "HTTP/")) {
        t->response.headers.clear();
        t->response.announced = -1;
        t->inHeaders = true;
    }
    t->response.headers.append(data, qsizetype(size));
    static constexpr char kLength[] = "Content-Length:";
    if (StartsWithNoCase(data, size, kLength))
        t->response.announced = ParseLength(data + sizeof kLength - 1, size - (sizeof kLength - 1));
    // The blank line that ends a header block.
    if (size > 0 && size <= 2 && (data[0] == '\r' || data[0] == '\n')) {
        t->inHeaders = false;
        // An answer with an empty body ends with its headers.
        if (t->request.endAtAnnouncedLength && t->response.announced == 0 && Status(t->response.headers) >= 200) {
            t->stop = Stop::AnnouncedLengthCame;
            return 0;
        }
    }
    return size;
}

size_t HttpClient::Transfer::OnBody(char* data, size_t, size_t size, void* self)
{
    return static_cast<Transfer*>(self)->TakeBody(data, qint64(size)) ? size : CURL_WRITEFUNC_ERROR;
}

// Keeps or writes what the request lets in of a piece of the body; false when the transfer is to
// end here.
bool HttpClient::Transfer::TakeBody(const char* data, qint64 size)
{
    lastProgress = steady_clock::now();
    const qint64 announced = response.announced;
    const bool endsAtLength = request.endAtAnnouncedLength && announced >= 0;
    // The part of the piece that belongs to the answer.
    const qint64 part = endsAtLength ? std::clamp<qint64>(announced - response.received, 0, size) : size;
    if (file.IsOpen()) {
        if (!Write(data, std::clamp<qint64>(request.bodyLimit - response.received, 0, part)))
            return false;
    } else {
        response.body.append(data, qsizetype(std::clamp<qint64>(request.keptBody - response.body.size(), 0, part)));
    }
    response.received += part;
    if (endsAtLength && response.received >= announced)
        stop = Stop::AnnouncedLengthCame;
    else if (response.received > request.bodyLimit)
        stop = Stop::PastBodyLimit;
    if (file.IsOpen())
        ReportProgress();
    return stop == Stop::No;
}

bool HttpClient::Transfer::Write(const char* data, qint64 size)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t written = ::write(file.Get(), data + done, size_t(size - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            writeError = written < 0 ? errno : ENOSPC;
            return false;
        }
        done += written;
    }
    return true;
}

void HttpClient::Transfer::ReportProgress()
{
    HttpClient* owner = client;
    QMetaObject::invokeMethod(
        owner,
        [owner, id = id, received = response.received, announced = response.announced] {
            if (owner->transfer_ && owner->transfer_->id == id)
                emit owner->Progress(received, announced);
        },
        Qt::QueuedConnection);
}

// Called once the connection stands, before the request goes out.
int HttpClient::Transfer::OnConnected(void* self, char*, char*, int, int)
{
    auto* t = static_cast<Transfer*>(self);
    t->connected = true;
    t->lastProgress = steady_clock::now();
    return CURL_PREREQFUNC_OK;
}

void HttpClient::Transfer::Run()
{
    CURL* easy = curl_easy_init();
    const QByteArray url = "http://" + request.host.toUtf8() + "/";
    // "Host:" without a value drops libcurl's own Host line, which it would put first; ours then
    // follows the other two in the order the servers have always seen.
    curl_slist* lines = curl_slist_append(nullptr, "Host:");
    for (const QByteArray& line : HeaderLines(request.host))
        lines = curl_slist_append(lines, line.constData());

    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, request.target.constData());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, lines);
    // The answer ends when the server closes the connection, whatever length it announced.
    curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Straight to the host, as the servers expect: no proxy from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Ending a transfer whose name look-up still runs must not wait for the look-up.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::OnConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);

    Classify(easy, Perform(easy));
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(lines);
    // Closed before Finished, so that its receiver finds the whole file.
    file.Reset();
    if (aborted)
        return;

    HttpClient* owner = client;
    QMetaObject::invokeMethod(
        owner, [owner, id = id, response = response] { owner->Deliver(id, response); }, Qt::QueuedConnection);
}

CURLcode HttpClient::Transfer::Perform(CURL* easy)
{
    curl_multi_add_handle(multi, easy);
    const steady_clock::time_point started = steady_clock::now();
    lastProgress = started;
    while (!aborted) {
        int running = 0;
        const CURLMcode code = curl_multi_perform(multi, &running);
        if (code != CURLM_OK) {
            std::snprintf(errorText, sizeof errorText, "%s", curl_multi_strerror(code));
            return CURLE_FAILED_INIT;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE)
                    return message->data.result;
            return CURLE_OK;
        }
        // Long enough to matter only when nothing happens: curl shortens it for its own timers,
        // each time limit that applies shortens it to what remains of it, and ending the transfer
        // wakes the poll at once.
        milliseconds wait = 60s;
        const auto passed = [&](milliseconds span, steady_clock::time_point from) {
            if (span <= 0ms)
                return false;
            const auto remaining = duration_cast<milliseconds>(from + span - steady_clock::now());
            wait = std::min(wait, remaining + 1ms);
            return remaining <= 0ms;
        };
        if (passed(request.timeLimit, started)) {
            stop = Stop::PastTimeLimit;
            return CURLE_OPERATION_TIMEDOUT;
        }
        if (passed(progressTimeout, lastProgress)) {
            stop = Stop::NoProgress;
            return CURLE_OPERATION_TIMEDOUT;
        }
        curl_multi_poll(multi, nullptr, 0, int(wait.count()), nullptr);
    }
    return CURLE_ABORTED_BY_CALLBACK;
}

// Fills in the outcome and the status, and why the transfer failed.
void HttpClient::Transfer::Classify(CURL* easy, CURLcode result)
{
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = int(status);
    // libcurl gives up on a header line longer than it buffers: as if out of memory before 8.6,
    // as too large since.
#if LIBCURL_VERSION_NUM >= 0x080600
    const bool lineTooLong = result == CURLE_OUT_OF_MEMORY || result == CURLE_TOO_LARGE;
#else
    const bool lineTooLong = result == CURLE_OUT_OF_MEMORY;
#endif
    if (lineTooLong && inHeaders)
        stop = Stop::PastHeaderLimit;
    switch (stop) {
    case Stop::NoProgress:
        response.outcome = HttpResponse::Outcome::TimedOut;
        response.error = QStringLiteral("No answer within %1").arg(Seconds(progressTimeout));
        return;
    case Stop::PastTimeLimit:
        response.outcome = HttpResponse::Outcome::TimedOut;
        response.error = QStringLiteral("No complete answer within %1").arg(Seconds(request.timeLimit));
        return;
    case Stop::PastBodyLimit:
        response.outcome = HttpResponse::Outcome::TooLong;
        response.error = QStringLiteral("The answer went on past %1 bytes").arg(request.bodyLimit);
        return;
    case Stop::PastHeaderLimit:
        response.outcome = HttpResponse::Outcome::TooLong;
        response.error = QStringLiteral("The answer's headers went on past %1 bytes").arg(HttpRequest::kHeaderLimit);
        return;
    case Stop::AnnouncedLengthCame:
        response.outcome = HttpResponse::Outcome::Completed;
        return;
    case Stop::No:
        break;
    }
    if (result == CURLE_OK) {
        response.outcome = HttpResponse::Outcome::Completed;
        return;
    }
    response.outcome = connected ? HttpResponse::Outcome::Failed : HttpResponse::Outcome::ConnectFailed;
    response.error = Describe(easy, result);
}

QString HttpClient::Transfer::Describe(CURL* easy, CURLcode result) const
{
    long osError = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    const QString detail = osError != 0 ? SystemError(int(osError))
                           : errorText[0] ? QString::fromUtf8(errorText)
                                          : QString::fromUtf8(curl_easy_strerror(result));
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Could not find the host %1").arg(request.host);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Could not connect to %1: %2").arg(WithPort(request.host), detail);
    case CURLE_GOT_NOTHING:
        return QStringLiteral("The server closed the connection without answering");
    case CURLE_WRITE_ERROR:
        if (writeError != 0)
            return QStringLiteral("Could not write %1: %2").arg(filePath, SystemError(writeError));
        break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return QStringLiteral("The connection to %1 broke: %2").arg(WithPort(request.host), detail);
    default:
        break;
    }
    if (!connected)
        return QStringLiteral("Could not connect to %1: %2").arg(WithPort(request.host), detail);
    return QStringLiteral("The exchange with %1 failed: %2").arg(WithPort(request.host), detail);
}

HttpClient::HttpClient(QObject* parent) : QObject(parent)
{
    InitCurlOnce();
}

HttpClient::~HttpClient() = default;

HttpResponse HttpClient::GetAndWait(const HttpRequest& request, milliseconds progressTimeout)
{
    HttpClient client;
    std::optional<HttpResponse> result;
    QEventLoop loop;
    connect(&client, &HttpClient::Finished, &loop, [&](const HttpResponse& response) {
        result = response;
        loop.quit();
    });
    client.Start(request, nullptr, std::max(progressTimeout, 1ms));
    if (!result)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (result)
        return *result;
    // The loop was ended from outside (the application quits): stop at once.
    client.Abort();
    HttpResponse aborted;
    aborted.outcome = HttpResponse::Outcome::Aborted;
    aborted.error = QStringLiteral("The request was ended before its answer came");
    return aborted;
}

qsizetype HttpClient::MaxTargetSize(const QString& host)
{
    qsizetype fixed = qsizetype(std::strlen("GET  HTTP/1.0\r\n\r\n"));
    for (const QByteArray& line : HeaderLines(host))
        fixed += line.size() + 2;
    return kMaxRequestSize - fixed;
}

void HttpClient::Get(const HttpRequest& request)
{
    Start(request, nullptr, 0ms);
}

void HttpClient::Download(const HttpRequest& request, const QString& file)
{
    Start(request, &file, 0ms);
}

void HttpClient::Abort()
{
    transfer_.reset();
}

bool HttpClient::IsRunning() const
{
    return transfer_ != nullptr;
}

void HttpClient::Start(const HttpRequest& request, const QString* file, milliseconds progressTimeout)
{
    Abort();
    transfer_ = std::make_unique<Transfer>(this, ++lastId_);
    Transfer& t = *transfer_;
    t.request = request;
    t.progressTimeout = progressTimeout;
    if (!IsValidHost(request.host))
        return Fail(HttpResponse::Outcome::ConnectFailed, QStringLiteral("Not a valid host: \"%1\"").arg(request.host));
    if (request.target.isEmpty() || request.target.contains('\r') || request.target.contains('\n') ||
        request.target.contains('\0'))
        return Fail(HttpResponse::Outcome::NotSent, QStringLiteral("Not a valid request target"));
    if (const qsizetype longest = MaxTargetSize(request.host); request.target.size() > longest)
        return Fail(HttpResponse::Outcome::NotSent,
                    QStringLiteral("The request is too long to send: its target takes %1 bytes, and at most %2 fit")
                        .arg(request.target.size())
                        .arg(longest));
    if (file) {
        t.filePath = *file;
        t.file.Reset(::open(QFile::encodeName(*file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!t.file.IsOpen())
            return Fail(HttpResponse::Outcome::NotSent,
                        QStringLiteral("Could not create %1: %2").arg(*file, SystemError(errno)));
    }
    t.Start();
}

// Finished for a request that never went out, delivered like any other.
void HttpClient::Fail(HttpResponse::Outcome outcome, const QString& error)
{
    HttpResponse response;
    response.outcome = outcome;
    response.error = error;
    QMetaObject::invokeMethod(
        this, [this, id = transfer_->id, response] { Deliver(id, response); }, Qt::QueuedConnection);
}

void HttpClient::Deliver(quint64 id, const HttpResponse& response)
{
    if (!transfer_ || transfer_->id != id)
        return;  // aborted or replaced after the worker posted its answer
    transfer_.reset();  // the worker has ended, or is about to: joining it is quick
    emit Finished(response);
}
