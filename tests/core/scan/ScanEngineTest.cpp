// The scan engine: walk order kept whatever order the counts finish in, the walk held back by the
// fixed capacity, stops that hand back a gap-free prefix without waiting for a hung read, and
// failures.
#include "ScanEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Opens the file system root as a directory descriptor. The walk only needs a real folder handle
// to hold, and the counts here look at names alone; O_CLOEXEC keeps the descriptor out of any
// child process.
UniqueFd OpenRootFolder()
{
    return UniqueFd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Builds "e" followed by the decimal number, so Name(42) is "e42".
std::string Name(int i)
{
    std::string name = "e";
    name += std::to_string(i);
    return name;
}

// Parses from the second character on, which undoes Name: NumberOf("e42") is 42.
int NumberOf(const std::string& name)
{
    return std::stoi(name.substr(1));
}

// A walk of `count` entries e0, e1, ...; every third one (e0, e3, ...) is examined only, the
// others are counted too. `added` counts the entries handed over; `failAt` makes the walk throw.
ScanEngine::Walk SyntheticWalk(int count, std::atomic<int>* added = nullptr, int failAt = -1)
{
    // The lambda captures count, added and failAt by value, so the walk stays valid after
    // SyntheticWalk returns. One folder is held for the whole walk and shared by every counted
    // item.
    return [=](ScanEngine::Walker& out) {
        ScanFolderRef folder = out.Hold(OpenRootFolder());
        for (int i = 0; i < count; ++i) {
            // The default failAt of -1 matches no index, so by default the walk does not throw.
            // With failAt 40, only e0 to e39 can have been offered.
            if (i == failAt)
                throw std::runtime_error("the walk failed");
            ScanEngine::Item item;
            item.name = Name(i);
            item.examined = true;
            // For example, e0, e3 and e6 are examined but not counted and carry no folder, while
            // e1, e2 and e4 are counted with the shared folder.
            item.counted = i % 3 != 0;
            if (item.counted) {
                item.folder = folder;
                item.folderPath = QStringLiteral("/synthetic");
            }
            // A false return from Add ends the walk early, and `added` is not raised for the
            // refused item.
            if (!out.Add(std::move(item)))
                return;
            // Raised only after Add accepted the item, so `added` counts entries actually handed
            // over.
            if (added)
                ++*added;
        }
        out.LetGo(folder);
    };
}

// The count is the number in the name. Some counts take longer, so they finish out of order.
std::int32_t ScrambledCount(int, const char* name, const std::atomic<bool>&)
{
    // Only multiples of 7 sleep, for 100 times (n mod 5) microseconds: e14 waits 400 µs, e7 waits
    // 200 µs, and e35 does not wait. Returning n makes each row's page count equal its number,
    // which the tests check.
    const int n = NumberOf(name);
    if (n % 7 == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100 * (n % 5)));
    return n;
}

// Takes what a scan hands back, waiting for its notifications, until it ends.
class Consumer {
public:
    ScanEngine::Notify Notify()
    {
        // Engine threads may call this. The flag is set under the mutex so that TakeAll cannot
        // miss a notification that arrives between its Take and its wait.
        return [this] {
            std::lock_guard lock(mutex_);
            ++notifications_;
            notified_ = true;
            wake_.notify_one();
        };
    }

    ScanEngine::Progress TakeAll(ScanEngine& engine)
    {
        // Drains whatever is ready, returns the final progress once it is no longer Running, and
        // otherwise sleeps until the next notification. The flag is cleared only after a wake, so
        // a notification sent before the wait still counts.
        for (;;) {
            const ScanEngine::Progress progress = engine.Take(items);
            if (progress != ScanEngine::Progress::Running)
                return progress;
            std::unique_lock lock(mutex_);
            // The 30-second limit turns a scan that stops notifying into a test failure instead of
            // a hung test.
            if (!wake_.wait_for(lock, 30s, [this] { return notified_; }))
                throw std::runtime_error("the scan went quiet");
            notified_ = false;
        }
    }

    int Notifications()
    {
        std::lock_guard lock(mutex_);
        return notifications_;
    }

    std::vector<ScanEngine::Item> items;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool notified_ = false;
    int notifications_ = 0;
};

// A count that hangs on one file, without looking at the stop flag, as a read from a dead
// network drive does, until the test releases it (or a generous deadline passes).
class HangingCount {
public:
    explicit HangingCount(int hangOn) : hangOn_(hangOn) {}

