/*
 * Tests the support request from the typed fields to the bytes on the wire. ContainsEmailAddress
 * screens the e-mail text. Form builds six pairs in a fixed order, and Request encodes them into a
 * support.php target. SupportSender checks first, then sends once through replaceable look-up and
 * get functions. FakeNetwork records those calls for the logic tests, while a loopback HTTP server
 * checks the real client's request bytes and how it reads answers that stall, flood, trickle or
 * never end.
 */
#include "SupportRequest.h"

#include "LoopbackHttpServer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ContainsEmailAddress, SearchesWithLetterCaseCounting)
{
    struct Case {
        const char* text;
        bool passes;
    };
    // A match needs a non-empty part before "@" and a domain with a full stop between non-empty
    // parts, so "@example.com", "jo@.com" and "jo@example." all fail.
    const Case cases[] = {
        {"jo@example.com", true},
        {"Mail me at jo@example.com, thanks", true},
        {"a.b+tag@mail.sub.example.co", true},
        {"o'neil!#$%&*/=?^_`{|}~-@x.io", true},
        {"jo@example", false},              // no full stop after "@"
        {"jo.example.com", false},          // no "@"
        {"", false},
        {"@example.com", false},
        {"jo@.com", false},
        {"jo@example.", false},
        {"JO@EXAMPLE.COM", false},          // the classes hold lower-case letters only
        {"jo@Example.com", false},
        {"jo@example.COM", false},
        {"jo@example.Com", false},
        {"Jo@example.com", true},           // a search: "o@example.com" is an address
    };
    for (const Case& c : cases)
        EXPECT_EQ(SupportRequest::ContainsEmailAddress(QString::fromUtf8(c.text)), c.passes) << c.text;
}

namespace {

SupportFields Typed()
{
    // The name keeps its outer blanks, and the details hold a line feed, "+", "=" and "%", so the
    // tests see the texts sent as typed and escaped once.
    return {QStringLiteral("jo@example.com"), QStringLiteral(" Jo Smith "), QStringLiteral("N/A"),
            QStringLiteral("It hangs.\nA + B = 100%")};
}

// A short details block in the shape BuildSupportDetails writes, with each line ended by a
// carriage return.
const QString kBlock = QStringLiteral("App Name:Varenta\rVersion: 1.0\r");

}  // namespace

TEST(SupportForm, SixPairsInOrderWithTheTextsAsTyped)
{
    const FormData form = SupportRequest::Form(Typed(), kBlock);
    // The message is the details as typed, then two carriage returns, then the block. The subject
    // is a fixed prefix followed by the chosen type.
    const FormData expected = {
        {"process", "1"},
        {"subject", "VRNTA Topic - N/A"},
        {"message", "It hangs.\nA + B = 100%\r\rApp Name:Varenta\rVersion: 1.0\r"},
        {"appname", "VRNTA"},
        {"name", " Jo Smith "},
        {"email", "jo@example.com"},
    };
    EXPECT_EQ(form, expected);
}

TEST(SupportForm, RequestTargetCarriesTheEncodedForm)
{
    const HttpRequest request =
        SupportRequest::Request(QStringLiteral("support.example:8080"), SupportRequest::Form(Typed(), kBlock));
    EXPECT_EQ(request.host, QStringLiteral("support.example:8080"));
    // The typed line feed becomes %0A, while the carriage returns added by Form and the block
    // become %0D. Colons pass unchanged.
    EXPECT_EQ(request.target, QByteArray("/support.php?process=1&subject=VRNTA+Topic+%2D+N%2FA"
                                         "&message=It+hangs.%0AA+%2B+B+%3D+100%25%0D%0DApp+Name:Varenta%0DVersion:+1.0%0D"
                                         "&appname=VRNTA&name=+Jo+Smith+&email=jo@example.com"));
}

namespace {

// A sender whose look-up and transfer are recorded and answered from the test.
struct FakeNetwork {
    // The hosts passed to lookUp, in call order.
    QStringList lookedUp;
    QList<HttpRequest> requests;
    QList<std::chrono::milliseconds> timeouts;
    // Returned by every look-up. An empty address is taken as the host not being found.
    QString address = QStringLiteral("93.184.216.34");
    // Returned unchanged by every get.
    HttpResponse response;

