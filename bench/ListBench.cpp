// The list benchmark: what the user-interface thread goes through with a million rows. Through the
// main window, offscreen, it measures
//   (1) a tree scan of 1,000,000 TIFF files, Locate to the finished title: the whole time and the
//       longest stall of the user-interface thread, during the walk and during the scan's end
//       (filter refill, save, finished title);
//   (2) a filter choice that reloads 1,000,000 rows from the results database: the time from the
//       choice to the new list, and the longest stall;
//   (3) a filter choice while another connection holds an exclusive lock on the results database
//       for 1 s: the longest stall (the window must stay responsive), and whether the list arrives.
// A stall is the largest gap between two ticks of a 2 ms timer, minus 2 ms; the target for every
// stall is 50 ms. Beside it stands the most processor time the user-interface thread itself used
// between two ticks: the work that stalls it, whatever else runs on the machine. On a busy machine
// the stall can be much longer than that work, because the thread waits for a processor.
//
// The tree is 1,000 folders of 1,000 hard links to five small TIFF files (1 to 5 pages) each, so
// it costs directory entries, not disk space. It is built once and reused.
//
// Usage: list_bench [tree folder] [timed runs]   (default /tmp/varenta-list-bench-tree, 5)
#include "App.h"
#include "BenchSupport.h"
#include "AppPaths.h"
#include "DialogService.h"
#include "MainWindow.h"
#include "ResultsDatabase.h"
#include "ResultsModel.h"
#include "Sqlite.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace Bench;

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 1000;
constexpr int kFiles = kFolders * kFilesPerFolder;
constexpr int kTickMs = 2;
constexpr double kStallTargetMs = 50;
constexpr const char* kMarker = ".list-bench-tree-v1";  // hidden: no scan lists it

// Processor time used by the calling thread.
double ThreadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// --- the tree ---------------------------------------------------------------------------------

// A little-endian TIFF file of `pages` one-row bilevel images.
std::string SmallTiff(int pages)
{
    std::string out = "II";
    Put16(out, 42);
    Put32(out, 8);
    for (int page = 0; page < pages; ++page) {
        const auto ifdAt = static_cast<std::uint32_t>(out.size());
        constexpr std::uint16_t kEntries = 8;
        const std::uint32_t dataAt = ifdAt + 2 + kEntries * 12 + 4;
        Put16(out, kEntries);
        const auto entry = [&out](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
            Put16(out, tag);
            Put16(out, type);
            Put32(out, 1);
            Put32(out, value);
        };
        entry(256, 4, 8);       // width
        entry(257, 4, 1);       // length
        entry(258, 3, 1);       // bits per sample
        entry(259, 3, 1);       // no compression
        entry(262, 3, 0);       // white is zero
        entry(273, 4, dataAt);  // strip offset
        entry(278, 4, 1);       // rows per strip
        entry(279, 4, 1);       // strip bytes
        Put32(out, page + 1 < pages ? dataAt + 4 : 0);
        Put32(out, 0);  // the strip, padded
    }
    return out;
}

bool WriteWhole(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

bool PrepareTree(const std::string& root)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(root + "/" + kMarker, error)) {
        std::printf("Reusing the tree in %s\n", root.c_str());
        return true;
    }
    if (fs::exists(root, error) && !fs::is_empty(root, error)) {
        std::fprintf(stderr, "%s exists, is not empty and holds no benchmark tree; choose another folder\n", root.c_str());
        return false;
    }
    std::printf("Building the tree of %d files in %s ...\n", kFiles, root.c_str());
    std::fflush(stdout);
    fs::create_directories(root, error);
    // A file system limits the links to one file, so each folder has its own five (hidden) files.
    for (int folder = 0; folder < kFolders; ++folder) {
        char dir[64];
        std::snprintf(dir, sizeof dir, "/batch-%04d", folder);
        const std::string path = root + dir;
        fs::create_directories(path, error);
        std::vector<std::string> sources;
        for (int pages = 1; pages <= 5; ++pages) {
            sources.push_back(path + "/.source-" + std::to_string(pages) + ".tif");
            if (!WriteWhole(sources.back(), SmallTiff(pages)))
                return false;
        }
        for (int file = 0; file < kFilesPerFolder; ++file) {
            char name[64];
            std::snprintf(name, sizeof name, "/scan_%07d.tif", folder * kFilesPerFolder + file);
            const std::string& source = sources[static_cast<size_t>(file % 5)];
            if (::link(source.c_str(), (path + name).c_str()) != 0 && errno != EEXIST) {
                std::fprintf(stderr, "cannot link %s%s: %s\n", path.c_str(), name, std::strerror(errno));
                return false;
            }
        }
    }
    return WriteWhole(root + "/" + kMarker, "list bench tree\n");
}

// --- measuring stalls -------------------------------------------------------------------------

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

// The longest gap between two ticks, and the most processor time the thread used in one gap.
struct Stall {
    double wallMs = 0;
    double workMs = 0;

