/*
 * The Export dialog. Save reads the chosen kind, asks for a path through the dialog service, and
 * writes the main window's results through createFile, then ExcelExport or TextExport, then
 * CloseExportFile. On success it opens the file's folder and closes the window. The kind menu's
 * index is compared directly against Kind, so the enum must follow the order of the menu items
 * built by ExporterLayout.
 */
#include "Exporter.h"

#include "CloseKeys.h"
#include "DialogService.h"
#include "Keyboard.h"
#include "MainWindow.h"
#include "Windows.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace {

// The values follow the kind menu's item order; index 0 is the "Select Type" prompt.
enum Kind { SelectType = 0, ExcelSpreadsheet, TextDocument, TabDelimited };

struct FileKind {
    const char* typeName;
    const char* extension;
    const char* defaultName;
};

constexpr FileKind kExcelFile{"Excel Spreadsheet", ".xls", "Varenta.xls"};
// Both text kinds share this entry, so a Tab Delimited export is also offered as a .txt file.
constexpr FileKind kTextFile{"Text Export", ".txt", "Varenta.txt"};

}  // namespace

// By default the chosen file itself is opened; tests replace createFile.
Exporter::Exporter() : createFile([](const QString& path) { return CreateExportFile(path); })
{
    setObjectName(QStringLiteral("Exporter"));
    setWindowTitle(QStringLiteral("Export"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    static_cast<ExporterControls&>(*this) = ExporterLayout::Build(this);
    connect(saveButton, &QPushButton::clicked, this, [this] { onSave(); });
    RouteCloseKeys(this, [this](const QString& key) { onKeyDown(key); });
}

void Exporter::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // onOpen runs only on the first show, so the window is centred once.
    if (!opened_) {
        opened_ = true;
        onOpen();
    }
}

void Exporter::keyPressEvent(QKeyEvent* event)
{
    // Every key, Escape included, is first offered to onKeyDown.
    onKeyDown(Keyboard::KeyText(*event));
    // The window has no cancel button: Escape does not close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Exporter::onOpen()
{
    CentreOnMainScreen(this);
}

bool Exporter::onKeyDown(const QString& key)
{
    if (Keyboard::IsCloseWindowKey(key))
        close();
    return false;
}

void Exporter::onSave()
{
    const int kind = kindMenu->currentIndex();
    // Index 0 (the prompt) or -1 (no item) saves nothing and says nothing.
    if (kind != ExcelSpreadsheet && kind != TextDocument && kind != TabDelimited)
        return;

    const FileKind& fileKind = kind == ExcelSpreadsheet ? kExcelFile : kTextFile;
    const std::optional<QString> path =
        Dialogs().SaveFile(QString::fromLatin1(fileKind.typeName), QString::fromLatin1(fileKind.extension),
                           QString::fromLatin1(fileKind.defaultName));
    // A cancelled save dialog leaves the Export window open.
    if (!path)
        return;
    const ExportResult result = WriteFile(*path, kind);
    if (!result.ok) {
        Dialogs().MessageBox(QStringLiteral("The export failed: %1").arg(result.reason));
        return;
    }

    // This is reached only after a successful write. The folder holding the file is opened, not
    // the file.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(*path).absolutePath()));
    close();
}

ExportResult Exporter::WriteFile(const QString& path, int kind)
{
    const ExportFile file = createFile(path);
    if (!file.device)
        return ExportResult::Failed(file.reason);
    // The rows are read from the main window's model; nothing in the list changes.
    const ResultsModel& list = *MainWindow::Instance()->Model();
    ExportResult result;
    if (kind == ExcelSpreadsheet) {
        result = ExcelExport::Write(list, *file.device);
    } else {
        // A Text Document uses whatever the user typed, even empty; Tab Delimited always uses a
        // tab.
        const QString separator = kind == TextDocument ? separatorField->text() : QStringLiteral("\t");
        result = TextExport::Write(list, *file.device, separator);
    }
    // A file that failed is not finished: one that it was to replace stays as it was.
    return result.ok ? CloseExportFile(*file.device) : result;
}
