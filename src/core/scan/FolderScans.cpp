#include "FolderScans.h"

#include "FolderLister.h"
#include "TypeTests.h"

#include <QDir>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unordered_set>
#include <vector>

namespace FolderScans {

namespace {

QByteArray JoinBytes(const QByteArray& folder, const std::string& name)
{
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    path.append(name.data(), static_cast<qsizetype>(name.size()));
    return path;
}

bool IsValidUtf8(const std::string& name)
{
    return QByteArrayView(name.data(), static_cast<qsizetype>(name.size())).isValidUtf8();
}

// The bytes of a child's path when its text cannot give them back: when the folder's own path
// could not (folderBytes not empty) or the name is not valid UTF-8. Empty otherwise.
QByteArray ChildBytes(const QString& folderPath, const QByteArray& folderBytes, const std::string& name)
{
    if (folderBytes.isEmpty() && IsValidUtf8(name))
        return {};
    return JoinBytes(folderBytes.isEmpty() ? folderPath.toUtf8() : folderBytes, name);
}

// The texts that rows share, in static storage: copying or dropping them costs nothing on any
// thread, and a million rows do not each hold a copy of their own.
QString PageCountText(std::int32_t pages)
{
    constexpr int kShared = 1000;  // nearly every document has fewer pages
    if (pages < 1)
        return QStringLiteral("0");
    if (pages >= kShared)
        return QString::number(pages);
    static const auto digits = [] {
        std::array<std::array<char16_t, 3>, kShared> table{};
        for (int n = 1; n < kShared; ++n) {
            const std::string text = std::to_string(n);
            for (size_t k = 0; k < text.size(); ++k)
                table[static_cast<size_t>(n)][k] = static_cast<char16_t>(text[k]);
        }
        return table;
    }();
    const qsizetype length = pages < 10 ? 1 : pages < 100 ? 2 : 3;
    return QString::fromRawData(reinterpret_cast<const QChar*>(digits[static_cast<size_t>(pages)].data()), length);
}

QString TypeText(std::string_view type)
{
    if (type == "tif")
        return QStringLiteral("tif");
    if (type == "tiff")
        return QStringLiteral("tiff");
    if (type == "TIF")
        return QStringLiteral("TIF");
    if (type == "TIFF")
        return QStringLiteral("TIFF");
    return QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
}

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
    size_t operator()(const FolderId& id) const noexcept
    {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 1000003u ^
                                          static_cast<std::uint64_t>(id.device));
    }
};

// The identity the open has just fetched: on a network drive, asking the server again would cost
// one more round trip for every folder.
bool IdOf(int fd, FolderId& id)
{
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &st) != 0)
        return false;
    id = {makedev(st.stx_dev_major, st.stx_dev_minor), static_cast<ino_t>(st.stx_ino)};
    return true;
}

bool OpenFolderAt(int parentFd, const std::string& name, UniqueFd& fd, FolderId& id)
{
    fd.Reset(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen() || !IdOf(fd.Get(), id)) {
        fd.Reset();
        return false;
    }
    return true;
}

// One folder on the path from the chosen folder to the one being walked.
struct Frame {
    ScanFolderRef folder;  // open, or let go (deep levels) until the walk comes back to it
    std::string name;      // its name in the parent folder, to open it again
    QString path;          // built when the folder first yields a row (always, for the chosen one)
    QByteArray pathBytes;  // built with path: its bytes when the text cannot give them back, else empty
    FolderId id{};
    std::vector<FolderEntry> entries;
    size_t next = 0;
};

// Folders near the top keep their descriptor; deeper ones keep one every few levels and are
// opened again from the nearest open one when the walk comes back to them. This bounds the open
// descriptors on very deep trees while paths longer than the system allows still work.
constexpr size_t kAlwaysOpenDepth = 128;
constexpr size_t kCheckpointEvery = 32;

bool KeepsOpen(size_t depth)
{
    return depth < kAlwaysOpenDepth || depth % kCheckpointEvery == 0;
}

// Makes sure stack[index] is open; false when its folder is gone or replaced.
bool EnsureOpen(std::vector<Frame>& stack, size_t index, ScanEngine::Walker& out)
{
    if (stack[index].folder)
        return true;
    size_t open = index;
    while (!stack[open].folder)
        --open;  // the chosen folder's frame is always open
    for (size_t k = open + 1; k <= index; ++k) {
        UniqueFd fd;
        FolderId id;
        if (!OpenFolderAt(stack[k - 1].folder->Fd(), stack[k].name, fd, id) || !(id == stack[k].id))
            return false;
        stack[k].folder = out.Hold(std::move(fd));
    }
    for (size_t k = open + 1; k < index; ++k) {
        if (!KeepsOpen(k))
            out.LetGo(stack[k].folder);
    }
    return true;
}

