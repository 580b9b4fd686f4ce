/*
 * Drives the FolderScans scans over trees built in a TempFolder and compares the exact sequence of
 * sink callbacks. RecordingSink turns each FileExamined and RowFound call into one string, so a
 * single vector captures both order and content. RunCases builds each case's tree, scans kRoot,
 * and expects Completed together with the listed events. The same case tables run through ScanTree
 * and ScanSingleFolder and through the worker-count variants, which must give identical events for
 * 1, 2 or 16 workers. Later tests cover path spellings, link cycles, non-UTF-8 names, stopping,
 * trees deeper than any path, memory growth, and how many folders the ScanEngine keeps open while
 * counts wait.
 */
#include "DeepTree.h"
#include "FolderScans.h"
#include "ScanEngine.h"
#include "TempFolder.h"
#include "TiffFixtures.h"
#include "TiffPageCounter.h"
#include "UniqueFd.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace TiffFixtures;

namespace {

// Records what a scan reports, in order: "file NAME" for FileExamined and
// "row NAME|COUNT|FOLDER|TYPE" for RowFound, FOLDER relative to the chosen folder ("." for it).
class RecordingSink final : public ScanSink {
public:
    // root_ is the absolute path of the scanned folder; row folders are shortened against it.
    explicit RecordingSink(QString root) : root_(std::move(root)) {}

    void FileExamined(std::string_view name) override { events.push_back("file " + std::string(name)); }

    void RowFound(ResultRow&& row) override
    {
        // A folder equal to root becomes ".", and one under it loses "root/". Any other path stays
        // whole. For example, with root "/t/r", "/t/r/b/d" becomes "b/d" but "/t/rx" is kept as
        // is.
        QString folder = row.filepath;
        if (folder == root_)
            folder = QStringLiteral(".");
        else if (folder.startsWith(root_ + QLatin1Char('/')))
            folder = folder.mid(root_.size() + 1);
        events.push_back(QStringLiteral("row %1|%2|%3|%4")
                             .arg(row.name, row.pagecount, folder, row.filetype)
                             .toStdString());
        // The row is also kept whole, so tests can check fields such as nativePath that the event
        // string leaves out.
        rows.push_back(std::move(row));
        // Runs after the row is recorded, letting a test set the stop flag from inside the scan's
        // own callback.
        if (onRow)
            onRow();
    }

