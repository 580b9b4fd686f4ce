// The rules of an update package's download that need no window: where it is saved, what the
// progress bar shows, whether a finished download may go to the installer, and the removal of
// download folders that runs cut off by a kill or a power loss left behind.
#pragma once

#include "HttpClient.h"
#include "UniqueFd.h"

#include <QString>
#include <cstdint>

namespace PackageDownload {

// The most a package download writes, far above any package: a server that sends without end
// and announces no length is cut off here, and the download fails.
inline constexpr qint64 kSizeLimit = qint64(512) * 1024 * 1024;

// The request for the package at `address`: the download ends once the announced length has
// come, though the server sends on or holds the connection open, and fails past `sizeLimit`.
HttpRequest Request(const QString& address, qint64 sizeLimit = kSizeLimit);

// A private folder for one download, "varenta-update-XXXXXX" in the temporary folder, for the
// user alone, so that no other local user can put a link or a file of their own where the package
// is written. A marker file inside tells it from a folder of the user's that happens to have such
// a name. It stays locked while this object lives (where the file system has locks), which tells
// another copy of the program that it is in use, and it goes with everything in it when this
// object goes.
class Folder {
public:
    // Makes the folder in `parent`; IsValid tells whether that worked.
    explicit Folder(const QString& parent);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool IsValid() const { return folder_.IsOpen(); }
    QString Path() const { return path_; }
    // The item of that name inside the folder.
    QString FilePath(const QString& name) const;

private:
    QString path_;
    UniqueFd folder_;  // open, and locked, while in use
};

// Removes from `parent` the download folders that no running copy of the program uses any more:
// those named like one, marked as one, owned by the user, not links, and not locked.
void RemoveLeftoverFolders(const QString& parent);

// The name the package is saved under: the last "/"-separated field of its address as it stands
// (a query stays part of it), the whole address when it holds no "/". Empty when that field is
// empty, "." or "..", which name no file.
QString FileName(const QString& address);

// The progress bar's value, 0 to 100: received / announced x 100, rounded. With no announced
// length the bar stays at 0; more bytes than announced show 100.
std::int32_t Progress(qint64 received, qint64 announced);

// True when the download in `file` may be installed: the server answered 200, the whole
// announced length arrived (and the download was not cut off at its size limit), and `signature`
// is a valid signature of the whole file.
bool Accepts(const HttpResponse& response, const QString& file, const QString& signature);

}  // namespace PackageDownload
