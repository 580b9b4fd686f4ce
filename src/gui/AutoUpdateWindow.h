// The "Software Update" window: offers a newer release and, when the user presses "Update",
// downloads the package into a private folder of its own while the progress bar follows, then
// hands it to the installer, but only a whole package, answered with status 200 and signed with
// the maker's key. It has no close box and no key closes it.
#pragma once

#include "AutoUpdateWindowLayout.h"

#include <QDialog>
#include <functional>
#include <memory>

class HttpClient;
struct HttpResponse;
namespace PackageDownload {
class Folder;
}

class AutoUpdateWindow : public QDialog, public AutoUpdateWindowControls {
    Q_OBJECT
public:
    AutoUpdateWindow();
    ~AutoUpdateWindow() override;

    // Sets the window up for the package at this address with its signature (base64).
    void Init(const QString& address, const QString& signature);

    void onUpdate();
    void onDownloadProgress(qint64 received, qint64 announced);
    void onDownloadComplete(const HttpResponse& response);

    // Installs the downloaded file; true when the new copy was started and the application is
    // quitting. Tests put a recording fake here.
    std::function<bool(const QString& downloadedFile)> installer;

    HttpClient* downloader;
    // The most a download writes; tests shorten it.
    qint64 sizeLimit;
    QString downloadURL;
    QString signature;

    // The file the running or last download writes, inside its private folder; empty when none.
    QString DownloadedFile() const { return file_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Removes the download's folder with everything in it.
    void DropDownload();
    // Beeps and tells the user the update could not be installed; the download is removed.
    void Fail();

    // Made anew for each download; removed with what it holds.
    std::unique_ptr<PackageDownload::Folder> folder_;
    QString file_;
};
