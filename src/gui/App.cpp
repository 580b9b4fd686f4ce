#include "App.h"

#include "AppPaths.h"
#include "AutoUpdateWindow.h"
#include "DialogService.h"
#include "Exceptions.h"
#include "FailurePolicy.h"
#include "Pictures.h"
#include "Prefs.h"
#include "ResultsDatabase.h"
#include "UpdateCheck.h"
#include "UpdateInstaller.h"
#include "Windows.h"

#include <QDir>

namespace {

// A newer release opens the Software Update window, the open one or a new one, which shows the
// offer from its first appearance.
void OfferUpdate(const QString& address, const QString& signature)
{
    AutoUpdateWindow* window = OpenWindow<AutoUpdateWindow>();
    window->Init(address, signature);
    window->show();
}

}  // namespace

App::App(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Varenta"));
    setApplicationVersion(QStringLiteral("%1.%2.%3").arg(MajorVersion).arg(MinorVersion).arg(BugVersion));
    UpdateUtilities::SetUpdateHandler(OfferUpdate);
}

App::~App()
{
    // The event loop has ended; pixmaps must go while the application object still exists.
    Pictures::Release();
    // Ends an update check still waiting for its answer.
    UpdateUtilities::checker.reset();
    UpdateUtilities::SetUpdateHandler(nullptr);
}

App* App::Instance()
{
    return qobject_cast<App*>(QCoreApplication::instance());
}

QString App::ExecutableFile()
{
    return AppPaths::ExecutableFile();
}

void App::onOpen()
{
    // 1. The results database beside the application, when it is missing or a first write left it
    //    empty.
    ResultsDatabase::CreateIfMissing(ResultsDatabase::ResultsFile());

    // 2. What the last update set aside is removed. A program whose path has no name in text (a
    //    folder whose name is not UTF-8) cannot tell which items are its own: it leaves them all,
    //    and the start goes on.
    if (!UpdateUtilities::GetExecutableFile().isEmpty())
        UpdateUtilities::Cleanup();

    // 3. The settings store lives in the user's configuration folder; without one the store stays
    //    unset and no update check is made.
    const QString preferences = AppPaths::PreferencesFolder();
    if (preferences.isEmpty())
        throw NilObjectException("the configuration folder cannot be had");
    Prefs::settingsFile = QDir(preferences).filePath(QStringLiteral("varnta"));

    // 4. Asks the update server whether a newer release exists; the answer comes later.
    UpdateUtilities::Check(false);
}

std::unique_ptr<TerminationSignals> App::QuitOnTerminationSignals()
{
    auto requests = std::make_unique<TerminationSignals>();
    // Queued, so that a request that comes before the event loop runs ends it once it does.
    connect(requests.get(), &TerminationSignals::Received, this, &QCoreApplication::quit, Qt::QueuedConnection);
    return requests;
}

bool App::onUnhandledException(const std::exception& error)
{
    return FailurePolicy::Accepts(error);
}

bool App::HandleException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (onUnhandledException(e))
            return true;
    } catch (...) {
    }
    if (!ending_) {
        ending_ = true;
        Dialogs().MessageBox(QStringLiteral("Varenta met an unexpected error and must quit.\n\n") +
                             FailurePolicy::Describe(error));
        QCoreApplication::exit(1);
    }
    return false;
}

bool App::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}