    std::vector<std::string> events;
    std::vector<ResultRow> rows;
    std::function<void()> onRow;

private:
    QString root_;
};

// The folder every case scans, inside its temporary folder.
const QString kRoot = QStringLiteral("r");

void Tiff(const TempFolder& temp, const QString& relative, int pages = 1)
{
    // Making an empty file first creates the folders above it, so WriteTiff can write at the full
    // path.
    temp.File(relative);  // makes the folders above it
    TiffOptions options;
    options.pages = pages;
    WriteTiff(temp.Path(relative), options);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// A five-page file cut after its header: its first directory lies past the end.
void CutTiff(const TempFolder& temp, const QString& relative)
{
    Tiff(temp, relative, 5);
    // Overwrites the file with its first 100 bytes.
    temp.File(relative, ReadAll(temp.Path(relative)).left(100));
}

void Fifo(const TempFolder& temp, const QString& relative)
{
    // A FIFO with no writer. The cases expect a 0-page row for it, so the scan must return rather
    // than wait for a writer.
    if (::mkfifo(temp.Path(relative).toUtf8().constData(), 0600) != 0)
        throw std::runtime_error("cannot make a FIFO");
}

struct ScanCase {
    const char* name;
    // Paths are relative to the temporary folder: "r/..." lands under kRoot, and "outside/..."
    // beside it.
    std::function<void(const TempFolder&)> make;  // builds the tree under kRoot
    std::vector<std::string> events;
};

using Scan = ScanEnd (*)(const QString&, ScanSink&, const std::atomic<bool>&);
using AnyScan = std::function<ScanEnd(const QString&, ScanSink&, const std::atomic<bool>&)>;

// `how` is appended to failure messages to tell worker counts apart.
void RunCases(const AnyScan& scan, const std::vector<ScanCase>& cases, const std::string& how = {})
{
    for (const ScanCase& c : cases) {
        TempFolder temp;
        c.make(temp);
        const QString root = temp.Path(kRoot);
        RecordingSink sink(root);
        // Never set, so every case must end Completed.
        const std::atomic<bool> stop = false;
        EXPECT_EQ(scan(root, sink, stop), ScanEnd::Completed) << c.name << how;
        EXPECT_EQ(sink.events, c.events) << c.name << how;
    }
}

std::vector<ScanCase> TreeScanCases()
{
    // Tree-scan expectations. Entries come in byte order of their names, uppercase before
    // lowercase. A subfolder is walked depth-first at its place among its neighbours. Hidden names
    // are skipped. Files that are not TIFF, damaged, empty or FIFOs still get a row with 0. Links
    // to files count their target, and broken ones give 0. A folder link is not entered when it
    // leads to the scanned folder or an ancestor on the current path. An empty, missing or
    // non-folder root gives no events at all.
    return {
        {"types of the tree scan",
         [](const TempFolder& t) {
             // In this case a bare "tiff" and "a.tiff" get rows, while a bare "tif", "a.tif." and
             // "notes.txt" only get a file event.
             Tiff(t, "r/a.tif");
             Tiff(t, "r/a.tiff", 2);
             Tiff(t, "r/a.b.tif", 3);
             Tiff(t, "r/tiff");
             Tiff(t, "r/tif");
             Tiff(t, "r/a.tif.");
             t.File("r/notes.txt", "x");
         },
         {"file a.b.tif", "row a.b.tif|3|.|tif", "file a.tif", "row a.tif|1|.|tif", "file a.tif.", "file a.tiff",
          "row a.tiff|2|.|tiff", "file notes.txt", "file tif", "file tiff", "row tiff|1|.|tiff"}},
        {"hidden files and folders are passed over",
         [](const TempFolder& t) {
             Tiff(t, "r/.a.tif");
             Tiff(t, "r/.hidden/b.tif");
             t.File("r/.hidden/c.txt");
             Tiff(t, "r/c.tif");
             t.File("r/zz");
         },
         {"file c.tif", "row c.tif|1|.|tif", "file zz"}},
        {"a folder named x.tif is entered and gets no row",
         [](const TempFolder& t) {
             Tiff(t, "r/x.tif/in.tif", 2);
             t.Folder("r/x.tiff");
             Tiff(t, "r/y.tif");
         },
         {"file in.tif", "row in.tif|2|x.tif|tif", "file y.tif", "row y.tif|1|.|tif"}},
        {"subfolder rows stand between the rows of their neighbours",
         [](const TempFolder& t) {
             Tiff(t, "r/a.tif", 1);
             Tiff(t, "r/b/c.tif", 2);
             Tiff(t, "r/b/d/e.tif", 3);
             Tiff(t, "r/b/f.tif", 4);
             Tiff(t, "r/c.tif", 5);
         },
         {"file a.tif", "row a.tif|1|.|tif", "file c.tif", "row c.tif|2|b|tif", "file e.tif", "row e.tif|3|b/d|tif",
          "file f.tif", "row f.tif|4|b|tif", "file c.tif", "row c.tif|5|.|tif"}},
        {"a damaged file after a five-page file shows 0, a one-page file 1",
         [](const TempFolder& t) {
             Tiff(t, "r/a.tif", 5);
             // The cut file gives 0, and the one-page file after it gives 1, so no count carries
             // over from the file before.
             CutTiff(t, "r/b.tif");
             Tiff(t, "r/c.tif", 1);
         },
         {"file a.tif", "row a.tif|5|.|tif", "file b.tif", "row b.tif|0|.|tif", "file c.tif", "row c.tif|1|.|tif"}},
        {"files that are not TIFF show 0",
         [](const TempFolder& t) {
             t.File("r/a.tif", JpegBytes());
             t.File("r/b.tiff", PngBytes());
             t.File("r/c.tif");
             t.File("r/d.tif", "not a picture\n");
             Fifo(t, "r/e.tif");
         },
         {"file a.tif", "row a.tif|0|.|tif", "file b.tiff", "row b.tiff|0|.|tiff", "file c.tif", "row c.tif|0|.|tif",
          "file d.tif", "row d.tif|0|.|tif", "file e.tif", "row e.tif|0|.|tif"}},
        {"the type keeps its letters as found",
         [](const TempFolder& t) {
             Tiff(t, "r/a.TIF");
             Tiff(t, "r/b.Tiff", 2);
             Tiff(t, "r/TIFF", 3);
         },
         {"file TIFF", "row TIFF|3|.|TIFF", "file a.TIF", "row a.TIF|1|.|TIF", "file b.Tiff", "row b.Tiff|2|.|Tiff"}},
        {"links to files count their target, broken ones 0",
         [](const TempFolder& t) {
             Tiff(t, "r/a.tif", 2);
             t.Link(t.Path("r/a.tif"), "r/b.tif");
             t.Link(t.Path("r/gone.tif"), "r/c.tif");
         },
         {"file a.tif", "row a.tif|2|.|tif", "file b.tif", "row b.tif|2|.|tif", "file c.tif", "row c.tif|0|.|tif"}},
        {"links back to the chosen folder end",
         [](const TempFolder& t) {
             Tiff(t, "r/b.tif");
             t.Link(".", "r/self");
             Tiff(t, "r/sub/a.tif");
             t.Link(t.Path("r"), "r/sub/up");
         },
         {"file b.tif", "row b.tif|1|.|tif", "file a.tif", "row a.tif|1|sub|tif"}},
        {"a link to an ancestor ends",
         [](const TempFolder& t) {
             Tiff(t, "r/a/b/c/x.tif");
             t.Link("../..", "r/a/b/c/back");
             Tiff(t, "r/a/y.tif", 2);
         },
         {"file x.tif", "row x.tif|1|a/b/c|tif", "file y.tif", "row y.tif|2|a|tif"}},
        {"a link met before its folder: the folder is scanned under both paths",
         [](const TempFolder& t) {
             // "names" sorts before "pillow", so the folder is reached through the link first. It
             // is still walked again under its own path, because only links leading back up the
             // current path are cut.
             Tiff(t, "r/pillow/gray24/a.tif");
             Tiff(t, "r/pillow/gray24/b.tif", 2);
             t.Link("../pillow/gray24", "r/names/linkdir");
         },
         {"file a.tif", "row a.tif|1|names/linkdir|tif", "file b.tif", "row b.tif|2|names/linkdir|tif", "file a.tif",
          "row a.tif|1|pillow/gray24|tif", "file b.tif", "row b.tif|2|pillow/gray24|tif"}},
        {"two folders linking to each other: each link ends where it leads back up its path",
         [](const TempFolder& t) {
             Tiff(t, "r/a/x.tif");
             Tiff(t, "r/b/y.tif", 2);
             // Inside a, "tob" sorts before "x.tif". a/tob is b, and its "toa" points back to a,
             // which is on the path, so it stops there; the same happens from b.
             t.Link("../b", "r/a/tob");
             t.Link("../a", "r/b/toa");
         },
         {"file y.tif", "row y.tif|2|a/tob|tif", "file x.tif", "row x.tif|1|a|tif", "file x.tif",
          "row x.tif|1|b/toa|tif", "file y.tif", "row y.tif|2|b|tif"}},
        {"a link to a folder outside the tree is followed",
         [](const TempFolder& t) {
             Tiff(t, "outside/o.tif", 3);
             t.Link("../outside", "r/ext");
         },
         {"file o.tif", "row o.tif|3|ext|tif"}},
        {"empty chosen folder", [](const TempFolder& t) { t.Folder("r"); }, {}},
        {"missing chosen folder", [](const TempFolder&) {}, {}},
        {"chosen folder is a file", [](const TempFolder& t) { Tiff(t, "r"); }, {}},
    };
}

std::vector<ScanCase> SingleFolderScanCases()
{
    // The single-folder scan sends no file events and enters no subfolder. It applies its own name
    // test to every item, hidden ones and folders included. Folders that pass the test get a row
    // with 0.
    return {
        {"the single-folder scan's test",
         [](const TempFolder& t) {
             Tiff(t, "r/tif");
             Tiff(t, "r/tiff");
             Tiff(t, "r/.a.tif", 2);
             Tiff(t, "r/.a.tiff");
             Tiff(t, "r/x.tif/in.tif");
             t.Folder("r/x.tiff");
             t.Folder("r/.y.tif");
             t.Folder("r/.y.tiff");
             Tiff(t, "r/a.tiff", 3);
             Tiff(t, "r/sub/b.tif");
             Tiff(t, "r/c.TIF");
             Tiff(t, "r/a.tif.");
         },
         {"row .a.tif|2|.|tif", "row .y.tif|0|.|tif", "row a.tiff|3|.|tiff", "row c.TIF|1|.|TIF", "row tif|1|.|tif",
          "row x.tif|0|.|tif", "row x.tiff|0|.|tiff"}},
        {"three TIFF files give three rows",
         [](const TempFolder& t) {
             Tiff(t, "r/a.tif");
             Tiff(t, "r/b.tif", 5);
             Tiff(t, "r/c.tiff", 2);
             t.File("r/notes.txt", "x");
         },
         {"row a.tif|1|.|tif", "row b.tif|5|.|tif", "row c.tiff|2|.|tiff"}},
        {"damaged and foreign files show 0",
         [](const TempFolder& t) {
             Tiff(t, "r/a.tif", 5);
             CutTiff(t, "r/b.tif");
             t.File("r/c.tif", JpegBytes());
             Fifo(t, "r/d.tif");
         },
         {"row a.tif|5|.|tif", "row b.tif|0|.|tif", "row c.tif|0|.|tif", "row d.tif|0|.|tif"}},
        {"empty folder", [](const TempFolder& t) { t.Folder("r"); }, {}},
        {"missing folder", [](const TempFolder&) {}, {}},
    };
}

}  // namespace

TEST(TreeScan, ListsReportsAndOrdersAsTheWalkMeets)
{
    RunCases(&FolderScans::ScanTree, TreeScanCases());
}

TEST(SingleFolderScan, ListsOwnItemsByItsTest)
{
    RunCases(&FolderScans::ScanSingleFolder, SingleFolderScanCases());
}

TEST(FolderScans, TablesGiveTheSameEventsOnAnyNumberOfWorkers)
{
    for (const int workers : {1, 2, 16}) {
        // Only the worker count is set; the second member is left empty.
        const ScanOptions options{workers, {}};
        const std::string how = " (" + std::to_string(workers) + " workers)";
        RunCases([&options](const QString& folder, ScanSink& sink, const std::atomic<bool>& stop) {
            return FolderScans::RunTreeScan(folder, sink, stop, options);
        }, TreeScanCases(), how);
        RunCases([&options](const QString& folder, ScanSink& sink, const std::atomic<bool>& stop) {
            return FolderScans::RunSingleFolderScan(folder, sink, stop, options);
        }, SingleFolderScanCases(), how);
    }
}

TEST(FolderScans, PathColumnIsTheCleanAbsoluteFolderPath)
{
    TempFolder temp;
    Tiff(temp, "r/sub/a.tif");
    const QString expected = temp.Path("r/sub");

    // Restores the working folder on every exit from the test, including an ASSERT that returns
    // early.
    struct CurrentFolder {
        QString previous = QDir::currentPath();
        ~CurrentFolder() { QDir::setCurrent(previous); }
    } restore;
    ASSERT_TRUE(QDir::setCurrent(temp.Path()));
    // A trailing slash, "." and ".." parts, a relative path, and a double slash. The relative ones
    // resolve against the working folder set above.
    const QString spellings[] = {expected + "/", temp.Path("r/./sub/../sub"), "r/sub", "./r//sub/"};
    for (const QString& spelling : spellings) {
        for (Scan scan : {&FolderScans::ScanTree, &FolderScans::ScanSingleFolder}) {
            RecordingSink sink(expected);
            const std::atomic<bool> stop = false;
            scan(spelling, sink, stop);
            ASSERT_EQ(sink.rows.size(), 1u) << spelling.toStdString();
            EXPECT_EQ(sink.rows[0].filepath, expected) << spelling.toStdString();
        }
    }
}

// Folders that all link to one another: every path through their links would be walked once per
// order of the folders on it (1,956 rows for six of them). Each is walked under its own path, and
// through a link once.
TEST(FolderScans, FoldersLinkingToOneAnotherAreWalkedThroughALinkOnce)
{
    // Six folders, each linking to each of the other five: 30 links.
    constexpr int kFolders = 6;
    TempFolder temp;
    for (int i = 1; i <= kFolders; ++i) {
        Tiff(temp, QStringLiteral("r/f%1/t%1.tif").arg(i));
        for (int j = 1; j <= kFolders; ++j) {
            if (j != i)
                temp.Link(QStringLiteral("../f%1").arg(j), QStringLiteral("r/f%1/to%2").arg(i).arg(j));
        }
    }
    RecordingSink sink(temp.Path(kRoot));
    const std::atomic<bool> stop = false;
    FolderScans::ScanTree(temp.Path(kRoot), sink, stop);
    // Each folder's file may appear under its own path and once through a link: at most 2 × 6 = 12
    // rows.
    EXPECT_LE(sink.rows.size(), size_t{2 * kFolders});
    for (int i = 1; i <= kFolders; ++i) {
        const std::string own = QStringLiteral("row t%1.tif|1|f%1|tif").arg(i).toStdString();
        // Under its own path each file is reported exactly once.
        EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), own), 1) << own;
    }
}