// The absolute path of stack[index] (and its bytes, see Frame), built from the nearest folder
// above it that has one, and kept: each folder's path is built once, and only for folders that
// yield rows.
const Frame& PathOf(std::vector<Frame>& stack, size_t index)
{
    if (!stack[index].path.isNull())
        return stack[index];
    size_t known = index;
    while (stack[known].path.isNull())
        --known;
    QString path = stack[known].path;
    QByteArray bytes = stack[known].pathBytes;
    for (size_t k = known + 1; k <= index; ++k) {
        const std::string& name = stack[k].name;
        bytes = ChildBytes(path, bytes, name);
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    stack[index].path = std::move(path);
    stack[index].pathBytes = std::move(bytes);
    return stack[index];
}

// The item for an entry that the walk meets. A counted regular file goes to the workers with its
// open folder; anything else that is counted (a folder, a device, a broken link) cannot be a TIFF
// file and gets its row of 0 at once, without being opened.
template <typename PathGetter>
ScanEngine::Item Entry(FolderEntry&& entry, bool counted, const ScanFolderRef& folder, const PathGetter& folderPath)
{
    ScanEngine::Item item;
    item.counted = counted;
    if (counted) {
        const auto [path, bytes] = folderPath();
        if (entry.regular) {
            item.folder = folder;
            item.folderPath = path;
            item.folderBytes = bytes;
        } else {
            item.row = MakeRow(entry.name, 0, path, bytes);
        }
    }
    item.name = std::move(entry.name);
    return item;
}

void WalkTree(ChosenFolder chosen, ScanEngine::Walker& out)
{
    const FolderLister::ListingStopped stopped = [&out] { return out.Stopping(); };
    std::vector<Frame> stack;
    // The folders on the stack, the path from the chosen folder down to the current one. A folder
    // is entered unless it is one of them: a link back up the tree ends, while a folder that a link
    // elsewhere leads to is scanned under the link's path as well as under its own.
    std::unordered_set<FolderId, FolderIdHash> onPath;
    // The folders entered through a link, each only once in a scan: folders that link to one
    // another would otherwise be walked once for every path through their links, which grows
    // with the factorial of their number. A folder's own path is always walked.
    std::unordered_set<FolderId, FolderIdHash> enteredThroughLink;

    Frame root;
    if (!IdOf(chosen.fd.Get(), root.id))
        return;
    root.path = chosen.path;
    root.folder = out.Hold(std::move(chosen.fd));
    FolderLister::List(root.folder->Fd(), root.entries, stopped);
    onPath.insert(root.id);
    stack.push_back(std::move(root));

    while (!stack.empty()) {
        const size_t depth = stack.size() - 1;
        Frame& frame = stack.back();
        if (frame.next >= frame.entries.size()) {
            out.LetGo(frame.folder);
            onPath.erase(frame.id);
            stack.pop_back();
            continue;
        }
        if (out.Stopping())
            return;
        FolderEntry& entry = frame.entries[frame.next++];
        if (!entry.visible)
            continue;
        if (!EnsureOpen(stack, depth, out)) {
            frame.next = frame.entries.size();  // the folder went away under the walk
            continue;
        }
        if (entry.isFolder) {
            if (!out.WaitForFolderRoom())
                return;
            UniqueFd fd;
            FolderId id;
            if (!OpenFolderAt(frame.folder->Fd(), entry.name, fd, id) || onPath.contains(id))
                continue;
            if (entry.isLink && !enteredThroughLink.insert(id).second)
                continue;
            Frame child;
            child.folder = out.Hold(std::move(fd));
            child.name = std::move(entry.name);
            child.id = id;
            FolderLister::List(child.folder->Fd(), child.entries, stopped);
            if (!KeepsOpen(depth))
                out.LetGo(frame.folder);
            onPath.insert(id);
            stack.push_back(std::move(child));  // frame is not used after this
            continue;
        }
        const bool counted = PassesTreeScanTest(TypeOf(entry.name));
        ScanEngine::Item item = Entry(std::move(entry), counted, frame.folder, [&stack, depth] {
            const Frame& known = PathOf(stack, depth);
            return std::pair(known.path, known.pathBytes);
        });
        item.examined = true;
        if (!out.Add(std::move(item)))
            return;
    }
}

void WalkSingleFolder(ChosenFolder chosen, ScanEngine::Walker& out)
{
    std::vector<FolderEntry> entries;
    FolderLister::List(chosen.fd.Get(), entries, [&out] { return out.Stopping(); });
    ScanFolderRef folder = out.Hold(std::move(chosen.fd));
    for (FolderEntry& entry : entries) {
        if (out.Stopping())
            return;
        if (!PassesSingleFolderTest(TypeOf(entry.name), entry.visible))
            continue;
        // A folder that passes gets a row too; it is not a TIFF file, so it counts 0.
        if (!out.Add(Entry(std::move(entry), true, folder, [&chosen] { return std::pair(chosen.path, QByteArray()); })))
            return;
    }
    out.LetGo(folder);
}

// Runs a scan and hands its items to the sink on this thread, in walk order, checking the stop
// flag before each entry.
ScanEnd Drive(ChosenFolder folder, ScanEngine::Walk (*walk)(ChosenFolder), ScanSink& sink,
              const std::atomic<bool>& stop, const ScanOptions& options)
{
    if (!folder.fd.IsOpen())
        return ScanEnd::Completed;  // nothing to list: nothing added
    struct Wake {
        std::mutex mutex;
        std::condition_variable ready;
        bool notified = false;
    };
    auto wake = std::make_shared<Wake>();
    const ScanOptions chosen = OptionsFor(folder, options);
    ScanEngine engine(walk(std::move(folder)), chosen, [wake] {
        std::lock_guard lock(wake->mutex);
        wake->notified = true;
        wake->ready.notify_one();
    });
    std::vector<ScanEngine::Item> items;
    const auto stopped = [&engine] {
        std::vector<ScanEngine::Item> dropped;
        engine.Stop(dropped);
        return ScanEnd::Stopped;
    };
    for (;;) {
        if (stop.load())
            return stopped();
        items.clear();
        const ScanEngine::Progress progress = engine.Take(items);
        for (ScanEngine::Item& item : items) {
            if (stop.load())
                return stopped();
            if (item.examined)
                sink.FileExamined(item.name);
            if (item.counted)
                sink.RowFound(std::move(item.row));
        }
        if (progress == ScanEngine::Progress::Finished)
            return ScanEnd::Completed;
        if (progress == ScanEngine::Progress::Failed)
            std::rethrow_exception(engine.Error());
        // Take in batches, as the window does, rather than waking for every entry; the stop flag
        // may be set from another thread, so look at it now and then.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::unique_lock lock(wake->mutex);
        wake->ready.wait_for(lock, std::chrono::milliseconds(10), [&wake] { return wake->notified; });
        wake->notified = false;
    }
}

}  // namespace

