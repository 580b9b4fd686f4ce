// The scan benchmark. Over one generated tree (warm cache) it times
//   (a) a minimal POSIX walk that reads each TIFF file's directory chain with the fewest reads,
//   (b) the scan engine, FolderScans::loadfolder, with a sink that keeps the rows,
//   (c) a whole tree scan through the main window, offscreen, from Locate to the finished title,
// measures the longest time the user-interface thread is blocked during (c), and the memory of
// the results list with 100,000 and 1,000,000 rows.
//
// Usage: scan_bench [tree folder] [timed runs]   (default /tmp/varenta-scan-bench-tree, 7)
#include "App.h"
#include "AppPaths.h"
#include "DialogService.h"
#include "FolderScans.h"
#include "MainWindow.h"
#include "ResultsDatabase.h"
#include "ResultsModel.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// --- the tree ---------------------------------------------------------------------------------

constexpr int kFanOut = 10;          // three folder levels of 10: 1,000 leaf folders
constexpr int kFilesPerFolder = 20;  // half TIFF, half other files
constexpr const char* kMarker = ".scan-bench-tree-v1";  // hidden: no scan lists it

void Put16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void Patch32(std::string& out, size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out[at + static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xff);
}

// A classic little-endian bilevel TIFF file laid out as a writer makes it: per page the image
// data, then that page's directory (14 entries) and its resolution values. Pages are a few KB
// apart, so no two directories share a 4 KB block.
std::string MakeTiff(int pages, std::uint32_t stripBytes)
{
    constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5;
    constexpr std::uint32_t kWidth = 256;  // 32 bytes a row
    const std::uint32_t rows = stripBytes / 32;
    std::string out = "II";
    Put16(out, 42);
    size_t nextSlot = out.size();
    Put32(out, 0);
    for (int page = 0; page < pages; ++page) {
        const auto dataAt = static_cast<std::uint32_t>(out.size());
        out.append(stripBytes, static_cast<char>(0x55 + page));
        const auto ifdAt = static_cast<std::uint32_t>(out.size());
        Patch32(out, nextSlot, ifdAt);
        constexpr std::uint16_t kEntries = 14;
        const std::uint32_t valuesAt = ifdAt + 2 + kEntries * 12 + 4;
        Put16(out, kEntries);
        const auto entry = [&out](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
            Put16(out, tag);
            Put16(out, type);
            Put32(out, count);
            Put32(out, value);
        };
        entry(254, kLong, 1, 2);  // a page of a multi-page document
        entry(256, kLong, 1, kWidth);
        entry(257, kLong, 1, rows);
        entry(258, kShort, 1, 1);
        entry(259, kShort, 1, 1);
        entry(262, kShort, 1, 0);
        entry(273, kLong, 1, dataAt);
        entry(277, kShort, 1, 1);
        entry(278, kLong, 1, rows);
        entry(279, kLong, 1, stripBytes);
        entry(282, kRational, 1, valuesAt);
        entry(283, kRational, 1, valuesAt + 8);
        entry(296, kShort, 1, 2);
        entry(297, kShort, 2, static_cast<std::uint32_t>(page) | (static_cast<std::uint32_t>(pages) << 16));
        nextSlot = out.size();
        Put32(out, 0);
        for (int k = 0; k < 2; ++k) {
            Put32(out, 300);
            Put32(out, 1);
        }
    }
    return out;
}

