// The scan benchmark. In one run, over generated trees (built once and reused), it times:
//   deep    the engine on a chain of folders 5,000 deep with 255-character names: time and peak
//           memory;
//   local   on the 20,000-file tree, warm cache: the single-threaded walker floor (one walk that
//           reads each TIFF file's directory chain with the fewest reads), the parallel walker
//           floor (the same walk with counting threads and in-order delivery) with as many workers
//           as the engine uses, and the engine itself;
//   window  whole tree scans through the main window, offscreen, from Locate to the finished
//           title, with the longest time the user-interface thread was blocked, for each worker
//           count;
//   slow    on a smaller tree served through a FUSE file system that delays every call (how a
//           network share behaves): the floors and the engine with the same requests in flight;
//   memory  the results list with 100,000 and 1,000,000 rows.
// Run it under `taskset -c 0,1` for the 2-core figures: the engine and the floors follow the CPUs
// the process may use.
//
// Usage: scan_bench [options]
//   --tree DIR      the 20,000-file tree                       (default /tmp/varenta-scan-bench-tree)
//   --runs N        timed runs per figure, after one warm-up   (default 7, at least 3)
//   --deep LEVELS   depth of the deep tree, 0 skips it         (default 5000)
//   --slow-us US    delay of the slow drive per call, 0 skips  (default 200)
//   --sweep         also time the parallel floor at 1 to 64 workers (to choose the worker rule)
//   --only PARTS    a comma list of deep,local,window,slow,memory (default: all)
#include "App.h"
#include "BenchSupport.h"
#include "AppPaths.h"
#include "DialogService.h"
#include "FolderScans.h"
#include "MainWindow.h"
#include "ResultsDatabase.h"
#include "ResultsModel.h"
#include "ScanCoordinator.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace Bench;

// Counts the CPUs in this process's affinity mask, so under `taskset -c 0,1` it gives 2 whatever
// the machine has. It falls back to the hardware thread count only when sched_getaffinity fails.
int UsableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : static_cast<int>(std::thread::hardware_concurrency());
}

// --- the engine under test ----------------------------------------------------------------------

const QString kEngineName = QStringLiteral("scan engine");
// A stop flag that nothing ever sets, so every engine run in the benchmark goes to the end of its
// tree.
const std::atomic<bool> kNoStop{false};

// How many counting workers the engine uses on this folder.
int EngineWorkers(const QString& folder)
{
    // Opens the folder the way the engine does and asks for its options with default settings
    // ({}). Only the worker count is kept, so the floors can be run with that same count.
    return FolderScans::OptionsFor(FolderScans::OpenChosenFolder(folder), {}).workers;
}

// The worker count is passed explicitly, so the engine and the floor it is compared with run with
// the same number of threads.
ScanEnd RunEngine(const QString& folder, ScanSink& sink, int workers)
{
    return FolderScans::RunTreeScan(folder, sink, kNoStop, {workers, {}});
}

// Sets the workers of the window's scans (0: the engine's own choice).
bool SetWindowWorkers(MainWindow& window, int workers)
{
    // The value passed here also applies to later Locate clicks. It returns true, so WindowPart
    // goes through its whole list of worker counts.
    window.scanCoordinator->SetScanOptions({workers, {}});
    return true;
}

// --- the trees ----------------------------------------------------------------------------------

constexpr int kFanOut = 10;          // three folder levels of 10
// Even k gives a TIFF file and odd k gives another file. With 1,000 leaf folders this makes 20,000
// files, 10,000 of them TIFF.
constexpr int kFilesPerFolder = 20;  // half TIFF, half other files
// The marker holds the tree's facts, so a later run can reuse the tree. The walkers skip names
// that start with a dot, so the marker is never counted.
constexpr const char* kMarker = ".scan-bench-tree-v1";  // hidden: no scan lists it

// Overwrites four bytes at `at` with v, least significant byte first. It back-fills an offset slot
// written earlier as zero once the offset it must hold is known, so `at + 4` must not exceed the
// string's size.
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
    // Tag value types from the TIFF standard: 3 is SHORT, 4 is LONG and 5 is RATIONAL.
    constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5;
    constexpr std::uint32_t kWidth = 256;  // 32 bytes a row
    // One strip holds the whole page: 4096 strip bytes at 32 bytes a row give 128 rows.
    const std::uint32_t rows = stripBytes / 32;
    // "II" marks little-endian order and 42 is the classic TIFF magic. The 4-byte slot that
    // follows will hold the first directory's offset.
    std::string out = "II";
    Put16(out, 42);
    // nextSlot always points at the offset field that must lead to the next directory. It starts
    // as the header's first-directory field and later becomes the trailing next-offset of the last
    // directory written.
    size_t nextSlot = out.size();
    Put32(out, 0);
    for (int page = 0; page < pages; ++page) {
        const auto dataAt = static_cast<std::uint32_t>(out.size());
        out.append(stripBytes, static_cast<char>(0x55 + page));
        const auto ifdAt = static_cast<std::uint32_t>(out.size());
        // A directory's offset is only known once its page data has been appended, so the previous
        // slot is patched now. For page one: 8 header bytes plus 4096 data bytes put the directory
        // at 4104.
        Patch32(out, nextSlot, ifdAt);
        constexpr std::uint16_t kEntries = 14;
        // The two rationals follow the directory: 2 count bytes, 14 entries of 12 bytes and the
        // 4-byte next offset. With ifdAt = 4104 this gives valuesAt = 4278, and Y resolution sits
        // 8 bytes later.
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
        // PageNumber carries two SHORTs packed into the 4-byte value field. Little-endian order
        // puts the page index first and the total second, so page 2 of 5 is stored as 2 | 5 << 16.
        entry(297, kShort, 2, static_cast<std::uint32_t>(page) | (static_cast<std::uint32_t>(pages) << 16));
        nextSlot = out.size();
        // The next offset is written as zero and then patched by the next page. The last page
        // keeps the zero, which ends the directory chain.
        Put32(out, 0);
        // The two resolution rationals, both 300/1, that entries 282 and 283 point at.
        for (int k = 0; k < 2; ++k) {
            Put32(out, 300);
            Put32(out, 1);
        }
    }
    return out;
}

