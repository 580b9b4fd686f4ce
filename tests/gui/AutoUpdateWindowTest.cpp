// The Software Update window: its design, the offer, the progress bar, and which finished
// downloads reach the installer.
#include "App.h"
#include "AutoUpdateWindow.h"
#include "FileProbes.h"
#include "FileSizeLimit.h"
#include "HttpClient.h"
#include "LoopbackHttpServer.h"
#include "PackageSignature.h"
#include "QueuedInput.h"
#include "ScriptedDialogs.h"
#include "TempFolder.h"
#include "TestSigner.h"
#include "UpdateCheck.h"
#include "UpdateInstaller.h"
#include "WindowChecks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <signal.h>
#include <sys/stat.h>

namespace {

// The offer text the detail display must show; it is 86 characters long, counting the two spaces
// after "download.", which the length check in the offer test relies on.
const QString kOffer =
    QStringLiteral("There is a newer version of available for download.  Press the Update button to begin.");
// The one message the failing cases below expect, whether the failure comes before any request, in
// the body, in the signature or from the installer.
const QString kInstallError = QStringLiteral("Error installing updated application.");

}  // namespace

class AutoUpdateWindowTest : public QObject {
    Q_OBJECT

private:
    // A window as the update check opens it, whose installer records its calls.
    AutoUpdateWindow* Offer(const QString& address, const QString& signature)
    {
        // Goes through the update checker rather than building the window directly, so the window
        // is found the way the program opens it; anything but exactly one visible window gives
        // null, which each caller's QVERIFY turns into a failure.
        UpdateChecker().UpdateExists(address, signature);
        const QList<AutoUpdateWindow*> windows = VisibleWindows<AutoUpdateWindow>();
        if (windows.size() != 1)
            return nullptr;
        AutoUpdateWindow* window = windows.first();
        // Replaces the window's installer; the content is read during the call because the
        // downloaded file and its folder are removed later, for example when the window is
        // deleted. Returning true counts as a successful install.
        window->installer = [this](const QString& file) {
            installed_.append(file);
            installedContent_.append(ReadFile(file));
            return true;
        };
        return window;
    }

    // A file that cannot be opened gives an empty array, so a missing file compares equal to an
    // empty one.
    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString PackageAddress(const QString& name = QStringLiteral("Varenta.tar.gz")) const
    {
        return QStringLiteral("http://%1/files/%2").arg(server_->Host(), name);
    }

    // Presses "Update" and waits until the download has ended in an installation or a message.
    static bool PressAndWait(AutoUpdateWindow* window, ScopedDialogs& dialogs, const QStringList& installed)
    {
        QTest::mouseClick(window->actionButton, Qt::LeftButton);
        // Either outcome ends the wait: an installer call adds to installed, a failure adds a
        // message. It returns false if neither happens within 10 seconds; installed is a reference
        // to the test's list, so the lambda sees its updates.
        return QTest::qWaitFor([&] { return !installed.isEmpty() || !dialogs->messages.isEmpty(); }, 10000);
    }

    std::unique_ptr<LoopbackHttpServer> server_;  // a new one for each test
    // The running program's folder "app" and the temporary folder "tmp", new for each test, so
    // that the installer's checks never look at the folders of the test itself.
    std::unique_ptr<TempFolder> world_;
    // Its public key is set in init, so signatures from Sign pass the window's check unless a test
    // changes the key.
    TestSigner signer_;
    // Paths handed to the recording installer, in call order.
    QStringList installed_;
    // The bytes of each path at the moment of its installer call, in the same order as installed_.
    QList<QByteArray> installedContent_;

private slots:
    void init()
    {
        installed_.clear();
        installedContent_.clear();
        server_ = std::make_unique<LoopbackHttpServer>();
        // Set again before each test because one row of onlyWholeSignedPackagesReachTheInstaller
        // replaces it with an empty key.
        PackageSignature::SetPublicKey(signer_.PublicKey());
        world_ = std::make_unique<TempFolder>();
        UpdateUtilities::InstallerEnvironment environment;
        // The program file holds "the running program", which the failing-install test reads back
        // to show it was not overwritten.
        environment.executableFile = [program = world_->File(QStringLiteral("app/Varenta"), "the running program")] {
            return program;
        };
        environment.temporaryFolder = [folder = world_->Folder(QStringLiteral("tmp"))] { return folder; };
        // From here the installer environment reports the program as app/Varenta and the temporary
        // folder as tmp, both inside world_.
        UpdateUtilities::SetInstallerEnvironment(environment);
    }

