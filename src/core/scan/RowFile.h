// The file behind a row of the results list: its folder and name as the list shows them, or the
// bytes the file system knows it by when those texts cannot give them back.
#pragma once

#include "ResultRow.h"

#include <QByteArray>
#include <QUrl>

namespace RowFile {

// Whether the file (or anything else) is there.
bool Exists(const ResultRow& row);

// The file's URL, byte for byte: a name that is not valid UTF-8 stays percent-encoded in it.
QUrl Url(const ResultRow& row);

}  // namespace RowFile
