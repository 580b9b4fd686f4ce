/*
 * Wraps a QTemporaryDir named varenta-test-XXXXXX under a chosen parent. It builds files, folders
 * and links inside it by relative path, creating any missing parent folders first, and removes the
 * whole tree with std::filesystem when it goes. FolderOnAnotherFileSystem makes a separate
 * temporary folder in /dev/shm and keeps it only when its device differs from that of the given
 * folder.
 */
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

TempFolder::TempFolder() : TempFolder(QDir::tempPath()) {}

// QTemporaryDir replaces XXXXXX with a unique suffix. A failed creation throws, so no object
// exists without its folder.
TempFolder::TempFolder(const QString& parent) : dir_(parent + QStringLiteral("/varenta-test-XXXXXX"))
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder()
{
    // By bytes: Qt's own removal goes through text and misses names that are not valid UTF-8.
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(QFile::encodeName(dir_.path()).toStdString(), error);
}

QString TempFolder::Path(const QString& relative) const
{
    // An empty relative path stands for the folder itself.
    return relative.isEmpty() ? dir_.path() : dir_.filePath(relative);
}

QString TempFolder::File(const QString& relative, const QByteArray& bytes) const
{
    const QString path = Path(relative);
    // The result of mkpath is not checked here: a missing parent folder shows up as the open below
    // failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

QString TempFolder::Folder(const QString& relative) const
{
    const QString path = Path(relative);
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot make " + path.toStdString());
    return path;
}

QString TempFolder::Link(const QString& target, const QString& relative) const
{
    const QString path = Path(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFile::link(target, path))
        throw std::runtime_error("cannot link " + path.toStdString());
    return path;
}

std::unique_ptr<QTemporaryDir> FolderOnAnotherFileSystem(const QString& folder)
{
    auto memory = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/varenta-test-XXXXXX"));
    struct stat here {}, there {};
    // Equal st_dev values mean the same file system, which returns nullptr, as does a failed
    // creation or stat. The discarded QTemporaryDir then removes its folder.
    if (!memory->isValid() || ::stat(QFile::encodeName(folder).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(memory->path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        return nullptr;
    return memory;
}
