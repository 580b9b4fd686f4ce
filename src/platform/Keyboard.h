// Keyboard state read at the moment of asking, not from the event that is being handled.
#pragma once

#include <QString>

class QKeyEvent;

namespace Keyboard {

// The Command key: Qt's Meta modifier.
bool AsyncCommandKey();
// The Control key.
bool AsyncControlKey();

// The typed key as text: the printable text of the event, or for a letter typed with a modifier
// that produces no text (Control+W), the letter itself, in upper case when Shift is down.
QString KeyText(const QKeyEvent& event);

// True when the typed key is "w" and the Command key, or else the Control key, is down at this
// moment: the close shortcut that the program's windows share.
bool IsCloseWindowKey(const QString& key);

}  // namespace Keyboard
