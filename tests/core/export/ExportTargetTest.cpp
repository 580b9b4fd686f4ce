// The file an export writes: a new file that takes an old one's place only when it is whole, a
// pipe or a device written in place without ever waiting on it for long, and the targets that
// are refused, each with the reason the user is shown.
#include "ExportTarget.h"

#include "FileProbes.h"
#include "FileSizeLimit.h"
#include "OrdinaryUser.h"
#include "TempFolder.h"
#include "UniqueFd.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// One row of the ".xls" export, 30 bytes.
const QByteArray kRow = "\ta.tif\t12\t/Volumes/Scans\ttif\t\r";

std::string Reason(int error)
{
    return std::generic_category().message(error);
}

// Opens the export file at the path; nullptr when it cannot be opened.
std::unique_ptr<QIODevice> Open(const QString& path)
{
    return CreateExportFile(path).device;
}

// Writes the bytes into the export file at the path as the export formats hand them over, at
// most 64 KiB at a time, and finishes the file. Gives the outcome of the first step that failed.
ExportResult Export(const QString& path, const QByteArray& bytes,
                    std::chrono::milliseconds stallLimit = kExportStallLimit)
{
    const ExportFile file = CreateExportFile(path, stallLimit);
    if (!file.device)
        return ExportResult::Failed(file.reason);
    constexpr qsizetype kChunk = 64 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
        if (file.device->write(bytes.constData() + at, std::min(kChunk, bytes.size() - at)) < 0)
            return ExportResult::Failed(file.device->errorString());
    }
    return CloseExportFile(*file.device);
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// What the link at the path says, as written; empty when it is no link.
QByteArray LinkText(const QString& path)
{
    char text[4096];
    const ssize_t size = ::readlink(Native(path).constData(), text, sizeof text);
    return size > 0 ? QByteArray(text, size) : QByteArray();
}

// The new files that exports left anywhere under the folder.
QStringList NewFilesLeft(const QString& folder)
{
    QStringList left;
    QDirIterator items(folder, {QStringLiteral(".Varenta-export-*")}, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (items.hasNext())
        left.append(items.next());
    return left;
}

// Watches a file for being opened, written or closed after writing, as programs that follow a file
// do.
class FileWatch {
public:
    explicit FileWatch(const QString& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ < 0 || ::inotify_add_watch(fd_, Native(path).constData(), kEvents) < 0)
            throw std::runtime_error("cannot watch " + path.toStdString());
    }
    ~FileWatch() { ::close(fd_); }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // The events seen so far, together.
    uint32_t Seen() const
    {
        alignas(inotify_event) char buffer[4096];
        uint32_t seen = 0;
        ssize_t got;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                seen |= event->mask & kEvents;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return seen;
    }

private:
    static constexpr uint32_t kEvents = IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE;
    int fd_;
};

bool IsPipe(const QString& path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Reads a pipe on a thread of its own until told to stop: everything that comes, or, once
// `stopReading` is set, nothing more while the pipe stays open.
class PipeReader {
public:
    explicit PipeReader(const QString& pipe)
        : fd_(::open(Native(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        thread_ = std::thread([this] {
            char buffer[8192];
            while (!done_) {
                pollfd wait{fd_, POLLIN, 0};
                ::poll(&wait, 1, 10);
                if (stopReading_)
                    continue;
                const ssize_t got = ::read(fd_, buffer, sizeof buffer);
                if (got > 0)
                    bytes_.append(buffer, got);
                else
                    std::this_thread::sleep_for(1ms);  // no writer yet, or it has gone
            }
        });
    }
    ~PipeReader() { Stop(); }

    bool IsOpen() const { return fd_ >= 0; }
    void StopReading() { stopReading_ = true; }
    // Ends the thread, takes what is still in the pipe unless told to stop reading, closes the
    // pipe and gives what was read.
    QByteArray Stop()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0 && !stopReading_)
            Drain();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        return bytes_;
    }

private:
    void Drain()
    {
        char buffer[8192];
        ssize_t got;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0)
            bytes_.append(buffer, got);
    }

    int fd_;
    std::atomic<bool> done_ = false;
    std::atomic<bool> stopReading_ = false;
    QByteArray bytes_;
    std::thread thread_;
};

}  // namespace

