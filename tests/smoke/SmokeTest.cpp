// Starts the real program the way main() does, offscreen: its main window must come up with its
// title, and the program must end cleanly when told to quit.
#include "App.h"
#include "AppPaths.h"
#include "MainWindow.h"
#include "RunApplication.h"
#include "SystemInformation.h"
#include "UpdateCheck.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir appFolder;
    AppPaths::SetApplicationFolder(appFolder.path());
    // The start-up update check goes to loopback, where nothing listens on this port.
    UpdateUtilities::SetUpdateHost(QStringLiteral("127.0.0.1:1"));
    QString seenTitle;
    bool seenWindow = false;
    const int status = RunApplication(argc, argv, [&](App&) {
        QTimer::singleShot(100, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* window = qobject_cast<MainWindow*>(widget); window && window->isVisible()) {
                    seenWindow = true;
                    seenTitle = window->windowTitle();
                }
            }
            QCoreApplication::quit();
        });
        QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
    });
    const QString expected = QStringLiteral("Varenta - ") + SystemInformation::OSName();
    const bool databaseMade = QFileInfo::exists(appFolder.filePath(QStringLiteral("varnta")));
    std::printf("status %d, window %d, title \"%s\", database %d\n", status, seenWindow, qPrintable(seenTitle),
                databaseMade);
    return status == 0 && seenWindow && seenTitle == expected && databaseMade ? 0 : 1;
}