// `kind` indexes `heads` and must be 0, 1 or 2. The output starts with that kind's head and is
// padded with filler text. The resize then cuts it to exactly `size` bytes, and would also cut a
// head longer than `size`.
std::string OtherFile(int kind, int size)
{
    static const char* const heads[] = {"\xff\xd8\xff\xe0\x00\x10JFIF", "Scanned batch notes\n", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"};
    std::string out = heads[kind];
    while (static_cast<int>(out.size()) < size)
        out += "lorem ipsum dolor sit amet ";
    out.resize(static_cast<size_t>(size));
    return out;
}

// Counts for a built tree. They are stored in the marker and used to check that the floors and the
// engine find exactly what was written. `folders` includes the root.
struct TreeFacts {
    long files = 0;
    long folders = 0;
    long tiffs = 0;
    long pages = 0;
    double megabytes = 0;
};

// Writes `bytes` to `path`, relative to `dirFd`. The deep tree passes a folder descriptor; other
// callers pass AT_FDCWD. The loop covers short writes. Any failed write or close returns false and
// leaves a partial file.
bool WriteWhole(int dirFd, const std::string& path, const std::string& bytes)
{
    const int fd = ::openat(dirFd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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

// Space-separated, in the same order that PrepareTree reads the fields back from the marker.
std::string FactsText(const TreeFacts& f)
{
    std::ostringstream out;
    out << f.files << ' ' << f.folders << ' ' << f.tiffs << ' ' << f.pages << ' ' << f.megabytes;
    return out.str();
}

// Builds the tree of `leaves` leaf folders (box/batch/folder, 20 files each), or reuses it when
// the folder already holds one (its marker file).
bool PrepareTree(const std::string& root, int leaves, TreeFacts& facts)
{
    namespace fs = std::filesystem;
    // Filesystem errors land in `error` and are not checked. A folder that could not be made shows
    // up as a failed file write further down.
    std::error_code error;
    {
        std::ifstream marker(root + "/" + kMarker);
        // The tree is reused only when all five values parse. A missing or partial marker falls
        // through to building.
        if (marker >> facts.files >> facts.folders >> facts.tiffs >> facts.pages >> facts.megabytes)
            return true;
    }
    // A non-empty folder without a marker is refused, so that no foreign files end up in the
    // counts. The marker is written last, so a build cut short also lands here on the next run.
    if (fs::exists(root, error) && !fs::is_empty(root, error)) {
        std::fprintf(stderr, "%s exists, is not empty and holds no benchmark tree; choose another folder\n", root.c_str());
        return false;
    }
    std::printf("Building the tree in %s ...\n", root.c_str());
    std::fflush(stdout);
    std::vector<std::string> tiffs;
    // Forty templates, one for each page count from 1 to 40, with strip sizes that vary in steps
    // of 32. For example, 1 page gives 4096 + 32 × (37 % 64) = 5280 bytes.
    for (int pages = 1; pages <= 40; ++pages)
        tiffs.push_back(MakeTiff(pages, 4096 + 32 * static_cast<std::uint32_t>((pages * 37) % 64)));

    std::uint32_t random = 12345;
    // A linear congruential generator with a fixed seed, so every build yields the same tree. Each
    // call returns 15 bits, 0 to 32767.
    const auto next = [&random] { return random = random * 1103515245u + 12345u, (random >> 16) & 0x7fff; };
    long index = 0;
    double bytes = 0;
    fs::create_directories(root, error);
    facts.folders = 1;
    for (int leaf = 0; leaf < leaves; ++leaf) {
        // Splits the leaf number into three base-10 digits. Leaf 347 becomes
        // box-03/batch-04/folder-07. Two-digit names hold up to 10,000 leaves.
        const int a = leaf / (kFanOut * kFanOut), b = leaf / kFanOut % kFanOut, c = leaf % kFanOut;
        char folder[64];
        std::snprintf(folder, sizeof folder, "/box-%02d/batch-%02d/folder-%02d", a, b, c);
        const std::string dir = root + folder;
        fs::create_directories(dir, error);
        // A folder-00 also creates its batch, and a batch-00/folder-00 also creates its box. So
        // leaf 0 adds 3 folders, leaf 10 adds 2 and leaf 11 adds 1. 1,000 leaves give 1 + 10 + 100
        // + 1000 = 1111 folders.
        facts.folders += c == 0 ? (b == 0 ? 3 : 2) : 1;
        for (int k = 0; k < kFilesPerFolder; ++k, ++index) {
            char name[64];
            std::string bytesOut;
            if (k % 2 == 0) {
                const int pages = 1 + static_cast<int>(next() % 40);
                // `index` is leaf × 20 + k, so it is even here. Multiples of 16 get "TIF", other
                // multiples of 8 get "tiff" and the rest get "tif". This covers both extensions
                // and letter case in the name test.
                const char* ext = index % 16 == 0 ? "TIF" : index % 8 == 0 ? "tiff" : "tif";
                std::snprintf(name, sizeof name, "/scan_%06ld.%s", index, ext);
                bytesOut = tiffs[static_cast<size_t>(pages - 1)];
                ++facts.tiffs;
                // Pages are summed from the template chosen, so the page totals of the floors and
                // the engine can be compared exactly.
                facts.pages += pages;
            } else {
                static const char* const exts[] = {"jpg", "txt", "pdf"};
                const int kind = static_cast<int>(next() % 3);
                std::snprintf(name, sizeof name, "/page_%06ld.%s", index, exts[kind]);
                bytesOut = OtherFile(kind, 200 + static_cast<int>(next() % 600));
            }
            if (!WriteWhole(AT_FDCWD, dir + name, bytesOut)) {
                std::fprintf(stderr, "cannot write %s%s: %s\n", dir.c_str(), name, std::strerror(errno));
                return false;
            }
            bytes += static_cast<double>(bytesOut.size());
            ++facts.files;
        }
    }
    // Decimal megabytes (1e6 bytes), counting file contents only.
    facts.megabytes = bytes / 1e6;
    return WriteWhole(AT_FDCWD, root + "/" + kMarker, FactsText(facts) + "\n");
}

// A chain of `levels` folders, each named with 255 characters, with a 3-page TIFF file at the top
// and a 5-page one at the bottom. Built through descriptors: its paths are far longer than any
// path the system accepts.
bool PrepareDeepTree(const std::string& root, int levels)
{
    {
        // The deep marker holds only the level count. The tree is reused only when it matches the
        // requested depth; DeepPart puts the depth in the root's name as well.
        std::ifstream marker(root + "/" + kMarker);
        int built = 0;
        if (marker >> built && built == levels)
            return true;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    // Any existing root without a matching marker is refused, including a chain left half-built by
    // an interrupted run.
    if (fs::exists(root, error)) {
        std::fprintf(stderr, "%s exists but holds no finished deep tree; remove it first\n", root.c_str());
        return false;
    }
    std::printf("Building the deep tree in %s ...\n", root.c_str());
    std::fflush(stdout);
    fs::create_directories(root, error);
    // "level-" is 6 characters, plus 249 gives the 255-character name limit common on Linux file
    // systems.
    const std::string name = "level-" + std::string(249, 'x');
    // `at` always holds the descriptor of the deepest folder made so far. Each step creates and
    // opens the next folder relative to it and closes the parent, so at most two descriptors are
    // open and no long path is ever passed.
    int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0 || !WriteWhole(at, "top.tif", MakeTiff(3, 4096)))
        return false;
    for (int level = 1; level <= levels; ++level) {
        if (::mkdirat(at, name.c_str(), 0755) != 0)
            return false;
        const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        if (next < 0)
            return false;
        at = next;
    }
    // The marker goes at the root through its short path. A scan of this tree should yield 2 rows
    // and 3 + 5 = 8 pages.
    const bool written = WriteWhole(at, "bottom.tif", MakeTiff(5, 4096));
    ::close(at);
    return written && WriteWhole(AT_FDCWD, root + "/" + kMarker, std::to_string(levels) + "\n");
}

// --- the floors ---------------------------------------------------------------------------------

struct Totals {
    long files = 0;
    long tiffs = 0;
    long pages = 0;
};

// Looks at the text from the last dot onward, ignoring case. "scan.TIF" and "a.tiff" match;
// "a.tif.txt" and a bare "tif" do not.
bool HasTiffName(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot && (::strcasecmp(dot, ".tif") == 0 || ::strcasecmp(dot, ".tiff") == 0);
}

// Header in one pread, then one pread per directory: a block that holds the entry count and,
// for a directory of up to 40 entries, the next offset too.
long FloorCount(int dirFd, const char* name)
{
    // A file that cannot be opened, or that is not a classic TIFF, counts as 0 pages.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // The 8-byte header holds the byte order ("II" little-endian, "MM" big-endian), the magic
    // number and the first directory's offset.
    unsigned char header[8];
    long pages = 0;
    if (::pread(fd, header, sizeof header, 0) == 8 &&
        ((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M'))) {
        const bool big = header[0] == 'M';
        // u16 and u32 decode values in the file's own byte order, which is chosen once from the
        // header.
        const auto u16 = [big](const unsigned char* p) {
            return static_cast<std::uint32_t>(big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
        };
        const auto u32 = [big, u16](const unsigned char* p) {
            return big ? (u16(p) << 16 | u16(p + 2)) : (u16(p + 2) << 16 | u16(p));
        };
        // Without the magic number 42, offset stays 0 and the loop below reads nothing.
        std::uint32_t offset = u16(header + 2) == 42 ? u32(header + 4) : 0;
        // A chain that points back to a directory already read ends the count. Only the first 64
        // offsets are remembered; the 65535-page cap bounds any longer loop.
        std::uint32_t seen[64];
        int seenCount = 0;
        // 486 bytes: the entry count, 40 entries and the next offset. For the generated 14-entry
        // directories, nextAt is 170 and one read is enough.
        unsigned char block[2 + 40 * 12 + 4];
        while (offset != 0 && pages < 65535) {
            if (std::find(seen, seen + seenCount, offset) != seen + seenCount)
                break;
            if (seenCount < 64)
                seen[seenCount++] = offset;
            const ssize_t got = ::pread(fd, block, sizeof block, offset);
            // Fewer than 2 bytes means not even the entry count could be read, for example an
            // offset past the end of the file, so counting stops there.
            if (got < 2)
                break;
            const size_t nextAt = 2 + 12 * static_cast<size_t>(u16(block));
            std::uint32_t nextOffset;
            // For a longer directory, or a short read near the end of the file, the next offset
            // lies outside the block and needs a second 4-byte read. For example, 50 entries give
            // nextAt = 602, which is more than 486.
            if (nextAt + 4 <= static_cast<size_t>(got)) {
                nextOffset = u32(block + nextAt);
            } else {
                unsigned char tail[4];
                if (::pread(fd, tail, 4, offset + static_cast<off_t>(nextAt)) != 4)
                    break;
                nextOffset = u32(tail);
            }
            // A page is counted only once its next offset has been read. A directory whose tail
            // cannot be read ends the chain without being counted.
            ++pages;
            offset = nextOffset;
        }
    }
    ::close(fd);
    return pages;
}

// The single-threaded floor: one recursive walk in the order the folders list, counting inline.
void SerialFloor(int parentFd, const char* name, Totals& totals)
{
    // Folders are opened relative to their parent's descriptor, so paths never grow. The root is
    // passed with AT_FDCWD.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Once fdopendir succeeds, the DIR owns fd and closedir closes it. Only on failure must fd be
    // closed here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        // Skips ".", "..", and hidden entries such as the marker.
        if (entry->d_name[0] == '.')
            continue;
        // Only the type reported by the listing is used, with no extra stat per entry. Entries
        // whose type is not reported (DT_UNKNOWN) are neither counted nor walked.
        if (entry->d_type == DT_DIR) {
            // The parent stays open while its subfolder is walked, so one descriptor is held per
            // level of depth.
            SerialFloor(fd, entry->d_name, totals);
        } else if (entry->d_type == DT_REG) {
            ++totals.files;
            if (HasTiffName(entry->d_name)) {
                ++totals.tiffs;
                totals.pages += FloorCount(fd, entry->d_name);
            }
        }
    }
    ::closedir(dir);
}

// The parallel floor: the same walk on one thread, handing each TIFF file to `workers` counting
// threads through a bounded ring, and the results taken back in walk order on the calling thread.
class ParallelFloor {
public:
    // The ring is allocated in full up front and never resized. This keeps references to its slots
    // valid while workers count without holding the lock.
    explicit ParallelFloor(int workers) : workers_(workers), ring_(kRing) {}

    // The workers start first and wait. The walker thread fills the ring, and the calling thread
    // consumes results. The walker is joined first; the workers exit once the walk is over and
    // every job is claimed.
    Totals Run(const std::string& root)
    {
        std::vector<std::thread> threads;
        for (int k = 0; k < workers_; ++k)
            threads.emplace_back([this] {
                ::pthread_setname_np(::pthread_self(), "floor count");
                Work();
            });
        std::thread walker([this, &root] {
            ::pthread_setname_np(::pthread_self(), "floor walk");
            Walk(AT_FDCWD, root.c_str());
            // Flushes the jobs still pending, then sets walked_ under the lock and wakes every
            // worker and the consumer, so they can see the end.
            Publish();
            std::lock_guard lock(mutex_);
            walked_ = true;
            work_.notify_all();
            ready_.notify_all();
        });
        Consume();
        walker.join();
        for (std::thread& t : threads)
            t.join();
        return totals_;
    }

private:
    // At most this many jobs sit between consumed and produced. When the ring is full, the walker
    // waits on space_.
    static constexpr size_t kRing = 4096;
    using Folder = std::shared_ptr<DIR>;
    // `done` marks a counted job. The consumer resets it when taking the result, before the slot
    // is reused.
    struct Job {
        Folder folder;
        std::string name;
        long pages = 0;
        bool done = false;
    };

    void Walk(int parentFd, const char* name)
    {
        const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        // Handing ownership to a shared_ptr with closedir as its deleter means fd stays open for
        // as long as any queued job of this folder needs it.
        const Folder folder(dir, ::closedir);
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            if (entry->d_type == DT_DIR) {
                // Publishes this folder's jobs before descending, so ring order matches walk order
                // and results come back in the order the single-threaded floor meets the files.
                Publish();
                Walk(fd, entry->d_name);
            } else if (entry->d_type == DT_REG) {
                ++totals_.files;
                if (HasTiffName(entry->d_name)) {
                    ++totals_.tiffs;
                    // Only TIFF files become jobs. The walker counts files and TIFF files itself,
                    // and only pages go through the ring.
                    pending_.push_back({folder, entry->d_name});
                }
            }
        }
        Publish();
    }

    // Moves pending_ into the ring in as many rounds as space allows, waiting while the ring is
    // full. One job wakes one worker; more than one wakes them all.
    void Publish()
    {
        size_t next = 0;
        while (next < pending_.size()) {
            std::unique_lock lock(mutex_);
            // The counters only grow. `produced_ - consumed_` is the ring's fill level and `%
            // kRing` is the slot. With kRing = 4096, job 5000 goes to slot 904.
            space_.wait(lock, [this] { return produced_ - consumed_ < kRing; });
            const size_t before = next;
            while (next < pending_.size() && produced_ - consumed_ < kRing)
                ring_[produced_++ % kRing] = std::move(pending_[next++]);
            if (next - before > 1)
                work_.notify_all();
            else
                work_.notify_one();
        }
        pending_.clear();
    }

    // Holds the lock except while counting. Jobs are claimed strictly in ring order. A worker
    // returns when the walk is over and nothing is left to claim.
    void Work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return claimed_ < produced_ || walked_; });
            if (claimed_ >= produced_)
                return;
            // The slot cannot be reused before the consumer passes it, and the consumer waits for
            // `done`. So this reference stays valid while the lock is dropped.
            Job& job = ring_[claimed_++ % kRing];
            lock.unlock();
            const long pages = FloorCount(::dirfd(job.folder.get()), job.name.c_str());
            lock.lock();
            job.pages = pages;
            job.done = true;
            // Only the job at the head of the ring wakes the consumer. Jobs finished out of order
            // wait until the head is done and are then drained together.
            if (&job == &ring_[consumed_ % kRing])
                ready_.notify_one();
        }
    }

    // Takes results in ring order on the calling thread. It ends when the walk is over and
    // everything produced has been consumed.
    void Consume()
    {
        std::vector<Folder> release;
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return ring_[consumed_ % kRing].done || (walked_ && consumed_ == produced_); });
            // A wake-up with the head not done can only come from the second half of the
            // predicate, which is the end of the run.
            if (!ring_[consumed_ % kRing].done)
                return;
            // Drains every consecutive finished job. If jobs 5, 6 and 7 are done and job 8 is not,
            // three are taken in one pass.
            while (ring_[consumed_ % kRing].done) {
                Job& job = ring_[consumed_++ % kRing];
                totals_.pages += job.pages;
                job.done = false;
                // The folder references are collected and dropped after the lock is released, so a
                // closedir never runs while the mutex is held.
                release.push_back(std::move(job.folder));
            }
            // Slots were freed, so a walker waiting in Publish can go on.
            space_.notify_one();
            lock.unlock();
            release.clear();
            lock.lock();
        }
    }

    const int workers_;
    std::vector<Job> ring_;
    std::vector<Job> pending_;  // the walker's, not yet published
    Totals totals_;             // files and tiffs by the walker, pages by the consumer
    std::mutex mutex_;
    std::condition_variable space_, work_, ready_;
    // produced_ is advanced by the walker, claimed_ by the workers and consumed_ by the consumer,
    // all under mutex_. At all times consumed_ ≤ claimed_ ≤ produced_.
    std::uint64_t produced_ = 0, claimed_ = 0, consumed_ = 0;
    bool walked_ = false;
};