    SupportSender Sender()
    {
        SupportSender sender;
        sender.supportHost = QStringLiteral("support.test");
        sender.connectionTestHost = QStringLiteral("well-known.test");
        // Both functions capture this, so the FakeNetwork must outlive every sender it made.
        sender.lookUp = [this](const QString& host) {
            lookedUp.append(host);
            return address;
        };
        sender.get = [this](const HttpRequest& request, std::chrono::milliseconds timeout) {
            requests.append(request);
            timeouts.append(timeout);
            return response;
        };
        return sender;
    }
};

HttpResponse Answer(HttpResponse::Outcome outcome, int status, const QString& error = {})
{
    HttpResponse response;
    response.outcome = outcome;
    response.status = status;
    response.error = error;
    return response;
}

}  // namespace

TEST(SupportSender, StopsAtTheEmailTestBeforeLookingUp)
{
    FakeNetwork network;
    const SupportSender sender = network.Sender();
    // Check puts the typed text in front of " not valid email", so an empty text leaves a leading
    // blank. It returns before any look-up.
    EXPECT_EQ(sender.Check(QStringLiteral("Jo Smith")), QStringLiteral("Jo Smith not valid email"));
    EXPECT_EQ(sender.Check(QString()), QStringLiteral(" not valid email"));
    EXPECT_TRUE(network.lookedUp.isEmpty());
    EXPECT_TRUE(network.requests.isEmpty());
}

TEST(SupportSender, StopsWhenTheWellKnownHostCannotBeFound)
{
    FakeNetwork network;
    network.address.clear();
    const SupportSender sender = network.Sender();
    EXPECT_EQ(sender.Check(QStringLiteral("jo@example.com")),
              QStringLiteral("No internet connection. Please establish an internet connection and resubmit the "
                             "form. Thank you."));
    // Check looks up only the connection-test host, not the support host.
    EXPECT_EQ(network.lookedUp, QStringList({"well-known.test"}));
    EXPECT_TRUE(network.requests.isEmpty());
}

TEST(SupportSender, PassesBothTestsWhenTheHostIsFound)
{
    FakeNetwork network;
    const SupportSender sender = network.Sender();
    // std::nullopt means both checks passed. Check itself sends nothing.
    EXPECT_EQ(sender.Check(QStringLiteral("write to jo@example.com please")), std::nullopt);
    EXPECT_EQ(network.lookedUp, QStringList({"well-known.test"}));
    EXPECT_TRUE(network.requests.isEmpty());
}