// A new file takes the old one's place, which then holds only the new bytes; a file that cannot be
// made says why.
TEST(ExportTarget, ANewFileTakesTheOldOnesPlace)
{
    TempFolder folder;
    EXPECT_EQ(Export(folder.Path(QStringLiteral("missing/Varenta.xls")), kRow).reason.toStdString(), Reason(ENOENT));
    EXPECT_EQ(Export(folder.Path(), kRow).reason.toStdString(), Reason(EISDIR));
    const QString loop = folder.Link(QStringLiteral("loop.xls"), QStringLiteral("loop.xls"));
    EXPECT_EQ(Export(loop, kRow).reason.toStdString(), Reason(ELOOP));

    const QString path = folder.File(QStringLiteral("Varenta.txt"), QByteArray(500, 'x'));
    const ExportResult result = Export(path, kRow);
    EXPECT_TRUE(result.ok) << result.reason.toStdString();
    EXPECT_EQ(FileBytes(path), kRow);
    EXPECT_EQ(Entries(folder.Path()), QStringList({"Varenta.txt", "loop.xls"}));
}

// A drive that fills up part-way through the export: the file that the export would replace keeps
// every byte and is never even opened (a program that watches it sees nothing), nothing is left
// beside it, and the reason is the one of the call that failed.
TEST(ExportTarget, AFailedExportLeavesTheFileItWouldReplace)
{
    struct Case {
        const char* what;
        int rows;  // of 30 bytes each, handed over 64 KiB at a time
        off_t room;
    };
    const Case cases[] = {
        {"nothing fits", 10, 0},
        {"a short export fails part-way through its one write", 583, 4096},
        {"fails part-way through the first full buffer", 3000, 4096},
        {"fails part-way through the second buffer", 3000, 70000},
    };
    const QByteArray old(30000, 'o');
    for (const Case& c : cases) {
        TempFolder folder;
        const QString path = folder.File(QStringLiteral("old.xls"), old);
        const FileWatch watch(path);
        ExportResult result;
        {
            const FileSizeLimit drive(c.room);
            result = Export(path, kRow.repeated(c.rows));
        }
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.reason.toStdString(), Reason(EFBIG)) << c.what;
        EXPECT_EQ(watch.Seen(), 0u) << c.what << ": the old file was opened";
        EXPECT_EQ(FileBytes(path), old) << c.what;
        EXPECT_EQ(Entries(folder.Path()), QStringList({"old.xls"})) << c.what;
    }
}

