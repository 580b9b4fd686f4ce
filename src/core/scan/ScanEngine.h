// Runs a folder walk on one thread and counts the pages of the files it hands over on a pool of
// worker threads, then gives everything back in exactly the order the walk met it. The queues have
// fixed capacities, so memory stays bounded however deep, wide or slow the tree. A stop is
// immediate: it returns what was ready in walk order at that moment, with no gap, and nothing of
// the stopped scan comes back later; its threads end on their own once their current read returns.
#pragma once

#include "ResultRow.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The page count of the file name, a regular file, in the open folder dirFd; a set stop flag may
// end it early.
using PageCounter = std::function<std::int32_t(int dirFd, const char* name, const std::atomic<bool>& stop)>;

struct ScanOptions {
    // Counting threads; 0 chooses by the machine and the kind of drive (ScanEngine::WorkersFor).
    int workers = 0;
    // Counts a file's pages; the TIFF page counter when empty.
    PageCounter count;
};

class ScanFolder;
using ScanFolderRef = std::shared_ptr<ScanFolder>;

class ScanEngine {
    struct State;

public:
    // One entry of the walk, in walk order.
    struct Item {
        std::string name;       // the entry's name, as the folder lists it
        bool examined = false;  // the tree scan shows it in the title as it passes
        bool counted = false;   // its pages are counted; it gets a row
        // A counted item with its open folder waits for a worker, which counts its pages and fills
        // the row (and lets the folder go); without one, the walk has filled the row itself.
        ScanFolderRef folder;
        QString folderPath;      // with a folder: that folder's absolute path
        QByteArray folderBytes;  // and its bytes, when the text cannot give them back
        ResultRow row;
    };

    // The walk's side of the engine, used on the walking thread only.
    class Walker {
    public:
        // Hands over the next entry; false once the scan is stopping.
        bool Add(Item&& item);
        // Makes what was added so far visible to the workers; called before anything that may
        // take a while, such as opening or listing a folder.
        void Flush();
        bool Stopping() const;
        // Holds an open folder for counted items to use.
        ScanFolderRef Hold(UniqueFd fd);
        // The walk no longer needs this folder; it stays open while items wait to be counted in it.
        void LetGo(ScanFolderRef& folder);
        // Waits while too many folders that the walk has let go are still held open by waiting
        // items, so that open descriptors stay bounded; false once the scan is stopping.
        bool WaitForFolderRoom();

    private:
        friend class ScanEngine;
        explicit Walker(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
        std::vector<Item> pending_;     // added, not yet visible to the workers
        std::uint64_t published_ = 0;  // entries handed over so far
    };

    // Entries between the walk and the consumer: enough for the walk to stay well ahead of the
    // workers between two deliveries, few enough that a stop hands back a short stretch of work.
    static constexpr std::uint64_t kCapacity = 32768;
    // The walk hands over entries in groups of this size, and whatever it has before it opens or
    // lists a folder.
    static constexpr size_t kHandOverGroup = 32;
    // Folders the walk has left whose files still wait to be counted, each one open descriptor.
    static constexpr int kWaitingFolders = 64;
    // Scan threads run this many nice steps below the thread that starts the scan: with more
    // workers than free processors, the window still gets its turn at once.
    static constexpr int kLowerPriority = 5;

    using Walk = std::function<void(Walker&)>;
    // Called on any thread, once after each Take at most, when items are ready or the scan ended.
    using Notify = std::function<void()>;

    // Starts the walk at once; workers start as the walk hands over files to count.
    ScanEngine(Walk walk, ScanOptions options, Notify notify);
    // Stops the scan; does not wait for its threads.
    ~ScanEngine();
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    enum class Progress { Running, Finished, Failed };
    // Appends the items ready in walk order to `out`, at most `most` of them, and says whether the
    // scan has ended. Failed: the walk or a count raised Error(); the items before it have been
    // given back. When ready items remain, Notify follows at once.
    Progress Take(std::vector<Item>& out, size_t most = SIZE_MAX);
    std::exception_ptr Error() const;
    // True when the walk has ended and every item is ready: the next Take ends the scan.
    bool Complete() const;
    // Stops the scan and appends the items ready in walk order at this moment to `out`. Nothing
    // else becomes ready, and Notify is not called again.
    void Stop(std::vector<Item>& out);

    // The workers for a scan of this open folder. On a local drive counting waits on the
    // processor: one worker per usable CPU. On a network or user-space file system it waits on
    // round trips, and requests in flight help up to what the server takes at once: 32, or four
    // per CPU where that is more, at most 64.
    static int WorkersFor(int folderFd);
    // Scan threads still running in this process, those of stopped scans included.
    static int RunningThreads();

private:
    static void RunWalk(std::shared_ptr<State> state, Walk walk, Walker walker);
    static void RunWorker(std::shared_ptr<State> state);
    static void StartWorkers(const std::shared_ptr<State>& state, int count);

    std::shared_ptr<State> state_;
};

// A folder held open while files in it wait to be counted; see ScanEngine::Walker::Hold.
class ScanFolder {
public:
    struct Budget;
    ScanFolder(UniqueFd fd, std::shared_ptr<Budget> budget) : fd_(std::move(fd)), budget_(std::move(budget)) {}
    ~ScanFolder();
    ScanFolder(const ScanFolder&) = delete;
    ScanFolder& operator=(const ScanFolder&) = delete;

    int Fd() const { return fd_.Get(); }

private:
    friend class ScanEngine::Walker;
    UniqueFd fd_;
    std::shared_ptr<Budget> budget_;
    bool letGo_ = false;  // set by the walk before it drops its reference
};
