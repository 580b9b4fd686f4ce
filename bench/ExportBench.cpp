// Times exporting a results list of 1,000,000 rows in both formats to a temporary file, and shows
// how much the process's peak memory grew while writing (it should not grow with the list).
#include "ExportFormats.h"
#include "ExportTarget.h"
#include "ResultsModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Fill checks every even row, so half of these rows, 500,000, are checked.
constexpr int kRows = 1'000'000;

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The names hold non-ASCII characters (an en dash and Ü), so the export writes more than plain
// ASCII text.
void Fill(ResultsModel& list)
{
    ResultRows rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.append({QStringLiteral("Scan %1 – Übersicht.tif").arg(i), QString::number(i % 400),
                     QStringLiteral("/Volumes/Archive/Project %1/Batch %2").arg(i / 10000).arg(i / 100),
                     QStringLiteral("tif")});
    list.ReplaceRows(std::move(rows));
    for (int i = 0; i < kRows; i += 2)
        list.SetCellCheck(i, true);
}

// The measured time covers creating, writing and closing the file. When writing fails, its reason
// is kept, and the close result replaces it only after a successful write.
template <typename Writer>
void Time(const char* what, const QString& path, Writer write)
{
    const long peakBefore = PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    const ExportFile file = CreateExportFile(path);
    // If the file cannot be created, the reason is printed and no time is reported for that
    // format.
    if (!file.device) {
        std::printf("%s: cannot create %s: %s\n", what, qPrintable(path), qPrintable(file.reason));
        return;
    }
    ExportResult result = write(*file.device);
    const ExportResult closed = CloseExportFile(*file.device);
    if (result.ok)
        result = closed;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The file size in bytes is divided by 1e6 to give MB. For example, 84,000,000 bytes print as
    // 84.0.
    std::printf("%-22s %8.3f s  %7.1f MB  peak memory +%ld KiB  %s\n", what, seconds,
                QFileInfo(path).size() / 1e6, PeakKiB() - peakBefore,
                result.ok ? "ok" : qPrintable(result.reason));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    ResultsModel list;
    Fill(list);
    std::printf("%d rows, half of them checked\n", list.ListCount());

    // Peak memory is process-wide and never falls, so later rounds show growth only beyond what
    // earlier rounds already reached.
    for (int round = 0; round < 3; ++round) {
        Time(".xls", folder.filePath(QStringLiteral("Varenta.xls")), [&](QIODevice& file) {
            return ExcelExport::Write(list, file);
        });
        Time(".txt Text Document", folder.filePath(QStringLiteral("Varenta.txt")), [&](QIODevice& file) {
            return TextExport::Write(list, file, QStringLiteral(" ; "));
        });
    }
    return 0;
}
