#include "PackageDownload.h"

#include "PackageSignature.h"
#include "TextRules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PackageDownload {

namespace {

const QString kFolderPrefix = QStringLiteral("varenta-update-");
// The file that marks a download folder as the program's own.
constexpr const char* kMarker = ".varenta-download";

// The folder at `path` opened, when it is the user's own and no link; nothing otherwise.
UniqueFd OpenOwnFolder(const QByteArray& path)
{
    UniqueFd folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!folder.IsOpen() || ::fstat(folder.Get(), &opened) != 0 || opened.st_uid != ::geteuid())
        return {};
    return folder;
}

// A download folder is in use while its open folder holds an flock. The system releases the lock
// when its holder ends in any way, a kill included, so a folder that can be locked is in no
// running copy's use.
bool Lock(const UniqueFd& folder)
{
    return ::flock(folder.Get(), LOCK_EX | LOCK_NB) == 0;
}

// True when `path` still names the open folder: another copy may have removed it (and something
// else may have taken the name) between its opening and its locking here.
bool StillNamed(const UniqueFd& folder, const QByteArray& path)
{
    struct stat opened {}, named {};
    return ::fstat(folder.Get(), &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

bool Mark(const UniqueFd& folder)
{
    return UniqueFd(::openat(folder.Get(), kMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)).IsOpen();
}

bool IsMarked(const UniqueFd& folder)
{
    struct stat marker {};
    return ::fstatat(folder.Get(), kMarker, &marker, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(marker.st_mode);
}

}  // namespace

Folder::Folder(const QString& parent)
{
    // Locked before it is marked: another copy's start-up leaves an unmarked folder alone, and
    // never finds this one marked and unlocked. (A kill between the making and the marking leaves
    // an empty folder, which stays as everything unmarked does.)
    QByteArray path = QFile::encodeName(parent + QLatin1Char('/') + kFolderPrefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(path.data()))
        return;
    UniqueFd folder = OpenOwnFolder(path);
    if (!folder.IsOpen())
        return;
    // A file system without locks still takes the download, unguarded from other copies.
    if ((!Lock(folder) && errno == EWOULDBLOCK) || !Mark(folder)) {
        ::rmdir(path.constData());  // still empty: nothing but this object made it
        return;
    }
    folder_ = std::move(folder);
    path_ = QFile::decodeName(path);
}

Folder::~Folder()
{
    // Removed while still locked, so that no other copy takes it meanwhile.
    if (IsValid())
        QDir(path_).removeRecursively();
}

QString Folder::FilePath(const QString& name) const
{
    return path_ + QLatin1Char('/') + name;
}

void RemoveLeftoverFolders(const QString& parent)
{
    static const QRegularExpression name(QStringLiteral("^") + kFolderPrefix + QStringLiteral("[A-Za-z0-9]{6}$"));
    QDirIterator entries(parent, {kFolderPrefix + QStringLiteral("??????")},
                         QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (!name.match(entries.fileName()).hasMatch())
            continue;
        // Held locked while it goes, as its own copy removes it. The mark is looked at first: a
        // folder being made is locked before it is marked, and is never locked here.
        const QByteArray native = QFile::encodeName(path);
        const UniqueFd folder = OpenOwnFolder(native);
        if (folder.IsOpen() && IsMarked(folder) && Lock(folder) && StillNamed(folder, native))
            QDir(path).removeRecursively();
    }
}

HttpRequest Request(const QString& address, qint64 sizeLimit)
{
    HttpRequest request = HttpRequest::FromAddress(address);
    request.keptBody = 0;
    request.bodyLimit = sizeLimit;
    request.endAtAnnouncedLength = true;
    return request;
}

QString FileName(const QString& address)
{
    const QString name = address.section(QLatin1Char('/'), -1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

std::int32_t Progress(qint64 received, qint64 announced)
{
    if (announced <= 0)
        return 0;
    return std::min(ToInt32(static_cast<double>(received) / static_cast<double>(announced) * 100.0), 100);
}

bool Accepts(const HttpResponse& response, const QString& file, const QString& signature)
{
    if (response.status != 200 || response.outcome == HttpResponse::Outcome::TooLong)
        return false;
    if (response.announced >= 0 && response.received != response.announced)
        return false;
    return PackageSignature::Verify(file, signature);
}

}  // namespace PackageDownload
