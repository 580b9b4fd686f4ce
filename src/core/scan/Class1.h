// The scan thread: runs a folder scan, and then the save of its rows, beside the user-interface
// thread. Rows come back in batches through queued signals, so only the user-interface thread
// ever touches the list. Kill stops the running work at once: output not yet delivered is
// dropped, and nothing of the stopped work arrives afterwards.
#pragma once

#include "FolderScans.h"
#include "ResultRow.h"
#include "ResultsDatabase.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

class Class1 : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Walking, Saving };

    explicit Class1(QObject* parent = nullptr);
    ~Class1() override;

    // The folder that the next tree scan walks; empty until a folder is chosen.
    QString f;

    // Starts the tree scan of f and returns at once. With no folder set it does nothing.
    // RunStarted is emitted before the walk begins, on the calling thread.
    void Run();
    // Starts the scan of one folder's own items.
    void RunSingleFolder(const QString& folder);
    // Starts saving these rows to the results database.
    void RunSave(const QString& databaseFile, ResultRows rows);

    struct Stopped {
        Phase phase = Phase::Idle;  // what was stopped
        QString lastExamined;       // the last file the stopped walk examined, if any
    };
    // Stops whatever runs and waits for it; pending output is dropped.
    Stopped Kill();

    Phase CurrentPhase() const { return phase_; }

signals:
    void RunStarted(const QString& absolutePath);
    // A batch of whole rows, and the last file examined when the batch was handed over.
    void RowsFound(const ResultRows& rows, const QString& lastExamined);
    void WalkFinished();
    void SaveFinished(ResultsDatabase::SaveResult result);
    // The work ended with an exception; the receiver hands it to the failure policy.
    void Failed(std::exception_ptr error);

private:
    class BatchingSink;
    template <typename Work>
    void Start(Phase phase, Work work);
    template <typename Deliver>
    void Post(std::uint64_t generation, Deliver deliver);
    void Walk(std::uint64_t generation, bool tree, const QString& folder);

    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::uint64_t generation_ = 0;  // read and written on the user-interface thread only
    Phase phase_ = Phase::Idle;
    std::mutex lastMutex_;
    std::string lastExamined_;  // written by the walk, read by Kill
};