TEST(SupportSender, OnlyA2xxAnswerCountsAsSent)
{
    using Outcome = HttpResponse::Outcome;
    struct Case {
        const char* what;
        HttpResponse response;
        bool sent;
        const char* reason;  // part of the message when not sent; null: no message at all
    };
    // Being sent depends on a 2xx status having come, not on the outcome alone. TimedOut or
    // TooLong with status 200 count as sent, while Failed with 200 and any status outside 2xx do
    // not. Aborted gives an empty message.
    const Case cases[] = {
        {"200", Answer(Outcome::Completed, 200), true, ""},
        {"204", Answer(Outcome::Completed, 204), true, ""},
        {"302", Answer(Outcome::Completed, 302), false, "status 302."},
        {"500", Answer(Outcome::Completed, 500), false, "status 500."},
        {"no connection", Answer(Outcome::ConnectFailed, 0, "Connection refused"), false, "Connection refused"},
        {"time-out without a reason", Answer(Outcome::TimedOut, 0), false, "did not answer in time."},
        {"200, then the connection broke", Answer(Outcome::Failed, 200, "Connection reset"), false,
         "Connection reset"},
        // The status line came: the server has the request, whatever follows.
        {"200, then a stall", Answer(Outcome::TimedOut, 200, "No answer within 30 seconds"), true, ""},
        {"200, then the time limit", Answer(Outcome::TimedOut, 200, "No complete answer within 60 seconds"), true,
         ""},
        {"200, then a flood", Answer(Outcome::TooLong, 200, "The answer's headers went on past 65536 bytes"), true,
         ""},
        {"no status line within the time limit", Answer(Outcome::TimedOut, 0, "No complete answer within 60 seconds"),
         false, "\n\nNo complete answer within 60 seconds."},
        {"the application quits meanwhile", Answer(Outcome::Aborted, 0), false, nullptr},
    };
    for (const Case& c : cases) {
        FakeNetwork network;
        network.response = c.response;
        const SupportSender sender = network.Sender();
        // Send does not repeat Check's tests: lookedUp stays empty in every case.
        const SupportSender::Result result = sender.Send(Typed(), kBlock);

        EXPECT_EQ(result.sent, c.sent) << c.what;
        if (c.sent) {
            EXPECT_EQ(result.message, QStringLiteral("Support Ticket Sent!")) << c.what;
        } else if (!c.reason) {
            EXPECT_EQ(result.message, QString()) << c.what;
        } else {
            EXPECT_TRUE(result.message.startsWith(QStringLiteral("The support request could not be sent.")))
                << c.what << ": " << result.message.toStdString();
            EXPECT_TRUE(result.message.contains(QString::fromLatin1(c.reason)))
                << c.what << ": " << result.message.toStdString();
        }
        // One request, to the support host, with the whole form, the 30-second time-out and the
        // 60-second limit.
        ASSERT_EQ(network.requests.size(), 1) << c.what;
        EXPECT_EQ(network.requests[0].host, QStringLiteral("support.test"));
        EXPECT_EQ(network.requests[0].target,
                  SupportRequest::Request(QStringLiteral("support.test"), SupportRequest::Form(Typed(), kBlock)).target);
        // Sender() sets neither the time-out nor the time limit, so these are the sender's
        // defaults: 30 seconds for get, and 60 seconds carried on the request.
        EXPECT_EQ(network.timeouts, QList<std::chrono::milliseconds>({30s}));
        EXPECT_EQ(network.requests[0].timeLimit, 60s);
        EXPECT_TRUE(network.lookedUp.isEmpty());
    }
}

namespace {

// Bytes of the target left for the details' encoding, with the other fields as typed.
qsizetype RoomForDetails(const QString& host, SupportFields fields)
{
    // The details are emptied, so the gap between MaxTargetSize and this target's size is the room
    // left for the encoded details.
    fields.details.clear();
    return HttpClient::MaxTargetSize(host) -
           SupportRequest::Request(host, SupportRequest::Form(fields, kBlock)).target.size();
}

}  // namespace

