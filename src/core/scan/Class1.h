// The scan thread: runs a folder scan, the save of its rows, and the reloads of the filter beside
// the user-interface thread, one piece of work at a time. Rows come back through queued signals,
// so only the user-interface thread ever touches the list. Kill stops the running work at once:
// output not yet delivered is dropped, and nothing of the stopped work arrives afterwards.
#pragma once

#include "FolderScans.h"
#include "ResultRow.h"
#include "ResultsDatabase.h"
#include "TypeWords.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class Class1 : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Walking, Saving, Loading };

    explicit Class1(QObject* parent = nullptr);
    ~Class1() override;

    // The folder that the next tree scan walks; empty until a folder is chosen.
    QString f;

    // Starts the tree scan of f and returns at once. With no folder set it does nothing.
    // RunStarted is emitted before the walk begins, on the calling thread.
    void Run();
    // Starts the scan of one folder's own items.
    void RunSingleFolder(const QString& folder);
    // Starts the end of a scan: collects the rows' types for the filter menu (TypesFound), then
    // saves the rows to the results database (SaveFinished).
    void RunSave(const QString& databaseFile, ResultRows rows);
    // Starts loading the stored rows of a type, or of "All" (RowsLoaded). A save that is running
    // is not disturbed: the load waits for its end, so that it reads the rows just saved, and is
    // dropped when the save fails. A later load replaces an earlier one.
    void RunLoad(const QString& databaseFile, const QString& type);

    struct Stopped {
        Phase phase = Phase::Idle;  // what was stopped
        QString lastExamined;       // the last file the stopped walk examined, if any
    };
    // Stops whatever runs and waits for it; pending output and a waiting load are dropped.
    Stopped Kill();

    Phase CurrentPhase() const { return phase_; }

signals:
    void RunStarted(const QString& absolutePath);
    // A batch of whole rows, and the last file examined when the batch was handed over.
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
    class BatchingSink;
    template <typename Work>
    void Start(Phase phase, Work work);
    template <typename Deliver>
    void Post(std::uint64_t generation, Deliver deliver);
    void Walk(std::uint64_t generation, bool tree, const QString& folder);
    void StartLoad(const QString& databaseFile, const QString& type);

    struct LoadRequest {
        QString databaseFile;
        QString type;
    };

    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::uint64_t generation_ = 0;  // read and written on the user-interface thread only
    Phase phase_ = Phase::Idle;
    std::optional<LoadRequest> waitingLoad_;  // asked for while a save runs
    std::mutex lastMutex_;
    std::string lastExamined_;  // written by the walk, read by Kill
};
