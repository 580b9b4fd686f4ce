// Items as the installer handles them: kinds seen without following links, moves that never
// replace and are whole or nothing (across file systems too), and removal of one entry.
#include "FileItems.h"
#include "FileProbes.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using FileItems::ItemKind;
using FileItems::KindOf;

namespace {

// A fatal assertion inside a void helper returns only from the helper, so a failed chmod is
// reported but the calling test goes on.
void SetMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// A small program folder: a runnable file, a hidden file, a nested folder and a relative link.
void MakeTree(const TempFolder& temp, const QString& top)
{
    // The mode 0755 is set so that ExpectTree can check that a copy or move keeps the runnable
    // bits, not only the bytes.
    SetMode(temp.File(top + QStringLiteral("/bin/run"), "program"), 0755);
    temp.File(top + QStringLiteral("/.settings"), "hidden");
    temp.Folder(top + QStringLiteral("/empty"));
    // The link target is relative, so after the tree moves it must resolve inside the new top; an
    // absolute target would still point at the old place.
    temp.Link(QStringLiteral("bin/run"), top + QStringLiteral("/start"));
}

// Checks each part MakeTree made: bytes, the mode of the runnable file, the hidden file, the empty
// folder, and the link kept as a link whose target resolves within top.
void ExpectTree(const QString& top)
{
    EXPECT_EQ(FileBytes(top + QStringLiteral("/bin/run")), QByteArray("program"));
    EXPECT_EQ(ModeOf(top + QStringLiteral("/bin/run")), mode_t(0755));
    EXPECT_EQ(FileBytes(top + QStringLiteral("/.settings")), QByteArray("hidden"));
    EXPECT_EQ(KindOf(top + QStringLiteral("/empty")), ItemKind::Folder);
    EXPECT_EQ(KindOf(top + QStringLiteral("/start")), ItemKind::Link);
    EXPECT_EQ(QFile::symLinkTarget(top + QStringLiteral("/start")), top + QStringLiteral("/bin/run"));
}

}  // namespace

