// User input as the window system hands it over: queued, and delivered by the event loop unless
// that loop excludes user input. Tests use it to show that a wait takes no key or click.
#pragma once

#include <QString>

class QWindow;

// Queues a key press (and its release) for `window`, without delivering it.
void QueueKeyPress(QWindow* window, int key, const QString& text);
// Queues the window system's request to close `window`, as its close box or the window manager
// sends it.
void QueueCloseRequest(QWindow* window);
