/*
 * Exercises HttpClient against a LoopbackHttpServer that plays scripted Answers and records each
 * request it receives and each connection the client closes. Most behaviour is checked twice,
 * through the blocking GetAndWait and through the asynchronous Get, which GetAsync drives by
 * waiting for the Finished signal that a Recorder collects along with Progress reports. The cases
 * cover splitting addresses, the exact bytes sent, status, body and length reporting, error texts,
 * limits on body, headers, time and target size, downloads into a file, a transfer dropped by a
 * new request, Abort or destruction, and how GetAndWait handles events and quitting.
 */
#include "FileSizeLimit.h"
#include "HttpClient.h"
#include "LoopbackHttpServer.h"
#include "QueuedInput.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Answer = LoopbackHttpServer::Answer;
using Outcome = HttpResponse::Outcome;

// Lets gtest print an Outcome by name. The array is indexed by the enum's integer value, so its
// order must follow the enum's.
static void PrintTo(Outcome outcome, std::ostream* out)
{
    static const char* const names[] = {"Completed", "ConnectFailed", "TimedOut", "NotSent",
                                        "Failed",    "Aborted",       "TooLong"};
    *out << names[int(outcome)];
}

namespace {

// Promptly, for a machine that is busy building: far below the time-outs that would apply.
constexpr qint64 kPromptMs = 2000;

// Compares as std::string so that a failing check shows the bytes as text.
std::string Text(const QByteArray& bytes)
{
    return bytes.toStdString();
}

// The status of a scripted answer's head.
int Status(const QByteArray& head)
{
    // Takes the second space-separated field: "HTTP/1.0 500 ..." gives 500, and a head with no
    // such field gives 0.
    return head.split(' ').value(1).toInt();
}

// The exact bytes expected on the wire for a GET, with the target copied in unchanged; Wire("",
// host) gives the fixed overhead that the target size test subtracts.
QByteArray Wire(const QByteArray& target, const QString& host)
{
    return "GET " + target + " HTTP/1.0\r\nAccept: */*\r\nAccept-Language: en\r\nHost: " + host.toUtf8() +
           "\r\n\r\n";
}

// Everything a client reports, in order.
struct Recorder {
    // The client is the connections' context object, so Qt removes them when the client is
    // destroyed.
    explicit Recorder(HttpClient& client)
    {
        QObject::connect(&client, &HttpClient::Finished, &client,
                         [this](const HttpResponse& response) { finished.append(response); });
        QObject::connect(&client, &HttpClient::Progress, &client,
                         [this](qint64 received, qint64 announced) { progress.append({received, announced}); });
    }
    // Runs the event loop for up to 10 s until a Finished arrives; false if none did.
    bool WaitForFinished() const
    {
        return QTest::qWaitFor([this] { return !finished.isEmpty(); }, 10000);
    }
    // Lets queued deliveries run, so that one that should not come has its chance to.
    static void Settle() { QTest::qWait(200); }

