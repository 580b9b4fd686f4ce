// Requests to end from outside, on copies of a test build of the program in a temporary
// application folder: SIGTERM during an update's download ends the program as Quit does, and
// nothing of the download stays; a download that a kill cut off is removed by the next start,
// which leaves alone the download of a copy still running.
#include "FileProbes.h"
#include "LoopbackHttpServer.h"
#include "TempFolder.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <vector>

namespace {

using Answer = LoopbackHttpServer::Answer;

// Every wait is long enough for a machine under load; none is a measurement.
constexpr int kWaitMs = 90000;

class TerminationEndToEnd : public testing::Test {
protected:
    TerminationEndToEnd()
    {
        for (const char* folder : {"app", "tmp", "config", "home", "runtime"})
            root_.Folder(QString::fromLatin1(folder));
        ::chmod(QFile::encodeName(root_.Path(QStringLiteral("runtime"))).constData(), 0700);
        program_ = root_.File(QStringLiteral("app/varenta"), FileBytes(QStringLiteral(UPDATABLE_PROGRAM)));
        ::chmod(QFile::encodeName(program_).constData(), 0700);
    }

    ~TerminationEndToEnd() override
    {
        for (const std::unique_ptr<QProcess>& process : processes_) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kWaitMs);
            }
        }
    }

    // Starts the program in the test's folders, pointed at the test's server; killed when the
    // test ends, and when the test's own process dies.
    QProcess* Start(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TMPDIR"), Tmp());
        environment.insert(QStringLiteral("HOME"), root_.Path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root_.Path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.Path(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("VARENTA_TEST_LOG"), root_.Path(QStringLiteral("log")));
        environment.insert(QStringLiteral("VARENTA_TEST_UPDATE_HOST"), server_.Host());
        auto& process = processes_.emplace_back(std::make_unique<QProcess>());
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(root_.Path());
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process->start(program_, arguments);
        return process.get();
    }

    // Starts a copy that presses "Update" and waits until its download is under way: its request
    // has reached the server and the file exists in a download folder of its own, which it returns.
    QString StartDownloading()
    {
        const QStringList before = Entries(Tmp());
        const auto requests = server_.Requests().size();
        Start({QStringLiteral("--press-update")});
        QString folder;
        const bool started = QTest::qWaitFor(
            [&] {
                for (const QString& name : Entries(Tmp()))
                    if (!before.contains(name) && ItemExists(Tmp(name + QStringLiteral("/varenta-9.0.0"))))
                        folder = name;
                return !folder.isEmpty() && server_.Requests().size() >= requests + 2;
            },
            kWaitMs);
        return started ? folder : QString();
    }

    QString Tmp(const QString& name = {}) const
    {
        return root_.Path(QStringLiteral("tmp")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }

    // The names of the download folders in the temporary folder, joined by blanks (readable when
    // a comparison fails).
    QString DownloadFolders() const { return Entries(Tmp()).filter(QStringLiteral("varenta-update-")).join(u' '); }

    QStringList Log() const
    {
        return QString::fromUtf8(FileBytes(root_.Path(QStringLiteral("log")))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    std::string LogText() const { return "log:\n" + Log().join(QLatin1Char('\n')).toStdString(); }

    TempFolder root_;
    LoopbackHttpServer server_;
    QString program_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

}  // namespace

TEST_F(TerminationEndToEnd, ASigtermDuringADownloadEndsAsQuitDoesAndTheNextStartRemovesWhatAKillLeft)
{
    // Each copy is offered release 9.0.0 and gets half of its package, then nothing more.
    const Answer offer = Answer::Reply(
        200, QStringLiteral("version=9.0.0\r\ndownload-mac=http://%1/files/varenta-9.0.0\r\n").arg(server_.Host()).toUtf8());
    Answer stalled = Answer::Reply(200, QByteArray(4096, 'p'), 8192);
    stalled.end = Answer::End::Hold;
    server_.Serve({offer, stalled, offer, stalled, Answer::Reply(404, {})});

    // A copy killed outright leaves its download behind.
    const QString killedFolder = StartDownloading();
    ASSERT_FALSE(killedFolder.isEmpty()) << LogText();
    processes_.back()->kill();
    ASSERT_TRUE(processes_.back()->waitForFinished(kWaitMs));

    const QString runningFolder = StartDownloading();
    ASSERT_FALSE(runningFolder.isEmpty()) << LogText();
    QProcess* running = processes_.back().get();

    // A start meanwhile removes the one and leaves the other, still in use, alone.
    QProcess* next = Start({QStringLiteral("--quit-when-started")});
    ASSERT_TRUE(next->waitForFinished(kWaitMs));
    EXPECT_EQ(next->exitCode(), 0) << LogText();
    EXPECT_EQ(DownloadFolders(), runningFolder) << LogText();
    EXPECT_EQ(running->state(), QProcess::Running);

    // SIGTERM, as at logout: the copy ends as its Quit ends it, and its download goes.
    running->terminate();
    ASSERT_TRUE(running->waitForFinished(kWaitMs));
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running->exitCode(), 0) << LogText();
    EXPECT_EQ(Log().filter(QStringLiteral("ended 0")).size(), 2) << LogText();  // this copy and the start
    EXPECT_EQ(DownloadFolders(), QString()) << LogText();
    EXPECT_TRUE(Log().filter(QStringLiteral("message")).isEmpty()) << LogText();
}
