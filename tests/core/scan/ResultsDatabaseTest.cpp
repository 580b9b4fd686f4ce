/*
 * Tests the results store in ResultsDatabase: CreateIfMissing, Save, Load and ResultsFile, each
 * run against files in a fresh TempFolder. The helpers read the outcome without going through the
 * code under test: raw file bytes, every folder entry including journals, and rows fetched by
 * direct read-only SQL queries. Together the tests require the following. A missing or zero-byte
 * file gets exactly one preferences table, and any other existing path is left alone. Each save
 * replaces the whole table inside one transaction, reporting Saved, Failed with SQLite's message,
 * or Stopped. Load filters by file type as a plain value and gives nullopt when no row matches.
 * Nothing is ever opened in the settings folder that holds a file of the same name.
 */
#include "AppPaths.h"
#include "ResultsDatabase.h"
#include "ScopedEnvironment.h"
#include "Sqlite.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

using ResultsDatabase::SaveResult;

namespace {

// The brace order is name, pagecount, filepath, filetype, the same order Joined and Stored use, so
// every row built here stores the page count "3".
ResultRow Row(const QString& name, const QString& type, const QString& path = QStringLiteral("/data/scans"))
{
    return {name, QStringLiteral("3"), path, type};
}

QByteArray Bytes(const QString& file)
{
    QFile f(file);
    // A file that cannot be opened reads as a fixed marker, so comparing before and after still
    // works when no file exists: both reads give "<unreadable>".
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList Entries(const QString& folder)
{
    // Hidden and system entries are included so that a leftover companion such as "varnta-journal"
    // fails the single-entry checks.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Every row of a query, its columns joined by "|".
QStringList Query(const QString& file, const char* sql, int columns)
{
    // Opened read-only so the check itself can neither create the file nor change its bytes.
    auto db = SqliteDatabase::Open(file, SqliteDatabase::Mode::ReadOnly);
    if (!db)
        return {"<no database>"};
    SqliteStatement statement = db->Prepare(sql);
    QStringList result;
    while (statement.Step()) {
        QStringList texts;
        for (int i = 0; i < columns; ++i)
            texts << statement.ColumnText(i);
        result << texts.join('|');
    }
    // A statement that failed to prepare or stopped on an error adds "<failed>", so a broken query
    // cannot pass as an empty result.
    if (!statement.IsValid() || statement.Failed())
        result << "<failed>";
    return result;
}

QStringList Stored(const QString& file)
{
    // Reads in rowid order with the same field order and separator as Joined, so Stored(file) ==
    // Joined(rows) means the table holds exactly those rows in insertion order.
    return Query(file, "select name, pagecount, filepath, filetype from preferences order by rowid", 4);
}

QStringList Joined(const ResultRows& rows)
{
    QStringList result;
    for (const ResultRow& row : rows)
        result << QStringList{row.name, row.pagecount, row.filepath, row.filetype}.join('|');
    return result;
}

void Exec(const QString& file, const char* sql)
{
    // Create mode lets the helper make a new database; the SQL text is printed with the failure.
    auto db = SqliteDatabase::Open(file, SqliteDatabase::Mode::Create);
    ASSERT_TRUE(db && db->Execute(sql)) << sql;
}

// The results file as the start-up makes it, holding these rows.
QString MakeDatabase(const TempFolder& temp, const ResultRows& rows)
{
    const QString file = temp.Path("varnta");
    ResultsDatabase::CreateIfMissing(file);
    if (ResultsDatabase::Save(file, rows) != SaveResult::Saved)
        throw std::runtime_error("cannot prepare the results file");
    return file;
}

// A nullopt result and an empty list both give an empty list, so cases can use an empty list to
// mean nothing loaded.
QStringList Names(const std::optional<ResultRows>& rows)
{
    QStringList names;
    if (rows)
        for (const ResultRow& row : *rows)
            names << row.name;
    return names;
}

// The types differ in case and spelling ("TIF", "tiff"), so a type filter that compares exactly
// would load fewer rows than "All".
const ResultRows kFiveRows = {
    Row("a.tif", "tif"), Row("b.TIF", "TIF"), Row("c.tiff", "tiff"), Row("d.tif", "tif"), Row("e.tif", "tif"),
};

}  // namespace

TEST(ResultsDatabase, CreateIfMissingMakesExactlyTheTable)
{
    // A file that a first write left empty (cut off, or on a full disk) counts as not yet made.
    for (const bool leftEmpty : {false, true}) {
        SCOPED_TRACE(leftEmpty ? "file left empty" : "no file");
        TempFolder temp;
        const QString file = temp.Path("varnta");
        if (leftEmpty)
            temp.File("varnta");
        ResultsDatabase::CreateIfMissing(file);
        // SQLite keeps the statement as given, with its first two words in capitals.
        EXPECT_EQ(Query(file, "select type, name, sql from sqlite_master", 3),
                  QStringList{"table|preferences|CREATE TABLE preferences (name varchar, pagecount varchar, "
                              "filepath varchar, filetype varchar)"});
        EXPECT_EQ(Entries(temp.Path()), QStringList{"varnta"});  // no companion file stays behind
        // A freshly made table has no rows, and an empty table loads as nullopt rather than as an
        // empty list.
        EXPECT_EQ(ResultsDatabase::Load(file, "All"), std::nullopt);
        // The new table must take real rows, which shows that the columns match what Save writes.
        EXPECT_EQ(ResultsDatabase::Save(file, kFiveRows), SaveResult::Saved);
    }
}

TEST(ResultsDatabase, CreateIfMissingLeavesAnExistingFileUntouched)
{
    struct Case {
        const char* name;
        const char* sql;  // makes a database; none: the bytes below
        QByteArray bytes;
    };
    // Every case is an existing file that must keep its bytes, including a results-shaped table
    // with extra content and a preferences table with different columns.
    const Case cases[] = {
        {"one byte, which SQLite reads as an empty database", nullptr, "x"},
        {"other content", nullptr, "not a database\n"},
        {"truncated database header", nullptr, "SQLite format 3"},
        {"results with extra rows",
         "create table preferences (name varchar, pagecount varchar, filepath varchar, filetype varchar);"
         "insert into preferences values ('a.tif', '1', '/x', 'tif'), ('b.tif', '2', '/x', 'tif');"
         "create table extra (x); insert into extra values (1);",
         {}},
        {"settings-store shape", "create table preferences (name, value); insert into preferences values ('k', 'v');",
         {}},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const QString file = temp.Path("varnta");
        if (c.sql)
            Exec(file, c.sql);
        else
            temp.File("varnta", c.bytes);
        const QByteArray before = Bytes(file);
        ResultsDatabase::CreateIfMissing(file);
        // Comparing raw bytes catches any rewrite, even one that leaves the rows the same.
        EXPECT_EQ(Bytes(file), before) << c.name;
        EXPECT_EQ(Entries(temp.Path()), QStringList{"varnta"}) << c.name;
    }
}

TEST(ResultsDatabase, CreateIfMissingFailsSilentlyWhereNothingCanBeWritten)
{
    TempFolder temp;
    const QString blocker = temp.File("blocker", "x");
    // A path under a regular file, and a path in a folder that does not exist; neither can be
    // created without first making or replacing something.
    const QString underAFile = blocker + "/varnta";
    const QString inMissingFolder = temp.Path("missing/varnta");
    ResultsDatabase::CreateIfMissing(underAFile);
    ResultsDatabase::CreateIfMissing(inMissingFolder);
    EXPECT_FALSE(QFileInfo::exists(inMissingFolder));
    EXPECT_FALSE(QFileInfo::exists(temp.Path("missing")));
    EXPECT_EQ(Bytes(blocker), "x");
    // Save must not create the missing folder either; it fails instead.
    EXPECT_EQ(ResultsDatabase::Save(inMissingFolder, kFiveRows), SaveResult::Failed);
    EXPECT_EQ(ResultsDatabase::Load(underAFile, "All"), std::nullopt);

    // A folder of that name counts as present and is left alone.
    const QString folder = temp.Folder("folder/varnta");
    ResultsDatabase::CreateIfMissing(folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(Entries(folder).isEmpty());
}

TEST(ResultsDatabase, SaveThenLoadRoundTripsEveryTextUnchanged)
{
    // Paths with spaces, both quote kinds and non-ASCII text, to show values are bound rather than
    // pasted into the SQL.
    const QString folderA = QStringLiteral("/data/Scans 2024/it's \"here\"");
    const QString folderB = QStringLiteral("/données/日本/😀");
    const ResultRows rows = {
        Row("it's.tif", "tif", folderA),
        Row("say \"cheese\".tif", "tif", folderA),
        Row("tab\there.TIF", "TIF", folderA),
        Row("line\nbreak.tif", "tif", folderB),
        Row("Ünïcödé 日本 😀.tiff", "tiff", folderB),
        Row("'; drop table preferences; --.tif", "tif", folderA),
        {"a.tif", "", "", ""},
        {"b.ti", "0", folderB, "ti"},
    };
    TempFolder temp;
    const QString file = MakeDatabase(temp, rows);

    EXPECT_EQ(Stored(file), Joined(rows));  // rowid order is list order
    // The concatenation equals 'texttexttexttext' only when all four columns are text, so a count
    // of 0 means no "3" or "0" was stored as an integer and no empty field became null.
    EXPECT_EQ(Query(file, "select count(*) from preferences where typeof(name) || typeof(pagecount) || "
                          "typeof(filepath) || typeof(filetype) <> 'texttexttexttext'",
                    1),
              QStringList{"0"});
    const std::optional<ResultRows> loaded = ResultsDatabase::Load(file, "All");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, rows);
    // Rows of one folder in a row share one path text; a change of folder gives its own.
    EXPECT_EQ((*loaded)[0].filepath.constData(), (*loaded)[2].filepath.constData());
    EXPECT_EQ((*loaded)[3].filepath.constData(), (*loaded)[4].filepath.constData());
    EXPECT_NE((*loaded)[4].filepath.constData(), (*loaded)[5].filepath.constData());
}

TEST(ResultsDatabase, EverySaveReplacesTheWholeTable)
{
    TempFolder temp;
    const QString file = MakeDatabase(temp, kFiveRows);
    // y comes before x, so a save that sorted by name or path would fail the rowid-order check.
    const ResultRows two = {Row("y.tif", "tif", "/y"), Row("x.tif", "tif", "/x")};
    EXPECT_EQ(ResultsDatabase::Save(file, two), SaveResult::Saved);
    EXPECT_EQ(Stored(file), Joined(two));
    EXPECT_EQ(ResultsDatabase::Load(file, "All"), two);

    EXPECT_EQ(ResultsDatabase::Save(file, {}), SaveResult::Saved);
    EXPECT_EQ(Query(file, "select count(*) from preferences", 1), QStringList{"0"});
    // Emptying the table is a valid save, and then every type loads as nothing, "All" included.
    EXPECT_EQ(ResultsDatabase::Load(file, "All"), std::nullopt);
    EXPECT_EQ(ResultsDatabase::Load(file, "tif"), std::nullopt);
    // A committed save leaves no journal file beside the database.
    EXPECT_EQ(Entries(temp.Path()), QStringList{"varnta"});
}

TEST(ResultsDatabase, LoadSelectsByTypeWithTheTypeAsAValueOnly)
{
    const ResultRows stored = {
        Row("1.tif", "tif"),       Row("2.TIF", "TIF"),     Row("3.tiff", "tiff"), Row("4.name", "name"),
        Row("5.a\"b", "a\"b"),     Row("6.it's", "it's"),   Row("7.Tif", "Tif"),   Row("tif", "filetype"),
    };
    struct Case {
        const char* type;
        QStringList names;  // empty: nothing loaded
    };
    const QStringList all = Names(stored);
    // "All" matches every row in any letter case. Other types match filetype without regard to
    // case, but otherwise exactly. Column names, quote tricks, LIKE wildcards ("%", "ti_") and a
    // trailing space must all find only a row whose type equals the text, if there is one.
    const Case cases[] = {
        {"All", all},
        {"all", all},
        {"ALL", all},
        {"tif", {"1.tif", "2.TIF", "7.Tif"}},
        {"TIF", {"1.tif", "2.TIF", "7.Tif"}},
        {"Tiff", {"3.tiff"}},
        {"name", {"4.name"}},  // not "filetype = name", which would match by the name column
        {"filetype", {"tif"}},  // not "filetype = filetype", which would match every row
        {"a\"b", {"5.a\"b"}},
        {"it's", {"6.it's"}},
        {"IT'S", {"6.it's"}},
        {"x\" or \"1\"=\"1", {}},
        {"tif\" or \"1\"=\"1", {}},
        {"tif' or '1'='1", {}},
        {"tif\"; delete from preferences; --", {}},
        {"jpg", {}},
        {"", {}},
        {"tif ", {}},
        {"%", {}},
        {"ti_", {}},
        {"rowid", {}},
    };
    TempFolder temp;
    const QString file = MakeDatabase(temp, stored);
    const QByteArray before = Bytes(file);
    for (const Case& c : cases) {
        const std::optional<ResultRows> loaded = ResultsDatabase::Load(file, QString::fromUtf8(c.type));
        EXPECT_EQ(loaded.has_value(), !c.names.isEmpty()) << c.type;
        EXPECT_EQ(Names(loaded), c.names) << c.type;
    }
    // No case, including the delete attempt, may change the file.
    EXPECT_EQ(Bytes(file), before);
}

TEST(ResultsDatabase, WithoutAFileNothingIsWrittenAndTheSaveSaysWhy)
{
    // The program's folder could not be found: no file name at all.
    TempFolder temp;
    // The working folder is switched to the temp folder, so a file made from an empty name would
    // show up there; it is restored right after the three calls.
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(temp.Path()));
    ResultsDatabase::CreateIfMissing(QString());
    QString error;
    // The null stop pointer means the save cannot be stopped; the error text comes back through
    // the last argument.
    const SaveResult saved = ResultsDatabase::Save(QString(), kFiveRows, nullptr, &error);
    const std::optional<ResultRows> loaded = ResultsDatabase::Load(QString(), "All");
    ASSERT_TRUE(QDir::setCurrent(workingFolder));
    EXPECT_EQ(saved, SaveResult::Failed);
    EXPECT_EQ(error, "the program's folder cannot be found");
    EXPECT_EQ(loaded, std::nullopt);
    // The empty name created nothing, not even a companion file.
    EXPECT_EQ(Entries(temp.Path()), QStringList());
}

TEST(ResultsDatabase, UnusableFilesGiveNothingAndStayUnchanged)
{
    struct Case {
        const char* name;
        const char* sql;  // makes a database; none: the bytes below, or no file
        QByteArray bytes;
        bool exists;
        const char* saveError;  // SQLite's reason, which the user is shown
    };
    // Every case must leave Load at nullopt, make Save fail for both five rows and an empty list,
    // and keep the file's bytes and the folder's entries. The error is SQLite's own message; for
    // an empty file it is "no such table", so Save never creates the table itself.
    const Case cases[] = {
        {"missing file", nullptr, {}, false, "unable to open database file"},
        {"empty file", nullptr, {}, true, "no such table: preferences"},
        {"not a database", nullptr, QByteArray("not a database\n").repeated(300), true, "file is not a database"},
        {"database without the table", "create table other (name, filetype); insert into other values ('a', 'tif');",
         {}, true, "no such table: preferences"},
        {"table of other columns", "create table preferences (name, value); insert into preferences values ('a', 'b');",
         {}, true, "table preferences has no column named pagecount"},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const QString file = temp.Path("varnta");
        if (c.sql)
            Exec(file, c.sql);
        else if (c.exists)
            temp.File("varnta", c.bytes);
        const QByteArray before = Bytes(file);
        const QStringList entries = Entries(temp.Path());

        EXPECT_EQ(ResultsDatabase::Load(file, "All"), std::nullopt) << c.name;
        EXPECT_EQ(ResultsDatabase::Load(file, "tif"), std::nullopt) << c.name;
        for (const ResultRows& rows : {kFiveRows, ResultRows()}) {
            QString error;
            EXPECT_EQ(ResultsDatabase::Save(file, rows, nullptr, &error), SaveResult::Failed) << c.name;
            EXPECT_EQ(error, c.saveError) << c.name;
        }
        // A missing file stays missing, so neither Load nor a failed Save creates it.
        EXPECT_EQ(QFileInfo::exists(file), c.exists) << c.name;
        EXPECT_EQ(Bytes(file), before) << c.name;
        EXPECT_EQ(Entries(temp.Path()), entries) << c.name;
    }
}

TEST(ResultsDatabase, SaveThatFailsPartWayKeepsThePreviousRows)
{
    TempFolder temp;
    const QString file = MakeDatabase(temp, kFiveRows);
    // Refuses the fourth row of any save.
    Exec(file, "create trigger full before insert on preferences when (select count(*) from preferences) >= 3 "
               "begin select raise(abort, 'full'); end");
    const QStringList before = Stored(file);
    ASSERT_EQ(before.size(), 5);

    const ResultRows six = {Row("1", "tif"), Row("2", "tif"), Row("3", "tif"),
                            Row("4", "tif"), Row("5", "tif"), Row("6", "tif")};
    QString error;
    EXPECT_EQ(ResultsDatabase::Save(file, six, nullptr, &error), SaveResult::Failed);
    EXPECT_EQ(error, "full");  // the failing statement's reason, not the rollback's
    EXPECT_EQ(Stored(file), before);
    EXPECT_EQ(Entries(temp.Path()), QStringList{"varnta"});

    // Nothing was left open or locked: a save the trigger allows goes through.
    const ResultRows three(six.begin(), six.begin() + 3);
    EXPECT_EQ(ResultsDatabase::Save(file, three), SaveResult::Saved);
    EXPECT_EQ(Stored(file), Joined(three));
}

TEST(ResultsDatabase, StoppedSaveKeepsThePreviousRows)
{
    TempFolder temp;
    const QString file = MakeDatabase(temp, kFiveRows);
    const QStringList before = Stored(file);
    // The flag is already set before the call, so the save must stop before committing anything,
    // even when the list is empty.
    const std::atomic<bool> stop = true;
    for (const ResultRows& rows : {ResultRows{Row("new.tif", "tif")}, ResultRows{}}) {
        EXPECT_EQ(ResultsDatabase::Save(file, rows, &stop), SaveResult::Stopped) << rows.size();
        EXPECT_EQ(Stored(file), before) << rows.size();
    }
    const std::atomic<bool> go = false;
    // A flag that stays false does not hinder the save.
    EXPECT_EQ(ResultsDatabase::Save(file, {Row("new.tif", "tif")}, &go), SaveResult::Saved);
    EXPECT_EQ(Stored(file), Joined({Row("new.tif", "tif")}));
}

TEST(ResultsDatabase, SaveCutOffByACrashLeavesThePreviousRows)
{
    TempFolder temp;
    const QString file = MakeDatabase(temp, kFiveRows);
    const QStringList before = Stored(file);
    const qint64 size = QFileInfo(file).size();
    const QString crashed = temp.Folder("crashed") + "/varnta";
    {
        // A save under way, with a small cache so that new rows reach the file before the commit;
        // the files as they stand then are what a crash leaves behind.
        auto db = SqliteDatabase::Open(file, SqliteDatabase::Mode::ReadWrite);
        ASSERT_TRUE(db && db->Execute("pragma cache_size=10") && db->Execute("begin transaction") &&
                    db->Execute("delete from preferences"));
        SqliteStatement insert = db->Prepare("insert into preferences values (?, '1', ?, 'tif')");
        for (int i = 0; i < 5000; ++i) {
            insert.Bind(1, QStringLiteral("new_%1.tif").arg(i));
            insert.Bind(2, QString(60, 'p'));
            ASSERT_TRUE(insert.Execute());
            insert.Reset();
        }
        ASSERT_TRUE(QFile::exists(file + "-journal"));
        ASSERT_GT(QFileInfo(file).size(), size);
        // The database and its journal are copied together while the transaction is still open, as
        // a crash would leave them.
        ASSERT_TRUE(QFile::copy(file, crashed));
        ASSERT_TRUE(QFile::copy(file + "-journal", crashed + "-journal"));
    }
    // The connection ended with the block without a commit, so the original file still shows the
    // old five rows.
    EXPECT_EQ(Stored(file), before);

    // Opening the copy with its leftover journal must roll back to the five committed rows before
    // anything is read.
    EXPECT_EQ(Names(ResultsDatabase::Load(crashed, "All")), Names(kFiveRows));
    EXPECT_EQ(Stored(crashed), before);
    // After that recovery the copy takes ordinary saves again.
    EXPECT_EQ(ResultsDatabase::Save(crashed, {Row("after.tif", "tif")}), SaveResult::Saved);
    EXPECT_EQ(Names(ResultsDatabase::Load(crashed, "tif")), QStringList{"after.tif"});
}

TEST(ResultsDatabase, NeverTouchesTheSettingsStoreOfTheSameName)
{
    TempFolder temp;
    ConfigurationFolder configHome(temp.Folder("config"));
    const QString preferences = AppPaths::PreferencesFolder();
    ASSERT_EQ(preferences, temp.Path("config"));
    const QString settings = preferences + "/varnta";
    // A settings store at the same file name, holding a preferences table with other columns and a
    // row named "tif".
    Exec(settings, "create table preferences (name varchar, value varchar); "
                   "insert into preferences values ('tif', 'kept');");
    const QByteArray before = Bytes(settings);

    // The application folder is set only while ResultsFile builds its path, then cleared again.
    AppPaths::SetApplicationFolder(temp.Folder("app"));
    const QString results = ResultsDatabase::ResultsFile();
    AppPaths::SetApplicationFolder({});
    ASSERT_EQ(results, temp.Path("app/varnta"));

    // Any open, read, write or new file in the Preferences folder shows up here.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // IN_ALL_EVENTS includes access, open, modify and create, so even a read-only open of the
    // settings file would be recorded.
    ASSERT_GE(inotify_add_watch(watch, preferences.toLocal8Bit().constData(), IN_ALL_EVENTS), 0);

    ResultsDatabase::CreateIfMissing(results);
    EXPECT_EQ(ResultsDatabase::Save(results, kFiveRows), SaveResult::Saved);
    EXPECT_EQ(Names(ResultsDatabase::Load(results, "All")), Names(kFiveRows));
    // A type equal to a column name finds nothing in the results file, and must not find the "tif"
    // row in the settings table either.
    EXPECT_EQ(ResultsDatabase::Load(results, "name"), std::nullopt);
    // A second call on a file that now exists must also keep away from the settings folder.
    ResultsDatabase::CreateIfMissing(results);

    char events[4096];
    // With IN_NONBLOCK, read returns -1 when no event is queued, so a result of zero or less means
    // the folder was never touched.
    EXPECT_LE(read(watch, events, sizeof events), 0) << "the Preferences folder was touched";
    close(watch);
    EXPECT_EQ(Bytes(settings), before);
    // No companion file was made beside the settings store.
    EXPECT_EQ(Entries(preferences), QStringList{"varnta"});
}
