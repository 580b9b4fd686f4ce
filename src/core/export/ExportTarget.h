// The file an export writes. The user's target is never waited on, and it is written one of two
// ways or refused:
//   - a regular file, or none there yet, is written as a new file beside it, which takes the
//     target's name only when it is finished: until then an old file stays as it was (it is never
//     even opened), and a file dropped unfinished leaves nothing of the new one. The new file
//     keeps the old one's permission bits; through links, it replaces the file that the system
//     reaches by following them;
//   - a pipe or a device, or a link to one, is written in place. A pipe that nobody reads fails at
//     once; one that takes no data for the stall limit ends the export;
//   - refused: a folder, a file that the user may not write, and a file in a folder that takes no
//     new file (it could only be written in place, and a failed export would leave it
//     half-written).
// Every failure comes with its reason, for the user.
#pragma once

#include "ExportFormats.h"

#include <QIODevice>
#include <chrono>
#include <memory>

// How long a pipe or a device may take no data before the export gives up on it.
inline constexpr std::chrono::milliseconds kExportStallLimit{3000};

// An export file open for writing, or why there is none.
struct ExportFile {
    std::unique_ptr<QIODevice> device;
    QString reason;
};

// Opens the export file at the path, as above; a pipe or device written through it ends the export
// once it has taken no data for `stallLimit`.
ExportFile CreateExportFile(const QString& path, std::chrono::milliseconds stallLimit = kExportStallLimit);

// Finishes an export file: a new file is flushed to the drive and takes the target's name; a pipe
// or a device is closed. A failing flush or rename is reported here. Any other device is closed.
ExportResult CloseExportFile(QIODevice& device);
