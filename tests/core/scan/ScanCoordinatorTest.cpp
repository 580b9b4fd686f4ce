// The scan coordinator: what it hands back to the user-interface thread, and what a stop leaves.
#include "ScanCoordinator.h"
#include "ResultsDatabase.h"
#include "Sqlite.h"
#include "TempFolder.h"
#include "TiffFixtures.h"
#include "TiffPageCounter.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <string_view>

namespace {

// Flattens the first argument of each RowsFound emission, a ResultRows batch, into row names in
// arrival order.
QStringList Names(const QSignalSpy& rowsFound)
{
    QStringList names;
    for (const QList<QVariant>& call : rowsFound)
        for (const ResultRow& row : call.at(0).value<ResultRows>())
            names.append(row.name);
    return names;
}

// Counts the rows stored in the preferences table through a read-only connection, giving -1 if the
// query yields no row.
int StoredRows(const QString& file)
{
    auto db = SqliteDatabase::Open(file, SqliteDatabase::Mode::ReadOnly);
    SqliteStatement count = db->Prepare("select count(*) from preferences");
    return count.Step() ? count.ColumnText(0).toInt() : -1;
}

// Types alternate: even indices get tif and odd get tiff. So SomeRows(4) gives f0.tif, f1.tiff,
// f2.tif and f3.tiff, and a "tiff" filter keeps half.
ResultRows SomeRows(int count, const QString& prefix = QStringLiteral("f"))
{
    ResultRows rows;
    for (int i = 0; i < count; ++i) {
        const QString type = i % 2 ? QStringLiteral("tiff") : QStringLiteral("tif");
        rows.append({prefix + QString::number(i) + QLatin1Char('.') + type, QStringLiteral("1"), QStringLiteral("/x"), type});
    }
    return rows;
}

// Creates "varnta" in folder and saves rows into it synchronously. It throws unless the result is
// Saved, so each test starts from known stored rows.
QString MakeDatabase(const TempFolder& folder, const ResultRows& rows)
{
    const QString file = folder.Path(QStringLiteral("varnta"));
    ResultsDatabase::CreateIfMissing(file);
    if (ResultsDatabase::Save(file, rows) != ResultsDatabase::SaveResult::Saved)
        throw std::runtime_error("cannot prepare the results file");
    return file;
}

// What the coordinator hands over after a save, in order of arrival.
struct SaveAndLoadRecorder {
    // Turns each TypesFound, SaveFinished and RowsLoaded into one line of events. The loaded line
    // reads the first row's name, so it assumes a non-empty load.
    explicit SaveAndLoadRecorder(ScanCoordinator& coordinator)
    {
        QObject::connect(&coordinator, &ScanCoordinator::TypesFound, [this](const TypeWords& words) {
            events << QStringLiteral("types ") + words.Keys().join(QLatin1Char(','));
        });
        QObject::connect(&coordinator, &ScanCoordinator::SaveFinished, [this](ResultsDatabase::SaveResult result, const QString& error) {
            events << (result == ResultsDatabase::SaveResult::Saved ? QStringLiteral("saved")
                                                                    : QStringLiteral("failed: ") + error);
        });
        QObject::connect(&coordinator, &ScanCoordinator::RowsLoaded, [this](const ResultRows& rows) {
            events << QStringLiteral("loaded %1 rows from %2").arg(rows.size()).arg(rows.first().name);
        });
    }
    QStringList events;
};

// Makes every database connection opened meanwhile hold up the first opening of a rollback
// journal, stop or not, as a write to a dead network drive does, until released (or a generous
// deadline passes). The save opens its journal as it starts to change the table.
class HungJournal {
public:
    // Copies the default VFS, changing only its name and xOpen, and registers the copy as the
    // default (second argument 1). Connections opened afterwards then pass through Open. One hang
    // is armed per instance.
    HungJournal()
    {
        std::lock_guard lock(mutex_);
        base_ = sqlite3_vfs_find(nullptr);
        shim_ = *base_;
        shim_.zName = "hung-journal";
        shim_.xOpen = &HungJournal::Open;
        hung_ = released_ = false;
        armed_ = true;
        sqlite3_vfs_register(&shim_, 1);
    }
    // Releasing first lets a held Open continue through base_. base_ is made the default again
    // before the shim is unregistered.
    ~HungJournal()
    {
        Release();
        sqlite3_vfs_register(base_, 1);
        sqlite3_vfs_unregister(&shim_);
    }

