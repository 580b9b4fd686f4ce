#include "UpdateInstaller.h"

#include "AppPaths.h"
#include "Exceptions.h"
#include "FileItems.h"
#include "FolderLister.h"
#include "PackageDownload.h"
#include "TextRules.h"
#include "UniqueFd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using FileItems::ItemKind;
using FileItems::KindOf;

namespace UpdateUtilities {

namespace {

InstallerEnvironment DefaultEnvironment()
{
    InstallerEnvironment defaults;
    defaults.executableFile = AppPaths::ExecutableFile;
    defaults.temporaryFolder = [] { return QDir::tempPath(); };
    defaults.move = FileItems::MoveItem;
    defaults.exchange = FileItems::Exchange;
    defaults.link = FileItems::Link;
    defaults.copy = FileItems::CopyItem;
    defaults.removeEntry = FileItems::RemoveEntry;
    defaults.launch = [](const QString& program) { return QProcess::startDetached(program, {}); };
    defaults.quit = [] { QCoreApplication::exit(0); };
    defaults.stepDone = [](SwapStep) {};
    defaults.lockFolder = UpdateLockFolder;
    return defaults;
}

InstallerEnvironment& Environment()
{
    static InstallerEnvironment environment = DefaultEnvironment();
    return environment;
}

const QString kNewPrefix = QStringLiteral("n-");
const QString kOldPrefix = QStringLiteral("o-");

// The name of a copy that an installation keeps beside the program for a while: the prefix, the
// program's name, "-" and a random tag, which no one gives an item by chance.
QString CopyName(const QString& prefix, const QString& name, const QString& tag)
{
    return prefix + name + QLatin1Char('-') + tag;
}

// True when `entry` is a name CopyName gives, with either prefix.
bool IsCopyName(const QString& entry, const QString& name)
{
    for (const QString& prefix : {kNewPrefix, kOldPrefix}) {
        const QString stem = CopyName(prefix, name, {});
        if (entry.startsWith(stem) && FileItems::IsRandomTag(QStringView(entry).sliced(stem.size())))
            return true;
    }
    return false;
}

// The lock file's name, which no one gives a file by chance.
constexpr char kLockFileName[] = "varenta-update.lock";

// The lock file in `folder`, opened; made there for the user alone when missing, and then only
// ever locked: never written, truncated or removed. Closed where the folder is not one that only
// the user may write in, or what stands at the name is no file of the user's own that only the
// user may open (whoever may open a file may lock it).
UniqueFd OpenLockFile(const QString& folder)
{
    const UniqueFd parent = FileItems::OpenPrivateFolder(folder);
    if (!parent.IsOpen())
        return {};
    // Without blocking: opening a pipe at the name would wait for a writer.
    UniqueFd file(::openat(parent.Get(), kLockFileName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat st {};
    if (!file.IsOpen() || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return file;
}

// While an installation moves copies beside the program and into the temporary folder, it holds
// an flock on the user's lock file; the start-up clean-up of every copy of the program this user
// runs, from whichever folder, takes the same lock before it touches any of them and leaves them
// while it cannot. The system releases the lock when its holder ends in any way, a kill included.
// Without a lock file, or where the file system takes no locks, both go unguarded.
class UpdateLock {
public:
    UpdateLock() : file_(OpenLockFile(Environment().lockFolder())) {}

    // Takes the lock, waiting at most `wait` while another holds it; false when it stays held.
    bool Take(std::chrono::milliseconds wait)
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (file_.IsOpen() && ::flock(file_.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void Release()
    {
        if (file_.IsOpen())
            ::flock(file_.Get(), LOCK_UN);
    }

private:
    UniqueFd file_;
};

// The running executable as a clean absolute path, so that the application item is a prefix of it.
QString ExecutablePath()
{
    const QString executable = Environment().executableFile();
    return executable.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(executable).absoluteFilePath());
}

QString ParentOf(const QString& item)
{
    return QFileInfo(item).absolutePath();
}

bool IsSameFolder(const QString& a, const QString& b)
{
    const auto resolved = [](const QString& folder) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
    };
    return TextEquals(resolved(a), resolved(b));
}

// Runs tar with these arguments to its end; its standard output, or nothing when it failed.
std::optional<QByteArray> RunTar(const QStringList& arguments)
{
    QProcess tar;
    tar.setProgram(QStringLiteral("tar"));
    tar.setArguments(arguments);
    tar.setStandardInputFile(QProcess::nullDevice());
    tar.setStandardErrorFile(QProcess::nullDevice());
    tar.start();
    if (!tar.waitForFinished(-1) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        return std::nullopt;
    return tar.readAllStandardOutput();
}

// The one top item that every name of tar's listing lies under: relative, without "..", and with
// the same first part, which is neither empty nor "."; empty when there is no such item.
QString OneTopItem(const QByteArray& listing)
{
    QByteArray top;
    for (const QByteArray& name : listing.split('\n')) {
        if (name.isEmpty())
            continue;
        const QList<QByteArray> parts = name.split('/');
        if (parts.contains(QByteArrayLiteral("..")) || parts.first().isEmpty() || parts.first() == ".")
            return {};
        if (!top.isEmpty() && parts.first() != top)
            return {};
        top = parts.first();
    }
    return QFile::decodeName(top);
}

// True when the link's target is relative and, followed to its end, is the folder `inside` or
// lies in it; a link that leads nowhere or round in a loop is not.
bool LeadsInside(const std::filesystem::path& link, const std::filesystem::path& inside)
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    if (error || target.is_absolute())
        return false;
    const std::filesystem::path end = std::filesystem::canonical(link, error);
    return !error && std::mismatch(inside.begin(), inside.end(), end.begin(), end.end()).first == inside.end();
}

// Makes an unpacked item what an ordinary user's unpacking gives, whoever runs the program: no
// set-user, set-group or sticky bit on any entry (a copy across file systems carries none either).
// False when the item holds anything but files, folders and links that lead inside it.
bool MakeOrdinary(const QString& item)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path top(QFile::encodeName(item).toStdString());
    const fs::path inside = fs::canonical(top, error);
    if (error)
        return false;
    const auto ordinary = [&](const fs::path& entry) {
        struct stat st {};
        if (::lstat(entry.c_str(), &st) != 0)
            return false;
        if (S_ISLNK(st.st_mode))
            return LeadsInside(entry, inside);
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return false;  // devices, pipes and sockets are no part of a program
        return (st.st_mode & 07000) == 0 || ::chmod(entry.c_str(), st.st_mode & 0777) == 0;
    };
    if (!ordinary(top))
        return false;
    if (KindOf(item) != ItemKind::Folder)
        return true;
    // Links to folders are not followed: they were judged as links.
    for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error)) {
        if (!ordinary(it->path()))
            return false;
    }
    return !error;
}

// Makes way for the replaced copy in the shared temporary folder: an earlier copy is removed only
// when it is the user's own and no link. True when nothing stands there any more.
bool ClearSetAsideCopy(const QString& copy)
{
    const ItemKind kind = KindOf(copy);
    if (kind == ItemKind::Missing)
        return true;
    if (kind == ItemKind::Link || !FileItems::IsOwnedByUser(copy))
        return false;
    DeleteFileOrFolder(copy);
    return KindOf(copy) == ItemKind::Missing;
}

// Removes from the folder the items that an update left there, told by their names, and the
// originals that moves of them across file systems left when they were cut short; each only when
// it is the user's own and no link. The folder is read once.
void ClearLeftovers(const QString& folder, const std::function<bool(const QString& entry)>& isLeftover)
{
    QStringList leftovers;
    std::error_code error;
    const std::string path = QFile::encodeName(folder).toStdString();
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        const QString entry = QFile::decodeName(it->path().filename().c_str());
        if (isLeftover(entry) || isLeftover(FileItems::MovedItemName(entry)))
            leftovers.append(entry);
    }
    for (const QString& entry : leftovers)
        ClearSetAsideCopy(folder + QLatin1Char('/') + entry);
}

// Gives the staged file the program's name in one step; the file it replaces stays at `spare`,
// as a second name of it where the file system has hard links, as a copy where it refuses them.
// False, with nothing changed, when a step fails.
bool ReplaceFile(const QString& staged, const QString& application, const QString& spare)
{
    const InstallerEnvironment& environment = Environment();
    if (!environment.link(application, spare) && !environment.copy(application, spare))
        return false;
    if (FileItems::ReplaceFile(staged, application))
        return true;
    environment.removeEntry(spare);
    return false;
}

// Gives the program's name to the staged copy and returns where the copy it replaces lies then:
// under the staged copy's name, the two names exchanged in one step. A file system that cannot
// exchange names gets the safest order it allows: a file is still replaced in one step, once
// `spare` holds the old one; a folder is renamed to `spare` and the staged copy renamed into its
// place, the one moment the name stands empty. Empty, with nothing changed, when this fails.
QString PutInPlace(const QString& staged, const QString& application, const QString& spare)
{
    const InstallerEnvironment& environment = Environment();
    switch (environment.exchange(staged, application)) {
    case FileItems::ExchangeResult::Exchanged:
        return staged;
    case FileItems::ExchangeResult::Failed:
        return {};
    case FileItems::ExchangeResult::Unsupported:
        break;
    }
    if (KindOf(application) == ItemKind::File)
        return ReplaceFile(staged, application, spare) ? spare : QString();
    if (!environment.move(application, spare))
        return {};
    if (!environment.move(staged, application)) {
        environment.move(spare, application);
        return {};
    }
    return spare;
}

// Gives the program's name back to the replaced copy lying at `replaced`; the new copy that had it
// goes. A program file is renamed over the new one in one step, which needs neither an exchange of
// names nor a copy (and so no free space); a bundle takes the name as the new copy took it, and the
// new copy is deleted then. When that fails the new copy keeps the name: a program stays in place.
void PutBack(const QString& replaced, const QString& application, const QString& spare)
{
    if (KindOf(application) == ItemKind::File)
        FileItems::ReplaceFile(replaced, application);
    else
        DeleteFileOrFolder(PutInPlace(replaced, application, spare));
}

}  // namespace

