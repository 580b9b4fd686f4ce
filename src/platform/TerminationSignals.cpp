#include "TerminationSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's end that the handler writes to; -1 until the pipe exists.
std::atomic<int> writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads it");

// The pipe from the handler to the event loop, made once and never closed: a handler still under
// way on another thread when an object goes must not write to a descriptor that has been closed,
// and perhaps reused, meanwhile. Non-blocking both ways: a full pipe drops the handler's byte (the
// loop has earlier ones still to read), so no number of signals can make the handler wait.
int ReadEnd()
{
    static const int readEnd = [] {
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
            return -1;
        writeEnd.store(ends[1]);
        return ends[0];
    }();
    return readEnd;
}

// Empties the pipe; the number of the last signal in it, 0 when it held none.
int ReadAll(int readEnd)
{
    int last = 0;
    unsigned char bytes[256];
    ssize_t count;
    while ((count = ::read(readEnd, bytes, sizeof bytes)) > 0 || (count < 0 && errno == EINTR)) {
        if (count > 0)
            last = bytes[count - 1];
    }
    return last;
}

extern "C" void OnTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(writeEnd.load(), &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    const int readEnd = ReadEnd();
    if (readEnd < 0)
        return;  // no pipe: the signals keep their own actions
    ReadAll(readEnd);  // what arrived for an earlier object is not this one's
    notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this, readEnd] {
        if (const int signalNumber = ReadAll(readEnd))
            emit Received(signalNumber);
    });

    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // calls that a signal interrupts go on
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (::sigaction(kSignals[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler == SIG_IGN)
            continue;
        installed_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

TerminationSignals::~TerminationSignals()
{
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (installed_[i])
            ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
}
