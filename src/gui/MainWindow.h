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

    bool Listbox1_MouseDown(int x, int y, bool contextualClick);
    void Listbox1_DoubleClick();
    void PushButton2_Action();
    void ContextualMenu1_Open();
    void ContextualMenu1_Action(const QString& text);
    void PopupMenu1_Change();

    QAction* HelpMenu() const;
    QAction* HelpAbout() const;
    QAction* UntitledSeparator() const;
    QAction* HelpVisitWebsite() const;
    QAction* HelpSupport() const;
    QAction* FileMenu() const;
    QAction* FileQuit() const;
    QAction* FileExport() const;

    void Event_Open();
    void Event_Close();
    bool Event_KeyDown(const QString& key);

    bool _HelpAbout_Action();
    bool _HelpSupport_Action();
    bool _FileExport_Action();
    bool _HelpVisitWebsite_Action();

    void Singlefolder();
    void AddLine(const QString& type);
    // Refills the filter menu from the list as it stands. At the end of a scan the scan
    // coordinator collects the types instead, beside the save, and the menu is filled when they
    // arrive.
    void ReadList();
    // Hands the list to the scan coordinator, which collects its types for the filter menu and
    // then saves it.
    void savetodb();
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

    void Class1_RunStarted(const QString& absolutePath);
    void Class1_CannotOpen(const QString& absolutePath, const QString& reason);
    void Class1_RowsFound(const ResultRows& rows, const QString& lastExamined);
    void Class1_WalkFinished();
    void Class1_TypesFound(const TypeWords& found);
    void Class1_SaveFinished(ResultsDatabase::SaveResult result, const QString& error);
    void Class1_RowsLoaded(const ResultRows& rows);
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
