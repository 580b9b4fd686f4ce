/*
 * Implements item operations with POSIX calls on the encoded path bytes, using lstat and
 * O_NOFOLLOW so that links stay items of their own. Moves use renameat2 with RENAME_NOREPLACE. On
 * EXDEV, MoveAcrossFileSystems renames the source to a hidden tagged name beside it, copies that
 * with CopyTree, then removes it, or renames it back when the copy fails. CopyWhole removes a
 * partial copy only when CopyTree reports it created the target. MovedItemName recognises the
 * hidden names built from RandomTag.
 */
#include "FileItems.h"

#include "UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileItems {

namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Renames without replacing what may stand at `to`; 0 or the error number.
int RenameNoReplace(const QByteArray& from, const QByteArray& to)
{
    // RENAME_NOREPLACE makes the existence check and the rename one step, so an item at `to` gives
    // EEXIST rather than being overwritten.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS mean the flag is unavailable; any other error is final and returned as it
    // is.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that does not know the flag: look first, then rename.
    struct stat st {};
    // lstat, so even a broken link at `to` counts as taken.
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

const QString kMovingMark = QStringLiteral(".moving-");
// RandomTag writes a 64-bit value as hexadecimal digits, zero-padded to this length.
constexpr qsizetype kTagLength = 16;

bool WriteAll(int fd, const char* data, ssize_t size)
{
    // write may take fewer bytes than asked, so the loop continues. EINTR retries, and a zero
    // write fails rather than spinning.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool CopyFileContent(int in, int out)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!WriteAll(out, buffer.data(), got))
            return false;
    }
}

// Writes one file or folder (not what a link names) to the disk.
bool SyncPath(const char* path)
{
    // O_NOFOLLOW makes a link fail to open, so no link is synced through. O_NONBLOCK keeps a FIFO
    // at the path from blocking the open.
    UniqueFd fd(::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    return fd.IsOpen() && ::fsync(fd.Get()) == 0;
}

// Copies one item to `to`, which must not exist; `created` turns true once `to` stands, so that
// the caller knows whether a half-made copy is its own to remove.
bool CopyTree(const std::string& from, const std::string& to, bool& created)
{
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0)
        return false;
    // The times are read before copying and set on the copy last, after its content is written.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    // Only the permission bits travel: no set-user or set-group bit is made by a copy.
    const mode_t bits = st.st_mode & 0777;

    if (S_ISREG(st.st_mode)) {
        UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!in.IsOpen())
            return false;
        // O_EXCL with O_NOFOLLOW refuses any existing entry at `to`, a link included. 0600 keeps
        // the copy private until fchmod sets the source's bits.
        UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.IsOpen())
            return false;
        // This is set only after O_EXCL succeeded, so a failed open never leads the caller to
        // remove an item it did not make.
        created = true;
        if (!CopyFileContent(in.Get(), out.Get()) || ::fchmod(out.Get(), bits) != 0)
            return false;
        ::futimens(out.Get(), times);
        return ::fsync(out.Get()) == 0;
    }
    if (S_ISDIR(st.st_mode)) {
        // The folder stays 0700 while it is filled; the source's bits come after the loop, so a
        // read-only source folder can still be copied into.
        if (::mkdir(to.c_str(), 0700) != 0)
            return false;
        created = true;
        std::error_code error;
        for (std::filesystem::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
            // inner goes unread: when a child fails, CopyWhole's remove_all of the top copy clears
            // whatever the child made.
            bool inner = false;
            const std::string name = it->path().filename().string();
            if (!CopyTree(from + '/' + name, to + '/' + name, inner))
                return false;
        }
        // An iterator error means the listing stopped short, so the copy counts as incomplete.
        if (error || ::chmod(to.c_str(), bits) != 0)
            return false;
        ::utimensat(AT_FDCWD, to.c_str(), times, 0);
        return true;
    }
    if (S_ISLNK(st.st_mode)) {
        // A link's st_size is its target length. One byte more lets a target that grew since lstat
        // show up as truncation.
        std::vector<char> target(static_cast<size_t>(st.st_size) + 1);
        const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<size_t>(length) >= target.size())
            return false;
        target[static_cast<size_t>(length)] = '\0';
        if (::symlink(target.data(), to.c_str()) != 0)
            return false;
        created = true;
        ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
        return true;
    }
    return false;  // devices, pipes and sockets are not program files
}

// CopyItem on native paths.
bool CopyWhole(const std::string& from, const std::string& to)
{
    // created stays false when `to` already existed, so an existing item is never removed.
    bool created = false;
    if (CopyTree(from, to, created))
        return true;
    std::error_code ignored;
    if (created)
        std::filesystem::remove_all(to, ignored);
    return false;
}

}  // namespace

ItemKind KindOf(const QString& item)
{
    struct stat st {};
    if (item.isEmpty() || ::lstat(Native(item).constData(), &st) != 0)
        return ItemKind::Missing;
    if (S_ISLNK(st.st_mode))
        return ItemKind::Link;
    if (S_ISDIR(st.st_mode))
        return ItemKind::Folder;
    if (S_ISREG(st.st_mode))
        return ItemKind::File;
    return ItemKind::Other;
}

bool IsOwnedByUser(const QString& item)
{
    struct stat st {};
    return !item.isEmpty() && ::lstat(Native(item).constData(), &st) == 0 && st.st_uid == ::geteuid();
}

bool TakesNewItems(const QString& folder)
{
    const QByteArray path = Native(folder);
    struct stat st {};
    // stat follows links here, unlike KindOf. faccessat with AT_EACCESS checks with the effective
    // ids and also fails on a read-only file system, which the mode bits alone would not show.
    return !folder.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & S_IWUSR) != 0 && ::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

