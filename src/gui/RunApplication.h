// The start-up sequence, from the start of the process to the end of the event loop.
#pragma once

#include <functional>

class App;

// Creates the application, runs its start-up tasks, opens the main window and runs the event
// loop; returns the exit status. `started`, when given, runs once the main window is shown.
int RunApplication(int& argc, char** argv, const std::function<void(App&)>& started = {});
