// The ordinary user that tests run parts of themselves as: never the administrator nor in any of
// its groups, and always able to reach its folder, wherever the tests run.
#include "FileProbes.h"
#include "OrdinaryUser.h"
#include "ScopedEnvironment.h"

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// The process's user and group, then its other groups: "uid gid: group...".
QByteArray Ids()
{
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    QByteArray ids = QByteArray::number(::getuid()) + ' ' + QByteArray::number(::getgid()) + ':';
    for (int i = 0; i < count; ++i)
        ids += ' ' + QByteArray::number(groups[i]);
    return ids;
}

}  // namespace

// For the administrator, the ordinary user is "nobody" and in no group, whatever groups the
// administrator is in; for anyone else, the tests' own user.
TEST(OrdinaryUser, IsNeverTheAdministratorNorInItsGroups)
{
    const QByteArray ids = InChildProcess([] {
        const gid_t groups[] = {0, 4};
        if (::geteuid() == 0 && ::setgroups(2, groups) != 0)
            return QByteArray("<cannot join groups>");
        return AsOrdinaryUser(Ids);
    });
    EXPECT_EQ(ids.toStdString(), (::geteuid() == 0 ? QByteArray("65534 65534:") : Ids()).toStdString());
}

// The ordinary user can enter its folder and write where the test lets it, also when the tests'
// temporary folder lies in a folder that only the administrator may enter; the folder is gone
// afterwards.
TEST(OrdinaryUser, ReachesItsFolderWhereverTheTestsRun)
{
    const TempFolder closed;
    ASSERT_EQ(ModeOf(closed.Path()), mode_t(0700));
    for (const QString& temporary : {QDir::tempPath(), closed.Folder(QStringLiteral("tmp"))}) {
        const ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temporary));
        QString made;
        {
            const OrdinaryUserFolder folder;
            made = folder.Path();
            ASSERT_EQ(::chmod(QFile::encodeName(folder.Folder(QStringLiteral("open"))).constData(), 0777), 0);
            const QByteArray file = QFile::encodeName(folder.Path(QStringLiteral("open/file")));
            const QByteArray answer = AsOrdinaryUser([&] {
                const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                return QByteArray(fd >= 0 ? "made" : std::generic_category().message(errno).c_str());
            });
            EXPECT_EQ(answer.toStdString(), "made") << temporary.toStdString();
        }
        EXPECT_FALSE(ItemExists(made)) << made.toStdString();
    }
}
