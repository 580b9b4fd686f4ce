// HTTP/1.0 GET as the program's servers speak it: the support request, the update data file and
// the update package. Each request carries exactly the lines
//   GET <target> HTTP/1.0
//   Accept: */*
//   Accept-Language: en
//   Host: <host>
// and no body; the target goes out byte for byte as given (one that holds a line break or is too
// long is refused, as is a host that is not a plain name, address and port). No proxy is used.
// An answer kept in memory is kept only up to a limit. Transfers run off the user-interface
// thread; their results come back on the thread that owns the client.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

struct HttpRequest {
    static constexpr qint64 kBodyLimit = 64 * 1024;
    // The most of an answer's header lines the client reads (interim answers included); past it
    // the client ends the transfer itself: TooLong.
    static constexpr qint64 kHeaderLimit = 64 * 1024;

    QString host;       // "name" or "name:port" (port 80 when none); also the Host line
    QByteArray target;  // "/path?query", sent exactly as given, never re-encoded

    // How much of the answer's body the client takes in: Get and GetAndWait keep up to
    // `keptBody` bytes in memory, Download writes up to `bodyLimit` to its file. Body bytes past
    // that are counted, not kept. Once more than `bodyLimit` have come, the client ends the
    // transfer itself: TooLong.
    qint64 keptBody = kBodyLimit;
    qint64 bodyLimit = kBodyLimit;
    // The answer ends once its announced length has come, rather than when the server closes the
    // connection; the client then closes it, and bytes past that length are neither kept nor
    // counted.
    bool endAtAnnouncedLength = false;
    // The whole exchange ends this long after it started, however the server goes on meanwhile:
    // TimedOut. Zero: no limit.
    std::chrono::milliseconds timeLimit{0};

    // Splits "http://host[:port]/path..." (or "host/path..." without a scheme) at the first "/"
    // after the host. An address without a path asks for "/".
    static HttpRequest FromAddress(const QString& address);
};

struct HttpResponse {
    enum class Outcome {
        Completed,      // the server answered and closed the connection, or the announced length
                        // came (compare received with announced to know whether all of it came)
        ConnectFailed,  // no connection: host not found or not valid, refused, unreachable
        TimedOut,       // no progress within the time-out, or no end within the request's time limit
        NotSent,        // the request never went out: its target is not valid or too long, or
                        // the file for the body could not be created
        Failed,         // anything else: the connection broke, the server closed it without
                        // answering, the file could not be written ...
        Aborted,        // GetAndWait's wait ended early (the application quits)
        TooLong,        // the headers or the body went on past their limit, and the client ended the
                        // answer there
    };
    // Whatever arrived is kept, up to the request's limit, whatever the outcome: a body cut short
    // is delivered as far as it came.

    Outcome outcome = Outcome::Failed;
    int status = 0;          // from the status line; 0 when none came
    QByteArray headers;      // the raw header block: status line to blank line, both included
    QByteArray body;         // the body as far as the request keeps it (Get and GetAndWait;
                             // Download writes it to its file)
    qint64 received = 0;     // body bytes received, kept or not
    qint64 announced = -1;   // the Content-Length the server announced; -1 when it announced none
    QString error;           // why it failed, in words a person can read; empty when Completed

    // Completed with a 2xx status and, when a length was announced, all of it (more bytes than
    // announced do not undo an answer).
    bool Succeeded() const
    {
        return outcome == Outcome::Completed && status >= 200 && status < 300 &&
               (announced < 0 || received >= announced);
    }
};

class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    // Aborts a running transfer and returns promptly; no thread is left behind.
    ~HttpClient() override;

    // Sends one request and waits for the whole answer. The wait runs a local event loop that
    // repaints windows and delivers timers and queued calls but takes no user input. The
    // time-out counts anew whenever the connection opens or closes and whenever data arrives; the
    // request's time limit, if it has one, ends the wait however data goes on arriving.
    // When the application quits meanwhile, the transfer ends at once and gives Aborted.
    static HttpResponse GetAndWait(const HttpRequest& request, std::chrono::milliseconds progressTimeout);

    // The longest target a request to `host` can have. libcurl builds the whole request in a
    // buffer of less than 1 MiB and gives up on a longer one; the client refuses it (NotSent).
    static qsizetype MaxTargetSize(const QString& host);

    // Starts a GET and returns at once; Finished follows once, through the event loop of the
    // client's thread (never from inside this call, also when the request cannot be made).
    // There is no time-out other than the request's time limit. A new Get or Download on the same
    // client ends the running transfer first, and that one reports nothing.
    void Get(const HttpRequest& request);
    // Starts a GET whose body goes into `file`, which is created or emptied before the request
    // goes out; Progress follows for each piece of the body, then Finished once.
    void Download(const HttpRequest& request, const QString& file);
    // Ends the running transfer, if any, at once; it reports nothing.
    void Abort();
    bool IsRunning() const;

signals:
    // Body bytes so far, and the announced length as in HttpResponse (-1 when none).
    void Progress(qint64 received, qint64 announced);
    void Finished(const HttpResponse& response);

private:
    struct Transfer;
    void Start(const HttpRequest& request, const QString* file, std::chrono::milliseconds progressTimeout);
    void Fail(HttpResponse::Outcome outcome, const QString& error);
    void Deliver(quint64 id, const HttpResponse& response);

    std::unique_ptr<Transfer> transfer_;
    quint64 lastId_ = 0;
};
