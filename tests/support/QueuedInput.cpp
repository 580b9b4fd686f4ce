/*
 * Hands events to Qt's window system interface. Key and close events are queued for asynchronous
 * delivery by the event loop, while a screen change is flushed at once.
 */
#include "QueuedInput.h"

#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

void QueueKeyPress(QWindow* window, int key, const QString& text)
{
    using Input = QWindowSystemInterface;
    Input::handleKeyEvent<Input::AsynchronousDelivery>(window, QEvent::KeyPress, key, Qt::NoModifier, text);
    Input::handleKeyEvent<Input::AsynchronousDelivery>(window, QEvent::KeyRelease, key, Qt::NoModifier, text);
}

void QueueCloseRequest(QWindow* window)
{
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(window);
}

void MoveScreen(QScreen* screen, const QRect& geometry)
{
    // The same rectangle is given as both the full and the available geometry.
    QWindowSystemInterface::handleScreenGeometryChange(screen, geometry, geometry);
    QWindowSystemInterface::flushWindowSystemEvents();
}
