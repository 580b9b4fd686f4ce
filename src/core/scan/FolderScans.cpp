#include "FolderScans.h"

#include "FolderLister.h"
#include "TiffPageCounter.h"
#include "TypeTests.h"
#include "UniqueFd.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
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

// The bytes of a child's path when its text cannot give them back: when the folder's own path
// could not (folderBytes not empty) or the name is not valid UTF-8. Empty otherwise.
QByteArray ChildBytes(const QString& folderPath, const QByteArray& folderBytes, const std::string& name)
{
    if (folderBytes.isEmpty() && QByteArrayView(name.data(), static_cast<qsizetype>(name.size())).isValidUtf8())
        return {};
    return JoinBytes(folderBytes.isEmpty() ? folderPath.toUtf8() : folderBytes, name);
}

// folderBytes: the folder's path in bytes when its text cannot give them back, else empty.
ResultRow MakeRow(const std::string& name, const ItemType& type, std::int32_t pages, const QString& folderPath,
                  const QByteArray& folderBytes = {})
{
    ResultRow row;
    row.name = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    row.pagecount = pages < 1 ? QStringLiteral("0") : QString::number(pages);
    row.filepath = folderPath;  // shared by every row of the folder
    row.filetype = QString::fromUtf8(type.type.data(), static_cast<qsizetype>(type.type.size()));
    row.nativePath = ChildBytes(folderPath, folderBytes, name);
    return row;
}

QString ChildPath(const QString& parent, const std::string& name)
{
    QString path = parent;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    return path;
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

// One folder on the path from the chosen folder to the one being walked.
struct Frame {
    UniqueFd fd;
    std::string name;  // its name in the parent folder, to open it again
    QString path;
    QByteArray pathBytes;  // the path's bytes when the text cannot give them back, else empty
    FolderId id{};
    std::vector<FolderEntry> entries;
    size_t next = 0;
};

// Folders near the top keep their descriptor open; deeper ones keep one every few levels and are
// opened again from the nearest open one when the walk comes back to them. This bounds the open
// descriptors on very deep trees while paths longer than the system allows still work.
constexpr size_t kAlwaysOpenDepth = 128;
constexpr size_t kCheckpointEvery = 32;

bool KeepsOpen(size_t depth)
{
    return depth < kAlwaysOpenDepth || depth % kCheckpointEvery == 0;
}

bool OpenFolderAt(int parentFd, const std::string& name, UniqueFd& fd, FolderId& id)
{
    fd.Reset(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0) {
        fd.Reset();
        return false;
    }
    id = {st.st_dev, st.st_ino};
    return true;
}

// Makes sure stack[index] has an open descriptor; false when its folder is gone or replaced.
bool EnsureOpen(std::vector<Frame>& stack, size_t index)
{
    if (stack[index].fd.IsOpen())
        return true;
    size_t open = index;
    while (!stack[open].fd.IsOpen())
        --open;  // the chosen folder's frame is always open
    for (size_t k = open + 1; k <= index; ++k) {
        FolderId id;
        if (!OpenFolderAt(stack[k - 1].fd.Get(), stack[k].name, stack[k].fd, id) || !(id == stack[k].id))
            return false;
    }
    for (size_t k = open + 1; k < index; ++k) {
        if (!KeepsOpen(k))
            stack[k].fd.Reset();
    }
    return true;
}

}  // namespace

QString AbsolutePath(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

ScanEnd loadfolder(const QString& folder, ScanSink& sink, const std::atomic<bool>& stop)
{
    std::vector<Frame> stack;
    std::unordered_set<FolderId, FolderIdHash> entered;

    Frame root;
    root.path = AbsolutePath(folder);
    if (!OpenFolderAt(AT_FDCWD, root.path.toStdString(), root.fd, root.id))
        return ScanEnd::Completed;  // nothing to list: nothing added
    FolderLister::List(root.fd.Get(), root.entries);
    entered.insert(root.id);
    stack.push_back(std::move(root));

    while (!stack.empty()) {
        const size_t depth = stack.size() - 1;
        Frame& frame = stack.back();
        if (frame.next >= frame.entries.size()) {
            stack.pop_back();
            continue;
        }
        if (stop.load(std::memory_order_relaxed))
            return ScanEnd::Stopped;
        const FolderEntry& entry = frame.entries[frame.next++];
        if (!entry.visible)
            continue;
        if (!EnsureOpen(stack, depth)) {
            frame.next = frame.entries.size();  // the folder went away under the walk
            continue;
        }
        if (entry.isFolder) {
            Frame child;
            if (!OpenFolderAt(frame.fd.Get(), entry.name, child.fd, child.id) || !entered.insert(child.id).second)
                continue;
            child.name = entry.name;
            child.path = ChildPath(frame.path, entry.name);
            child.pathBytes = ChildBytes(frame.path, frame.pathBytes, entry.name);
            FolderLister::List(child.fd.Get(), child.entries);
            if (!KeepsOpen(depth))
                frame.fd.Reset();
            stack.push_back(std::move(child));  // frame is not used after this
            continue;
        }
        sink.FileExamined(entry.name);
        const ItemType type = TypeOf(entry.name);
        if (PassesTreeScanTest(type)) {
            const std::int32_t pages = TiffPageCounter::CountPagesAt(frame.fd.Get(), entry.name.c_str());
            sink.RowFound(MakeRow(entry.name, type, pages, frame.path, frame.pathBytes));
        }
    }
    return ScanEnd::Completed;
}

ScanEnd ScanSingleFolder(const QString& folder, ScanSink& sink, const std::atomic<bool>& stop)
{
    const QString path = AbsolutePath(folder);
    UniqueFd fd(::open(path.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<FolderEntry> entries;
    if (fd.IsOpen())
        FolderLister::List(fd.Get(), entries);
    for (const FolderEntry& entry : entries) {
        if (stop.load(std::memory_order_relaxed))
            return ScanEnd::Stopped;
        const ItemType type = TypeOf(entry.name);
        if (!PassesSingleFolderTest(type, entry.visible))
            continue;
        // A folder that passes gets a row too; it does not open as a TIFF file, so it counts 0.
        const std::int32_t pages = TiffPageCounter::CountPagesAt(fd.Get(), entry.name.c_str());
        sink.RowFound(MakeRow(entry.name, type, pages, path));
    }
    return ScanEnd::Completed;
}

}  // namespace FolderScans