InstallerEnvironment SetInstallerEnvironment(InstallerEnvironment environment)
{
    const InstallerEnvironment defaults = DefaultEnvironment();
    const auto fill = [](auto& member, const auto& fallback) {
        if (!member)
            member = fallback;
    };
    fill(environment.executableFile, defaults.executableFile);
    fill(environment.temporaryFolder, defaults.temporaryFolder);
    fill(environment.move, defaults.move);
    fill(environment.exchange, defaults.exchange);
    fill(environment.link, defaults.link);
    fill(environment.copy, defaults.copy);
    fill(environment.removeEntry, defaults.removeEntry);
    fill(environment.launch, defaults.launch);
    fill(environment.quit, defaults.quit);
    fill(environment.stepDone, defaults.stepDone);
    fill(environment.lockFolder, defaults.lockFolder);
    return std::exchange(Environment(), std::move(environment));
}

QString UpdateLockFolder()
{
    const QString runtime = AppPaths::RuntimeFolder();
    if (FileItems::OpenPrivateFolder(runtime).IsOpen())
        return runtime;
    const QString preferences = AppPaths::PreferencesFolder();
    return FileItems::OpenPrivateFolder(preferences).IsOpen() ? preferences : QString();
}

QString GetExecutableFile()
{
    return AppPaths::ApplicationItem(ExecutablePath());
}

