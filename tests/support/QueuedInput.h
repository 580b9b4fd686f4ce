// What the window system hands over. User input is queued, and delivered by the event loop unless
// that loop excludes user input: tests use it to show that a wait takes no key or click. A screen
// change is taken in at once.
#pragma once

#include <QString>

class QRect;
class QScreen;
class QWindow;

// Queues a key press (and its release) for `window`, without delivering it.
void QueueKeyPress(QWindow* window, int key, const QString& text);
// Queues the window system's request to close `window`, as its close box or the window manager
// sends it.
void QueueCloseRequest(QWindow* window);

// Moves and resizes a screen as the window system reports it (a monitor rearranged), and has the
// application take the change in at once.
void MoveScreen(QScreen* screen, const QRect& geometry);
