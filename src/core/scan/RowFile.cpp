#include "RowFile.h"

#include <QDir>
#include <QFile>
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
    // Not through QString: a path that is not valid UTF-8 would not come back from it.
    struct stat st {};
    return ::stat(NativePath(row).constData(), &st) == 0;
}

QUrl Url(const ResultRow& row)
{
    if (row.nativePath.isEmpty())
        return QUrl::fromLocalFile(QDir(row.filepath).filePath(row.name));
    return QUrl::fromEncoded("file://" + row.nativePath.toPercentEncoding("/"), QUrl::StrictMode);
}

}  // namespace RowFile
