#include "MainWindow.h"

#include "About.h"
#include "App.h"
#include "CloseKeys.h"
#include "DialogService.h"
#include "Exceptions.h"
#include "Exporter.h"
#include "Keyboard.h"
#include "MenuBar1.h"
#include "ResultsDatabase.h"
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
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QUrl>

MainWindow::MainWindow()
{
    setObjectName(QStringLiteral("MainWindow"));
    setMenuBar(MenuBar1::Instance());
    setWindowTitle(QStringLiteral(" "));

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("MainWindowContent"));
    static_cast<MainWindowControls&>(*this) = MainWindowLayout::Build(content);
    setCentralWidget(content);

    Class11 = new Class1(this);
    Class11->setObjectName(QStringLiteral("Class11"));
    model_ = new ResultsModel(this);
    Listbox1->setModel(model_);
    QHeaderView* header = Listbox1->horizontalHeader();
    for (int column = 0; column < ResultsModel::ColumnCount; ++column) {
        const int width = MainWindowLayout::kColumnWidths[column];
        if (width < 0) {
            header->setSectionResizeMode(column, QHeaderView::Stretch);
        } else {
            header->setSectionResizeMode(column, QHeaderView::Interactive);
            header->resizeSection(column, width);
        }
    }

    RouteCloseKeys(this, [this](const QString& key) { Event_KeyDown(key); });
    Listbox1->viewport()->installEventFilter(this);
    connect(Listbox1, &QAbstractItemView::doubleClicked, this, [this] { Listbox1_DoubleClick(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
    ContextualMenu1_Open();
    connect(ContextualMenu1, &QMenu::triggered, this, [this](QAction* item) { ContextualMenu1_Action(item->text()); });
    connect(PopupMenu1, &QComboBox::activated, this, [this] { PopupMenu1_Change(); });

    connect(Class11, &Class1::RunStarted, this, &MainWindow::Class1_RunStarted);
    connect(Class11, &Class1::RowsFound, this, &MainWindow::Class1_RowsFound);
    connect(Class11, &Class1::WalkFinished, this, &MainWindow::Class1_WalkFinished);
    connect(Class11, &Class1::SaveFinished, this, &MainWindow::Class1_SaveFinished);
    connect(Class11, &Class1::Failed, this, [](std::exception_ptr error) {
        if (App* app = App::Instance())
            app->HandleException(error);
    });

    connect(HelpAbout(), &QAction::triggered, this, [this] { _HelpAbout_Action(); });
    connect(HelpSupport(), &QAction::triggered, this, [this] { _HelpSupport_Action(); });
    connect(FileExport(), &QAction::triggered, this, [this] { _FileExport_Action(); });
    connect(HelpVisitWebsite(), &QAction::triggered, this, [this] { _HelpVisitWebsite_Action(); });

    // The content keeps its design size; the menu bar comes on top of it.
    const int menuHeight = menuBar()->sizeHint().height();
    setMinimumSize(MainWindowLayout::kSize + QSize(0, menuHeight));
    setMaximumSize(MainWindowLayout::kMaximumSize);
    resize(minimumSize());
}

MainWindow::~MainWindow()
{
    Class11->Kill();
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
    const QModelIndexList selected = Listbox1->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

// --- events -----------------------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!opened_) {
        opened_ = true;
        Event_Open();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    Event_Close();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    Event_KeyDown(Keyboard::KeyText(*event));
    QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Listbox1->viewport() && event->type() == QEvent::ContextMenu) {
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        Listbox1_MouseDown(menuEvent->pos().x(), menuEvent->pos().y(), true);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::Event_Open()
{
    CentreOnMainScreen(this);
    setWindowTitle(StartTitle());
}

void MainWindow::Event_Close()
{
    QCoreApplication::quit();
}

bool MainWindow::Event_KeyDown(const QString& key)
{
    if (Keyboard::IsCloseWindowKey(key)) {
        close();
        QCoreApplication::quit();
    }
    return false;
}

// --- the results list -------------------------------------------------------------------------

bool MainWindow::Listbox1_MouseDown(int x, int y, bool contextualClick)
{
    if (contextualClick)
        ContextualMenu1->popup(Listbox1->viewport()->mapToGlobal(QPoint(x, y)));
    return false;
}

void MainWindow::ContextualMenu1_Open()
{
    ContextualMenu1->addAction(QStringLiteral("Select All"));
    ContextualMenu1->addAction(QStringLiteral("Unselect All"));
    ContextualMenu1->addSeparator();
    ContextualMenu1->addAction(QStringLiteral("Invert Selection"));
}

void MainWindow::ContextualMenu1_Action(const QString& text)
{
    if (TextEquals(text, u"Select All"))
        model_->SetAllChecks(true);
    if (TextEquals(text, u"Unselect All"))
        model_->SetAllChecks(false);
    if (TextEquals(text, u"Invert Selection"))
        model_->InvertChecks();
}

void MainWindow::Listbox1_DoubleClick()
{
    const int row = ListIndex();
    const QString folder = model_->Cell(row, ResultsModel::PathColumn);
    if (folder.isEmpty())
        throw NilObjectException("the row names no folder");
    const QString file = QDir(folder).filePath(model_->Cell(row, ResultsModel::NameColumn));
    if (QFileInfo::exists(file))
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    else
        Dialogs().MessageBox(QStringLiteral("File not found"));
}

// --- Locate and the scans ---------------------------------------------------------------------

void MainWindow::PushButton2_Action()
{
    const Class1::Stopped stopped = Class11->Kill();
    if (stopped.phase == Class1::Phase::Walking && scanKind_ == ScanKind::Tree && !stopped.lastExamined.isEmpty())
        setWindowTitle(QStringLiteral("Processing Item: ") + stopped.lastExamined);

    if (!CheckBox4->isChecked()) {
        Singlefolder();
        return;
    }
    const std::optional<QString> folder = Dialogs().SelectFolder();
    if (!folder || !QFileInfo::exists(*folder))
        return;
    scanKind_ = ScanKind::Tree;
    Class11->f = *folder;
    Class11->Run();
}

void MainWindow::Singlefolder()
{
    const std::optional<QString> folder = Dialogs().SelectFolder();
    if (!folder)
        return;
    const QString path = FolderScans::AbsolutePath(*folder);
    scanKind_ = ScanKind::SingleFolder;
    model_->DeleteAllRows();
    EditField1->setText(path);
    Class11->RunSingleFolder(path);
}

void MainWindow::Class1_RunStarted(const QString& absolutePath)
{
    EditField1->setText(absolutePath);
    model_->DeleteAllRows();
}

void MainWindow::Class1_RowsFound(const ResultRows& rows, const QString& lastExamined)
{
    model_->AppendRows(rows);
    if (scanKind_ == ScanKind::Tree && !lastExamined.isEmpty())
        setWindowTitle(QStringLiteral("Processing Item: ") + lastExamined);
}

void MainWindow::Class1_WalkFinished()
{
    if (scanKind_ == ScanKind::SingleFolder)
        ShowCount();
    ReadList();
    savetodb();
}

void MainWindow::Class1_SaveFinished()
{
    if (scanKind_ != ScanKind::Tree)
        return;
    setWindowTitle(StartTitle() + QStringLiteral(" - Finished"));
    update();
    ShowCount();
}

void MainWindow::ShowCount()
{
    StaticText2->setText(QString::number(model_->ListCount()) + QStringLiteral(" file(s)"));
}

// --- results database and filter -------------------------------------------------------------

void MainWindow::savetodb()
{
    Class11->RunSave(ResultsDatabase::File(), model_->Rows());
}

void MainWindow::PopupMenu1_Change()
{
    std::optional<ResultRows> rows = ResultsDatabase::Load(ResultsDatabase::File(), PopupMenu1->currentText());
    if (rows)
        model_->ReplaceRows(std::move(*rows));
}

void MainWindow::ReadList()
{
    words = TypeWords();
    QString previous;
    for (int row = 0; row < model_->ListCount(); ++row) {
        // Rows of one folder mostly share their type: a repeat adds nothing, so skip it cheaply.
        const QString type = model_->Cell(row, ResultsModel::TypeColumn);
        if (row == 0 || type != previous)
            AddLine(type);
        previous = type;
    }
    PopupMenu1->clear();
    PopupMenu1->addItem(QStringLiteral("All"));
    PopupMenu1->addItems(words.Keys());
    PopupMenu1->setCurrentIndex(-1);  // the refill chooses nothing
}

void MainWindow::AddLine(const QString& type)
{
    words.AddLine(type);
}

void MainWindow::AddWord(const QString& type)
{
    words.AddWord(type);
}

// --- menu items -------------------------------------------------------------------------------

QAction* MainWindow::MenuItem(const char* name) const
{
    auto* bar = qobject_cast<MenuBar1*>(menuBar());
    QAction* item = bar ? bar->Item(QString::fromLatin1(name)) : nullptr;
    if (!item)
        throw NilObjectException(std::string("no menu item ") + name);
    return item;
}

QAction* MainWindow::HelpMenu() const { return MenuItem("HelpMenu"); }
QAction* MainWindow::HelpAbout() const { return MenuItem("HelpAbout"); }
QAction* MainWindow::UntitledSeparator() const { return MenuItem("UntitledSeparator"); }
QAction* MainWindow::HelpVisitWebsite() const { return MenuItem("HelpVisitWebsite"); }
QAction* MainWindow::HelpSupport() const { return MenuItem("HelpSupport"); }
QAction* MainWindow::FileMenu() const { return MenuItem("FileMenu"); }
QAction* MainWindow::FileQuit() const { return MenuItem("FileQuit"); }
QAction* MainWindow::FileExport() const { return MenuItem("FileExport"); }

bool MainWindow::_HelpAbout_Action()
{
    ShowWindow<About>();
    return true;
}

bool MainWindow::_HelpSupport_Action()
{
    ShowWindow<SupportWindow>();
    return true;
}

bool MainWindow::_FileExport_Action()
{
    ShowWindow<Exporter>();
    return true;
}

bool MainWindow::_HelpVisitWebsite_Action()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral(VARENTA_WEBSITE_URL)));
    return true;
}
