// Requests to end from outside, on copies of a test build of the program in a temporary
// application folder: SIGTERM during an update's download ends the program as Quit does, and
// nothing of the download stays; a download that a kill cut off is removed by the next start,
// which leaves alone the download of a copy still running.
#include "FileProbes.h"
#include "ProgramCopyFixture.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Answer = LoopbackHttpServer::Answer;

class TerminationEndToEnd : public ProgramCopyFixture {
protected:
    TerminationEndToEnd() { program_ = PlaceFile(QStringLiteral("app/varenta"), TestBuild(), 0700); }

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

    // The names of the download folders in the temporary folder, joined by blanks (readable when
    // a comparison fails).
    QString DownloadFolders() const { return Entries(Tmp()).filter(QStringLiteral("varenta-update-")).join(u' '); }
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