// KindOf must look at the entry itself: a link to a folder and a link to nothing are both Link,
// never Folder or Missing.
TEST(FileItems, KindIsTheItemItselfNeverWhatALinkPointsTo)
{
    TempFolder temp;
    temp.File(QStringLiteral("file"));
    temp.Folder(QStringLiteral("folder"));
    temp.Link(temp.Path(QStringLiteral("folder")), QStringLiteral("link to folder"));
    temp.Link(temp.Path(QStringLiteral("gone")), QStringLiteral("broken link"));
    // A named pipe is neither file, folder nor link, which gives the Other case.
    ASSERT_EQ(::mkfifo(QFile::encodeName(temp.Path(QStringLiteral("pipe"))).constData(), 0600), 0);

    const struct {
        const char* name;
        ItemKind kind;
    } cases[] = {
        {"file", ItemKind::File},           {"folder", ItemKind::Folder}, {"link to folder", ItemKind::Link},
        {"broken link", ItemKind::Link},    {"pipe", ItemKind::Other},    {"missing", ItemKind::Missing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindOf(temp.Path(QString::fromUtf8(c.name))), c.kind) << c.name;
    // An empty path counts as Missing rather than as an error.
    EXPECT_EQ(KindOf(QString()), ItemKind::Missing);
}

// A plain rename(2) silently replaces an existing file and also an empty folder, so both of these
// moves must be refused.
TEST(FileItems, MoveNeverReplacesWhatStandsAtTheDestination)
{
    TempFolder temp;
    const QString file = temp.File(QStringLiteral("file"), "mine");
    const QString other = temp.File(QStringLiteral("other"), "theirs");
    const QString folder = temp.Folder(QStringLiteral("folder"));
    const QString emptyFolder = temp.Folder(QStringLiteral("empty folder"));

    EXPECT_FALSE(FileItems::MoveItem(file, other));
    EXPECT_FALSE(FileItems::MoveItem(folder, emptyFolder));
    // The copying move keeps the same rule even when both paths lie on one file system.
    EXPECT_FALSE(FileItems::MoveAcrossFileSystems(file, other));
    EXPECT_EQ(FileBytes(file), QByteArray("mine"));
    EXPECT_EQ(FileBytes(other), QByteArray("theirs"));
    EXPECT_EQ(KindOf(folder), ItemKind::Folder);

    // The successful move leaves nothing at the old name and the same bytes at the new one.
    EXPECT_TRUE(FileItems::MoveItem(file, temp.Path(QStringLiteral("renamed"))));
    EXPECT_EQ(KindOf(file), ItemKind::Missing);
    EXPECT_EQ(FileBytes(temp.Path(QStringLiteral("renamed"))), QByteArray("mine"));
}

// Both ends lie on one file system here, so the copying path runs on any machine without a second
// file system.
TEST(FileItems, CopyingMoveCarriesAWholeFolderAndLeavesNothingBehind)
{
    TempFolder temp;
    MakeTree(temp, QStringLiteral("from/Program"));
    temp.Folder(QStringLiteral("to"));
    const QString target = temp.Path(QStringLiteral("to/Program"));

    ASSERT_TRUE(FileItems::MoveAcrossFileSystems(temp.Path(QStringLiteral("from/Program")), target));
    ExpectTree(target);
    // The source folder is left empty: the original goes once the copy is whole.
    EXPECT_EQ(Entries(temp.Path(QStringLiteral("from"))), QStringList());
}

TEST(FileItems, CopyingMoveThatFailsLeavesTheItemWhereItWas)
{
    TempFolder temp;
    MakeTree(temp, QStringLiteral("from/Program"));
    // A pipe is no program file: the copy stops there, half made.
    ASSERT_EQ(::mkfifo(QFile::encodeName(temp.Path(QStringLiteral("from/Program/zz pipe"))).constData(), 0600), 0);
    // The destination's parent exists, so the failure below comes only from the pipe inside the
    // tree.
    temp.Folder(QStringLiteral("to"));

    EXPECT_FALSE(FileItems::MoveAcrossFileSystems(temp.Path(QStringLiteral("from/Program")),
                                                  temp.Path(QStringLiteral("to/Program"))));
    // After a failed copy the original tree is still complete, link and mode included.
    ExpectTree(temp.Path(QStringLiteral("from/Program")));
    EXPECT_EQ(Entries(temp.Path(QStringLiteral("from"))), QStringList({"Program"}));
    // Whatever part of the copy was made before the failure is gone again.
    EXPECT_EQ(Entries(temp.Path(QStringLiteral("to"))), QStringList());

    // A destination folder that does not exist: nothing is taken off its name either.
    EXPECT_FALSE(FileItems::MoveAcrossFileSystems(temp.Path(QStringLiteral("from/Program")),
                                                  temp.Path(QStringLiteral("missing/Program"))));
    // With no parent folder at the destination the move fails up front, and the source keeps its
    // name.
    EXPECT_EQ(Entries(temp.Path(QStringLiteral("from"))), QStringList({"Program"}));
}

// CopyItem follows the same tree rules as the moves but leaves the source in place.
TEST(FileItems, CopyItemKeepsTheOriginalAndNeverReplaces)
{
    TempFolder temp;
    MakeTree(temp, QStringLiteral("Program"));
    ASSERT_TRUE(FileItems::CopyItem(temp.Path(QStringLiteral("Program")), temp.Path(QStringLiteral("Copy"))));
    ExpectTree(temp.Path(QStringLiteral("Copy")));
    ExpectTree(temp.Path(QStringLiteral("Program")));

    const QString taken = temp.File(QStringLiteral("taken"), "taken");
    // Copying a single file onto a name already taken fails and keeps the existing bytes.
    EXPECT_FALSE(FileItems::CopyItem(temp.Path(QStringLiteral("Program/bin/run")), taken));
    EXPECT_EQ(FileBytes(taken), QByteArray("taken"));
    // A copy that stops half-way leaves nothing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(temp.Path(QStringLiteral("Program/zz pipe"))).constData(), 0600), 0);
    // The pipe added to the source tree makes this copy fail part-way; no "Half" may remain.
    EXPECT_FALSE(FileItems::CopyItem(temp.Path(QStringLiteral("Program")), temp.Path(QStringLiteral("Half"))));
    EXPECT_FALSE(ItemExists(temp.Path(QStringLiteral("Half"))));
}

TEST(FileItems, MoveCrossesFileSystems)
{
    // Where there is no second file system there is nothing to show.
    TempFolder temp;
    // A null result means no folder on another file system could be made, and the test is skipped.
    const std::unique_ptr<QTemporaryDir> memory = FolderOnAnotherFileSystem(temp.Path());
    if (!memory)
        GTEST_SKIP() << "no second file system at /dev/shm";

    MakeTree(temp, QStringLiteral("Program"));
    const QString there = memory->filePath(QStringLiteral("Program"));
    // rename(2) fails across file systems, so MoveItem itself must fall back to copying and
    // removing here.
    ASSERT_TRUE(FileItems::MoveItem(temp.Path(QStringLiteral("Program")), there));
    ExpectTree(there);
    EXPECT_EQ(Entries(temp.Path()), QStringList());

    // The move back checks the other direction and that the memory file system is left empty.
    ASSERT_TRUE(FileItems::MoveItem(there, temp.Path(QStringLiteral("Back"))));
    ExpectTree(temp.Path(QStringLiteral("Back")));
    EXPECT_EQ(Entries(memory->path()), QStringList());
}

TEST(FileItems, RemoveEntryRemovesALinkNotItsTarget)
{
    TempFolder temp;
    const QString target = temp.File(QStringLiteral("outside/keep"), "kept");
    // The link points at a folder that holds a file, so removing through the link would show up as
    // a lost file.
    const QString link = temp.Link(temp.Path(QStringLiteral("outside")), QStringLiteral("link"));
    const QString full = temp.File(QStringLiteral("full/entry"));

    // The link entry goes; its target folder and the file inside it stay.
    EXPECT_TRUE(FileItems::RemoveEntry(link));
    EXPECT_EQ(KindOf(link), ItemKind::Missing);
    EXPECT_EQ(FileBytes(target), QByteArray("kept"));
    EXPECT_FALSE(FileItems::RemoveEntry(temp.Path(QStringLiteral("full"))));  // only an empty folder
    EXPECT_EQ(KindOf(full), ItemKind::File);
    // A missing entry is a failure, not a no-op success.
    EXPECT_FALSE(FileItems::RemoveEntry(temp.Path(QStringLiteral("missing"))));
}

TEST(FileItems, OwnershipIsTheItemsOwn)
{
    TempFolder temp;
    const QString mine = temp.File(QStringLiteral("mine"));
    EXPECT_TRUE(FileItems::IsOwnedByUser(mine));
    // A missing path is never owned by the user.
    EXPECT_FALSE(FileItems::IsOwnedByUser(temp.Path(QStringLiteral("missing"))));
    const QString foreign = temp.File(QStringLiteral("foreign"));
    // Making a file foreign needs administrator rights; without them the rest of the test cannot
    // run.
    if (!GiveToAnotherUser(foreign))
        GTEST_SKIP() << "only an administrator can give a file to another user";
    EXPECT_FALSE(FileItems::IsOwnedByUser(foreign));
    // A link of our own to a foreign file is ours; the file it points to is not.
    EXPECT_TRUE(FileItems::IsOwnedByUser(temp.Link(foreign, QStringLiteral("link"))));
}

TEST(FileItems, AFolderTakesNewItemsWhenItIsTheUsersAndWritable)
{
    TempFolder temp;
    const QString folder = temp.Folder(QStringLiteral("folder"));
    EXPECT_TRUE(FileItems::TakesNewItems(folder));
    // A link to the user's writable folder is accepted, so the check goes by the folder the link
    // names.
    EXPECT_TRUE(FileItems::TakesNewItems(temp.Link(folder, QStringLiteral("link"))));
    EXPECT_FALSE(FileItems::TakesNewItems(temp.File(QStringLiteral("file"))));
    EXPECT_FALSE(FileItems::TakesNewItems(temp.Path(QStringLiteral("missing"))));
    // An empty path never takes new items.
    EXPECT_FALSE(FileItems::TakesNewItems(QString()));

    SetMode(folder, 0555);  // read-only, even for an administrator
    EXPECT_FALSE(FileItems::TakesNewItems(folder));
    SetMode(folder, 0755);
    // The mode is restored first, so the next check fails only because of the owner.
    if (!GiveToAnotherUser(folder))
        GTEST_SKIP() << "only an administrator can give a folder to another user";
    EXPECT_FALSE(FileItems::TakesNewItems(folder));
}

TEST(FileItems, APrivateFolderIsTheUsersAndNoOneElseMayWriteInIt)
{
    TempFolder temp;
    const QString folder = temp.Folder(QStringLiteral("folder"));
    // Only whether the folder opened matters here; the returned object is dropped right away.
    const auto opens = [](const QString& path) { return FileItems::OpenPrivateFolder(path).IsOpen(); };
    // Group and others may read and search, but none of these modes lets anyone other than the
    // owner write.
    for (const mode_t mode : {0700, 0755, 0750, 0705}) {
        SetMode(folder, mode);
        EXPECT_TRUE(opens(folder)) << std::oct << mode;
    }
    // A link to a private folder opens the folder it names.
    EXPECT_TRUE(opens(temp.Link(folder, QStringLiteral("link"))));
    // Any write bit for group or others fails, the sticky 01777 included, as does group-only write
    // in 0720.
    for (const mode_t mode : {0770, 0707, 0777, 01777, 0720}) {
        SetMode(folder, mode);
        EXPECT_FALSE(opens(folder)) << std::oct << mode;
    }
    SetMode(folder, 0700);
    EXPECT_FALSE(opens(temp.File(QStringLiteral("file"))));
    EXPECT_FALSE(opens(temp.Path(QStringLiteral("missing"))));
    EXPECT_FALSE(opens(QString()));
    // The working folder is saved and put back so that the relative-path check does not change
    // later tests.
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(temp.Path()));
    EXPECT_FALSE(opens(QStringLiteral("folder")));  // only an absolute path names a folder for sure
    ASSERT_TRUE(QDir::setCurrent(workingFolder));
    if (!GiveToAnotherUser(folder))
        GTEST_SKIP() << "only an administrator can give a folder to another user";
    EXPECT_FALSE(opens(folder));
}

