/*
 * Builds the application's menu bar: a File menu with Export and Quit, and a Help menu with
 * Support, Visit Website, a separator and About. Each item gets an object name as it is added.
 * Item looks items up by that name, so code elsewhere can reach an item without holding a pointer
 * to it.
 */
#include "MenuBar1.h"

#include <QCoreApplication>
#include <QPointer>

MenuBar1* MenuBar1::Instance()
{
    // The QPointer turns null when the bar is deleted, so the next call builds a new bar instead
    // of returning a dangling pointer.
    static QPointer<MenuBar1> instance;
    if (!instance)
        instance = new MenuBar1();
    return instance;
}

MenuBar1::MenuBar1()
{
    setObjectName(QStringLiteral("MenuBar1"));
    Untitled0();
    Untitled1();
}

QAction* MenuBar1::AddItem(QMenu* menu, const char* name, const QString& text)
{
    QAction* item = menu->addAction(text);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

void MenuBar1::Untitled0()
{
    QMenu* fileMenu = addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("FileMenuPopup"));
    // The menu's own action carries the name FileMenu, which Item finds at the top level; the
    // popup is named apart.
    fileMenu->menuAction()->setObjectName(QStringLiteral("FileMenu"));
    AddItem(fileMenu, "FileExport", QStringLiteral("Export"));
    QAction* quit = AddItem(fileMenu, "FileQuit", QStringLiteral("&Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Ctrl+Q works from any window of the application, and the quit role lets Qt move the item
    // into the platform's application menu where one exists.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
}

void MenuBar1::Untitled1()
{
    QMenu* helpMenu = addMenu(QStringLiteral("Help"));
    helpMenu->setObjectName(QStringLiteral("HelpMenuPopup"));
    helpMenu->menuAction()->setObjectName(QStringLiteral("HelpMenu"));
    AddItem(helpMenu, "HelpSupport", QStringLiteral("Support"));
    AddItem(helpMenu, "HelpVisitWebsite", QStringLiteral("Visit Website"));
    QAction* separator = helpMenu->addSeparator();
    separator->setObjectName(QStringLiteral("UntitledSeparator"));
    AddItem(helpMenu, "HelpAbout", QStringLiteral("About"))->setMenuRole(QAction::AboutRole);
}

// Searches the bar's top-level actions, then the items of each one's menu, one level deep. The
// first match wins, and nullptr means no action has that name.
QAction* MenuBar1::Item(const QString& name) const
{
    for (QAction* menu : actions()) {
        if (menu->objectName() == name)
            return menu;
        if (menu->menu()) {
            for (QAction* item : menu->menu()->actions()) {
                if (item->objectName() == name)
                    return item;
            }
        }
    }
    return nullptr;
}
