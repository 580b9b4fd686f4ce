// The application's one menu bar: File ("Export", "Quit") and Help ("Support", "Visit Website",
// a separator, "About"). Items are found by name; the main window binds their handlers.
#pragma once

#include <QMenuBar>

class QAction;

class AppMenuBar : public QMenuBar {
    Q_OBJECT
public:
    // The one menu bar, built on the first request. The main window takes it as its own; when
    // that window is gone the next request builds a new one.
    static AppMenuBar* Instance();

    // The item of that name (FileMenu, FileExport, FileQuit, HelpMenu, HelpSupport,
    // HelpVisitWebsite, HelpSeparator, HelpAbout), or nullptr.
    QAction* Item(const QString& name) const;

private:
    AppMenuBar();
    void AddFileMenu();
    void AddHelpMenu();
    QAction* AddItem(QMenu* menu, const char* name, const QString& text);
};
