// The start-up sequence, from the start of the process to the end of the event loop.
#pragma once

#include "DialogService.h"

#include <functional>
#include <memory>

class App;

// Creates the application, runs its start-up tasks, opens the main window and runs the event
// loop; returns the exit status. `started`, when given, runs once the main window is shown.
// `dialogs`, when given, answers every dialog from the start in place of Qt's own (test builds
// of the program record them instead of showing them).
int RunApplication(int& argc, char** argv, const std::function<void(App&)>& started = {},
                   std::unique_ptr<DialogService> dialogs = nullptr);
