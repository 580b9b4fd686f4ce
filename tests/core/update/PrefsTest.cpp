// The settings store on a temporary configuration folder: what each read returns and exactly
// which rows the table holds afterwards.
#include "Exceptions.h"
#include "Prefs.h"
#include "Sqlite.h"
#include "TempFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using Rows = std::vector<std::pair<QString, QString>>;

// Points the store at a file for one test and unsets it afterwards.
class StoreAt {
public:
    explicit StoreAt(const QString& file) { Prefs::settingsFile = file; }
    ~StoreAt() { Prefs::settingsFile.clear(); }
};

// A store file holding these rows, made as the program makes it.
void MakeStore(const QString& file, const Rows& rows)
{
    auto db = SqliteDatabase::Open(file, SqliteDatabase::Mode::Create);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->Execute("create table preferences (name varchar, value varchar)"));
    SqliteStatement insert = db->Prepare("insert into preferences (name, value) values (?, ?)");
    for (const auto& [name, value] : rows) {
        insert.Bind(1, name);
        insert.Bind(2, value);
        ASSERT_TRUE(insert.Execute());
        insert.Reset();
    }
}

Rows StoredRows(const QString& file)
{
    Rows rows;
    auto db = SqliteDatabase::Open(file, SqliteDatabase::Mode::ReadOnly);
    if (!db)
        return rows;
    SqliteStatement select = db->Prepare("select name, value from preferences order by rowid");
    while (select.Step())
        rows.emplace_back(select.ColumnText(0), select.ColumnText(1));
    return rows;
}

struct Step {
    enum Kind { Read, Write } kind;
    QString name;
    bool prefixed;
    QString text;      // the value written, or the default of a read
    QString expected;  // what a read returns
};

struct PrefsCase {
    const char* what;
    std::optional<Rows> before;  // the store's rows before; nothing: no file yet
    std::vector<Step> steps;
    Rows after;
};

const QString kDay = QStringLiteral("lastupdatecheck");

const PrefsCase kCases[] = {
    {"first read makes the file with an empty table and gives the default",
     std::nullopt,
     {{Step::Read, kDay, true, "none", "none"}},
     {}},
    {"a write inserts one row, a second updates it",
     std::nullopt,
     {{Step::Write, kDay, true, "2024-03-01", {}},
      {Step::Write, kDay, true, "2024-03-02", {}},
      {Step::Read, kDay, true, "none", "2024-03-02"}},
     {{"VRNTA-lastupdatecheck", "2024-03-02"}}},
    {"a stored empty value reads as empty, not as the default",
     Rows{{"VRNTA-lastupdatecheck", ""}},
     {{Step::Read, kDay, true, "none", ""}},
     {{"VRNTA-lastupdatecheck", ""}}},
    {"quotes in names and values are stored and read unchanged",
     std::nullopt,
     {{Step::Write, "it's", false, "Bob's 'day'", {}},
      {Step::Write, "it's", true, "x'; drop table preferences; --", {}},
      {Step::Read, "it's", false, "none", "Bob's 'day'"},
      {Step::Read, "it's", true, "none", "x'; drop table preferences; --"}},
     {{"it's", "Bob's 'day'"}, {"VRNTA-it's", "x'; drop table preferences; --"}}},
    {"the prefixed and the bare name are different settings",
     Rows{{"lastupdatecheck", "bare"}},
     {{Step::Read, kDay, true, "none", "none"},
      {Step::Write, kDay, true, "prefixed", {}},
      {Step::Read, kDay, false, "none", "bare"},
      {Step::Read, kDay, true, "none", "prefixed"}},
     {{"lastupdatecheck", "bare"}, {"VRNTA-lastupdatecheck", "prefixed"}}},
    {"of several rows of one name the first is read and every one is written",
     Rows{{"VRNTA-lastupdatecheck", "first"}, {"other", "kept"}, {"VRNTA-lastupdatecheck", "second"}},
     {{Step::Read, kDay, true, "none", "first"},
      {Step::Write, kDay, true, "both", {}},
      {Step::Read, kDay, true, "none", "both"}},
     {{"VRNTA-lastupdatecheck", "both"}, {"other", "kept"}, {"VRNTA-lastupdatecheck", "both"}}},
    {"names compare exactly, letter case included",
     Rows{{"VRNTA-LastUpdateCheck", "other case"}},
     {{Step::Read, kDay, true, "none", "none"}},
     {{"VRNTA-LastUpdateCheck", "other case"}}},
};

}  // namespace

