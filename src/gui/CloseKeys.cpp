/*
 * Registers two window-wide shortcuts, each reporting the key to keyDown as "w".
 */
#include "CloseKeys.h"

#include <QShortcut>
#include <QString>
#include <QWidget>

void RouteCloseKeys(QWidget* window, std::function<void(const QString& key)> keyDown)
{
    for (const QKeyCombination keys : {Qt::CTRL | Qt::Key_W, Qt::META | Qt::Key_W}) {
        auto* shortcut = new QShortcut(QKeySequence(keys), window);
        // WindowShortcut fires whichever child of the window has the focus.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, [keyDown] { keyDown(QStringLiteral("w")); });
    }
}