bool ProgramFolderTakesNewItems()
{
    const QString application = GetExecutableFile();
    return !application.isEmpty() && FileItems::TakesNewItems(ParentOf(application));
}

bool SwapFiles(const QString& downloadedFile)
{
    const InstallerEnvironment& environment = Environment();
    if (downloadedFile.isEmpty() || KindOf(downloadedFile) == ItemKind::Missing)
        return false;
    const QString executable = ExecutablePath();
    const QString application = GetExecutableFile();
    if (application.isEmpty())
        throw NilObjectException("the application has no executable file");
    const QString name = QFileInfo(application).fileName();
    const QString applicationFolder = ParentOf(application);
    const QString temporaryFolder = environment.temporaryFolder();
    if (temporaryFolder.isEmpty())
        throw NilObjectException("no temporary folder");
    const QFileInfo running(executable);
    if (!running.exists() || !FileItems::TakesNewItems(applicationFolder))
        return false;

    // A package beside the program would be unpacked among the program's own files: it moves to a
    // private folder of its own first, locked like a download's while the installation uses it.
    QString download = downloadedFile;
    std::optional<PackageDownload::Folder> privateFolder;
    if (IsSameFolder(ParentOf(download), applicationFolder)) {
        privateFolder.emplace(temporaryFolder);
        if (!privateFolder->IsValid())
            return false;
        const QString moved = privateFolder->FilePath(QFileInfo(download).fileName());
        if (!environment.move(download, moved))
            return false;
        download = moved;
    }

    const QString item = ExtractArchive(download);
    if (item.isEmpty())
        return false;
    // Only an item of the running program's kind may take its place (no folder for a file), and it
    // must hold the program to start where the running one has it.
    const ItemKind kind = KindOf(application);
    const QString inside = executable.mid(application.size());  // empty when the item is the executable
    if (KindOf(item) != kind || KindOf(item + inside) != ItemKind::File)
        return false;

    // Names of this installation's own beside the program, never a user's item.
    const QString tag = FileItems::RandomTag();
    const QString newCopy = applicationFolder + QLatin1Char('/') + CopyName(kNewPrefix, name, tag);
    // Where the replaced copy waits beside the program when its file system cannot exchange names.
    const QString spare = applicationFolder + QLatin1Char('/') + CopyName(kOldPrefix, name, tag);
    const QString oldCopy = temporaryFolder + QLatin1Char('/') + kOldPrefix + name;
    UpdateLock lock;
    if (!lock.Take(environment.lockWait))
        return false;
    // The copy the last update set aside makes way.
    if (!ClearSetAsideCopy(oldCopy))
        return false;

    // 1. The new copy, runnable as the running one is, is written to the disk beside it.
    if (!environment.move(item, newCopy))
        return false;
    if (!QFile::setPermissions(newCopy + inside, running.permissions()) || !FileItems::SyncItem(newCopy) ||
        !FileItems::SyncFolder(applicationFolder)) {
        DeleteFileOrFolder(newCopy);
        return false;
    }
    environment.stepDone(SwapStep::NewCopyStaged);

    // 2. The program's name passes to the new copy in one step.
    const QString replaced = PutInPlace(newCopy, application, spare);
    if (replaced.isEmpty()) {
        DeleteFileOrFolder(newCopy);
        return false;
    }
    // The new name on the disk before the replaced copy leaves; should this fail, the data of
    // both copies already is.
    FileItems::SyncFolder(applicationFolder);
    environment.stepDone(SwapStep::NamesExchanged);

    // 3. The replaced copy goes to the temporary folder, where the next start deletes it.
    if (!environment.move(replaced, oldCopy)) {
        PutBack(replaced, application, replaced == newCopy ? spare : newCopy);
        return false;
    }
    environment.stepDone(SwapStep::OldCopySetAside);

    if (!environment.launch(application + inside)) {
        // A new copy that cannot start is no update: the running copy goes back, still under the
        // lock, so that no other copy's start-up removes it from the temporary folder meanwhile.
        if (environment.move(oldCopy, newCopy))
            PutBack(newCopy, application, spare);
        return false;
    }
    // Let go at once: the new copy's start-up removes the copy set aside (one that comes first
    // leaves it to the start after).
    lock.Release();
    environment.stepDone(SwapStep::NewCopyStarted);
    environment.quit();
    return true;
}

