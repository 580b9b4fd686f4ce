#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono;

namespace {

QByteArray Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

QByteArray Head(int status, qint64 announced)
{
    QByteArray head = "HTTP/1.0 " + QByteArray::number(status) + ' ' + Reason(status) + "\r\n";
    // A negative announced length leaves out Content-Length, so the body ends only when the
    // connection closes.
    if (announced >= 0)
        head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    return head + "\r\n";
}

UniqueFd LoopbackSocket(quint16& port)
{
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (!fd.IsOpen() || ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot bind a socket on 127.0.0.1");
    // The address's port was left at 0, so bind took a free port, which getsockname reports back.
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

LoopbackHttpServer::Answer LoopbackHttpServer::Answer::Reply(int status, const QByteArray& body)
{
    return Reply(status, body, body.size());
}

LoopbackHttpServer::Answer LoopbackHttpServer::Answer::Reply(int status, const QByteArray& body, qint64 announced)
{
    Answer answer;
    answer.head = Head(status, announced);
    answer.pieces = {body};
    return answer;
}

LoopbackHttpServer::Answer LoopbackHttpServer::Answer::Pieces(int status, const QList<QByteArray>& pieces,
                                                              milliseconds pause)
{
    qint64 total = 0;
    for (const QByteArray& piece : pieces)
        total += piece.size();
    Answer answer;
    // Content-Length is the pieces' total, so the client sees one complete body arriving in
    // chunks.
    answer.head = Head(status, total);
    answer.pieces = pieces;
    answer.pause = pause;
    return answer;
}

LoopbackHttpServer::Answer LoopbackHttpServer::Answer::Endless(int status, const QByteArray& piece, qint64 announced)
{
    // The piece repeats without end, while announced lets the head claim any length regardless.
    Answer answer = Reply(status, piece, announced);
    answer.endless = true;
    return answer;
}

LoopbackHttpServer::Answer LoopbackHttpServer::Answer::Trickle(const QByteArray& head, const QByteArray& text,
                                                               milliseconds pause)
{
    Answer answer;
    answer.head = head;
    // One byte per piece, so each byte is followed by the pause.
    for (const char byte : text)
        answer.pieces.append(QByteArray(1, byte));
    answer.pause = pause;
    return answer;
}

LoopbackHttpServer::Answer LoopbackHttpServer::Answer::CloseWithoutAnswer()
{
    return Answer{};
}

LoopbackHttpServer::Answer LoopbackHttpServer::Answer::NeverAnswer()
{
    Answer answer;
    answer.end = End::Hold;
    return answer;
}

// Until Serve is called, each request gets 200 with an empty body.
LoopbackHttpServer::LoopbackHttpServer() : script_{Answer::Reply(200, {})}
{
    listener_ = LoopbackSocket(port_);
    if (::listen(listener_.Get(), 16) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    stopRead_.Reset(stop[0]);
    stopWrite_.Reset(stop[1]);
    // The thread starts last, once every member it reads is set up.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    (void)!::write(stopWrite_.Get(), "x", 1);
    acceptor_.join();
    // Only the acceptor adds to connections_, and it has been joined, so the list no longer
    // changes.
    for (std::thread& connection : connections_)
        connection.join();
}

void LoopbackHttpServer::Serve(const Answer& answer)
{
    Serve(std::vector<Answer>{answer});
}

void LoopbackHttpServer::Serve(const std::vector<Answer>& answersInTurn)
{
    std::lock_guard lock(mutex_);
    // An empty list falls back to the default answer, keeping script_ non-empty for Respond's
    // indexing.
    script_ = answersInTurn.empty() ? std::vector<Answer>{Answer::Reply(200, {})} : answersInTurn;
    nextAnswer_ = 0;
}

QString LoopbackHttpServer::Host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QList<QByteArray> LoopbackHttpServer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackHttpServer::WaitForRequests(int count, milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool LoopbackHttpServer::WaitForClosedByClient(int count, milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return closedByClient_ >= count; });
}

quint16 LoopbackHttpServer::ClosedPort()
{
    quint16 port = 0;
    // The descriptor closes on return, so connecting to this port is refused unless something else
    // takes it meanwhile.
    LoopbackSocket(port);  // bound, never listening, closed again
    return port;
}

LoopbackHttpServer::Wait LoopbackHttpServer::WaitFor(int fd, short events, int timeoutMs) const
{
    // With fd -1 only the stop pipe is polled, which turns the call into a sleep that stopping
    // cuts short.
    pollfd fds[2] = {{stopRead_.Get(), POLLIN, 0}, {fd, events, 0}};
    int ready;
    do
        ready = ::poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready < 0 || fds[0].revents != 0)
        return Wait::Stopping;
    return ready == 0 ? Wait::TimedOut : Wait::Ready;
}

LoopbackHttpServer::Sent LoopbackHttpServer::SendAll(int fd, const QByteArray& bytes) const
{
    for (qsizetype done = 0; done < bytes.size();) {
        // MSG_NOSIGNAL makes a closed peer return EPIPE instead of raising SIGPIPE.
        const ssize_t sent = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent > 0)
            done += sent;
        else if (sent < 0 && errno != EAGAIN && errno != EINTR)
            return Sent::ClientClosed;
        else if (WaitFor(fd, POLLOUT, -1) != Wait::Ready)
            return Sent::Stopping;
    }
    return Sent::All;
}

void LoopbackHttpServer::AcceptLoop()
{
    while (WaitFor(listener_.Get(), POLLIN, -1) == Wait::Ready) {
        UniqueFd connection(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (connection.IsOpen())
            connections_.emplace_back([this, fd = std::move(connection)]() mutable { Respond(std::move(fd)); });
    }
}

void LoopbackHttpServer::Respond(UniqueFd connection)
{
    const int fd = connection.Get();
    QByteArray request;
    char buffer[4096];
    // Only the request headers are read; any request body is left unread.
    while (!request.contains("\r\n\r\n")) {
        if (WaitFor(fd, POLLIN, -1) != Wait::Ready)
            return;
        const ssize_t size = ::recv(fd, buffer, sizeof buffer, 0);
        // End of stream or a hard error stops reading, and whatever arrived is still recorded and
        // answered.
        if (size == 0 || (size < 0 && errno != EAGAIN && errno != EINTR))
            break;
        if (size > 0)
            request.append(buffer, size);
    }
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end >= 0)
        request.truncate(end + 4);

    Answer answer;
    {
        std::lock_guard lock(mutex_);
        requests_.append(request);
        // The index stops at the last answer, which then repeats: with two answers, requests 1, 2
        // and 3 get answers 0, 1 and 1.
        answer = script_[std::min(nextAnswer_++, script_.size() - 1)];
    }
    changed_.notify_all();

    Sent sent = SendAll(fd, answer.head);
    // An endless answer without pieces sends only its head.
    const bool endless = answer.endless && !answer.pieces.isEmpty();
    for (qsizetype i = 0; sent == Sent::All && (endless || i < answer.pieces.size()); ++i) {
        // The pause falls between pieces, never before the first.
        if (i > 0 && WaitFor(-1, 0, int(answer.pause.count())) == Wait::Stopping)
            return;
        // The modulo cycles through the pieces of an endless answer.
        sent = SendAll(fd, answer.pieces[i % answer.pieces.size()]);
    }
    if (sent == Sent::Stopping)
        return;
    if (sent == Sent::ClientClosed) {
        {
            std::lock_guard lock(mutex_);
            ++closedByClient_;
        }
        // Waiters on WaitForClosedByClient see the new count.
        changed_.notify_all();
        return;
    }
    switch (answer.end) {
    case Answer::End::Close:
        break;
    case Answer::End::Reset: {
        const linger abort{1, 0};  // closing with a zero linger sends a reset
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        break;
    }
    case Answer::End::Hold:
        // The connection stays open without sending more until the server stops; it closes when
        // connection goes out of scope.
        WaitFor(-1, 0, -1);
        break;
    }
}
