// The update from end to end, on a copy of a test build of the program in a temporary application
// folder, as a plain program file and inside a bundle: at start-up the program asks a loopback
// server for the update data file, offers the release in the Software Update window, downloads
// the signed package when "Update" is pressed, puts it in its own place, starts the new copy once
// and quits; the next start removes the copy set aside. The saved results stay through it all. A
// package whose signature fails changes nothing, and the program stays up.
#include "FileProbes.h"
#include "ProgramCopyFixture.h"
#include "TestSigner.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <sys/stat.h>

// Readable failures: lists of texts printed as text.
void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (const QString& text : texts)
        *out << '"' << text.toStdString() << "\" ";
    *out << '}';
}

namespace {

using Answer = LoopbackHttpServer::Answer;

const QString kProgram = QStringLiteral("varenta");
const QString kBundle = QStringLiteral("Varenta.app");
const QString kInBundle = QStringLiteral("/Contents/MacOS/") + kProgram;
const QString kOffer = QStringLiteral("offered Software Update | There is a newer version of available for download.  "
                                      "Press the Update button to begin.");
const QString kInstallError = QStringLiteral("message Error installing updated application.");
// The program's mode, which the new copy must get whatever mode its download had.
constexpr mode_t kMode = 0750;

// A copy of the test build as "varenta" in the application folder, and a key pair whose public
// key every start of the program is given.
class UpdateEndToEnd : public ProgramCopyFixture {
protected:
    UpdateEndToEnd()
    {
        moreEnvironment_.insert(QStringLiteral("VARENTA_TEST_PUBLIC_KEY"), signer_.PublicKey());
        original_ = TestBuild();
        program_ = PlaceFile(QStringLiteral("app/") + kProgram, original_, kMode);
        // The new release is the same program with bytes of its own at the end, which the loader
        // ignores: it runs, and its file tells it from the old copy.
        newProgram_ = original_ + QByteArrayLiteral("\nrelease 9.0.0\n");
        package_ = newProgram_;
    }

    // The program inside the bundle "Varenta.app" instead, and the new release a tar archive of
    // the new bundle.
    void MakeBundle()
    {
        QFile::remove(program_);
        item_ = kBundle;
        inside_ = kInBundle;
        packageName_ = QStringLiteral("Varenta-9.0.0.tar.gz");
        program_ = PlaceFile(QStringLiteral("app/") + kBundle + kInBundle, original_, kMode);
        PlaceFile(QStringLiteral("pack/") + kBundle + kInBundle, newProgram_, kMode);
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), root_.Path(packageName_), QStringLiteral("-C"),
                                          root_.Path(QStringLiteral("pack")), kBundle});
        ASSERT_TRUE(tar.waitForFinished(kWaitMs) && tar.exitCode() == 0) << tar.readAllStandardError().constData();
        package_ = FileBytes(root_.Path(packageName_));
    }

    // The data file offering release 9.0.0 from this server, with this package signature.
    QByteArray DataFile(const QString& signature) const
    {
        return QStringLiteral("version=9.0.0\r\ndownload-mac=http://%1/files/%2\r\nsignature-mac=%3\r\n")
            .arg(server_.Host(), packageName_, signature)
            .toUtf8();
    }

    QByteArray Request(const QString& target) const
    {
        return QStringLiteral("GET %1 HTTP/1.0\r\nAccept: */*\r\nAccept-Language: en\r\nHost: %2\r\n\r\n")
            .arg(target, server_.Host())
            .toUtf8();
    }

    // Waits until the program has ended. A program that has shown a message stays up, so the
    // wait gives up as soon as the log shows one: false.
    bool WaitForEnd(QProcess* process) const
    {
        const bool endedOrMessage = QTest::qWaitFor(
            [&] {
                return process->state() == QProcess::NotRunning ||
                       !Log().filter(QRegularExpression(QStringLiteral("^message "))).isEmpty();
            },
            kWaitMs);
        return endedOrMessage && process->state() == QProcess::NotRunning;
    }

    bool WaitForLogLine(const QString& line) const
    {
        return QTest::qWaitFor([&] { return Log().contains(line); }, kWaitMs);
    }

    // The line a start of the program in the application folder logs, while the file there is
    // `content`.
    QString Started(const QByteArray& content, const QString& arguments = {}) const
    {
        const QString line = QStringLiteral("started %1 %2").arg(QFileInfo(program_).canonicalFilePath()).arg(content.size());
        return arguments.isEmpty() ? line : line + QLatin1Char(' ') + arguments;
    }

    TestSigner signer_;
    QString item_ = kProgram;  // the application item: the program file or its bundle
    QString inside_;           // where the program file lies inside the item
    QByteArray original_;
    QByteArray newProgram_;
    QString packageName_ = QStringLiteral("varenta-9.0.0");
    QByteArray package_;
};

