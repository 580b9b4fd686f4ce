#include "Windows.h"

#include "Centring.h"

void CentreOnMainScreen(QWidget* window)
{
    window->setGeometry(QRect(CentredTopLeft(MainScreenSize(), window->size()), window->size()));
}