    void Add(double wall, double work)
    {
        wallMs = std::max(wallMs, wall);
        workMs = std::max(workMs, work);
    }
    friend Stall Worse(const Stall& a, const Stall& b)
    {
        return {std::max(a.wallMs, b.wallMs), std::max(a.workMs, b.workMs)};
    }
};

// Runs the event loop with a 2 ms ticker until `Done` is called (or the time-out passes), keeping
// the stalls before and after `Mark` apart.
class StallWatch {
public:
    explicit StallWatch(int timeoutMs)
    {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(kTickMs);
        QObject::connect(&ticker_, &QTimer::timeout, &loop_, [this] { Tick(); });
        QTimer::singleShot(timeoutMs, &loop_, [this] { loop_.quit(); });
    }

    // Starts the ticker, runs `start`, and runs the loop until Done.
    void Run(const std::function<void()>& start)
    {
        ticker_.start();
        start_ = last_ = Clock::now();
        lastCpu_ = ThreadCpuMs();
        start();
        if (!done_)
            loop_.exec();
        ticker_.stop();
        Tick();  // the gap still open at the end counts too
    }

    // Splits the stalls: those that end after this moment count as "after".
    void Mark() { marked_ = Clock::now(); }
    // Ends the run, after a settling time in which later stalls still count.
    void Done(int settleMs = 0)
    {
        if (finished_ != Clock::time_point())
            return;
        finished_ = Clock::now();
        if (settleMs == 0) {
            done_ = true;
            loop_.quit();
        } else {
            QTimer::singleShot(settleMs, &loop_, [this] {
                done_ = true;
                loop_.quit();
            });
        }
    }

    bool Finished() const { return finished_ != Clock::time_point(); }
    double ElapsedMs() const { return Ms(finished_ - start_); }
    double MarkMs() const { return Ms(marked_ - start_); }
    Stall BeforeMark() const { return before_; }
    Stall AfterMark() const { return after_; }
    Stall All() const { return Worse(before_, after_); }

private:
    void Tick()
    {
        const auto now = Clock::now();
        const double cpu = ThreadCpuMs();
        const double gap = Ms(now - last_) - kTickMs;
        if (marked_ == Clock::time_point() || now < marked_)
            before_.Add(gap, cpu - lastCpu_);
        else
            after_.Add(gap, cpu - lastCpu_);
        last_ = now;
        lastCpu_ = cpu;
    }

    QEventLoop loop_;
    QTimer ticker_;
    Clock::time_point start_, last_, marked_, finished_;
    double lastCpu_ = 0;
    Stall before_, after_;
    bool done_ = false;
};

// --- (1) the scan -----------------------------------------------------------------------------

struct ScanRun {
    bool finished = false;
    double totalMs = 0, walkMs = 0;
    Stall walkStall, endStall;
    int rows = 0;
};

ScanRun RunScan(MainWindow& window)
{
    const QString finishedTitle = MainWindow::StartTitle() + QStringLiteral(" - Finished");
    window.setWindowTitle(MainWindow::StartTitle());
    StallWatch watch(600000);
    const auto walked = QObject::connect(window.scanCoordinator, &ScanCoordinator::WalkFinished, &window, [&] { watch.Mark(); });
    const auto titled = QObject::connect(&window, &QWidget::windowTitleChanged, &window, [&](const QString& title) {
        if (title == finishedTitle)
            watch.Done(200);
    });
    watch.Run([&] { window.onLocate(); });
    QObject::disconnect(walked);
    QObject::disconnect(titled);
    ScanRun run;
    run.finished = watch.Finished();
    run.totalMs = watch.ElapsedMs();
    run.walkMs = watch.MarkMs();
    run.walkStall = watch.BeforeMark();
    run.endStall = watch.AfterMark();
    run.rows = window.Model()->ListCount();
    return run;
}

// --- (2) and (3) reloads ----------------------------------------------------------------------

// Chooses a filter item as the user does: the menu's current item changes, then the menu reports
// the item as activated.
void Choose(MainWindow& window, const QString& item)
{
    const int index = window.filterMenu->findText(item);
    if (index < 0) {
        std::fprintf(stderr, "the filter menu has no item %s\n", qPrintable(item));
        std::exit(1);
    }
    window.filterMenu->setCurrentIndex(index);
    emit window.filterMenu->activated(index);
}

struct ReloadRun {
    bool arrived = false;
    double ms = 0;
    Stall stall;
    int rows = 0;
};

// Chooses `item` and waits, at most `timeoutMs`, until the list has been replaced.
ReloadRun RunReload(MainWindow& window, const QString& item, int timeoutMs)
{
    StallWatch watch(timeoutMs);
    const auto reset = QObject::connect(window.Model(), &QAbstractItemModel::modelReset, &window, [&] {
        if (window.Model()->ListCount() == kFiles)
            watch.Done(200);
    });
    watch.Run([&] { Choose(window, item); });
    QObject::disconnect(reset);
    ReloadRun run;
    run.arrived = watch.Finished();
    run.ms = watch.Finished() ? watch.ElapsedMs() : 0;
    run.stall = watch.All();
    run.rows = window.Model()->ListCount();
    return run;
}

