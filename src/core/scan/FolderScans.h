// The two folder scans: the tree scan, which walks a folder and every visible subfolder depth
// first, and the single-folder scan, which looks at one folder's own items. Both count the pages
// of the TIFF files they accept and hand over one row per file. They run on whatever thread calls
// them and stop between two entries when asked to.
#pragma once

#include "ResultRow.h"

#include <QString>
#include <atomic>
#include <string_view>

// Receives what a scan finds, on the scanning thread.
class ScanSink {
public:
    virtual ~ScanSink() = default;
    // Every visible file that the tree scan examines, before its type is tested.
    virtual void FileExamined(std::string_view name) = 0;
    virtual void RowFound(ResultRow&& row) = 0;
};

enum class ScanEnd { Completed, Stopped };

namespace FolderScans {

// The tree scan. Hidden entries (and everything in a hidden folder) are passed over; a link to
// a folder is followed once per real folder, so a link back up the tree cannot make it endless.
// Deep trees cost heap, not stack.
ScanEnd loadfolder(const QString& folder, ScanSink& sink, const std::atomic<bool>& stop);

// The single-folder scan: the folder's own items, folders included, no subfolder entered.
ScanEnd ScanSingleFolder(const QString& folder, ScanSink& sink, const std::atomic<bool>& stop);

// The absolute, cleaned path of a folder, as the rows and the address field show it.
QString AbsolutePath(const QString& folder);

}  // namespace FolderScans
