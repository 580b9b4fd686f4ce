#include "ExportTarget.h"

#include "UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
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
    // A new file called `newFile` in the folder, which is to take the name `target` there.
    ExportTargetDevice(UniqueFd fd, UniqueFd folder, QByteArray newFile, QByteArray target)
        : fd_(std::move(fd)), folder_(std::move(folder)), newFile_(std::move(newFile)), target_(std::move(target))
    {
        QIODevice::open(WriteOnly | Unbuffered);
    }
    ~ExportTargetDevice() override
    {
        fd_.Reset();
        if (!newFile_.isEmpty())
            ::unlinkat(folder_.Get(), newFile_.constData(), 0);
    }

    ExportResult Finish()
    {
        QIODevice::close();
        if (!newFile_.isEmpty()) {
            // The new bytes must be on the drive before the new file takes the old one's place.
            if (::fsync(fd_.Get()) != 0 ||
                ::renameat(folder_.Get(), newFile_.constData(), folder_.Get(), target_.constData()) != 0)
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
    UniqueFd folder_;     // of the new file and the target
    QByteArray newFile_;  // empty for a pipe or device, and once the new file has its name
    QByteArray target_;
};

// How many links the name at the end of a path may lead through, as many as the system allows
// along a whole path.
constexpr int kMostLinks = 40;

// Where an export's target lies: its folder, open, and its name there. It is found as the system
// follows the path, never by tidying the path's text: a ".." after a link leads out of the folder
// that the link names, not back out of the link's own.
struct TargetPlace {
    UniqueFd folder;
    QByteArray folderPath;            // as the path and its links spell it, for messages
    QByteArray name;                  // "." for a path that ends in "/"
    std::optional<struct stat> item;  // what stands at the name (for a link to a pipe or a device,
                                      // what the link leads to); none while nothing does
};

// Moves the place to what `path` names from the place's folder: the part up to the last "/" (from
// the root when it starts with "/") is opened as the new folder, the rest is the name.
int MoveTo(TargetPlace& place, const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash >= 0) {
        const QByteArray folder = slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
        const int opened = ::openat(place.folder.Get(), folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0)
            return errno;
        place.folder.Reset(opened);
        place.folderPath = folder.startsWith('/') ? folder : place.folderPath + '/' + folder;
    }
    place.name = slash + 1 < path.size() ? path.mid(slash + 1) : QByteArrayLiteral(".");
    return 0;
}

// Finds where the path's target lies, following links at its end, each from the folder it lies
// in. Gives 0, or the reason why there is no such place.
int Locate(const QString& path, TargetPlace& place)
{
    place.folder.Reset(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!place.folder.IsOpen())
        return errno;
    place.folderPath = QFile::encodeName(QDir::currentPath());
    QByteArray next = QFile::encodeName(path);
    for (int links = 0;; ++links) {
        if (const int error = MoveTo(place, next))
            return error;
        struct stat item {};
        if (::fstatat(place.folder.Get(), place.name.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(item.st_mode)) {
            place.item = item;
            return 0;
        }
        // A pipe or a device is written through the link, as the system follows it: so are the
        // ones that have no name, whose links' text names nothing (/dev/stdout to a pipe).
        if (::fstatat(place.folder.Get(), place.name.constData(), &item, 0) == 0 && !S_ISREG(item.st_mode) &&
            !S_ISDIR(item.st_mode)) {
            place.item = item;
            return 0;
        }
        if (links == kMostLinks)
            return ELOOP;
        char text[PATH_MAX];
        const ssize_t size = ::readlinkat(place.folder.Get(), place.name.constData(), text, sizeof text);
        if (size < 0)
            return errno;
        if (size == sizeof text)
            return ENAMETOOLONG;
        next = QByteArray(text, size);
    }
}

// A new file in the target's folder, with the permission bits of the file it replaces (if any).
ExportFile NewFileBeside(TargetPlace target, std::optional<mode_t> replacedMode)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = ".Varenta-export-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        // Until it has the old file's bits, the new one is the user's alone.
        UniqueFd fd(::openat(target.folder.Get(), name.constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replacedMode ? 0600 : 0666));
        if (!fd.IsOpen() && errno == EEXIST)
            continue;
        if (!fd.IsOpen() && (errno == EACCES || errno == EPERM)) {
            const QString folder = QFile::decodeName(target.folderPath);
            return Refused(QStringLiteral("no new file may be made in the folder %1").arg(folder));
        }
        if (!fd.IsOpen())
            return Refused(SystemReason(errno));
        if (replacedMode && ::fchmod(fd.Get(), *replacedMode) != 0) {
            const int error = errno;
            ::unlinkat(target.folder.Get(), name.constData(), 0);
            return Refused(SystemReason(error));
        }
        return {std::make_unique<ExportTargetDevice>(std::move(fd), std::move(target.folder), name, target.name), {}};
    }
    return Refused(SystemReason(EEXIST));
}

}  // namespace

ExportFile CreateExportFile(const QString& path, milliseconds stallLimit)
{
    TargetPlace target;
    if (const int error = Locate(path, target))
        return Refused(SystemReason(error));
    if (!target.item)
        return NewFileBeside(std::move(target), std::nullopt);
    const mode_t type = target.item->st_mode & S_IFMT;
    if (type == S_IFDIR)
        return Refused(SystemReason(EISDIR));
    if (type == S_IFREG) {
        // The old file is never opened: a program may run from it, or hold a lease on it, and one
        // that watches it would see it written. One that the user may not write is refused.
        if (::faccessat(target.folder.Get(), target.name.constData(), W_OK, AT_EACCESS) != 0)
            return Refused(SystemReason(errno));
        const mode_t replacedMode = target.item->st_mode & 0777;
        return NewFileBeside(std::move(target), replacedMode);
    }
    // A pipe or a device, opened without blocking: a pipe that nobody reads fails at once (ENXIO)
    // instead of waiting for a reader.
    UniqueFd fd(::openat(target.folder.Get(), target.name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &opened) != 0)
        return Refused(SystemReason(errno));
    // Something else took the name meanwhile: it is not written in place.
    if ((opened.st_mode & S_IFMT) != type)
        return Refused(SystemReason(EAGAIN));
    return {std::make_unique<ExportTargetDevice>(std::move(fd), stallLimit), {}};
}

ExportResult CloseExportFile(QIODevice& device)
{
    if (auto* target = dynamic_cast<ExportTargetDevice*>(&device))
        return target->Finish();
    device.close();
    return {};
}
