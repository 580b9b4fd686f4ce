// The scan coordinator: runs a folder scan, the save of its rows, and the reloads of the filter
// beside the user-interface thread, one task at a time. The scan engine counts on its workers;
// rows come back in walk order, in batches taken on the user-interface thread, which is the only
// one that touches the list. Kill stops the running work at once and hands back what a scan found
// up to that point; nothing of the stopped work arrives afterwards. A stopped save or load ends on
// its own (a rollback, a write to a slow drive) without holding up the caller; the next one starts
// after it, and the destructor waits for it.
#pragma once

#include "FolderScans.h"
#include "ResultRow.h"
#include "ResultsDatabase.h"
#include "ScanEngine.h"
#include "TypeWords.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class ScanCoordinator : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Walking, Saving, Loading };

    explicit ScanCoordinator(QObject* parent = nullptr);
    ~ScanCoordinator() override;

    // The folder that the next tree scan walks; empty until a folder is chosen.
    QString folder;

    // Starts the tree scan of `folder` and returns at once. With no folder set it does nothing.
    // When the folder cannot be opened, CannotOpen is emitted and nothing else happens; otherwise
    // RunStarted is emitted before the walk begins, on the calling thread.
    void Run();
    // The same for a scan of the folder at path, its own items only.
    void RunSingleFolder(const QString& path);
    // Starts the end of a scan: collects the rows' types for the filter menu (TypesFound), then
    // saves the rows to the results database (SaveFinished).
    void RunSave(const QString& databaseFile, ResultRows rows);
    // Starts loading the stored rows of a type, or of "All" (RowsLoaded). A save that is running
    // is not disturbed: the load waits for its end, so that it reads the rows just saved, and is
    // dropped when the save fails. A later load replaces an earlier one.
    void RunLoad(const QString& databaseFile, const QString& type);

    // How the scans count: the number of workers (0 chooses by the machine and the drive) and,
    // for tests, the page counter.
    void SetScanOptions(ScanOptions options) { options_ = std::move(options); }

    struct Stopped {
        Phase phase = Phase::Idle;  // what was stopped
        QString lastExamined;       // the last file examined up to the stop, if any
        ResultRows rows;            // the rows found up to the stop that had not been handed over
    };
    // Stops whatever runs; a waiting load is dropped. A stopped scan ends at a point in walk
    // order: every row before it is either handed over already or in `rows`, and lastExamined is
    // the last file before it.
    Stopped Kill();

    Phase CurrentPhase() const { return phase_; }

signals:
    void RunStarted(const QString& absolutePath);
    void CannotOpen(const QString& absolutePath, const QString& reason);
    // A batch of whole rows, and the last file examined up to the end of the batch.
    void RowsFound(const ResultRows& rows, const QString& lastExamined);
    void WalkFinished();
    void TypesFound(const TypeWords& words);
    // The save's outcome, with SQLite's reason when it failed.
    void SaveFinished(ResultsDatabase::SaveResult result, const QString& error);
    // The rows a load found; nothing is emitted when the file holds none or cannot be read.
    void RowsLoaded(const ResultRows& rows);
    // The work ended with an exception; the receiver hands it to the failure policy.
    void Failed(std::exception_ptr error);

private:
    template <typename Work>
    void Start(Phase phase, Work work);
    template <typename Handler>
    void Post(std::uint64_t generation, Handler handler);
    bool Open(const QString& path, FolderScans::ChosenFolder& chosen);
    void StartScan(FolderScans::ChosenFolder chosen, ScanEngine::Walk (*walk)(FolderScans::ChosenFolder));
    // The engine has something ready: takes it now or later, see kDeliveryInterval.
    void Deliver();
    void TakeBatch();
    // Moves the taken items' rows out, and notes the last file examined among them.
    ResultRows RowsOf(std::vector<ScanEngine::Item>& items);
    void StartLoad(const QString& databaseFile, const QString& type);

    struct LoadRequest {
        QString databaseFile;
        QString type;
    };

    std::shared_ptr<std::atomic<bool>> stop_;  // the running save's or load's
    std::shared_future<void> lastWorker_;       // ready once the last save or load started has ended
    std::uint64_t generation_ = 0;  // read and written on the user-interface thread only
    Phase phase_ = Phase::Idle;
    std::optional<LoadRequest> waitingLoad_;  // asked for while a save runs
    ScanOptions options_;
    std::unique_ptr<ScanEngine> scan_;
    std::vector<ScanEngine::Item> taken_;
    QString lastExamined_;
    QTimer deliveryTimer_;
    std::chrono::steady_clock::time_point lastDelivery_;  // the start of the last round
    bool roundGoesOn_ = false;                            // its last batch was a full one
};
