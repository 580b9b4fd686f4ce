// A small HTTP server for tests, on 127.0.0.1 at a port of its own, served by its own threads so
// that it answers while the test's thread is blocked or runs a local event loop. It records the
// raw bytes of every request (up to and including the blank line that ends it) and answers each
// connection as the test scripted it: a whole answer, a body in timed pieces, an answer that never
// ends, a close without an answer, or a connection held open until the server goes away.
//
//   LoopbackHttpServer server;
//   server.Serve(LoopbackHttpServer::Answer::Reply(200, "version=2.0.0"));
//   ... point the code at server.Host() ...
//   EXPECT_EQ(server.Requests(), QList<QByteArray>{"GET /x HTTP/1.0\r\n...\r\n\r\n"});
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "UniqueFd.h"

class LoopbackHttpServer {
public:
    // What the server does with one connection once it has read the request.
    struct Answer {
        enum class End {
            Close,  // close the connection (the client sees the answer end)
            Reset,  // break it off with a reset (the client sees an error)
            Hold,   // keep it open, silent, until the server goes away
        };

        QByteArray head;                          // sent first, as given
        QList<QByteArray> pieces;                 // then the body, piece by piece
        std::chrono::milliseconds pause{0};       // waited before every piece after the first
        bool endless = false;                     // the pieces go out again and again (the pause
                                                  // between them), until the client closes
        End end = End::Close;

        // "HTTP/1.0 <status> <reason>", a Content-Length line (the body's size, or `announced`;
        // none when `announced` is negative), a blank line, the body.
        static Answer Reply(int status, const QByteArray& body);
        static Answer Reply(int status, const QByteArray& body, qint64 announced);
        // The same with the body sent in these pieces, `pause` apart; announces their total.
        static Answer Pieces(int status, const QList<QByteArray>& pieces, std::chrono::milliseconds pause);
        // The head of Reply, then `piece` over and over until the client closes the connection.
        static Answer Endless(int status, const QByteArray& piece, qint64 announced = -1);
        // `head`, then the bytes of `text` one at a time, `pause` apart, then a close.
        static Answer Trickle(const QByteArray& head, const QByteArray& text, std::chrono::milliseconds pause);
        // Reads the request, then closes without a byte of answer.
        static Answer CloseWithoutAnswer();
        // Reads the request, then never answers.
        static Answer NeverAnswer();
    };

    // Listens at once; until Serve is called every connection gets a 200 with an empty body.
    LoopbackHttpServer();
    // Stops at once, closing every connection, held ones included.
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // From the next connection on, every connection gets this answer.
    void Serve(const Answer& answer);
    // From the next connection on, connections get these answers in turn; the last one repeats.
    void Serve(const std::vector<Answer>& answersInTurn);

    QString Host() const;  // "127.0.0.1:<port>"
    quint16 Port() const { return port_; }

    // The requests received so far, one per connection, in the order they were read.
    QList<QByteArray> Requests() const;
    // Waits until `count` requests have been read; false when the time ran out first.
    bool WaitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until the client has closed `count` connections while their answer was still going
    // out; false when the time ran out first.
    bool WaitForClosedByClient(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // A port on 127.0.0.1 that was free a moment ago and that nothing listens on: connecting to
    // it is refused.
    static quint16 ClosedPort();

private:
    enum class Wait { Ready, TimedOut, Stopping };
    enum class Sent { All, ClientClosed, Stopping };
    Wait WaitFor(int fd, short events, int timeoutMs) const;
    Sent SendAll(int fd, const QByteArray& bytes) const;
    void AcceptLoop();
    void Respond(UniqueFd connection);

    UniqueFd listener_;
    UniqueFd stopRead_;   // becomes readable, for good, when the server stops
    UniqueFd stopWrite_;
    quint16 port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Answer> script_;
    size_t nextAnswer_ = 0;
    QList<QByteArray> requests_;
    int closedByClient_ = 0;

    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched only by the acceptor until it has ended
};