// The floors run at the priority of the engine's threads, so that they compare on a busy machine
// too (on Linux a new thread starts with its creator's nice value).
template <typename Body>
void AtScanPriority(Body body)
{
    // Runs the body on a new thread and joins it, so the priority change affects that thread only
    // and taking the body by reference is sound.
    std::thread([&body] {
        ::pthread_setname_np(::pthread_self(), "floor");
        // getpriority can legitimately return -1, so errno is cleared first and checked after; on
        // error the base is 0. The engine's offset is added and the result is capped at 19, the
        // lowest priority.
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()),
                      std::min((errno == 0 ? nice : 0) + ScanEngine::kLowerPriority, 19));
        body();
    }).join();
}

Totals SerialFloorAtScanPriority(const std::string& root)
{
    Totals totals;
    AtScanPriority([&] { SerialFloor(AT_FDCWD, root.c_str(), totals); });
    return totals;
}

Totals ParallelFloorAtScanPriority(const std::string& root, int workers)
{
    Totals totals;
    AtScanPriority([&] { totals = ParallelFloor(workers).Run(root); });
    return totals;
}

// --- the engine, driven directly ----------------------------------------------------------------

class KeepingSink final : public ScanSink {
public:
    // Counts every file the engine examines, and keeps every row so its pages and paths can be
    // checked afterwards.
    void FileExamined(std::string_view) override { ++examined; }
    void RowFound(ResultRow&& row) override { rows.append(std::move(row)); }