    // Waits up to 30 seconds for a journal open to be held, and returns false on timeout.
    bool WaitUntilHung()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [] { return hung_; });
    }
    // Whether the journal's opening is held up still.
    bool StillHung()
    {
        std::lock_guard lock(mutex_);
        return hung_;
    }
    // Wakes a held Open; the destructor calls it too, so no opening is left waiting.
    void Release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    // Only a main rollback journal open is held, and only the first one after construction, since
    // armed_ is cleared. Every other file opens straight through base_. The hold ends on Release
    // or after 20 seconds, and then the journal opens normally.
    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
            std::unique_lock lock(mutex_);
            if (armed_) {
                armed_ = false;
                hung_ = true;
                changed_.notify_all();
                changed_.wait_for(lock, std::chrono::seconds(20), [] { return released_; });
                hung_ = false;
            }
        }
        return base_->xOpen(base_, name, file, flags, outFlags);
    }

    // SQLite keeps pointers to the file system it opened a file with: these outlive every test.
    static inline std::mutex mutex_;
    static inline std::condition_variable changed_;
    static inline sqlite3_vfs* base_ = nullptr;
    static inline sqlite3_vfs shim_{};
    // armed_ allows a single hang, hung_ is true while an Open waits, and released_ ends the wait.
    // All are read under mutex_.
    static inline bool armed_ = false, hung_ = false, released_ = false;
};

}  // namespace

// With no folder set, Run emits no RunStarted and the phase stays Idle.
TEST(ScanCoordinator, RunWithoutAFolderDoesNothing)
{
    ScanCoordinator coordinator;
    QSignalSpy started(&coordinator, &ScanCoordinator::RunStarted);
    coordinator.Run();
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(coordinator.CurrentPhase(), ScanCoordinator::Phase::Idle);
}

TEST(ScanCoordinator, TreeRunHandsOverRowsThenFinishes)
{
    TempFolder tree;
    TiffFixtures::WriteTiff(tree.File(QStringLiteral("a.tif")), {.pages = 2});
    TiffFixtures::WriteTiff(tree.File(QStringLiteral("sub/b.tif")), {.pages = 1});
    tree.File(QStringLiteral("z.txt"), "x");
    ScanCoordinator coordinator;
    QSignalSpy started(&coordinator, &ScanCoordinator::RunStarted);
    QSignalSpy rows(&coordinator, &ScanCoordinator::RowsFound);
    QSignalSpy finished(&coordinator, &ScanCoordinator::WalkFinished);
    // Giving the folder as tree/sub/.. checks that RunStarted reports the cleaned path,
    // tree.Path().
    coordinator.folder = tree.Path() + QStringLiteral("/sub/..");
    coordinator.Run();
    ASSERT_EQ(started.count(), 1);  // emitted before Run returns, with the cleaned absolute path
    EXPECT_EQ(started.at(0).at(0).toString(), tree.Path());
    // The walk runs off the calling thread, so the phase is Walking right after Run returns.
    EXPECT_EQ(coordinator.CurrentPhase(), ScanCoordinator::Phase::Walking);
    ASSERT_TRUE(finished.wait(5000));
    // Only a.tif and b.tif become rows, in that order; z.txt gives no row.
    EXPECT_EQ(Names(rows), QStringList({"a.tif", "b.tif"}));
    EXPECT_EQ(rows.last().at(1).toString(), QStringLiteral("z.txt"));  // the last file examined
    EXPECT_EQ(coordinator.CurrentPhase(), ScanCoordinator::Phase::Idle);
}