// A file and a folder trade names, so the swap works across kinds.
TEST(FileItems, ExchangeSwapsTwoNamesInOneStep)
{
    TempFolder temp;
    const QString file = temp.File(QStringLiteral("file"), "a file");
    temp.File(QStringLiteral("folder/inside"), "in a folder");
    ASSERT_EQ(FileItems::Exchange(file, temp.Path(QStringLiteral("folder"))), FileItems::ExchangeResult::Exchanged);
    EXPECT_EQ(FileBytes(temp.Path(QStringLiteral("folder"))), QByteArray("a file"));
    EXPECT_EQ(FileBytes(temp.Path(QStringLiteral("file/inside"))), QByteArray("in a folder"));
    // With one side missing nothing is swapped, and both names from the first exchange are still
    // there.
    EXPECT_EQ(FileItems::Exchange(file, temp.Path(QStringLiteral("missing"))), FileItems::ExchangeResult::Failed);
    EXPECT_EQ(Entries(temp.Path()), QStringList({"file", "folder"}));
}

// ReplaceFile takes only the name of an existing file: a folder or a missing target is refused and
// the staged file is kept.
TEST(FileItems, ReplaceFileTakesTheNameOfAFileInOneStep)
{
    TempFolder temp;
    const QString program = temp.File(QStringLiteral("program"), "old");
    const QString staged = temp.File(QStringLiteral("staged"), "new");

    EXPECT_FALSE(FileItems::ReplaceFile(staged, temp.Folder(QStringLiteral("folder"))));
    EXPECT_FALSE(FileItems::ReplaceFile(staged, temp.Path(QStringLiteral("missing"))));
    EXPECT_EQ(Entries(temp.Path()), QStringList({"folder", "program", "staged"}));

    ASSERT_TRUE(FileItems::ReplaceFile(staged, program));
    EXPECT_EQ(FileBytes(program), QByteArray("new"));
    // On success the staged name is gone; its bytes now stand under the program's name.
    EXPECT_EQ(Entries(temp.Path()), QStringList({"folder", "program"}));
}

