/*
 * Exercises the SqliteDatabase and SqliteStatement wrappers on real files in a TempFolder: text
 * binding and reading, failure reporting, interruption through a stop flag, lock waits, open
 * modes, and who owns moved connections and statements. Each test opens its own connection with
 * OpenNew, prepares statements from it and checks results through Step, Execute, Failed and the
 * column getters. The helpers use the raw sqlite3 API to see what the wrappers leave behind:
 * OpenStatements counts statements still prepared on a connection, and Readable checks from a
 * second connection whether a connection put in exclusive mode by HoldLock still holds the file.
 */
#include "Sqlite.h"
#include "TempFolder.h"

#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace {

// Opens file in Create mode and turns a failed open into an exception, so a test stops at once
// instead of running on without a connection; the connection is then moved out of the returned
// optional, since each test holds it by value.
SqliteDatabase OpenNew(const QString& file)
{
    auto db = SqliteDatabase::Open(file, SqliteDatabase::Mode::Create);
    if (!db)
        throw std::runtime_error("cannot open " + file.toStdString());
    return std::move(*db);
}

// Takes and keeps the file's lock until the connection closes, so that another connection can
// tell whether it is still open.
void HoldLock(SqliteDatabase& db)
{
    // In exclusive locking mode, the lock taken by the insert's write is kept after the
    // transaction ends, so it lasts until the connection closes.
    ASSERT_TRUE(db.Execute("pragma locking_mode=exclusive"));
    ASSERT_TRUE(db.Execute("create table if not exists t (x)"));
    ASSERT_TRUE(db.Execute("insert into t values (1)"));
}

// Whether a fresh connection, which does not wait, can read the file now.
bool Readable(const QString& file)
{
    sqlite3* db = nullptr;
    // No busy timeout is set, so a file locked by another connection makes the select fail at once
    // instead of waiting; the handle is closed whichever way the open went.
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const bool ok = sqlite3_exec(db, "select count(*) from t", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Counts the statements still prepared on db's connection by walking sqlite3_next_stmt from null;
// 0 means every statement made through the wrappers has been finalized.
int OpenStatements(const SqliteDatabase& db)
{
    int count = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db.Handle(), nullptr); s; s = sqlite3_next_stmt(db.Handle(), s))
        ++count;
    return count;
}

}  // namespace

TEST(Sqlite, EmptyTextIsStoredAsTextNotNull)
{
    TempFolder temp;
    SqliteDatabase db = OpenNew(temp.Path("db"));
    ASSERT_TRUE(db.Execute("create table t (a, b, c)"));
    SqliteStatement insert = db.Prepare("insert into t values (?, ?, ?)");
    ASSERT_TRUE(insert.Bind(1, QString()));                   // null
    ASSERT_TRUE(insert.Bind(2, QStringLiteral("")));          // empty, not null
    ASSERT_TRUE(insert.Bind(3, QStringView(u"x").first(0)));  // empty view into text
    ASSERT_TRUE(insert.Execute());

    SqliteStatement select = db.Prepare("select typeof(a), typeof(b), typeof(c), length(a) from t");
    ASSERT_TRUE(select.Step());
    EXPECT_EQ(select.ColumnText(0), "text");
    EXPECT_EQ(select.ColumnText(1), "text");
    EXPECT_EQ(select.ColumnText(2), "text");
    // A length of 0 together with typeof "text" shows that the null QString was stored as empty
    // text, not as SQL NULL, which would give typeof "null".
    EXPECT_EQ(select.ColumnText(3), "0");
}

TEST(Sqlite, TextRoundTripsThroughBothEncodings)
{
    TempFolder temp;
    SqliteDatabase db = OpenNew(temp.Path("db"));
    ASSERT_TRUE(db.Execute("create table t (a, b)"));
    const QString text = QStringLiteral("it's \"x\"\t\n Ünïcödé 日本 😀");
    SqliteStatement insert = db.Prepare("insert into t values (?, ?)");
    ASSERT_TRUE(insert.Bind(1, text));
    const QByteArray utf8 = text.toUtf8();
    // The second value goes in as a UTF-8 C string, so the row holds the same text bound through
    // both paths; a = b giving 1 shows that both were stored with the same bytes.
    ASSERT_TRUE(insert.Bind(2, utf8.constData()));
    ASSERT_TRUE(insert.Execute());

    SqliteStatement select = db.Prepare("select a, b, a = b from t");
    ASSERT_TRUE(select.Step());
    EXPECT_EQ(select.ColumnText(0), text);
    EXPECT_EQ(select.ColumnUtf8(1), utf8);
    EXPECT_EQ(select.ColumnText(2), "1");
    // After the only row, Step returns false while Failed stays false, which is how the end of the
    // rows is told apart from an error.
    EXPECT_FALSE(select.Step());
    EXPECT_FALSE(select.Failed());
}

