#include "ScanCoordinator.h"

#include "ReleaseInBackground.h"

#include <system_error>
#include <thread>

namespace {
// Rows reach the list, and the title changes, in rounds at most this often while a scan runs, so
// the title changes at a rate a person can follow; the engine holds enough entries to keep going
// in between. A round hands over what is ready in batches of at most kDeliveryBatch rows, each
// after the events that wait, so that the window stays responsive while a big round goes in.
constexpr auto kDeliveryInterval = std::chrono::milliseconds(50);
constexpr size_t kDeliveryBatch = 8192;
}  // namespace

ScanCoordinator::ScanCoordinator(QObject* parent) : QObject(parent)
{
    deliveryTimer_.setSingleShot(true);
    connect(&deliveryTimer_, &QTimer::timeout, this, &ScanCoordinator::TakeBatch);
}

ScanCoordinator::~ScanCoordinator()
{
    Kill();
    // Posts of the stopped work must find this object: let its end come first.
    if (lastWorker_.valid())
        lastWorker_.wait();
}

template <typename Handler>
void ScanCoordinator::Post(std::uint64_t generation, Handler handler)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, handler = std::move(handler)]() mutable {
            if (generation == generation_)
                handler(*this);
            else
                ReleaseInBackground(std::move(handler));  // it may hold a big list
        },
        Qt::QueuedConnection);
}

template <typename Work>
void ScanCoordinator::Start(Phase phase, Work work)
{
    Kill();
    phase_ = phase;
    const std::uint64_t generation = generation_;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::promise<void> ended;
    std::shared_future<void> end = ended.get_future().share();
    std::thread([this, generation, stop, before = lastWorker_, ended = std::move(ended),
                 work = std::move(work)]() mutable {
        // A stopped save or load may still be ending: the file is this one's after it.
        if (before.valid())
            before.wait();
        try {
            work(*stop, generation);
        } catch (...) {
            Post(generation, [error = std::current_exception()](ScanCoordinator& self) {
                self.phase_ = Phase::Idle;
                self.waitingLoad_.reset();
                emit self.Failed(error);
            });
        }
        ended.set_value();
    }).detach();
    stop_ = std::move(stop);
    lastWorker_ = std::move(end);
}

bool ScanCoordinator::Open(const QString& path, FolderScans::ChosenFolder& chosen)
{
    Kill();
    chosen = FolderScans::OpenChosenFolder(path);
    if (chosen.fd.IsOpen())
        return true;
    emit CannotOpen(chosen.path, QString::fromStdString(std::generic_category().message(chosen.error)));
    return false;
}

void ScanCoordinator::Run()
{
    if (folder.isEmpty())
        return;
    FolderScans::ChosenFolder chosen;
    if (Open(folder, chosen))
        StartScan(std::move(chosen), &FolderScans::TreeWalk);
}

void ScanCoordinator::RunSingleFolder(const QString& path)
{
    FolderScans::ChosenFolder chosen;
    if (Open(path, chosen))
        StartScan(std::move(chosen), &FolderScans::SingleFolderWalk);
}

void ScanCoordinator::StartScan(FolderScans::ChosenFolder chosen, ScanEngine::Walk (*walk)(FolderScans::ChosenFolder))
{
    emit RunStarted(chosen.path);
    phase_ = Phase::Walking;
    lastExamined_.clear();
    lastDelivery_ = std::chrono::steady_clock::now();
    roundGoesOn_ = false;
    const ScanOptions options = FolderScans::OptionsFor(chosen, options_);
    const std::uint64_t generation = generation_;
    scan_ = std::make_unique<ScanEngine>(walk(std::move(chosen)), options, [this, generation] {
        // On an engine thread: ask the user-interface thread to take what is ready.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == generation_)
                    Deliver();
            },
            Qt::QueuedConnection);
    });
}

ResultRows ScanCoordinator::RowsOf(std::vector<ScanEngine::Item>& items)
{
    ResultRows rows;
    rows.reserve(static_cast<qsizetype>(items.size()));
    const ScanEngine::Item* last = nullptr;
    for (ScanEngine::Item& item : items) {
        if (item.examined)
            last = &item;
        if (item.counted)
            rows.append(std::move(item.row));
    }
    if (last)
        lastExamined_ = QString::fromUtf8(last->name.data(), static_cast<qsizetype>(last->name.size()));
    return rows;
}

