/*
 * Moves the window, keeping its size, to the centre of the main screen.
 */
#include "Windows.h"

#include "Centring.h"

void CentreOnMainScreen(QWidget* window)
{
    const QPoint topLeft = MainScreenOrigin() + CentredTopLeft(MainScreenSize(), window->size());
    window->setGeometry(QRect(topLeft, window->size()));
}