std::string OtherFile(int kind, int size)
{
    static const char* const heads[] = {"\xff\xd8\xff\xe0\x00\x10JFIF", "Scanned batch notes\n", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"};
    std::string out = heads[kind];
    while (static_cast<int>(out.size()) < size)
        out += "lorem ipsum dolor sit amet ";
    out.resize(static_cast<size_t>(size));
    return out;
}

struct TreeFacts {
    long files = 0;
    long folders = 0;
    long tiffs = 0;
    long pages = 0;
    double megabytes = 0;
};

bool WriteWhole(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

std::string FactsText(const TreeFacts& f)
{
    std::ostringstream out;
    out << f.files << ' ' << f.folders << ' ' << f.tiffs << ' ' << f.pages << ' ' << f.megabytes;
    return out.str();
}

// Builds the tree, or reuses it when the folder already holds one (its marker file).
bool PrepareTree(const std::string& root, TreeFacts& facts)
{
    namespace fs = std::filesystem;
    std::error_code error;
    {
        std::ifstream marker(root + "/" + kMarker);
        if (marker >> facts.files >> facts.folders >> facts.tiffs >> facts.pages >> facts.megabytes) {
            std::printf("Reusing the tree in %s\n", root.c_str());
            return true;
        }
    }
    if (fs::exists(root, error) && !fs::is_empty(root, error)) {
        std::fprintf(stderr, "%s exists, is not empty and holds no benchmark tree; choose another folder\n", root.c_str());
        return false;
    }
    std::printf("Building the tree in %s ...\n", root.c_str());
    std::fflush(stdout);
    std::vector<std::string> tiffs;
    for (int pages = 1; pages <= 40; ++pages)
        tiffs.push_back(MakeTiff(pages, 4096 + 32 * static_cast<std::uint32_t>((pages * 37) % 64)));

    std::uint32_t random = 12345;
    const auto next = [&random] { return random = random * 1103515245u + 12345u, (random >> 16) & 0x7fff; };
    long index = 0;
    double bytes = 0;
    fs::create_directories(root, error);
    facts.folders = 1;
    for (int a = 0; a < kFanOut; ++a) {
        for (int b = 0; b < kFanOut; ++b) {
            for (int c = 0; c < kFanOut; ++c) {
                char folder[64];
                std::snprintf(folder, sizeof folder, "/box-%02d/batch-%02d/folder-%02d", a, b, c);
                const std::string dir = root + folder;
                fs::create_directories(dir, error);
                facts.folders += c == 0 ? (b == 0 ? 3 : 2) : 1;
                for (int k = 0; k < kFilesPerFolder; ++k, ++index) {
                    char name[64];
                    std::string bytesOut;
                    if (k % 2 == 0) {
                        const int pages = 1 + static_cast<int>(next() % 40);
                        const char* ext = index % 16 == 0 ? "TIF" : index % 8 == 0 ? "tiff" : "tif";
                        std::snprintf(name, sizeof name, "/scan_%06ld.%s", index, ext);
                        bytesOut = tiffs[static_cast<size_t>(pages - 1)];
                        ++facts.tiffs;
                        facts.pages += pages;
                    } else {
                        static const char* const exts[] = {"jpg", "txt", "pdf"};
                        const int kind = static_cast<int>(next() % 3);
                        std::snprintf(name, sizeof name, "/page_%06ld.%s", index, exts[kind]);
                        bytesOut = OtherFile(kind, 200 + static_cast<int>(next() % 600));
                    }
                    if (!WriteWhole(dir + name, bytesOut)) {
                        std::fprintf(stderr, "cannot write %s%s: %s\n", dir.c_str(), name, std::strerror(errno));
                        return false;
                    }
                    bytes += static_cast<double>(bytesOut.size());
                    ++facts.files;
                }
            }
        }
    }
    facts.megabytes = bytes / 1e6;
    return WriteWhole(root + "/" + kMarker, FactsText(facts) + "\n");
}

// --- (a) the baseline walk --------------------------------------------------------------------

struct BaselineTotals {
    long files = 0;
    long tiffs = 0;
    long pages = 0;
};

bool HasTiffName(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot && (::strcasecmp(dot, ".tif") == 0 || ::strcasecmp(dot, ".tiff") == 0);
}

// Header in one pread, then one pread per directory: a block that holds the entry count and,
// for a directory of up to 40 entries, the next offset too.
long BaselineCount(int dirFd, const char* name)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    unsigned char header[8];
    long pages = 0;
    if (::pread(fd, header, sizeof header, 0) == 8 &&
        ((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M'))) {
        const bool big = header[0] == 'M';
        const auto u16 = [big](const unsigned char* p) {
            return static_cast<std::uint32_t>(big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
        };
        const auto u32 = [big, u16](const unsigned char* p) {
            return big ? (u16(p) << 16 | u16(p + 2)) : (u16(p + 2) << 16 | u16(p));
        };
        std::uint32_t offset = u16(header + 2) == 42 ? u32(header + 4) : 0;
        std::uint32_t seen[64];
        int seenCount = 0;
        unsigned char block[2 + 40 * 12 + 4];
        while (offset != 0 && pages < 65535) {
            if (std::find(seen, seen + seenCount, offset) != seen + seenCount)
                break;
            if (seenCount < 64)
                seen[seenCount++] = offset;
            const ssize_t got = ::pread(fd, block, sizeof block, offset);
            if (got < 2)
                break;
            const size_t nextAt = 2 + 12 * static_cast<size_t>(u16(block));
            std::uint32_t nextOffset;
            if (nextAt + 4 <= static_cast<size_t>(got)) {
                nextOffset = u32(block + nextAt);
            } else {
                unsigned char tail[4];
                if (::pread(fd, tail, 4, offset + static_cast<off_t>(nextAt)) != 4)
                    break;
                nextOffset = u32(tail);
            }
            ++pages;
            offset = nextOffset;
        }
    }
    ::close(fd);
    return pages;
}

void BaselineWalk(int parentFd, const char* name, BaselineTotals& totals)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        if (entry->d_type == DT_DIR) {
            BaselineWalk(fd, entry->d_name, totals);
        } else if (entry->d_type == DT_REG) {
            ++totals.files;
            if (HasTiffName(entry->d_name)) {
                ++totals.tiffs;
                totals.pages += BaselineCount(fd, entry->d_name);
            }
        }
    }
    ::closedir(dir);
}

// --- (b) the scan engine ----------------------------------------------------------------------

class KeepingSink final : public ScanSink {
public:
    void FileExamined(std::string_view) override { ++examined; }
    void RowFound(ResultRow&& row) override { rows.append(std::move(row)); }

    long examined = 0;
    ResultRows rows;
};

long PagesOf(const ResultRows& rows)
{
    long pages = 0;
    for (const ResultRow& row : rows)
        pages += row.pagecount.toLong();
    return pages;
}

// --- (c) the tree scan through the main window ------------------------------------------------

class BenchDialogs final : public DialogService {
public:
    explicit BenchDialogs(QString folder) : folder_(std::move(folder)) {}
    std::optional<QString> SelectFolder() override { return folder_; }
    std::optional<QString> SaveFile(const QString&, const QString&, const QString&) override { return std::nullopt; }
    void MessageBox(const QString& text) override { std::fprintf(stderr, "message box: %s\n", qPrintable(text)); }
    void Beep() override {}

private:
    QString folder_;
};

struct WindowRun {
    bool finished = false;
    double totalMs = 0;
    double walkMs = 0;            // click to the end of the walk (all rows listed)
    double longestBlockMs = 0;    // largest gap between two 2 ms ticks, minus 2 ms
    int rows = 0;
};

WindowRun RunWindowScan(MainWindow& window)
{
    constexpr int kTickMs = 2;
    const QString finishedTitle = MainWindow::StartTitle() + QStringLiteral(" - Finished");
    window.setWindowTitle(MainWindow::StartTitle());

    WindowRun run;
    QEventLoop loop;
    Clock::time_point start, walkEnd, end;
    Clock::time_point lastTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const auto now = Clock::now();
        run.longestBlockMs = std::max(run.longestBlockMs, Ms(now - lastTick) - kTickMs);
        lastTick = now;
    });
    const auto walked = QObject::connect(window.Class11, &Class1::WalkFinished, &loop, [&] { walkEnd = Clock::now(); });
    QObject::connect(&window, &QWidget::windowTitleChanged, &loop, [&](const QString& title) {
        if (title == finishedTitle) {
            end = Clock::now();
            run.finished = true;
            loop.quit();
        }
    });
    QTimer::singleShot(120000, &loop, [&loop] { loop.quit(); });  // a safety net, never reached

    ticker.start();
    start = lastTick = Clock::now();
    window.PushButton2_Action();
    if (!run.finished)
        loop.exec();
    ticker.stop();
    QObject::disconnect(walked);
    // The gap still open when the title changed counts too.
    run.longestBlockMs = std::max(run.longestBlockMs, Ms(end - lastTick) - kTickMs);
    run.totalMs = Ms(end - start);
    run.walkMs = Ms(walkEnd - start);
    run.rows = window.Model()->ListCount();
    return run;
}

