/*
 * Checks FolderLister::List, which fills a vector of FolderEntry for one folder, named by path or
 * given as an open descriptor, and can take a callback that it asks again and again whether to
 * stop. The tests cover the byte-wise name order and the folder, visible, regular and link flags,
 * including links judged by their targets. They also check that the output is emptied on an empty
 * folder and on each failure tried, and that a stop makes List give false. The two operators below
 * let gtest compare whole entry vectors and print them when they differ.
 */
#include "FolderLister.h"
#include "TempFolder.h"
#include "UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <ostream>
#include <sys/stat.h>

// Leaves out regular and isLink, so the order tests ignore those flags;
// TellsRegularFilesAndLinksFromEverythingElse checks them on their own.
static bool operator==(const FolderEntry& a, const FolderEntry& b)
{
    return a.name == b.name && a.isFolder == b.isFolder && a.visible == b.visible;
}

static std::ostream& operator<<(std::ostream& out, const FolderEntry& e)
{
    return out << '{' << e.name << (e.isFolder ? ", folder" : ", file") << (e.visible ? "" : ", hidden") << '}';
}

TEST(FolderLister, ListsByteWiseInNameOrderWithFlags)
{
    TempFolder temp;
    // Made out of order on purpose: the listing must not depend on creation order.
    temp.File(QStringLiteral("b"));
    temp.File(QStringLiteral("\u00e4"));  // UTF-8 bytes above every ASCII byte
    temp.Folder(QStringLiteral("a2"));
    temp.File(QStringLiteral("a10.tif"));
    temp.File(QStringLiteral("Z"));
    temp.File(QStringLiteral("_x"));
    temp.File(QStringLiteral(".hidden.tif"));
    temp.Folder(QStringLiteral(".hidden folder"));
    temp.File(QStringLiteral("a"));
    temp.File(QStringLiteral("~"));
    temp.Link(temp.Path(QStringLiteral("a2")), QStringLiteral("link to folder"));
    temp.Link(QStringLiteral("a2"), QStringLiteral("relative link to folder"));
    temp.Link(temp.Path(QStringLiteral("b")), QStringLiteral("link to file"));
    temp.Link(temp.Path(QStringLiteral("gone")), QStringLiteral("broken link"));
    temp.Link(QStringLiteral("a2"), QStringLiteral(".hidden link"));

    // Plain byte order, no natural sort: '.' (0x2E) < 'Z' (0x5A) < '_' (0x5F) < 'a' < '~' (0x7E) <
    // 0xC3, and "a10.tif" comes before "a2" because '1' < '2'. Links to folders, relative or not,
    // count as folders; a broken link and a link to a file do not; a leading dot makes an entry
    // not visible.
    const std::vector<FolderEntry> expected = {
        {".hidden folder", true, false},
        {".hidden link", true, false},
        {".hidden.tif", false, false},
        {"Z", false, true},
        {"_x", false, true},
        {"a", false, true},
        {"a10.tif", false, true},
        {"a2", true, true},
        {"b", false, true},
        {"broken link", false, true},
        {"link to file", false, true},
        {"link to folder", true, true},
        {"relative link to folder", true, true},
        {"~", false, true},
        {"\xc3\xa4", false, true},
    };

    std::vector<FolderEntry> byPath;
    ASSERT_TRUE(FolderLister::List(temp.Path().toStdString(), byPath));
    EXPECT_EQ(byPath, expected);

    // Listing through an open folder, twice on the same descriptor, gives the same entries:
    // the listing must not depend on where an earlier listing left the shared position.
    const UniqueFd fd(::open(temp.Path().toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd.IsOpen());
    // The second round on the same descriptor shows that the first did not leave it at the end of
    // the folder.
    for (int round = 0; round < 2; ++round) {
        std::vector<FolderEntry> byFd;
        ASSERT_TRUE(FolderLister::List(fd.Get(), byFd));
        EXPECT_EQ(byFd, expected) << "round " << round;
    }
}

TEST(FolderLister, EmptyFolderListsNothing)
{
    TempFolder temp;
    // Pre-filled so that the test shows List replaces what the vector held instead of appending to
    // it.
    std::vector<FolderEntry> entries = {{"stale", false, true}};
    EXPECT_TRUE(FolderLister::List(temp.Path().toStdString(), entries));
    EXPECT_TRUE(entries.empty());  // "." and ".." are left out
}

TEST(FolderLister, UnreadableFolderGivesFalseAndNoEntries)
{
    TempFolder temp;
    const QString file = temp.File(QStringLiteral("a.tif"), "x");
    temp.Link(temp.Path(QStringLiteral("gone")), QStringLiteral("broken"));
    const UniqueFd fileFd(::open(file.toUtf8().constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fileFd.IsOpen());

    using Entries = std::vector<FolderEntry>;
    const std::string missing = temp.Path(QStringLiteral("missing")).toStdString();
    const std::string broken = temp.Path(QStringLiteral("broken")).toStdString();
    const int fileDescriptor = fileFd.Get();
    // Each case wraps one overload in a function, so one loop checks all six ways of failing.
    struct Case {
        const char* name;
        std::function<bool(Entries&)> list;
    };
    const Case cases[] = {
        {"missing folder", [&](Entries& e) { return FolderLister::List(missing, e); }},
        {"a file, not a folder", [&](Entries& e) { return FolderLister::List(file.toStdString(), e); }},
        {"broken link", [&](Entries& e) { return FolderLister::List(broken, e); }},
        {"empty path", [](Entries& e) { return FolderLister::List(std::string(), e); }},
        {"closed descriptor", [](Entries& e) { return FolderLister::List(-1, e); }},
        {"descriptor of a file", [&](Entries& e) { return FolderLister::List(fileDescriptor, e); }},
    };
    for (const Case& c : cases) {
        // A fresh stale entry for each case: every failure must leave the vector empty, not merely
        // untouched.
        Entries entries = {{"stale", false, true}};
        EXPECT_FALSE(c.list(entries)) << c.name;
        EXPECT_TRUE(entries.empty()) << c.name;
    }
}

TEST(FolderLister, TellsRegularFilesAndLinksFromEverythingElse)
{
    TempFolder temp;
    temp.File(QStringLiteral("file.tif"));
    temp.Folder(QStringLiteral("folder.tif"));
    temp.Link(temp.Path(QStringLiteral("file.tif")), QStringLiteral("link to file.tif"));
    temp.Link(temp.Path(QStringLiteral("folder.tif")), QStringLiteral("link to folder.tif"));
    temp.Link(temp.Path(QStringLiteral("gone")), QStringLiteral("broken link.tif"));
    // A named pipe is neither a regular file nor a link, so both of its flags stay false.
    ASSERT_EQ(::mkfifo(temp.Path(QStringLiteral("fifo.tif")).toUtf8().constData(), 0600), 0);

    std::vector<FolderEntry> entries;
    ASSERT_TRUE(FolderLister::List(temp.Path().toStdString(), entries));
    struct Kind {
        bool regular;
        bool isLink;
        bool operator==(const Kind&) const = default;
    };
    // regular follows a link to its target (true for the link to file.tif), while isLink is true
    // for every symbolic link, broken or not.
    std::map<std::string, Kind> kinds;
    for (const FolderEntry& entry : entries)
        kinds[entry.name] = {entry.regular, entry.isLink};
    const std::map<std::string, Kind> expected = {
        {"broken link.tif", {false, true}},   {"fifo.tif", {false, false}},
        {"file.tif", {true, false}},          {"folder.tif", {false, false}},
        {"link to file.tif", {true, true}},   {"link to folder.tif", {false, true}},
    };
    // Map equality goes through Kind's defaulted operator==.
    EXPECT_TRUE(kinds == expected);
}

TEST(FolderLister, StopEndsTheListingAtItsNextRead)
{
    // Long names fill the lister's buffer several times over; links are each looked at once more.
    TempFolder temp;
    // Each name is a zero-padded four-digit number (7 gives "0007"), 200 'x' and ".tif", over 200
    // bytes, so 600 of them need several reads.
    for (int i = 0; i < 600; ++i)
        temp.File(QStringLiteral("files/%1%2.tif").arg(i, 4, 10, QLatin1Char('0')).arg(QString(200, QLatin1Char('x'))));
    temp.File(QStringLiteral("target.tif"));
    for (int i = 0; i < 300; ++i)
        temp.Link(temp.Path(QStringLiteral("target.tif")), QStringLiteral("links/%1.tif").arg(i));

    struct Case {
        const char* name;
        const char* folder;
        int stopAt;  // the answer to this question (counted from 1) is "stop"
    };
    const Case cases[] = {
        {"between two reads of a large folder", "files", 2},
        {"between two links of one read", "links", 5},
    };
    for (const Case& c : cases) {
        const std::string folder = temp.Path(QString::fromUtf8(c.folder)).toStdString();
        int asked = 0;
        std::vector<FolderEntry> entries;
        // A first pass that never stops counts how often List asks, so the test can be sure the
        // stop point lies inside the listing.
        ASSERT_TRUE(FolderLister::List(folder, entries, [&asked] {
            ++asked;
            return false;
        })) << c.name;
        ASSERT_GT(asked, c.stopAt) << c.name << ": the listing asks too few times to show it";

        asked = 0;
        // Stops at the stopAt-th question: for stopAt 2 the first call makes asked 1 and answers
        // false, the second makes it 2 and answers true. List must then give false, leave the
        // vector empty and ask no more, so asked stays at 2.
        EXPECT_FALSE(FolderLister::List(folder, entries, [&asked, &c] { return ++asked >= c.stopAt; })) << c.name;
        EXPECT_TRUE(entries.empty()) << c.name;
        EXPECT_EQ(asked, c.stopAt) << c.name;
    }
}
