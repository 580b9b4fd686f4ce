// The two export formats of the results list, written to an open device as UTF-8 with no heading:
//   ".xls"  every row and every column, each cell followed by TAB and each row by CR (plain text
//           despite the extension);
//   ".txt"  the checked rows only, Name, Count, Path and Type joined by a separator, LF after each.
// Both stream through a small buffer, so memory does not grow with the list, and check every
// write: the first failure stops the export and says why.
#pragma once

#include <QString>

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
