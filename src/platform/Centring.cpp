/*
 * Computes centred positions from the primary screen's geometry; both screen queries return
 * default-constructed values when no primary screen exists.
 */
#include "Centring.h"

#include "TextRules.h"

#include <QGuiApplication>
#include <QScreen>

QPoint CentredTopLeft(QSize screen, QSize window) noexcept
{
    // Each size is halved separately in floating point, and ToInt32 converts only the final
    // difference.
    const double left = screen.width() / 2.0 - window.width() / 2.0;
    const double top = screen.height() / 2.0 - window.height() / 2.0;
    return {ToInt32(left), ToInt32(top)};
}

QSize MainScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

QPoint MainScreenOrigin()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().topLeft() : QPoint();
}
