// Command-W and Control-W must reach a window's KeyDown handler whichever control has the focus:
// a control that takes typed text (a text field, the list's type-ahead search) would otherwise
// keep the key for itself.
#pragma once

#include <functional>

class QString;
class QWidget;

// Delivers Control-W and Meta-W, typed anywhere in the window, to keyDown as the key "w".
void RouteCloseKeys(QWidget* window, std::function<void(const QString& key)> keyDown);
