// The two folder scans: the tree scan, which walks a folder and every visible subfolder depth
// first, and the single-folder scan, which looks at one folder's own items. Both count the pages
// of the TIFF files they accept and hand over one row per file, in the order the walk meets them;
// the counting runs on the scan engine's workers. They stop between two entries when asked to.
#pragma once

#include "ResultRow.h"
#include "ScanEngine.h"
#include "UniqueFd.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// Receives what a scan finds, in walk order, on the thread that runs the scan.
class ScanSink {
public:
    virtual ~ScanSink() = default;
    // Every visible file that the tree scan examines, before its type is tested.
    virtual void FileExamined(std::string_view name) = 0;
    virtual void RowFound(ResultRow&& row) = 0;
};

enum class ScanEnd { Completed, Stopped };

namespace FolderScans {

// The folder the user chose, opened for a scan.
struct ChosenFolder {
    QString path;  // absolute and clean, as the rows and the address field show it
    UniqueFd fd;   // not open when the folder cannot be opened
    int error = 0; // then, why (an errno value)
};
ChosenFolder OpenChosenFolder(const QString& folder);

// The walks the engine runs. The tree scan passes over hidden entries (and everything in a hidden
// folder) and enters every other folder, through a link or not, under each path that leads to it,
// unless it is already on the path from the chosen folder down to it, so a link back up the tree
// cannot make it endless; deep trees cost heap, not stack, and a folder's path is built only when
// the folder first yields a row. The single-folder scan takes the folder's own items, folders
// included, and enters no subfolder.
ScanEngine::Walk TreeWalk(ChosenFolder folder);
ScanEngine::Walk SingleFolderWalk(ChosenFolder folder);

// The options for a scan of this folder: the given ones, with the number of workers chosen for
// its drive when none is given.
ScanOptions OptionsFor(const ChosenFolder& folder, ScanOptions options);

// The row of a counted file; folderBytes: the folder's path in bytes when its text cannot give
// them back, else empty.
ResultRow MakeRow(const std::string& name, std::int32_t pages, const QString& folderPath,
                  const QByteArray& folderBytes = {});

// The scans run to the end for the calling thread, which receives everything in walk order; a
// folder that cannot be opened adds nothing. The first two use the default options.
ScanEnd ScanTree(const QString& folder, ScanSink& sink, const std::atomic<bool>& stop);
ScanEnd ScanSingleFolder(const QString& folder, ScanSink& sink, const std::atomic<bool>& stop);
ScanEnd RunTreeScan(const QString& folder, ScanSink& sink, const std::atomic<bool>& stop, const ScanOptions& options);
ScanEnd RunSingleFolderScan(const QString& folder, ScanSink& sink, const std::atomic<bool>& stop,
                            const ScanOptions& options);

// The absolute, cleaned path of a folder, as the rows and the address field show it.
QString AbsolutePath(const QString& folder);

}  // namespace FolderScans