TEST(FolderScans, NamesThatAreNotUtf8KeepTheBytesThatOpenThem)
{
    // Latin-1 names, as old shares hold them: "café.tif", and "inner.tif" in a folder "dépôt".
    TempFolder temp;
    // The names below are built from raw bytes and made with mkdir and open directly, so the bytes
    // on disk are not UTF-8.
    const QByteArray root = QFile::encodeName(temp.Folder(kRoot));
    const QByteArray cafe = root + "/caf\xe9.tif";
    const QByteArray folder = root + "/d\xe9p\xf4t";
    const QByteArray inner = folder + "/inner.tif";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    for (const QByteArray& path : {cafe, inner}) {
        const QByteArray tiff = BuildClassic({{}, {}});
        const UniqueFd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600));
        ASSERT_EQ(::write(fd.Get(), tiff.constData(), static_cast<size_t>(tiff.size())), tiff.size());
    }
    Tiff(temp, "r/plain.tif");

    struct Expected {
        QString name;
        QString pagecount;
        QByteArray nativePath;  // empty: the texts give the path back
    };
    const QString shownCafe = QString::fromUtf8("caf\xe9.tif");
    // The Latin-1 byte must not survive UTF-8 decoding, so the shown name differs from the disk
    // bytes and only nativePath can reopen the file.
    ASSERT_TRUE(shownCafe.contains(QChar::ReplacementCharacter));
    struct Case {
        const char* name;
        Scan scan;
        std::vector<Expected> rows;
    };
    // inner.tif has an ASCII name but sits in the non-UTF-8 folder, so it still carries a native
    // path. plain.tif needs none. The single-folder scan does not reach inner.tif.
    const Case cases[] = {
        {"tree", &FolderScans::ScanTree,
         {{shownCafe, "2", cafe}, {"inner.tif", "2", inner}, {"plain.tif", "1", {}}}},
        {"single folder", &FolderScans::ScanSingleFolder, {{shownCafe, "2", cafe}, {"plain.tif", "1", {}}}},
    };
    for (const Case& c : cases) {
        RecordingSink sink(temp.Path(kRoot));
        const std::atomic<bool> stop = false;
        c.scan(temp.Path(kRoot), sink, stop);
        ASSERT_EQ(sink.rows.size(), c.rows.size()) << c.name;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(sink.rows[i].name, c.rows[i].name) << c.name << i;
            EXPECT_EQ(sink.rows[i].pagecount, c.rows[i].pagecount) << c.name << i;
            EXPECT_EQ(sink.rows[i].nativePath, c.rows[i].nativePath) << c.name << i;
        }
    }
}

