// The main window: the results list with its address field, "Locate" button, "Include
// Subfolders" box, type filter menu and count text, and the handlers of the menu bar's items.
// It drives the scans, the results database and the filter; the work itself lives in the scan
// library.
#pragma once

#include "MainWindowLayout.h"
#include "ResultsModel.h"
#include "ScanCoordinator.h"
#include "TypeWords.h"

#include <QMainWindow>

class QAction;

class MainWindow : public QMainWindow, public MainWindowControls {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // The open main window, or a new one.
    static MainWindow* Instance();

    // The results list's rows and check boxes.
    ResultsModel* Model() const { return model_; }
    // Runs the scans, the saves and the reloads of the list, one at a time.
    ScanCoordinator* scanCoordinator = nullptr;
    // The types found by the last ReadList: the filter menu's items after "All".
    TypeWords words;

    // The selected row, or -1.
    int ListIndex() const;

    bool onListMouseDown(int x, int y, bool contextualClick);
    void onListDoubleClick();
    void onLocate();
    void onCheckMarksMenuOpen();
    void onCheckMarksChoice(const QString& text);
    void onFilterChange();

    QAction* HelpMenu() const;
    QAction* HelpAbout() const;
    QAction* HelpSeparator() const;
    QAction* HelpVisitWebsite() const;
    QAction* HelpSupport() const;
    QAction* FileMenu() const;
    QAction* FileQuit() const;
    QAction* FileExport() const;

    void onOpen();
    void onClose();
    bool onKeyDown(const QString& key);

    bool onHelpAbout();
    bool onHelpSupport();
    bool onFileExport();
    bool onHelpVisitWebsite();

    void ScanSingleFolder();
    void AddLine(const QString& type);
    // Refills the filter menu from the list as it stands. At the end of a scan the scan
    // coordinator collects the types instead, beside the save, and the menu is filled when they
    // arrive.
    void ReadList();
    // Hands the list to the scan coordinator, which collects its types for the filter menu and
    // then saves it.
    void SaveToDatabase();
    void AddWord(const QString& type);

    // Stops whatever the scan coordinator runs. A stopped scan leaves the rows of every file before
    // the point in walk order where it stopped, and a tree walk's title names the last file
    // examined before it. Locate begins here.
    void StopScan();

    // "Varenta - " and the operating system's name.
    static QString StartTitle();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class ScanKind { Tree, SingleFolder };

    void onScanStarted(const QString& absolutePath);
    void onCannotOpen(const QString& absolutePath, const QString& reason);
    void onRowsFound(const ResultRows& rows, const QString& lastExamined);
    void onWalkFinished();
    void onTypesFound(const TypeWords& found);
    void onSaveFinished(ResultsDatabase::SaveResult result, const QString& error);
    void onRowsLoaded(const ResultRows& rows);
    void ShowCount();
    void FillFilterMenu();
    void ApplyDesignColumnWidths();
    QAction* MenuItem(const char* name) const;

    ResultsModel* model_ = nullptr;
    ScanKind scanKind_ = ScanKind::Tree;
    bool opened_ = false;
    // The design column widths follow the list's width until the user drags a column edge; they
    // apply again when the window grows.
    bool columnsSizedByUser_ = false;
    bool applyingColumnWidths_ = false;
};
