/*
 * Builds a scratch folder tree for end-to-end runs of a program copy and starts that program as
 * child processes inside it. Each started process gets an environment pointing temp, home, config,
 * runtime folders and a log file into the tree and its update host at the fixture's server, with
 * moreEnvironment_ applied last. Log reads the lines the child wrote, and the destructor kills any
 * child still running.
 */
#include "ProgramCopyFixture.h"

#include "FileProbes.h"

#include <QFile>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>

ProgramCopyFixture::ProgramCopyFixture()
{
    for (const char* folder : {"app", "tmp", "config", "home", "runtime"})
        root_.Folder(QString::fromLatin1(folder));
    ::chmod(QFile::encodeName(root_.Path(QStringLiteral("runtime"))).constData(), 0700);
}

ProgramCopyFixture::~ProgramCopyFixture()
{
    for (const std::unique_ptr<QProcess>& process : processes_) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // Waits at most kWaitMs for each killed child to finish.
            process->waitForFinished(kWaitMs);
        }
    }
}

QByteArray ProgramCopyFixture::TestBuild()
{
    return FileBytes(QStringLiteral(UPDATABLE_PROGRAM));
}

QString ProgramCopyFixture::PlaceFile(const QString& relative, const QByteArray& bytes, mode_t mode) const
{
    const QString path = root_.File(relative, bytes);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

QProcess* ProgramCopyFixture::Start(const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TMPDIR"), Tmp());
    environment.insert(QStringLiteral("HOME"), root_.Path(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root_.Path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.Path(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("VARENTA_TEST_LOG"), root_.Path(QStringLiteral("log")));
    environment.insert(QStringLiteral("VARENTA_TEST_UPDATE_HOST"), server_.Host());
    // Inserted last, so these values override any set above.
    environment.insert(moreEnvironment_);

    // processes_ owns each process; the returned pointer stays valid for the fixture's lifetime.
    auto& process = processes_.emplace_back(std::make_unique<QProcess>());
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(root_.Path());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Runs in the child before the program starts: the child gets SIGKILL if the test process
    // dies, so no copy outlives it.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process->start(program_, arguments);
    return process.get();
}

QStringList ProgramCopyFixture::Log() const
{
    // Blank lines are dropped, so the result holds only non-empty lines.
    return QString::fromUtf8(FileBytes(root_.Path(QStringLiteral("log")))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::string ProgramCopyFixture::LogText() const
{
    return "log:\n" + Log().join(QLatin1Char('\n')).toStdString();
}

QString ProgramCopyFixture::Tmp(const QString& name) const
{
    // An empty name gives the tmp folder itself.
    return root_.Path(QStringLiteral("tmp")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
}