    PageCounter Counter()
    {
        // Ignores the stop flag on purpose. The count for hangOn_ blocks until Release is called
        // or 30 seconds pass; every other count returns its number at once.
        return [this](int, const char* name, const std::atomic<bool>&) {
            const int n = NumberOf(name);
            std::unique_lock lock(mutex_);
            // Keeps the highest number whose count has begun, so WaitUntilHangingBehind can tell
            // when a file after the hung one has been reached.
            counted_ = std::max(counted_, n);
            changed_.notify_all();
            if (n == hangOn_) {
                hanging_ = true;
                changed_.notify_all();
                // A timeout here means the count was still blocked 30 seconds later. The stop test
                // reads that to detect a Stop that waited for it.
                if (!changed_.wait_for(lock, 30s, [this] { return released_; }))
                    timedOut_ = true;
                hanging_ = false;
            }
            return n;
        };
    }

    // Waits until the hanging count has begun and some count after it has been made.
    bool WaitUntilHangingBehind(int after)
    {
        std::unique_lock lock(mutex_);
        // The predicate form rechecks both conditions after each wake, and the call returns false
        // after 30 seconds.
        return changed_.wait_for(lock, 30s, [&] { return hanging_ && counted_ >= after; });
    }

    void Release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    bool TimedOut()
    {
        std::lock_guard lock(mutex_);
        return timedOut_;
    }

private:
    const int hangOn_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Starts at -1 so that no file counts as reached before the first count begins.
    int counted_ = -1;
    bool hanging_ = false;
    bool released_ = false;
    bool timedOut_ = false;
};

