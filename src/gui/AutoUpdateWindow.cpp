#include "AutoUpdateWindow.h"

#include "DialogService.h"
#include "HttpClient.h"
#include "PackageDownload.h"
#include "UpdateInstaller.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

AutoUpdateWindow::AutoUpdateWindow()
    : installer(UpdateUtilities::SwapFiles), downloader(new HttpClient(this)), sizeLimit(PackageDownload::kSizeLimit)
{
    setObjectName(QStringLiteral("AutoUpdateWindow"));
    setWindowTitle(QStringLiteral("Software Update"));
    // A title bar and nothing else: no close, minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    static_cast<AutoUpdateWindowControls&>(*this) = AutoUpdateWindowLayout::Build(this);
    downloader->setObjectName(QStringLiteral("downloader"));

    connect(actionButton, &QPushButton::clicked, this, [this] { onUpdate(); });
    connect(downloader, &HttpClient::Progress, this, &AutoUpdateWindow::onDownloadProgress);
    connect(downloader, &HttpClient::Finished, this, &AutoUpdateWindow::onDownloadComplete);
    // A download still running must not hold the application when it quits, and nothing of it
    // stays behind: after an installation the new copy has already been moved out.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        downloader->Abort();
        DropDownload();
    });
}

AutoUpdateWindow::~AutoUpdateWindow()
{
    // The transfer ends before its folder goes.
    downloader->Abort();
}

void AutoUpdateWindow::Init(const QString& address, const QString& packageSignature)
{
    downloadURL = address;
    signature = packageSignature;
    detailDisplay->setText(
        QStringLiteral("There is a newer version of available for download.  Press the Update button to begin."));
    actionButton->setText(QStringLiteral("Update"));
}

void AutoUpdateWindow::onUpdate()
{
    // Every press starts over: the running download ends and its folder goes with its file.
    downloader->Abort();
    DropDownload();

    // Nothing is downloaded that could not be installed.
    const QString name = PackageDownload::FileName(downloadURL);
    if (name.isEmpty() || !UpdateUtilities::ProgramFolderTakesNewItems()) {
        Fail();
        return;
    }
    auto folder = std::make_unique<PackageDownload::Folder>(QDir::tempPath());
    if (!folder->IsValid())
        return;  // the download cannot start; the user may press again
    folder_ = std::move(folder);
    file_ = folder_->FilePath(name);
    downloader->Download(PackageDownload::Request(downloadURL, sizeLimit), file_);
}

void AutoUpdateWindow::onDownloadProgress(qint64 received, qint64 announced)
{
    progressBar->setValue(PackageDownload::Progress(received, announced));
}

void AutoUpdateWindow::onDownloadComplete(const HttpResponse& response)
{
    if (response.outcome == HttpResponse::Outcome::ConnectFailed || response.outcome == HttpResponse::Outcome::NotSent) {
        // The download could not start (no connection, or its file could not be made): nothing
        // came, nothing is shown, and "Update" may be pressed again.
        DropDownload();
        return;
    }
    if (PackageDownload::Accepts(response, file_, signature) && installer(file_))
        return;
    Fail();
}

void AutoUpdateWindow::DropDownload()
{
    // The folder goes with the file and whatever the installer may have unpacked beside it.
    folder_.reset();
    file_.clear();
}

void AutoUpdateWindow::Fail()
{
    DropDownload();
    Dialogs().Beep();
    Dialogs().MessageBox(QStringLiteral("Error installing updated application."));
}

void AutoUpdateWindow::keyPressEvent(QKeyEvent* event)
{
    // No key closes this window: Escape is swallowed instead of rejecting the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AutoUpdateWindow::closeEvent(QCloseEvent* event)
{
    // The user cannot close the window (a window manager may offer it anyway); the application
    // closing its windows as it quits can.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
