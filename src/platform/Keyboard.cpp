/*
 * Turns key events into text and tests the shared close-window shortcut, reading the Command and
 * Control modifiers from Qt's live keyboard state rather than from the event.
 */
#include "Keyboard.h"

#include "TextRules.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace Keyboard {

bool AsyncCommandKey()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::MetaModifier);
}

bool AsyncControlKey()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

QString KeyText(const QKeyEvent& event)
{
    const QString text = event.text();
    if (!text.isEmpty() && text.at(0).isPrint())
        return text;
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Letter keys have consecutive codes, so Key_C maps to 'a' + 2, giving "c".
        const char letter = static_cast<char>('a' + (key - Qt::Key_A));
        const QString result(QChar::fromLatin1(letter));
        return event.modifiers().testFlag(Qt::ShiftModifier) ? result.toUpper() : result;
    }
    return text;
}

bool IsCloseWindowKey(const QString& key)
{
    // TextEquals ignores case, so the "W" that Shift+Command+W yields also matches.
    if (!TextEquals(key, u"w"))
        return false;
    // The Control key is only asked about when the Command key is up.
    return AsyncCommandKey() || AsyncControlKey();
}

}  // namespace Keyboard