class UpdateEndToEndOf : public UpdateEndToEnd, public testing::WithParamInterface<bool> {};

TEST_P(UpdateEndToEndOf, InstallsTheSignedPackageStartsItOnceAndTheNextStartRemovesTheOldCopy)
{
    if (GetParam()) {
        ASSERT_NO_FATAL_FAILURE(MakeBundle());
    }
    server_.Serve({Answer::Reply(200, DataFile(signer_.Sign(package_))), Answer::Reply(200, package_),
                   Answer::Reply(404, {})});

    QProcess* first = Start({QStringLiteral("--press-update"), QStringLiteral("--save-result")});
    ASSERT_TRUE(WaitForEnd(first)) << LogText();
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0) << LogText();
    EXPECT_TRUE(Log().contains(QStringLiteral("saved saved.tif"))) << LogText();
    EXPECT_TRUE(Log().contains(kOffer)) << LogText();
    EXPECT_EQ(server_.Requests(), QList<QByteArray>({Request(QStringLiteral("/updates/VRNTA.txt")),
                                                     Request(QStringLiteral("/files/") + packageName_)}));

    // The new program holds the program's place with the program's mode, and the old copy lies
    // in the temporary folder, where nothing of the download is left. The results stay beside
    // the application item.
    EXPECT_EQ(FileBytes(program_), newProgram_);
    EXPECT_EQ(ModeOf(program_), kMode);
    EXPECT_EQ(Entries(root_.Path(QStringLiteral("app"))), QStringList({item_, QStringLiteral("varnta")}));
    EXPECT_EQ(Entries(Tmp()), QStringList({QStringLiteral("o-") + item_}));
    EXPECT_EQ(FileBytes(Tmp(QStringLiteral("o-") + item_ + inside_)), original_);

    // The new copy starts from the program's place, without arguments.
    const QString newCopyStarted = Started(newProgram_);
    ASSERT_TRUE(WaitForLogLine(newCopyStarted)) << LogText();

    QProcess* next = Start({QStringLiteral("--quit-when-started"), QStringLiteral("--log-results")});
    ASSERT_TRUE(WaitForEnd(next)) << LogText();
    EXPECT_EQ(next->exitCode(), 0) << LogText();
    EXPECT_TRUE(Log().contains(Started(newProgram_, QStringLiteral("--quit-when-started --log-results")))) << LogText();
    EXPECT_FALSE(ItemExists(Tmp(QStringLiteral("o-") + item_)));
    EXPECT_EQ(FileBytes(program_), newProgram_);
    // The row saved before the update, read after the clean-up.
    EXPECT_TRUE(Log().contains(QStringLiteral("results saved.tif"))) << LogText();
    EXPECT_EQ(Entries(root_.Path(QStringLiteral("app"))), QStringList({item_, QStringLiteral("varnta")}));

    // One launch of the new copy in the whole run, and no message or beep at any point.
    EXPECT_EQ(Log().count(newCopyStarted), 1) << LogText();
    EXPECT_EQ(Log().filter(QRegularExpression(QStringLiteral("^(message|beep)"))), QStringList()) << LogText();
}

INSTANTIATE_TEST_SUITE_P(Install, UpdateEndToEndOf, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Bundle" : "ProgramFile"); });

TEST_F(UpdateEndToEnd, APackageWhoseSignatureFailsChangesNothingAndTheProgramStaysUp)
{
    // A valid signature, but of other bytes: a package altered on its way.
    server_.Serve({Answer::Reply(200, DataFile(signer_.Sign(original_))), Answer::Reply(200, package_)});

    QProcess* run = Start({QStringLiteral("--press-update")});
    ASSERT_TRUE(WaitForLogLine(kInstallError)) << LogText();
    EXPECT_TRUE(Log().contains(QStringLiteral("beep"))) << LogText();
    EXPECT_EQ(server_.Requests().size(), 2);  // the package came: the signature stopped it

    // The program stays up with its message until it is ended.
    EXPECT_FALSE(run->waitForFinished(2000)) << LogText();
    EXPECT_EQ(run->state(), QProcess::Running);

    EXPECT_EQ(FileBytes(program_), original_);
    EXPECT_EQ(ModeOf(program_), kMode);
    EXPECT_EQ(Entries(root_.Path(QStringLiteral("app"))), QStringList({kProgram, QStringLiteral("varnta")}));
    EXPECT_EQ(Entries(Tmp()), QStringList());  // the download went with its folder
    EXPECT_EQ(Log().filter(QRegularExpression(QStringLiteral("^started"))),
              QStringList({Started(original_, QStringLiteral("--press-update"))}));
}

}  // namespace
