// Where a copy of a test build of the program keeps its files when the name of its folder is no
// text (bytes that are not UTF-8): beside itself all the same, nowhere else, and its start-up goes
// on to the update check.
#include "FileProbes.h"
#include "ProgramCopyFixture.h"
#include "Sqlite.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path Native(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// The names in a folder, as bytes, in name order.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

using ProgramFolderEndToEnd = ProgramCopyFixture;

}  // namespace

TEST_F(ProgramFolderEndToEnd, AFolderWhoseNameIsNoTextHoldsTheResultsBesideTheProgram)
{
    const fs::path app = Native(root_.Path(QStringLiteral("app")));
    const std::string folderName = "bad\xff\xfe" "bytes";
    ASSERT_TRUE(fs::create_directory(app / folderName));
    {
        const QByteArray program = TestBuild();
        std::ofstream out(app / folderName / "varenta", std::ios::binary);
        ASSERT_TRUE(out.write(program.constData(), program.size()).flush());
    }
    fs::permissions(app / folderName / "varenta", fs::perms::owner_all);
    // A process is started by a path in text, which cannot name the folder: through a link, whose
    // target the program finds itself.
    fs::create_symlink(fs::path(folderName) / "varenta", app / "start");
    program_ = root_.Path(QStringLiteral("app/start"));
    const bool rootHadResults = ItemExists(QStringLiteral("/varnta"));

    QProcess* copy = Start({QStringLiteral("--save-result"), QStringLiteral("--log-results"),
                            QStringLiteral("--quit-when-started")});
    ASSERT_TRUE(copy->waitForFinished(kWaitMs));
    EXPECT_EQ(copy->exitCode(), 0) << LogText();
    EXPECT_TRUE(Log().contains(QStringLiteral("saved saved.tif"))) << LogText();
    EXPECT_TRUE(Log().contains(QStringLiteral("results saved.tif"))) << LogText();

    // The results file lies beside the program, and nothing was made anywhere else: not in the
    // working folder (the test's folder), not at the root.
    EXPECT_EQ(Names(app / folderName), std::vector<std::string>({"varenta", "varnta"}));
    EXPECT_EQ(Names(app), std::vector<std::string>({folderName, "start"}));
    EXPECT_EQ(Entries(root_.Path()), QStringList({"app", "config", "home", "log", "runtime", "tmp"}));
    EXPECT_EQ(ItemExists(QStringLiteral("/varnta")), rootHadResults);

    // The start-up went on past the clean-up: the update check was made, and its day stored.
    auto settings = SqliteDatabase::Open(root_.Path(QStringLiteral("config/varnta")), SqliteDatabase::Mode::ReadOnly);
    ASSERT_TRUE(settings);
    SqliteStatement day = settings->Prepare("select value from preferences where name = 'VRNTA-lastupdatecheck'");
    ASSERT_TRUE(day.Step());
    EXPECT_EQ(day.ColumnText(0), QDate::currentDate().toString(Qt::ISODate));
}
