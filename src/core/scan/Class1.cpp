/*
 * Runs scans, saves and loads on one worker thread and hands their results to the user-interface
 * thread. Start first stops any earlier work through Kill. It then launches a thread that carries
 * the current generation. Every result goes back through Post as a queued call, and that call
 * delivers only while its generation is still current. Kill raises the stop flag, joins the thread
 * and bumps the generation, so calls already queued by the stopped work are discarded. During a
 * walk, BatchingSink gathers rows into batches and keeps the last examined name under a mutex for
 * Kill to read.
 */
#include "Class1.h"

#include "ReleaseInBackground.h"

#include <chrono>

namespace {
// A batch goes out when it is this large or this old; the title then changes at a rate a person
// can read, and the user-interface thread gets short pieces of work.
constexpr qsizetype kBatchRows = 2000;
constexpr auto kBatchAge = std::chrono::milliseconds(50);
}  // namespace

// Lives on the worker thread for one walk. Its batch and last name are touched only there, except
// for the owner's copy of the name, which is guarded by lastMutex_.
class Class1::BatchingSink final : public ScanSink {
public:
    BatchingSink(Class1& owner, std::uint64_t generation) : owner_(owner), generation_(generation) {}

    void FileExamined(std::string_view name) override
    {
        last_.assign(name.data(), name.size());
        examined_ = true;
        {
            std::lock_guard lock(owner_.lastMutex_);
            owner_.lastExamined_.assign(name.data(), name.size());
        }
        MaybeFlush();
    }

    void RowFound(ResultRow&& row) override
    {
        batch_.append(std::move(row));
        MaybeFlush();
    }

    // std::exchange leaves the batch empty for the next rows. An empty batch is still posted,
    // carrying only the latest examined name for the title.
    void Flush()
    {
        const QString last = examined_ ? QString::fromStdString(last_) : QString();
        owner_.Post(generation_, [rows = std::exchange(batch_, {}), last](Class1& self) {
            emit self.RowsFound(rows, last);
        });
        sent_ = Clock::now();
    }

private:
    using Clock = std::chrono::steady_clock;

    void MaybeFlush()
    {
        // Checked only when an entry or a row arrives. For example, 12 rows with the last one
        // found 60 ms after the previous send go out together with that 12th row. Rows followed by
        // silence wait for the next call or for the final Flush.
        if (batch_.size() >= kBatchRows || Clock::now() - sent_ >= kBatchAge)
            Flush();
    }

    Class1& owner_;
    std::uint64_t generation_;
    ResultRows batch_;
    std::string last_;
    bool examined_ = false;
    Clock::time_point sent_ = Clock::now();
};

Class1::Class1(QObject* parent) : QObject(parent)
{
}

Class1::~Class1()
{
    Kill();
}

template <typename Deliver>
void Class1::Post(std::uint64_t generation, Deliver deliver)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, deliver = std::move(deliver)]() mutable {
            if (generation == generation_)
                deliver(*this);
            else
                ReleaseInBackground(std::move(deliver));  // it may hold a big list
        },
        Qt::QueuedConnection);
}

template <typename Work>
void Class1::Start(Phase phase, Work work)
{
    Kill();
    phase_ = phase;
    // Captured on the calling thread, since generation_ is read and written only there. Every Post
    // from the worker is checked against this copy.
    const std::uint64_t generation = generation_;
    worker_ = std::thread([this, generation, work = std::move(work)]() mutable {
        try {
            work(generation);
        } catch (...) {
            Post(generation, [error = std::current_exception()](Class1& self) {
                self.phase_ = Phase::Idle;
                self.waitingLoad_.reset();
                emit self.Failed(error);
            });
        }
    });
}

void Class1::Run()
{
    if (f.isEmpty())
        return;
    const QString folder = FolderScans::AbsolutePath(f);
    Kill();
    emit RunStarted(folder);
    Start(Phase::Walking, [this, folder](std::uint64_t generation) { Walk(generation, true, folder); });
}

void Class1::RunSingleFolder(const QString& folder)
{
    Start(Phase::Walking, [this, folder](std::uint64_t generation) { Walk(generation, false, folder); });
}

void Class1::Walk(std::uint64_t generation, bool tree, const QString& folder)
{
    {
        std::lock_guard lock(lastMutex_);
        // Cleared so that Kill never reports a file from an earlier walk.
        lastExamined_.clear();
    }
    BatchingSink sink(*this, generation);
    ScanEnd end = ScanEnd::Stopped;
    try {
        end = tree ? FolderScans::loadfolder(folder, sink, stop_)
                   : FolderScans::ScanSingleFolder(folder, sink, stop_);
    } catch (...) {
        sink.Flush();  // the rows found before the failure stay in the list
        throw;
    }
    // A stopped walk posts nothing more, not even its last batch.
    if (end == ScanEnd::Stopped)
        return;
    // The trailing batch is queued before WalkFinished, so receivers get every row before the end.
    sink.Flush();
    Post(generation, [](Class1& self) {
        self.phase_ = Phase::Idle;
        emit self.WalkFinished();
    });
}

void Class1::RunSave(const QString& databaseFile, ResultRows rows)
{
    Start(Phase::Saving, [this, databaseFile, rows = std::move(rows)](std::uint64_t generation) {
        TypeWords words = TypeWords::Of(rows, &stop_);
        if (stop_)
            return;
        Post(generation, [words = std::move(words)](Class1& self) { emit self.TypesFound(words); });
        QString error;
        const auto result = ResultsDatabase::Save(databaseFile, rows, &stop_, &error);
        if (result == ResultsDatabase::SaveResult::Stopped)
            return;
        Post(generation, [result, error](Class1& self) {
            self.phase_ = Phase::Idle;
            const std::optional<LoadRequest> load = std::exchange(self.waitingLoad_, std::nullopt);
            const std::uint64_t generation = self.generation_;
            emit self.SaveFinished(result, error);
            // Unless the receiver started or stopped something itself meanwhile.
            if (load && result == ResultsDatabase::SaveResult::Saved && generation == self.generation_)
                self.StartLoad(load->databaseFile, load->type);
        });
    });
}

void Class1::RunLoad(const QString& databaseFile, const QString& type)
{
    if (phase_ == Phase::Saving)
        waitingLoad_ = LoadRequest{databaseFile, type};
    else
        StartLoad(databaseFile, type);
}

void Class1::StartLoad(const QString& databaseFile, const QString& type)
{
    Start(Phase::Loading, [this, databaseFile, type](std::uint64_t generation) {
        std::optional<ResultRows> rows = ResultsDatabase::Load(databaseFile, type, &stop_);
        if (stop_)
            return;
        Post(generation, [rows = std::move(rows)](Class1& self) {
            self.phase_ = Phase::Idle;
            if (rows)
                emit self.RowsLoaded(*rows);
        });
    });
}

Class1::Stopped Class1::Kill()
{
    Stopped stopped;
    stopped.phase = phase_;
    if (worker_.joinable()) {
        // Lowered again after the join so the next piece of work does not start already stopped.
        stop_ = true;
        worker_.join();
        stop_ = false;
    }
    if (stopped.phase == Phase::Walking) {
        std::lock_guard lock(lastMutex_);
        stopped.lastExamined = QString::fromStdString(lastExamined_);
    }
    // Bumping the generation makes every queued delivery from the stopped work fall through to
    // ReleaseInBackground. This includes work that had already finished but was not yet delivered.
    ++generation_;
    phase_ = Phase::Idle;
    waitingLoad_.reset();
    return stopped;
}
