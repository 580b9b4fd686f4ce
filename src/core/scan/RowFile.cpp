#include "RowFile.h"

#include "UniqueFd.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>

namespace RowFile {

namespace {
// The file's path as the file system spells it.
QByteArray NativePath(const ResultRow& row)
{
    if (!row.nativePath.isEmpty())
        return row.nativePath;
    return QFile::encodeName(QDir(row.filepath).filePath(row.name));
}
}  // namespace

bool Exists(const ResultRow& row)
{
    // Not through QString: a path that is not valid UTF-8 would not come back from it. Folder by
    // folder, each name looked up in the last folder: a path longer than the system takes in one
    // call (a deep tree) is found all the same.
    const QByteArray path = NativePath(row);
    if (path.isEmpty())
        return false;
    UniqueFd folder(::open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    qsizetype start = 0;
    for (qsizetype slash; folder.IsOpen() && (slash = path.indexOf('/', start)) >= 0; start = slash + 1) {
        if (slash > start)
            folder = UniqueFd(::openat(folder.Get(), path.mid(start, slash - start).constData(),
                                       O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    const QByteArray name = start < path.size() ? path.mid(start) : QByteArrayLiteral(".");
    struct stat st {};
    return folder.IsOpen() && ::fstatat(folder.Get(), name.constData(), &st, 0) == 0;
}

QUrl Url(const ResultRow& row)
{
    if (row.nativePath.isEmpty())
        return QUrl::fromLocalFile(QDir(row.filepath).filePath(row.name));
    return QUrl::fromEncoded("file://" + row.nativePath.toPercentEncoding("/"), QUrl::StrictMode);
}

}  // namespace RowFile
