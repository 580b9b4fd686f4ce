// The requests to end that reach the program from outside (SIGTERM at logout or from kill, SIGINT
// from Ctrl+C in a terminal, SIGHUP when the terminal goes), delivered as a Qt signal through the
// event loop of the thread that made the object, where the program can end the way its own Quit
// command does. The handler only writes a byte to a pipe; nothing else happens inside it.
// One object at a time. A signal that was ignored when the object was made (as nohup ignores
// SIGHUP) stays ignored, and the object's end puts back the actions it found.
#pragma once

#include <QObject>
#include <array>
#include <signal.h>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    // Once for the signals that arrived since the last time: the number of the last of them.
    void Received(int signalNumber);

private:
    QSocketNotifier* notifier_ = nullptr;
    std::array<struct sigaction, 3> previous_{};
    std::array<bool, 3> installed_{};
};