    long examined = 0;
    ResultRows rows;
};

// The page count is text. toLong gives 0 for text that is not a number, so such rows add nothing.
long PagesOf(const ResultRows& rows)
{
    long pages = 0;
    for (const ResultRow& row : rows)
        pages += row.pagecount.toLong();
    return pages;
}

// --- a tree scan through the main window --------------------------------------------------------

class BenchDialogs final : public DialogService {
public:
    // Locate gets this folder without a dialog, saving is always cancelled, and messages go to
    // stderr, so a run never waits for input.
    std::optional<QString> SelectFolder() override { return folder; }
    std::optional<QString> SaveFile(const QString&, const QString&, const QString&) override { return std::nullopt; }
    void MessageBox(const QString& text) override { std::fprintf(stderr, "message box: %s\n", qPrintable(text)); }
    void Beep() override {}

    QString folder;
};

struct WindowRun {
    bool finished = false;
    double totalMs = 0;
    double walkMs = 0;          // click to the end of the walk (all rows listed)
    double longestBlockMs = 0;  // largest gap between two 2 ms ticks, minus 2 ms
    double busyMs = 0;          // all such gaps together: time the user-interface thread was busy
    int rows = 0;
};

// Clicks Locate and runs an event loop until the title shows "Finished". Meanwhile a 2 ms timer on
// the user-interface thread measures how long that thread could not serve events.
WindowRun RunWindowScan(MainWindow& window)
{
    constexpr int kTickMs = 2;
    const QString finishedTitle = MainWindow::StartTitle() + QStringLiteral(" - Finished");
    // The title is reset first because windowTitleChanged is emitted only on a change. Otherwise a
    // title still reading "Finished" from the previous run would never fire.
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
        // A late tick means the thread was busy elsewhere. Ticks at 0 ms and 9 ms count as a 7 ms
        // block. Both the largest gap and the sum of all gaps are kept.
        run.longestBlockMs = std::max(run.longestBlockMs, Ms(now - lastTick) - kTickMs);
        run.busyMs += std::max(0.0, Ms(now - lastTick) - kTickMs);
        lastTick = now;
    });
    // The coordinator outlives this function, and this connection is removed explicitly once the
    // run is over.
    const auto walked = QObject::connect(window.scanCoordinator, &ScanCoordinator::WalkFinished, &loop, [&] { walkEnd = Clock::now(); });
    QObject::connect(&window, &QWidget::windowTitleChanged, &loop, [&](const QString& title) {
        if (title == finishedTitle) {
            end = Clock::now();
            run.finished = true;
            loop.quit();
        }
    });
    // Ten minutes. If this fires, `finished` stays false and the caller stops the part.
    QTimer::singleShot(600000, &loop, [&loop] { loop.quit(); });  // a safety net

    ticker.start();
    start = lastTick = Clock::now();
    window.onLocate();
    // A quit that comes before exec does not end a QEventLoop. So if onLocate already finished the
    // scan, the loop must not be entered, or it would wait for the safety net.
    if (!run.finished)
        loop.exec();
    ticker.stop();
    QObject::disconnect(walked);
    // The gap still open when the title changed counts too.
    run.longestBlockMs = std::max(run.longestBlockMs, Ms(end - lastTick) - kTickMs);
    run.totalMs = Ms(end - start);
    run.walkMs = Ms(walkEnd - start);
    // The row count shown is taken from the window's model.
    run.rows = window.Model()->ListCount();
    return run;
}