TEST(Prefs, EdgeCases)
{
    for (const PrefsCase& c : kCases) {
        SCOPED_TRACE(c.what);
        TempFolder config;
        const QString file = config.Path(QStringLiteral("varnta"));
        if (c.before)
            MakeStore(file, *c.before);
        StoreAt store(file);
        for (const Step& step : c.steps) {
            if (step.kind == Step::Write) {
                Prefs::SetValue(step.name, step.prefixed, step.text);
            } else {
                SCOPED_TRACE(step.name.toStdString());
                EXPECT_EQ(Prefs::Value(step.name, step.prefixed, step.text), step.expected);
            }
        }
        EXPECT_EQ(StoredRows(file), c.after);
    }
}

TEST(Prefs, NewFileHasExactlyTheStoreTable)
{
    TempFolder config;
    StoreAt store(config.Path(QStringLiteral("varnta")));
    Prefs::Value(kDay, true, {});
    auto db = SqliteDatabase::Open(Prefs::settingsFile, SqliteDatabase::Mode::ReadOnly);
    ASSERT_TRUE(db);
    SqliteStatement schema = db->Prepare("select sql from sqlite_master");
    ASSERT_TRUE(schema.Step());
    EXPECT_EQ(schema.ColumnText(0), QStringLiteral("CREATE TABLE preferences (name varchar, value varchar)"));
    EXPECT_FALSE(schema.Step());
}

TEST(Prefs, DoesNothingBeforeItsFileIsSet)
{
    TempFolder config;
    Prefs::settingsFile.clear();
    Prefs::SetValue(kDay, true, QStringLiteral("2024-01-01"));
    EXPECT_EQ(Prefs::Value(kDay, true, QStringLiteral("default")), QStringLiteral("default"));
    EXPECT_TRUE(QDir(config.Path()).isEmpty());
}

