// The file behind a row of the results list: its folder and name as the list shows them, or the
// bytes the file system knows it by when those texts cannot give them back.
#pragma once

#include "ResultRow.h"

#include <QByteArray>
#include <QUrl>

namespace RowFile {

// The file's path as the file system spells it.
QByteArray NativePath(const ResultRow& row);

// Whether something exists at that path.
bool Exists(const ResultRow& row);

// A file URL of that path, byte for byte: a name that is not valid UTF-8 stays percent-encoded.
QUrl Url(const ResultRow& row);

}  // namespace RowFile
