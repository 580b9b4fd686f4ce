// The rules of an update package's download that need no window: where it is saved, what the
// progress bar shows, and whether a finished download may go to the installer.
#pragma once

#include "HttpClient.h"

#include <QString>
#include <cstdint>

namespace PackageDownload {

// The name the package is saved under: the last "/"-separated field of its address as it stands
// (a query stays part of it), the whole address when it holds no "/". Empty when that field is
// empty, "." or "..", which name no file.
QString FileName(const QString& address);

// The progress bar's value, 0 to 100: received / announced x 100, rounded. With no announced
// length the bar stays at 0; more bytes than announced show 100.
std::int32_t Progress(qint64 received, qint64 announced);

// True when the download in `file` may be installed: the server answered 200, the whole
// announced length arrived, and `signature` is a valid signature of the whole file.
bool Accepts(const HttpResponse& response, const QString& file, const QString& signature);

}  // namespace PackageDownload
