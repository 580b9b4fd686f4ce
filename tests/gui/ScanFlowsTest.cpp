// Locate, the scans, the save, the filter and the list commands, driven through the main window
// as a user would, with the folder dialog answered in advance.
#include "App.h"
#include "DeepTree.h"
#include "Exceptions.h"
#include "AppPaths.h"
#include "MainWindow.h"
#include "ResultsDatabase.h"
#include "ScriptedDialogs.h"
#include "Sqlite.h"
#include "SystemInformation.h"
#include "TempFolder.h"
#include "TiffFixtures.h"
#include "TiffPageCounter.h"
#include "UrlCatcher.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>

// Each test starts from an empty results database in a fresh application folder and an empty scan
// folder. cleanup fails the test if the window asked for any dialog that the script had not
// prepared.
class ScanFlowsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempFolder> appFolder_;
    // The folder that scans read from; tests build their TIFF trees in it.
    std::unique_ptr<TempFolder> scans_;
    std::unique_ptr<ScopedDialogs> dialogs_;
    QPointer<MainWindow> window_;

    // The title a tree scan leaves when it ends. A single-folder scan leaves the title as it was.
    QString Finished() const { return MainWindow::StartTitle() + QStringLiteral(" - Finished"); }

    QStringList FilterItems() const
    {
        QStringList items;
        for (int i = 0; i < window_->filterMenu->count(); ++i)
            items.append(window_->filterMenu->itemText(i));
        return items;
    }

    // Reads one column of every list row as text: 1 is Name, 2 Count, 3 Path and 4 Type.
    QStringList Column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < window_->Model()->ListCount(); ++row)
            texts.append(window_->Model()->Cell(row, column));
        return texts;
    }

    // Reads the names stored in the preferences table in insertion order, through a read-only
    // connection of its own. A file that cannot be opened gives a single marker entry, so a
    // comparison with an empty list fails instead of passing.
    QStringList StoredNames() const
    {
        QStringList names;
        auto db = SqliteDatabase::Open(ResultsDatabase::ResultsFile(), SqliteDatabase::Mode::ReadOnly);
        if (!db)
            return {QStringLiteral("<no database>")};
        SqliteStatement select = db->Prepare("select name from preferences order by rowid");
        while (select.Step())
            names.append(select.ColumnText(0));
        return names;
    }

    // Sets the check box, queues one answer for the folder dialog, then clicks Locate.
    // std::nullopt stands for a cancelled dialog. The answer must be queued before the click,
    // which consumes it.
    void Locate(bool includeSubfolders, std::optional<QString> folder)
    {
        window_->includeSubfolders->setChecked(includeSubfolders);
        (*dialogs_)->folders.push_back(folder);
        QTest::mouseClick(window_->locateButton, Qt::LeftButton);
    }

    // Waits until the scan coordinator has nothing left to do and its last signals are delivered.
    bool WaitUntilIdle()
    {
        // Waits for up to 10 s. qWaitFor runs the event loop between checks, so the scan's queued
        // signals are delivered while it waits.
        return QTest::qWaitFor([&] { return window_->scanCoordinator->CurrentPhase() == ScanCoordinator::Phase::Idle; }, 10000);
    }

    // A small tree: three TIFF files of 1, 2 and 3 pages, a JPEG, a text file and a subfolder.
    void MakeSmallTree()
    {
        // The expected results are a.tif and b.TIF at the top and d.tiff in sub. c.jpg and
        // notes.txt are never listed.
        TiffFixtures::WriteTiff(scans_->File(QStringLiteral("a.tif")), {.pages = 1});
        TiffFixtures::WriteTiff(scans_->File(QStringLiteral("b.TIF")), {.pages = 2});
        scans_->File(QStringLiteral("c.jpg"), TiffFixtures::JpegBytes());
        scans_->File(QStringLiteral("notes.txt"), "hello");
        TiffFixtures::WriteTiff(scans_->File(QStringLiteral("sub/d.tiff")), {.pages = 3});
    }

    // The bytes of a TIFF file of two pages, written and read back beside the scanned folders;
    // empty when they cannot be read.
    QByteArray TwoPageTiff()
    {
        const QString sample = scans_->Path(QStringLiteral("sample.tif"));
        TiffFixtures::WriteTiff(sample, {.pages = 2});
        QFile in(sample);
        const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        in.close();
        // The sample is removed again, so it never shows up in a scan of the folder.
        QFile::remove(sample);
        return bytes;
    }

    // Enough files that a scan is still running when the test acts on it.
    void MakeLargeTree(int folders, int filesPerFolder)
    {
        // For example, 4 folders of 100 files give big/f000/scan0000.tif through
        // big/f003/scan0099.tif: the 400 files that several tests count on.
        const QByteArray bytes = TwoPageTiff();
        // QVERIFY returns from this helper only; the failure is still recorded against the test.
        QVERIFY(!bytes.isEmpty());
        for (int f = 0; f < folders; ++f)
            for (int i = 0; i < filesPerFolder; ++i)
                scans_->File(QStringLiteral("big/f%1/scan%2.tif").arg(f, 3, 10, QLatin1Char('0')).arg(i, 4, 10, QLatin1Char('0')), bytes);
    }

    // Picks a filter item as the user does: the menu reports a change of its chosen item when
    // there is one, and then the item as activated, even when it was chosen already.
    void Pick(const QString& item)
    {
        // findText gives -1 for an item that is not in the menu, which fails the check.
        const int index = window_->filterMenu->findText(item);
        QVERIFY(index >= 0);
        window_->filterMenu->setCurrentIndex(index);
        emit window_->filterMenu->activated(index);
    }

    // A scan of the small tree, to its end.
    void ScanSmallTree()
    {
        MakeSmallTree();
        Locate(true, scans_->Path());
        // Finished appears only once a tree scan ends; WaitUntilIdle then lets the save and its
        // signals finish.
        QVERIFY(QTest::qWaitFor([&] { return window_->windowTitle() == Finished(); }, 10000));
        QVERIFY(WaitUntilIdle());
    }

    // Folders big/f000, big/f001 ... of two-page TIFF files f000-0000.tif, f000-0001.tif ..., each
    // followed in name order by a text file of the same stem.
    void MakeMixedTree(int folders, int perFolder)
    {
        const QByteArray bytes = TwoPageTiff();
        QVERIFY(!bytes.isEmpty());
        for (int f = 0; f < folders; ++f) {
            for (int i = 0; i < perFolder; ++i) {
                const QString stem = MixedStem(f, i);
                // For example, f = 1 and i = 2 give big/f001/f001-0002.tif and
                // big/f001/f001-0002.txt.
                scans_->File(QStringLiteral("big/f%1/%2.tif").arg(f, 3, 10, QLatin1Char('0')).arg(stem), bytes);
                scans_->File(QStringLiteral("big/f%1/%2.txt").arg(f, 3, 10, QLatin1Char('0')).arg(stem), "notes");
            }
        }
    }

    static QString MixedStem(int folder, int file)
    {
        // The folder number is padded to 3 digits and the file number to 4: MixedStem(0, 12) is
        // f000-0012.
        return QStringLiteral("f%1-%2").arg(folder, 3, 10, QLatin1Char('0')).arg(file, 4, 10, QLatin1Char('0'));
    }

    // Counting that takes a while, so that a stop lands in the middle of the scan.
    void CountSlowly()
    {
        // Each call to the counter waits 1 ms before counting, so 1200 files keep the scan going
        // long enough for a stop to land in its middle. The stop flag is passed on so that a count
        // in progress can end early.
        window_->scanCoordinator->SetScanOptions({2, [](int dirFd, const char* name, const std::atomic<bool>& stop) {
                                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                              return TiffPageCounter::CountPagesAt(dirFd, name, &stop);
                                          }});
    }

    // After a stop: the list holds the TIFF files that the walk met before some point, with no
    // gap, and a tree scan's title names the last file examined before that point.
    void CheckStoppedAtAPoint(bool tree, int perFolder, const QString& titleBefore)
    {
        // Row r must be file r % perFolder of folder r / perFolder. With 400 per folder, row 401
        // is f001-0001.tif in big/f001. A skipped or reordered file breaks the match.
        const QStringList names = Column(1);
        const QStringList paths = Column(3);
        for (int row = 0; row < names.size(); ++row) {
            const int folder = row / perFolder;
            QCOMPARE(names[row], MixedStem(folder, row % perFolder) + QStringLiteral(".tif"));
            QCOMPARE(paths[row], scans_->Path(QStringLiteral("big/f%1").arg(folder, 3, 10, QLatin1Char('0'))));
        }
        const QString title = window_->windowTitle();
        // A single-folder scan, or a stop before any row arrived, leaves the title as it was
        // before Locate.
        if (!tree || names.isEmpty()) {
            QCOMPARE(title, titleBefore);
            return;
        }
        // The last row's file, or the text file that follows it in the walk.
        const QString stem = names.last().chopped(4);
        QVERIFY2(title == QStringLiteral("Processing Item: ") + stem + QStringLiteral(".tif") ||
                     title == QStringLiteral("Processing Item: ") + stem + QStringLiteral(".txt"),
                 qPrintable(title + QStringLiteral(" after ") + names.last()));
    }

    // The rows of a test that runs for both scans: the tree scan, and the single-folder scan.
    static void AddBothScanRows()
    {
        QTest::addColumn<bool>("includeSubfolders");
        QTest::newRow("tree") << true;
        QTest::newRow("single folder") << false;
    }

    // After a stop, the window stays as it was at the stop, with these rows and this title: nothing
    // of the stopped scan arrives later, it shows no count and no filter, and the stored results
    // are those from before it.
    void CheckNothingArrivesLater(int rows, const QString& title, const QStringList& stored)
    {
        // Waits 300 ms, so that anything the stopped scan still had queued would have arrived
        // before the checks.
        QTest::qWait(300);
        QCOMPARE(window_->Model()->ListCount(), rows);
        QCOMPARE(window_->windowTitle(), title);
        // A stopped scan shows no count and leaves the filter menu empty.
        QCOMPARE(window_->countText->text(), QString());
        QCOMPARE(window_->filterMenu->count(), 0);
        QCOMPARE(StoredNames(), stored);
    }

    // Runs `act` once, on the user-interface thread, right after the first batch of rows of the
    // running scan has reached the list: the scan is then running from the window's view.
    void OnFirstRows(std::function<void()> act)
    {
        // The connection is kept in a shared pointer captured by the slot, so the slot can
        // disconnect itself on its first call. Passing window_ as the context runs the slot on the
        // window's thread.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(window_->scanCoordinator, &ScanCoordinator::RowsFound, window_, [connection, act] {
            QObject::disconnect(*connection);
            act();
        });
    }