std::optional<QStringList> TarArguments(const QString& package)
{
    const QFileInfo info(package);
    const QString name = info.fileName();
    if (!name.contains(u".tar", Qt::CaseInsensitive))
        return std::nullopt;
    const QString mode = name.contains(u".gz", Qt::CaseInsensitive) ? QStringLiteral("-xzvf") : QStringLiteral("-xvf");
    return QStringList{mode,
                       info.absoluteFilePath(),
                       QStringLiteral("--no-same-owner"),
                       QStringLiteral("--no-same-permissions"),
                       QStringLiteral("-C"),
                       info.absolutePath()};
}

QString TopItemName(const QByteArray& tarOutput)
{
    const qsizetype slash = tarOutput.indexOf('/');
    return QFile::decodeName(slash < 0 ? tarOutput : tarOutput.left(slash));
}

QString ExtractArchive(const QString& downloadedFile)
{
    const std::optional<QStringList> arguments = TarArguments(downloadedFile);
    if (!arguments)
        return downloadedFile;
    const QString folder = arguments->last();
    // Look before unpacking: every entry must land inside one top item.
    const QString listMode = arguments->first() == u"-xzvf" ? QStringLiteral("-tzf") : QStringLiteral("-tf");
    const std::optional<QByteArray> listing = RunTar({listMode, arguments->at(1)});
    const QString planned = listing ? OneTopItem(*listing) : QString();
    if (planned.isEmpty())
        return {};
    // What this unpacking makes and then refuses is removed again; nothing else is.
    const QString plannedTop = folder + QLatin1Char('/') + planned;
    const bool madeHere = KindOf(plannedTop) == ItemKind::Missing;
    const auto refuse = [&] {
        if (madeHere)
            DeleteFileOrFolder(plannedTop);
        return QString();
    };
    const std::optional<QByteArray> output = RunTar(*arguments);
    if (!output)
        return refuse();
    const QString name = TopItemName(*output);
    if (name.isEmpty() || name == u"." || name == u"..")
        return {};
    const QString top = folder + QLatin1Char('/') + name;
    const ItemKind kind = KindOf(top);
    if (kind != ItemKind::File && kind != ItemKind::Folder)
        return {};
    if (!MakeOrdinary(top))
        return refuse();
    DeleteFileOrFolder(downloadedFile);
    return top;
}

