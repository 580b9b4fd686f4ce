// The update installer on temporary folders that stand in for the program's folder and the
// temporary folder: which item is the program, how a package is unpacked, the swap with every
// step that can fail or be cut short, deletion that never follows links, and the clean-up at the
// next start.
#include "FileItems.h"
#include "FileProbes.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "UniqueFd.h"
#include "UpdateInstaller.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using FileItems::ItemKind;
using FileItems::KindOf;

// Readable failures: texts and lists of texts printed as text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (const QString& text : texts) {
        PrintTo(text, out);
        *out << ' ';
    }
    *out << '}';
}

namespace {

// Runs tar (to make a test archive) in a folder; fails the test when tar does.
void Tar(const QString& folder, const QStringList& arguments)
{
    QProcess tar;
    tar.setWorkingDirectory(folder);
    tar.start(QStringLiteral("tar"), arguments);
    ASSERT_TRUE(tar.waitForFinished(-1)) << qPrintable(arguments.join(' '));
    ASSERT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().constData();
}

// A tar archive written entry by entry, for entries that tar makes only for an administrator
// (devices) or that a package should never hold (set-user bits, links that lead out).
class TarWriter {
public:
    TarWriter& Add(const char* name, char type, mode_t mode, const QByteArray& content = {}, const char* link = "")
    {
        QByteArray header(512, '\0');
        const auto field = [&](int offset, int size, const QByteArray& text) {
            header.replace(offset, std::min<qsizetype>(text.size(), size), text.left(size));
        };
        const auto octal = [&](int offset, int size, qint64 value) {
            field(offset, size - 1, QByteArray::number(value, 8).rightJustified(size - 1, '0'));
        };
        field(0, 100, name);
        octal(100, 8, mode);
        octal(108, 8, 4321);  // an owner that is not the user
        octal(116, 8, 4321);
        octal(124, 12, type == '0' ? content.size() : 0);
        octal(136, 12, 0);
        header[156] = type;
        field(157, 100, link);
        field(257, 8, QByteArray("ustar\0" "00", 8));
        octal(329, 8, 1);  // a device's numbers: those of /dev/mem
        octal(337, 8, 1);
        field(148, 8, "        ");
        int sum = 0;
        for (const char byte : header)
            sum += static_cast<unsigned char>(byte);
        field(148, 7, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0');
        bytes_ += header;
        if (type == '0')
            bytes_ += content + QByteArray((512 - content.size() % 512) % 512, '\0');
        return *this;
    }

    QByteArray Bytes() const { return bytes_ + QByteArray(1024, '\0'); }

private:
    QByteArray bytes_;
};

// Holds an exclusive flock on the item, as another process would, for as long as the result
// stays open; closed when the item cannot be opened or is locked already.
UniqueFd HeldLock(const QString& item)
{
    UniqueFd fd(::open(QFile::encodeName(item).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.IsOpen() && ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        fd.Reset();
    return fd;
}

// The folder, made for the user alone.
QString PrivateFolder(const QString& folder)
{
    EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    return folder;
}

// Stands in for the world the installer acts on: "app" is the program's folder, "tmp" the
// temporary folder, "tmp/download" the private folder a download lands in and "runtime" the
// folder of the installer's lock. Launches and quit requests are recorded; moves and entry
// removals pass through and can be made to fail.
class InstallerWorld {
public:
    InstallerWorld()
    {
        UpdateUtilities::InstallerEnvironment environment;
        environment.executableFile = [this] { return executable; };
        environment.temporaryFolder = [this] { return tmpFolder; };
        environment.move = [this](const QString& from, const QString& to) {
            moves.append(Short(from) + QStringLiteral(" -> ") + Short(to));
            if (beforeMove)
                beforeMove(from, to);
            return !(failMove && failMove(from, to)) && FileItems::MoveItem(from, to);
        };
        environment.exchange = [this](const QString& a, const QString& b) {
            moves.append(Short(a) + QStringLiteral(" <-> ") + Short(b));
            return exchange == FileItems::ExchangeResult::Exchanged ? FileItems::Exchange(a, b) : exchange;
        };
        environment.link = [this](const QString& file, const QString& second) {
            if (linkWorks)
                return FileItems::Link(file, second);
            errno = EPERM;  // as vfat answers, or a FUSE file system without links
            return false;
        };
        environment.copy = [this](const QString& from, const QString& to) {
            if (copiesBeforeFull-- <= 0) {
                errno = ENOSPC;
                return false;
            }
            if (beforeCopy)
                beforeCopy(from, to);
            const bool copied = FileItems::CopyItem(from, to);
            if (copied && copyDone)
                copyDone();
            return copied;
        };
        environment.stepDone = [this](UpdateUtilities::SwapStep step) {
            if (stepDone)
                stepDone(step);
        };
        environment.removeEntry = [this](const QString& item) {
            removals.append(Short(item));
            return !undeletable.contains(item) && FileItems::RemoveEntry(item);
        };
        environment.launch = [this](const QString& program) {
            launches.append(program);
            if (duringLaunch)
                duringLaunch();
            return launchWorks;
        };
        environment.quit = [this] { ++quits; };
        environment.lockFolder = [this] { return lockFolder; };
        UpdateUtilities::SetInstallerEnvironment(environment);
    }
    ~InstallerWorld() { UpdateUtilities::SetInstallerEnvironment({}); }

    InstallerWorld(const InstallerWorld&) = delete;
    InstallerWorld& operator=(const InstallerWorld&) = delete;

    // Holds the lock that keeps installations and clean-ups apart, as another copy of the program
    // would, for as long as the result stays open.
    UniqueFd HoldUpdateLock() const
    {
        const QString file = lockFolder + QStringLiteral("/varenta-update.lock");
        if (!ItemExists(file))
            ::close(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        return HeldLock(file);
    }

    // How long an installation waits for the lock another holds.
    static void SetLockWait(std::chrono::milliseconds wait)
    {
        UpdateUtilities::InstallerEnvironment environment = UpdateUtilities::SetInstallerEnvironment({});
        environment.lockWait = wait;
        UpdateUtilities::SetInstallerEnvironment(std::move(environment));
    }

    TempFolder root;
    QString appFolder = root.Folder(QStringLiteral("app"));
    QString tmpFolder = root.Folder(QStringLiteral("tmp"));
    QString downloadFolder = root.Folder(QStringLiteral("tmp/download"));
    QString lockFolder = PrivateFolder(root.Folder(QStringLiteral("runtime")));  // the user's runtime folder
    QString executable;
    QStringList launches;
    bool launchWorks = true;
    std::function<void()> duringLaunch;  // what happens elsewhere while the new copy is launched
    int quits = 0;
    QStringList moves;  // "from -> to" and "a <-> b" (exchanges), as asked, failed ones included
    std::function<bool(const QString& from, const QString& to)> failMove;
    std::function<void(const QString& from, const QString& to)> beforeMove;
    // What the file system answers to an exchange of names; Exchanged lets it be done.
    FileItems::ExchangeResult exchange = FileItems::ExchangeResult::Exchanged;
    bool linkWorks = true;  // whether the file system gives a file a second name (a hard link)
    int copiesBeforeFull = std::numeric_limits<int>::max();  // copies the file system takes before it is full
    std::function<void(const QString& from, const QString& to)> beforeCopy;
    std::function<void()> copyDone;
    std::function<void(UpdateUtilities::SwapStep)> stepDone;
    QStringList removals;     // entries asked to go
    QStringList undeletable;  // entries that refuse to

    // A path with the test's own folder left out, and a random tag in a name shown as "#", to keep
    // expectations short.
    QString Short(const QString& path) const
    {
        static const QRegularExpression tag(QStringLiteral("[0-9a-f]{16}"));
        return QDir(root.Path()).relativeFilePath(path).replace(tag, QStringLiteral("#"));
    }

    QString File(const QString& relative, const QByteArray& bytes, mode_t mode)
    {
        const QString path = root.File(relative, bytes);
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }

    // The running program as one executable file.
    void RunningFile() { executable = File(QStringLiteral("app/varenta"), "old program", 0755); }

    // The running program as a bundle.
    void RunningBundle()
    {
        executable = File(QStringLiteral("app/Varenta.app/Contents/MacOS/Varenta"), "old program", 0755);
        root.File(QStringLiteral("app/Varenta.app/Contents/Info"), "old info");
    }

    // A package made with tar in the download folder from what lies under "pack"; `create` is
    // tar's mode ("-czf") followed by the names to pack.
    QString Package(const QString& name, const QStringList& create)
    {
        const QString package = downloadFolder + '/' + name;
        Tar(root.Path(QStringLiteral("pack")), QStringList{create.first(), package} + create.mid(1));
        return package;
    }

    void ExpectRunningCopyUntouched()
    {
        const QString name = QFileInfo(UpdateUtilities::GetExecutableFile()).fileName();
        EXPECT_EQ(FileBytes(executable), QByteArray("old program"));
        EXPECT_EQ(ModeOf(executable), mode_t(0755));
        EXPECT_EQ(Entries(appFolder), QStringList({name}));
        EXPECT_EQ(quits, 0);
    }
};

class Installer : public testing::Test, protected InstallerWorld {};

}  // namespace

TEST_F(Installer, TheApplicationItemIsTheBundleOnlyWhenThereIsOne)
{
    root.Folder(QStringLiteral("app/Varenta.app/Contents/MacOS"));
    root.Folder(QStringLiteral("app/lower.app/contents/macos"));
    root.Folder(QStringLiteral("app/Other.app/Resources/MacOS"));
    root.Folder(QStringLiteral("app/Upper.APP/Contents/MacOS"));
    root.Folder(QStringLiteral("app/Projects/Contents/MacOS"));
    root.Folder(QStringLiteral("app/.app/Contents/MacOS"));
    const struct {
        const char* what;
        const char* executable;
        const char* item;
    } cases[] = {
        {"bundle", "app/Varenta.app/Contents/MacOS/Varenta", "app/Varenta.app"},
        {"letter case of the folder names", "app/lower.app/contents/macos/Varenta", "app/lower.app"},
        {"letter case of the extension", "app/Upper.APP/Contents/MacOS/Varenta", "app/Upper.APP"},
        // Only a folder named <name>.app is a bundle: any other folder is the user's.
        {"a folder not named .app", "app/Projects/Contents/MacOS/varenta", "app/Projects/Contents/MacOS/varenta"},
        {"a folder named .app alone", "app/.app/Contents/MacOS/Varenta", "app/.app/Contents/MacOS/Varenta"},
        {"MacOS without Contents", "app/Other.app/Resources/MacOS/Varenta", "app/Other.app/Resources/MacOS/Varenta"},
        {"plain executable", "app/varenta", "app/varenta"},
        {"bundle missing", "app/Gone.app/Contents/MacOS/Varenta", "app/Gone.app/Contents/MacOS/Varenta"},
        {"folder path not yet clean", "app/./Varenta.app/Contents/MacOS/../MacOS/Varenta", "app/Varenta.app"},
    };
    for (const auto& c : cases) {
        executable = root.Path(QString::fromUtf8(c.executable));
        EXPECT_EQ(Short(UpdateUtilities::GetExecutableFile()), QString::fromUtf8(c.item)) << c.what;
    }
    executable.clear();
    EXPECT_EQ(UpdateUtilities::GetExecutableFile(), QString());
}

TEST_F(Installer, TheNameOfThePackageChoosesHowTarUnpacksIt)
{
    const struct {
        const char* name;
        const char* mode;  // nullptr: not unpacked
    } cases[] = {
        {"Varenta.tar.gz", "-xzvf"}, {"Varenta.tar", "-xvf"},     {"Varenta.tar.bz2", "-xvf"},
        {"VARENTA.TAR.GZ", "-xzvf"}, {"Varenta.tgz", nullptr},    {"Varenta.zip", nullptr},
        {"varenta", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QStringList> arguments = UpdateUtilities::TarArguments(QStringLiteral("/u/") + c.name);
        if (!c.mode) {
            EXPECT_FALSE(arguments) << c.name;
            continue;
        }
        ASSERT_TRUE(arguments) << c.name;
        EXPECT_EQ(*arguments, QStringList({c.mode, QStringLiteral("/u/") + c.name, "--no-same-owner",
                                           "--no-same-permissions", "-C", "/u"}))
            << c.name;
    }
}

TEST(InstallerTopItem, IsTheTextBeforeTheFirstSlashOfTarsOutput)
{
    EXPECT_EQ(UpdateUtilities::TopItemName("Varenta.app/\nVarenta.app/Contents/\n"), QStringLiteral("Varenta.app"));
    EXPECT_EQ(UpdateUtilities::TopItemName("varenta\n"), QStringLiteral("varenta\n"));
    EXPECT_EQ(UpdateUtilities::TopItemName(""), QString());
}

TEST_F(Installer, UnpacksTheTopFolderBesideThePackageAndDeletesThePackage)
{
    root.File(QStringLiteral("pack/Varenta.app/Contents/MacOS/Varenta"), "new program");
    const QString package = Package(QStringLiteral("Varenta.tar.gz"), {"-czf", "Varenta.app"});

    const QString item = UpdateUtilities::ExtractArchive(package);
    EXPECT_EQ(Short(item), QStringLiteral("tmp/download/Varenta.app"));
    EXPECT_EQ(FileBytes(item + QStringLiteral("/Contents/MacOS/Varenta")), QByteArray("new program"));
    EXPECT_EQ(Entries(downloadFolder), QStringList({"Varenta.app"}));
}

TEST_F(Installer, APackageNotNamedAsTarIsInstalledAsDownloaded)
{
    const QString package = root.File(QStringLiteral("tmp/download/Varenta.tgz"), "anything");
    EXPECT_EQ(UpdateUtilities::ExtractArchive(package), package);
    EXPECT_EQ(FileBytes(package), QByteArray("anything"));
}

TEST_F(Installer, APackageThatYieldsNoTopItemIsKept)
{
    const QString outside = root.Folder(QStringLiteral("outside"));
    root.File(QStringLiteral("pack/varenta"), "a lone file");
    root.File(QStringLiteral("pack/a/x"));
    root.File(QStringLiteral("pack/b/y"));
    root.File(QStringLiteral("pack/sub/keep"));
    const struct {
        const char* what;
        const char* name;
        QStringList create;  // tar's arguments after the archive, run in "pack"
    } cases[] = {
        // tar's listing holds no "/": the whole output names an item that does not exist.
        {"output without a slash", "single.tar", {"-cf", "varenta"}},
        {"two top items", "two.tar.gz", {"-czf", "a", "b"}},
        {"the folder itself as top item", "dot.tar", {"-cf", "."}},
        {"a name above the folder", "up.tar", {"-cPf", "sub/../varenta"}},
        {"an absolute name", "absolute.tar", {"-cPf", outside}},
    };
    for (const auto& c : cases) {
        const QString package = Package(QString::fromUtf8(c.name), c.create);
        EXPECT_EQ(UpdateUtilities::ExtractArchive(package), QString()) << c.what;
        EXPECT_EQ(KindOf(package), ItemKind::File) << c.what;
        QFile::remove(package);
    }
    // Only the lone file was unpacked, beside its package; the others were refused unopened.
    EXPECT_EQ(Entries(downloadFolder), QStringList({"varenta"}));
    EXPECT_EQ(Entries(outside), QStringList());
    EXPECT_EQ(Entries(root.Path()), QStringList({"app", "outside", "pack", "runtime", "tmp"}));

    // An archive tar rejects.
    const QString broken = root.File(QStringLiteral("tmp/download/Varenta.tar.gz"), "no archive at all");
    EXPECT_EQ(UpdateUtilities::ExtractArchive(broken), QString());
    EXPECT_EQ(FileBytes(broken), QByteArray("no archive at all"));
}

// Whoever runs the program, a package unpacks as it would for an ordinary user: owned by the user,
// without set-user, set-group or sticky bits, its links kept where they lead inside it.
TEST_F(Installer, UnpacksAsAnOrdinaryUser)
{
    const QString package = root.File(QStringLiteral("tmp/download/Varenta.tar"),
                                      TarWriter()
                                          .Add("Varenta.app/", '5', 02755)
                                          .Add("Varenta.app/Contents/MacOS/", '5', 0755)
                                          .Add("Varenta.app/Contents/MacOS/Varenta", '0', 04755, "new program")
                                          .Add("Varenta.app/Contents/Shared/", '5', 03777)
                                          .Add("Varenta.app/Contents/Current", '2', 0777, {}, "MacOS/Varenta")
                                          .Add("Varenta.app/Contents/Top", '2', 0777, {}, "..")
                                          .Add("Varenta.app/Contents/Again", '1', 0, {}, "Varenta.app/Contents/MacOS/Varenta")
                                          .Bytes());
    const QString item = UpdateUtilities::ExtractArchive(package);
    ASSERT_EQ(Short(item), QStringLiteral("tmp/download/Varenta.app"));
    EXPECT_EQ(FileBytes(item + QStringLiteral("/Contents/Again")), QByteArray("new program"));
    EXPECT_EQ(KindOf(item + QStringLiteral("/Contents/Current")), ItemKind::Link);
    EXPECT_EQ(KindOf(item + QStringLiteral("/Contents/Top")), ItemKind::Link);
    for (const char* entry : {"", "/Contents/MacOS/Varenta", "/Contents/Shared", "/Contents/Again"}) {
        const QString path = item + QString::fromLatin1(entry);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << entry;
        EXPECT_EQ(st.st_mode & 07000, 0u) << entry;
        EXPECT_EQ(st.st_uid, ::geteuid()) << entry;
    }
    EXPECT_EQ(KindOf(package), ItemKind::Missing);
}

// An entry that is no file, folder or link leading inside refuses the package: nothing of it
// stays unpacked and the package is kept.
TEST_F(Installer, APackageHoldingMoreThanFilesFoldersAndInnerLinksIsRefused)
{
    const struct {
        const char* what;
        const char* name;
        char type;
        const char* link;
    } cases[] = {
        {"character device", "Varenta.app/Contents/memory", '3', ""},
        {"block device", "Varenta.app/Contents/disk", '4', ""},
        {"pipe", "Varenta.app/Contents/pipe", '6', ""},
        {"link to a folder outside", "Varenta.app/Contents/out", '2', "/etc"},
        {"link that climbs out", "Varenta.app/Contents/out", '2', "../.."},
        // Read as text the target stays inside; followed, "Up" leads to the top item and ".."
        // from there out of it.
        {"link that climbs out through an inner link", "Varenta.app/Contents/MacOS/out", '2', "Up/.."},
        {"link that leads nowhere", "Varenta.app/Contents/gone", '2', "missing"},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = TarWriter()
                                     .Add("Varenta.app/", '5', 0755)
                                     .Add("Varenta.app/Contents/MacOS/", '5', 0755)
                                     .Add("Varenta.app/Contents/MacOS/Varenta", '0', 0755, "new program")
                                     .Add("Varenta.app/Contents/MacOS/Up", '2', 0777, {}, "../..")
                                     .Add(c.name, c.type, 0644, {}, c.link)
                                     .Bytes();
        const QString package = root.File(QStringLiteral("tmp/download/Varenta.tar"), bytes);
        EXPECT_EQ(UpdateUtilities::ExtractArchive(package), QString()) << c.what;
        EXPECT_EQ(FileBytes(package), bytes) << c.what;
        EXPECT_EQ(Entries(downloadFolder), QStringList({"Varenta.tar"})) << c.what;
        UpdateUtilities::DeleteFileOrFolder(downloadFolder + QStringLiteral("/Varenta.app"));
    }
}

TEST_F(Installer, SwapPutsTheNewFileInPlaceStartsItOnceAndQuits)
{
    RunningFile();
    const QString download = File(QStringLiteral("tmp/download/varenta-2"), "new program", 0600);

    EXPECT_TRUE(UpdateUtilities::SwapFiles(download));
    EXPECT_EQ(FileBytes(executable), QByteArray("new program"));
    EXPECT_EQ(ModeOf(executable), mode_t(0755));  // runnable like the copy it replaces
    EXPECT_EQ(FileBytes(tmpFolder + QStringLiteral("/o-varenta")), QByteArray("old program"));
    EXPECT_EQ(Entries(appFolder), QStringList({"varenta"}));
    EXPECT_EQ(launches, QStringList({executable}));
    EXPECT_EQ(quits, 1);
}

TEST_F(Installer, SwapInstallsABundleFromATarArchive)
{
    RunningBundle();
    root.File(QStringLiteral("pack/Varenta.app/Contents/MacOS/Varenta"), "new program");
    root.File(QStringLiteral("pack/Varenta.app/Contents/Info"), "new info");
    const QString package = Package(QStringLiteral("Varenta.tar.gz"), {"-czf", "Varenta.app"});

    EXPECT_TRUE(UpdateUtilities::SwapFiles(package));
    EXPECT_EQ(FileBytes(executable), QByteArray("new program"));
    EXPECT_EQ(ModeOf(executable), mode_t(0755));
    EXPECT_EQ(FileBytes(appFolder + QStringLiteral("/Varenta.app/Contents/Info")), QByteArray("new info"));
    EXPECT_EQ(FileBytes(tmpFolder + QStringLiteral("/o-Varenta.app/Contents/Info")), QByteArray("old info"));
    EXPECT_EQ(Entries(appFolder), QStringList({"Varenta.app"}));
    EXPECT_EQ(Entries(downloadFolder), QStringList());  // the package went once unpacked
    EXPECT_EQ(moves, QStringList({"tmp/download/Varenta.app -> app/n-Varenta.app-#",
                                  "app/n-Varenta.app-# <-> app/Varenta.app", "app/n-Varenta.app-# -> tmp/o-Varenta.app"}));
    EXPECT_EQ(launches, QStringList({executable}));
    EXPECT_EQ(quits, 1);
}

// A folder that only looks like a bundle is the user's: the program in it is updated as a program
// file, and a package of a bundle is refused with the folder and everything in it where it was.
TEST_F(Installer, AFolderThatOnlyLooksLikeABundleKeepsTheUsersFiles)
{
    executable = File(QStringLiteral("app/Projects/Contents/MacOS/varenta"), "old program", 0755);
    const QString thesis = root.File(QStringLiteral("app/Projects/thesis.txt"), "the user's thesis");
    root.File(QStringLiteral("pack/Varenta.app/Contents/MacOS/varenta"), "new program");
    const QString package = Package(QStringLiteral("Varenta.tar.gz"), {"-czf", "Varenta.app"});

    EXPECT_FALSE(UpdateUtilities::SwapFiles(package));
    EXPECT_EQ(moves, QStringList());
    EXPECT_EQ(FileBytes(executable), QByteArray("old program"));
    EXPECT_EQ(FileBytes(thesis), QByteArray("the user's thesis"));
    EXPECT_EQ(Entries(appFolder), QStringList({"Projects"}));
    EXPECT_EQ(Entries(appFolder + QStringLiteral("/Projects")), QStringList({"Contents", "thesis.txt"}));
    EXPECT_EQ(Entries(tmpFolder).filter(QStringLiteral("o-")), QStringList());
    EXPECT_EQ(launches, QStringList());

    EXPECT_TRUE(UpdateUtilities::SwapFiles(File(QStringLiteral("tmp/download/varenta-2"), "new program", 0600)));
    EXPECT_EQ(FileBytes(executable), QByteArray("new program"));
    EXPECT_EQ(FileBytes(thesis), QByteArray("the user's thesis"));
    EXPECT_EQ(Entries(appFolder + QStringLiteral("/Projects")), QStringList({"Contents", "thesis.txt"}));
    EXPECT_EQ(FileBytes(tmpFolder + QStringLiteral("/o-varenta")), QByteArray("old program"));
    EXPECT_EQ(launches, QStringList({executable}));
}

TEST_F(Installer, LeftoversOfAnEarlierUpdateMakeWay)
{
    // The copy the last update set aside makes way; the user's items with names like the
    // installer's stay, whether names can be exchanged or not.
    RunningFile();
    root.File(QStringLiteral("tmp/o-varenta"), "an older program");
    root.File(QStringLiteral("app/n-varenta/notes.txt"), "the user's");
    root.File(QStringLiteral("app/o-varenta"), "the user's");
    for (const auto exchangeResult : {FileItems::ExchangeResult::Exchanged, FileItems::ExchangeResult::Unsupported}) {
        exchange = exchangeResult;
        EXPECT_TRUE(UpdateUtilities::SwapFiles(File(QStringLiteral("tmp/download/varenta-2"), "new program", 0600)));
        EXPECT_EQ(FileBytes(executable), QByteArray("new program"));
        EXPECT_EQ(FileBytes(tmpFolder + QStringLiteral("/o-varenta")), QByteArray("old program"));
        EXPECT_EQ(Entries(appFolder), QStringList({"n-varenta", "o-varenta", "varenta"}));
        EXPECT_EQ(FileBytes(appFolder + QStringLiteral("/n-varenta/notes.txt")), QByteArray("the user's"));
        EXPECT_EQ(FileBytes(appFolder + QStringLiteral("/o-varenta")), QByteArray("the user's"));
        RunningFile();
    }
}

TEST_F(Installer, ADownloadBesideTheProgramIsUnpackedInAPrivateFolder)
{
    RunningBundle();
    root.File(QStringLiteral("pack/Varenta.app/Contents/MacOS/Varenta"), "new program");
    const QString package = Package(QStringLiteral("Varenta.tar"), {"-cf", "Varenta.app"});
    ASSERT_TRUE(QFile::rename(package, appFolder + QStringLiteral("/Varenta.tar")));

    EXPECT_TRUE(UpdateUtilities::SwapFiles(appFolder + QStringLiteral("/Varenta.tar")));
    EXPECT_EQ(FileBytes(executable), QByteArray("new program"));
    EXPECT_EQ(Entries(appFolder), QStringList({"Varenta.app"}));
    ASSERT_FALSE(moves.isEmpty());
    EXPECT_TRUE(moves.first().startsWith(QStringLiteral("app/Varenta.tar -> tmp/varenta-update-"))) << qPrintable(moves.first());
    // The private folder goes with the installation.
    EXPECT_EQ(Entries(tmpFolder).filter(QStringLiteral("varenta-update-")), QStringList());
}

// One step of the swap fails: the running copy must stand where it stood, the new one be gone,
// also where the file system cannot exchange two names in one step.
struct FailedStep {
    const char* name;
    std::function<bool(const QString& from, const QString& to)> failMove = nullptr;
    bool launchWorks;
    FileItems::ExchangeResult exchange = FileItems::ExchangeResult::Exchanged;
    bool links = true;
    // Another copy of the program starts, and runs its start-up clean-up, while the new copy is
    // being launched.
    bool anotherStartDuringLaunch = false;
    int copiesBeforeFull = std::numeric_limits<int>::max();
};

void PrintTo(const FailedStep& step, std::ostream* out)
{
    *out << step.name;
}

class InstallerFailedStep : public testing::TestWithParam<FailedStep>, protected InstallerWorld {};

TEST_P(InstallerFailedStep, PutsTheRunningCopyBackAndReportsFailure)
{
    RunningFile();
    failMove = GetParam().failMove;
    launchWorks = GetParam().launchWorks;
    exchange = GetParam().exchange;
    linkWorks = GetParam().links;
    copiesBeforeFull = GetParam().copiesBeforeFull;
    if (GetParam().anotherStartDuringLaunch)
        duringLaunch = [] { UpdateUtilities::Cleanup(); };
    EXPECT_FALSE(UpdateUtilities::SwapFiles(File(QStringLiteral("tmp/download/varenta-2"), "new program", 0600)));
    ExpectRunningCopyUntouched();
    EXPECT_EQ(KindOf(tmpFolder + QStringLiteral("/o-varenta")), ItemKind::Missing);
    EXPECT_EQ(launches.size(), launchWorks ? 0 : 1);
}

namespace {

constexpr auto kNoExchange = FileItems::ExchangeResult::Unsupported;

bool IntoTheTemporaryFolder(const QString&, const QString& to)
{
    return to.endsWith("/tmp/o-varenta");
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    EachStep, InstallerFailedStep,
    testing::Values(
        FailedStep{"NewCopyCannotMoveIn", [](const QString&, const QString& to) { return to.contains("/n-varenta-"); }, true},
        FailedStep{"NewCopyCannotTakeTheName", nullptr, true, FileItems::ExchangeResult::Failed},
        FailedStep{"RunningCopyCannotBeSetAside", IntoTheTemporaryFolder, true},
        FailedStep{"NewCopyDoesNotStart", nullptr, false},
        FailedStep{"RunningCopyCannotBeSetAsideWithoutExchange", IntoTheTemporaryFolder, true, kNoExchange},
        FailedStep{"NewCopyDoesNotStartWithoutExchange", nullptr, false, kNoExchange},
        FailedStep{"RunningCopyCannotBeSetAsideWithoutExchangeOrLinks", IntoTheTemporaryFolder, true, kNoExchange, false},
        FailedStep{"NewCopyDoesNotStartWithoutExchangeOrLinks", nullptr, false, kNoExchange, false},
        FailedStep{.name = "NewCopyDoesNotStartWhileAnotherCopyStarts", .launchWorks = false, .anotherStartDuringLaunch = true},
        FailedStep{.name = "NewCopyDoesNotStartWhileAnotherCopyStartsWithoutExchangeOrLinks",
                   .launchWorks = false,
                   .exchange = kNoExchange,
                   .links = false,
                   .anotherStartDuringLaunch = true},
        // The copy that keeps the old file took the last free space: no copy can be made after it.
        FailedStep{.name = "RunningCopyCannotBeSetAsideOnAFullFileSystemWithoutExchangeOrLinks",
                   .failMove = IntoTheTemporaryFolder,
                   .launchWorks = true,
                   .exchange = kNoExchange,
                   .links = false,
                   .copiesBeforeFull = 1},
        FailedStep{.name = "NewCopyDoesNotStartOnAFullFileSystemWithoutExchangeOrLinks",
                   .launchWorks = false,
                   .exchange = kNoExchange,
                   .links = false,
                   .copiesBeforeFull = 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The old file is kept under a second name while the new one replaces it in one step: a hard link
// where the file system has them, a copy where it refuses them (vfat, some FUSE file systems).
TEST_F(Installer, WithoutAnExchangeOfNamesAFileIsReplacedInOneStep)
{
    exchange = kNoExchange;
    bool nameStoodEmpty = false;
    beforeMove = [&](const QString&, const QString&) { nameStoodEmpty |= KindOf(executable) != ItemKind::File; };
    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "with hard links" : "without hard links");
        linkWorks = links;
        moves.clear();
        launches.clear();
        RunningFile();
        EXPECT_TRUE(UpdateUtilities::SwapFiles(File(QStringLiteral("tmp/download/varenta-2"), "new program", 0600)));
        EXPECT_EQ(FileBytes(executable), QByteArray("new program"));
        EXPECT_EQ(ModeOf(executable), mode_t(0755));
        EXPECT_EQ(FileBytes(tmpFolder + QStringLiteral("/o-varenta")), QByteArray("old program"));
        EXPECT_EQ(Entries(appFolder), QStringList({"varenta"}));
        EXPECT_EQ(moves, QStringList({"tmp/download/varenta-2 -> app/n-varenta-#", "app/n-varenta-# <-> app/varenta",
                                      "app/o-varenta-# -> tmp/o-varenta"}));
        EXPECT_FALSE(nameStoodEmpty);
        EXPECT_EQ(launches, QStringList({executable}));
    }
}

TEST_F(Installer, WithoutAnExchangeOfNamesABundleIsRenamedAsideAndReplaced)
{
    exchange = kNoExchange;
    RunningBundle();
    root.File(QStringLiteral("tmp/download/Varenta-2/Contents/MacOS/Varenta"), "new program");
    EXPECT_TRUE(UpdateUtilities::SwapFiles(downloadFolder + QStringLiteral("/Varenta-2")));
    EXPECT_EQ(FileBytes(executable), QByteArray("new program"));
    EXPECT_EQ(FileBytes(tmpFolder + QStringLiteral("/o-Varenta.app/Contents/Info")), QByteArray("old info"));
    EXPECT_EQ(Entries(appFolder), QStringList({"Varenta.app"}));
    EXPECT_EQ(moves, QStringList({"tmp/download/Varenta-2 -> app/n-Varenta.app-#", "app/n-Varenta.app-# <-> app/Varenta.app",
                                  "app/Varenta.app -> app/o-Varenta.app-#", "app/n-Varenta.app-# -> app/Varenta.app",
                                  "app/o-Varenta.app-# -> tmp/o-Varenta.app"}));
}

// Another copy of the program, started while this one installs, runs the start-up clean-up: after
// whichever step of the swap, it leaves what the installation has made alone, and the
// installation ends as it would have.
struct AnotherStart {
    const char* name;
    bool bundle;
    FileItems::ExchangeResult exchange;
};

void PrintTo(const AnotherStart& start, std::ostream* out)
{
    *out << start.name;
}

class InstallerBesideAnotherStart : public testing::TestWithParam<AnotherStart>, protected InstallerWorld {};

TEST_P(InstallerBesideAnotherStart, LeavesWhatTheInstallationMadeAlone)
{
    exchange = GetParam().exchange;
    const bool bundle = GetParam().bundle;
    const QString name = QString::fromLatin1(bundle ? "Varenta.app" : "varenta");
    using UpdateUtilities::SwapStep;
    for (const SwapStep step : {SwapStep::NewCopyStaged, SwapStep::NamesExchanged, SwapStep::OldCopySetAside}) {
        SCOPED_TRACE(testing::Message() << "another start after step " << int(step));
        for (const QString& item : {appFolder + QLatin1Char('/') + name, tmpFolder + QStringLiteral("/o-") + name})
            std::filesystem::remove_all(QFile::encodeName(item).toStdString());
        bundle ? RunningBundle() : RunningFile();
        const QString inside = executable.mid(appFolder.size() + 1 + name.size());
        const QString download = downloadFolder + QStringLiteral("/new");
        File(QStringLiteral("tmp/download/new") + inside, "new program", 0755);
        stepDone = [&](SwapStep done) {
            if (done == step)
                UpdateUtilities::Cleanup();
        };
        const int before = quits;
        EXPECT_TRUE(UpdateUtilities::SwapFiles(download));
        EXPECT_EQ(FileBytes(executable), QByteArray("new program"));
        EXPECT_EQ(FileBytes(tmpFolder + QStringLiteral("/o-") + name + inside), QByteArray("old program"));
        EXPECT_EQ(Entries(appFolder), QStringList({name}));
        EXPECT_EQ(quits, before + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerBesideAnotherStart,
                         testing::Values(AnotherStart{"File", false, FileItems::ExchangeResult::Exchanged},
                                         AnotherStart{"FileWithoutExchange", false, FileItems::ExchangeResult::Unsupported},
                                         AnotherStart{"BundleWithoutExchange", true, FileItems::ExchangeResult::Unsupported}),
                         [](const auto& info) { return std::string(info.param.name); });

// The clean-up of a copy starting at that moment holds the program's folder for a while: the
// installation waits for it instead of failing.
TEST_F(Installer, TheSwapWaitsForAnotherCopysCleanUp)
{
    RunningFile();
    UniqueFd held = HoldUpdateLock();
    ASSERT_TRUE(held.IsOpen());
    std::thread cleanUp([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        held.Reset();
    });
    const bool swapped = UpdateUtilities::SwapFiles(File(QStringLiteral("tmp/download/varenta-2"), "new program", 0600));
    cleanUp.join();
    EXPECT_TRUE(swapped);
    EXPECT_EQ(FileBytes(executable), QByteArray("new program"));
}

// Another installation, or a clean-up that does not end, holds the lock for longer than an
// installation waits: it gives up then, with nothing moved.
TEST_F(Installer, GivesUpWithNothingMovedWhenTheLockStaysHeld)
{
    RunningFile();
    SetLockWait(std::chrono::milliseconds(100));
    const QString download = File(QStringLiteral("tmp/download/varenta-2"), "new program", 0600);
    const UniqueFd held = HoldUpdateLock();
    ASSERT_TRUE(held.IsOpen());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(UpdateUtilities::SwapFiles(download));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_EQ(moves, QStringList());
    EXPECT_EQ(FileBytes(download), QByteArray("new program"));
    EXPECT_EQ(Entries(tmpFolder), QStringList({"download"}));
    EXPECT_EQ(launches, QStringList());
    ExpectRunningCopyUntouched();
}

// Copies of the program run from other folders share the temporary folder's set-aside copy: an
// installation under way in one keeps the others' clean-ups from it too.
TEST_F(Installer, AnInstallationKeepsTheCleanUpOfACopyInAnotherFolderAway)
{
    RunningFile();
    root.File(QStringLiteral("tmp/o-varenta"), "set aside by this installation");
    executable = File(QStringLiteral("elsewhere/varenta"), "a copy elsewhere", 0755);
    UniqueFd held = HoldUpdateLock();
    ASSERT_TRUE(held.IsOpen());
    UpdateUtilities::Cleanup();
    EXPECT_EQ(FileBytes(tmpFolder + QStringLiteral("/o-varenta")), QByteArray("set aside by this installation"));
    held.Reset();
    UpdateUtilities::Cleanup();
    EXPECT_FALSE(ItemExists(tmpFolder + QStringLiteral("/o-varenta")));
}

// The lock is a file of its own in the lock folder, which only the user may open; it is made
// once and then only ever locked: never written, never removed.
TEST_F(Installer, TheLockIsAFileOnlyTheUserMayOpen)
{
    RunningFile();
    const QString lock = lockFolder + QStringLiteral("/varenta-update.lock");
    UpdateUtilities::Cleanup();
    EXPECT_EQ(Entries(lockFolder), QStringList({"varenta-update.lock"}));
    EXPECT_EQ(ModeOf(lock), mode_t(0600));
    EXPECT_EQ(FileBytes(lock), QByteArray());
    EXPECT_TRUE(UpdateUtilities::SwapFiles(File(QStringLiteral("tmp/download/varenta-2"), "new program", 0600)));
    EXPECT_EQ(Entries(lockFolder), QStringList({"varenta-update.lock"}));
    EXPECT_EQ(FileBytes(lock), QByteArray());
}

// A lock that others may take stops neither an installation nor the clean-up: one on the program's
// folder (anyone who may read the folder may hold it for ever), or one on what stands at the lock
// file's name or in its folder where only the user could not be the one to open it; then
// installations and clean-ups go unguarded, as where the file system takes no locks, and the item
// in the lock's place stays as it was.
TEST_F(Installer, ALockThatOthersMayTakeStopsNothing)
{
    const QString other = File(QStringLiteral("elsewhere/lock"), {}, 0600);
    // Each sets the lock folder and returns what another may lock there; nothing when this user
    // cannot make the case (giving an item away takes an administrator).
    const struct {
        const char* what;
        std::function<QString(InstallerWorld&)> arrange;
    } cases[] = {
        {"the program's folder", [](InstallerWorld& w) { return w.appFolder; }},
        {"a link at the lock's name",
         [other](InstallerWorld& w) { return w.root.Link(other, QStringLiteral("runtime/varenta-update.lock")); }},
        {"a lock file others may read",
         [](InstallerWorld& w) { return w.File(QStringLiteral("runtime/varenta-update.lock"), {}, 0644); }},
        {"a lock folder others may write in",
         [](InstallerWorld& w) {
             ::chmod(QFile::encodeName(w.lockFolder).constData(), 0777);
             return w.File(QStringLiteral("runtime/varenta-update.lock"), {}, 0600);
         }},
        {"a folder at the lock's name",
         [](InstallerWorld& w) { return w.root.Folder(QStringLiteral("runtime/varenta-update.lock")); }},
        {"a pipe at the lock's name",
         [](InstallerWorld& w) {
             const QString pipe = w.lockFolder + QStringLiteral("/varenta-update.lock");
             EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
             return pipe;
         }},
        {"another user's lock file",
         [](InstallerWorld& w) {
             const QString file = w.File(QStringLiteral("runtime/varenta-update.lock"), {}, 0600);
             return GiveToAnotherUser(file) ? file : QString();
         }},
        {"another user's lock folder",
         [](InstallerWorld& w) {
             const QString file = w.File(QStringLiteral("runtime/varenta-update.lock"), {}, 0600);
             return GiveToAnotherUser(w.lockFolder) ? file : QString();
         }},
        {"no lock folder",
         [](InstallerWorld& w) {
             w.lockFolder.clear();
             return w.File(QStringLiteral("runtime/varenta-update.lock"), {}, 0600);
         }},
    };
    SetLockWait(std::chrono::milliseconds(100));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(QFile::encodeName(root.Path(QStringLiteral("runtime"))).toStdString());
        lockFolder = PrivateFolder(root.Folder(QStringLiteral("runtime")));
        RunningFile();
        const QString held = c.arrange(*this);
        if (held.isEmpty())
            continue;
        const ItemKind kind = KindOf(held);
        const UniqueFd lock = HeldLock(held);
        root.File(QStringLiteral("app/n-varenta-0123456789abcdef"), "an update's");
        UpdateUtilities::Cleanup();
        EXPECT_EQ(Entries(appFolder), QStringList({"varenta"}));
        EXPECT_TRUE(UpdateUtilities::SwapFiles(File(QStringLiteral("tmp/download/varenta-2"), "new program", 0600)));
        EXPECT_EQ(KindOf(held), kind);
        EXPECT_EQ(FileBytes(other), QByteArray());
    }
}

// The lock lies in the user's runtime folder, else in the user's configuration folder, each only
// when no one but the user may write in it; else nowhere.
TEST(InstallerLockFolder, IsTheFirstOfTheUsersFoldersThatNoOneElseMayWriteIn)
{
    TempFolder root;
    const QString runtime = PrivateFolder(root.Folder(QStringLiteral("runtime")));
    const QString config = root.Folder(QStringLiteral("config"));
    const QString shared = root.Folder(QStringLiteral("shared"));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString file = root.File(QStringLiteral("file"));
    const struct {
        const char* what;
        std::optional<QString> runtime;  // XDG_RUNTIME_DIR; nothing: unset
        QString config;                  // XDG_CONFIG_HOME
        QString folder;
    } cases[] = {
        {"the runtime folder", runtime, config, runtime},
        {"no runtime folder", std::nullopt, config, config},
        {"a relative runtime folder", QStringLiteral("runtime"), config, config},
        {"a runtime folder others may write in", shared, config, config},
        {"a file as the runtime folder", file, config, config},
        {"a missing runtime folder", root.Path(QStringLiteral("missing")), config, config},
        {"a configuration folder others may write in too", shared, shared, QString()},
    };
    const QString workingFolder = QDir::currentPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnvironment environment("XDG_CONFIG_HOME", QFile::encodeName(c.config));
        environment.Set("XDG_RUNTIME_DIR", c.runtime ? std::optional(QFile::encodeName(*c.runtime)) : std::nullopt);
        ASSERT_TRUE(QDir::setCurrent(root.Path()));
        const QString folder = UpdateUtilities::UpdateLockFolder();
        ASSERT_TRUE(QDir::setCurrent(workingFolder));
        EXPECT_EQ(folder, c.folder);
    }
}

// A program folder that cannot take the new copy beside the program refuses the installation
// before anything moves: a read-only folder, or another user's (which an administrator could
// write in all the same).
TEST_F(Installer, AProgramFolderThatTakesNoNewItemIsRefusedBeforeAnythingMoves)
{
    RunningFile();
    EXPECT_TRUE(UpdateUtilities::ProgramFolderTakesNewItems());
    const QByteArray folder = QFile::encodeName(appFolder);
    for (const bool anotherUsers : {false, true}) {
        SCOPED_TRACE(anotherUsers ? "another user's folder" : "read-only folder");
        const QString download = File(QStringLiteral("tmp/download/varenta-2"), "new program", 0600);
        const auto restore = qScopeGuard([&] {
            EXPECT_EQ(::chmod(folder.constData(), 0755), 0);
            EXPECT_EQ(::chown(folder.constData(), ::geteuid(), ::getegid()), 0);
        });
        if (anotherUsers && !GiveToAnotherUser(appFolder))
            continue;  // only an administrator can give a folder to another user
        if (!anotherUsers) {
            ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
        }
        EXPECT_FALSE(UpdateUtilities::ProgramFolderTakesNewItems());
        EXPECT_FALSE(UpdateUtilities::SwapFiles(download));
        EXPECT_EQ(moves, QStringList());
        EXPECT_EQ(FileBytes(download), QByteArray("new program"));
        ExpectRunningCopyUntouched();
    }
}

// What cannot take the running program's place is refused before anything moves.
struct Refusal {
    const char* name;
    std::function<QString(InstallerWorld&)> arrange;  // makes the running program; returns the download
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class InstallerRefusal : public testing::TestWithParam<Refusal>, protected InstallerWorld {};

TEST_P(InstallerRefusal, LeavesEverythingInPlace)
{
    const QString download = GetParam().arrange(*this);
    const QStringList temporaryEntries = Entries(tmpFolder);
    EXPECT_FALSE(UpdateUtilities::SwapFiles(download));
    ExpectRunningCopyUntouched();
    EXPECT_EQ(Entries(tmpFolder), temporaryEntries);
    EXPECT_EQ(moves, QStringList());
    EXPECT_EQ(launches, QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerRefusal,
    testing::Values(
        Refusal{"NoDownload",
                [](InstallerWorld& w) {
                    w.RunningFile();
                    return QString();
                }},
        Refusal{"DownloadGone",
                [](InstallerWorld& w) {
                    w.RunningFile();
                    return w.downloadFolder + QStringLiteral("/varenta-2");
                }},
        Refusal{"FolderInPlaceOfAFile",
                [](InstallerWorld& w) {
                    w.RunningFile();
                    w.root.File(QStringLiteral("pack/varenta/varenta"), "new program");
                    return w.Package(QStringLiteral("varenta.tar"), {"-cf", "varenta"});
                }},
        Refusal{"FileInPlaceOfABundle",
                [](InstallerWorld& w) {
                    w.RunningBundle();
                    return w.File(QStringLiteral("tmp/download/Varenta-2"), "new program", 0755);
                }},
        Refusal{"BundleWithoutTheProgramInside",
                [](InstallerWorld& w) {
                    w.RunningBundle();
                    w.root.File(QStringLiteral("pack/Varenta.app/Contents/MacOS/Other"), "new program");
                    return w.Package(QStringLiteral("Varenta.tar"), {"-cf", "Varenta.app"});
                }},
        Refusal{"LinkAsTheDownload",
                [](InstallerWorld& w) {
                    w.RunningFile();
                    return w.root.Link(w.root.File(QStringLiteral("elsewhere/new"), "new program"),
                                       QStringLiteral("tmp/download/varenta-2"));
                }},
        Refusal{"SetAsideNameHeldByALink",
                [](InstallerWorld& w) {
                    w.RunningFile();
                    w.root.Link(w.root.Folder(QStringLiteral("elsewhere")), QStringLiteral("tmp/o-varenta"));
                    return w.File(QStringLiteral("tmp/download/varenta-2"), "new program", 0600);
                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Installer, DeletingAFolderTakesOnePassPerEntry)
{
    root.File(QStringLiteral("tmp/gone/a"));
    root.File(QStringLiteral("tmp/gone/b/inner"));
    root.File(QStringLiteral("tmp/gone/.c"));
    UpdateUtilities::DeleteFileOrFolder(root.Path(QStringLiteral("tmp/gone")));
    EXPECT_EQ(KindOf(root.Path(QStringLiteral("tmp/gone"))), ItemKind::Missing);
    EXPECT_EQ(removals, QStringList({"tmp/gone/.c", "tmp/gone/a", "tmp/gone/b/inner", "tmp/gone/b", "tmp/gone"}));
}

TEST_F(Installer, DeletingGivesUpOnAnEntryThatStaysAfterTwiceTheEntryCount)
{
    // Run as an administrator no permission stops a deletion, so the entry refuses through the
    // installer's entry-removal seam instead.
    root.File(QStringLiteral("tmp/stuck/a"));
    root.File(QStringLiteral("tmp/stuck/b"));
    root.File(QStringLiteral("tmp/stuck/c"));
    undeletable.append(root.Path(QStringLiteral("tmp/stuck/a")));
    UpdateUtilities::DeleteFileOrFolder(root.Path(QStringLiteral("tmp/stuck")));
    EXPECT_EQ(removals, QStringList({"tmp/stuck/a", "tmp/stuck/a", "tmp/stuck/a", "tmp/stuck/a", "tmp/stuck/a",
                                     "tmp/stuck/a", "tmp/stuck"}));
    EXPECT_EQ(Entries(root.Path(QStringLiteral("tmp/stuck"))), QStringList({"a", "b", "c"}));
}

TEST_F(Installer, DeletingAnEmptyFolderOrNothing)
{
    root.Folder(QStringLiteral("tmp/empty"));
    UpdateUtilities::DeleteFileOrFolder(root.Path(QStringLiteral("tmp/empty")));
    UpdateUtilities::DeleteFileOrFolder(root.Path(QStringLiteral("tmp/missing")));
    UpdateUtilities::DeleteFileOrFolder(QString());
    EXPECT_EQ(removals, QStringList({"tmp/empty"}));
    EXPECT_EQ(KindOf(root.Path(QStringLiteral("tmp/empty"))), ItemKind::Missing);
}

TEST_F(Installer, DeletingNeverFollowsALink)
{
    const QString kept = root.File(QStringLiteral("outside/folder/kept"), "kept");
    const QString link = root.Link(root.Path(QStringLiteral("outside/folder")), QStringLiteral("tmp/link"));
    root.Link(root.Path(QStringLiteral("outside/folder")), QStringLiteral("tmp/holder/link"));

    UpdateUtilities::DeleteFileOrFolder(link);
    UpdateUtilities::DeleteFileOrFolder(root.Path(QStringLiteral("tmp/holder")));
    EXPECT_EQ(KindOf(link), ItemKind::Missing);
    EXPECT_EQ(KindOf(root.Path(QStringLiteral("tmp/holder"))), ItemKind::Missing);
    EXPECT_EQ(FileBytes(kept), QByteArray("kept"));
    EXPECT_EQ(removals, QStringList({"tmp/link", "tmp/holder/link", "tmp/holder"}));
}

TEST_F(Installer, CleanupDeletesTheSetAsideCopy)
{
    RunningBundle();
    root.File(QStringLiteral("tmp/o-Varenta.app/Contents/MacOS/Varenta"), "older program");
    root.File(QStringLiteral("tmp/o-Varenta.app.keep"), "not ours to touch");
    UpdateUtilities::Cleanup();
    EXPECT_EQ(Entries(tmpFolder), QStringList({"download", "o-Varenta.app.keep"}));
    EXPECT_EQ(FileBytes(executable), QByteArray("old program"));

    removals.clear();
    UpdateUtilities::Cleanup();  // nothing left to delete
    EXPECT_EQ(removals, QStringList());
}

TEST_F(Installer, CleanupLeavesALinkAlone)
{
    RunningFile();
    const QString kept = root.File(QStringLiteral("outside/kept"), "kept");
    root.Link(root.Path(QStringLiteral("outside")), QStringLiteral("tmp/o-varenta"));
    UpdateUtilities::Cleanup();
    EXPECT_EQ(KindOf(tmpFolder + QStringLiteral("/o-varenta")), ItemKind::Link);
    EXPECT_EQ(FileBytes(kept), QByteArray("kept"));
    EXPECT_EQ(removals, QStringList());
}

TEST_F(Installer, CleanupLeavesAnotherUsersItemAlone)
{
    RunningFile();
    const QString foreign = root.File(QStringLiteral("tmp/o-varenta"), "someone else's");
    if (!GiveToAnotherUser(foreign))
        GTEST_SKIP() << "only an administrator can give a file to another user";
    UpdateUtilities::Cleanup();
    EXPECT_EQ(FileBytes(foreign), QByteArray("someone else's"));
    EXPECT_EQ(removals, QStringList());
}

// What an update cut short leaves beside the program carries names with a random part of 16
// hexadecimal digits, which no one gives an item by chance; the user's items with names like them
// stay, whatever they hold.
TEST_F(Installer, CleanupRemovesWhatAnUpdateCutShortLeftAndNothingElse)
{
    RunningFile();
    const QStringList made = {
        "app/n-varenta-0123456789abcdef",                             // a new copy that never took the name
        "app/o-varenta-0123456789abcdef",                             // a replaced copy not yet set aside
        "app/.n-varenta-0123456789abcdef.moving-fedcba9876543210",  // the original of a move cut short
        "tmp/.o-varenta.moving-fedcba9876543210",
    };
    for (const QString& item : made)
        root.File(item, "an update's");
    root.File(QStringLiteral("app/o-varenta-fedcba9876543210/Contents/MacOS/varenta"), "an update's");
    const QStringList users = {
        "app/n-varenta",
        "app/o-varenta/photos/holiday.jpg",
        "app/.o-varenta.moving-mine/notes.txt",
        "app/.n-varenta.moving-",
        "app/m-varenta",
        "app/n-varenta-0123456789ABCDEF",
        "app/n-varenta-0123456789abcde",
        "app/n-varenta-0123456789abcdef0",
        "app/n-varenta-notes",
        "app/.n-varenta.moving-0123456789abcdef",
        "app/.n-varenta-mine.moving-0123456789abcdef",
        "tmp/.o-varenta.moving-mine",
        "tmp/o-varenta-0123456789abcdef",
    };
    for (const QString& item : users)
        root.File(item, "the user's");
    UpdateUtilities::Cleanup();
    for (const QString& item : users)
        EXPECT_EQ(FileBytes(root.Path(item)), QByteArray("the user's")) << qPrintable(item);
    for (const QString& item : made)
        EXPECT_FALSE(ItemExists(root.Path(item))) << qPrintable(item);
    EXPECT_FALSE(ItemExists(root.Path(QStringLiteral("app/o-varenta-fedcba9876543210"))));
    EXPECT_EQ(FileBytes(executable), QByteArray("old program"));
}

namespace {

// The swap cut short, as a kill or a power cut would cut it: a child process runs it and ends at
// once at one point: after each of its steps and, across file systems, in the middle of each copy;
// where the file system has no hard links, also in the middle of the copy that keeps the old file
// and right after it. Then the program's name must start a whole program, and the next start's
// clean-up must leave nothing of the update beside the program or in the temporary folder. (Where
// names cannot be exchanged, a bundle's name stands empty between its two renames: no cut is
// placed there.)
struct CutCase {
    const char* name;
    bool bundle;
    bool otherFileSystem;  // the temporary folder on another file system than the program
    FileItems::ExchangeResult exchange;
    bool links = true;  // whether the program's file system has hard links
};

void PrintTo(const CutCase& cut, std::ostream* out)
{
    *out << cut.name;
}

// A child that ends at its cut point exits with this plus the number of steps it has done.
constexpr int kCut = 100;

class InstallerCutShort : public testing::TestWithParam<CutCase>, protected InstallerWorld {
protected:
    void SetUp() override
    {
        exchange = GetParam().exchange;
        linkWorks = GetParam().links;
        if (GetParam().otherFileSystem) {
            otherFileSystem_ = FolderOnAnotherFileSystem(appFolder);
            if (!otherFileSystem_)
                GTEST_SKIP() << "no second file system at /dev/shm";
            tmpFolder = otherFileSystem_->path();
        }
    }

    QString Name() const { return QString::fromLatin1(GetParam().bundle ? "Varenta.app" : "varenta"); }

    // The running program prints "old", the downloaded one "new"; a bundle's other file says
    // which release it belongs to.
    QString Arrange()
    {
        for (const QString& folder : {appFolder, tmpFolder}) {
            std::filesystem::remove_all(QFile::encodeName(folder).toStdString());
            QDir().mkpath(folder);
        }
        downloadFolder = tmpFolder + QStringLiteral("/download");
        QDir().mkpath(downloadFolder);
        const QString inside = GetParam().bundle ? QStringLiteral("/Contents/MacOS/Varenta") : QString();
        const auto program = [&](const QString& item, const char* release) {
            Write(item + inside, QByteArray("#!/bin/sh\necho ") + release + '\n', 0755);
            if (GetParam().bundle)
                Write(item + QStringLiteral("/Contents/Info"), release, 0644);
        };
        program(appFolder + QLatin1Char('/') + Name(), "old");
        executable = appFolder + QLatin1Char('/') + Name() + inside;
        const QString download = downloadFolder + QStringLiteral("/") + Name() + QStringLiteral("-2");
        program(download, "new");
        return download;
    }

    static void Write(const QString& path, const QByteArray& bytes, mode_t mode)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << qPrintable(path);
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }

    // Runs the swap in a child process that ends at its `cut`-th cut point (counted from 0); its
    // exit status: kCut plus the steps done when it was cut, 0 when it ran to its end.
    int SwapCutAt(int cut, const QString& download)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            int point = 0;
            int steps = 0;
            stepDone = [&](UpdateUtilities::SwapStep) {
                ++steps;
                if (point++ == cut)
                    ::_exit(kCut + steps);
            };
            beforeMove = [&](const QString& from, const QString& to) {
                if (CrossesFileSystems(from, to) && point++ == cut) {
                    HalfMove(from, to);
                    ::_exit(kCut + steps);
                }
            };
            beforeCopy = [&](const QString&, const QString& to) {
                if (point++ == cut) {
                    QFile half(to);
                    if (half.open(QIODevice::WriteOnly))
                        half.write("#!/bin/sh\n");
                    ::_exit(kCut + steps);
                }
            };
            copyDone = [&] {
                if (point++ == cut)
                    ::_exit(kCut + steps);
            };
            ::_exit(UpdateUtilities::SwapFiles(download) ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    static bool CrossesFileSystems(const QString& from, const QString& to)
    {
        struct stat a {}, b {};
        return ::stat(QFile::encodeName(QFileInfo(from).absolutePath()).constData(), &a) == 0 &&
               ::stat(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), &b) == 0 && a.st_dev != b.st_dev;
    }

    // What a move across file systems leaves when it is cut during its copy: the original under
    // its moving name in its own folder, and the start of the copy at the destination.
    static void HalfMove(const QString& from, const QString& to)
    {
        const QFileInfo original(from);
        const QString aside = original.absolutePath() + QStringLiteral("/.") + original.fileName() + QStringLiteral(".moving-0123456789abcdef");
        ::rename(QFile::encodeName(from).constData(), QFile::encodeName(aside).constData());
        if (KindOf(aside) == ItemKind::Folder)
            QDir().mkpath(to + QStringLiteral("/Contents"));
        else
            QFile(to).open(QIODevice::WriteOnly);
    }

    // What the program under its name prints when it is started, with its bundle's release.
    QString Started() const
    {
        QProcess program;
        program.start(executable, {});
        if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
            return QStringLiteral("<does not start>");
        QString output = QString::fromUtf8(program.readAllStandardOutput()).trimmed();
        if (GetParam().bundle)
            output += QLatin1Char(' ') + QString::fromUtf8(FileBytes(appFolder + QStringLiteral("/Varenta.app/Contents/Info")));
        return output;
    }

    std::unique_ptr<QTemporaryDir> otherFileSystem_;
};

TEST_P(InstallerCutShort, LeavesAWholeProgramUnderItsNameAndTheNextStartTidiesUp)
{
    ASSERT_EQ(FileItems::MovedItemName(QStringLiteral(".varenta.moving-0123456789abcdef")), QStringLiteral("varenta"));
    const QString old = GetParam().bundle ? QStringLiteral("old old") : QStringLiteral("old");
    const QString updated = GetParam().bundle ? QStringLiteral("new new") : QStringLiteral("new");
    int cuts = 0;
    for (int cut = 0;; ++cut) {
        const int status = SwapCutAt(cut, Arrange());
        ASSERT_TRUE(status == 0 || status >= kCut) << "cut " << cut << ": the swap failed with " << status;
        const int steps = status == 0 ? 4 : status - kCut;
        // The name changes hands at the second step.
        const QString expected = steps >= 2 ? updated : old;
        EXPECT_EQ(Started(), expected) << "cut " << cut << " after " << steps << " steps";

        UpdateUtilities::Cleanup();
        EXPECT_EQ(Entries(appFolder), QStringList({Name()})) << "cut " << cut;
        EXPECT_EQ(Entries(tmpFolder), QStringList({"download"})) << "cut " << cut;
        EXPECT_EQ(Started(), expected) << "cut " << cut << ", cleaned up";
        if (status == 0)
            break;
        ++cuts;
    }
    // Four steps, across file systems the two copies of the new and of the replaced copy, and
    // without hard links the copy of the old file and the moment after it.
    EXPECT_EQ(cuts, 4 + (GetParam().otherFileSystem ? 2 : 0) + (GetParam().links ? 0 : 2));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerCutShort,
    testing::Values(CutCase{"File", false, false, FileItems::ExchangeResult::Exchanged},
                    CutCase{"Bundle", true, false, FileItems::ExchangeResult::Exchanged},
                    CutCase{"FileAcrossFileSystems", false, true, FileItems::ExchangeResult::Exchanged},
                    CutCase{"BundleAcrossFileSystems", true, true, FileItems::ExchangeResult::Exchanged},
                    CutCase{"FileWithoutExchange", false, true, kNoExchange},
                    CutCase{"BundleWithoutExchange", true, true, kNoExchange},
                    CutCase{"FileWithoutExchangeOrLinks", false, false, kNoExchange, false},
                    CutCase{"FileWithoutExchangeOrLinksAcrossFileSystems", false, true, kNoExchange, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
