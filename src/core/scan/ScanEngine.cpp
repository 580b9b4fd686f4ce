#include "ScanEngine.h"

#include "FolderScans.h"
#include "TiffPageCounter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::uint64_t kSlots = ScanEngine::kCapacity;  // the ring of entries

std::atomic<int> runningThreads{0};

// The nice value of the calling thread (on Linux a nice value belongs to a thread).
int ThreadNice()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    return errno == 0 ? nice : 0;
}

// Counts the scan threads, and gives each the scan's priority.
class RunningThread {
public:
    RunningThread(const char* name, int nice)
    {
        runningThreads.fetch_add(1);
        ::pthread_setname_np(::pthread_self(), name);
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice);
    }
    ~RunningThread() { runningThreads.fetch_sub(1); }
    RunningThread(const RunningThread&) = delete;
    RunningThread& operator=(const RunningThread&) = delete;
};

int UsableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// File systems whose calls wait on another machine or another process.
bool IsRemote(long type)
{
    switch (static_cast<unsigned long>(type)) {
    case 0x6969:      // NFS
    case 0x517b:      // SMB
    case 0xff534d42:  // CIFS
    case 0xfe534d42:  // SMB2
    case 0x65735546:  // FUSE (sshfs, network drives mounted in user space)
    case 0x5346414f:  // AFS
    case 0x00c36400:  // Ceph
    case 0x01021997:  // 9P
    case 0x73757245:  // Coda
    case 0x564c:      // NCP
    case 0x47504653:  // GPFS
    case 0x0bd00bd0:  // Lustre
        return true;
    default:
        return false;
    }
}

}  // namespace

struct ScanFolder::Budget {
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;  // folders let go by the walk and still open
    bool stopping = false;
};

ScanFolder::~ScanFolder()
{
    if (!letGo_)
        return;
    fd_.Reset();
    std::lock_guard lock(budget_->mutex);
    --budget_->waiting;
    budget_->changed.notify_all();
}

struct ScanEngine::State {
    struct Slot {
        Item item;
        bool ready = false;
    };

    State(ScanOptions scanOptions, Notify notifyConsumer)
        : options(std::move(scanOptions)), notify(std::move(notifyConsumer)), ring(kSlots / kChunk)
    {
        if (!options.count) {
            options.count = [](int dirFd, const char* name, const std::atomic<bool>& stop) {
                return TiffPageCounter::CountListedFileAt(dirFd, name, &stop);
            };
        }
    }

    ScanOptions options;
    const int nice = std::min(ThreadNice() + ScanEngine::kLowerPriority, 19);  // of the scan's threads
    std::shared_ptr<ScanFolder::Budget> budget = std::make_shared<ScanFolder::Budget>();
    // Read without the lock by every count under way, so it has a cache line of its own rather
    // than one that the lock and the counters below keep changing.
    alignas(64) std::atomic<bool> stopping{false};

    alignas(64) mutable std::mutex mutex;
    std::condition_variable space;  // the walk waits for free slots
    std::condition_variable work;   // idle workers wait for files to count
    Notify notify;                  // emptied by Stop
    bool armed = true;              // the consumer wants to hear of the next ready item
    bool endTold = false;
    // The ring of slots, in chunks made when the walk first reaches them: a small scan does not
    // pay for the whole capacity.
    static constexpr std::uint64_t kChunk = 1024;
    static_assert(kSlots % kChunk == 0);
    std::vector<std::unique_ptr<Slot[]>> ring;
    std::uint64_t produced = 0;  // slots handed over by the walk
    std::uint64_t consumed = 0;  // slots taken by the consumer
    std::uint64_t nextJob = 0;   // no counted slot before it is waiting for a worker
    std::uint64_t unclaimed = 0;
    std::uint64_t notReady = 0;
    int workers = 0;  // started
    int idle = 0;
    bool walkEnded = false;
    std::exception_ptr error;

    Slot& At(std::uint64_t index)
    {
        const std::uint64_t at = index % kSlots;
        return ring[at / kChunk][at % kChunk];
    }

    // Makes the chunks for the slots from index on, `count` of them, where missing. Only the walk
    // makes chunks, and only where no slot has been handed over yet, so it needs no lock: nobody
    // else looks at a chunk before the walk publishes an entry in it.
    void MakeChunks(std::uint64_t index, std::uint64_t count)
    {
        if (count == 0)
            return;
        for (std::uint64_t chunk = index / kChunk; chunk <= (index + count - 1) / kChunk; ++chunk) {
            std::unique_ptr<Slot[]>& made = ring[chunk % (kSlots / kChunk)];
            if (!made)
                made = std::make_unique<Slot[]>(kChunk);
        }
    }