// --- memory -----------------------------------------------------------------------------------

double RssMB()
{
    long size = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void Settle()
{
    for (int k = 0; k < 5; ++k)
        QCoreApplication::processEvents();
}

// Lists rows as a scan does: batches of 2,000, a new name, count and type text per row, and one
// folder path text shared by the consecutive rows of that folder. Returns the time of each batch
// (append and the events it causes).
std::vector<double> ListRows(MainWindow& window, int count)
{
    constexpr int kFolders = 500;
    constexpr int kBatch = 2000;
    std::vector<QString> folders;
    for (int k = 0; k < kFolders; ++k)
        folders.push_back(QStringLiteral("/srv/scans/archive-2024/customer-%1/box-%2/batch")
                              .arg(k / 10, 4, 10, QLatin1Char('0'))
                              .arg(k % 10, 3, 10, QLatin1Char('0')));
    const int perFolder = std::max(1, count / kFolders);
    std::vector<double> batches;
    ResultRows batch;
    for (int i = 0; i < count; ++i) {
        char name[32];
        const int length = std::snprintf(name, sizeof name, "scan_%06d.tif", i);
        ResultRow row;
        row.name = QString::fromUtf8(name, length);
        row.pagecount = QString::number(1 + i % 40);
        row.filepath = folders[static_cast<size_t>(std::min(i / perFolder, kFolders - 1))];
        row.filetype = QString::fromUtf8("tif", 3);
        batch.append(std::move(row));
        if (batch.size() == kBatch || i + 1 == count) {
            const auto t0 = Clock::now();
            window.Model()->AppendRows(batch);
            batch.clear();
            QCoreApplication::processEvents();
            batches.push_back(Ms(Clock::now() - t0));
        }
    }
    Settle();
    return batches;
}

double ScrollToEndMs(MainWindow& window)
{
    const auto t0 = Clock::now();
    window.Listbox1->scrollToBottom();
    QCoreApplication::processEvents();
    return Ms(Clock::now() - t0);
}

struct MemoryFigures {
    double emptyMB = 0;
    double rows100kMB = 0;
    double rows1mMB = 0;
    std::vector<double> batches100k;
    std::vector<double> batches1m;
    double scroll100kMs = 0;
    double scroll1mMs = 0;
    double readList1mMs = 0;
};

MemoryFigures MeasureMemory(MainWindow& window)
{
    MemoryFigures m;
    Settle();
    m.emptyMB = RssMB();
    m.batches100k = ListRows(window, 100000);
    m.rows100kMB = RssMB() - m.emptyMB;
    m.scroll100kMs = ScrollToEndMs(window);
    window.Model()->DeleteAllRows();
    Settle();
    m.batches1m = ListRows(window, 1000000);
    m.rows1mMB = RssMB() - m.emptyMB;
    m.scroll1mMs = ScrollToEndMs(window);
    // The filter refill that ends every scan runs on the user-interface thread.
    const auto t0 = Clock::now();
    window.ReadList();
    m.readList1mMs = Ms(Clock::now() - t0);
    window.Model()->DeleteAllRows();
    Settle();
    return m;
}

// --- report -----------------------------------------------------------------------------------

std::string CpuModel()
{
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    }
    return "unknown CPU";
}