TEST(FolderScans, StopSetBeforeTheScanAddsNothing)
{
    TempFolder temp;
    Tiff(temp, "r/a.tif");
    Tiff(temp, "r/sub/b.tif");
    for (Scan scan : {&FolderScans::ScanTree, &FolderScans::ScanSingleFolder}) {
        RecordingSink sink(temp.Path(kRoot));
        // Already set before the call, so the scan must return Stopped without reporting even a
        // file event.
        const std::atomic<bool> stop = true;
        EXPECT_EQ(scan(temp.Path(kRoot), sink, stop), ScanEnd::Stopped);
        EXPECT_TRUE(sink.events.empty());
    }
}

TEST(FolderScans, StopFromTheSinkEndsBeforeTheNextEntry)
{
    TempFolder temp;
    Tiff(temp, "r/a/x.tif");
    Tiff(temp, "r/a/y.tif");
    Tiff(temp, "r/b.tif");
    Tiff(temp, "r/c.tif");

    struct Case {
        const char* name;
        Scan scan;
        std::vector<std::string> events;
    };
    // Folder "a" sorts before "b.tif", so the tree scan's first row is x.tif inside it and y.tif
    // is never reached. For the single-folder scan the folder "a" gets no row, so b.tif comes
    // first.
    const Case cases[] = {
        {"tree scan, stopped inside a subfolder", &FolderScans::ScanTree, {"file x.tif", "row x.tif|1|a|tif"}},
        {"single-folder scan", &FolderScans::ScanSingleFolder, {"row b.tif|1|.|tif"}},
    };
    for (const Case& c : cases) {
        RecordingSink sink(temp.Path(kRoot));
        std::atomic<bool> stop = false;
        sink.onRow = [&stop] { stop = true; };
        EXPECT_EQ(c.scan(temp.Path(kRoot), sink, stop), ScanEnd::Stopped) << c.name;
        EXPECT_EQ(sink.events, c.events) << c.name;
    }
}