// The second name outlives the first: after the original is removed the bytes still read "old",
// which a symbolic link would not give.
TEST(FileItems, LinkGivesAFileASecondName)
{
    TempFolder temp;
    const QString program = temp.File(QStringLiteral("program"), "old");
    const QString taken = temp.File(QStringLiteral("taken"), "taken");

    // Linking onto a name already taken fails and leaves that file as it was.
    EXPECT_FALSE(FileItems::Link(program, taken));
    EXPECT_EQ(FileBytes(taken), QByteArray("taken"));
    ASSERT_TRUE(FileItems::Link(program, temp.Path(QStringLiteral("kept"))));
    EXPECT_TRUE(QFile::remove(program));
    EXPECT_EQ(FileBytes(temp.Path(QStringLiteral("kept"))), QByteArray("old"));
}

// The cases show the form MovedItemName accepts: a dot, the item's name, ".moving-" and exactly
// sixteen lowercase hex digits, so ".varenta.moving-0123456789abcdef" gives "varenta".
TEST(FileItems, MovingNamesCarryARandomTag)
{
    const QString tag = FileItems::RandomTag();
    EXPECT_TRUE(FileItems::IsRandomTag(tag)) << tag.toStdString();
    // Two calls are expected to give different tags.
    EXPECT_NE(FileItems::RandomTag(), tag);
    const struct {
        const char* entry;
        const char* item;  // empty: not the name of a move's original
    } cases[] = {
        {".varenta.moving-0123456789abcdef", "varenta"},
        {".n-Varenta.app-fedcba9876543210.moving-0123456789abcdef", "n-Varenta.app-fedcba9876543210"},
        {".varenta.moving-mine", ""},
        {".varenta.moving-0123456789ABCDEF", ""},
        {".varenta.moving-0123456789abcde", ""},
        {".varenta.moving-0123456789abcdef0", ""},
        {"varenta.moving-0123456789abcdef", ""},
        {"..moving-0123456789abcdef", ""},
    };
    // For any other form, whether uppercase, 15 or 17 digits, no leading dot or an empty item
    // name, the result is empty.
    for (const auto& c : cases)
        EXPECT_EQ(FileItems::MovedItemName(QString::fromLatin1(c.entry)), QString::fromLatin1(c.item)) << c.entry;
}
