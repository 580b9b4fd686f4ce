// The settings store: named text settings in the table "preferences" (name, value) of the
// database file "varnta" in the user's configuration folder. It does nothing until start-up has
// set its file; a store that cannot be opened is tried again at the next call. Names and values
// reach SQLite as bound parameters.
#pragma once

#include <QString>

namespace Prefs {

// The store's database file; empty until start-up sets it. Setting another file makes the next
// call open that one.
extern QString settingsFile;

// Opens the store when it is not open: connects to the file when it exists, otherwise creates it
// with its empty table, as it does in a file that a first write left empty. Leaves the store
// closed when either fails.
void OpenPreferences();

// The value stored under the name ("VRNTA-" + name when prefixed), or the default when the store
// cannot be opened or holds no such setting. Of several rows of one name, the first counts.
// Throws NilObjectException when the file opens but cannot be read as the store, or when another
// program holds it locked for longer than a moment: a statement waits for a lock 50 ms at most.
QString Value(const QString& name, bool prefixed, const QString& defaultValue);

// Stores the value under the name, replacing an earlier value (in every row of that name), and
// commits before it returns. Stores nothing when the store cannot be opened, or when another
// program is writing to it. Throws NilObjectException as Value does.
void SetValue(const QString& name, bool prefixed, const QString& value);

}  // namespace Prefs