    // Tells the consumer when the next item in walk order is ready, or when the scan has ended.
    // The end is told at once even to a consumer that has not taken the last items yet, so that
    // one who takes them at its own pace still finishes without delay.
    void MaybeNotify()
    {
        if (!notify)
            return;
        const bool ended = error || (walkEnded && notReady == 0);
        if (ended && !endTold) {
            endTold = true;
            armed = false;
            notify();
            return;
        }
        const bool headReady = consumed < produced && At(consumed).ready;
        if (armed && (headReady || ended)) {
            armed = false;
            notify();
        }
    }

    void TakeReady(std::vector<Item>& out, size_t most = SIZE_MAX)
    {
        const std::uint64_t first = consumed;
        while (consumed < produced && At(consumed).ready && consumed - first < most) {
            Slot& slot = At(consumed++);
            out.push_back(std::move(slot.item));
            slot.item = Item();
            slot.ready = false;
        }
        if (consumed != first)
            space.notify_one();
    }

    void Fail(std::exception_ptr raised)
    {
        if (!error)
            error = std::move(raised);
        StopLocked();
        MaybeNotify();
    }

    void StopLocked()
    {
        stopping = true;
        work.notify_all();
        space.notify_all();
        std::lock_guard budgetLock(budget->mutex);
        budget->stopping = true;
        budget->changed.notify_all();
    }

    // Starts workers for files that no idle worker will take, up to the limit.
    int WorkersToStart() const
    {
        const int limit = options.workers > 0 ? options.workers : 1;
        const auto wanted = static_cast<std::uint64_t>(std::max(0, limit - workers));
        const auto waiting = static_cast<std::uint64_t>(idle);
        const std::uint64_t uncovered = unclaimed > waiting ? unclaimed - waiting : 0;
        return static_cast<int>(std::min(wanted, uncovered));
    }
};

// Starts `count` workers whose places are already booked in state->workers; gives back the
// places of those that could not start.
void ScanEngine::StartWorkers(const std::shared_ptr<State>& state, int count)
{
    for (int k = 0; k < count; ++k) {
        try {
            std::thread(RunWorker, state).detach();
        } catch (const std::system_error&) {
            std::lock_guard lock(state->mutex);
            state->workers -= count - k;
            if (state->workers == 0)
                throw;  // nobody would count
            return;
        }
    }
}

// --- the walk's side ------------------------------------------------------------------------------

bool ScanEngine::Walker::Add(Item&& item)
{
    if (state_->stopping.load(std::memory_order_relaxed))
        return false;
    pending_.push_back(std::move(item));
    if (pending_.size() >= kHandOverGroup)
        Flush();
    return !state_->stopping.load(std::memory_order_relaxed);
}

void ScanEngine::Walker::Flush()
{
    State& s = *state_;
    s.MakeChunks(published_, std::min<std::uint64_t>(pending_.size(), kSlots));
    size_t next = 0;
    while (next < pending_.size()) {
        int start = 0;
        {
            std::unique_lock lock(s.mutex);
            s.space.wait(lock, [&s] { return s.stopping || s.produced - s.consumed < kSlots; });
            if (s.stopping)
                break;
            std::uint64_t jobs = 0;
            while (next < pending_.size() && s.produced - s.consumed < kSlots) {
                State::Slot& slot = s.At(s.produced++);
                slot.item = std::move(pending_[next++]);
                slot.ready = !slot.item.folder;  // nothing to count
                jobs += slot.item.folder ? 1 : 0;
            }
            published_ = s.produced;
            s.unclaimed += jobs;
            s.notReady += jobs;
            for (int k = std::min<int>(static_cast<int>(jobs), s.idle); k > 0; --k)
                s.work.notify_one();
            start = s.WorkersToStart();
            s.workers += start;
            s.MaybeNotify();
        }
        StartWorkers(state_, start);
    }
    pending_.clear();
}

bool ScanEngine::Walker::Stopping() const
{
    return state_->stopping.load(std::memory_order_relaxed);
}

ScanFolderRef ScanEngine::Walker::Hold(UniqueFd fd)
{
    return std::make_shared<ScanFolder>(std::move(fd), state_->budget);
}