UniqueFd OpenPrivateFolder(const QString& folder)
{
    if (!folder.startsWith(QLatin1Char('/')))
        return {};
    UniqueFd fd(::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    // The checks use fstat on the descriptor, so the folder tested is the one held open. It is
    // refused when group or others may write.
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return {};
    return fd;
}

bool MoveItem(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    const int error = RenameNoReplace(Native(from), Native(to));
    // Only EXDEV leads to the copying move; any other error, EEXIST included, is a failure.
    if (error == EXDEV)
        return MoveAcrossFileSystems(from, to);
    return error == 0;
}

bool MoveAcrossFileSystems(const QString& from, const QString& to)
{
    if (KindOf(from) == ItemKind::Missing || KindOf(to) != ItemKind::Missing)
        return false;
    const QByteArray source = Native(from);
    // For /a/b/App.app the prefix is /a/b/.App.app.moving-, and a 16-digit tag follows it.
    const QString prefix = QFileInfo(from).absolutePath() + QStringLiteral("/.") + QFileInfo(from).fileName() + kMovingMark;
    // Off its name first: whatever happens next, the original is never seen half removed.
    QByteArray aside;
    // At most 17 tags are tried (attempts 0 to 16), and only EEXIST, a name clash, leads to
    // another try.
    for (int attempt = 0;; ++attempt) {
        aside = Native(prefix + RandomTag());
        const int error = RenameNoReplace(source, aside);
        if (error == 0)
            break;
        if (error != EEXIST || attempt == 16)
            return false;
    }
    if (!CopyWhole(aside.toStdString(), Native(to).toStdString())) {
        // The original goes back under its name; CopyWhole has already removed any partial copy at
        // `to`.
        RenameNoReplace(aside, source);
        return false;
    }
    // remove_all removes links themselves, never what they point to.
    std::error_code ignored;
    // Errors are ignored because the move already counts as done; a leftover keeps the name
    // MovedItemName recognises.
    std::filesystem::remove_all(aside.toStdString(), ignored);
    return true;
}

bool CopyItem(const QString& from, const QString& to)
{
    if (KindOf(from) == ItemKind::Missing || KindOf(to) != ItemKind::Missing)
        return false;
    return CopyWhole(Native(from).toStdString(), Native(to).toStdString());
}

QString MovedItemName(const QString& entry)
{
    // For ".App.app.moving-0123456789abcdef" (32 characters), mark = 32 - 16 - 8 = 8 and the name
    // is "App.app". Requiring mark ≥ 2 keeps the name non-empty.
    const qsizetype mark = entry.size() - kTagLength - kMovingMark.size();
    if (mark < 2 || !entry.startsWith(QLatin1Char('.')) || QStringView(entry).sliced(mark, kMovingMark.size()) != kMovingMark ||
        !IsRandomTag(QStringView(entry).sliced(mark + kMovingMark.size())))
        return {};
    return entry.sliced(1, mark - 1);
}

QString RandomTag()
{
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), kTagLength, 16, QLatin1Char('0'));
}

bool IsRandomTag(QStringView text)
{
    // Lower-case only, matching what RandomTag writes; upper-case digits are rejected.
    return text.size() == kTagLength &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

bool RemoveEntry(const QString& item)
{
    const QByteArray path = Native(item);
    struct stat st {};
    if (item.isEmpty() || ::lstat(path.constData(), &st) != 0)
        return false;
    // rmdir fails on a non-empty folder. Because lstat is used, a link to a folder goes to unlink.
    return (S_ISDIR(st.st_mode) ? ::rmdir(path.constData()) : ::unlink(path.constData())) == 0;
}

ExchangeResult Exchange(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return ExchangeResult::Failed;
    if (::renameat2(AT_FDCWD, Native(a).constData(), AT_FDCWD, Native(b).constData(), RENAME_EXCHANGE) == 0)
        return ExchangeResult::Exchanged;
    // These errors mean the operation is missing in the kernel or file system, and they are
    // reported apart from other failures.
    return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ? ExchangeResult::Unsupported
                                                                      : ExchangeResult::Failed;
}

bool ReplaceFile(const QString& from, const QString& to)
{
    // rename replaces `to` in one step; the KindOf test limits the target to a plain file, never a
    // folder or link.
    return !from.isEmpty() && KindOf(to) == ItemKind::File && ::rename(Native(from).constData(), Native(to).constData()) == 0;
}

bool Link(const QString& file, const QString& second)
{
    return !file.isEmpty() && !second.isEmpty() && ::link(Native(file).constData(), Native(second).constData()) == 0;
}

bool SyncItem(const QString& item)
{
    const std::string top = Native(item).toStdString();
    if (KindOf(item) == ItemKind::Folder) {
        namespace fs = std::filesystem;
        std::error_code error;
        // The iterator does not descend into linked folders. Only regular files and folders are
        // synced, so links and special entries are skipped.
        for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error)) {
            const fs::file_status status = it->symlink_status(error);
            // An error from symlink_status also ends the loop, and the check below then fails the
            // sync.
            if (!error && (fs::is_regular_file(status) || fs::is_directory(status)) && !SyncPath(it->path().c_str()))
                return false;
        }
        if (error)
            return false;
    }
    // The top item is synced last, after everything inside it.
    return SyncPath(top.c_str());
}

bool SyncFolder(const QString& folder)
{
    return SyncPath(Native(folder).constData());
}

}  // namespace FileItems