// Polls every 10 ms, up to 3000 times (about 30 seconds). Returns true once the engine's thread
// count is back to what it was before the scan.
bool WaitForScanThreadsToEnd(int before)
{
    for (int k = 0; k < 3000; ++k) {
        if (ScanEngine::RunningThreads() <= before)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::vector<std::string> Names(const std::vector<ScanEngine::Item>& items)
{
    std::vector<std::string> names;
    for (const ScanEngine::Item& item : items)
        names.push_back(item.name);
    return names;
}

// NamesUpTo(3) is {"e0", "e1", "e2"}, the gap-free prefix the tests expect.
std::vector<std::string> NamesUpTo(int end)
{
    std::vector<std::string> names;
    for (int i = 0; i < end; ++i)
        names.push_back(Name(i));
    return names;
}

}  // namespace

TEST(ScanEngine, KeepsWalkOrderWhateverOrderCountsFinishIn)
{
    constexpr int kEntries = 3000;
    // With more workers, ScrambledCount's delays make counts finish further out of walk order.
    // Every worker count must still yield e0, e1, ... in sequence.
    for (const int workers : {1, 4, 16}) {
        Consumer consumer;
        ScanEngine engine(SyntheticWalk(kEntries), {workers, ScrambledCount}, consumer.Notify());
        ASSERT_EQ(consumer.TakeAll(engine), ScanEngine::Progress::Finished) << workers;
        ASSERT_EQ(consumer.items.size(), static_cast<size_t>(kEntries)) << workers;
        for (int i = 0; i < kEntries; ++i) {
            const ScanEngine::Item& item = consumer.items[static_cast<size_t>(i)];
            ASSERT_EQ(item.name, Name(i)) << workers << " workers";
            EXPECT_TRUE(item.examined);
            ASSERT_EQ(item.counted, i % 3 != 0) << item.name;
            if (item.counted) {
                // The expected row holds the name, the count as text (which ScrambledCount makes
                // equal to i), the folder path the walk set, and the name again as its last field.
                const ResultRow expected{QString::fromStdString(Name(i)), QString::number(i), QStringLiteral("/synthetic"),
                                         QString::fromStdString(Name(i))};
                ASSERT_EQ(item.row, expected) << workers << " workers";
            }
        }
    }
}

TEST(ScanEngine, HoldsTheWalkBackWhileNothingIsTaken)
{
    // Three times the capacity, so the walk would run well past the capacity if nothing held it
    // back.
    const int entries = static_cast<int>(3 * ScanEngine::kCapacity);
    std::atomic<int> added = 0;
    Consumer consumer;
    ScanEngine engine(SyntheticWalk(entries, &added), {2, ScrambledCount}, consumer.Notify());
    // Waits up to about 30 seconds for the walk to fill the capacity, with nothing taken.
    for (int k = 0; k < 3000 && added < static_cast<int>(ScanEngine::kCapacity); ++k)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(added, static_cast<int>(ScanEngine::kCapacity));
    std::this_thread::sleep_for(100ms);  // room to run ahead, if it could
    // With nothing taken, the walk may get at most one hand-over group past the capacity.
    EXPECT_LE(added, static_cast<int>(ScanEngine::kCapacity + ScanEngine::kHandOverGroup));

    ASSERT_EQ(consumer.TakeAll(engine), ScanEngine::Progress::Finished);
    EXPECT_EQ(Names(consumer.items), NamesUpTo(entries));
}

TEST(ScanEngine, StopHandsBackTheReadyPrefixWithoutWaitingForAHungRead)
{
    for (const int workers : {1, 4}) {
        // Recorded so that threads left running behind the hung count can be detected after it is
        // released.
        const int threadsBefore = ScanEngine::RunningThreads();
        HangingCount count(10);
        Consumer consumer;
        auto engine =
            std::make_unique<ScanEngine>(SyntheticWalk(200), ScanOptions{workers, count.Counter()}, consumer.Notify());
        std::vector<ScanEngine::Item> taken;
        if (workers == 1) {
            // One worker counts in walk order: everything before the hung file is ready.
            ASSERT_TRUE(count.WaitUntilHangingBehind(10));
        } else {
            // Later files get counted beside the hung one; the items before it come out, no more.
            ASSERT_TRUE(count.WaitUntilHangingBehind(40));
            // Takes repeatedly, for up to about 30 seconds, until the ten items before the hung
            // e10 have come out.
            for (int k = 0; k < 3000 && taken.size() < 10; ++k) {
                engine->Take(taken);
                std::this_thread::sleep_for(10ms);
            }
        }
        std::vector<ScanEngine::Item> stopped;
        // Must return while e10's count is still blocked, putting into `stopped` whatever ready
        // items were not yet taken.
        engine->Stop(stopped);
        // Had Stop waited on the blocked count, it would have returned only after the 30-second
        // deadline had set timedOut_.
        EXPECT_FALSE(count.TimedOut()) << "Stop waited for the hung read";
        for (ScanEngine::Item& item : stopped)
            taken.push_back(std::move(item));
        EXPECT_EQ(Names(taken), NamesUpTo(10)) << workers << " workers";
        for (const ScanEngine::Item& item : taken)
            EXPECT_EQ(item.row.pagecount, item.counted ? QString::number(NumberOf(item.name)) : QString()) << item.name;
        // Taken before the engine is destroyed. Releasing the hung count afterwards must not
        // produce another notification.
        const int notifications = consumer.Notifications();
        engine.reset();

        // Released only after the engine is gone, so the late count finishes with no engine left
        // to report to.
        count.Release();
        // The scan's threads must end once the blocked count returns.
        EXPECT_TRUE(WaitForScanThreadsToEnd(threadsBefore)) << workers << " workers";
        EXPECT_EQ(consumer.Notifications(), notifications);
    }
}

TEST(ScanEngine, AFailedCountEndsTheScanAfterTheEntriesBeforeIt)
{
    // The count throws at e31. With one worker, e0 to e30 come out, then the scan ends Failed and
    // keeps the exception for Error.
    const PageCounter failing = [](int, const char* name, const std::atomic<bool>&) -> std::int32_t {
        if (NumberOf(name) == 31)
            throw std::runtime_error("no memory for the count");
        return 1;
    };
    Consumer consumer;
    ScanEngine engine(SyntheticWalk(500), {1, failing}, consumer.Notify());
    ASSERT_EQ(consumer.TakeAll(engine), ScanEngine::Progress::Failed);
    EXPECT_EQ(Names(consumer.items), NamesUpTo(31));
    EXPECT_THROW(std::rethrow_exception(engine.Error()), std::runtime_error);
}

TEST(ScanEngine, AFailedWalkEndsTheScanAfterWhatItHandedOver)
{
    Consumer consumer;
    ScanEngine engine(SyntheticWalk(500, nullptr, 40), {3, ScrambledCount}, consumer.Notify());
    ASSERT_EQ(consumer.TakeAll(engine), ScanEngine::Progress::Failed);
    const std::vector<std::string> names = Names(consumer.items);
    // The walk throws at e40, so at most e0 to e39 were handed over. With three workers, not all
    // of them may have been counted, so the test demands only a gap-free prefix.
    EXPECT_LE(names.size(), 40u);
    EXPECT_EQ(names, NamesUpTo(static_cast<int>(names.size())));
    EXPECT_THROW(std::rethrow_exception(engine.Error()), std::runtime_error);
}

TEST(ScanEngine, LocalWorkersFollowTheUsableCpus)
{
    const UniqueFd folder = OpenRootFolder();
    cpu_set_t all;
    // The full affinity is saved so it can be restored right after the one-CPU call, before any
    // expectation can fail and leave the test process pinned.
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    // For a local folder, WorkersFor follows the CPUs the process may run on: 1 while pinned, and
    // CPU_COUNT of the full set afterwards.
    const int onOne = ScanEngine::WorkersFor(folder.Get());
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(onOne, 1);
    EXPECT_EQ(ScanEngine::WorkersFor(folder.Get()), CPU_COUNT(&all));
}
