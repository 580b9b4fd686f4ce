// The application object: start-up tasks, version numbers, and the failure policy applied to
// every exception that leaves an event handler or the scan coordinator.
#pragma once

#include "TerminationSignals.h"
#include "varenta_config.h"

#include <QApplication>
#include <cstdint>
#include <exception>
#include <memory>

class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);
    ~App() override;

    // The application object.
    static App* Instance();

    static constexpr std::int32_t MajorVersion = VARENTA_VERSION_MAJOR;
    static constexpr std::int32_t MinorVersion = VARENTA_VERSION_MINOR;
    static constexpr std::int32_t BugVersion = VARENTA_VERSION_BUG;
    // The running executable file; empty when its path has no name in text.
    static QString ExecutableFile();

    // The start-up tasks, run once when the application starts.
    void onOpen();

    // While the returned object lives, SIGTERM, SIGINT and SIGHUP quit the application as File >
    // Quit does, so that a running scan stops and a download leaves nothing behind.
    std::unique_ptr<TerminationSignals> QuitOnTerminationSignals();

    // The failure policy: True when the exception belongs to an accepted class, so that the
    // interrupted handler ends silently.
    static bool onUnhandledException(const std::exception& error);

    // Applies the failure policy: an accepted exception is dropped; any other is reported to the
    // user and the application ends with status 1. Returns whether it was accepted.
    bool HandleException(std::exception_ptr error);
    // True once an exception that the policy does not accept has ended the application.
    bool IsEnding() const { return ending_; }

    // Catches whatever leaves an event handler, so that no exception crosses the event loop.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    bool ending_ = false;
};