TEST(Sqlite, BoundTextIsKeptByTheStatement)
{
    TempFolder temp;
    SqliteDatabase db = OpenNew(temp.Path("db"));
    ASSERT_TRUE(db.Execute("create table t (a, b)"));
    SqliteStatement insert = db.Prepare("insert into t values (?, ?)");
    const QStringList firsts = {"a rather long first value 😀", "", "short", "ä"};
    for (const QString& first : firsts) {
        ASSERT_TRUE(insert.Bind(1, QString(first)));  // the temporary dies before the insert runs
        ASSERT_TRUE(insert.Bind(2, QString::number(first.size())));
        SqliteStatement moved = std::move(insert);  // and the statement moves
        ASSERT_TRUE(moved.Execute());
        // Reset readies the statement for another run; the Bind calls at the top of the loop then
        // replace both values.
        moved.Reset();
        insert = std::move(moved);
    }
    SqliteStatement select = db.Prepare("select a, b from t order by rowid");
    for (const QString& first : firsts) {
        ASSERT_TRUE(select.Step());
        EXPECT_EQ(select.ColumnText(0), first);
        EXPECT_EQ(select.ColumnText(1), QString::number(first.size()));
    }
    EXPECT_FALSE(select.Step());
}

TEST(Sqlite, FailingStatementReportsFailed)
{
    TempFolder temp;
    SqliteDatabase db = OpenNew(temp.Path("db"));
    ASSERT_TRUE(db.Execute("create table t (x unique)"));
    SqliteStatement insert = db.Prepare("insert into t values (?)");
    ASSERT_TRUE(insert.Bind(1, u"a"));
    EXPECT_TRUE(insert.Execute());
    EXPECT_FALSE(insert.Failed());
    insert.Reset();

    ASSERT_TRUE(insert.Bind(1, u"a"));
    EXPECT_FALSE(insert.Execute());  // breaks the unique constraint
    EXPECT_TRUE(insert.Failed());

    insert.Reset();  // ready again, with the failure forgotten
    EXPECT_FALSE(insert.Failed());
    ASSERT_TRUE(insert.Bind(1, u"b"));
    EXPECT_TRUE(insert.Execute());

    EXPECT_FALSE(db.Execute("insert into missing values (1)"));
    EXPECT_FALSE(db.Execute("not sql"));
}

TEST(Sqlite, StopEndsAStatementUnderWay)
{
    // One step of this select runs for many seconds unless something ends it.
    const char* const kLongStep = "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000000) "
                                  "select count(*) from n";
    TempFolder temp;
    SqliteDatabase db = OpenNew(temp.Path("db"));
    // The flag starts true, so the stop is seen on the very first Step; the expected error text is
    // SQLite's message for an interrupted statement.
    std::atomic<bool> stop = true;
    db.StopWaitingWhen(&stop);
    {
        SqliteStatement count = db.Prepare(kLongStep);
        EXPECT_FALSE(count.Step());  // stopped before it began
        EXPECT_TRUE(count.Failed());
        EXPECT_EQ(db.ErrorText(), "interrupted");
    }

    stop = false;
    SqliteStatement count = db.Prepare(kLongStep);
    // The flag is raised from a second thread about 100 ms into a step that would otherwise take
    // many seconds, so Step returning false shows that the flag is checked while the statement
    // runs.
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    EXPECT_FALSE(count.Step());  // stopped while under way
    stopper.join();
    EXPECT_TRUE(count.Failed());

    // Without a stop the connection works as before.
    stop = false;
    SqliteStatement small = db.Prepare("select count(*) from (select 1 union all select 2)");
    ASSERT_TRUE(small.Step());
    EXPECT_EQ(small.ColumnText(0), "2");
}

TEST(Sqlite, ALockIsWaitedForAsLongAsSetAndToldFromOtherFailures)
{
    TempFolder temp;
    const QString file = temp.Path("db");
    SqliteDatabase holder = OpenNew(file);
    ASSERT_TRUE(holder.Execute("create table t (x)"));
    // While holder's exclusive transaction is open, no other connection can read t, until the
    // rollback below.
    ASSERT_TRUE(holder.Execute("begin exclusive"));

    SqliteDatabase db = OpenNew(file);
    // With a 50 ms limit the blocked select gives up quickly, and FailedOnLock then tells this
    // failure apart from others.
    db.WaitForLocksUpTo(std::chrono::milliseconds(50));
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(db.Execute("select count(*) from t"));
    // Far below the two seconds waited otherwise, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
    EXPECT_TRUE(db.FailedOnLock());

    ASSERT_TRUE(holder.Execute("rollback"));
    // A failure unrelated to locks sets FailedOnLock back to false, so the flag is not left over
    // from the earlier lock failure.
    EXPECT_FALSE(db.Execute("select * from missing"));
    EXPECT_FALSE(db.FailedOnLock());
    EXPECT_TRUE(db.Execute("select count(*) from t"));
}