TEST(Prefs, AStoreThatCannotBeOpenedIsTriedAgainAtEachCall)
{
    // A file that is no database, a folder in the file's place, and a folder that is missing.
    TempFolder config;
    const QString garbage = config.File(QStringLiteral("garbage/varnta"), "not a database, just text");
    const QString folder = config.Folder(QStringLiteral("folder/varnta"));
    const QString missing = config.Path(QStringLiteral("missing/varnta"));
    for (const QString& file : {garbage, folder, missing}) {
        SCOPED_TRACE(file.toStdString());
        StoreAt store(file);
        EXPECT_EQ(Prefs::Value(kDay, true, QStringLiteral("default")), QStringLiteral("default"));
        Prefs::SetValue(kDay, true, QStringLiteral("2024-01-01"));
        EXPECT_EQ(Prefs::Value(kDay, true, QStringLiteral("default")), QStringLiteral("default"));
    }
    QFile garbageFile(garbage);
    ASSERT_TRUE(garbageFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(garbageFile.readAll(), QByteArray("not a database, just text"));

    // Once the obstacle is gone, the next call opens the store.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(missing).absolutePath()));
    for (const QString& file : {folder, missing}) {
        SCOPED_TRACE(file.toStdString());
        StoreAt store(file);
        Prefs::SetValue(kDay, true, QStringLiteral("2024-01-01"));
        EXPECT_EQ(Prefs::Value(kDay, true, QStringLiteral("default")), QStringLiteral("2024-01-01"));
    }
}

TEST(Prefs, AFileThatAFirstWriteLeftEmptyIsMadeIntoTheStore)
{
    // Cut off at its first write, or made on a full disk: the file holds no byte.
    TempFolder config;
    const QString file = config.File(QStringLiteral("varnta"));
    StoreAt store(file);
    EXPECT_EQ(Prefs::Value(kDay, true, QStringLiteral("never")), QStringLiteral("never"));
    Prefs::SetValue(kDay, true, QStringLiteral("2024-01-01"));
    EXPECT_EQ(Prefs::Value(kDay, true, {}), QStringLiteral("2024-01-01"));
    EXPECT_EQ(StoredRows(file), Rows({{"VRNTA-lastupdatecheck", "2024-01-01"}}));
}

TEST(Prefs, ADatabaseWithoutTheTableEndsTheCaller)
{
    TempFolder config;
    const QString file = config.Path(QStringLiteral("varnta"));
    {
        auto db = SqliteDatabase::Open(file, SqliteDatabase::Mode::Create);
        ASSERT_TRUE(db && db->Execute("create table other (x)"));
    }
    StoreAt store(file);
    EXPECT_THROW(Prefs::Value(kDay, true, {}), NilObjectException);
    EXPECT_THROW(Prefs::SetValue(kDay, true, QStringLiteral("2024-01-01")), NilObjectException);

    // One byte, which SQLite reads as a database without tables, is no empty file: it stays as
    // it is.
    const QString oneByte = config.File(QStringLiteral("one/varnta"), "x");
    StoreAt other(oneByte);
    EXPECT_THROW(Prefs::Value(kDay, true, {}), NilObjectException);
    EXPECT_THROW(Prefs::SetValue(kDay, true, QStringLiteral("2024-01-01")), NilObjectException);
    QFile oneByteFile(oneByte);
    ASSERT_TRUE(oneByteFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(oneByteFile.readAll(), QByteArray("x"));
}

TEST(Prefs, ALockedStoreIsNotWaitedFor)
{
    // Another program holds the file: in the middle of a write (readers still welcome), or
    // committing one (nobody may read). Either way the store gives up at once instead of holding
    // the window's thread: a read it cannot make ends the caller, as a select that fails does, and
    // a write it cannot make stores nothing.
    const struct {
        const char* what;
        bool openBefore;  // the store was opened before the lock was taken
        const char* lock;
        bool readable;
    } cases[] = {
        {"a write under way, store opened before", true, "begin immediate", true},
        {"a commit under way, store opened before", true, "begin exclusive", false},
        {"a commit under way, store not yet opened", false, "begin exclusive", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder config;
        const QString file = config.Path(QStringLiteral("varnta"));
        MakeStore(file, {{"VRNTA-lastupdatecheck", "2024-01-01"}});
        StoreAt store(file);
        if (c.openBefore) {
            EXPECT_EQ(Prefs::Value(kDay, true, {}), QStringLiteral("2024-01-01"));
        }
        auto other = SqliteDatabase::Open(file, SqliteDatabase::Mode::ReadWrite);
        ASSERT_TRUE(other && other->Execute(c.lock));

        QElapsedTimer timer;
        timer.start();
        if (c.readable) {
            EXPECT_EQ(Prefs::Value(kDay, true, {}), QStringLiteral("2024-01-01"));
            Prefs::SetValue(kDay, true, QStringLiteral("2024-02-02"));
        } else {
            EXPECT_THROW(Prefs::Value(kDay, true, {}), NilObjectException);
            EXPECT_THROW(Prefs::SetValue(kDay, true, QStringLiteral("2024-02-02")), NilObjectException);
        }
        // Waits of 50 ms at most, where a lock was once waited for two seconds a statement; the
        // bound leaves room for a loaded machine.
        EXPECT_LT(timer.elapsed(), 1000);

        ASSERT_TRUE(other->Execute("rollback"));
        EXPECT_EQ(Prefs::Value(kDay, true, {}), QStringLiteral("2024-01-01"));
        EXPECT_EQ(StoredRows(file), Rows({{"VRNTA-lastupdatecheck", "2024-01-01"}}));
    }
}