const char* Verdict(bool ok)
{
    return ok ? "met" : "MISSED";
}

void PrintRow(const char* figure, const std::vector<double>& values, const char* target = "")
{
    std::printf("%-52s %9.1f %9.1f %9.1f  %s\n", figure, Median(values), Min(values), Max(values), target);
}

// The stalls of every timed run of one figure.
struct StallSeries {
    std::vector<double> wall, work;

    void Add(const Stall& stall)
    {
        wall.push_back(stall.wallMs);
        work.push_back(stall.workMs);
    }

    void Print(const char* figure) const
    {
        char target[64];
        std::snprintf(target, sizeof target, "< %.0f ms (worst run): %s", kStallTargetMs,
                      Verdict(Max(wall) < kStallTargetMs));
        PrintRow(figure, wall, target);
        PrintRow("      most work in one stall (thread CPU time), ms", work);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    App app(argc, argv);
    const std::string root = argc > 1 ? argv[1] : "/tmp/varenta-list-bench-tree";
    const int runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 5;
    if (!PrepareTree(root))
        return 1;
    const std::string loadBefore = LoadAverage();

    QTemporaryDir appFolder;
    if (!appFolder.isValid())
        return 1;
    AppPaths::SetApplicationFolder(appFolder.path());
    ResultsDatabase::CreateIfMissing(ResultsDatabase::ResultsFile());
    SetDialogService(std::make_unique<BenchDialogs>(QString::fromStdString(root)));

    MainWindow window;
    window.show();
    window.includeSubfolders->setChecked(true);

    // (1)
    std::vector<double> scanTotal, scanWalk;
    StallSeries walkStalls, endStalls;
    for (int k = 0; k <= runs; ++k) {
        std::printf("scan %d of %d ...\n", k, runs);
        std::fflush(stdout);
        const ScanRun run = RunScan(window);
        if (!run.finished || run.rows != kFiles) {
            std::fprintf(stderr, "the scan did not finish with %d rows (%d)\n", kFiles, run.rows);
            return 1;
        }
        if (k == 0)
            continue;  // warm-up
        scanTotal.push_back(run.totalMs);
        scanWalk.push_back(run.walkMs);
        walkStalls.Add(run.walkStall);
        endStalls.Add(run.endStall);
    }

    // (2) alternate the two items, so that every choice is a change
    std::vector<double> reloadMs;
    StallSeries reloadStalls;
    for (int k = 0; k <= runs; ++k) {
        const ReloadRun run = RunReload(window, k % 2 ? QStringLiteral("All") : QStringLiteral("tif"), 60000);
        if (!run.arrived || run.rows != kFiles) {
            std::fprintf(stderr, "the reload did not bring %d rows (%d)\n", kFiles, run.rows);
            return 1;
        }
        if (k == 0)
            continue;
        reloadMs.push_back(run.ms);
        reloadStalls.Add(run.stall);
    }

    // (3) another connection holds an exclusive lock for 1 s
    std::vector<double> busyMs;
    StallSeries busyStalls;
    int busyArrived = 0;
    for (int k = 0; k < runs; ++k) {
        auto other = SqliteDatabase::Open(ResultsDatabase::ResultsFile(), SqliteDatabase::Mode::ReadWrite);
        if (!other || !other->Execute("begin exclusive")) {
            std::fprintf(stderr, "cannot lock the results database\n");
            return 1;
        }
        QTimer::singleShot(1000, &window, [&other] { other.reset(); });  // rolls back and closes
        const ReloadRun run = RunReload(window, k % 2 ? QStringLiteral("All") : QStringLiteral("tif"), 4000);
        QEventLoop settle;
        QTimer::singleShot(1100, &settle, &QEventLoop::quit);
        settle.exec();  // the lock is gone before the next run
        busyStalls.Add(run.stall);
        if (run.arrived) {
            ++busyArrived;
            busyMs.push_back(run.ms);
        }
    }

    std::printf("\nList benchmark: %u CPUs, %d timed runs after a warm-up; load average %s before, %s after\n",
                std::thread::hardware_concurrency(), runs, loadBefore.c_str(), LoadAverage().c_str());
    std::printf("Tree %s: %d folders of %d TIFF files\n\n", root.c_str(), kFolders, kFilesPerFolder);
    std::printf("%-52s %9s %9s %9s  %s\n", "figure", "median", "min", "max", "target");
    PrintRow("(1) scan of 1,000,000 files, Locate to Finished, ms", scanTotal);
    PrintRow("    of which the walk, ms", scanWalk);
    walkStalls.Print("    longest stall during the walk, ms");
    endStalls.Print("    longest stall during the scan's end, ms");
    PrintRow("(2) filter reload of 1,000,000 rows, ms", reloadMs);
    reloadStalls.Print("    longest stall, ms");
    std::printf("(3) filter choice, database locked for 1 s\n");
    busyStalls.Print("    longest stall, ms");
    if (!busyMs.empty())
        PrintRow("    time to the list, ms", busyMs);
    std::printf("    the list arrived in %d of %d runs\n", busyArrived, runs);
    return 0;
}