void ScanEngine::Walker::LetGo(ScanFolderRef& folder)
{
    if (!folder)
        return;
    {
        std::lock_guard lock(state_->budget->mutex);
        ++state_->budget->waiting;
    }
    folder->letGo_ = true;
    folder.reset();  // the last reference closes it at once
}

bool ScanEngine::Walker::WaitForFolderRoom()
{
    Flush();  // what is pending holds folders too
    ScanFolder::Budget& budget = *state_->budget;
    std::unique_lock lock(budget.mutex);
    budget.changed.wait(lock, [&budget] { return budget.stopping || budget.waiting < kWaitingFolders; });
    return !budget.stopping;
}

// --- the threads ---------------------------------------------------------------------------------

void ScanEngine::RunWorker(std::shared_ptr<State> state)
{
    const RunningThread running("scan count", state->nice);
    State& s = *state;
    std::unique_lock lock(s.mutex);
    for (;;) {
        while (!s.stopping && s.unclaimed == 0 && !s.walkEnded) {
            ++s.idle;
            s.work.wait(lock);
            --s.idle;
        }
        if (s.stopping || s.unclaimed == 0)
            return;
        // Every slot before the consumed one is gone, and may already hold a later entry.
        s.nextJob = std::max(s.nextJob, s.consumed);
        while (!s.At(s.nextJob).item.folder)
            ++s.nextJob;
        const std::uint64_t index = s.nextJob++;
        --s.unclaimed;
        Item& item = s.At(index).item;
        // The slot stays this worker's until it is marked ready: nobody else touches it.
        ScanFolderRef folder = std::move(item.folder);
        lock.unlock();
        try {
            const std::int32_t pages = s.options.count(folder->Fd(), item.name.c_str(), s.stopping);
            ResultRow row = FolderScans::MakeRow(item.name, pages, item.folderPath, item.folderBytes);
            folder.reset();
            lock.lock();
            if (s.stopping)
                return;
            item.row = std::move(row);
            item.folderPath = QString();
            item.folderBytes = QByteArray();
            s.At(index).ready = true;
            --s.notReady;
            s.MaybeNotify();
        } catch (...) {
            folder.reset();
            if (!lock.owns_lock())
                lock.lock();
            s.Fail(std::current_exception());
            return;
        }
    }
}

void ScanEngine::RunWalk(std::shared_ptr<State> state, Walk walk, Walker walker)
{
    const RunningThread running("scan walk", state->nice);
    std::exception_ptr error;
    try {
        walk(walker);
        walker.Flush();
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard lock(state->mutex);
    if (error) {
        state->Fail(error);
        return;
    }
    state->walkEnded = true;
    state->work.notify_all();
    state->MaybeNotify();
}

// --- the consumer's side --------------------------------------------------------------------------

ScanEngine::ScanEngine(Walk walk, ScanOptions options, Notify notify)
    : state_(std::make_shared<State>(std::move(options), std::move(notify)))
{
    std::thread(RunWalk, state_, std::move(walk), Walker(state_)).detach();
}

ScanEngine::~ScanEngine()
{
    std::vector<Item> dropped;
    Stop(dropped);
}

ScanEngine::Progress ScanEngine::Take(std::vector<Item>& out, size_t most)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    s.TakeReady(out, most);
    if (s.error) {
        s.notify = nullptr;
        return Progress::Failed;
    }
    if (s.walkEnded && s.consumed == s.produced) {
        s.notify = nullptr;
        return Progress::Finished;
    }
    s.armed = true;
    s.MaybeNotify();
    return Progress::Running;
}

std::exception_ptr ScanEngine::Error() const
{
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

bool ScanEngine::Complete() const
{
    std::lock_guard lock(state_->mutex);
    return state_->walkEnded && state_->notReady == 0;
}

void ScanEngine::Stop(std::vector<Item>& out)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    s.TakeReady(out);
    s.notify = nullptr;
    if (!s.stopping)
        s.StopLocked();
}

int ScanEngine::WorkersFor(int folderFd)
{
    const int cpus = UsableCpus();
    struct statfs fs {};
    if (::fstatfs(folderFd, &fs) == 0 && IsRemote(static_cast<long>(fs.f_type)))
        return std::clamp(4 * cpus, 32, 64);
    return cpus;
}

int ScanEngine::RunningThreads()
{
    return runningThreads.load();
}