    void cleanup()
    {
        // Deleting a window takes its download folder with it, as downloadsIntoAPrivateFolder
        // shows, so windows a test leaves open are deleted rather than only hidden.
        for (AutoUpdateWindow* window : VisibleWindows<AutoUpdateWindow>())
            delete window;
        server_.reset();
        // nullopt clears the key, unlike the empty string one test sets.
        PackageSignature::SetPublicKey(std::nullopt);
        // The empty environment drops the lambdas holding world_'s paths before world_ itself is
        // deleted.
        UpdateUtilities::SetInstallerEnvironment({});
        world_.reset();
    }

    void isBuiltAsDesigned()
    {
        AutoUpdateWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Software Update"));
        // Equal minimum and maximum sizes fix the window at 408 by 172.
        QCOMPARE(window.size(), QSize(408, 172));
        QCOMPARE(window.minimumSize(), QSize(408, 172));
        QCOMPARE(window.maximumSize(), QSize(408, 172));
        // None of the three title-bar boxes is offered.
        for (Qt::WindowType box : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
            QVERIFY(!window.windowFlags().testFlag(box));

        // Each entry is a child's object name, its geometry as x, y, width and height, and its
        // text; "<details>" is the detail text before any offer.
        CompareWithDesign(window, {{"messageDisplay", {8, 8, 392, 20}, "Update Available!"},
                                   {"detailDisplay", {8, 34, 392, 61}, "<details>"},
                                   {"progressBar", {9, 107, 391, 20}, ""},
                                   {"actionButton", {171, 138, 80, 20}, "Update"}});
        for (const QWidget* control :
             QList<QWidget*>{window.messageDisplay, window.detailDisplay, window.progressBar, window.actionButton})
            QVERIFY(control->isEnabled());
        QVERIFY(window.messageDisplay->font().bold());
        QVERIFY(!window.detailDisplay->font().bold());
        QVERIFY(window.detailDisplay->wordWrap());
        QCOMPARE(window.progressBar->minimum(), 0);
        QCOMPARE(window.progressBar->maximum(), 100);
        QCOMPARE(window.progressBar->value(), 0);
        // The default button, so Return presses Update.
        QVERIFY(window.actionButton->isDefault());
        // The downloader is a child of the window, so Qt deletes it with the window.
        QCOMPARE(window.findChild<HttpClient*>(QStringLiteral("downloader")), window.downloader);
    }

    void newerReleaseOpensTheWindowWithItsOffer()
    {
        // What the window shows the moment it first appears.
        QString shownText;
        // Records the detail text when the Show event arrives, before CheckVersion returns, so the
        // test sees what was shown first rather than the text after any later change; returning
        // false lets the event through.
        struct ShowWatcher : QObject {
            QString* text;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (auto* window = qobject_cast<AutoUpdateWindow*>(watched); window && event->type() == QEvent::Show)
                    *text = window->detailDisplay->text();
                return false;
            }
        } watcher;
        watcher.text = &shownText;
        // Installed on the application, because the window does not exist yet when the filter must
        // be in place.
        qApp->installEventFilter(&watcher);
        // The data lists a version, the mac download address and its signature; version 999.0.0
        // counts as newer than the running program, so CheckVersion opens the window.
        UpdateChecker().CheckVersion(ParseDataFile(QStringLiteral(
            "version=999.0.0\ndownload-mac=http://h/files/Varenta.tar.gz\nsignature-mac=c2lnbmF0dXJl")));
        qApp->removeEventFilter(&watcher);

        const QList<AutoUpdateWindow*> windows = VisibleWindows<AutoUpdateWindow>();
        QCOMPARE(windows.size(), 1);
        AutoUpdateWindow* window = windows.first();
        QCOMPARE(shownText, kOffer);
        // 86 is kOffer's length, counted with the two spaces after "download.".
        QCOMPARE(window->detailDisplay->text().size(), 86);
        QCOMPARE(window->actionButton->text(), QStringLiteral("Update"));
        // The address and signature reach the window unchanged from the data.
        QCOMPARE(window->downloadURL, QStringLiteral("http://h/files/Varenta.tar.gz"));
        QCOMPARE(window->signature, QStringLiteral("c2lnbmF0dXJl"));

        // A second offer reaches the same window and replaces the address.
        UpdateChecker().UpdateExists(QStringLiteral("http://h/other.tar"), QString());
        // Still the same single window pointer, so no second window was opened.
        QCOMPARE(VisibleWindows<AutoUpdateWindow>(), windows);
        QCOMPARE(window->downloadURL, QStringLiteral("http://h/other.tar"));
        // An empty signature also replaces the old one rather than being ignored.
        QCOMPARE(window->signature, QString());
    }

