// Where a window goes when it centres itself on the main screen.
#pragma once

#include <QPoint>
#include <QSize>

// left = screen width / 2 - window width / 2, top likewise, in floating point, then ToInt32; from
// the screen's top-left corner. Nothing keeps the result on the screen: a window larger than the
// screen gets negative values.
QPoint CentredTopLeft(QSize screen, QSize window) noexcept;

// The size of the main screen (screen 0); an empty size when there is none.
QSize MainScreenSize();
// The main screen's top-left corner on the desktop: not 0, 0 when another screen lies to its left
// or above it.
QPoint MainScreenOrigin();