// A file that takes no writer is replaced all the same, since the export never opens the old file:
// one that a program runs from ("Text file busy"), and one that another program holds a lease on.
TEST(ExportTarget, ReplacesAFileThatTakesNoWriter)
{
    TempFolder folder;
    const QString program = folder.Path(QStringLiteral("running.xls"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    ASSERT_EQ(::chmod(Native(program).constData(), 0755), 0);
    QProcess running;
    running.start(program, {QStringLiteral("10")});
    ASSERT_TRUE(running.waitForStarted()) << running.errorString().toStdString();

    const QString leased = folder.File(QStringLiteral("leased.xls"), "old");
    const auto signalBefore = std::signal(SIGIO, SIG_IGN);  // what a broken lease sends its holder
    const UniqueFd reader(::open(Native(leased).constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::fcntl(reader.Get(), F_SETLEASE, F_RDLCK), 0) << Reason(errno);

    for (const QString& path : {program, leased}) {
        const ExportResult result = Export(path, kRow);
        EXPECT_TRUE(result.ok) << path.toStdString() << ": " << result.reason.toStdString();
        EXPECT_TRUE(FileBytes(path) == kRow) << path.toStdString();
    }
    std::signal(SIGIO, signalBefore);
    running.kill();
    running.waitForFinished();
}

// The new file takes the name last of all; when that fails, the reason is the rename's.
TEST(ExportTarget, AFailedRenameSaysWhyAndLeavesNothingBehind)
{
    TempFolder folder;
    const QString path = folder.Path(QStringLiteral("Varenta.xls"));
    std::unique_ptr<QIODevice> file = Open(path);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->write(kRow), kRow.size());
    ASSERT_EQ(::mkdir(Native(path).constData(), 0700), 0);  // the name is taken meanwhile
    const ExportResult closed = CloseExportFile(*file);
    file.reset();
    EXPECT_FALSE(closed.ok);
    EXPECT_EQ(closed.reason.toStdString(), Reason(EISDIR));
    EXPECT_EQ(Entries(folder.Path()), QStringList({"Varenta.xls"}));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// Through links, the file that the path names is replaced, found as the system follows the links:
// a ".." after a link leads out of the folder the link names, not back out of the link's own. The
// links stay links, a file that only looks like the target keeps its bytes, and the new file has
// the replaced one's permission bits.
TEST(ExportTarget, ReplacesTheFileThatThePathNamesThroughLinks)
{
    struct Link {
        const char* at;
        const char* target;
    };
    struct Case {
        const char* what;
        const char* folder;  // made first, or nullptr
        std::vector<Link> links;
        const char* path;                 // exported to
        const char* replaced;             // where the export ends up
        bool fresh;                       // nothing is there before
        std::vector<const char*> others;  // files that only look like the target
    };
    const Case cases[] = {
        {"a link to a file in another folder", nullptr, {{"link.xls", "data/real.xls"}}, "link.xls", "data/real.xls",
         false, {}},
        {"a link to a link", nullptr, {{"link.xls", "middle.xls"}, {"middle.xls", "data/real.xls"}}, "link.xls",
         "data/real.xls", false, {}},
        {"\"..\" after a link to a folder", "b/c", {{"a/link", "../b/c"}}, "a/link/../x.xls", "b/x.xls", false,
         {"a/x.xls"}},
        {"a link whose target climbs out of a linked folder", "deep/inner",
         {{"sub", "deep/inner"}, {"lnk.xls", "sub/../real.xls"}}, "lnk.xls", "deep/real.xls", false, {"real.xls"}},
        {"a link to a file that is not there yet", "data", {{"new.xls", "data/new.xls"}}, "new.xls", "data/new.xls",
         true, {}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const auto at = [&](const char* relative) { return folder.Path(QString::fromUtf8(relative)); };
        if (c.folder)
            folder.Folder(QString::fromUtf8(c.folder));
        if (!c.fresh) {
            folder.File(QString::fromUtf8(c.replaced), "old");
            ASSERT_EQ(::chmod(Native(at(c.replaced)).constData(), 0640), 0);
        }
        for (const char* other : c.others) {
            folder.File(QString::fromUtf8(other), "other");
            ASSERT_EQ(::chmod(Native(at(other)).constData(), 0600), 0);
        }
        for (const Link& link : c.links)
            folder.Link(QString::fromUtf8(link.target), QString::fromUtf8(link.at));

        const ExportResult result = Export(at(c.path), kRow);
        EXPECT_TRUE(result.ok) << c.what << ": " << result.reason.toStdString();
        EXPECT_EQ(FileBytes(at(c.replaced)).toStdString(), kRow.toStdString()) << c.what;
        if (!c.fresh) {
            EXPECT_EQ(ModeOf(at(c.replaced)), mode_t(0640)) << c.what;
        }
        for (const char* other : c.others) {
            EXPECT_EQ(FileBytes(at(other)).toStdString(), "other") << c.what << ": " << other;
            EXPECT_EQ(ModeOf(at(other)), mode_t(0600)) << c.what << ": " << other;
        }
        for (const Link& link : c.links)
            EXPECT_EQ(LinkText(at(link.at)), link.target) << c.what;
        EXPECT_EQ(NewFilesLeft(folder.Path()), QStringList()) << c.what;
    }
}

// A device is written in place: one that takes everything, and one that is always full.
TEST(ExportTarget, WritesADeviceInPlace)
{
    for (const char* device : {"/dev/null", "/dev/full"}) {
        if (!QFile::exists(QString::fromLatin1(device)))
            GTEST_SKIP() << "no " << device << " here";
    }
    EXPECT_TRUE(Export(QStringLiteral("/dev/null"), kRow.repeated(5000)).ok);
    const ExportResult full = Export(QStringLiteral("/dev/full"), kRow);
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.reason.toStdString(), Reason(ENOSPC));
}

// A pipe that nobody reads, named or reached through a link, fails at once with the system's
// reason, and stays a pipe.
TEST(ExportTarget, APipeThatNobodyReadsFailsAtOnce)
{
    TempFolder folder;
    const QString pipe = folder.Path(QStringLiteral("pipe.xls"));
    ASSERT_EQ(::mkfifo(Native(pipe).constData(), 0600), 0);
    const QString link = folder.Link(pipe, QStringLiteral("link.xls"));
    for (const QString& path : {pipe, link}) {
        const ExportResult result = Export(path, kRow);
        EXPECT_FALSE(result.ok) << path.toStdString();
        EXPECT_EQ(result.reason.toStdString(), Reason(ENXIO)) << path.toStdString();
    }
    EXPECT_TRUE(IsPipe(pipe));
    EXPECT_EQ(Entries(folder.Path()), QStringList({"link.xls", "pipe.xls"}));
}

// A reader that takes everything gets every byte, also far more than the pipe holds at once.
TEST(ExportTarget, APipeThatIsReadGetsEveryByte)
{
    TempFolder folder;
    const QString pipe = folder.Path(QStringLiteral("pipe.xls"));
    ASSERT_EQ(::mkfifo(Native(pipe).constData(), 0600), 0);
    const QByteArray bytes = kRow.repeated(20000);
    for (const QByteArray& sent : {kRow, bytes}) {
        PipeReader reader(pipe);
        ASSERT_TRUE(reader.IsOpen());
        const ExportResult result = Export(pipe, sent);
        EXPECT_TRUE(result.ok) << result.reason.toStdString();
        EXPECT_TRUE(reader.Stop() == sent) << sent.size();
    }
    EXPECT_TRUE(IsPipe(pipe));
    EXPECT_EQ(Entries(folder.Path()), QStringList({"pipe.xls"}));
}

// A pipe that has no name, reached through the links the system makes for open files (as
// /dev/stdout is), gets the bytes: such a link is followed by the system, not by its text.
TEST(ExportTarget, APipeWithoutANameIsWrittenThroughTheSystemsLink)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const UniqueFd reader(ends[0]);
    const UniqueFd writer(ends[1]);
    const ExportResult result = Export(QStringLiteral("/proc/self/fd/%1").arg(writer.Get()), kRow);
    EXPECT_TRUE(result.ok) << result.reason.toStdString();
    char got[100];
    EXPECT_EQ(QByteArray(got, std::max<ssize_t>(0, ::read(reader.Get(), got, sizeof got))), kRow);
}

// A reader that stops reading ends the export with a message once the pipe has taken nothing for
// the whole bound; a reader that goes away ends it with the system's reason, and the program goes
// on. Either way a second export works.
TEST(ExportTarget, APipeThatStopsTakingBytesEndsTheExport)
{
    TempFolder folder;
    const QString pipe = folder.Path(QStringLiteral("pipe.xls"));
    ASSERT_EQ(::mkfifo(Native(pipe).constData(), 0600), 0);
    const QByteArray bytes = kRow.repeated(20000);
    {
        PipeReader reader(pipe);
        reader.StopReading();
        const ExportResult result = Export(pipe, bytes, 200ms);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason.toStdString(), "the file took no data for 0.2 seconds");
    }
    {
        PipeReader reader(pipe);
        const std::unique_ptr<QIODevice> file = Open(pipe);
        ASSERT_NE(file, nullptr);
        reader.Stop();
        EXPECT_EQ(file->write(bytes), -1);
        EXPECT_EQ(file->errorString().toStdString(), Reason(EPIPE));
    }
    const QString file = folder.Path(QStringLiteral("again.xls"));
    EXPECT_TRUE(Export(file, kRow).ok);
    EXPECT_EQ(FileBytes(file), kRow);
}

// A folder that takes no new file leaves no safe way to replace a file in it: writing the old file
// in place would leave it half-written when the export fails. The export is refused, and the old
// file keeps every byte. So is a file that the user may not write. The export runs as an ordinary
// user: the administrator may write anywhere.
TEST(ExportTarget, RefusedTargetsKeepTheOldFile)
{
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
        off_t room;  // -1: no limit
        int rows;
        bool folderMessage;  // else "Permission denied"
    };
    const Case cases[] = {
        {"a folder that takes no new file, an export that fits", 0555, 0666, -1, 1, true},
        {"a folder that takes no new file, a drive that fills", 0555, 0666, 65536, 3000, true},
        {"a file the user may not write", 0777, 0444, -1, 1, false},
    };
    const QByteArray old(30000, 'o');
    for (const Case& c : cases) {
        const OrdinaryUserFolder folder;
        const QString inner = folder.Folder(QStringLiteral("ro"));
        const QString path = folder.File(QStringLiteral("ro/old.xls"), old);
        ASSERT_EQ(::chmod(Native(path).constData(), c.fileMode), 0);
        ASSERT_EQ(::chmod(Native(inner).constData(), c.folderMode), 0);
        const QByteArray bytes = kRow.repeated(c.rows);
        const QByteArray reason = AsOrdinaryUser([&] {
            std::optional<FileSizeLimit> drive;
            if (c.room >= 0)
                drive.emplace(c.room);
            const ExportResult result = Export(path, bytes);
            return result.ok ? QByteArray("<exported>") : result.reason.toUtf8();
        });
        ASSERT_EQ(::chmod(Native(inner).constData(), 0755), 0);
        const QString expected = c.folderMessage
                                     ? QStringLiteral("no new file may be made in the folder %1").arg(inner)
                                     : QString::fromStdString(Reason(EACCES));
        EXPECT_EQ(reason.toStdString(), expected.toStdString()) << c.what;
        EXPECT_TRUE(FileBytes(path) == old) << c.what;
        EXPECT_EQ(Entries(inner), QStringList({"old.xls"})) << c.what;
    }
}