constexpr int kDeepLevels = DeepTree::kLevels;

TEST(TreeScan, ScansATreeDeeperThanAnyPath)
{
    TempFolder temp;
    const QString root = temp.Folder(kRoot);
    Tiff(temp, "two.tif", 2);
    Tiff(temp, "one.tif", 1);
    const std::vector<int> midLevels = {1000, 2500};
    // One-page z.tif files sit at levels 1000 and 2500 above the two-page bottom.tif.
    const DeepTree tree(root, ReadAll(temp.Path("two.tif")), ReadAll(temp.Path("one.tif")), midLevels);

    auto folderAt = [&root](int level) { return root + QString(QStringLiteral("/d")).repeated(level); };
    RecordingSink sink(root);
    const std::atomic<bool> stop = false;
    EXPECT_EQ(FolderScans::ScanTree(root, sink, stop), ScanEnd::Completed);

    ASSERT_EQ(sink.rows.size(), 3u);
    // Deepest first: at each level the folder "d" sorts before z.tif, so everything below a level
    // is reported before that level's own file.
    const ResultRow expected[] = {
        {"bottom.tif", "2", folderAt(kDeepLevels), "tif"},
        {"z.tif", "1", folderAt(2500), "tif"},
        {"z.tif", "1", folderAt(1000), "tif"},
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sink.rows[i].name, expected[i].name) << i;
        EXPECT_EQ(sink.rows[i].pagecount, expected[i].pagecount) << i;
        // Sizes are compared first, so a mismatch prints two numbers instead of paths thousands of
        // characters long.
        EXPECT_EQ(sink.rows[i].filepath.size(), expected[i].filepath.size()) << i;
        EXPECT_TRUE(sink.rows[i].filepath == expected[i].filepath) << i;  // too long to print
        EXPECT_EQ(sink.rows[i].filetype, expected[i].filetype) << i;
    }
    // The deepest folder's path is longer than 4096 bytes, Linux's PATH_MAX, so it cannot be
    // opened by its full path in one call.
    EXPECT_GT(folderAt(kDeepLevels).size(), 4096);
}