private slots:
    void init()
    {
        appFolder_ = std::make_unique<TempFolder>();
        scans_ = std::make_unique<TempFolder>();
        AppPaths::SetApplicationFolder(appFolder_->Path());
        ResultsDatabase::CreateIfMissing(ResultsDatabase::ResultsFile());
        dialogs_ = std::make_unique<ScopedDialogs>();
        // Instance returns the program's single main window; the previous test's cleanup deleted
        // the last one.
        window_ = MainWindow::Instance();
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }

    void cleanup()
    {
        // Checked before the window is deleted: any dialog the script did not expect fails the
        // test.
        QCOMPARE((*dialogs_)->unexpected, 0);
        delete window_.data();
        dialogs_.reset();
        AppPaths::SetApplicationFolder({});
        scans_.reset();
        appFolder_.reset();
    }

    void treeScanListsCountsAndSaves()
    {
        MakeSmallTree();
        Locate(true, scans_->Path());
        QVERIFY(QTest::qWaitFor([&] { return window_->windowTitle() == Finished(); }, 10000));
        QCOMPARE(window_->addressField->text(), scans_->Path());
        // Rows come in walk order: the top folder's files first, then those in sub.
        QCOMPARE(Column(1), QStringList({"a.tif", "b.TIF", "d.tiff"}));
        QCOMPARE(Column(2), QStringList({"1", "2", "3"}));
        QCOMPARE(Column(3), QStringList({scans_->Path(), scans_->Path(), scans_->Path(QStringLiteral("sub"))}));
        // Type keeps each extension's letter case as it was found.
        QCOMPARE(Column(4), QStringList({"tif", "TIF", "tiff"}));
        QCOMPARE(window_->countText->text(), QStringLiteral("3 file(s)"));
        // The menu holds All and one entry per type with letter case folded, so tif and TIF give a
        // single tif. No item is chosen.
        QCOMPARE(FilterItems(), QStringList({"All", "tif", "tiff"}));
        QCOMPARE(window_->filterMenu->currentIndex(), -1);
        QCOMPARE(StoredNames(), QStringList({"a.tif", "b.TIF", "d.tiff"}));
        // Rows arrive with their check marks cleared.
        for (int row = 0; row < 3; ++row)
            QVERIFY(!window_->Model()->CellCheck(row));
    }

    void treeScanWithoutTiffFilesEmptiesTheTable()
    {
        MakeSmallTree();
        Locate(true, scans_->Path());
        QVERIFY(QTest::qWaitFor([&] { return window_->windowTitle() == Finished(); }, 10000));
        TempFolder empty;
        empty.File(QStringLiteral("readme.txt"), "x");
        // The title is changed first, so that only the second scan can set Finished again.
        window_->setWindowTitle(QStringLiteral("before"));
        Locate(true, empty.Path());
        QVERIFY(QTest::qWaitFor([&] { return window_->windowTitle() == Finished(); }, 10000));
        // The second scan replaces the first scan's rows and stored names with none, and shows a
        // count of 0.
        QCOMPARE(window_->Model()->ListCount(), 0);
        QCOMPARE(window_->countText->text(), QStringLiteral("0 file(s)"));
        QCOMPARE(FilterItems(), QStringList({"All"}));
        QCOMPARE(StoredNames(), QStringList());
    }

    void singleFolderScanLeavesTheTitle()
    {
        MakeSmallTree();
        const QString title = window_->windowTitle();
        Locate(false, scans_->Path());
        // The title never changes in this scan, so the count text shows when the scan has ended.
        QVERIFY(QTest::qWaitFor([&] { return window_->countText->text() == QStringLiteral("2 file(s)"); }, 10000));
        QVERIFY(WaitUntilIdle());
        // Only the top folder is read, so sub/d.tiff is left out.
        QCOMPARE(Column(1), QStringList({"a.tif", "b.TIF"}));
        QCOMPARE(window_->addressField->text(), scans_->Path());
        QCOMPARE(FilterItems(), QStringList({"All", "tif"}));  // "tif" and "TIF" are one type
        QCOMPARE(StoredNames(), QStringList({"a.tif", "b.TIF"}));
        QCOMPARE(window_->windowTitle(), title);
    }

    // The test runs with the check box on and off; the cancelled dialog must leave the window the
    // same either way.
    void cancelledDialogChangesNothing_data()
    {
        AddBothScanRows();
    }

    void cancelledDialogChangesNothing()
    {
        QFETCH(bool, includeSubfolders);
        MakeSmallTree();
        Locate(true, scans_->Path());
        QVERIFY(QTest::qWaitFor([&] { return window_->windowTitle() == Finished(); }, 10000));
        // The dialog is cancelled after a finished scan; the list, count, address and title must
        // all stay.
        Locate(includeSubfolders, std::nullopt);
        QVERIFY(WaitUntilIdle());
        QCOMPARE(window_->Model()->ListCount(), 3);
        QCOMPARE(window_->countText->text(), QStringLiteral("3 file(s)"));
        QCOMPARE(window_->addressField->text(), scans_->Path());
        QCOMPARE(window_->windowTitle(), Finished());
    }

    void missingFolderChangesNothing()
    {
        // The chosen folder does not exist; the address stays empty and the title stays the start
        // title.
        Locate(true, scans_->Path(QStringLiteral("gone")));
        QVERIFY(WaitUntilIdle());
        QCOMPARE(window_->addressField->text(), QString());
        QCOMPARE(window_->windowTitle(), MainWindow::StartTitle());
    }

    void locateStopsARunningScan()
    {
        // 4 folders of 100 files, so the scan is still running when its first rows arrive.
        MakeLargeTree(4, 100);
        const QStringList before = StoredNames();
        int rowsAtStop = -1;
        QString titleAtStop;
        OnFirstRows([&] {
            // Runs inside the delivery of the first rows, on the window's thread.
            Locate(true, std::nullopt);  // stops the scan, then the dialog is cancelled
            rowsAtStop = window_->Model()->ListCount();
            titleAtStop = window_->windowTitle();
        });
        Locate(true, scans_->Path());
        // rowsAtStop stays -1 until the first batch arrives and the stop has run.
        QVERIFY(QTest::qWaitFor([&] { return rowsAtStop >= 0; }, 10000));
        QVERIFY(rowsAtStop > 0);
        // While the scan runs, the title names the file being examined, such as one of the
        // scan0000.tif files.
        QVERIFY(titleAtStop.startsWith(QStringLiteral("Processing Item: scan")));
        // The list and title stay as they were at the stop, and the stored names stay those from
        // before the scan.
        CheckNothingArrivesLater(rowsAtStop, titleAtStop, before);
    }

    // Two scan kinds times three moments give six rows.
    void stopLeavesTheRowsBeforeAPointAndNamesItsLastFile_data()
    {
        QTest::addColumn<bool>("tree");
        QTest::addColumn<QString>("moment");
        for (const bool tree : {true, false}) {
            for (const char* moment : {"at the first rows", "at once", "after 40 ms"})
                QTest::addRow("%s, %s", tree ? "tree" : "single folder", moment) << tree << QString::fromLatin1(moment);
        }
    }

    void stopLeavesTheRowsBeforeAPointAndNamesItsLastFile()
    {
        QFETCH(bool, tree);
        QFETCH(QString, moment);
        // 3 folders of 400 pairs: 1200 TIFF files and 1200 text files.
        constexpr int kPerFolder = 400;
        MakeMixedTree(3, kPerFolder);
        CountSlowly();
        const QStringList storedBefore = StoredNames();
        const QString titleBefore = window_->windowTitle();
        bool stopped = false;
        const auto stop = [&] {
            Locate(true, std::nullopt);  // stops the scan; the dialog is cancelled
            stopped = true;
        };
        // "at the first rows" stops inside the first RowsFound delivery, "at once" stops right
        // after the click before the event loop turns, and "after 40 ms" stops from a timer.
        if (moment == QStringLiteral("at the first rows"))
            OnFirstRows(stop);
        // The single-folder scan reads big/f000 only: 400 TIFF files.
        Locate(tree, scans_->Path(tree ? QStringLiteral("big") : QStringLiteral("big/f000")));
        if (moment == QStringLiteral("at once"))
            stop();
        else if (moment == QStringLiteral("after 40 ms"))
            QTimer::singleShot(40, window_, stop);
        QVERIFY(QTest::qWaitFor([&] { return stopped; }, 10000));
        // The check comes straight after the wait with no further wait, so the coordinator must
        // already be idle once the stopping Locate has returned.
        QVERIFY(window_->scanCoordinator->CurrentPhase() == ScanCoordinator::Phase::Idle);
        if (moment == QStringLiteral("at the first rows"))
            QVERIFY(window_->Model()->ListCount() > 0);
        // Whatever moment the stop came, the list must end at a point in walk order with no gap.
        CheckStoppedAtAPoint(tree, kPerFolder, titleBefore);

        CheckNothingArrivesLater(window_->Model()->ListCount(), window_->windowTitle(), storedBefore);
    }

    // ENOTDIR is for a file chosen as the folder; ENOENT is for a name that has nothing behind it.
    void unopenableChosenFolderChangesNothing_data()
    {
        QTest::addColumn<bool>("includeSubfolders");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("error");
        QTest::newRow("tree, a file") << true << QStringLiteral("a.tif") << ENOTDIR;
        QTest::newRow("single folder, a file") << false << QStringLiteral("a.tif") << ENOTDIR;
        QTest::newRow("single folder, gone after choosing") << false << QStringLiteral("gone") << ENOENT;
    }

    void unopenableChosenFolderChangesNothing()
    {
        QFETCH(bool, includeSubfolders);
        QFETCH(QString, chosen);
        QFETCH(int, error);
        MakeSmallTree();
        Locate(true, scans_->Path());
        QVERIFY(QTest::qWaitFor([&] { return window_->windowTitle() == Finished(); }, 10000));
        QVERIFY(WaitUntilIdle());
        const QStringList names = Column(1);
        const QString address = window_->addressField->text();
        const QString count = window_->countText->text();
        const QStringList items = FilterItems();
        // Everything the first scan left is recorded, so that the failed Locate can be checked to
        // change none of it.
        const QStringList stored = StoredNames();

        const QString path = scans_->Path(chosen);
        Locate(includeSubfolders, path);
        QVERIFY(WaitUntilIdle());
        // The short wait lets any late signal of the failed attempt arrive before the checks.
        QTest::qWait(50);
        // Exactly one message is shown. It quotes the path and the system's text for the error,
        // which strerror returns in the local encoding.
        QCOMPARE((*dialogs_)->messages, QStringList({QStringLiteral("The folder \"%1\" could not be opened: %2")
                                                          .arg(path, QString::fromLocal8Bit(std::strerror(error)))}));
        QCOMPARE(Column(1), names);
        QCOMPARE(window_->addressField->text(), address);
        QCOMPARE(window_->countText->text(), count);
        QCOMPARE(FilterItems(), items);
        QCOMPARE(StoredNames(), stored);
        // The title stays Finished from the first scan.
        QCOMPARE(window_->windowTitle(), Finished());
    }

    void singleFolderScanAfterAStoppedTreeScanStartsFromAnEmptyList()
    {
        MakeLargeTree(4, 100);
        TempFolder other;
        TiffFixtures::WriteTiff(other.File(QStringLiteral("x.tif")), {.pages = 4});
        // A single-folder Locate inside the first batch of the tree scan stops that scan and
        // starts the new one.
        OnFirstRows([&] { Locate(false, other.Path()); });
        Locate(true, scans_->Path());
        QVERIFY(QTest::qWaitFor([&] { return window_->countText->text() == QStringLiteral("1 file(s)"); }, 10000));
        QVERIFY(WaitUntilIdle());
        // The extra wait gives any leftover rows of the stopped scan a chance to arrive and break
        // the check.
        QTest::qWait(100);
        // Only the new scan's file is left: none of the stopped tree scan's rows remain.
        QCOMPARE(Column(1), QStringList({"x.tif"}));
        QCOMPARE(Column(2), QStringList({"4"}));
        QCOMPARE(StoredNames(), QStringList({"x.tif"}));
    }

    void secondTreeScanReplacesAStoppedOne()
    {
        MakeLargeTree(4, 100);
        TempFolder other;
        TiffFixtures::WriteTiff(other.File(QStringLiteral("y.tiff")), {.pages = 7});
        // A second tree Locate inside the first batch stops the first scan; only its single file
        // remains.
        OnFirstRows([&] { Locate(true, other.Path()); });
        Locate(true, scans_->Path());
        QVERIFY(QTest::qWaitFor([&] { return window_->windowTitle() == Finished(); }, 10000));
        QTest::qWait(100);
        QCOMPARE(Column(1), QStringList({"y.tiff"}));
        QCOMPARE(window_->countText->text(), QStringLiteral("1 file(s)"));
        QCOMPARE(StoredNames(), QStringList({"y.tiff"}));
    }

    void listCommandsRunDuringAScan()
    {
        MakeLargeTree(4, 100);
        int checkedAtFirstBatch = -1;
        OnFirstRows([&] {
            // Select All checks only the rows that are in the list at that moment.
            window_->onCheckMarksChoice(QStringLiteral("Select All"));
            checkedAtFirstBatch = window_->Model()->ListCount();
        });
        Locate(true, scans_->Path());
        // Up to 20 s for the 400 files.
        QVERIFY(QTest::qWaitFor([&] { return window_->windowTitle() == Finished(); }, 20000));
        QCOMPARE(window_->Model()->ListCount(), 400);
        QCOMPARE(window_->countText->text(), QStringLiteral("400 file(s)"));
        QCOMPARE(StoredNames().size(), 400);
        // Rows present at the command are checked; rows added after it start unchecked.
        QVERIFY(checkedAtFirstBatch > 0);
        for (int row = 0; row < 400; ++row)
            QCOMPARE(window_->Model()->CellCheck(row), row < checkedAtFirstBatch);
    }

    void filterReloadsFromTheDatabase()
    {
        ScanSmallTree();
        // This check mark is lost on reload, because the rows are read back from the database.
        window_->Model()->SetCellCheck(0, true);
        Pick(QStringLiteral("tiff"));
        // QTRY is used because the reload arrives through the event loop.
        QTRY_COMPARE(Column(1), QStringList({"d.tiff"}));
        Pick(QStringLiteral("tif"));
        // The tif filter matches both a.tif and b.TIF.
        QTRY_COMPARE(Column(1), QStringList({"a.tif", "b.TIF"}));  // letter case ignored
        QVERIFY(!window_->Model()->CellCheck(0));
        Pick(QStringLiteral("All"));
        QTRY_COMPARE(Column(1), QStringList({"a.tif", "b.TIF", "d.tiff"}));
        // The reload leaves the count text, the menu, the address and the title alone.
        QCOMPARE(window_->countText->text(), QStringLiteral("3 file(s)"));
        QCOMPARE(FilterItems(), QStringList({"All", "tif", "tiff"}));
        QCOMPARE(window_->addressField->text(), scans_->Path());
        QCOMPARE(window_->windowTitle(), Finished());
    }

    void pickingTheChosenItemAgainChangesNothing()
    {
        ScanSmallTree();
        // Counts model resets: each reload resets the model once.
        QSignalSpy resets(window_->Model(), &QAbstractItemModel::modelReset);
        Pick(QStringLiteral("tif"));  // the refill chose nothing: the first pick is a change
        QTRY_COMPARE(Column(1), QStringList({"a.tif", "b.TIF"}));
        window_->Model()->SetCellCheck(1, true);
        Pick(QStringLiteral("tif"));
        QVERIFY(WaitUntilIdle());
        QTest::qWait(50);
        // Only the first pick reloaded. The second found tif already chosen, so the check mark on
        // row 1 survives.
        QCOMPARE(resets.count(), 1);
        QVERIFY(window_->Model()->CellCheck(1));
    }

    void refillingTheMenuDoesNotReload()
    {
        ScanSmallTree();
        Pick(QStringLiteral("tiff"));
        QTRY_COMPARE(Column(1), QStringList({"d.tiff"}));
        window_->Model()->SetCellCheck(0, true);
        QSignalSpy resets(window_->Model(), &QAbstractItemModel::modelReset);
        // ReadList refills the menu from the rows now in the list. With only d.tiff listed, it
        // holds All and tiff, and no item is chosen.
        window_->ReadList();
        QCOMPARE(FilterItems(), QStringList({"All", "tiff"}));
        QCOMPARE(window_->filterMenu->currentIndex(), -1);
        // A reload with the empty text finds nothing and changes nothing either.
        window_->onFilterChange();
        QVERIFY(WaitUntilIdle());
        QTest::qWait(50);
        // Neither the refill nor the empty reload reset the model, so the check mark survives.
        QCOMPARE(resets.count(), 0);
        QVERIFY(window_->Model()->CellCheck(0));
    }

    // While a scan walks the filter menu is greyed: a stray pick can neither end the scan nor mix
    // a reloaded list into it. The list's own commands and the menus stay at hand.
    void filterMenuIsGreyedWhileATreeScanRuns()
    {
        // The small tree scan fills the menu first, so the Down key below has an item it could
        // move to.
        ScanSmallTree();
        MakeLargeTree(4, 100);
        bool greyed = false;
        bool othersAtHand = false;
        OnFirstRows([&] {
            greyed = !window_->filterMenu->isEnabled();
            othersAtHand = window_->resultsList->isEnabled() && window_->FileExport()->isEnabled() &&
                           window_->locateButton->isEnabled();
            // The Down key is sent while the menu is greyed and must change nothing.
            QTest::keyClick(window_->filterMenu, Qt::Key_Down);  // a pick as a user makes it
        });
        Locate(true, scans_->Path(QStringLiteral("big")));
        QVERIFY(WaitUntilIdle());
        QCOMPARE(window_->windowTitle(), Finished());
        QCOMPARE(window_->Model()->ListCount(), 400);
        QCOMPARE(window_->countText->text(), QStringLiteral("400 file(s)"));
        QCOMPARE(StoredNames().size(), 400);
        QVERIFY(greyed);
        QVERIFY(othersAtHand);
        // Once the scan ends, the menu is enabled again and refilled from the new types, with no
        // item chosen.
        QVERIFY(window_->filterMenu->isEnabled());
        QCOMPARE(FilterItems(), QStringList({"All", "tif"}));
        QCOMPARE(window_->filterMenu->currentIndex(), -1);
    }

    void filterMenuComesBackWhenTheScanEnds_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("tree");
        QTest::newRow("tree scan finished") << "finished" << true;
        QTest::newRow("single-folder scan finished") << "finished" << false;
        QTest::newRow("stopped with Locate") << "stopped" << true;
        QTest::newRow("ended by an error") << "error" << true;
    }

    void filterMenuComesBackWhenTheScanEnds()
    {
        QFETCH(QString, end);
        QFETCH(bool, tree);
        MakeLargeTree(4, 100);
        // The error comes once the first rows are in: the 51st file cannot be counted.
        auto firstRowsIn = std::make_shared<std::atomic<bool>>(false);
        if (end == QStringLiteral("error")) {
            window_->scanCoordinator->SetScanOptions(
                {2, [firstRowsIn](int dirFd, const char* name, const std::atomic<bool>& stop) {
                     // Only scan0050.tif waits until the first rows are in, or a stop comes, and
                     // then throws. Every other file is counted as usual. The file exists in both
                     // the tree scan and the big/f000 scan.
                     if (std::strcmp(name, "scan0050.tif") == 0) {
                         while (!*firstRowsIn && !stop)
                             std::this_thread::sleep_for(std::chrono::milliseconds(1));
                         throw NilObjectException("no item");
                     }
                     return TiffPageCounter::CountPagesAt(dirFd, name, &stop);
                 }});
        }
        bool greyed = false;
        OnFirstRows([&] {
            greyed = !window_->filterMenu->isEnabled();
            *firstRowsIn = true;
            if (end == QStringLiteral("stopped"))
                Locate(true, std::nullopt);
        });
        Locate(tree, scans_->Path(tree ? QStringLiteral("big") : QStringLiteral("big/f000")));
        QVERIFY(WaitUntilIdle());
        QVERIFY(greyed);
        // Only a finished tree scan sets Finished. A single-folder scan keeps the title, and
        // neither a stop nor an error sets it.
        QCOMPARE(window_->windowTitle() == Finished(), end == QStringLiteral("finished") && tree);
        QVERIFY(window_->filterMenu->isEnabled());
        // The error ends the scan with no message box, and the application keeps running.
        QVERIFY((*dialogs_)->messages.isEmpty());
        QVERIFY(!App::Instance()->IsEnding());
    }

    void filterPickDuringTheSaveReadsTheRowsJustSaved()
    {
        ScanSmallTree();
        TempFolder other;
        // 300 files, x000.tif to x299.tif, so the save is still running when the menu is refilled.
        for (int i = 0; i < 300; ++i)
            TiffFixtures::WriteTiff(other.File(QStringLiteral("x%1.tif").arg(i, 3, 10, QLatin1Char('0'))), {.pages = 1});
        // As soon as the menu is refilled, while the save still runs.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(window_->scanCoordinator, &ScanCoordinator::TypesFound, window_, [this, connection] {
            QObject::disconnect(*connection);
            // TypesFound comes while the coordinator is in its saving phase, and the menu is
            // already enabled.
            QCOMPARE(window_->scanCoordinator->CurrentPhase(), ScanCoordinator::Phase::Saving);
            QVERIFY(window_->filterMenu->isEnabled());
            Pick(QStringLiteral("All"));
        });
        Locate(true, other.Path());
        QVERIFY(QTest::qWaitFor([&] { return window_->windowTitle() == Finished(); }, 10000));
        QVERIFY(WaitUntilIdle());
        QCOMPARE(window_->Model()->ListCount(), 300);
        // The pick read back all 300 rows, with x000.tif first.
        QCOMPARE(Column(1).first(), QStringLiteral("x000.tif"));
        QCOMPARE(window_->countText->text(), QStringLiteral("300 file(s)"));
        QCOMPARE(StoredNames().size(), 300);
    }

    void reloadFromALockedFileLeavesTheWindowRunning()
    {
        ScanSmallTree();
        // A second connection takes an exclusive lock on the results file.
        auto other = SqliteDatabase::Open(ResultsDatabase::ResultsFile(), SqliteDatabase::Mode::ReadWrite);
        QVERIFY(other && other->Execute("begin exclusive"));
        // The lock goes when this thread's event loop gets here: only if the reload does not
        // hold the window while it waits.
        QTimer::singleShot(300, window_, [&other] { other.reset(); });
        Pick(QStringLiteral("tiff"));
        // Up to 10 s: the reload must succeed after the lock is released at 300 ms.
        QTRY_COMPARE_WITH_TIMEOUT(Column(1), QStringList({"d.tiff"}), 10000);
    }

    void failedSaveSaysWhyAndKeepsTheList_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("includeSubfolders");
        QTest::addColumn<QString>("message");
        // Each expected message is this prefix followed by the database library's own error text.
        const QString prefix = QStringLiteral("The results could not be saved: ");
        QTest::newRow("corrupt file") << "corrupt" << true << prefix + "file is not a database";
        QTest::newRow("corrupt file, single folder") << "corrupt" << false << prefix + "file is not a database";
        QTest::newRow("folder in the file's place") << "folder" << true << prefix + "unable to open database file";
        QTest::newRow("file without the table") << "no table" << true << prefix + "no such table: preferences";
        QTest::newRow("locked by another connection") << "locked" << true << prefix + "database is locked";
    }

    void failedSaveSaysWhyAndKeepsTheList()
    {
        QFETCH(QString, fault);
        QFETCH(bool, includeSubfolders);
        QFETCH(QString, message);
        // Tests run as root, where file permissions do not stop a write: these faults do.
        const QString file = ResultsDatabase::ResultsFile();
        std::optional<SqliteDatabase> locker;
        // Removes the database that init created, so that each fault starts with no file.
        QVERIFY(QFile::remove(file));
        if (fault == QStringLiteral("corrupt"))
            appFolder_->File(QStringLiteral("varnta"), QByteArray("not a database\n").repeated(300));
        else if (fault == QStringLiteral("folder"))
            appFolder_->Folder(QStringLiteral("varnta"));
        else if (fault == QStringLiteral("no table"))
            appFolder_->File(QStringLiteral("varnta"));
        else {
            ResultsDatabase::CreateIfMissing(file);
            locker = SqliteDatabase::Open(file, SqliteDatabase::Mode::ReadWrite);
            // The optional keeps the connection, and its exclusive lock, alive until the test
            // returns.
            QVERIFY(locker && locker->Execute("begin exclusive"));
        }
        MakeSmallTree();
        Locate(includeSubfolders, scans_->Path());
        // The wait ends once the save's message has arrived.
        QVERIFY(QTest::qWaitFor([&] { return !(*dialogs_)->messages.isEmpty(); }, 10000));
        QVERIFY(WaitUntilIdle());
        QTest::qWait(50);
        // Exactly one message is shown, and the rows that were scanned stay in the list.
        QCOMPARE((*dialogs_)->messages, QStringList({message}));
        const QStringList scanned = includeSubfolders ? QStringList({"a.tif", "b.TIF", "d.tiff"})
                                                      : QStringList({"a.tif", "b.TIF"});
        QCOMPARE(Column(1), scanned);
        QCOMPARE(window_->countText->text(), QStringLiteral("%1 file(s)").arg(scanned.size()));
        // Only a tree scan sets Finished, even when its save fails.
        if (includeSubfolders)
            QCOMPARE(window_->windowTitle(), Finished());
    }

    void doubleClickOpensFilesWhoseNamesAreNotUtf8_data()
    {
        AddBothScanRows();
    }

    void doubleClickOpensFilesWhoseNamesAreNotUtf8()
    {
        QFETCH(bool, includeSubfolders);
        // Latin-1 names, as old shares hold them: "café.tif", and "résumé.tif" in "dépôt".
        const QByteArray root = QFile::encodeName(scans_->Path());
        const QByteArray cafe = root + "/caf\xe9.tif";
        const QByteArray resume = root + "/d\xe9p\xf4t/r\xe9sum\xe9.tif";
        // Creates the folder from raw bytes, with no QString encoding in between.
        QCOMPARE(::mkdir((root + "/d\xe9p\xf4t").constData(), 0700), 0);
        for (const QByteArray& path : {cafe, resume}) {
            QFile out;
            // Creates the file from raw bytes; O_EXCL fails if the name is already taken. QFile
            // takes over the descriptor and closes it.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0 && out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            QVERIFY(out.write(TiffFixtures::BuildClassic({{}})) > 0);
        }
        TiffFixtures::WriteTiff(scans_->File(QStringLiteral("plain.tif")), {.pages = 1});
        Locate(includeSubfolders, scans_->Path());
        QVERIFY(QTest::qWaitFor([&] { return !window_->countText->text().isEmpty(); }, 10000));
        QVERIFY(WaitUntilIdle());

        // The list, and the results database, keep the text as it is shown.
        const QString shownCafe = QString::fromUtf8("caf\xe9.tif");
        // The expected text is what QString::fromUtf8 makes of the same bytes.
        QStringList shown = {shownCafe, QString::fromUtf8("r\xe9sum\xe9.tif"), "plain.tif"};
        QList<QByteArray> opened = {cafe, resume, root + "/plain.tif"};
        // A single-folder scan never enters the subfolder, so the second file is left out.
        if (!includeSubfolders) {
            shown.removeAt(1);
            opened.removeAt(1);
        }
        QCOMPARE(Column(1), shown);
        QCOMPARE(StoredNames(), shown);

        UrlCatcher catcher;
        for (int row = 0; row < shown.size(); ++row) {
            window_->resultsList->selectRow(row);
            // Each row is opened in turn; each must add one URL and no message.
            window_->onListDoubleClick();
        }
        QCOMPARE((*dialogs_)->messages, QStringList());
        QCOMPARE(catcher.opened.size(), shown.size());
        for (int row = 0; row < shown.size(); ++row) {
            // The address handed to the desktop names the very bytes of the file.
            const QByteArray path = QByteArray::fromPercentEncoding(catcher.opened[row].path(QUrl::FullyEncoded).toLatin1());
            QCOMPARE(path, opened[row]);
        }
        // A plain ASCII name gives the same URL as QUrl::fromLocalFile.
        QCOMPARE(catcher.opened.last(), QUrl::fromLocalFile(scans_->Path(QStringLiteral("plain.tif"))));
    }

    void checkMarksMenuCommands()
    {
        MakeSmallTree();
        Locate(true, scans_->Path());
        QVERIFY(QTest::qWaitFor([&] { return window_->windowTitle() == Finished(); }, 10000));
        QStringList texts;
        for (QAction* item : window_->checkMarksMenu->actions())
            texts.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        QCOMPARE(texts, QStringList({"Select All", "Unselect All", "-", "Invert Selection"}));

        // The selected row is not touched by the check-mark commands; ListIndex is still 1 at the
        // end.
        window_->resultsList->selectRow(1);
        const auto checks = [&] {
            QList<bool> result;
            for (int row = 0; row < window_->Model()->ListCount(); ++row)
                result.append(window_->Model()->CellCheck(row));
            return result;
        };
        const auto choose = [&](const QString& text) {
            for (QAction* item : window_->checkMarksMenu->actions())
                if (item->text() == text)
                    item->trigger();
        };
        window_->Model()->SetCellCheck(0, true);
        choose(QStringLiteral("Invert Selection"));
        // Invert flips each row: {true, false, false} becomes {false, true, true}.
        QCOMPARE(checks(), QList<bool>({false, true, true}));
        choose(QStringLiteral("Select All"));
        QCOMPARE(checks(), QList<bool>({true, true, true}));
        choose(QStringLiteral("Invert Selection"));
        QCOMPARE(checks(), QList<bool>({false, false, false}));
        window_->onCheckMarksChoice(QStringLiteral("select all"));  // letter case ignored
        QCOMPARE(checks(), QList<bool>({true, true, true}));
        choose(QStringLiteral("Unselect All"));
        QCOMPARE(checks(), QList<bool>({false, false, false}));
        // A command the menu does not know leaves every mark as it was.
        window_->onCheckMarksChoice(QStringLiteral("Something Else"));
        QCOMPARE(checks(), QList<bool>({false, false, false}));
        QCOMPARE(window_->ListIndex(), 1);
        // onListMouseDown reports the click as unhandled, returning false.
        QVERIFY(!window_->onListMouseDown(5, 5, false));
    }

    void doubleClickOpensTheFile()
    {
        MakeSmallTree();
        Locate(true, scans_->Path());
        QVERIFY(QTest::qWaitFor([&] { return window_->windowTitle() == Finished(); }, 10000));
        UrlCatcher catcher;
        // Row 2 is sub/d.tiff, which still exists and is opened.
        window_->resultsList->selectRow(2);
        window_->onListDoubleClick();
        // a.tif is removed after the scan, so row 0 names a file that is gone.
        QFile::remove(scans_->Path(QStringLiteral("a.tif")));
        window_->resultsList->selectRow(0);
        window_->onListDoubleClick();
        // Only d.tiff was opened; the missing a.tif gave the message instead.
        QCOMPARE(catcher.opened, QList<QUrl>({QUrl::fromLocalFile(scans_->Path(QStringLiteral("sub/d.tiff")))}));
        QCOMPARE((*dialogs_)->messages, QStringList({"File not found"}));
    }

    // A file whose path is longer than any one call takes is found, and opened, all the same;
    // "File not found" is for a file that is gone.
    void doubleClickOpensAFileDeeperThanAnyPath()
    {
        const QByteArray tiff = TwoPageTiff();
        QVERIFY(!tiff.isEmpty());
        const QString top = scans_->Folder(QStringLiteral("top"));
        // DeepTree builds DeepTree::kLevels nested "d" folders under top, with bottom.tif at the
        // bottom.
        const DeepTree tree(top, tiff);
        Locate(true, top);
        QVERIFY(QTest::qWaitFor([&] { return window_->windowTitle() == Finished(); }, 20000));
        QVERIFY(WaitUntilIdle());
        QCOMPARE(Column(1), QStringList({"bottom.tif"}));
        // The expected folder is top followed by "/d" repeated kLevels times.
        const QString folder = top + QString(QStringLiteral("/d")).repeated(DeepTree::kLevels);
        QVERIFY(window_->Model()->Cell(0, 3) == folder);  // too long to print
        // The path is longer than 4096 characters.
        QVERIFY(folder.size() > 4096);

        UrlCatcher catcher;
        window_->resultsList->selectRow(0);
        window_->onListDoubleClick();
        QCOMPARE((*dialogs_)->messages, QStringList());
        QCOMPARE(catcher.opened.size(), 1);
        QVERIFY(catcher.opened[0] == QUrl::fromLocalFile(folder + QStringLiteral("/bottom.tif")));

        // Replaces the list with a row that names a file that does not exist in the same deep
        // folder.
        window_->Model()->ReplaceRows({{"gone.tif", "1", folder, "tif"}});
        window_->resultsList->selectRow(0);
        window_->onListDoubleClick();
        QCOMPARE((*dialogs_)->messages, QStringList({"File not found"}));
        // The missing file adds no URL; the count stays at the one from the first open.
        QCOMPARE(catcher.opened.size(), 1);
    }

    void scanFailureEndsTheScanThroughThePolicy()
    {
        MakeSmallTree();
        Locate(true, scans_->Path());
        QVERIFY(QTest::qWaitFor([&] { return window_->windowTitle() == Finished(); }, 10000));
        // Failed is emitted by hand after the scan has ended. The window must show no message,
        // must not end the application, and must keep the 3 rows.
        emit window_->scanCoordinator->Failed(std::make_exception_ptr(NilObjectException("no item")));
        QVERIFY((*dialogs_)->messages.isEmpty());
        QVERIFY(!App::Instance()->IsEnding());
        QCOMPARE(window_->Model()->ListCount(), 3);
    }

    void doubleClickWithoutSelectionDoesNothing()
    {
        // Reached through the event loop, as a real double-click is: the failed row access ends
        // the handler silently and the application runs on.
        QMetaObject::invokeMethod(window_, [this] { window_->onListDoubleClick(); }, Qt::QueuedConnection);
        // The wait lets the queued call run before the checks.
        QTest::qWait(50);
        QVERIFY((*dialogs_)->messages.isEmpty());
        QVERIFY(!App::Instance()->IsEnding());
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    ScanFlowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScanFlowsTest.moc"
