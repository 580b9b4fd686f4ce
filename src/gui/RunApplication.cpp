#include "RunApplication.h"

#include "App.h"
#include "AppMenuBar.h"
#include "MainWindow.h"
#include "QtDialogs.h"

#include <QPointer>
#include <utility>

int RunApplication(int& argc, char** argv, const std::function<void(App&)>& started,
                   std::unique_ptr<DialogService> dialogs)
{
    App app(argc, argv);
    // A request to end from outside (logout, kill, Ctrl+C in a terminal) ends the run as Quit
    // does. Once the event loop has ended, a further one ends the program at once, as it would
    // without this: the end may wait for a save to a drive that no longer answers.
    std::unique_ptr<TerminationSignals> endRequests = app.QuitOnTerminationSignals();
    if (!dialogs)
        dialogs = std::make_unique<QtDialogs>();
    SetDialogService(std::move(dialogs));
    AppMenuBar::Instance();

    try {
        app.onOpen();
    } catch (...) {
        app.HandleException(std::current_exception());
    }
    if (app.IsEnding())
        return 1;

    QPointer<MainWindow> window = MainWindow::Instance();
    window->show();
    if (started)
        started(app);
    const int status = app.exec();
    endRequests.reset();
    delete window.data();  // stops a scan that may still run before the application goes
    SetDialogService(nullptr);
    return app.IsEnding() ? 1 : status;
}