// libcurl cannot send a request of 1 MiB: details too long for it are not sent, and the message
// says how many of their characters fit, counted as the encoding takes them.
TEST(SupportSender, DetailsTooLongToSendStayUnsent)
{
    const struct {
        const char* what;
        QString character;
        qsizetype bytes;  // encoded
    } cases[] = {
        {"letters", QStringLiteral("a"), 1},
        {"escaped characters", QStringLiteral("<"), 3},
        {"line ends", QStringLiteral("\n"), 3},
        {"accented letters", QStringLiteral("\u00e9"), 2},
        {"signs of four bytes", QStringLiteral("\U0001F600"), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNetwork network;
        network.response = Answer(HttpResponse::Outcome::Completed, 200);
        const SupportSender sender = network.Sender();
        SupportFields fields = Typed();
        // The number of characters that fit is the room divided by the encoded bytes per
        // character. For example, 900 bytes of room fit 300 "<" characters, since each takes 3
        // bytes.
        const qsizetype fit = RoomForDetails(sender.supportHost, fields) / c.bytes;

        // One character more than fits must be refused before any request. The message reports fit
        // and fit + 1.
        fields.details = c.character.repeated(fit + 1);
        const SupportSender::Result tooLong = sender.Send(fields, kBlock);
        EXPECT_FALSE(tooLong.sent);
        EXPECT_EQ(tooLong.message.toStdString(),
                  QStringLiteral("The support request could not be sent.\n\nThe details are too long to send: at "
                                 "most %1 of their %2 characters fit in one request. Please shorten them and send "
                                 "again.")
                      .arg(fit)
                      .arg(fit + 1)
                      .toStdString());
        EXPECT_TRUE(network.requests.isEmpty());

        // Exactly `fit` characters must go out, so the limit is not set too low.
        fields.details = c.character.repeated(fit);
        EXPECT_TRUE(sender.Send(fields, kBlock).sent);
        EXPECT_EQ(network.requests.size(), 1);
    }
}

// A NUL character (pasted, never typed) cannot travel in a request: the message says where it is.
TEST(SupportSender, ANulCharacterIsNamedAndNothingIsSent)
{
    // A one-character string holding code 0, appended in turn to each field.
    const QString nul(QChar(0));
    const struct {
        const char* what;
        SupportFields fields;
        const char* message;
    } cases[] = {
        {"e-mail", {"jo@example.com" + nul, "Jo", "N/A", "It hangs."}, "The e-mail address holds"},
        {"name", {"jo@example.com", nul + "Jo", "N/A", "It hangs."}, "The name holds"},
        {"details", {"jo@example.com", "Jo", "N/A", "It" + nul + "hangs."}, "The details hold"},
    };
    for (const auto& c : cases) {
        FakeNetwork network;
        // The network's get would record any request. It must see none.
        const SupportSender::Result result = network.Sender().Send(c.fields, kBlock);
        EXPECT_FALSE(result.sent) << c.what;
        EXPECT_EQ(result.message.toStdString(),
                  "The support request could not be sent.\n\n" + std::string(c.message) +
                      " an invisible NUL character (code 0), which a request cannot carry. Please remove it and "
                      "send again.")
            << c.what;
        EXPECT_TRUE(network.requests.isEmpty()) << c.what;
    }
}

// The request as the support server receives it, from a server of the test's own on 127.0.0.1.
namespace {

// Only the host and time-out are set, so lookUp and get stay as the sender's own, and the request
// goes out over a real connection to the given host.
SupportSender SenderTo(const QString& host, std::chrono::milliseconds timeout = 30s)
{
    SupportSender sender;
    sender.supportHost = host;
    sender.timeout = timeout;
    return sender;
}

}  // namespace

TEST(SupportRequestOnTheWire, OneRequestByteForByte)
{
    LoopbackHttpServer server;
    server.Serve(LoopbackHttpServer::Answer::Reply(200, "OK"));
    // Raw UTF-8, TAB, quote marks and "|" go out as they are; nothing re-encodes them.
    const SupportFields fields{QStringLiteral("jo@example.com"), QStringLiteral("Zoë \"Jo\" | Smith"),
                               QStringLiteral("Crash/Freeze"), QStringLiteral("Tab\there.\r\nLine two")};
    const SupportSender::Result result = SenderTo(server.Host()).Send(fields, kBlock);

    EXPECT_TRUE(result.sent) << result.message.toStdString();
    // The whole request is an HTTP/1.0 GET with three headers (Accept, Accept-Language and Host)
    // and an empty line, with no body.
    EXPECT_EQ(server.Requests(),
              QList<QByteArray>({"GET /support.php?process=1&subject=VRNTA+Topic+%2D+Crash%2FFreeze"
                                 "&message=Tab\there.%0D%0ALine+two%0D%0DApp+Name:Varenta%0DVersion:+1.0%0D"
                                 "&appname=VRNTA&name=Zo\xC3\xAB+\"Jo\"+|+Smith&email=jo@example.com HTTP/1.0\r\n"
                                 "Accept: */*\r\n"
                                 "Accept-Language: en\r\n"
                                 "Host: " + server.Host().toLatin1() + "\r\n"
                                 "\r\n"}));
}

TEST(SupportRequestOnTheWire, OnlyA2xxAnswerIsReportedAsSent)
{
    using Answer = LoopbackHttpServer::Answer;
    struct Case {
        const char* what;
        Answer answer;
        bool sent;
        const char* reason;
        // Ten seconds by default, shortened where a case can only end by its time-out.
        std::chrono::milliseconds timeout = 10s;  // short only where it must pass
    };
    // Cases with an empty reason check only the verdict and the opening sentence, since every
    // message contains an empty string.
    const Case cases[] = {
        {"200", Answer::Reply(200, "Thanks"), true, ""},
        {"200 without a body", Answer::Reply(200, ""), true, ""},
        {"500", Answer::Reply(500, "Internal Server Error"), false, "status 500"},
        {"404", Answer::Reply(404, ""), false, "status 404"},
        {"closed without an answer", Answer::CloseWithoutAnswer(), false, ""},
        {"200 with half the body announced", Answer::Reply(200, "half", 100), false, "ended before all of it came."},
        // The request reached the server, whatever follows the announced body.
        {"200 with more than announced", Answer::Reply(200, "Thanks, and more", 6), true, ""},
        {"200, then a body that never ends", Answer::Endless(200, QByteArray(1 << 20, 'x')), true, ""},
        {"200 announcing a length, then a body that never ends", Answer::Endless(200, QByteArray(1 << 20, 'x'), 10),
         true, ""},
        {"500, then a body that never ends", Answer::Endless(500, QByteArray(1 << 20, 'x')), false, "status 500."},
        {"200 with an empty body announced, the connection held open", [] {
             Answer answer = Answer::Reply(200, "", 0);
             answer.end = Answer::End::Hold;
             return answer;
         }(), true, "", 2s},
        {"200 with half the body, then a reset", [] {
             Answer answer = Answer::Reply(200, "half", 100);
             answer.end = Answer::End::Reset;
             return answer;
         }(), false, ""},
        {"never answers", Answer::NeverAnswer(), false, "", 300ms},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server;
        server.Serve(c.answer);
        const SupportSender::Result result = SenderTo(server.Host(), c.timeout).Send(Typed(), kBlock);
        EXPECT_EQ(result.sent, c.sent) << c.what << ": " << result.message.toStdString();
        EXPECT_EQ(result.message.startsWith(QStringLiteral("The support request could not be sent.")), !c.sent)
            << c.what;
        EXPECT_TRUE(result.message.contains(QString::fromLatin1(c.reason))) << c.what;
        // Sent once, never again after a failure.
        EXPECT_EQ(server.Requests().size(), 1) << c.what;
    }
}

// Once a 2xx status line has come the server has the request: a stall, a flood or the time limit
// after it still ends the request as sent. Without one, the time limit ends it as not sent, however
// the server trickles.
TEST(SupportRequestOnTheWire, TheStatusLineDecidesAfterAStallOrAFlood)
{
    using Answer = LoopbackHttpServer::Answer;
    const QByteArray status = "HTTP/1.0 200 OK\r\n";
    const auto endless = [](const QByteArray& head, const QByteArray& piece) {
        Answer answer = Answer::Endless(200, piece);
        answer.head = head;
        return answer;
    };
    // A length of -1 announces no body length. With its own head and the connection held open,
    // only the 300 ms time-out can end this answer.
    Answer held = Answer::Reply(200, "Thanks", -1);
    held.head = status + "X-Server: test\r\n\r\n";
    held.end = Answer::End::Hold;
    struct Case {
        const char* what;
        Answer answer;
        bool sent;
        const char* reason;
        std::chrono::milliseconds timeout = 10s;  // without progress; short only where it must pass
    };
    const Case cases[] = {
        {"200, a header, a short body without length, then held open", held, true, "", 300ms},
        {"200, then header lines without end", endless(status, "X-Flood: " + QByteArray(1000, 'a') + "\r\n"), true,
         ""},
        {"200, then one header line without end", endless(status + "X-Flood: ", QByteArray(10000, 'a')), true, ""},
        {"200, then the headers trickle", Answer::Trickle(status, "X-Slow: " + QByteArray(40, 'a'), 100ms), true, ""},
        {"200 and its headers, then the body trickles", Answer::Trickle(status + "\r\n", QByteArray(40, 'a'), 100ms),
         true, ""},
        {"the status line trickles", Answer::Trickle({}, status + "\r\nThanks", 150ms), false,
         "The support request could not be sent.\n\nNo complete answer within 1 second."},
        {"500, then header lines without end", [] {
             Answer answer = Answer::Endless(500, "X-Flood: " + QByteArray(1000, 'a') + "\r\n");
             answer.head = "HTTP/1.0 500 Internal Server Error\r\n";
             return answer;
         }(), false, "The server answered with status 500."},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server;
        server.Serve(c.answer);
        SupportSender sender = SenderTo(server.Host(), c.timeout);
        // The one-second limit caps the whole exchange, whatever the server trickles.
        sender.timeLimit = 1s;
        QElapsedTimer clock;
        clock.start();
        const SupportSender::Result result = sender.Send(Typed(), kBlock);
        // The one-second limit plus two seconds of slack. A stall or flood must not hold Send much
        // past the limit.
        EXPECT_LT(clock.elapsed(), 1000 + 2000) << c.what;
        EXPECT_EQ(result.sent, c.sent) << c.what << ": " << result.message.toStdString();
        // Sent cases must end with the ticket-sent text, and failing ones with their own reason.
        const std::string expected = c.sent ? "Support Ticket Sent!" : c.reason;
        EXPECT_TRUE(result.message.toStdString().ends_with(expected)) << c.what << ": " << result.message.toStdString();
        EXPECT_EQ(server.Requests().size(), 1) << c.what;
    }
}

// Of an answer that never ends the client keeps the status, the headers and a few KiB of the
// body, then closes the connection.
TEST(SupportRequestOnTheWire, KeepsLittleOfAnEndlessAnswer)
{
    LoopbackHttpServer server;
    server.Serve(LoopbackHttpServer::Answer::Endless(200, QByteArray(1 << 20, 'x')));
    SupportSender sender = SenderTo(server.Host(), 10s);
    HttpResponse kept;
    sender.get = [&](const HttpRequest& request, std::chrono::milliseconds timeout) {
        // Wraps the real client only to keep its response for the checks below.
        return kept = HttpClient::GetAndWait(request, timeout);
    };
    EXPECT_TRUE(sender.Send(Typed(), kBlock).sent);
    EXPECT_EQ(kept.status, 200);
    // The server offers 1 MiB pieces without end, yet the client keeps at most 4 KiB of body and
    // reads at most 80 KiB in all.
    EXPECT_LE(kept.body.size(), 4 * 1024);
    EXPECT_LE(kept.received, 64 * 1024 + 16 * 1024);
    // The client, not the server, must close the connection.
    EXPECT_TRUE(server.WaitForClosedByClient(1));
}

// The longest details that fit go out whole.
TEST(SupportRequestOnTheWire, TheLongestDetailsThatFit)
{
    LoopbackHttpServer server;
    SupportFields fields = Typed();
    // Letters encode to one byte each, so these details fill the room exactly and the target
    // reaches MaxTargetSize.
    fields.details = QString(RoomForDetails(server.Host(), fields), u'a');
    const SupportSender::Result result = SenderTo(server.Host()).Send(fields, kBlock);
    EXPECT_TRUE(result.sent) << result.message.toStdString();
    ASSERT_EQ(server.Requests().size(), 1);
    const QByteArray target = SupportRequest::Request(server.Host(), SupportRequest::Form(fields, kBlock)).target;
    EXPECT_EQ(target.size(), HttpClient::MaxTargetSize(server.Host()));
    // The server received the target whole, not cut short.
    EXPECT_TRUE(server.Requests().first().startsWith("GET " + target + " HTTP/1.0\r\n"));
}

TEST(SupportRequestOnTheWire, NothingListening)
{
    // ClosedPort gives a port with nothing listening, so the connection fails. The 2-second
    // time-out bounds the wait.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(LoopbackHttpServer::ClosedPort());
    const SupportSender::Result result = SenderTo(host, 2s).Send(Typed(), kBlock);
    EXPECT_FALSE(result.sent);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("The support request could not be sent.\n\n")))
        << result.message.toStdString();
    // The reason follows the first line.
    EXPECT_GT(result.message.size(), QStringLiteral("The support request could not be sent.\n\n").size());
}
