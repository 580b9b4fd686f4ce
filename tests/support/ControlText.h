// The text a control shows, whatever its kind: a label's or button's text, a field's content, a
// menu's chosen item. Layout tests compare it with the design's caption.
#pragma once

#include <QString>

class QWidget;

QString ControlText(const QWidget* control);
