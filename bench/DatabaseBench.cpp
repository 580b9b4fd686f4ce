// Save and reload of 100,000 results rows, beside a plain SQLite insert loop of the same rows.
// Usage: database_bench [folder for the database files] (default: the temporary folder).
#include "BenchSupport.h"
#include "ResultsDatabase.h"
#include "ResultsModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using Bench::Median;

// MakeRows gives every fourth row the type "tiff", so 25,000 of these rows pass the TIFF filter,
// which the filtered load below checks against kRows / 4.
constexpr int kRows = 100'000;
constexpr int kRuns = 7;

// Makes rows whose name, page count and type all follow from the index. For example, i = 1234
// gives folder index 2, the name scan_001234.tif, the page count "35" (1 + 1234 % 40) and the type
// "tif" (1234 % 4 is 2).
ResultRows MakeRows()
{
    ResultRows rows;
    rows.reserve(kRows);
    QString folder;
    for (int i = 0; i < kRows; ++i) {
        if (i % 500 == 0) {  // ~200 folders of 40-60 characters, shared by consecutive rows
            const int folderIndex = i / 500;
            folder = QStringLiteral("/srv/archive/scans/department_%1/batch_%2")
                         .arg(folderIndex % 17)
                         .arg(folderIndex, 4, 10, QChar('0'));
            // Adding folderIndex % 15 copies of 'x' varies the folder lengths, which the digits
            // alone would keep almost equal.
            folder += QString(folderIndex % 15, QChar('x'));
        }
        const QString type = i % 4 == 0 ? QStringLiteral("tiff") : QStringLiteral("tif");
        rows.append({QStringLiteral("scan_%1.").arg(i, 6, 10, QChar('0')) + type, QString::number(1 + i % 40),
                      folder, type});
    }
    return rows;
}

// The rows are converted to UTF-8 once, before any timing, so that the baseline's timed loop only
// binds and inserts.
struct Utf8Row {
    std::string name, pagecount, filepath, filetype;
};

// Measures the wall time on the steady clock around the whole of `work`, including any file
// opening and closing it does.
double Milliseconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// SQLITE_DONE is accepted because sqlite3_step returns it for a finished insert. Any other code
// prints the connection's message and ends the program with 1.
void Check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The baseline: prepared insert, one transaction, UTF-8 bound, into a fresh table.
void PlainInsert(const QString& file, const std::vector<Utf8Row>& rows)
{
    // Each run passes a new file name, so the create table below meets no existing table.
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), db);
    Check(sqlite3_exec(db,
                       "create table preferences (name varchar, pagecount varchar, filepath varchar, "
                       "filetype varchar)",
                       nullptr, nullptr, nullptr),
          db);
    // A single transaction makes SQLite commit the 100,000 inserts once, not once per row.
    Check(sqlite3_exec(db, "begin transaction", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "insert into preferences (name, pagecount, filepath, filetype) values (?, ?, ?, ?)",
                             -1, &insert, nullptr), db);
    for (const Utf8Row& row : rows) {
        // SQLITE_STATIC lets SQLite use the strings without copying them, which holds because
        // `rows` outlives the statement.
        sqlite3_bind_text(insert, 1, row.name.data(), static_cast<int>(row.name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, row.pagecount.data(), static_cast<int>(row.pagecount.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, row.filepath.data(), static_cast<int>(row.filepath.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, row.filetype.data(), static_cast<int>(row.filetype.size()), SQLITE_STATIC);
        Check(sqlite3_step(insert), db);
        // Resetting lets the same prepared statement run again, and the next row's binds replace
        // these.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "end transaction", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // QTemporaryDir fills in the XXXXXX and, by default, removes the folder and everything in it
    // when `temp` is destroyed.
    QTemporaryDir temp((argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath()) + "/varenta-bench-XXXXXX");
    if (!temp.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const ResultRows rows = MakeRows();
    std::vector<Utf8Row> utf8;
    utf8.reserve(rows.size());
    for (const ResultRow& row : rows)
        utf8.push_back({row.name.toStdString(), row.pagecount.toStdString(), row.filepath.toStdString(),
                        row.filetype.toStdString()});

    std::vector<double> plain, saveFresh, saveReplace, load, loadFiltered;
    ResultsModel model;
    // With kRuns = 7, Median returns the 4th of the sorted times.
    for (int run = 0; run < kRuns; ++run) {
        const QString baselineFile = temp.filePath(QStringLiteral("plain%1").arg(run));
        plain.push_back(Milliseconds([&] { PlainInsert(baselineFile, utf8); }));

        const QString file = temp.filePath(QStringLiteral("varnta%1").arg(run));
        // The first Save of a run writes into the newly created file, and the second writes the
        // same rows again into that file. The report calls these "empty table" and "replacing
        // rows".
        ResultsDatabase::CreateIfMissing(file);
        saveFresh.push_back(Milliseconds([&] {
            // A save that does not return Saved ends the program, so times are printed only when
            // every save succeeded.
            if (ResultsDatabase::Save(file, rows) != ResultsDatabase::SaveResult::Saved)
                std::exit(1);
        }));
        saveReplace.push_back(Milliseconds([&] {
            if (ResultsDatabase::Save(file, rows) != ResultsDatabase::SaveResult::Saved)
                std::exit(1);
        }));
        load.push_back(Milliseconds([&] {
            // ReplaceRows runs inside the timed lambda, so figure (c) includes handing the loaded
            // rows to the model.
            std::optional<ResultRows> loaded = ResultsDatabase::Load(file, QStringLiteral("All"));
            if (!loaded || loaded->size() != kRows)
                std::exit(1);
            model.ReplaceRows(std::move(*loaded));
        }));
        loadFiltered.push_back(Milliseconds([&] {
            std::optional<ResultRows> loaded = ResultsDatabase::Load(file, QStringLiteral("TIFF"));
            // The expected count is 100,000 / 4 = 25,000, the rows MakeRows typed "tiff".
            if (!loaded || loaded->size() != kRows / 4)
                std::exit(1);
            model.ReplaceRows(std::move(*loaded));
        }));
        // The model last received the TIFF load. This compares it with a fresh load for the item
        // "tiff", and any difference ends with 1.
        if (model.Rows() != ResultsDatabase::Load(file, QStringLiteral("tiff")).value_or(ResultRows{}))
            return 1;
        // Removing both files each run keeps at most one pair on the drive.
        QFile::remove(baselineFile);
        QFile::remove(file);
    }

    // The ratio compares the two medians, for example b = 150 ms and a = 120 ms print 1.25.
    const double a = Median(plain);
    const double b = Median(saveFresh);
    std::printf("%d rows, median of %d runs, files in %s\n", kRows, kRuns, qPrintable(temp.path()));
    std::printf("(a) plain SQLite insert loop (UTF-8)      %8.1f ms\n", a);
    std::printf("(b) ResultsDatabase::Save, empty table     %8.1f ms   (b)/(a) = %.2f\n", b, b / a);
    std::printf("    ResultsDatabase::Save, replacing rows  %8.1f ms\n", Median(saveReplace));
    std::printf("(c) Load(\"All\") + ReplaceRows             %8.1f ms\n", Median(load));
    std::printf("    Load(\"TIFF\") + ReplaceRows (1/4 rows)  %8.1f ms\n", Median(loadFiltered));
    return 0;
}
