// What a hostile update server makes a package download write and keep: a server on loopback
// answers as each case says, the window's package request downloads it into a temporary file, and
// the benchmark reports how long until the download ended, the bytes on the drive, the outcome and
// how much the process's peak memory grew. A download still running after 5 s is ended there.
#include "BenchSupport.h"
#include "HttpClient.h"
#include "PackageDownload.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// If no Finished arrives within this time, the single-shot timer in Measure quits the loop and the
// case is reported as still running.
constexpr auto kGiveUp = std::chrono::seconds(5);

// ru_maxrss is the process's highest resident size so far, in KiB on Linux, and it never falls. A
// difference therefore shows only growth beyond every earlier peak, including those of earlier
// cases.
long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

enum class Serve {
    AnnouncedThenEndless,  // announces 1,000 bytes, then sends without end
    UnannouncedEndless,    // announces no length and sends without end
    AnnouncedThenHeld,     // sends the 1,000 bytes it announces, then holds the connection open
};

// One answer on 127.0.0.1, on a thread of its own, until the client goes or Stop is called.
class HostileServer {
public:
    // sin_port stays 0 from the value-initialisation, so bind lets the system choose a free port,
    // which getsockname then reads back. The thread starts last, so port_ and listener_ are set
    // before Run uses them.
    explicit HostileServer(Serve serve) : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, serve] { Run(serve); });
    }
    // stop_ is set before the join because every waiting loop in Run rechecks it at least every 50
    // ms.
    ~HostileServer()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    quint16 Port() const { return port_; }

private:
    // Polling for 50 ms at a time keeps stop_ checked while the client reads nothing. Partial
    // sends move `done` forward, and MSG_NOSIGNAL turns a closed peer into a failed send instead
    // of SIGPIPE. The result is true only when every byte went out before a stop.
    bool Send(int client, const QByteArray& bytes) const
    {
        for (qsizetype done = 0; done < bytes.size() && !stop_;) {
            pollfd room{client, POLLOUT, 0};
            if (::poll(&room, 1, 50) <= 0)
                continue;
            const ssize_t sent = ::send(client, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            done += sent;
        }
        return !stop_;
    }

    void Run(Serve serve)
    {
        // Waits for the one connection it serves, checking stop_ every 50 ms.
        pollfd waiting{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&waiting, 1, 50) <= 0) {
        }
        if (stop_)
            return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        QByteArray request;
        char buffer[4096];
        // Reads only up to the blank line that ends the request headers, and stops early on close
        // or error.
        while (!request.contains("\r\n\r\n")) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, got);
        }
        const QByteArray piece = QByteArray(64 * 1024, 'p');
        switch (serve) {
        case Serve::AnnouncedThenEndless:
            // The length header promises 1,000 bytes, but the pieces of 64 KiB keep coming until a
            // send fails or Stop is called.
            if (Send(client, "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n"))
                while (Send(client, piece)) {
                }
            break;
        case Serve::UnannouncedEndless:
            if (Send(client, "HTTP/1.0 200 OK\r\n\r\n"))
                while (Send(client, piece)) {
                }
            break;
        case Serve::AnnouncedThenHeld:
            // After exactly the announced bytes, it waits until recv reports that the client
            // closed (0) or failed, or until a stop.
            if (Send(client, "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + piece.left(1000))) {
                pollfd closed{client, POLLIN, 0};
                while (!stop_ && (::poll(&closed, 1, 50) <= 0 || ::recv(client, buffer, sizeof buffer, 0) > 0)) {
                }
            }
            break;
        }
        ::close(client);
    }

    int listener_;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

const char* OutcomeName(HttpResponse::Outcome outcome)
{
    switch (outcome) {
    case HttpResponse::Outcome::Completed: return "completed";
    case HttpResponse::Outcome::ConnectFailed: return "connect failed";
    case HttpResponse::Outcome::TimedOut: return "timed out";
    case HttpResponse::Outcome::NotSent: return "not sent";
    case HttpResponse::Outcome::Failed: return "failed";
    case HttpResponse::Outcome::Aborted: return "aborted";
    case HttpResponse::Outcome::TooLong: return "too long";
    }
    return "?";
}

void Measure(const char* what, Serve serve, const QString& folder)
{
    // The server is made first so that its port can go into the address.
    const HostileServer server(serve);
    const QString file = folder + QStringLiteral("/Varenta.tar.gz");
    const QString address = QStringLiteral("http://127.0.0.1:%1/files/Varenta.tar.gz").arg(server.Port());
    const long peakBefore = PeakKiB();

    HttpClient client;
    QEventLoop loop;
    std::optional<HttpResponse> finished;
    // The response is kept and the loop quits at once. Without Finished, `finished` stays empty
    // and the time-out below ends the wait.
    QObject::connect(&client, &HttpClient::Finished, &loop, [&](const HttpResponse& response) {
        finished = response;
        loop.quit();
    });
    QTimer::singleShot(kGiveUp, &loop, &QEventLoop::quit);
    const auto start = Bench::Clock::now();
    client.Download(PackageDownload::Request(address), file);
    loop.exec();
    const double ms = Bench::Ms(Bench::Clock::now() - start);
    // The size is read before Abort, so it is what the download left on the drive when the wait
    // ended.
    const qint64 onDrive = QFileInfo(file).size();
    // A download still running is ended here, before the server's destructor stops and joins its
    // thread.
    client.Abort();

    if (finished)
        std::printf("%-40s ended after %9.1f ms  %13lld bytes on the drive  %-10s  peak memory +%ld KiB\n", what, ms,
                    static_cast<long long>(onDrive), OutcomeName(finished->outcome), PeakKiB() - peakBefore);
    else
        std::printf("%-40s still running at %6.0f ms  %13lld bytes on the drive  %-10s  peak memory +%ld KiB\n", what,
                    ms, static_cast<long long>(onDrive), "-", PeakKiB() - peakBefore);
    // The file is removed so that the next case starts without it.
    QFile::remove(file);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::printf("no temporary folder\n");
        return 1;
    }
    // The load averages at start and end show how busy the machine was around the three cases.
    std::printf("load average at start: %s\n", Bench::LoadAverage().c_str());
    std::printf("package download cap: %lld bytes; each case is ended after %lld s\n",
                static_cast<long long>(PackageDownload::kSizeLimit), static_cast<long long>(kGiveUp.count()));
    Measure("announces 1,000 bytes, sends without end", Serve::AnnouncedThenEndless, folder.path());
    Measure("announces no length, sends without end", Serve::UnannouncedEndless, folder.path());
    Measure("sends 1,000 bytes, holds the connection", Serve::AnnouncedThenHeld, folder.path());
    std::printf("load average at end: %s\n", Bench::LoadAverage().c_str());
    return 0;
}
