// The two export formats of the results list, written to an open device as UTF-8 with no heading:
//   ".xls"  every row and every column, each cell followed by TAB and each row by CR (plain text
//           despite the extension);
//   ".txt"  the checked rows only, Name, Count, Path and Type joined by a separator, LF after each.
// Both stream through a small buffer, so memory does not grow with the list, and check every
// write: the first failure stops the export and says why.
#pragma once

#include <QString>
#include <memory>

class QIODevice;
class ResultsModel;

// What became of writing or closing an export file.
struct ExportResult {
    bool ok = true;
    QString reason;  // why it failed

    static ExportResult Failed(QString why) { return {false, std::move(why)}; }
};

namespace ExcelExport {

// Writes the ".xls" format of the list into the device; the device stays open.
ExportResult Write(const ResultsModel& list, QIODevice& device);

}  // namespace ExcelExport

namespace TextExport {

// Writes the checked rows of the list, their four columns joined by the separator (used whole,
// possibly empty), into the device; the device stays open.
ExportResult Write(const ResultsModel& list, QIODevice& device, const QString& separator);

}  // namespace TextExport

// Opens the export file for writing; nullptr when it cannot be made. A regular file, or one not
// there yet, is written as a new file beside it, which takes its name only in CloseExportFile:
// until then the old file stays as it was, and a device dropped without that call leaves nothing
// of the new one. A link to a file replaces the file it names. Anything else (a device, a pipe),
// and a file in a folder that takes no new file, is written in place.
std::unique_ptr<QIODevice> CreateExportFile(const QString& path);

// Finishes the export file: what is still buffered is written, a new file is flushed to the drive
// and takes the target's name. A full disk, a failing flush or rename is reported here.
ExportResult CloseExportFile(QIODevice& device);