ResultRow MakeRow(const std::string& name, std::int32_t pages, const QString& folderPath, const QByteArray& folderBytes)
{
    const ItemType type = TypeOf(name);
    ResultRow row;
    row.name = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    row.pagecount = PageCountText(pages);
    row.filepath = folderPath;  // shared by every row of the folder
    row.filetype = TypeText(type.type);
    row.nativePath = ChildBytes(folderPath, folderBytes, name);
    return row;
}

QString AbsolutePath(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

ChosenFolder OpenChosenFolder(const QString& folder)
{
    ChosenFolder chosen;
    chosen.path = AbsolutePath(folder);
    chosen.fd.Reset(::open(chosen.path.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!chosen.fd.IsOpen())
        chosen.error = errno;
    return chosen;
}

ScanEngine::Walk TreeWalk(ChosenFolder folder)
{
    auto held = std::make_shared<ChosenFolder>(std::move(folder));
    return [held](ScanEngine::Walker& out) { WalkTree(std::move(*held), out); };
}

ScanEngine::Walk SingleFolderWalk(ChosenFolder folder)
{
    auto held = std::make_shared<ChosenFolder>(std::move(folder));
    return [held](ScanEngine::Walker& out) { WalkSingleFolder(std::move(*held), out); };
}

ScanOptions OptionsFor(const ChosenFolder& folder, ScanOptions options)
{
    if (options.workers <= 0)
        options.workers = ScanEngine::WorkersFor(folder.fd.Get());
    return options;
}

ScanEnd ScanTree(const QString& folder, ScanSink& sink, const std::atomic<bool>& stop)
{
    return RunTreeScan(folder, sink, stop, {});
}

ScanEnd ScanSingleFolder(const QString& folder, ScanSink& sink, const std::atomic<bool>& stop)
{
    return RunSingleFolderScan(folder, sink, stop, {});
}

ScanEnd RunTreeScan(const QString& folder, ScanSink& sink, const std::atomic<bool>& stop, const ScanOptions& options)
{
    return Drive(OpenChosenFolder(folder), &TreeWalk, sink, stop, options);
}

ScanEnd RunSingleFolderScan(const QString& folder, ScanSink& sink, const std::atomic<bool>& stop,
                            const ScanOptions& options)
{
    return Drive(OpenChosenFolder(folder), &SingleFolderWalk, sink, stop, options);
}

}  // namespace FolderScans