void DeleteFileOrFolder(const QString& item)
{
    const ItemKind kind = KindOf(item);
    if (kind == ItemKind::Missing)
        return;
    if (kind == ItemKind::Folder) {
        const std::string folder = QFile::encodeName(item).toStdString();
        std::vector<FolderEntry> entries;
        FolderLister::List(folder, entries);
        // An entry that cannot be deleted stays first; the passes are limited so that it ends.
        const std::size_t limit = 2 * entries.size();
        for (std::size_t pass = 0; pass < limit && FolderLister::List(folder, entries) && !entries.empty(); ++pass)
            DeleteFileOrFolder(item + QLatin1Char('/') + QFile::decodeName(entries.front().name.c_str()));
    }
    Environment().removeEntry(item);
}

void Cleanup()
{
    const QString application = GetExecutableFile();
    if (application.isEmpty())
        throw NilObjectException("the application has no executable file");
    const QString temporaryFolder = Environment().temporaryFolder();
    if (temporaryFolder.isEmpty())
        throw NilObjectException("no temporary folder");
    const QString name = QFileInfo(application).fileName();
    // What an installation under way in another copy has made is left to it.
    UpdateLock lock;
    if (lock.Take(std::chrono::milliseconds(0))) {
        const QString setAside = kOldPrefix + name;
        ClearLeftovers(temporaryFolder, [&](const QString& entry) { return entry == setAside; });
        // An update cut short may have left a copy beside the program that never took or already
        // gave up its name; the program under the name is whole either way.
        ClearLeftovers(ParentOf(application), [&](const QString& entry) { return IsCopyName(entry, name); });
    }
    PackageDownload::RemoveLeftoverFolders(temporaryFolder);
}

}  // namespace UpdateUtilities
