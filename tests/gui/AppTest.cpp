// The application object: its start-up tasks and the failure policy applied to what leaves an
// event handler.
#include "App.h"
#include "AppPaths.h"
#include "Exceptions.h"
#include "FileProbes.h"
#include "KilledDownload.h"
#include "LoopbackHttpServer.h"
#include "Prefs.h"
#include "ResultsDatabase.h"
#include "ScopedEnvironment.h"
#include "ScriptedDialogs.h"
#include "Sqlite.h"
#include "TempFolder.h"
#include "UpdateCheck.h"
#include "UpdateInstaller.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Posts a handler to the event loop, as any event would arrive.
template <typename Handler>
void Post(Handler handler)
{
    QMetaObject::invokeMethod(qApp, handler, Qt::QueuedConnection);
}

}  // namespace

// The start-up tasks, with the program's folder and the update server in the test's hands, so
// that no start-up reaches a real server.
class AppOpen : public testing::Test {
protected:
    AppOpen()
    {
        AppPaths::SetApplicationFolder(app.Path());
        UpdateUtilities::SetUpdateHost(server.Host());
        UpdateUtilities::checker.reset();
        Prefs::settingsFile.clear();
    }
    ~AppOpen() override
    {
        UpdateUtilities::checker.reset();
        UpdateUtilities::SetUpdateHost({});
        AppPaths::SetApplicationFolder({});
        Prefs::settingsFile.clear();
    }

    TempFolder app;
    TempFolder home;
    LoopbackHttpServer server;
};

TEST_F(AppOpen, LocatesTheSettingsStoreThenChecksForUpdates)
{
    {
        // A configuration folder that does not exist yet is made, for the user alone.
        ConfigurationFolder config(home.Path(QStringLiteral("config")));
        App::Instance()->onOpen();
    }
    EXPECT_EQ(Prefs::settingsFile, home.Path(QStringLiteral("config/varnta")));
    EXPECT_TRUE(IsOwnerOnly(home.Path(QStringLiteral("config"))));
    EXPECT_TRUE(server.WaitForRequests(1));
    EXPECT_EQ(Prefs::Value(QStringLiteral("lastupdatecheck"), true, {}), QDate::currentDate().toString(Qt::ISODate));
}

