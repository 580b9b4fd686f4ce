/*
 * Probes paths with lstat and lchown, so a symbolic link is examined itself rather than what it
 * names.
 */
#include "FileProbes.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    // Keeps the permission, setuid, setgid and sticky bits; a failed lstat gives 0, which
    // IsOwnerOnly avoids misreading by checking existence first.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool IsOwnerOnly(const QString& path)
{
    return ItemExists(path) && (ModeOf(path) & 077) == 0;
}

bool ItemExists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool GiveToAnotherUser(const QString& path)
{
    // "nobody", unless the tests run as nobody.
    constexpr uid_t kNobody = 65534;
    const uid_t other = ::geteuid() == kNobody ? kNobody - 1 : kNobody;
    // Fails without privilege, since an unprivileged user may not change an item's owner.
    return ::lchown(QFile::encodeName(path).constData(), other, other) == 0;
}
