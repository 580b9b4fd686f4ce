#include "Prefs.h"

#include "Exceptions.h"
#include "Sqlite.h"

#include <chrono>
#include <optional>

namespace Prefs {

QString settingsFile;

namespace {

std::optional<SqliteDatabase> db;
QString dbFile;  // the file db was opened on
bool locked = false;  // the last attempt to open found the file locked by another program

// The store is used on the window's thread, at start-up: a file another program holds is not
// waited for beyond a moment.
constexpr std::chrono::milliseconds kLockWait{50};

QString StoredName(const QString& name, bool prefixed)
{
    return prefixed ? QStringLiteral("VRNTA-") + name : name;
}

// A select the store cannot run (no table, not a database) ends the caller's operation.
SqliteStatement Select(const char* sql, const QString& key)
{
    SqliteStatement statement = db->Prepare(sql);
    if (!statement.IsValid())
        throw NilObjectException("the settings store cannot be read");
    statement.Bind(1, key);
    return statement;
}

// Opens the store when it is not open; false when it stays closed. A file that another program
// holds locked ends the caller as a select that fails does: it may hold settings that cannot be
// read now, which must not read as no settings.
bool OpenStore()
{
    OpenPreferences();
    if (locked)
        throw NilObjectException("the settings store is locked by another program");
    return db.has_value();
}

}  // namespace

void OpenPreferences()
{
    if (db && dbFile == settingsFile)
        return;
    db.reset();
    locked = false;
    if (settingsFile.isEmpty())
        return;

    // A file that a first write left empty is made into the store as a missing one is.
    const bool exists = !SqliteDatabase::IsNotYetMade(settingsFile);
    db = SqliteDatabase::Open(settingsFile, exists ? SqliteDatabase::Mode::ReadWrite : SqliteDatabase::Mode::Create);
    if (db)
        db->WaitForLocksUpTo(kLockWait);
    // SQLite opens any file lazily: reading the schema of an existing file tells whether it is a
    // database at all. A new file appears with its table; a folder that cannot take it fails here.
    if (db && !db->Execute(exists ? "select count(*) from sqlite_master"
                                  : "create table preferences (name varchar, value varchar)")) {
        locked = db->FailedOnLock();
        db.reset();
    }
    dbFile = db ? settingsFile : QString();
}

QString Value(const QString& name, bool prefixed, const QString& defaultValue)
{
    if (!OpenStore())
        return defaultValue;

    SqliteStatement select = Select("select name, value from preferences where name = ?", StoredName(name, prefixed));
    if (!select.Step()) {
        if (select.Failed())
            throw NilObjectException("the settings store cannot be read");
        return defaultValue;
    }
    // A row whose name is empty reads as no row, as the store has always read it.
    if (select.ColumnText(0).isEmpty())
        return defaultValue;
    return select.ColumnText(1);
}

void SetValue(const QString& name, bool prefixed, const QString& value)
{
    if (!OpenStore())
        return;

    const QString key = StoredName(name, prefixed);
    SqliteStatement count = Select("select count(*) from preferences where name = ?", key);
    if (!count.Step())
        throw NilObjectException("the settings store cannot be read");
    const bool exists = count.ColumnText(0).toInt() != 0;
    count = SqliteStatement();

    SqliteStatement write = db->Prepare(exists ? "update preferences set value = ? where name = ?"
                                               : "insert into preferences (name, value) values (?, ?)");
    write.Bind(exists ? 1 : 2, value);
    write.Bind(exists ? 2 : 1, key);
    db->Execute("begin transaction");
    write.Execute();
    // A commit that fails (another program holds the file) must not leave the transaction open
    // for later writes to pile into: the setting is then simply not stored.
    if (!db->Execute("commit"))
        db->Execute("rollback");
}

}  // namespace Prefs