TEST(ScanCoordinator, KillDropsWhatHasNotArrived)
{
    TempFolder tree;
    for (int i = 0; i < 50; ++i)
        TiffFixtures::WriteTiff(tree.File(QStringLiteral("f%1.tif").arg(i)), {.pages = 1});
    ScanCoordinator coordinator;
    std::atomic<int> counted{0};
    // The counter wraps TiffPageCounter and counts its calls, so the test can tell when all 50
    // files have been examined.
    coordinator.SetScanOptions({0, [&](int dirFd, const char* name, const std::atomic<bool>& stop) {
                               const std::int32_t pages = TiffPageCounter::CountPagesAt(dirFd, name, &stop);
                               counted.fetch_add(1);
                               return pages;
                           }});
    QSignalSpy rows(&coordinator, &ScanCoordinator::RowsFound);
    QSignalSpy finished(&coordinator, &ScanCoordinator::WalkFinished);
    coordinator.folder = tree.Path();
    coordinator.Run();
    // Let the walk end and post everything, without delivering it: every file counted, and then
    // the scan's threads gone.
    QDeadlineTimer deadline(10000);
    // Both polls share one 10-second deadline.
    while (counted.load() < 50 && !deadline.hasExpired())
        QThread::msleep(5);
    while (ScanEngine::RunningThreads() > 0 && !deadline.hasExpired())
        QThread::msleep(5);
    // Kill comes after everything is posted but before the event loop delivers it. It reports
    // Walking and discards the queued rows and the finish.
    const ScanCoordinator::Stopped stopped = coordinator.Kill();
    EXPECT_EQ(stopped.phase, ScanCoordinator::Phase::Walking);
    EXPECT_EQ(stopped.lastExamined, QStringLiteral("f9.tif"));  // name order: f49 ... f9 last
    // qWait runs the event loop, which would deliver any posted RowsFound or WalkFinished; none
    // may arrive.
    QTest::qWait(100);
    EXPECT_EQ(rows.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(coordinator.Kill().phase, ScanCoordinator::Phase::Idle);  // nothing left to stop
}

// The save runs off-thread. SaveFinished carries Saved and an empty error, and the file then holds
// 500 rows.
TEST(ScanCoordinator, SaveRunsOffThreadAndReports)
{
    TempFolder folder;
    const QString file = folder.Path(QStringLiteral("varnta"));
    ResultsDatabase::CreateIfMissing(file);
    ScanCoordinator coordinator;
    QSignalSpy saved(&coordinator, &ScanCoordinator::SaveFinished);
    coordinator.RunSave(file, SomeRows(500));
    ASSERT_TRUE(saved.wait(5000));
    EXPECT_EQ(saved.at(0).at(0).value<ResultsDatabase::SaveResult>(), ResultsDatabase::SaveResult::Saved);
    EXPECT_EQ(saved.at(0).at(1).toString(), QString());
    EXPECT_EQ(StoredRows(file), 500);
}

// The file starts with 3 rows, and a 200000-row save is stopped after about 20 ms. The file must
// then hold all the old rows or all the new ones, never a mix, and the stopped save emits no
// SaveFinished.
TEST(ScanCoordinator, StoppedSaveLeavesOldOrNewRowsWhole)
{
    TempFolder folder;
    const QString file = folder.Path(QStringLiteral("varnta"));
    ResultsDatabase::CreateIfMissing(file);
    ASSERT_EQ(ResultsDatabase::Save(file, SomeRows(3)), ResultsDatabase::SaveResult::Saved);
    ScanCoordinator coordinator;
    QSignalSpy saved(&coordinator, &ScanCoordinator::SaveFinished);
    coordinator.RunSave(file, SomeRows(200000));
    QThread::msleep(20);
    EXPECT_EQ(coordinator.Kill().phase, ScanCoordinator::Phase::Saving);
    QTest::qWait(50);
    EXPECT_EQ(saved.count(), 0);
    const int stored = StoredRows(file);
    EXPECT_TRUE(stored == 3 || stored == 200000) << stored;
}

// Both loads wait behind the save, and the All load replaces the tiff load. Events: types tif,tiff
// from the rows being saved, then saved, then the single load of all 20000 new rows.
TEST(ScanCoordinator, LoadsAskedForDuringASaveWaitForItAndOnlyTheLastRuns)
{
    TempFolder folder;
    const QString file = MakeDatabase(folder, SomeRows(4, QStringLiteral("old")));
    ScanCoordinator coordinator;
    SaveAndLoadRecorder recorder(coordinator);
    coordinator.RunSave(file, SomeRows(20000, QStringLiteral("new")));
    coordinator.RunLoad(file, QStringLiteral("tiff"));
    coordinator.RunLoad(file, QStringLiteral("All"));
    EXPECT_EQ(coordinator.CurrentPhase(), ScanCoordinator::Phase::Saving);
    ASSERT_TRUE(QTest::qWaitFor([&] { return coordinator.CurrentPhase() == ScanCoordinator::Phase::Idle; }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(recorder.events, QStringList({"types tif,tiff", "saved", "loaded 20000 rows from new0.tif"}));
}

// The file holds repeated text, not a database. The save fails with SQLite's "file is not a
// database", and the load queued behind it never runs.
TEST(ScanCoordinator, ALoadWaitingForAFailedSaveIsDropped)
{
    TempFolder folder;
    const QString file = folder.File(QStringLiteral("varnta"), QByteArray("not a database\n").repeated(300));
    ScanCoordinator coordinator;
    SaveAndLoadRecorder recorder(coordinator);
    coordinator.RunSave(file, SomeRows(3));
    coordinator.RunLoad(file, QStringLiteral("All"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return coordinator.CurrentPhase() == ScanCoordinator::Phase::Idle; }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(recorder.events, QStringList({"types tif,tiff", "failed: file is not a database"}));
}

// The second load replaces the running one. Only the tiff load reports: 100000 of 200000 rows, the
// first being f1.tiff.
TEST(ScanCoordinator, ALoadReplacesALoadThatRuns)
{
    TempFolder folder;
    const QString file = MakeDatabase(folder, SomeRows(200000));
    ScanCoordinator coordinator;
    SaveAndLoadRecorder recorder(coordinator);
    coordinator.RunLoad(file, QStringLiteral("All"));
    coordinator.RunLoad(file, QStringLiteral("tiff"));
    EXPECT_EQ(coordinator.CurrentPhase(), ScanCoordinator::Phase::Loading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return coordinator.CurrentPhase() == ScanCoordinator::Phase::Idle; }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(recorder.events, QStringList({"loaded 100000 rows from f1.tiff"}));
}

// Another connection holds an exclusive transaction, so the load waits on the lock. Kill must
// return within a second, and the stopped load emits nothing.
TEST(ScanCoordinator, KillEndsALoadThatWaitsForALockedFile)
{
    TempFolder folder;
    const QString file = MakeDatabase(folder, SomeRows(3));
    auto other = SqliteDatabase::Open(file, SqliteDatabase::Mode::ReadWrite);
    ASSERT_TRUE(other && other->Execute("begin exclusive"));
    ScanCoordinator coordinator;
    SaveAndLoadRecorder recorder(coordinator);
    coordinator.RunLoad(file, QStringLiteral("All"));
    QThread::msleep(100);  // the load is now waiting for the lock, which lasts
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(coordinator.Kill().phase, ScanCoordinator::Phase::Loading);
    // The wait for the lock would last two seconds; a stop ends it at once.
    EXPECT_LT(timer.elapsed(), 1000);
    // The lock is freed only after the kill, and still no load event arrives.
    other.reset();
    QTest::qWait(50);
    EXPECT_TRUE(recorder.events.isEmpty());
}

TEST(ScanCoordinator, KillDoesNotWaitForAHungReadAndKeepsWhatCameBefore)
{
    TempFolder tree;
    // Zero-padded names f00 to f39 make name order match number order, and pages cycle 1, 2, 3, 4
    // by i % 4.
    for (int i = 0; i < 40; ++i)
        TiffFixtures::WriteTiff(tree.File(QStringLiteral("f%1.tif").arg(i, 2, 10, QLatin1Char('0'))), {.pages = 1 + i % 4});

    // The read of f10.tif hangs, stop or not, as one from a dead network drive does.
    struct Hang {
        std::mutex mutex;
        std::condition_variable changed;
        bool hanging = false;
        bool released = false;
    } hang;
    // The read of f10.tif is held until released or for 30 seconds whatever stop says; after that
    // every file is counted normally.
    const PageCounter count = [&hang](int dirFd, const char* name, const std::atomic<bool>& stop) {
        if (std::string_view(name) == "f10.tif") {
            std::unique_lock lock(hang.mutex);
            hang.hanging = true;
            hang.changed.notify_all();
            hang.changed.wait_for(lock, std::chrono::seconds(30), [&hang] { return hang.released; });
        }
        return TiffPageCounter::CountPagesAt(dirFd, name, &stop);
    };
    const int threadsBefore = ScanEngine::RunningThreads();
    ScanCoordinator coordinator;
    coordinator.SetScanOptions({1, count});  // one worker: the files before the hung one are all counted
    QSignalSpy rows(&coordinator, &ScanCoordinator::RowsFound);
    coordinator.folder = tree.Path();
    coordinator.Run();
    {
        std::unique_lock lock(hang.mutex);
        // Waits until the single worker is inside the held read.
        ASSERT_TRUE(hang.changed.wait_for(lock, std::chrono::seconds(30), [&hang] { return hang.hanging; }));
    }

    // Kill must return while the read is still held; the check inside the lock below confirms it.
    const ScanCoordinator::Stopped stopped = coordinator.Kill();
    {
        std::lock_guard lock(hang.mutex);
        EXPECT_FALSE(hang.released);  // Kill came back while the read still hung
        hang.released = true;
    }
    hang.changed.notify_all();
    EXPECT_EQ(stopped.phase, ScanCoordinator::Phase::Walking);
    // The rows delivered before the kill plus the rows Kill hands back must be f00 to f09, each
    // exactly once.
    QStringList names = Names(rows);
    QStringList pages;
    for (const ResultRow& row : stopped.rows) {
        names.append(row.name);
        pages.append(row.pagecount);
    }
    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected.append(QStringLiteral("f%1.tif").arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(names, expected);
    // By 1 + i % 4, f08 has 1 page and f09 has 2.
    EXPECT_EQ(pages.mid(pages.size() - 2), QStringList({"1", "2"}));  // f08 and f09
    EXPECT_EQ(stopped.lastExamined, QStringLiteral("f09.tif"));

    const int delivered = rows.count();
    // After the release, waits for the scan's threads to fall back to the earlier count, then
    // checks that no further rows were delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ScanEngine::RunningThreads() <= threadsBefore; }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(rows.count(), delivered);  // nothing of the stopped scan arrives
}

TEST(ScanCoordinator, KillDoesNotWaitForAHungSaveAndWhatFollowsWaitsForItsEnd)
{
    TempFolder folder;
    const QString file = MakeDatabase(folder, SomeRows(4, QStringLiteral("old")));
    // Installed before the coordinator exists, so the save's connection opens through the shim.
    HungJournal hang;
    ScanCoordinator coordinator;
    SaveAndLoadRecorder recorder(coordinator);
    coordinator.RunSave(file, SomeRows(1000, QStringLiteral("new")));
    // The save is now held at its journal open, before any change to the table.
    ASSERT_TRUE(hang.WaitUntilHung());

    EXPECT_EQ(coordinator.Kill().phase, ScanCoordinator::Phase::Saving);
    EXPECT_TRUE(hang.StillHung());  // Kill came back while the save was held up
    // A load asked for now starts once the stopped save has let go of the file.
    coordinator.RunLoad(file, QStringLiteral("All"));
    // Releasing lets the stopped save's connection finish; only then may the queued load open the
    // file.
    hang.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return coordinator.CurrentPhase() == ScanCoordinator::Phase::Idle; }, 10000));
    QTest::qWait(50);
    // Only the load reports. The stopped save emits nothing, and the file keeps the four old rows.
    EXPECT_EQ(recorder.events, QStringList({"loaded 4 rows from old0.tif"}));
    EXPECT_EQ(StoredRows(file), 4);
}

// A regular file given as the folder and a missing path are each reported through CannotOpen with
// the path and the strerror text for ENOTDIR and ENOENT. Neither starts a run.
TEST(ScanCoordinator, AFolderThatCannotBeOpenedIsReportedNotScanned)
{
    TempFolder folder;
    const QString file = folder.File(QStringLiteral("plain.tif"), "x");
    ScanCoordinator coordinator;
    QSignalSpy started(&coordinator, &ScanCoordinator::RunStarted);
    QSignalSpy cannot(&coordinator, &ScanCoordinator::CannotOpen);
    coordinator.folder = file;
    coordinator.Run();
    coordinator.RunSingleFolder(folder.Path(QStringLiteral("gone")));
    EXPECT_EQ(started.count(), 0);
    ASSERT_EQ(cannot.count(), 2);
    EXPECT_EQ(cannot.at(0).at(0).toString(), file);
    EXPECT_EQ(cannot.at(0).at(1).toString(), QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    EXPECT_EQ(cannot.at(1).at(0).toString(), folder.Path(QStringLiteral("gone")));
    EXPECT_EQ(cannot.at(1).at(1).toString(), QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_EQ(coordinator.CurrentPhase(), ScanCoordinator::Phase::Idle);
}
