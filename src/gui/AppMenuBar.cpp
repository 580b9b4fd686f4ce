/*
 * Builds the application's one menu bar and hands it out through Instance. The constructor fills
 * File, then Help, and AddItem gives every item an object name. Item later finds a menu title or
 * an item by that name, so the texts shown can change without breaking a lookup.
 */
#include "AppMenuBar.h"

#include <QCoreApplication>
#include <QPointer>

AppMenuBar* AppMenuBar::Instance()
{
    // QPointer clears itself when the bar is destroyed, for example with the main window that took
    // it. The next call then builds a fresh bar instead of returning a dangling pointer.
    static QPointer<AppMenuBar> instance;
    if (!instance)
        instance = new AppMenuBar();
    return instance;
}

AppMenuBar::AppMenuBar()
{
    setObjectName(QStringLiteral("AppMenuBar"));
    AddFileMenu();
    AddHelpMenu();
}

QAction* AppMenuBar::AddItem(QMenu* menu, const char* name, const QString& text)
{
    QAction* item = menu->addAction(text);
    // This Latin-1 name is what Item and the main window's lookups compare against.
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

void AppMenuBar::AddFileMenu()
{
    QMenu* fileMenu = addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("FileMenuPopup"));
    fileMenu->menuAction()->setObjectName(QStringLiteral("FileMenu"));
    AddItem(fileMenu, "FileExport", QStringLiteral("Export"));
    QAction* quit = AddItem(fileMenu, "FileQuit", QStringLiteral("&Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // With ApplicationShortcut, Ctrl+Q quits from any of the application's windows, not only the
    // one holding the bar.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    // QuitRole lets Qt move the item to where the platform expects Quit, such as the application
    // menu on macOS.
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
}

void AppMenuBar::AddHelpMenu()
{
    QMenu* helpMenu = addMenu(QStringLiteral("Help"));
    helpMenu->setObjectName(QStringLiteral("HelpMenuPopup"));
    helpMenu->menuAction()->setObjectName(QStringLiteral("HelpMenu"));
    AddItem(helpMenu, "HelpSupport", QStringLiteral("Support"));
    AddItem(helpMenu, "HelpVisitWebsite", QStringLiteral("Visit Website"));
    QAction* separator = helpMenu->addSeparator();
    separator->setObjectName(QStringLiteral("HelpSeparator"));
    AddItem(helpMenu, "HelpAbout", QStringLiteral("About"))->setMenuRole(QAction::AboutRole);
}

QAction* AppMenuBar::Item(const QString& name) const
{
    // Two levels are searched: the menu titles, then the items directly inside each menu. A
    // submenu's items would not be found, and the first match wins.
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
