// The folders the program keeps its files in: the user's configuration folder as the environment
// names it, and never a folder at the root or in the working folder when it names none.
#include "AppPaths.h"
#include "FileProbes.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(AppPaths, ThePreferencesFolderFollowsTheXdgRules)
{
    // Values that begin with "/" are taken inside the test's folder; nullptr: the variable is unset.
    const struct {
        const char* what;
        const char* xdgConfigHome;
        const char* home;
        const char* folder;  // nullptr: none
    } cases[] = {
        {"an absolute XDG_CONFIG_HOME", "/xdg", "/home", "/xdg"},
        {"a relative XDG_CONFIG_HOME is ignored", "xdg", "/home", "/home/.config"},
        {"an empty XDG_CONFIG_HOME is ignored", "", "/home", "/home/.config"},
        {"no XDG_CONFIG_HOME", nullptr, "/home", "/home/.config"},
        {"neither variable", nullptr, nullptr, nullptr},
        {"a relative XDG_CONFIG_HOME and no HOME", "xdg", nullptr, nullptr},
        {"an empty HOME", nullptr, "", nullptr},
        {"a relative HOME", nullptr, "home", nullptr},
        // Text would name another folder than the one the variable names.
        {"an XDG_CONFIG_HOME whose name is no text", "/bad\xff\xfe", "/home", nullptr},
    };
    const bool rootHadConfig = ItemExists(QStringLiteral("/.config"));
    const QString workingFolder = QDir::currentPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const QString work = temp.Folder(QStringLiteral("work"));
        const auto value = [&](const char* text) -> std::optional<QByteArray> {
            if (!text)
                return std::nullopt;
            return text[0] == '/' ? QFile::encodeName(temp.Path()) + text : QByteArray(text);
        };
        QString folder;
        {
            ScopedEnvironment environment("XDG_CONFIG_HOME", value(c.xdgConfigHome));
            environment.Set("HOME", value(c.home));
            ASSERT_TRUE(QDir::setCurrent(work));
            folder = AppPaths::PreferencesFolder();
            ASSERT_TRUE(QDir::setCurrent(workingFolder));
        }
        EXPECT_EQ(folder, c.folder ? temp.Path() + QString::fromUtf8(c.folder) : QString());
        // Nothing is made but the folder named, for the user alone.
        QStringList made{QStringLiteral("work")};
        if (c.folder) {
            EXPECT_TRUE(IsOwnerOnly(folder));
            made.append(QString::fromUtf8(c.folder).section(u'/', 1, 1));
            made.sort();
        }
        EXPECT_EQ(Entries(temp.Path()), made);
        EXPECT_EQ(Entries(work), QStringList());
        EXPECT_EQ(ItemExists(QStringLiteral("/.config")), rootHadConfig);
    }
}

// Another copy's update may move the program file aside while this copy runs: this run's program
// is still the one it was started as, not the file at its new place.
TEST(AppPaths, TheExecutableFileIsTheOneTheProgramStartedAs)
{
    const QString executable = AppPaths::ExecutableFile();
    ASSERT_FALSE(executable.isEmpty());
    const QString moved = executable + QStringLiteral(".moved-aside");
    if (!QFile::rename(executable, moved) && !QFileInfo(QFileInfo(executable).absolutePath()).isWritable())
        GTEST_SKIP() << "the tests run as a user who may not move the test program";
    ASSERT_TRUE(QFileInfo::exists(moved));
    const QString whileMoved = AppPaths::ExecutableFile();
    ASSERT_TRUE(QFile::rename(moved, executable));
    EXPECT_EQ(whileMoved, executable);
}
