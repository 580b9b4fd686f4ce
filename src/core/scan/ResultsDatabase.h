// The results database: the file "varnta" beside the application, holding the list of the last
// completed scan in the table "preferences" (name, pagecount, filepath, filetype), so that the
// type filter can rebuild the list narrowed to one type. A reload that cannot read the file
// simply finds nothing; a save that fails says why, so that the user can be told.
#pragma once

#include "ResultRow.h"

#include <QString>
#include <atomic>
#include <optional>

namespace ResultsDatabase {

// "varnta" in the folder that holds the application; empty when that folder cannot be found.
QString ResultsFile();

// Creates the file with its table when the file is missing or a first write left it empty; any
// other file is left untouched.
void CreateIfMissing(const QString& file);

enum class SaveResult { Saved, Failed, Stopped };

// Replaces the table's rows by these rows, in order, in one transaction: the table holds either
// the old rows or the new ones, whole, whatever happens. A set stop flag abandons the save, also
// while it waits for a lock. A failed save puts SQLite's reason in `error`, or says that the
// program's folder cannot be found when the file has no name.
SaveResult Save(const QString& file, const ResultRows& rows, const std::atomic<bool>* stop = nullptr,
                QString* error = nullptr);

// The stored rows of one type (letter case ignored), or every row for "All", in stored order.
// Nothing when the file cannot be read, holds no such row, or the stop flag is set.
std::optional<ResultRows> Load(const QString& file, const QString& type, const std::atomic<bool>* stop = nullptr);

}  // namespace ResultsDatabase