    void neitherKeysNorTheWindowSystemCloseIt()
    {
        // An empty signature is enough here, since nothing is downloaded.
        AutoUpdateWindow* window = Offer(QStringLiteral("http://h/V.tar"), QString());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (auto [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
                                      std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                      std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::MetaModifier)}}) {
            // Escape, Control+W and Meta+W each leave the window open.
            QTest::keyClick(window, key, modifiers);
            QVERIFY(window->isVisible());
        }
        // A window manager may offer to close it even without a close box.
        QueueCloseRequest(window->windowHandle());
        // Delivers the queued close request before the check.
        QCoreApplication::processEvents();
        QVERIFY(window->isVisible());
    }

    void quittingEndsWithTheWindowOpen()
    {
        QPointer<AutoUpdateWindow> window = Offer(QStringLiteral("http://h/V.tar"), QString());
        QVERIFY(window);
        // quit is posted to run once exec starts; exit(99) after 5 seconds makes a blocked quit
        // show as status 99 instead of hanging the test.
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
        // Status 0 means the open update window did not stop the quit.
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    void aRequestToEndQuitsAsQuitDoesAndTheDownloadGoes()
    {
        ScopedDialogs dialogs;
        // Half the package came, the rest never does: the download is under way.
        LoopbackHttpServer::Answer stalled = LoopbackHttpServer::Answer::Reply(200, "half", 8);
        stalled.end = LoopbackHttpServer::Answer::End::Hold;
        server_->Serve(stalled);
        QPointer<AutoUpdateWindow> window = Offer(PackageAddress(), signer_.Sign(kPackage));
        QVERIFY(window);
        QTest::mouseClick(window->actionButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return window->progressBar->value() == 50; }, 10000));
        // Taken while the download runs, since this folder is what ending the program must remove.
        const QString folder = QFileInfo(window->DownloadedFile()).absolutePath();
        QVERIFY(QFileInfo(folder).isDir());

        // As at logout; a second request while the program ends changes nothing.
        const auto requests = App::Instance()->QuitOnTerminationSignals();
        const QMetaObject::Connection again =
            connect(qApp, &QCoreApplication::aboutToQuit, [] { ::raise(SIGINT); });
        // SIGTERM is raised once the event loop has started, as a logout would send it.
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        QObject deadline;  // its timer must not end a later test's loop
        QTimer::singleShot(10000, &deadline, [] { QCoreApplication::exit(99); });
        const int status = QCoreApplication::exec();
        disconnect(again);
        // Status 0, not the deadline's 99, shows the signal ended the loop as a quit.
        QCOMPARE(status, 0);
        // The partial download's folder is gone once the program has ended.
        QVERIFY(!ItemExists(folder));
        QVERIFY(dialogs->messages.isEmpty());
        // The window may already be gone, in which case the QPointer is null and delete does
        // nothing.
        delete window.data();
    }

    void progressFollowsTheDownload()
    {
        AutoUpdateWindow window;
        // Each step gives bytes received, the announced length (-1 for none) and the bar value
        // expected: 1024 of 4096 gives 25, 4096 of 4096 gives 100, 5000 of 4096 stays at 100, and
        // with no announced length the bar shows 0.
        const struct {
            qint64 received, announced;
            int value;
        } steps[] = {{1024, 4096, 25}, {4096, 4096, 100}, {5000, 4096, 100}, {10, -1, 0}};
        for (const auto& s : steps) {
            window.onDownloadProgress(s.received, s.announced);
            QCOMPARE(window.progressBar->value(), s.value);
        }
    }

    // What could not be installed is not downloaded: "Update" fails at once, without a request.
    void anUpdateThatCannotBeInstalledFailsAtOnce_data()
    {
        QTest::addColumn<QString>("name");  // the file name at the end of the package's address
        QTest::addColumn<QString>("programFolder");
        // With no name the address ends in "/files/", leaving nothing to name the downloaded file.
        QTest::newRow("empty file name") << QString() << QString();
        // The new copy could not be put beside the program.
        QTest::newRow("read-only program folder") << QStringLiteral("Varenta.tar.gz") << QStringLiteral("read-only");
        QTest::newRow("another user's program folder") << QStringLiteral("Varenta.tar.gz") << QStringLiteral("another user's");
        // A folder whose name is not UTF-8: the program cannot name its own path.
        QTest::newRow("a program path that text cannot name") << QStringLiteral("Varenta.tar.gz") << QStringLiteral("unnamed");
    }

    void anUpdateThatCannotBeInstalledFailsAtOnce()
    {
        QFETCH(QString, name);
        QFETCH(QString, programFolder);
        // Encoded with the file system's encoding, as chmod needs.
        const QByteArray folder = QFile::encodeName(world_->Path(QStringLiteral("app")));
        // Put back to 0755 on every exit from the test, including skips and failed checks, so
        // TempFolder can remove the folder.
        const auto restore = qScopeGuard([&] { ::chmod(folder.constData(), 0755); });
        // Skipped rather than failed where the process cannot change the folder's owner.
        if (programFolder == u"another user's" && !GiveToAnotherUser(QString::fromLocal8Bit(folder)))
            QSKIP("only an administrator can give a folder to another user");
        if (programFolder == u"read-only")
            QCOMPARE(::chmod(folder.constData(), 0555), 0);
        if (programFolder == u"unnamed") {
            UpdateUtilities::InstallerEnvironment environment;
            // The executable file is reported as an empty string; the temporary folder stays as
            // init set it.
            environment.executableFile = [] { return QString(); };
            environment.temporaryFolder = [tmp = world_->Folder(QStringLiteral("tmp"))] { return tmp; };
            UpdateUtilities::SetInstallerEnvironment(environment);
        }

        ScopedDialogs dialogs;
        server_->Serve(LoopbackHttpServer::Answer::Reply(200, kPackage));
        AutoUpdateWindow* window = Offer(PackageAddress(name), signer_.Sign(kPackage));
        QVERIFY(window);
        QTest::mouseClick(window->actionButton, Qt::LeftButton);
        // Checked straight after the click with no wait: the failure comes at once, with one beep
        // and one message.
        QCOMPARE(dialogs->beeps, 1);
        QCOMPARE(dialogs->messages, QStringList({kInstallError}));
        QVERIFY(!window->downloader->IsRunning());
        QVERIFY(window->DownloadedFile().isEmpty());
        QVERIFY(installed_.isEmpty());
        // No request reached the server, so nothing was downloaded.
        QVERIFY(server_->Requests().isEmpty());
        QVERIFY(window->isVisible());
        QVERIFY(window->actionButton->isEnabled());
        // The program file keeps its original content.
        QCOMPARE(ReadFile(world_->Path(QStringLiteral("app/Varenta"))), QByteArray("the running program"));
    }

    void downloadsIntoAPrivateFolder()
    {
        ScopedDialogs dialogs;
        server_->Serve(LoopbackHttpServer::Answer::Reply(200, kPackage));
        AutoUpdateWindow* window = Offer(PackageAddress(), signer_.Sign(kPackage));
        QVERIFY(window);
        QVERIFY(PressAndWait(window, dialogs, installed_));

        QCOMPARE(server_->Requests().size(), 1);
        // The one request asks for the address's path over HTTP/1.0.
        QVERIFY(server_->Requests().first().startsWith("GET /files/Varenta.tar.gz HTTP/1.0\r\n"));
        // Installed once, from a file of the address's name in a folder made for this download.
        QCOMPARE(installed_.size(), 1);
        const QFileInfo file(installed_.first());
        QCOMPARE(file.fileName(), QStringLiteral("Varenta.tar.gz"));
        QCOMPARE(installedContent_, QList<QByteArray>({kPackage}));
        const QFileInfo folder(file.absolutePath());
        // The download's folder lies directly in the temporary folder.
        QCOMPARE(folder.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(folder.fileName().startsWith(QStringLiteral("varenta-update-")));
        // Only the owner may reach the folder.
        QVERIFY(IsOwnerOnly(folder.absoluteFilePath()));
        // It outlasts the installer's call.
        QVERIFY(file.exists());
        QCOMPARE(dialogs->beeps, 0);
        QVERIFY(dialogs->messages.isEmpty());

        // The folder goes with the window.
        delete window;
        // Deleting the window removes the folder, and the file in it.
        QVERIFY(!folder.exists());
    }

    void onlyWholeSignedPackagesReachTheInstaller_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("sent");  // body bytes sent of the whole package, which is announced
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("key");

        // Signed by the same signer whose public key init sets, so each row fails only through the
        // fault it names.
        const QString good = signer_.Sign(kPackage);
        // kPackage is 7500 bytes, so the short body sends 3750 of them.
        const qint64 whole = kPackage.size();
        QTest::newRow("status 500") << 500 << whole << good << true;
        QTest::newRow("status 404") << 404 << whole << good << true;
        QTest::newRow("short body") << 200 << whole / 2 << good << true;
        // Signs different bytes, so the signature does not match the package that arrives.
        QTest::newRow("bad signature") << 200 << whole << signer_.Sign(kPackage + "!") << true;
        QTest::newRow("missing signature") << 200 << whole << QString() << true;
        QTest::newRow("empty key") << 200 << whole << good << false;
    }

    void onlyWholeSignedPackagesReachTheInstaller()
    {
        QFETCH(int, status);
        QFETCH(qint64, sent);
        QFETCH(QString, signature);
        QFETCH(bool, key);

        ScopedDialogs dialogs;
        // An empty key, unlike nullopt, is set for the "empty key" row, with which even a correct
        // signature must be refused.
        if (!key)
            PackageSignature::SetPublicKey(QString());
        // The body is the first sent bytes while the announced length is always the whole package.
        server_->Serve(LoopbackHttpServer::Answer::Reply(status, kPackage.left(sent), kPackage.size()));
        AutoUpdateWindow* window = Offer(PackageAddress(), signature);
        QVERIFY(window);
        QTest::mouseClick(window->actionButton, Qt::LeftButton);
        // Read straight after the click, before the failure removes the file, so its folder can be
        // checked afterwards.
        const QString file = window->DownloadedFile();
        QVERIFY(!file.isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return !dialogs->messages.isEmpty(); }, 10000));

        QVERIFY(installed_.isEmpty());
        QCOMPARE(dialogs->beeps, 1);
        QCOMPARE(dialogs->messages, QStringList({kInstallError}));
        // The file is gone, with the folder made for it.
        QVERIFY(!QFileInfo::exists(QFileInfo(file).absolutePath()));
        QVERIFY(window->isVisible());
        QVERIFY(window->actionButton->isEnabled());
    }

    // The package is installed once its announced length has come, though the server goes on
    // sending or holds the connection open; the file holds the package and nothing more.
    void aPackageEndsAtItsAnnouncedLength_data()
    {
        QTest::addColumn<bool>("holds");  // the server holds the connection open, else sends on
        QTest::newRow("bytes without end after the package") << false;
        QTest::newRow("the connection held open after the package") << true;
    }

    void aPackageEndsAtItsAnnouncedLength()
    {
        QFETCH(bool, holds);
        LoopbackHttpServer::Answer answer = LoopbackHttpServer::Answer::Reply(200, kPackage);
        if (holds) {
            // The body ends after the package but the connection stays open, so only the announced
            // length can end the download.
            answer.end = LoopbackHttpServer::Answer::End::Hold;
        } else {
            // After the package come 64 KiB of 'x', sent over and over without end.
            answer.pieces.append(QByteArray(64 * 1024, 'x'));
            answer.endless = true;
        }
        ScopedDialogs dialogs;
        // Caps file size for the process at 8 MiB, so a download that never stops fails there
        // instead of filling the disk.
        const FileSizeLimit drive(8 * 1024 * 1024);  // should the download not stop, the drive fills here
        server_->Serve(answer);
        AutoUpdateWindow* window = Offer(PackageAddress(), signer_.Sign(kPackage));
        QVERIFY(window);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(PressAndWait(window, dialogs, installed_));
        // Under 2 seconds shows the download ended at the announced length, not at a timeout or
        // the connection's close.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(dialogs->messages.isEmpty());
        // Exactly the package, none of the trailing bytes.
        QCOMPARE(installedContent_, QList<QByteArray>({kPackage}));
        QCOMPARE(window->progressBar->value(), 100);
    }

    // A server that announces no length and never stops: the download ends at the size limit as
    // a failed one, and its file never holds more than the limit.
    void aPackageWithoutEndStopsAtTheSizeLimit()
    {
        ScopedDialogs dialogs;
        const FileSizeLimit drive(8 * 1024 * 1024);
        // 16 KiB pieces of 'x' with no announced length, sent without end.
        server_->Serve(LoopbackHttpServer::Answer::Endless(200, QByteArray(16 * 1024, 'x')));
        AutoUpdateWindow* window = Offer(PackageAddress(), signer_.Sign(kPackage));
        QVERIFY(window);
        // 100,000 bytes, far below the 8 MiB process limit, so the window's own limit is what
        // stops the download.
        window->sizeLimit = 100 * 1000;
        qint64 largest = 0;
        // Samples the file's size at each progress signal; the largest sample is compared with the
        // limit below.
        connect(window->downloader, &HttpClient::Progress, this,
                [&] { largest = std::max(largest, QFileInfo(window->DownloadedFile()).size()); });
        QVERIFY(PressAndWait(window, dialogs, installed_));
        QVERIFY(installed_.isEmpty());
        QCOMPARE(dialogs->beeps, 1);
        QCOMPARE(dialogs->messages, QStringList({kInstallError}));
        // Above zero shows at least one sample saw the file.
        QVERIFY(largest > 0);
        QVERIFY2(largest <= window->sizeLimit, qPrintable(QString::number(largest)));
        // The client, not the server, closed the connection once the limit was reached.
        QVERIFY(server_->WaitForClosedByClient(1));
        QVERIFY(window->isVisible());
        QVERIFY(window->actionButton->isEnabled());
    }

    void installerFailureIsReported()
    {
        ScopedDialogs dialogs;
        server_->Serve(LoopbackHttpServer::Answer::Reply(200, kPackage));
        AutoUpdateWindow* window = Offer(PackageAddress(), signer_.Sign(kPackage));
        QVERIFY(window);
        QStringList calls;
        // Returns false, so the install fails after a complete, correctly signed download.
        window->installer = [&](const QString& file) {
            calls.append(file);
            return false;
        };
        QTest::mouseClick(window->actionButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !dialogs->messages.isEmpty(); }, 10000));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(dialogs->beeps, 1);
        QCOMPARE(dialogs->messages, QStringList({kInstallError}));
        // The file handed to the failing installer is removed afterwards.
        QVERIFY(!QFileInfo::exists(calls.first()));
        QVERIFY(window->isVisible());
    }

    void aSecondPressStartsOver()
    {
        ScopedDialogs dialogs;
        // The first answer stops part-way and holds; the second is whole.
        LoopbackHttpServer::Answer stalled = LoopbackHttpServer::Answer::Reply(200, kPackage.left(1000), kPackage.size());
        stalled.end = LoopbackHttpServer::Answer::End::Hold;
        // The first request gets the stalled reply, the second the whole package.
        server_->Serve({stalled, LoopbackHttpServer::Answer::Reply(200, kPackage)});
        AutoUpdateWindow* window = Offer(PackageAddress(), signer_.Sign(kPackage));
        QVERIFY(window);

        QTest::mouseClick(window->actionButton, Qt::LeftButton);
        // Any value above 0 shows the first download is under way; 1000 of 7500 is about 13
        // percent.
        QVERIFY(QTest::qWaitFor([&] { return window->progressBar->value() > 0; }, 10000));
        const QString first = window->DownloadedFile();
        // The button stays enabled during a download, so it can be pressed again.
        QVERIFY(window->actionButton->isEnabled());
        QVERIFY(PressAndWait(window, dialogs, installed_));

        // Two requests: the second press started a new download rather than waiting on the first.
        QCOMPARE(server_->Requests().size(), 2);
        QCOMPARE(installed_.size(), 1);
        QCOMPARE(installedContent_, QList<QByteArray>({kPackage}));
        // The second download went to a new file, and the first one's folder is gone.
        QVERIFY(installed_.first() != first);
        QVERIFY(!QFileInfo::exists(QFileInfo(first).absolutePath()));
        QCOMPARE(window->progressBar->value(), 100);
        QVERIFY(dialogs->messages.isEmpty());
    }

    void progressBarFollowsTheServedBody()
    {
        ScopedDialogs dialogs;
        const QByteArray quarter(1024, 'p');
        const QByteArray package = quarter.repeated(4);
        // Four pieces of 1024 bytes, 20 ms apart.
        server_->Serve(LoopbackHttpServer::Answer::Pieces(200, {quarter, quarter, quarter, quarter}, std::chrono::milliseconds(20)));
        // Signed for these 4096 bytes, since the window installs only a package whose signature
        // matches.
        AutoUpdateWindow* window = Offer(PackageAddress(), signer_.Sign(package));
        QVERIFY(window);
        QList<int> values;
        connect(window->progressBar, &QProgressBar::valueChanged, this, [&](int value) { values.append(value); });
        QVERIFY(PressAndWait(window, dialogs, installed_));
        QVERIFY(!values.isEmpty());
        QCOMPARE(values.last(), 100);
        for (qsizetype i = 0; i < values.size(); ++i) {
            // With 4096 bytes announced, each received quarter moves the bar by 25.
            QCOMPARE(values[i] % 25, 0);  // the body arrives in quarters
            // The bar never goes back.
            QVERIFY(i == 0 || values[i] >= values[i - 1]);
        }
    }

    void aDownloadThatCannotStartShowsNothing_data()
    {
        QTest::addColumn<QString>("address");
        // A loopback port where nothing listens.
        const QString closed = QStringLiteral("http://127.0.0.1:%1/files/").arg(LoopbackHttpServer::ClosedPort());
        QTest::newRow("no connection") << closed + QStringLiteral("Varenta.tar.gz");
        // Longer than any file name the system takes: the request never goes out.
        QTest::newRow("file cannot be created") << closed + QString(300, u'v');
    }

    void aDownloadThatCannotStartShowsNothing()
    {
        QFETCH(QString, address);
        ScopedDialogs dialogs;
        AutoUpdateWindow* window = Offer(address, signer_.Sign(kPackage));
        QVERIFY(window);
        int finished = 0;
        // Counts the downloader's Finished signals, the sign that the failed start has ended.
        connect(window->downloader, &HttpClient::Finished, this, [&] { ++finished; });
        QTest::mouseClick(window->actionButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return finished == 1; }, 10000));
        // Neither case beeps or shows a message, and no downloaded file is left.
        QCOMPARE(dialogs->beeps, 0);
        QVERIFY(dialogs->messages.isEmpty());
        QVERIFY(installed_.isEmpty());
        QVERIFY(window->DownloadedFile().isEmpty());
        QVERIFY(window->isVisible());
        QVERIFY(window->actionButton->isEnabled());
    }

    // The window keeps its own installer here; the environment gives it a program file of the
    // test's and records launches and quits instead of performing them.
    void theInstallerPutsTheDownloadInPlace()
    {
        // The program is a file in a folder of the test's own; starting and quitting are recorded.
        TempFolder world;
        const QString program = world.File(QStringLiteral("app/Varenta"), "the running program");
        // Owner read, write and execute, as 0700.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QStringList launches;
        int quits = 0;
        UpdateUtilities::InstallerEnvironment environment;
        environment.executableFile = [&] { return program; };
        environment.temporaryFolder = [&] { return world.Folder(QStringLiteral("tmp")); };
        environment.launch = [&](const QString& started) {
            launches.append(started);
            return true;
        };
        environment.quit = [&] { ++quits; };
        UpdateUtilities::SetInstallerEnvironment(environment);

        ScopedDialogs dialogs;
        server_->Serve(LoopbackHttpServer::Answer::Reply(200, kPackage));
        // The address ends in "Varenta", the program's file name.
        UpdateChecker().UpdateExists(PackageAddress(QStringLiteral("Varenta")), signer_.Sign(kPackage));
        QCOMPARE(VisibleWindows<AutoUpdateWindow>().size(), 1);
        QTest::mouseClick(VisibleWindows<AutoUpdateWindow>().first()->actionButton, Qt::LeftButton);
        // A quit marks the end of a successful install, a message a failure.
        const bool ended = QTest::qWaitFor([&] { return quits > 0 || !dialogs->messages.isEmpty(); }, 10000);
        // Reset before the checks, because a failing check returns at once and the environment's
        // lambdas refer to this function's locals.
        UpdateUtilities::SetInstallerEnvironment({});

        QVERIFY(ended);
        QVERIFY(dialogs->messages.isEmpty());
        // The program file now holds the downloaded package.
        QCOMPARE(ReadFile(program), kPackage);
        // The program is started once from its own path, then the running one quits once.
        QCOMPARE(launches, QStringList({program}));
        QCOMPARE(quits, 1);
    }

private:
    // "packed program " is 15 bytes, so 500 of them make 7500 bytes.
    const QByteArray kPackage = QByteArray("packed program ").repeated(500);
};

int main(int argc, char** argv)
{
    // Set before App is built, so the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    AutoUpdateWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AutoUpdateWindowTest.moc"