TEST_F(AppOpen, WithoutAConfigurationFolderNoUpdateCheckIsMade)
{
    {
        // The folder would lie inside a file: it cannot be had.
        ConfigurationFolder config(home.File(QStringLiteral("a file")) + QStringLiteral("/config"));
        EXPECT_THROW(App::Instance()->onOpen(), NilObjectException);
    }
    EXPECT_TRUE(QFileInfo::exists(app.Path(QStringLiteral("varnta"))));  // the tasks before it ran
    EXPECT_TRUE(Prefs::settingsFile.isEmpty());
    EXPECT_FALSE(UpdateUtilities::checker);
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST_F(AppOpen, ASettingsStoreHeldByAnotherProgramNeitherHoldsTheStartNorLeadsToACheck)
{
    // A store that was checked from long ago, which another program is committing to.
    const QString store = home.Folder(QStringLiteral("config")) + QStringLiteral("/varnta");
    auto other = SqliteDatabase::Open(store, SqliteDatabase::Mode::Create);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->Execute("create table preferences (name varchar, value varchar)"));
    ASSERT_TRUE(other->Execute("insert into preferences values ('VRNTA-lastupdatecheck', '2001-01-01')"));
    ASSERT_TRUE(other->Execute("begin exclusive"));
    // The results file is there already, as on every start but the first: the time is the store's.
    ResultsDatabase::CreateIfMissing(ResultsDatabase::ResultsFile());
    {
        ConfigurationFolder config(home.Path(QStringLiteral("config")));
        QElapsedTimer timer;
        timer.start();
        // The store's read fails as a failing select does, which the failure policy accepts.
        EXPECT_THROW(App::Instance()->onOpen(), NilObjectException);
        // Well under the second the window may take to appear, on a loaded machine too: the lock
        // is waited for a moment, where it once held the start for two waits of two seconds.
        EXPECT_LT(timer.elapsed(), 1000);
    }
    EXPECT_EQ(Prefs::settingsFile, store);
    // A day that cannot be read is not taken for "never checked": no check in this run.
    EXPECT_FALSE(UpdateUtilities::checker);
    ASSERT_TRUE(other->Execute("rollback"));
    EXPECT_EQ(Prefs::Value(QStringLiteral("lastupdatecheck"), true, {}), QStringLiteral("2001-01-01"));
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST_F(AppOpen, CreatesTheResultsDatabaseOnlyWhenMissing)
{
    App::Instance()->onOpen();
    {
        auto db = SqliteDatabase::Open(app.Path(QStringLiteral("varnta")), SqliteDatabase::Mode::ReadOnly);
        ASSERT_TRUE(db);
        SqliteStatement schema = db->Prepare("select sql from sqlite_master");
        ASSERT_TRUE(schema.Step());
        EXPECT_EQ(schema.ColumnText(0),
                  QStringLiteral("CREATE TABLE preferences (name varchar, pagecount varchar, filepath varchar, filetype varchar)"));
        EXPECT_FALSE(schema.Step());
    }
    // An existing file, even one that is no database, is left as it is.
    app.File(QStringLiteral("varnta"), "not a database");
    App::Instance()->onOpen();
    QFile file(app.Path(QStringLiteral("varnta")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a database"));
}

TEST_F(AppOpen, MakesTheFilesThatAFirstWriteLeftEmpty)
{
    // A first start cut off at its first writes, or on a full disk, left both files without a byte.
    const QString results = app.File(QStringLiteral("varnta"));
    const QString settings = home.File(QStringLiteral("config/varnta"));
    {
        ConfigurationFolder config(home.Path(QStringLiteral("config")));
        App::Instance()->onOpen();
    }
    EXPECT_EQ(ResultsDatabase::Save(results, {{"a.tif", "1", "/scans", "tif"}}), ResultsDatabase::SaveResult::Saved);
    EXPECT_EQ(Prefs::settingsFile, settings);
    EXPECT_TRUE(server.WaitForRequests(1));
    EXPECT_EQ(Prefs::Value(QStringLiteral("lastupdatecheck"), true, {}), QDate::currentDate().toString(Qt::ISODate));
}

TEST_F(AppOpen, RemovesTheCopyTheLastUpdateSetAside)
{
    const QString executable = app.File(QStringLiteral("varenta"), "program");
    UpdateUtilities::InstallerEnvironment environment;
    environment.executableFile = [&] { return executable; };
    environment.temporaryFolder = [&] { return home.Path(QStringLiteral("tmp")); };
    UpdateUtilities::SetInstallerEnvironment(environment);
    home.File(QStringLiteral("tmp/o-varenta"), "replaced program");
    // The download of a run that was killed.
    const QString download = LeftByAKilledDownload(home.Path(QStringLiteral("tmp")), QStringLiteral("varenta.tar.gz"),
                                                   "part of a package");
    ASSERT_FALSE(download.isEmpty());

    App::Instance()->onOpen();
    EXPECT_FALSE(QFile::exists(home.Path(QStringLiteral("tmp/o-varenta"))));
    EXPECT_FALSE(ItemExists(download));
    EXPECT_TRUE(QFile::exists(executable));
    UpdateUtilities::SetInstallerEnvironment({});
}

TEST_F(AppOpen, AProgramThatCannotNameItsPathRemovesNothingAndChecksForUpdates)
{
    // The program's path has no name as text (its folder's name is no UTF-8), so it cannot tell
    // which items are its own: the clean-up leaves everything, and the start goes on.
    UpdateUtilities::InstallerEnvironment environment;
    environment.executableFile = [] { return QString(); };
    environment.temporaryFolder = [&] { return home.Path(QStringLiteral("tmp")); };
    UpdateUtilities::SetInstallerEnvironment(environment);
    home.File(QStringLiteral("tmp/o-varenta"), "someone's file");
    {
        ConfigurationFolder config(home.Path(QStringLiteral("config")));
        EXPECT_NO_THROW(App::Instance()->onOpen());
    }
    UpdateUtilities::SetInstallerEnvironment({});
    EXPECT_EQ(FileBytes(home.Path(QStringLiteral("tmp/o-varenta"))), QByteArray("someone's file"));
    EXPECT_EQ(Prefs::settingsFile, home.Path(QStringLiteral("config/varnta")));
    EXPECT_TRUE(server.WaitForRequests(1));
}

TEST(AppFailurePolicy, AcceptedExceptionEndsOnlyItsHandler)
{
    ScopedDialogs dialogs;
    QStringList steps;
    Post([&] {
        steps.append(QStringLiteral("first handler began"));
        throw NilObjectException("no object");
        steps.append(QStringLiteral("first handler went on"));  // never reached
    });
    Post([&] { steps.append(QStringLiteral("next handler ran")); });
    Post([&] {
        steps.append(QStringLiteral("out of bounds"));
        throw OutOfBoundsException();
    });
    QTimer::singleShot(50, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7);  // the loop ran on to the end
    EXPECT_EQ(steps, QStringList({"first handler began", "next handler ran", "out of bounds"}));
    EXPECT_TRUE(dialogs->messages.isEmpty());
    EXPECT_FALSE(App::Instance()->IsEnding());
}

TEST(AppFailurePolicy, ExceptionFromAWidgetSignalIsCaught)
{
    ScopedDialogs dialogs;
    QTimer timer;
    timer.setSingleShot(true);
    int fired = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++fired;
        throw RegExSearchPatternException("bad pattern");
    });
    timer.start(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 1; }, 2000));
    EXPECT_TRUE(dialogs->messages.isEmpty());
    EXPECT_FALSE(App::Instance()->IsEnding());
}

using AppFailurePolicyDeathTest = testing::Test;

TEST_F(AppFailurePolicyDeathTest, OtherExceptionIsReportedAndEndsTheApplication)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ScopedDialogs dialogs;
            Post([] { throw StackOverflowException("too deep"); });
            Post([] { fprintf(stderr, "a later event ran\n"); });
            QTimer::singleShot(2000, [] { QCoreApplication::exit(0); });
            const int status = QCoreApplication::exec();
            fprintf(stderr, "message: %s\n", qPrintable(dialogs->messages.join(QLatin1Char('|'))));
            std::exit(status);
        },
        testing::ExitedWithCode(1), "message: Varenta met an unexpected error and must quit.*StackOverflowException: too deep");
}
