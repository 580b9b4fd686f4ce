// What the window tests share: the visible windows of a class, a window's controls compared with
// its design (found by object name: place and text), and the close keys every closable window
// answers to.
#pragma once

#include <QApplication>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

// Every visible top-level window of the class.
template <typename Window>
QList<Window*> VisibleWindows()
{
    QList<Window*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            windows.append(window);
    return windows;
}

// A control of a window's design: its object name, its place in the window, and the text it
// shows (see ControlText).
struct DesignedControl {
    const char* name;
    QRect place;
    QString text;
};

// Compares each control of the design with the window's control of that name, place and text; a
// failure names the control. A Qt Test check: the caller goes on unless it asks
// QTest::currentTestFailed().
void CompareWithDesign(const QWidget& window, const QList<DesignedControl>& design);

// Adds the columns "key" (int), "modifiers" (Qt::KeyboardModifiers) and "closes" (bool) to the
// running test's data, and the rows that every window closed by Control+W starts from: Control+W
// and Command+W (Meta) close it, W alone and Shift+W do not. A test adds its own rows after these.
void AddCloseKeyRows();
