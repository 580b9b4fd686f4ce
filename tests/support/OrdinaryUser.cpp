/*
 * Runs test work in a forked child and carries the bytes it returns back through a pipe. When the
 * tests run as the administrator, the child first drops every supplementary group and takes uid
 * and gid 65534; otherwise it keeps the tests' own user. ReachableParent uses that same child to
 * test which temporary folder the user can pass through, so that OrdinaryUserFolder is made there
 * and then opened to others.
 */
#include "OrdinaryUser.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <grp.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

// The first of the tests' temporary folder, /dev/shm and /tmp that the ordinary user can pass
// through.
QString ReachableParent()
{
    for (const QString& parent : {QDir::tempPath(), QStringLiteral("/dev/shm"), QStringLiteral("/tmp")}) {
        const QByteArray native = QFile::encodeName(parent);
        // The probe comes back as text: "0" when search permission is granted, and anything else
        // (including a "<...>" failure) moves on to the next candidate.
        if (AsOrdinaryUser([&] { return QByteArray::number(::access(native.constData(), X_OK)); }) == "0")
            return parent;
    }
    throw std::runtime_error("no temporary folder that an ordinary user can reach");
}

}  // namespace

QByteArray InChildProcess(const std::function<QByteArray()>& work)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return "<no pipe>";
    // The parent closes its write end below so that its read loop sees end of file once the child
    // exits.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        const QByteArray answer = work();
        // A short write counts as failure, so a partial answer is reported as an abnormal end
        // rather than returned.
        const bool sent = ::write(ends[1], answer.constData(), static_cast<size_t>(answer.size())) == answer.size();
        ::_exit(sent ? 0 : 1);
    }
    ::close(ends[1]);
    QByteArray answer;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, got);
    ::close(ends[0]);
    int status = 0;
    // A failed fork (child < 0) also lands here: with the write end closed, the read loop gets
    // nothing and the error text is returned.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "<the child did not end normally>";
    return answer;
}

QByteArray AsOrdinaryUser(const std::function<QByteArray()>& work)
{
    // setuid comes last because, once the uid is no longer 0, the groups and gid can no longer be
    // changed.
    return InChildProcess([&]() -> QByteArray {
        // The administrator's groups go first: they could let "nobody" write where others may not.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            return "<cannot become nobody>";
        return work();
    });
}

OrdinaryUserFolder::OrdinaryUserFolder() : TempFolder(ReachableParent())
{
    // QTemporaryDir creates the folder with mode 0700, which the ordinary user could not enter.
    if (::chmod(QFile::encodeName(Path()).constData(), 0755) != 0)
        throw std::runtime_error("cannot open " + Path().toStdString() + " to others");
}
