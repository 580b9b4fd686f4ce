/*
 * The main window owns the results model and a ScanCoordinator. Locate stops any scan, asks for a
 * folder and starts either a tree run or a single-folder run. The coordinator's signals then clear
 * the list, append the rows found, save them to the results database and fill the filter menu with
 * the types found. Picking a filter reloads rows from the database through the coordinator. Menu
 * items are looked up by name on the shared AppMenuBar, and a Failed signal hands its exception to
 * the application's failure policy.
 */
#include "MainWindow.h"

#include "About.h"
#include "App.h"
#include "AppMenuBar.h"
#include "CloseKeys.h"
#include "DialogService.h"
#include "Exceptions.h"
#include "Exporter.h"
#include "Keyboard.h"
#include "ResultsDatabase.h"
#include "RowFile.h"
#include "SupportWindow.h"
#include "SystemInformation.h"
#include "TextRules.h"
#include "Windows.h"
#include "varenta_config.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTableView>
#include <QUrl>

MainWindow::MainWindow()
{
    setObjectName(QStringLiteral("MainWindow"));
    // The shared bar must be set before the menu items are looked up further down, since MenuItem
    // throws for any name it cannot find.
    setMenuBar(AppMenuBar::Instance());
    // The title stays blank until onOpen sets the start title on the first show.
    setWindowTitle(QStringLiteral(" "));

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("MainWindowContent"));
    // The design controls go into a central content widget, so the menu bar sits above their
    // rectangles instead of over them.
    static_cast<MainWindowControls&>(*this) = MainWindowLayout::Build(content);
    setCentralWidget(content);

    scanCoordinator = new ScanCoordinator(this);
    scanCoordinator->setObjectName(QStringLiteral("scanCoordinator"));
    model_ = new ResultsModel(this);
    resultsList->setModel(model_);
    // Every column edge can be dragged; columns wider than the list give it a horizontal scroll bar.
    QHeaderView* header = resultsList->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The viewport's width at this point may not be final; the viewport's resize events apply the
    // widths again.
    ApplyDesignColumnWidths();
    // sectionResized also fires for the window's own resizeSection calls. The
    // applyingColumnWidths_ guard keeps those from counting, so only a real drag by the user stops
    // the automatic widths.
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (!applyingColumnWidths_)
            columnsSizedByUser_ = true;
    });

    RouteCloseKeys(this, [this](const QString& key) { onKeyDown(key); });
    // Both objects are filtered. The list itself reports the width change used to detect widening,
    // and its viewport reports context menus and the resize that reapplies widths.
    resultsList->installEventFilter(this);
    resultsList->viewport()->installEventFilter(this);
    connect(resultsList, &QAbstractItemView::doubleClicked, this, [this] { onListDoubleClick(); });
    connect(locateButton, &QPushButton::clicked, this, [this] { onLocate(); });
    // The check-marks menu is filled once, here, with the items that onCheckMarksChoice matches by
    // text.
    onCheckMarksMenuOpen();
    connect(checkMarksMenu, &QMenu::triggered, this, [this](QAction* item) { onCheckMarksChoice(item->text()); });
    // The change event: choosing the item that is already chosen changes nothing.
    connect(filterMenu, &QComboBox::currentIndexChanged, this, [this] { onFilterChange(); });

    connect(scanCoordinator, &ScanCoordinator::RunStarted, this, &MainWindow::onScanStarted);
    connect(scanCoordinator, &ScanCoordinator::CannotOpen, this, &MainWindow::onCannotOpen);
    connect(scanCoordinator, &ScanCoordinator::RowsFound, this, &MainWindow::onRowsFound);
    connect(scanCoordinator, &ScanCoordinator::WalkFinished, this, &MainWindow::onWalkFinished);
    connect(scanCoordinator, &ScanCoordinator::TypesFound, this, &MainWindow::onTypesFound);
    connect(scanCoordinator, &ScanCoordinator::SaveFinished, this, &MainWindow::onSaveFinished);
    connect(scanCoordinator, &ScanCoordinator::RowsLoaded, this, &MainWindow::onRowsLoaded);
    // The filter menu is enabled again first, because onScanStarted greyed it and a failed run may
    // never send TypesFound.
    connect(scanCoordinator, &ScanCoordinator::Failed, this, [this](std::exception_ptr error) {
        filterMenu->setEnabled(true);
        if (App* app = App::Instance())
            app->HandleException(error);
    });

    // Each of these lookups throws NilObjectException if the bar lacks the item, so a missing item
    // stops construction.
    connect(HelpAbout(), &QAction::triggered, this, [this] { onHelpAbout(); });
    connect(HelpSupport(), &QAction::triggered, this, [this] { onHelpSupport(); });
    connect(FileExport(), &QAction::triggered, this, [this] { onFileExport(); });
    connect(HelpVisitWebsite(), &QAction::triggered, this, [this] { onHelpVisitWebsite(); });

    // The content keeps its design size; the menu bar comes on top of it.
    const int menuHeight = menuBar()->sizeHint().height();
    // With a menu bar 22 pixels high, for example, the minimum is the design size plus 22 pixels
    // of height.
    setMinimumSize(MainWindowLayout::kSize + QSize(0, menuHeight));
    setMaximumSize(MainWindowLayout::kMaximumSize);
    // The window opens at its smallest size.
    resize(minimumSize());
}

