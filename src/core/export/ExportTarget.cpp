#include "ExportTarget.h"

#include "UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

QString SystemReason(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

ExportFile Refused(const QString& reason)
{
    return {nullptr, reason};
}

// While it lives, a reader that goes away makes a write on this thread fail with EPIPE instead of
// ending the program with SIGPIPE; a SIGPIPE that such a write raised is taken back.
class PipeSignalHeld {
public:
    PipeSignalHeld()
    {
        sigemptyset(&pipeSignal_);
        sigaddset(&pipeSignal_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSignal_, &before_);
    }
    ~PipeSignalHeld()
    {
        if (!pendingBefore_) {
            const timespec noWait{};
            while (sigtimedwait(&pipeSignal_, nullptr, &noWait) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipeSignal_{};
    sigset_t before_{};
    bool pendingBefore_ = false;
};

// An export file on a descriptor: either a new file that takes the target's name when finished,
// or a pipe or device written in place, whose writes never wait longer than the stall limit.
class ExportTargetDevice final : public QIODevice {
public:
    // A pipe or a device, opened without blocking.
    ExportTargetDevice(UniqueFd fd, milliseconds stallLimit) : fd_(std::move(fd)), stallLimit_(stallLimit)
    {
        QIODevice::open(WriteOnly | Unbuffered);
    }
    // A new file that is to take the name `target`.
    ExportTargetDevice(UniqueFd fd, QByteArray newFile, QByteArray target)
        : fd_(std::move(fd)), newFile_(std::move(newFile)), target_(std::move(target))
    {
        QIODevice::open(WriteOnly | Unbuffered);
    }
    ~ExportTargetDevice() override
    {
        fd_.Reset();
        if (!newFile_.isEmpty())
            ::unlink(newFile_.constData());
    }

    ExportResult Finish()
    {
        QIODevice::close();
        if (!newFile_.isEmpty()) {
            // The new bytes must be on the drive before the new file takes the old one's place.
            if (::fsync(fd_.Get()) != 0 || ::rename(newFile_.constData(), target_.constData()) != 0)
                return ExportResult::Failed(SystemReason(errno));
            newFile_.clear();
        }
        fd_.Reset();
        return {};
    }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 size) override
    {
        const PipeSignalHeld held;
        qint64 done = 0;
        steady_clock::time_point giveUp = steady_clock::now() + stallLimit_;
        while (done < size) {
            const ssize_t written = ::write(fd_.Get(), data + done, static_cast<size_t>(size - done));
            if (written > 0) {
                done += written;
                giveUp = steady_clock::now() + stallLimit_;
                continue;
            }
            const int error = written < 0 ? errno : EIO;
            if (error == EINTR || (error == EAGAIN && WaitForRoom(giveUp)))
                continue;
            setErrorString(error == EAGAIN ? StallReason() : SystemReason(error));
            return -1;
        }
        return done;
    }

private:
    // Waits until the pipe or device takes data again; false when it has not by `giveUp`.
    bool WaitForRoom(steady_clock::time_point giveUp) const
    {
        for (;;) {
            const auto left = std::chrono::ceil<milliseconds>(giveUp - steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd target{fd_.Get(), POLLOUT, 0};
            const int ready = ::poll(&target, 1, static_cast<int>(left.count()));
            if (ready > 0)
                return true;  // room, or an error that the next write gives
            if (ready == 0 || errno != EINTR)
                return false;
        }
    }

    QString StallReason() const
    {
        return QStringLiteral("the file took no data for %1 seconds").arg(stallLimit_.count() / 1000.0);
    }

    UniqueFd fd_;
    milliseconds stallLimit_{kExportStallLimit};
    QByteArray newFile_;  // empty for a pipe or device, and once the new file has its name
    QByteArray target_;
};

// The file that the path names in the end, through any links: what a new file replaces.
QString FinalTarget(const QString& path)
{
    QFileInfo item(path);
    for (int depth = 0; depth < 40 && item.isSymLink(); ++depth)
        item.setFile(item.symLinkTarget());
    return item.absoluteFilePath();
}

// A new file in the target's folder, with the permission bits of the file it replaces (if any).
ExportFile NewFileBeside(const QString& target, std::optional<mode_t> replacedMode)
{
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray stem = QFile::encodeName(folder + QStringLiteral("/.Varenta-export-"));
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = stem + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        // Until it has the old file's bits, the new one is the user's alone.
        UniqueFd fd(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           replacedMode ? 0600 : 0666));
        if (!fd.IsOpen() && errno == EEXIST)
            continue;
        if (!fd.IsOpen() && (errno == EACCES || errno == EPERM))
            return Refused(QStringLiteral("no new file may be made in the folder %1").arg(folder));
        if (!fd.IsOpen())
            return Refused(SystemReason(errno));
        if (replacedMode && ::fchmod(fd.Get(), *replacedMode) != 0) {
            const int error = errno;
            ::unlink(name.constData());
            return Refused(SystemReason(error));
        }
        return {std::make_unique<ExportTargetDevice>(std::move(fd), name, QFile::encodeName(target)), {}};
    }
    return Refused(SystemReason(EEXIST));
}

}  // namespace

ExportFile CreateExportFile(const QString& path, milliseconds stallLimit)
{
    // Without blocking: a pipe that nobody reads fails at once (ENXIO) instead of waiting for a
    // reader. A file that the user may not write fails here too.
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.IsOpen() && errno != ENOENT)
        return Refused(SystemReason(errno));
    std::optional<mode_t> replacedMode;
    if (fd.IsOpen()) {
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0)
            return Refused(SystemReason(errno));
        if (!S_ISREG(st.st_mode))
            return {std::make_unique<ExportTargetDevice>(std::move(fd), stallLimit), {}};
        replacedMode = st.st_mode & 0777;
    }
    return NewFileBeside(FinalTarget(path), replacedMode);
}

ExportResult CloseExportFile(QIODevice& device)
{
    if (auto* target = dynamic_cast<ExportTargetDevice*>(&device))
        return target->Finish();
    device.close();
    return {};
}
