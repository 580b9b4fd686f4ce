#include "App.h"

#include "DialogService.h"
#include "FailurePolicy.h"
#include "Pictures.h"
#include "ResultsDatabase.h"
#include "UpdateInstaller.h"

App::App(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Varenta"));
    setApplicationVersion(QStringLiteral("%1.%2.%3").arg(MajorVersion).arg(MinorVersion).arg(BugVersion));
}

App::~App()
{
    // The event loop has ended; pixmaps must go while the application object still exists.
    Pictures::Release();
}

App* App::Instance()
{
    return qobject_cast<App*>(QCoreApplication::instance());
}

QString App::ExecutableFile()
{
    return QCoreApplication::applicationFilePath();
}

void App::Event_Open()
{
    ResultsDatabase::CreateIfMissing(ResultsDatabase::File());
    UpdateUtilities::Cleanup();
}

bool App::Event_UnhandledException(const std::exception& error)
{
    return FailurePolicy::Accepts(error);
}

bool App::HandleException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (Event_UnhandledException(e))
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