    // In arrival order, so tests can check that exactly one report came and which.
    QList<HttpResponse> finished;
    QList<std::pair<qint64, qint64>> progress;
};

// Checks that Get returns at once with the transfer running and no Finished yet, then waits for
// it; if nothing comes within 10 s it returns an empty HttpResponse{} for the caller's checks to
// judge.
HttpResponse GetAsync(const HttpRequest& request)
{
    HttpClient client;
    Recorder recorder(client);
    client.Get(request);
    EXPECT_TRUE(client.IsRunning());
    EXPECT_TRUE(recorder.finished.isEmpty()) << "Finished came from inside Get";
    if (!recorder.WaitForFinished())
        return {};
    EXPECT_FALSE(client.IsRunning());
    return recorder.finished.first();
}

// A widget that counts the key presses delivered to it, to see when queued input arrives.
class KeyCounter : public QWidget {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

}  // namespace

TEST(HttpRequest, FromAddressSplitsHostAndTarget)
{
    // A scheme is dropped only when "://" comes before the first "/"; the host runs to the next
    // "/", and the target is the rest, or "/" when nothing follows. Non-ASCII text becomes its
    // UTF-8 bytes without percent-encoding, as in the last case.
    const struct {
        const char* address;
        const char* host;
        const char* target;
    } cases[] = {
        {"http://updates.example/updates/VRNTA.txt", "updates.example", "/updates/VRNTA.txt"},
        {"http://127.0.0.1:8080/get?f=a.tar&x=1", "127.0.0.1:8080", "/get?f=a.tar&x=1"},
        {"support.example/support.php?q=1", "support.example", "/support.php?q=1"},
        {"http://host.example", "host.example", "/"},
        {"host.example", "host.example", "/"},
        {"http://h/a?u=http://x/y", "h", "/a?u=http://x/y"},
        {"h/a?u=http://x/y", "h", "/a?u=http://x/y"},  // a "://" after the first "/" is no scheme
        {"http://h/caf\u00e9", "h", "/caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        const HttpRequest request = HttpRequest::FromAddress(QString::fromUtf8(c.address));
        EXPECT_EQ(request.host.toStdString(), c.host) << c.address;
        EXPECT_EQ(Text(request.target), c.target) << c.address;
    }
}

// Every way of sending puts the same bytes on the wire, once, the target exactly as given.
TEST(HttpClient, SendsTheRequestByteForByteOnce)
{
    // Tab, quote, pipe, raw UTF-8, '+' and "%0D" must all reach the server unchanged; "%0D"
    // arrives as three characters.
    const QByteArray target = "/support.php?a=x\ty\"z|w&m=caf\xc3\xa9+%0D";
    TempFolder temp;
    const struct {
        const char* name;
        std::function<HttpResponse(const HttpRequest&)> send;
    } calls[] = {
        {"GetAndWait", [](const HttpRequest& r) { return HttpClient::GetAndWait(r, 10s); }},
        {"Get", &GetAsync},
        {"Download",
         [&](const HttpRequest& r) {
             HttpClient client;
             Recorder recorder(client);
             // Download writes the body to a file, so only its Finished report is compared here.
             client.Download(r, temp.Path("file"));
             return recorder.WaitForFinished() ? recorder.finished.first() : HttpResponse{};
         }},
    };
    // A fresh server for each way of sending, so a single recorded request shows the request went
    // out once.
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        LoopbackHttpServer server;
        server.Serve(Answer::Reply(200, "ok"));
        const HttpResponse response = call.send({server.Host(), target});
        EXPECT_EQ(response.outcome, Outcome::Completed) << response.error.toStdString();
        ASSERT_EQ(server.Requests().size(), 1);
        EXPECT_EQ(Text(server.Requests().first()), Text(Wire(target, server.Host())));
    }
}

TEST(HttpClient, ReportsStatusBodyAndLengths)
{
    // Succeeded is false for 404 and 500 though the transfer completed, and false when fewer bytes
    // came than announced; announced is -1 when no length was given. In the last case all six
    // bytes are kept though three were announced.
    const struct {
        const char* name;
        Answer answer;
        int status;
        QByteArray body;
        qint64 announced;
        bool succeeded;
    } cases[] = {
        {"200", Answer::Reply(200, "version=2.0.0\n"), 200, "version=2.0.0\n", 14, true},
        {"404 keeps its body", Answer::Reply(404, "missing"), 404, "missing", 7, false},
        {"500", Answer::Reply(500, "broken"), 500, "broken", 6, false},
        {"no length announced", Answer::Reply(200, "abc", -1), 200, "abc", -1, true},
        {"empty body", Answer::Reply(204, ""), 204, "", 0, true},
        {"shorter than announced", Answer::Reply(200, "abc", 10), 200, "abc", 10, false},
        // The answer ends when the server closes, not at the announced length; the announced
        // part came whole.
        {"longer than announced", Answer::Reply(200, "abcdef", 3), 200, "abcdef", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.Serve(c.answer);
        // Both calls go to the same server, whose scripted answer serves each request.
        for (const HttpResponse& response :
             {HttpClient::GetAndWait({server.Host(), "/x"}, 10s), GetAsync({server.Host(), "/x"})}) {
            EXPECT_EQ(response.outcome, Outcome::Completed);
            EXPECT_EQ(response.status, c.status);
            EXPECT_EQ(Text(response.headers), Text(c.answer.head));
            EXPECT_EQ(Text(response.body), Text(c.body));
            EXPECT_EQ(response.received, c.body.size());
            EXPECT_EQ(response.announced, c.announced);
            EXPECT_EQ(response.Succeeded(), c.succeeded);
            EXPECT_EQ(response.error.toStdString(), "");
        }
    }
}

TEST(HttpClient, FailuresSayWhy)
{
    // A port where nothing listens, so the connection is refused.
    const quint16 closed = LoopbackHttpServer::ClosedPort();
    LoopbackHttpServer server;
    const QString host = server.Host();
    Answer reset = Answer::Reply(200, "abc", 10);
    reset.pieces.append(QByteArray());  // a pause after the data, so that the client has it before the reset
    reset.pause = 200ms;
    // Reset makes the connection break off after the pause, with 3 of the 10 announced bytes sent.
    reset.end = Answer::End::Reset;
    const struct {
        const char* name;
        HttpRequest request;
        Answer answer;
        Outcome outcome;
        std::string error;  // the whole text, or its start when it ends in "..."
        // How many requests each call puts on the server: none when the connection fails or the
        // request is refused before sending.
        int requests;
    } cases[] = {
        {"refused", {QStringLiteral("127.0.0.1:%1").arg(closed), "/"}, {}, Outcome::ConnectFailed,
         QStringLiteral("Could not connect to 127.0.0.1:%1: Connection refused").arg(closed).toStdString(), 0},
        {"closed without answering", {host, "/"}, Answer::CloseWithoutAnswer(), Outcome::Failed,
         "The server closed the connection without answering", 1},
        {"broken off after data", {host, "/"}, reset, Outcome::Failed,
         ("The connection to " + host + " broke: ...").toStdString(), 1},
        {"user name in the host", {"evil@" + host, "/"}, {}, Outcome::ConnectFailed,
         ("Not a valid host: \"evil@" + host + "\"").toStdString(), 0},
        {"line break in the target", {host, "/a HTTP/1.0\r\nX-Injected: 1\r\n"}, {}, Outcome::NotSent,
         "Not a valid request target", 0},
        {"empty target", {host, ""}, {}, Outcome::NotSent, "Not a valid request target", 0},
    };
    int requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve(c.answer);
        for (const HttpResponse& response : {HttpClient::GetAndWait(c.request, 10s), GetAsync(c.request)}) {
            EXPECT_EQ(response.outcome, c.outcome);
            const std::string error = response.error.toStdString();
            // For a text ending in "...", only what precedes the dots is compared, e.g. "The
            // connection to <host> broke: ", so the system's reason after it may vary.
            if (c.error.ends_with("..."))
                EXPECT_EQ(error.substr(0, c.error.size() - 3), c.error.substr(0, c.error.size() - 3)) << error;
            else
                EXPECT_EQ(error, c.error);
            // Every case fails; the body check that follows takes the first received bytes of
            // "abc", none in most cases and all three in the reset case.
            EXPECT_FALSE(response.Succeeded());
            // Whatever came before the break is kept.
            EXPECT_EQ(Text(response.body), Text(QByteArray("abc").left(response.received)));
            // Added once per call, so a case that reaches the server adds 2; one server serves all
            // cases, so the expected count is cumulative.
            requests += c.requests;
        }
        EXPECT_EQ(server.Requests().size(), requests);
    }
}

// An answer that never ends: the client keeps no more than the request lets it, ends the
// transfer itself and closes the connection.
TEST(HttpClient, EndsAnEndlessAnswerAtTheRequestsLimit)
{
    // Exactly 16 KiB: 2 + 16381 + 1 = 16384 bytes, one line per piece.
    const QByteArray piece = "k=" + QByteArray(16 * 1024 - 3, 'v') + '\n';
    // keptBody caps what is stored in body, bodyLimit what is read before TooLong: "less kept than
    // read" stores 1000 bytes but reads past 100 000. With endAtAnnouncedLength an announcement of
    // 100 ends as Completed, while one of 2^40 still hits the limit.
    const struct {
        const char* name;
        Answer answer;
        qint64 keptBody;
        qint64 bodyLimit;
        bool endAtAnnouncedLength;
        Outcome outcome;
        qint64 kept;
    } cases[] = {
        {"no length announced", Answer::Endless(200, piece), HttpRequest::kBodyLimit, HttpRequest::kBodyLimit,
         false, Outcome::TooLong, HttpRequest::kBodyLimit},
        {"a length announced, read until the server closes", Answer::Endless(200, piece, 100),
         HttpRequest::kBodyLimit, HttpRequest::kBodyLimit, false, Outcome::TooLong, HttpRequest::kBodyLimit},
        {"less kept than read", Answer::Endless(500, piece), 1000, 100 * 1000, false, Outcome::TooLong, 1000},
        {"ends at the announced length", Answer::Endless(200, piece, 100), 50, HttpRequest::kBodyLimit, true,
         Outcome::Completed, 50},
        {"an announced length past the limit", Answer::Endless(200, piece, qint64(1) << 40), 1000,
         HttpRequest::kBodyLimit, true, Outcome::TooLong, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.Serve(c.answer);
        HttpRequest request{server.Host(), "/updates/VRNTA.txt"};
        request.keptBody = c.keptBody;
        request.bodyLimit = c.bodyLimit;
        request.endAtAnnouncedLength = c.endAtAnnouncedLength;
        int closed = 0;
        for (const HttpResponse& response : {HttpClient::GetAndWait(request, 10s), GetAsync(request)}) {
            EXPECT_EQ(response.outcome, c.outcome);
            EXPECT_EQ(response.status, Status(c.answer.head));
            // The stream is the piece over and over; the body must be exactly its first kept
            // bytes.
            EXPECT_EQ(Text(response.body), Text(c.answer.pieces.first().repeated(10).left(c.kept)));
            if (c.outcome == Outcome::TooLong) {
                // TooLong means more than the limit was read.
                EXPECT_GT(response.received, c.bodyLimit);
                EXPECT_EQ(response.error.toStdString(),
                          QStringLiteral("The answer went on past %1 bytes").arg(c.bodyLimit).toStdString());
            } else {
                EXPECT_GE(response.received, 100);
                EXPECT_TRUE(response.Succeeded());
            }
            // Received in pieces of at most 16 KiB, so never much past the limit.
            EXPECT_LE(response.received, c.bodyLimit + 16 * 1024);
            // closed counts up per call because the server's count of client closes runs across
            // both: 1 after GetAndWait, 2 after GetAsync.
            EXPECT_TRUE(server.WaitForClosedByClient(++closed));
        }
    }
}

// An empty announced body ends the answer with its headers, though the server keeps the
// connection open.
TEST(HttpClient, EndsAtAnEmptyAnnouncedBody)
{
    LoopbackHttpServer server;
    Answer answer = Answer::Reply(200, "", 0);
    // Hold keeps the connection open after the empty body, so only the announced length of 0 can
    // end the answer.
    answer.end = Answer::End::Hold;
    server.Serve(answer);
    HttpRequest request{server.Host(), "/"};
    request.endAtAnnouncedLength = true;
    for (const HttpResponse& response : {HttpClient::GetAndWait(request, 60s), GetAsync(request)}) {
        EXPECT_EQ(response.outcome, Outcome::Completed);
        EXPECT_TRUE(response.Succeeded());
        EXPECT_EQ(response.received, 0);
    }
}

// libcurl builds a request in a buffer of less than 1 MiB: the longest target that fits goes out
// whole, and one byte more is refused before anything is sent.
TEST(HttpClient, RefusesATargetTooLongToSend)
{
    LoopbackHttpServer server;
    // With w the size of Wire("", host), the longest target is 1 048 576 - 1 - w bytes.
    const qsizetype longest = HttpClient::MaxTargetSize(server.Host());
    EXPECT_EQ(longest, 1024 * 1024 - 1 - Wire("", server.Host()).size());
    // "/support.php?" is 13 bytes, so the target is exactly longest bytes long.
    const QByteArray target = "/support.php?" + QByteArray(longest - 13, 'a');
    EXPECT_EQ(HttpClient::GetAndWait({server.Host(), target}, 10s).outcome, Outcome::Completed);
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(server.Requests().first().size(), Wire(target, server.Host()).size());
    EXPECT_TRUE(server.Requests().first() == Wire(target, server.Host()));

    // One byte more: both ways give NotSent, and the message names both sizes.
    for (const HttpResponse& response :
         {HttpClient::GetAndWait({server.Host(), target + 'a'}, 10s), GetAsync({server.Host(), target + 'a'})}) {
        EXPECT_EQ(response.outcome, Outcome::NotSent);
        EXPECT_EQ(response.error.toStdString(),
                  QStringLiteral("The request is too long to send: its target takes %1 bytes, and at most %2 fit")
                      .arg(longest + 1)
                      .arg(longest)
                      .toStdString());
    }
    // After queued work has run, the server still has only the first request: the longer one was
    // never sent.
    Recorder::Settle();
    EXPECT_EQ(server.Requests().size(), 1);
}

TEST(HttpClient, GetAndWaitTimesOutWhenNothingComes)
{
    LoopbackHttpServer server;
    server.Serve(Answer::NeverAnswer());
    QElapsedTimer clock;
    clock.start();
    // 300 ms with nothing received ends the wait; the message gives it as 0.3 seconds.
    const HttpResponse response = HttpClient::GetAndWait({server.Host(), "/"}, 300ms);
    EXPECT_LT(clock.elapsed(), 300 + kPromptMs);
    // The wait is not cut short either.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(response.outcome, Outcome::TimedOut);
    EXPECT_EQ(response.error.toStdString(), "No answer within 0.3 seconds");
    // The request did go out, so the time-out concerns the answer only.
    EXPECT_EQ(server.Requests().size(), 1);
}

// The time-out counts from the last sign of progress: an answer that takes four time-outs in all
// but never pauses for one is not cut off.
TEST(HttpClient, GetAndWaitKeepsWaitingWhileDataArrives)
{
    LoopbackHttpServer server;
    const QList<QByteArray> pieces{"one ", "two ", "three ", "four ", "five ", "six ", "seven ", "eight"};
    // A piece every 250 ms keeps each silence well under the 1000 ms time-out, though the whole
    // answer takes longer than one time-out.
    server.Serve(Answer::Pieces(200, pieces, 250ms));
    const HttpResponse response = HttpClient::GetAndWait({server.Host(), "/"}, 1000ms);
    EXPECT_EQ(response.outcome, Outcome::Completed) << response.error.toStdString();
    EXPECT_EQ(Text(response.body), "one two three four five six seven eight");
}

TEST(HttpClient, DownloadWritesTheFileAndReportsProgress)
{
    TempFolder temp;
    // Pre-filled with longer text, so a leftover tail would show if the file were not replaced
    // whole.
    const QString file = temp.File("package.tar.gz", "an older, longer package left by an earlier run");
    LoopbackHttpServer server;
    // 4 + 4 + 2 bytes, 100 ms apart, with the length 10 announced.
    server.Serve(Answer::Pieces(200, {"aaaa", "bbbb", "cc"}, 100ms));
    HttpClient client;
    Recorder recorder(client);
    client.Download({server.Host(), "/files/package.tar.gz"}, file);
    ASSERT_TRUE(recorder.WaitForFinished());

    const HttpResponse response = recorder.finished.first();
    EXPECT_EQ(response.outcome, Outcome::Completed);
    EXPECT_TRUE(response.Succeeded());
    EXPECT_EQ(response.received, 10);
    EXPECT_EQ(response.announced, 10);
    // A download writes its body to the file, not into body.
    EXPECT_TRUE(response.body.isEmpty());
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(Text(written.readAll()), "aaaabbbbcc");

    // One report per piece that arrived; pieces that arrived together give one report.
    ASSERT_FALSE(recorder.progress.isEmpty());
    qint64 previous = 0;
    for (const auto& [received, announced] : recorder.progress) {
        // Counts are cumulative: 4, 8 and 10 when each piece comes on its own, fewer values when
        // pieces arrive together, always rising and always with the announced 10.
        EXPECT_TRUE(received == 4 || received == 8 || received == 10) << received;
        EXPECT_GT(received, previous);
        EXPECT_EQ(announced, 10);
        previous = received;
    }
    EXPECT_EQ(recorder.progress.last().first, 10);
    EXPECT_EQ(recorder.finished.size(), 1);
}

TEST(HttpClient, DownloadEmptiesTheFileBeforeTheRequest)
{
    TempFolder temp;
    const QString file = temp.File("package", "left by an earlier run");
    LoopbackHttpServer server;
    server.Serve(Answer::NeverAnswer());
    HttpClient client;
    client.Download({server.Host(), "/package"}, file);
    // The server never answers, so an empty file by the time the request arrives shows the
    // emptying came first.
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_EQ(QFile(file).size(), 0);
}

TEST(HttpClient, DownloadIntoAFileThatCannotBeMadeSendsNothing)
{
    TempFolder temp;
    // Neither path can be created as a file: one is a folder, the other's parent is missing.
    const struct {
        const char* name;
        QString file;
    } cases[] = {
        {"a folder", temp.Folder("folder")},
        {"in a missing folder", temp.Path("missing/package")},
    };
    LoopbackHttpServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient client;
        Recorder recorder(client);
        client.Download({server.Host(), "/package"}, c.file);
        // Finished is only queued: nothing has been recorded right after Download returns.
        EXPECT_TRUE(recorder.finished.isEmpty()) << "Finished came from inside Download";
        ASSERT_TRUE(recorder.WaitForFinished());
        EXPECT_EQ(recorder.finished.first().outcome, Outcome::NotSent);
        EXPECT_TRUE(recorder.finished.first().error.startsWith("Could not create " + c.file + ": "))
            << recorder.finished.first().error.toStdString();
    }
    Recorder::Settle();
    // Settle gives any late send its chance; the server must have seen no request.
    EXPECT_TRUE(server.Requests().isEmpty());
}

// A disk that fills up: the download fails instead of passing for a whole file.
TEST(HttpClient, DownloadThatCannotBeWrittenFails)
{
    LoopbackHttpServer server;
    server.Serve(Answer::Reply(200, "package"));
    HttpClient client;
    Recorder recorder(client);
    // Writes to /dev/full fail with ENOSPC, and the error gives the path and the system's text.
    client.Download({server.Host(), "/package"}, QStringLiteral("/dev/full"));
    ASSERT_TRUE(recorder.WaitForFinished());
    EXPECT_EQ(recorder.finished.first().outcome, Outcome::Failed);
    EXPECT_EQ(recorder.finished.first().error.toStdString(), "Could not write /dev/full: No space left on device");
    EXPECT_FALSE(recorder.finished.first().Succeeded());
}

// A download ends where its request says: once the announced length has come, though the server
// goes on or holds the connection open, and past the request's limit when it announced none. The
// file never holds more, and the client closes the connection.
TEST(HttpClient, DownloadEndsAtTheAnnouncedLengthOrTheLimit)
{
    constexpr qint64 kLimit = 100 * 1000;
    // 16 characters repeated 1024 times: a 16 KiB piece.
    const QByteArray piece = QByteArray("0123456789abcdef").repeated(1024);
    // Exactly 1000 bytes sent whole, then the connection held open, so only the announced length
    // can end the download.
    Answer held = Answer::Reply(200, piece.left(1000));
    held.end = Answer::End::Hold;
    const struct {
        const char* name;
        Answer answer;
        Outcome outcome;
        qint64 fileSize;
        bool closedByClient;  // while the server was still sending
    } cases[] = {
        {"1000 announced, then bytes without end", Answer::Endless(200, piece, 1000), Outcome::Completed, 1000, true},
        {"1000 announced and sent, then the connection held open", held, Outcome::Completed, 1000, false},
        {"no length announced, bytes without end", Answer::Endless(200, piece), Outcome::TooLong, kLimit, true},
        {"more announced than the limit", Answer::Endless(200, piece, qint64(1) << 40), Outcome::TooLong, kLimit,
         true},
    };
    TempFolder temp;
    // Should a download not stop, the drive fills here.
    const FileSizeLimit drive(8 * 1024 * 1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.Serve(c.answer);
        HttpRequest request{server.Host(), "/package"};
        request.bodyLimit = kLimit;
        request.endAtAnnouncedLength = true;
        const QString file = temp.Path("package");
        HttpClient client;
        Recorder recorder(client);
        QElapsedTimer clock;
        clock.start();
        client.Download(request, file);
        ASSERT_TRUE(recorder.WaitForFinished());
        // A download that ran on until the server stopped or a time-out passed would miss this.
        EXPECT_LT(clock.elapsed(), kPromptMs);

        const HttpResponse response = recorder.finished.first();
        EXPECT_EQ(response.outcome, c.outcome) << response.error.toStdString();
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(QFileInfo(file).size(), c.fileSize);
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // The file holds exactly the first fileSize bytes of the stream and nothing more.
        EXPECT_TRUE(written.readAll() == piece.repeated(10).left(c.fileSize));
        if (c.outcome == Outcome::Completed) {
            EXPECT_EQ(response.received, 1000);
            EXPECT_TRUE(response.Succeeded());
        } else {
            EXPECT_GT(response.received, kLimit);
            EXPECT_EQ(response.error.toStdString(),
                      QStringLiteral("The answer went on past %1 bytes").arg(kLimit).toStdString());
        }
        // Checked only where the server was still sending; in the held case the server keeps its
        // side open.
        EXPECT_TRUE(!c.closedByClient || server.WaitForClosedByClient(1));
    }
}

// Headers that never end: the client reads no more of them than its limit, whatever the lines'
// lengths, and ends the transfer itself; the status that came is kept.
TEST(HttpClient, EndsHeadersWithoutEndAtItsLimit)
{
    // `head`, then `piece` over and over.
    const auto endless = [](const QByteArray& head, const QByteArray& piece) {
        // Endless with its head replaced, so the piece follows over and over after this head.
        Answer answer = Answer::Endless(200, piece);
        answer.head = head;
        return answer;
    };
    // The first floods 1000-byte lines, the second one line that never ends, the third interim
    // answers with no head of their own, so the status kept there is the last one read, 100.
    const struct {
        const char* name;
        Answer answer;
        int status;
    } cases[] = {
        {"header lines without end", endless("HTTP/1.0 200 OK\r\n", "X-Flood: " + QByteArray(1000, 'a') + "\r\n"),
         200},
        {"one header line without end", endless("HTTP/1.0 200 OK\r\nX-Flood: ", QByteArray(10000, 'a')), 200},
        {"interim answers without end", endless({}, "HTTP/1.0 100 Continue\r\n\r\n"), 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.Serve(c.answer);
        HttpRequest request{server.Host(), "/"};
        for (const HttpResponse& response : {HttpClient::GetAndWait(request, 10s), GetAsync(request)}) {
            EXPECT_EQ(response.outcome, Outcome::TooLong) << response.error.toStdString();
            EXPECT_EQ(response.error.toStdString(),
                      QStringLiteral("The answer's headers went on past %1 bytes")
                          .arg(HttpRequest::kHeaderLimit)
                          .toStdString());
            EXPECT_EQ(response.status, c.status);
            EXPECT_FALSE(response.Succeeded());
            // Reads come at most 16 KiB at a time, so the kept headers pass the limit by at most
            // that.
            EXPECT_LE(response.headers.size(), HttpRequest::kHeaderLimit + 16 * 1024);
        }
        // A fresh server per case: one request from each of the two calls.
        EXPECT_EQ(server.Requests().size(), 2);
    }
}

// A request's time limit counts from its start, whatever the server sends meanwhile: a trickle
// that never lets the no-progress time-out pass is cut off there.
TEST(HttpClient, EndsAtTheRequestsTimeLimit)
{
    const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n";
    const struct {
        const char* name;
        Answer answer;
        // 0 when the status line never completed.
        int status;
    } cases[] = {
        {"the status line trickles", Answer::Trickle({}, head, 150ms), 0},
        {"the headers trickle", Answer::Trickle("HTTP/1.0 200 OK\r\n", "X-Slow: " + QByteArray(30, 'a'), 150ms), 200},
        {"the body trickles", Answer::Trickle(head, QByteArray(30, 'a'), 150ms), 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.Serve(c.answer);
        HttpRequest request{server.Host(), "/"};
        // 500 ms counted from the start of the request, whatever arrives meanwhile.
        request.timeLimit = 500ms;
        for (const bool wait : {true, false}) {
            QElapsedTimer clock;
            clock.start();
            // GetAndWait's own 10 s no-progress time-out never passes here, as each trickle sends
            // every 150 ms.
            const HttpResponse response = wait ? HttpClient::GetAndWait(request, 10s) : GetAsync(request);
            EXPECT_LT(clock.elapsed(), 500 + kPromptMs);
            EXPECT_GE(clock.elapsed(), 500);
            EXPECT_EQ(response.outcome, Outcome::TimedOut);
            EXPECT_EQ(response.error.toStdString(), "No complete answer within 0.5 seconds");
            EXPECT_EQ(response.status, c.status);
        }
    }
}

TEST(HttpClient, ANewRequestDropsTheRunningOne)
{
    LoopbackHttpServer server;
    // The first request gets no answer, the second a reply.
    server.Serve({Answer::NeverAnswer(), Answer::Reply(200, "second")});
    HttpClient client;
    Recorder recorder(client);
    client.Get({server.Host(), "/first"});
    ASSERT_TRUE(server.WaitForRequests(1));
    QElapsedTimer clock;
    clock.start();
    // Get must not wait for the transfer it drops.
    client.Get({server.Host(), "/second"});
    EXPECT_LT(clock.elapsed(), kPromptMs);
    ASSERT_TRUE(recorder.WaitForFinished());
    Recorder::Settle();
    // Only the second request is reported; the dropped one gives no Finished.
    ASSERT_EQ(recorder.finished.size(), 1);
    EXPECT_EQ(Text(recorder.finished.first().body), "second");
    EXPECT_EQ(server.Requests().size(), 2);
}

TEST(HttpClient, AbortAndDestructionEndAHangingTransferPromptly)
{
    LoopbackHttpServer server;
    server.Serve(Answer::NeverAnswer());
    {
        HttpClient client;
        Recorder recorder(client);
        client.Get({server.Host(), "/"});
        ASSERT_TRUE(server.WaitForRequests(1));
        QThread::msleep(300);  // past libcurl's own early timers: only our wake-up ends the wait now
        QElapsedTimer clock;
        clock.start();
        // Abort must return within kPromptMs, leave the client idle and give no Finished
        // afterwards.
        client.Abort();
        EXPECT_LT(clock.elapsed(), kPromptMs);
        EXPECT_FALSE(client.IsRunning());
        Recorder::Settle();
        EXPECT_TRUE(recorder.finished.isEmpty());
    }
    auto client = std::make_unique<HttpClient>();
    client->Get({server.Host(), "/"});
    // The same server as above, so this is its second request.
    ASSERT_TRUE(server.WaitForRequests(2));
    QThread::msleep(300);
    QElapsedTimer clock;
    clock.start();
    // Destroying a client whose transfer hangs must also return promptly.
    client.reset();
    EXPECT_LT(clock.elapsed(), kPromptMs);
}

// An answer already on its way to the client's thread is dropped by Abort, and by the client
// going away.
TEST(HttpClient, NothingIsReportedAfterAbortOrDestruction)
{
    LoopbackHttpServer server;
    TempFolder temp;
    // The same server throughout, so the request count to wait for is 1 in the first round and 2
    // in the second.
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "aborted");
        auto client = std::make_unique<HttpClient>();
        int reports = 0;
        QObject::connect(client.get(), &HttpClient::Finished, [&] { ++reports; });
        QObject::connect(client.get(), &HttpClient::Progress, [&] { ++reports; });
        server.Serve(Answer::Reply(200, "done"));
        client->Download({server.Host(), "/"}, temp.Path("file"));
        // Without running the event loop, the worker's reports can only queue up.
        ASSERT_TRUE(server.WaitForRequests(destroy ? 2 : 1));
        // Gives the worker time to receive "done" and queue its reports.
        QThread::msleep(200);
        if (destroy)
            client.reset();
        else
            client->Abort();
        // Settle runs the event loop, where any report that survived Abort or destruction would
        // arrive.
        Recorder::Settle();
        EXPECT_EQ(reports, 0);
    }
}

// The wait repaints and runs timers and queued calls, but holds user input back until it ends.
TEST(HttpClient, GetAndWaitRunsTimersButTakesNoUserInput)
{
    LoopbackHttpServer server;
    server.Serve(Answer::NeverAnswer());
    KeyCounter window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int keysDuringWait = -1;
    bool timerRan = false;
    // Queues a key press for the event loop to meet once GetAndWait is waiting.
    QTimer::singleShot(0, [&] { QueueKeyPress(window.windowHandle(), Qt::Key_A, QStringLiteral("a")); });
    // A timer well inside the 400 ms wait, recording how many keys had arrived by then.
    QTimer::singleShot(150, [&] {
        timerRan = true;
        keysDuringWait = window.keys;
    });
    const HttpResponse response = HttpClient::GetAndWait({server.Host(), "/"}, 400ms);
    EXPECT_EQ(response.outcome, Outcome::TimedOut);
    EXPECT_TRUE(timerRan);
    // The timer ran during the wait, yet no key had been delivered.
    EXPECT_EQ(keysDuringWait, 0);
    // The key was held back, not lost.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.keys == 1; }, 5000));
}

// Quitting the application ends a waiting request at once.
TEST(HttpClient, GetAndWaitEndsWhenTheApplicationQuits)
{
    LoopbackHttpServer server;
    server.Serve(Answer::NeverAnswer());
    // Quits the application 100 ms into a wait that could last 60 s.
    QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
    QElapsedTimer clock;
    clock.start();
    const HttpResponse response = HttpClient::GetAndWait({server.Host(), "/"}, 60s);
    EXPECT_LT(clock.elapsed(), kPromptMs);
    // Aborted, not TimedOut, since the 60 s never passed.
    EXPECT_EQ(response.outcome, Outcome::Aborted);
    EXPECT_EQ(server.Requests().size(), 1);
    // Let the rest of the tests run event loops again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}