namespace {

long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    // The second field of statm is the resident size in pages.
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The most the process's resident memory grows above where it was while `work` runs.
long PeakGrowth(const std::function<void()>& work)
{
    const long before = ResidentBytes();
    std::atomic<bool> done = false;
    std::atomic<long> peak = 0;
    std::thread sampler([&] {
        while (!done) {
            // Sampled about every millisecond; peaks between samples can be missed.
            peak = std::max(peak.load(), ResidentBytes() - before);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    done = true;
    sampler.join();
    // A last sample after the work catches growth after the sampler's final tick.
    return std::max(peak.load(), ResidentBytes() - before);
}

int OpenDescriptors()
{
    int count = 0;
    // The count includes the descriptor the iterator itself holds open; only differences between
    // counts are compared.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

}  // namespace

TEST(TreeScan, DeepTreeOfLongNamesCostsWhatItVisits)
{
    // Every level's own copy of its path would hold about 256 MB here; the walk keeps names only,
    // and builds the one path that a row needs.
    constexpr int kLevels = 1000;
    // 6 + 249 = 255 bytes per folder name.
    const std::string name = "level-" + std::string(249, 'x');
    TempFolder temp;
    const QString root = temp.Folder(kRoot);
    Tiff(temp, "two.tif", 2);
    const DeepTree tree(root, ReadAll(temp.Path("two.tif")), {}, {}, kLevels, name);

    RecordingSink sink(root);
    const std::atomic<bool> stop = false;
    const long growth = PeakGrowth([&] { EXPECT_EQ(FolderScans::ScanTree(root, sink, stop), ScanEnd::Completed); });
    // Growth must stay under 48 MiB.
    EXPECT_LT(growth, 48L << 20);

    ASSERT_EQ(sink.rows.size(), 1u);
    EXPECT_EQ(sink.rows[0].name, QStringLiteral("bottom.tif"));
    EXPECT_EQ(sink.rows[0].pagecount, QStringLiteral("2"));
    const QString expected = root + QString(QLatin1Char('/') + QString::fromStdString(name)).repeated(kLevels);
    EXPECT_TRUE(sink.rows[0].filepath == expected);  // too long to print
}

TEST(TreeScan, ManyWorkersGiveTheEventsOfOne)
{
    TempFolder temp;
    Tiff(temp, "one.tif", 1);
    Tiff(temp, "three.tif", 3);
    Tiff(temp, "seven.tif", 7);
    const QByteArray samples[] = {ReadAll(temp.Path("one.tif")), ReadAll(temp.Path("three.tif")),
                                  ReadAll(temp.Path("seven.tif"))};
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 30; ++i) {
            // Per folder, the 20 entries with i % 3 nonzero are .tif files and the other 10 are
            // .txt files. Together with sub/x.tif that gives 21 rows and 31 file events, as
            // counted at the end.
            const QString stem = QStringLiteral("r/d%1/%2%3").arg(f).arg(i % 3 ? "s" : "n").arg(i, 2, 10, QLatin1Char('0'));
            temp.File(stem + (i % 3 ? ".tif" : ".txt"), samples[(f + i) % 3]);
        }
        temp.File(QStringLiteral("r/d%1/sub/x.tif").arg(f), samples[f % 3]);
    }
    // Some counts take longer, so that they finish out of walk order.
    const PageCounter uneven = [](int dirFd, const char* name, const std::atomic<bool>& stop) {
        // The hash sends about a quarter of the names into a 300 µs delay, so counts finish out of
        // walk order. The events must still match the single-worker order.
        if (std::hash<std::string_view>()(name) % 4 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        return TiffPageCounter::CountPagesAt(dirFd, name, &stop);
    };
    const QString root = temp.Path(kRoot);
    std::vector<std::string> one;
    for (const int workers : {1, 3, 16}) {
        RecordingSink sink(root);
        const std::atomic<bool> stop = false;
        // The options are the worker count and the page counter.
        EXPECT_EQ(FolderScans::RunTreeScan(root, sink, stop, {workers, uneven}), ScanEnd::Completed);
        if (workers == 1)
            one = sink.events;
        else
            EXPECT_EQ(sink.events, one) << workers << " workers";
    }
    EXPECT_EQ(std::count_if(one.begin(), one.end(), [](const std::string& e) { return e.rfind("row ", 0) == 0; }), 6 * 21);
    EXPECT_EQ(std::count_if(one.begin(), one.end(), [](const std::string& e) { return e.rfind("file ", 0) == 0; }), 6 * 31);
}

TEST(TreeScan, FoldersWaitingForTheirCountsStayBounded)
{
    constexpr int kFolders = 300;
    TempFolder temp;
    Tiff(temp, "one.tif", 1);
    const QByteArray one = ReadAll(temp.Path("one.tif"));
    for (int f = 0; f < kFolders; ++f)
        temp.File(QStringLiteral("r/f%1/a.tif").arg(f, 3, 10, QLatin1Char('0')), one);

    // Every count waits until the test lets them go, so the walk runs ahead as far as it may.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    } gate;
    // Each count blocks until gate.open is true. The predicate wait lets counts that start after
    // the gate opens pass at once.
    const PageCounter waiting = [&gate](int, const char*, const std::atomic<bool>&) {
        std::unique_lock lock(gate.mutex);
        gate.opened.wait(lock, [&gate] { return gate.open; });
        return 1;
    };
    const int before = OpenDescriptors();
    // Two workers and an empty callback.
    ScanEngine engine(FolderScans::TreeWalk(FolderScans::OpenChosenFolder(temp.Path(kRoot))), {2, waiting}, [] {});
    // Polls up to 1000 × 10 ms for the open descriptors to reach the engine's bound of waiting
    // folders.
    for (int k = 0; k < 1000 && OpenDescriptors() < before + ScanEngine::kWaitingFolders; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room to open more, if it could
    // Up to 8 descriptors beyond the waiting folders are tolerated. All 300 folders open at once
    // would exceed this.
    EXPECT_LE(OpenDescriptors(), before + ScanEngine::kWaitingFolders + 8);

    {
        // The flag is set under the mutex, then notify_all wakes every count blocked on it.
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.opened.notify_all();
    std::vector<ScanEngine::Item> items;
    ScanEngine::Progress progress = ScanEngine::Progress::Running;
    // Take is polled every 5 ms, for at most 3000 rounds (about 15 s), until progress leaves
    // Running.
    for (int k = 0; k < 3000 && progress == ScanEngine::Progress::Running; ++k) {
        progress = engine.Take(items);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(progress, ScanEngine::Progress::Finished);
    // One item per folder is expected, since each folder holds a single file.
    EXPECT_EQ(items.size(), static_cast<size_t>(kFolders));
}