TEST(Sqlite, BadSqlGivesAnInvalidStatement)
{
    TempFolder temp;
    SqliteDatabase db = OpenNew(temp.Path("db"));
    // The four texts fail in different ways: a misspelt keyword, an unknown table, no statement at
    // all, and an unclosed parenthesis; in each case every later call on the statement must fail
    // as well.
    for (const char* sql : {"selec 1", "select * from missing", "", "insert into t values (?"}) {
        SqliteStatement statement = db.Prepare(sql);
        EXPECT_FALSE(statement.IsValid()) << sql;
        EXPECT_FALSE(statement.Bind(1, u"x")) << sql;
        EXPECT_FALSE(statement.Step()) << sql;
        EXPECT_TRUE(statement.Failed()) << sql;
        EXPECT_FALSE(statement.Execute()) << sql;
    }
    EXPECT_EQ(OpenStatements(db), 0);
}

TEST(Sqlite, OpenModes)
{
    TempFolder temp;
    const QString missing = temp.Path("missing");
    EXPECT_FALSE(SqliteDatabase::Open(missing, SqliteDatabase::Mode::ReadOnly));
    EXPECT_FALSE(SqliteDatabase::Open(missing, SqliteDatabase::Mode::ReadWrite));
    EXPECT_FALSE(QFileInfo::exists(missing));
    // Create still fails for this path under "blocker", while below it Create makes the missing
    // file that ReadOnly and ReadWrite would not.
    EXPECT_FALSE(SqliteDatabase::Open(temp.File("blocker") + "/db", SqliteDatabase::Mode::Create));
    EXPECT_TRUE(SqliteDatabase::Open(missing, SqliteDatabase::Mode::Create));
    EXPECT_TRUE(QFileInfo::exists(missing));

    auto readOnly = SqliteDatabase::Open(missing, SqliteDatabase::Mode::ReadOnly);
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(readOnly->Execute("create table t (x)"));
}

TEST(Sqlite, MovedStatementIsFinalizedOnce)
{
    TempFolder temp;
    SqliteDatabase db = OpenNew(temp.Path("db"));
    ASSERT_TRUE(db.Execute("create table t (x)"));
    {
        SqliteStatement a = db.Prepare("insert into t values (1)");
        SqliteStatement b = std::move(a);
        EXPECT_FALSE(a.IsValid());
        EXPECT_TRUE(b.IsValid());
        EXPECT_EQ(OpenStatements(db), 1);

        SqliteStatement c = db.Prepare("insert into t values (2)");
        EXPECT_EQ(OpenStatements(db), 2);
        c = std::move(b);  // finalizes c's own statement, takes b's
        EXPECT_EQ(OpenStatements(db), 1);
        EXPECT_TRUE(c.Execute());
    }
    EXPECT_EQ(OpenStatements(db), 0);
    SqliteStatement count = db.Prepare("select group_concat(x) from t");
    ASSERT_TRUE(count.Step());
    // Only the row from "insert into t values (1)", run through c, reached t; the statement for 2
    // was finalized without running, so group_concat gives "1".
    EXPECT_EQ(count.ColumnText(0), "1");
}

TEST(Sqlite, MovedDatabaseIsClosedOnceByItsLastOwner)
{
    TempFolder temp;
    const QString first = temp.Path("first");
    const QString second = temp.Path("second");
    {
        SqliteDatabase a = OpenNew(first);
        HoldLock(a);
        EXPECT_FALSE(Readable(first));
        std::optional<SqliteDatabase> b(std::move(a));
        EXPECT_EQ(a.Handle(), nullptr);
        EXPECT_FALSE(Readable(first));  // still open, now in b

        SqliteDatabase c = OpenNew(second);
        HoldLock(c);
        c = std::move(*b);  // closes the second file, keeps the first open
        EXPECT_TRUE(Readable(second));
        EXPECT_FALSE(Readable(first));
        // b was moved from, so resetting it closes nothing; the first file stays locked until c
        // leaves the block.
        b.reset();
        EXPECT_FALSE(Readable(first));
    }
    EXPECT_TRUE(Readable(first));
}

TEST(Sqlite, MoveAssignedDatabaseClosesOnceItsStatementsAreDone)
{
    TempFolder temp;
    const QString file = temp.Path("db");
    SqliteDatabase a = OpenNew(file);
    HoldLock(a);
    // The statement sits in an optional so that it can be finalized at a chosen moment after a has
    // been given a new connection.
    std::optional<SqliteStatement> statement = a.Prepare("select x from t");
    ASSERT_TRUE(statement->IsValid());

    a = OpenNew(temp.Path("other"));  // the old connection still has a statement open
    EXPECT_FALSE(Readable(file));
    statement.reset();
    // The replaced connection lets go of its lock only once its last statement is finalized, which
    // is when the file becomes readable.
    EXPECT_TRUE(Readable(file));
}
