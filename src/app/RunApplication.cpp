/*
 * Runs the app from its open event to its event loop, sending any exception from the open event to
 * the app's handler.
 */
#include "RunApplication.h"

#include "App.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "QtDialogs.h"

int RunApplication(int& argc, char** argv, const std::function<void(App&)>& started)
{
    App app(argc, argv);
    SetDialogService(std::make_unique<QtDialogs>());
    MenuBar1::Instance();

    try {
        app.Event_Open();
    } catch (...) {
        app.HandleException(std::current_exception());
    }
    // An app that is ending after the open event returns 1 before any window is shown.
    if (app.IsEnding())
        return 1;

    MainWindow::Instance()->show();
    if (started)
        started(app);
    const int status = app.exec();
    SetDialogService(nullptr);
    return app.IsEnding() ? 1 : status;
}