// --- memory -------------------------------------------------------------------------------------

double RssMB()
{
    // The second field of statm is resident pages; multiplying by the page size gives bytes, shown
    // in MiB.
    long size = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// On Linux, ru_maxrss is in kilobytes and only ever rises over the process's life.
double PeakRssMB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Five rounds, so events posted while handling earlier ones also run before a measurement.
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
    // 500 folder texts. 100,000 rows give 200 rows per folder, and 1,000,000 rows give 2,000.
    constexpr int kFolders = 500;
    constexpr int kBatch = 2000;
    std::vector<QString> folders;
    for (int k = 0; k < kFolders; ++k)
        folders.push_back(QStringLiteral("/srv/scans/archive-2024/customer-%1/box-%2/batch")
                              .arg(k / 10, 4, 10, QLatin1Char('0'))
                              .arg(k % 10, 3, 10, QLatin1Char('0')));
    // max(1, ...) avoids dividing by zero for fewer than 500 rows. The min below clamps any
    // remainder rows into the last folder.
    const int perFolder = std::max(1, count / kFolders);
    std::vector<double> batches;
    ResultRows batch;
    for (int i = 0; i < count; ++i) {
        char name[32];
        const int length = std::snprintf(name, sizeof name, "scan_%06d.tif", i);
        ResultRow row;
        row.name = QString::fromUtf8(name, length);
        row.pagecount = QString::number(1 + i % 40);
        // Assigning a QString shares its data, so consecutive rows hold one copy of their folder
        // text, as in a real scan.
        row.filepath = folders[static_cast<size_t>(std::min(i / perFolder, kFolders - 1))];
        row.filetype = QString::fromUtf8("tif", 3);
        batch.append(std::move(row));
        // A batch goes out at 2,000 rows or at the last row. 100,000 rows make 50 batches, and
        // 1,001 rows make one batch of 1,001.
        if (batch.size() == kBatch || i + 1 == count) {
            // Each time covers AppendRows and one round of the events it causes.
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

// The time to jump to the last row, plus one round of events.
double ScrollToEndMs(MainWindow& window)
{
    const auto t0 = Clock::now();
    window.resultsList->scrollToBottom();
    QCoreApplication::processEvents();
    return Ms(Clock::now() - t0);
}

// --- the slow drive -----------------------------------------------------------------------------

// A FUSE mount of a folder through slowfs, unmounted when it goes. Empty reason: mounted.
class SlowDrive {
public:
    // An empty `reason` means mounted. Every early return sets it. mountPoint is set as soon as
    // the folder exists, so the destructor always removes it.
    SlowDrive(const std::string& source, long delayUs)
    {
#ifdef VARENTA_SLOWFS
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            reason = "/dev/fuse is not usable here (" + std::string(std::strerror(errno)) + ")";
            return;
        }
        // mkdtemp replaces the X characters in place, giving a fresh, empty mount point.
        char mount[] = "/tmp/varenta-slow-drive-XXXXXX";
        if (!::mkdtemp(mount)) {
            reason = "cannot make a mount point";
            return;
        }
        mountPoint = mount;
        // The mount point's device before mounting. A mounted FUSE file system shows a different
        // device, which is how readiness is detected below.
        struct stat before {};
        ::stat(mountPoint.c_str(), &before);
        const std::string delay = std::to_string(delayUs);
        // Foreground, so it stays our child; enough FUSE threads that the drive is not the limit.
        const char* argv[] = {VARENTA_SLOWFS, source.c_str(), mountPoint.c_str(), delay.c_str(), "-f",
                              "-o", "max_threads=256", nullptr};
        // Started with the full path given by the build. The arguments are the source folder, the
        // mount point, the delay in microseconds, and foreground mode.
        if (::posix_spawn(&pid_, VARENTA_SLOWFS, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            reason = "cannot start slowfs";
            pid_ = -1;
            return;
        }
        // The drive stands for a server on another machine: under taskset it keeps every CPU.
        cpu_set_t all;
        CPU_ZERO(&all);
        // Children inherit the benchmark's affinity mask, so under taskset the drive would
        // otherwise share the benchmark's CPUs. Here it is given every online CPU.
        for (long cpu = 0; cpu < ::sysconf(_SC_NPROCESSORS_ONLN) && cpu < CPU_SETSIZE; ++cpu)
            CPU_SET(cpu, &all);
        ::sched_setaffinity(pid_, sizeof all, &all);
        // Polls up to 500 times at 10 ms, about 5 s. A changed device means mounted. An exited
        // child means the mount failed.
        for (int k = 0; k < 500; ++k) {
            struct stat now {};
            if (::stat(mountPoint.c_str(), &now) == 0 && now.st_dev != before.st_dev)
                return;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                reason = "slowfs could not mount (no right to mount here?)";
                return;
            }
            ::usleep(10000);
        }
        reason = "slowfs did not mount within 5 s";
#else
        (void)source;
        (void)delayUs;
        reason = "slowfs was not built (libfuse3-dev missing when the benchmark was configured)";
#endif
    }

    // Unmounting with fusermount3 lets the foreground process exit by itself. If fusermount3
    // cannot be started, SIGTERM is sent instead. The child is reaped either way, and the mount
    // point removed after.
    ~SlowDrive()
    {
        if (pid_ > 0) {
            const char* argv[] = {"fusermount3", "-u", mountPoint.c_str(), nullptr};
            pid_t unmount = -1;
            if (::posix_spawnp(&unmount, "fusermount3", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
                ::waitpid(unmount, nullptr, 0);
            else
                ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!mountPoint.empty())
            ::rmdir(mountPoint.c_str());
    }

    std::string mountPoint;
    std::string reason;

private:
    pid_t pid_ = -1;
};

// --- report -------------------------------------------------------------------------------------

std::string CpuModel()
{
    // Returns the text after ": " on the first "model name" line.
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

void Header()
{
    // Column widths that Line and the loose printf rows follow: a 50-character figure name, then
    // three 9-character numbers.
    std::printf("\n%-50s %9s %9s %9s %8s  %s\n", "figure", "median", "min", "max", "ratio", "target");
}

// One line of the table: the figure's runs, and optionally its ratio to a reference and a target.
void Line(const std::string& figure, const std::vector<double>& runs, double reference = 0, const char* ratioOf = "",
          const std::string& target = {})
{
    // With a reference, the median's ratio is printed with its suffix. A median of 130 against a
    // reference of 100 prints "1.30 x par".
    std::printf("%-50s %9.1f %9.1f %9.1f", figure.c_str(), Median(runs), Min(runs), Max(runs));
    if (reference > 0)
        std::printf(" %6.2f x%s", Median(runs) / reference, ratioOf);
    if (!target.empty())
        std::printf("  %s", target.c_str());
    std::printf("\n");
}

template <typename Body>
std::vector<double> Time(int runs, bool warmUp, Body body)
{
    std::vector<double> times;
    // With a warm-up, k starts at -1, so one extra run is made and not recorded. Exactly `runs`
    // times are returned.
    for (int k = warmUp ? -1 : 0; k < runs; ++k) {
        const auto t0 = Clock::now();
        body();
        const double ms = Ms(Clock::now() - t0);
        if (k >= 0)
            times.push_back(ms);
    }
    return times;
}

// Times several bodies in turn, run after run, so that every figure sees the same machine: on a
// busy machine, a figure timed a minute after another says little about their ratio.
std::vector<std::vector<double>> Interleave(int runs, bool warmUp, const std::vector<std::function<void()>>& bodies)
{
    // Each round runs every body once, in list order. times[b] collects body b's times, so all
    // lists have the same length even if a body does nothing.
    std::vector<std::vector<double>> times(bodies.size());
    for (int k = warmUp ? -1 : 0; k < runs; ++k) {
        for (size_t b = 0; b < bodies.size(); ++b) {
            const auto t0 = Clock::now();
            bodies[b]();
            const double ms = Ms(Clock::now() - t0);
            if (k >= 0)
                times[b].push_back(ms);
        }
    }
    return times;
}

struct Options {
    std::string tree = "/tmp/varenta-scan-bench-tree";
    int runs = 7;
    int deepLevels = 5000;
    long slowUs = 200;
    bool sweep = false;
    std::string only = "deep,local,window,slow,memory";

    // Surrounding the list with commas makes only whole items match. With only = "local,slow",
    // "slow" matches but "low" does not.
    bool Wants(const char* part) const { return ("," + only + ",").find("," + std::string(part) + ",") != std::string::npos; }
};

// Any unknown argument, or an option lacking its value, prints usage and returns false; main then
// exits with 2. A non-numeric --runs parses as 0 and is raised to 3.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const bool hasValue = k + 1 < argc;
        if (arg == "--tree" && hasValue)
            options.tree = argv[++k];
        else if (arg == "--runs" && hasValue)
            options.runs = std::max(3, std::atoi(argv[++k]));
        else if (arg == "--deep" && hasValue)
            options.deepLevels = std::max(0, std::atoi(argv[++k]));
        else if (arg == "--slow-us" && hasValue)
            options.slowUs = std::max(0L, std::atol(argv[++k]));
        else if (arg == "--sweep")
            options.sweep = true;
        else if (arg == "--only" && hasValue)
            options.only = argv[++k];
        else {
            std::fprintf(stderr, "usage: scan_bench [--tree DIR] [--runs N] [--deep LEVELS] [--slow-us US] [--sweep] "
                                 "[--only deep,local,window,slow,memory]\n");
            return false;
        }
    }
    return true;
}

std::string Agreement(bool agree)
{
    return agree ? "(all agree)" : "(MISMATCH)";
}

// --- the parts ----------------------------------------------------------------------------------

void DeepPart(const Options& options)
{
    // The depth is part of the folder name, so different --deep values build separate trees.
    const std::string root = "/tmp/varenta-scan-bench-deep-" + std::to_string(options.deepLevels);
    if (!PrepareDeepTree(root, options.deepLevels)) {
        // errno is from the call in PrepareDeepTree that failed.
        std::printf("\nDeep tree: cannot build it in %s: %s\n", root.c_str(), std::strerror(errno));
        return;
    }
    const QString folder = QString::fromStdString(root);
    const int workers = EngineWorkers(folder);
    // Baselines taken before the runs. Peak memory never falls, so only the rise above the larger
    // of the two is charged to the deep scans.
    const double rssBefore = RssMB(), peakBefore = PeakRssMB();
    long rows = 0, pages = 0;
    size_t longestPath = 0;
    // At most 3 runs and no warm-up, since every run walks 5,000 levels.
    const std::vector<double> times = Time(std::min(options.runs, 3), false, [&] {
        KeepingSink sink;
        RunEngine(folder, sink, workers);
        // The figures printed come from the last run.
        rows = sink.rows.size();
        pages = PagesOf(sink.rows);
        for (const ResultRow& row : sink.rows)
            longestPath = std::max(longestPath, static_cast<size_t>(row.filepath.size()));
    });
    std::printf("\nDeep tree %s: %d folders deep, 255-character names; %ld rows, %ld pages %s, longest path %zu characters\n",
                root.c_str(), options.deepLevels, rows, pages, Agreement(rows == 2 && pages == 8).c_str(), longestPath);
    Header();
    Line(kEngineName.toStdString() + ", " + std::to_string(workers) + " workers, ms", times, 0, "", "a few seconds");
    // Clamped at 0 when the runs did not lift the peak above the baseline.
    const double peak = std::max(0.0, PeakRssMB() - std::max(peakBefore, rssBefore));
    std::printf("%-50s %9.1f %39s  < 100 MB: %s\n", "peak memory above the process before it, MB", peak, "",
                Verdict(peak < 100));
}

void LocalPart(const Options& options, const TreeFacts& facts)
{
    const std::string& root = options.tree;
    const QString folder = QString::fromStdString(root);
    const int workers = EngineWorkers(folder);

    Totals serialTotals, parallelTotals;
    long rows = 0, pages = 0, examined = 0;
    const int cpus = UsableCpus();
    // The warm-up round also warms the page cache for all bodies. The fourth body times the
    // parallel floor with one worker per CPU, but only when that differs from the engine's count;
    // otherwise it does nothing.
    const std::vector<std::vector<double>> times = Interleave(options.runs, true, {
        [&] { serialTotals = SerialFloorAtScanPriority(root); },
        [&] { parallelTotals = ParallelFloorAtScanPriority(root, workers); },
        [&] {
            KeepingSink sink;
            RunEngine(folder, sink, workers);
            rows = sink.rows.size();
            pages = PagesOf(sink.rows);
            examined = sink.examined;
        },
        [&] {
            if (workers != cpus)
                ParallelFloorAtScanPriority(root, cpus);
        },
    });
    const std::vector<double>& serial = times[0];
    const std::vector<double>& parallel = times[1];
    const std::vector<double>& engine = times[2];
    // The parallel floor's median is the reference that every ratio in this part is taken against.
    const double floor = Median(parallel);

    std::printf("\nLocal tree %s: %ld files (%ld TIFF, %ld pages), %ld folders, %.0f MB, warm cache\n", root.c_str(),
                facts.files, facts.tiffs, facts.pages, facts.folders, facts.megabytes);
    // Agreement needs both floors' pages, the engine's pages, its rows equal to the TIFF count and
    // its examined count equal to all files. These are the counts from the last round.
    std::printf("Found: serial floor %ld TIFF %ld pages; parallel floor %ld TIFF %ld pages; engine %ld examined, %ld rows, %ld pages %s\n",
                serialTotals.tiffs, serialTotals.pages, parallelTotals.tiffs, parallelTotals.pages, examined, rows, pages,
                Agreement(serialTotals.pages == facts.pages && parallelTotals.pages == facts.pages &&
                          pages == facts.pages && rows == facts.tiffs && examined == facts.files)
                    .c_str());
    Header();
    Line("single-threaded walker floor, ms", serial, floor, " par");
    Line("parallel walker floor, " + std::to_string(workers) + " workers, ms", parallel, floor, " par");
    if (workers != cpus)
        Line("parallel walker floor, " + std::to_string(cpus) + " workers (one per CPU), ms", times[3], floor, " par");
    Line(kEngineName.toStdString() + ", " + std::to_string(workers) + " workers, ms", engine, floor, " par",
         std::string("<= 1.30 x par: ") + Verdict(Median(engine) <= 1.3 * floor));
    std::printf("%-50s %39s %6.2f x ser\n", "  engine against the single-threaded floor", "", Median(engine) / Median(serial));

    if (options.sweep) {
        std::printf("\nParallel floor by workers (local tree):\n");
        // The sweep's ratios are to the single-threaded floor, since the parallel reference
        // changes with the worker count.
        for (int n : {1, 2, 3, 4, 6, 8, 12, 16, 32}) {
            Totals t;
            Line("  parallel floor, " + std::to_string(n) + " workers, ms",
                 Time(options.runs, true, [&] { t = ParallelFloorAtScanPriority(root, n); }), Median(serial), " ser");
        }
    }
}

void WindowPart(const Options& options, const TreeFacts& facts, MainWindow& window, BenchDialogs& dialogs)
{
    dialogs.folder = QString::fromStdString(options.tree);
    // The count the engine would choose. The floor always runs with it, and an automatic window
    // run reports under it.
    const int automatic = EngineWorkers(dialogs.folder);
    std::vector<int> counts = {0};  // 0: the engine's own choice
    // Worker counts 1, 2, 4, 8 and 16, then 0, which means the engine's own choice.
    if (SetWindowWorkers(window, 1)) {
        counts = {1, 2, 4, 8, 16};
        counts.push_back(0);
    }
    std::printf("\nWhole tree scans through the window, Locate to the finished title; each run follows a run of\n"
                "the parallel floor with %d workers and one of the engine alone, and its ratio is to those floor runs\n",
                automatic);
    Header();
    double worstStall = 0;
    for (int workers : counts) {
        SetWindowWorkers(window, workers);
        std::vector<double> floor, engine, total, walk, stall, busy;
        bool agree = true;
        // k = -1 is an untimed warm-up round.
        for (int k = -1; k < options.runs; ++k) {
            // The floor and the engine alone run right before each window scan, so each window run
            // is compared with the machine as it was at that moment.
            auto t0 = Clock::now();
            ParallelFloorAtScanPriority(options.tree, automatic);
            const double floorMs = Ms(Clock::now() - t0);
            t0 = Clock::now();
            KeepingSink sink;
            RunEngine(dialogs.folder, sink, workers == 0 ? automatic : workers);
            const double engineMs = Ms(Clock::now() - t0);
            const WindowRun run = RunWindowScan(window);
            if (!run.finished) {
                std::printf("the scan through the window did not finish\n");
                return;
            }
            // Checked on every run, the warm-up included: rows must equal the TIFF count and pages
            // the tree's page total.
            agree = agree && run.rows == facts.tiffs && PagesOf(window.Model()->Rows()) == facts.pages;
            if (k >= 0) {
                floor.push_back(floorMs);
                engine.push_back(engineMs);
                total.push_back(run.totalMs);
                walk.push_back(run.walkMs);
                stall.push_back(run.longestBlockMs);
                busy.push_back(run.busyMs);
            }
        }
        const double reference = Median(floor);
        const std::string label = workers == 0 ? std::to_string(automatic) + " workers (automatic)" : std::to_string(workers) + " workers";
        // Only the automatic count carries the target: at most 1.5 times the floor median.
        Line("whole scan, " + label + ", ms " + (agree ? "" : "(MISMATCH)"), total, reference, " par",
             workers == 0 ? std::string("<= 1.50 x par: ") + Verdict(Median(total) <= 1.5 * reference) : std::string());
        Line("  of which to the end of the walk, ms", walk, reference, " par");
        Line("  the engine alone, same workers, ms", engine, reference, " par");
        Line("  user-interface thread busy in all, ms", busy);
        // The stall target is judged on the worst run, not the median.
        Line("  longest user-interface stall, ms", stall, 0, "", std::string("< 50 ms: ") + Verdict(Max(stall) < 50));
        worstStall = std::max(worstStall, Max(stall));
    }
    std::printf("%-50s %9.1f %39s  < 50 ms: %s\n", "longest stall at any worker count, ms", worstStall, "",
                Verdict(worstStall < 50));
}

void SlowPart(const Options& options)
{
    // A separate, smaller tree: 250 leaves make 5,000 files in 1 + 3 + 25 + 250 = 279 folders.
    const std::string source = options.tree + "-slow";
    TreeFacts facts;
    if (!PrepareTree(source, 250, facts))
        return;
    // The drive is unmounted when this function returns, whichever way it ends.
    SlowDrive drive(source, options.slowUs);
    if (!drive.reason.empty()) {
        std::printf("\nSlow drive: skipped: %s\n", drive.reason.c_str());
        return;
    }
    const std::string& root = drive.mountPoint;
    const QString folder = QString::fromStdString(root);
    const int workers = EngineWorkers(folder);
    // At most 3 runs and no warm-up, since every file system call is delayed.
    const int runs = std::min(options.runs, 3);
    Totals serialTotals, parallelTotals;
    long rows = 0, pages = 0;
    const std::vector<std::vector<double>> times = Interleave(runs, false, {
        [&] { serialTotals = SerialFloorAtScanPriority(root); },
        [&] { parallelTotals = ParallelFloorAtScanPriority(root, workers); },
        [&] {
            KeepingSink sink;
            RunEngine(folder, sink, workers);
            rows = sink.rows.size();
            pages = PagesOf(sink.rows);
        },
    });
    const std::vector<double>& serial = times[0];
    const std::vector<double>& parallel = times[1];
    const std::vector<double>& engine = times[2];
    const double floor = Median(parallel);
    std::printf("\nSlow drive: %s through slowfs at %s, %ld us a call: %ld files (%ld TIFF, %ld pages), %ld folders %s\n",
                source.c_str(), root.c_str(), options.slowUs, facts.files, facts.tiffs, facts.pages, facts.folders,
                Agreement(serialTotals.pages == facts.pages && parallelTotals.pages == facts.pages && pages == facts.pages &&
                          rows == facts.tiffs)
                    .c_str());
    Header();
    Line("single-threaded walker floor, ms", serial, floor, " par");
    Line("parallel walker floor, " + std::to_string(workers) + " requests in flight, ms", parallel, floor, " par");
    // Below 8 workers, the floor is also timed with 8 requests in flight, to show what more
    // concurrency gives on this drive.
    if (workers < 8)
        Line("parallel walker floor, 8 requests in flight, ms",
             Time(runs, false, [&] { ParallelFloorAtScanPriority(root, 8); }), floor, " par");
    Line(kEngineName.toStdString() + ", " + std::to_string(workers) + " workers, ms", engine, floor, " par",
         std::string("<= 1.30 x par: ") + Verdict(Median(engine) <= 1.3 * floor));
    std::printf("%-50s %39s %6.2f x ser\n", "  engine against the single-threaded floor", "", Median(engine) / Median(serial));
    if (options.sweep) {
        std::printf("\nParallel floor by requests in flight (slow drive):\n");
        for (int n : {4, 8, 16, 32, 64, 128}) {
            Totals t;
            Line("  parallel floor, " + std::to_string(n) + " workers, ms",
                 Time(runs, false, [&] { t = ParallelFloorAtScanPriority(root, n); }), Median(serial), " ser");
        }
    }
}

void MemoryPart(MainWindow& window)
{
    Settle();
    // Baseline after pending events have run, with the window shown and its list empty.
    const double emptyMB = RssMB();
    const std::vector<double> batches100k = ListRows(window, 100000);
    const double rows100kMB = RssMB() - emptyMB;
    const double scroll100k = ScrollToEndMs(window);
    // The list is emptied so the million rows are listed from an empty model. Their memory figure
    // is still measured against the same empty baseline.
    window.Model()->DeleteAllRows();
    Settle();
    const std::vector<double> batches1m = ListRows(window, 1000000);
    const double rows1mMB = RssMB() - emptyMB;
    const double scroll1m = ScrollToEndMs(window);
    const auto t0 = Clock::now();
    window.ReadList();  // the filter refill that ends every scan runs on the user-interface thread
    const double readList = Ms(Clock::now() - t0);
    window.Model()->DeleteAllRows();
    Settle();

    std::printf("\nThe results list\n");
    Header();
    std::printf("%-50s %9.1f\n", "RSS, main window shown, empty list, MB", emptyMB);
    std::printf("%-50s %9.1f %39s  < 60 MB: %s\n", "  + 100,000 rows listed, MB", rows100kMB, "", Verdict(rows100kMB < 60));
    std::printf("%-50s %9.1f\n", "  + 1,000,000 rows listed, MB", rows1mMB);
    Line("batch of 2,000 rows up to 100,000, ms", batches100k);
    Line("batch of 2,000 rows up to 1,000,000, ms", batches1m);
    std::printf("%-50s %9.1f\n", "scroll to end, 100,000 rows, ms", scroll100k);
    std::printf("%-50s %9.1f\n", "scroll to end, 1,000,000 rows, ms", scroll1m);
    std::printf("%-50s %9.1f\n", "filter refill (ReadList), 1,000,000 rows, ms", readList);
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    // Built after the options are parsed, so a usage error exits before Qt starts.
    App app(argc, argv);

    std::printf("Scan benchmark: %d usable CPUs of %u (%s); load average %s; %d timed runs after a warm-up\n",
                UsableCpus(), std::thread::hardware_concurrency(), CpuModel().c_str(), LoadAverage().c_str(), options.runs);
    std::printf("Engine: %s\n", qPrintable(kEngineName));
    std::fflush(stdout);

    // First, while the process is small: its peak memory is the deep scan's.
    if (options.Wants("deep") && options.deepLevels > 0)
        DeepPart(options);

    TreeFacts facts;
    // 10 × 10 × 10 = 1000 leaves, or 20,000 files. The tree is only prepared when a part that uses
    // it is wanted; otherwise facts stay zero.
    if ((options.Wants("local") || options.Wants("window")) && !PrepareTree(options.tree, kFanOut * kFanOut * kFanOut, facts))
        return 1;
    if (options.Wants("local"))
        LocalPart(options, facts);

    // The application folder for the window's files is a temporary folder that is removed when
    // main returns.
    QTemporaryDir appFolder;
    if (!appFolder.isValid())
        return 1;
    AppPaths::SetApplicationFolder(appFolder.path());
    // The results database must exist in that folder before the window is built.
    ResultsDatabase::CreateIfMissing(ResultsDatabase::ResultsFile());
    auto dialogs = std::make_unique<BenchDialogs>();
    // Kept before ownership moves to the service, so WindowPart can set the folder Locate
    // receives. The service keeps the object alive for the rest of main.
    BenchDialogs& dialogsRef = *dialogs;
    SetDialogService(std::move(dialogs));
    MainWindow window;
    window.show();
    // Subfolders are included, so Locate scans the whole tree and not only the root.
    window.includeSubfolders->setChecked(true);

    if (options.Wants("window"))
        WindowPart(options, facts, window, dialogsRef);
    if (options.Wants("slow") && options.slowUs > 0)
        SlowPart(options);
    if (options.Wants("memory"))
        MemoryPart(window);
    std::printf("\nLoad average at the end: %s\n", LoadAverage().c_str());
    return 0;
}
