// "The open window of this class, or a new one": every window class has at most one open
// instance. A closed window is gone, and the next request builds a new one.
#pragma once

#include <QApplication>
#include <QWidget>

template <typename Window>
Window* OpenWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<Window*>(widget);
        if (window && window->isVisible())
            return window;
    }
    auto* window = new Window();
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

// Shows the open window of the class, or a new one, and brings it forward.
template <typename Window>
Window* ShowWindow()
{
    Window* window = OpenWindow<Window>();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Centres a window on the main screen, its content at the computed left and top.
void CentreOnMainScreen(QWidget* window);