const char* Verdict(bool ok)
{
    return ok ? "met" : "MISSED";
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    App app(argc, argv);
    const std::string root = argc > 1 ? argv[1] : "/tmp/varenta-scan-bench-tree";
    const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 7;

    TreeFacts facts;
    if (!PrepareTree(root, facts))
        return 1;

    QTemporaryDir appFolder;
    if (!appFolder.isValid())
        return 1;
    AppPaths::SetApplicationFolder(appFolder.path());
    ResultsDatabase::CreateIfMissing(ResultsDatabase::File());
    SetDialogService(std::make_unique<BenchDialogs>(QString::fromStdString(root)));

    MainWindow window;
    window.show();
    window.CheckBox4->setChecked(true);

    std::printf("Measuring memory ...\n");
    std::fflush(stdout);
    const MemoryFigures memory = MeasureMemory(window);

    // (a)
    std::vector<double> baseline;
    BaselineTotals totals;
    for (int k = 0; k <= runs; ++k) {
        BaselineTotals t;
        const auto t0 = Clock::now();
        BaselineWalk(AT_FDCWD, root.c_str(), t);
        const double ms = Ms(Clock::now() - t0);
        if (k > 0)
            baseline.push_back(ms);
        totals = t;
    }

    // (b)
    std::vector<double> engine;
    long engineRows = 0, enginePages = 0, engineExamined = 0;
    const std::atomic<bool> noStop{false};
    const QString folder = QString::fromStdString(root);
    for (int k = 0; k <= runs; ++k) {
        KeepingSink sink;
        const auto t0 = Clock::now();
        FolderScans::loadfolder(folder, sink, noStop);
        const double ms = Ms(Clock::now() - t0);
        if (k > 0)
            engine.push_back(ms);
        engineRows = sink.rows.size();
        enginePages = PagesOf(sink.rows);
        engineExamined = sink.examined;
    }

    // (c)
    std::vector<double> windowTotal, windowWalk, windowBlock;
    int windowRows = 0;
    long windowPages = 0;
    for (int k = 0; k <= runs; ++k) {
        const WindowRun run = RunWindowScan(window);
        if (!run.finished) {
            std::fprintf(stderr, "the tree scan through the window did not finish\n");
            return 1;
        }
        if (k > 0) {
            windowTotal.push_back(run.totalMs);
            windowWalk.push_back(run.walkMs);
            windowBlock.push_back(run.longestBlockMs);
        }
        windowRows = run.rows;
        windowPages = PagesOf(window.Model()->Rows());
    }

    const double a = Median(baseline), b = Median(engine), c = Median(windowTotal);
    const double worstBlock = Max(windowBlock);
    std::printf("\nScan benchmark: %u CPUs (%s), %d timed runs after a warm-up, warm cache\n",
                std::thread::hardware_concurrency(), CpuModel().c_str(), runs);
    std::printf("Tree %s: %ld files (%ld TIFF, %ld pages), %ld folders, %.0f MB\n", root.c_str(), facts.files,
                facts.tiffs, facts.pages, facts.folders, facts.megabytes);
    std::printf("Found: (a) %ld files, %ld TIFF, %ld pages; (b) %ld examined, %ld rows, %ld pages; (c) %d rows, %ld pages%s\n",
                totals.files, totals.tiffs, totals.pages, engineExamined, engineRows, enginePages, windowRows,
                windowPages,
                (totals.pages == facts.pages && enginePages == facts.pages && windowPages == facts.pages &&
                 engineRows == facts.tiffs && windowRows == facts.tiffs)
                    ? "  (all agree)"
                    : "  (MISMATCH)");
    std::printf("\n%-44s %9s %9s %9s %9s  %s\n", "figure", "median", "min", "max", "x (a)", "target");
    std::printf("%-44s %9.1f %9.1f %9.1f %9s\n", "(a) baseline walk, ms", a, Min(baseline), Max(baseline), "1.00");
    std::printf("%-44s %9.1f %9.1f %9.1f %9.2f  <= 2.00 x: %s\n", "(b) scan engine, ms", b, Min(engine), Max(engine),
                b / a, Verdict(b <= 2 * a));
    std::printf("%-44s %9.1f %9.1f %9.1f %9.2f  <= 2.50 x: %s\n", "(c) tree scan through the window, ms", c,
                Min(windowTotal), Max(windowTotal), c / a, Verdict(c <= 2.5 * a));
    std::printf("%-44s %9.1f %9.1f %9.1f %9.2f\n", "    of which click to end of walk, ms", Median(windowWalk),
                Min(windowWalk), Max(windowWalk), Median(windowWalk) / a);
    std::printf("%-44s %9.1f %9.1f %9.1f %9s  < 50 ms (worst run): %s\n", "longest UI block during (c), ms",
                Median(windowBlock), Min(windowBlock), worstBlock, "", Verdict(worstBlock < 50));
    std::printf("\n%-44s %9.1f\n", "RSS, main window shown, empty list, MB", memory.emptyMB);
    std::printf("%-44s %9.1f  < 60 MB: %s\n", "  + 100,000 rows listed, MB", memory.rows100kMB,
                Verdict(memory.rows100kMB < 60));
    std::printf("%-44s %9.1f\n", "  + 1,000,000 rows listed, MB", memory.rows1mMB);
    std::printf("%-44s %9.1f %9.1f %9.1f\n", "batch of 2,000 rows up to 100,000, ms", Median(memory.batches100k),
                Min(memory.batches100k), Max(memory.batches100k));
    std::printf("%-44s %9.1f %9.1f %9.1f\n", "batch of 2,000 rows up to 1,000,000, ms", Median(memory.batches1m),
                Min(memory.batches1m), Max(memory.batches1m));
    std::printf("%-44s %9.1f\n", "scroll to end, 100,000 rows, ms", memory.scroll100kMs);
    std::printf("%-44s %9.1f\n", "scroll to end, 1,000,000 rows, ms", memory.scroll1mMs);
    std::printf("%-44s %9.1f\n", "filter refill (ReadList), 1,000,000 rows, ms", memory.readList1mMs);
    return 0;
}