MainWindow::~MainWindow()
{
    // Any running scan is stopped before the window and its model go.
    scanCoordinator->Kill();
}

MainWindow* MainWindow::Instance()
{
    return OpenWindow<MainWindow>();
}

QString MainWindow::StartTitle()
{
    return QStringLiteral("Varenta - ") + SystemInformation::OSName();
}

int MainWindow::ListIndex() const
{
    const QModelIndexList selected = resultsList->selectionModel()->selectedRows();
    // Returns -1 when nothing is selected; with several rows selected, only the first in the
    // selection list counts.
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

// --- events -----------------------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!opened_) {
        opened_ = true;
        onOpen();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // Closing the main window always ends the application, whatever other windows are open.
    onClose();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys reach onKeyDown and are still passed on to the base handler.
    onKeyDown(Keyboard::KeyText(*event));
    QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A context-menu request on the viewport, from a right click or the menu key, opens the
    // check-marks menu at that point. It is consumed, so the list itself never handles it.
    if (watched == resultsList->viewport() && event->type() == QEvent::ContextMenu) {
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        onListMouseDown(menuEvent->pos().x(), menuEvent->pos().y(), true);
        return true;
    }
    if (watched == resultsList && event->type() == QEvent::Resize) {
        // The list sees its own resize before its viewport's: a wider window brings the design
        // widths back before the viewport applies them.
        const auto* resize = static_cast<QResizeEvent*>(event);
        // For example, growing from 600 to 700 pixels wide drops the user's widths. Narrowing
        // keeps them.
        if (resize->size().width() > resize->oldSize().width())
            columnsSizedByUser_ = false;
    }
    // Unless the user has dragged a column since the last widening, every viewport resize sets the
    // design widths for the new width.
    if (watched == resultsList->viewport() && event->type() == QEvent::Resize && !columnsSizedByUser_)
        ApplyDesignColumnWidths();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::onOpen()
{
    CentreOnMainScreen(this);
    setWindowTitle(StartTitle());
}

void MainWindow::onClose()
{
    QCoreApplication::quit();
}

bool MainWindow::onKeyDown(const QString& key)
{
    if (Keyboard::IsCloseWindowKey(key)) {
        close();
        QCoreApplication::quit();
    }
    return false;
}

// --- the results list -------------------------------------------------------------------------

bool MainWindow::onListMouseDown(int x, int y, bool contextualClick)
{
    // Only a contextual click does anything; every call returns false.
    if (contextualClick)
        checkMarksMenu->popup(resultsList->viewport()->mapToGlobal(QPoint(x, y)));
    return false;
}

void MainWindow::onCheckMarksMenuOpen()
{
    checkMarksMenu->addAction(QStringLiteral("Select All"));
    checkMarksMenu->addAction(QStringLiteral("Unselect All"));
    checkMarksMenu->addSeparator();
    checkMarksMenu->addAction(QStringLiteral("Invert Selection"));
}

void MainWindow::onCheckMarksChoice(const QString& text)
{
    // The texts must match those added in onCheckMarksChoice's menu; each test is separate and at
    // most one matches.
    if (TextEquals(text, u"Select All"))
        model_->SetAllChecks(true);
    if (TextEquals(text, u"Unselect All"))
        model_->SetAllChecks(false);
    if (TextEquals(text, u"Invert Selection"))
        model_->InvertChecks();
}

void MainWindow::ApplyDesignColumnWidths()
{
    // The widths come from the viewport's current width, so they fit the area that shows rows.
    const auto widths = MainWindowLayout::ColumnWidths(resultsList->viewport()->width());
    QHeaderView* header = resultsList->horizontalHeader();
    // The flag is raised around the loop so that the sectionResized handler ignores these changes.
    applyingColumnWidths_ = true;
    for (int column = 0; column < ResultsModel::ColumnCount; ++column)
        header->resizeSection(column, widths[static_cast<size_t>(column)]);
    applyingColumnWidths_ = false;
}

void MainWindow::onListDoubleClick()
{
    const int row = ListIndex();
    // A row with an empty path cell, as can happen when nothing is selected, throws. The exception
    // leaves this handler and reaches the application's failure policy.
    if (model_->Cell(row, ResultsModel::PathColumn).isEmpty())
        throw NilObjectException("the row names no folder");
    // The row's folder and name, or the bytes kept for a name the list cannot show exactly.
    const ResultRow& item = model_->Row(row);
    if (RowFile::Exists(item))
        QDesktopServices::openUrl(RowFile::Url(item));
    else
        Dialogs().MessageBox(QStringLiteral("File not found"));
}

// --- Locate and the scans ---------------------------------------------------------------------

void MainWindow::StopScan()
{
    // Kill reports the phase the run was in and what it had gathered. Only a run stopped while
    // walking has rows not yet in the list; those are appended, and a tree run shows the last item
    // examined.
    const ScanCoordinator::Stopped stopped = scanCoordinator->Kill();
    filterMenu->setEnabled(true);
    if (stopped.phase != ScanCoordinator::Phase::Walking)
        return;
    model_->AppendRows(stopped.rows);
    if (scanKind_ == ScanKind::Tree && !stopped.lastExamined.isEmpty())
        setWindowTitle(QStringLiteral("Processing Item: ") + stopped.lastExamined);
}

void MainWindow::onLocate()
{
    StopScan();
    // With Include subfolders unchecked, one folder is scanned without descending into it.
    if (!includeSubfolders->isChecked()) {
        ScanSingleFolder();
        return;
    }
    const std::optional<QString> folder = Dialogs().SelectFolder();
    // A tree run starts only for a folder that exists; the single-folder run passes the choice on
    // as it is.
    if (!folder || !QFileInfo::exists(*folder))
        return;
    scanKind_ = ScanKind::Tree;
    // The folder is set on the coordinator before Run, which starts from it.
    scanCoordinator->folder = *folder;
    scanCoordinator->Run();
}

void MainWindow::ScanSingleFolder()
{
    const std::optional<QString> folder = Dialogs().SelectFolder();
    if (!folder)
        return;
    scanKind_ = ScanKind::SingleFolder;
    scanCoordinator->RunSingleFolder(*folder);
}

void MainWindow::onScanStarted(const QString& absolutePath)
{
    addressField->setText(absolutePath);
    // The list is cleared only once a run has started, so a folder that cannot be opened leaves
    // the previous list in place.
    model_->DeleteAllRows();
    // A reload would replace the rows that the scan is adding: the filter waits for the new
    // types, or for the scan's end.
    filterMenu->setEnabled(false);
}

// A chosen folder that cannot be opened changes nothing: the list and the stored results stay.
void MainWindow::onCannotOpen(const QString& absolutePath, const QString& reason)
{
    Dialogs().MessageBox(QStringLiteral("The folder \"%1\" could not be opened: %2").arg(absolutePath, reason));
}

void MainWindow::onRowsFound(const ResultRows& rows, const QString& lastExamined)
{
    model_->AppendRows(rows);
    // Only a tree run shows its progress in the title; a single-folder run does not.
    if (scanKind_ == ScanKind::Tree && !lastExamined.isEmpty())
        setWindowTitle(QStringLiteral("Processing Item: ") + lastExamined);
}

void MainWindow::onWalkFinished()
{
    // A single-folder run shows its count when the walk ends; a tree run shows it after the save.
    if (scanKind_ == ScanKind::SingleFolder)
        ShowCount();
    // Every finished walk stores the whole list.
    SaveToDatabase();
}

void MainWindow::onTypesFound(const TypeWords& found)
{
    // The words are replaced as a whole by the set the scan found.
    words = found;
    FillFilterMenu();
}

void MainWindow::onSaveFinished(ResultsDatabase::SaveResult result, const QString& error)
{
    // A tree run's finished title and count wait for the save to end.
    if (scanKind_ == ScanKind::Tree) {
        setWindowTitle(StartTitle() + QStringLiteral(" - Finished"));
        update();
        ShowCount();
    }
    // Results that were never stored would otherwise be lost without a word; the list stays as
    // scanned.
    if (result == ResultsDatabase::SaveResult::Failed)
        Dialogs().MessageBox(QStringLiteral("The results could not be saved: ") + error);
}

void MainWindow::ShowCount()
{
    // For example, 42 rows show "42 file(s)".
    countText->setText(QString::number(model_->ListCount()) + QStringLiteral(" file(s)"));
}

// --- results database and filter -------------------------------------------------------------

void MainWindow::SaveToDatabase()
{
    // The list's current rows are stored in the results file by the coordinator, which answers
    // with SaveFinished.
    scanCoordinator->RunSave(ResultsDatabase::ResultsFile(), model_->Rows());
}

void MainWindow::onFilterChange()
{
    // The menu is greyed while a scan walks. A save that runs is let finish, and the reload then
    // reads the rows it stored; the rows are read off this thread.
    scanCoordinator->RunLoad(ResultsDatabase::ResultsFile(), filterMenu->currentText());
}

void MainWindow::onRowsLoaded(const ResultRows& rows)
{
    // The loaded rows replace the whole list, check marks included.
    model_->ReplaceRows(rows);
}

void MainWindow::ReadList()
{
    // The words are rebuilt from the rows now in the list rather than taken from a scan.
    words = TypeWords::Of(model_->Rows());
    FillFilterMenu();
}

void MainWindow::FillFilterMenu()
{
    // Filling the menu is not a choice: no change event, so no reload. The refill chooses
    // nothing, so that any first pick is a change.
    const QSignalBlocker quiet(filterMenu);
    filterMenu->clear();
    filterMenu->addItem(QStringLiteral("All"));
    // "All" comes first, then the types in the order Keys gives them.
    filterMenu->addItems(words.Keys());
    filterMenu->setCurrentIndex(-1);
    // This ends the greying set by onScanStarted.
    filterMenu->setEnabled(true);
}

void MainWindow::AddLine(const QString& type)
{
    // The menu is not refilled here; the new type shows only after FillFilterMenu runs.
    words.AddLine(type);
}

void MainWindow::AddWord(const QString& type)
{
    words.AddWord(type);
}

// --- menu items -------------------------------------------------------------------------------

QAction* MainWindow::MenuItem(const char* name) const
{
    // A menu bar of another class, or an unknown name, throws NilObjectException naming the item.
    auto* bar = qobject_cast<AppMenuBar*>(menuBar());
    QAction* item = bar ? bar->Item(QString::fromLatin1(name)) : nullptr;
    if (!item)
        throw NilObjectException(std::string("no menu item ") + name);
    return item;
}

QAction* MainWindow::HelpMenu() const { return MenuItem("HelpMenu"); }
QAction* MainWindow::HelpAbout() const { return MenuItem("HelpAbout"); }
QAction* MainWindow::HelpSeparator() const { return MenuItem("HelpSeparator"); }
QAction* MainWindow::HelpVisitWebsite() const { return MenuItem("HelpVisitWebsite"); }
QAction* MainWindow::HelpSupport() const { return MenuItem("HelpSupport"); }
QAction* MainWindow::FileMenu() const { return MenuItem("FileMenu"); }
QAction* MainWindow::FileQuit() const { return MenuItem("FileQuit"); }
QAction* MainWindow::FileExport() const { return MenuItem("FileExport"); }

bool MainWindow::onHelpAbout()
{
    ShowWindow<About>();
    return true;
}

bool MainWindow::onHelpSupport()
{
    ShowWindow<SupportWindow>();
    return true;
}

bool MainWindow::onFileExport()
{
    ShowWindow<Exporter>();
    return true;
}

bool MainWindow::onHelpVisitWebsite()
{
    // The website address comes from the build configuration and opens with the desktop's browser.
    QDesktopServices::openUrl(QUrl(QStringLiteral(VARENTA_WEBSITE_URL)));
    return true;
}