void ScanCoordinator::Deliver()
{
    if (!scan_)
        return;
    // The end is taken at once; the next batch of a round after the events that wait; a new round
    // when the last one is old enough.
    if (!roundGoesOn_ && scan_->Complete()) {
        deliveryTimer_.stop();
        TakeBatch();
        return;
    }
    if (deliveryTimer_.isActive())
        return;
    const auto since = std::chrono::steady_clock::now() - lastDelivery_;
    if (roundGoesOn_)
        deliveryTimer_.start(0);
    else if (since < kDeliveryInterval)
        deliveryTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(kDeliveryInterval - since));
    else
        TakeBatch();
}

void ScanCoordinator::TakeBatch()
{
    if (!scan_)
        return;
    if (!roundGoesOn_)
        lastDelivery_ = std::chrono::steady_clock::now();
    taken_.clear();
    const ScanEngine::Progress progress = scan_->Take(taken_, kDeliveryBatch);
    roundGoesOn_ = taken_.size() == kDeliveryBatch;  // the engine tells at once if more is ready
    const QString lastBefore = lastExamined_;
    const ResultRows rows = RowsOf(taken_);
    taken_.clear();
    const std::uint64_t generation = generation_;
    if (!rows.isEmpty() || lastExamined_ != lastBefore)
        emit RowsFound(rows, lastExamined_);
    if (generation != generation_ || progress == ScanEngine::Progress::Running)
        return;  // a receiver stopped this scan, or it goes on
    const std::exception_ptr error = progress == ScanEngine::Progress::Failed ? scan_->Error() : nullptr;
    scan_.reset();
    phase_ = Phase::Idle;
    if (error)
        emit Failed(error);
    else
        emit WalkFinished();
}

void ScanCoordinator::RunSave(const QString& databaseFile, ResultRows rows)
{
    Start(Phase::Saving, [this, databaseFile, rows = std::move(rows)](const std::atomic<bool>& stop,
                                                                      std::uint64_t generation) {
        TypeWords words = TypeWords::Of(rows, &stop);
        if (stop)
            return;
        Post(generation, [words = std::move(words)](ScanCoordinator& self) { emit self.TypesFound(words); });
        QString error;
        const auto result = ResultsDatabase::Save(databaseFile, rows, &stop, &error);
        if (result == ResultsDatabase::SaveResult::Stopped)
            return;
        Post(generation, [result, error](ScanCoordinator& self) {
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

void ScanCoordinator::RunLoad(const QString& databaseFile, const QString& type)
{
    if (phase_ == Phase::Saving)
        waitingLoad_ = LoadRequest{databaseFile, type};
    else
        StartLoad(databaseFile, type);
}

void ScanCoordinator::StartLoad(const QString& databaseFile, const QString& type)
{
    Start(Phase::Loading, [this, databaseFile, type](const std::atomic<bool>& stop, std::uint64_t generation) {
        std::optional<ResultRows> rows = ResultsDatabase::Load(databaseFile, type, &stop);
        if (stop)
            return;
        Post(generation, [rows = std::move(rows)](ScanCoordinator& self) {
            self.phase_ = Phase::Idle;
            if (rows)
                emit self.RowsLoaded(*rows);
        });
    });
}

ScanCoordinator::Stopped ScanCoordinator::Kill()
{
    Stopped stopped;
    stopped.phase = phase_;
    deliveryTimer_.stop();
    if (scan_) {
        // Whatever was ready in walk order at this moment is handed back; the engine's threads
        // end on their own, without holding up the user-interface thread.
        taken_.clear();
        scan_->Stop(taken_);
        scan_.reset();
        stopped.rows = RowsOf(taken_);
        taken_.clear();
    }
    if (stop_) {
        // Not waited for: a rollback, or a write to a drive that hangs, must not hold up the window.
        *stop_ = true;
        stop_.reset();
    }
    if (stopped.phase == Phase::Walking)
        stopped.lastExamined = lastExamined_;
    ++generation_;
    phase_ = Phase::Idle;
    waitingLoad_.reset();
    return stopped;
}
