// The main window as a user meets it: its layout, keys, menu bar and the Locate flows.
#include "App.h"
#include "AppMenuBar.h"
#include "AppPaths.h"
#include "Centring.h"
#include "MainWindow.h"
#include "ResultsDatabase.h"
#include "ScriptedDialogs.h"
#include "TempFolder.h"
#include "UrlCatcher.h"
#include "WindowChecks.h"
#include "varenta_config.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>

// Each test gets a fresh application folder with an empty results database in it, scripted dialogs
// and the main window, shown and exposed. cleanup tears these down in the reverse order, so no
// test sees another test's window or files.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Owns the temporary folder that the application uses as its home for one test. It is reset
    // only after the application folder has been cleared, so the path is never left pointing at a
    // removed folder.
    std::unique_ptr<TempFolder> appFolder_;
    // Holds the scripted dialog answers. It is reset only after the window is deleted, so the
    // window never outlives the dialogs it was given.
    std::unique_ptr<ScopedDialogs> dialogs_;
    // A QPointer reads null once the window is destroyed, whether by cleanup or by the window
    // closing itself. closeKeys depends on that to tell whether a key ended the window.
    QPointer<MainWindow> window_;

    // Helpers stay out of the slots below: Qt Test runs every private slot as a test of its own.
    MainWindow* Open()
    {
        // Instance hands back the program's single main window; onlyOneMainWindow checks that a
        // second call gives the same object.
        window_ = MainWindow::Instance();
        window_->show();
        return window_;
    }

    // The design widths: 30, 65 and 55, and the rest of the list's width shared by Name and Path.
    void CompareWithDesignWidths()
    {
        // Column 0 (the check box), column 2 (Count) and column 4 (Type) are fixed at 30 + 65 + 55
        // = 150 pixels. For example, a viewport 750 wide leaves 600 pixels, so Name and Path get
        // 300 each. An odd remainder sets them one pixel apart, which the last check allows.
        QHeaderView* header = window_->resultsList->horizontalHeader();
        QCOMPARE(header->sectionSize(0), 30);
        QCOMPARE(header->sectionSize(2), 65);
        QCOMPARE(header->sectionSize(4), 55);
        QCOMPARE(header->sectionSize(1) + header->sectionSize(3), window_->resultsList->viewport()->width() - 150);
        QVERIFY(qAbs(header->sectionSize(1) - header->sectionSize(3)) <= 1);
    }

    // Drags the right edge of a column's heading with the mouse.
    void DragColumnEdge(int column, int by)
    {
        QHeaderView* header = window_->resultsList->horizontalHeader();
        // The press lands on the column's last pixel, where the header offers its resize grip.
        // sectionViewportPosition allows for any horizontal scroll.
        const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
        const int y = header->height() / 2;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        // The halfway move makes the drag arrive as two motion events, as a real mouse does.
        QTest::mouseMove(header->viewport(), QPoint(edge + by / 2, y));
        QTest::mouseMove(header->viewport(), QPoint(edge + by, y));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + by, y));
    }

private slots:
    void init()
    {
        appFolder_ = std::make_unique<TempFolder>();
        // Points the application at the temporary folder before the database is created and the
        // window opens, so both use it.
        AppPaths::SetApplicationFolder(appFolder_->Path());
        ResultsDatabase::CreateIfMissing(ResultsDatabase::ResultsFile());
        dialogs_ = std::make_unique<ScopedDialogs>();
        Open();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }

    void cleanup()
    {
        // The delete goes through data() because a QPointer does not own the window. If a test has
        // already destroyed the window, data() is null and the delete does nothing.
        delete window_.data();
        dialogs_.reset();
        // The application folder is cleared before the temporary folder is removed.
        AppPaths::SetApplicationFolder({});
        appFolder_.reset();
    }

    void opensCentredWithTitleAndEmptyControls()
    {
        QCOMPARE(window_->windowTitle(), MainWindow::StartTitle());
        QVERIFY(window_->windowTitle().startsWith(QStringLiteral("Varenta - ")));
        // The client area keeps the designed 774 x 670. The window's top-left corner must equal
        // the one CentredTopLeft computes for the main screen and the window's size.
        QCOMPARE(window_->centralWidget()->size(), QSize(774, 670));
        QCOMPARE(window_->geometry().topLeft(), CentredTopLeft(MainScreenSize(), window_->size()));
        // No scan has run, so the list is empty and the read-only address field shows nothing.
        QCOMPARE(window_->Model()->ListCount(), 0);
        QCOMPARE(window_->addressField->text(), QString());
        QVERIFY(window_->addressField->isReadOnly());
        QCOMPARE(window_->countText->text(), QString());
        // Before any scan the filter menu holds no items at all, not even All.
        QCOMPARE(window_->filterMenu->count(), 0);
        QVERIFY(!window_->includeSubfolders->isChecked());
        QCOMPARE(window_->addressLabel->text(), QStringLiteral("Address:"));
        QCOMPARE(window_->filterLabel->text(), QStringLiteral("Filter:"));
        QCOMPARE(window_->locateButton->text(), QStringLiteral("Locate"));
        QCOMPARE(window_->includeSubfolders->text(), QStringLiteral("Include Subfolders"));
    }

    void listHasItsColumns()
    {
        QHeaderView* header = window_->resultsList->horizontalHeader();
        const QStringList headings = {" ", "Name", "Count", "Path", "Type"};
        for (int column = 0; column < headings.size(); ++column)
            QCOMPARE(window_->Model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), headings[column]);
        QVERIFY(header->isVisible());
        CompareWithDesignWidths();
    }

    // Gives one row per column index, 0 to 4, so each of the five headings is dragged in a test
    // run of its own.
    void everyColumnEdgeCanBeDragged_data()
    {
        QTest::addColumn<int>("column");
        for (int column = 0; column < 5; ++column)
            QTest::addRow("column %d", column) << column;
    }

    void everyColumnEdgeCanBeDragged()
    {
        QFETCH(int, column);
        QHeaderView* header = window_->resultsList->horizontalHeader();
        const int before = header->sectionSize(column);
        DragColumnEdge(column, 40);
        // Each column, the fixed ones included, must widen by exactly the 40 pixels it was
        // dragged.
        QCOMPARE(header->sectionSize(column), before + 40);
    }

    void widerColumnsScrollAndTheDesignReturnsWhenTheWindowGrows()
    {
        QScrollBar* scrollBar = window_->resultsList->horizontalScrollBar();
        // At the design widths the columns fit the viewport exactly, so the scroll bar has no
        // range.
        QCOMPARE(scrollBar->maximum(), 0);
        DragColumnEdge(1, 300);  // Name, wider than the list can show beside Path
        // QTRY is used because the header and scroll bar update through the event loop after the
        // drag.
        QTRY_VERIFY(scrollBar->maximum() > 0);
        QTRY_VERIFY(scrollBar->isVisible());
        // A narrower viewport (a vertical scroll bar arriving, say) keeps what the user chose.
        window_->Model()->AppendRows(ResultRows(200, ResultRow{"a.tif", "1", "/x", "tif"}));
        QTRY_VERIFY(window_->resultsList->verticalScrollBar()->isVisible());
        QVERIFY(scrollBar->maximum() > 0);

        // The list stretches with the window: its designed width of 754 becomes 854.
        window_->resize(window_->size() + QSize(100, 0));
        QTRY_COMPARE(window_->resultsList->width(), 854);
        // Growing the window lays the design widths out again over the new viewport and gives up
        // the user's wider Name column, so the scroll range returns to zero.
        CompareWithDesignWidths();
        QTRY_COMPARE(scrollBar->maximum(), 0);
    }

    // Each row gives a control's designed geometry and its geometry after the window grows by 100
    // x 50. A control anchored right moves 100 to the right, and one anchored to the bottom moves
    // 50 down. For example, Locate goes from (686, 6) to (786, 6), and the count text from (624,
    // 643) to (724, 693).
    void controlsFollowTheirEdges_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("designed");
        QTest::addColumn<QRect>("grown");  // after the window grows by 100 x 50
        QTest::newRow("list stretches both ways") << "resultsList" << QRect(7, 38, 754, 601) << QRect(7, 38, 854, 651);
        QTest::newRow("address label stays") << "addressLabel" << QRect(9, 8, 56, 20) << QRect(9, 8, 56, 20);
        QTest::newRow("address field widens") << "addressField" << QRect(72, 7, 438, 22) << QRect(72, 7, 538, 22);
        QTest::newRow("Locate stays top right") << "locateButton" << QRect(686, 6, 80, 20) << QRect(786, 6, 80, 20);
        QTest::newRow("count text bottom right") << "countText" << QRect(624, 643, 132, 20) << QRect(724, 693, 132, 20);
        QTest::newRow("check box bottom left") << "includeSubfolders" << QRect(10, 645, 147, 20) << QRect(10, 695, 147, 20);
        QTest::newRow("filter menu top right") << "filterMenu" << QRect(560, 7, 114, 20) << QRect(660, 7, 114, 20);
        QTest::newRow("filter label top right") << "filterLabel" << QRect(515, 7, 40, 20) << QRect(615, 7, 40, 20);
    }

    void controlsFollowTheirEdges()
    {
        QFETCH(QString, control);
        QFETCH(QRect, designed);
        QFETCH(QRect, grown);
        // The lookup is by object name, so each control's objectName must equal the member name
        // used in the rows.
        auto* widget = window_->findChild<QWidget*>(control);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), designed);
        window_->resize(window_->size() + QSize(100, 50));
        QTRY_COMPARE(widget->geometry(), grown);
    }

    void cannotShrinkBelowItsDesign()
    {
        // The request for 300 x 200 is refused; the minimum width is at least the design width of
        // 774.
        window_->resize(300, 200);
        QTRY_COMPARE(window_->centralWidget()->size(), QSize(774, 670));
        QVERIFY(window_->minimumWidth() >= 774);
    }

    void closeKeys_data()
    {
        // AddCloseKeyRows supplies the key, modifiers and closes columns. Alt+W is added as a key
        // that must leave the window open.
        AddCloseKeyRows();
        QTest::newRow("Alt+W") << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    }

    void closeKeys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, closes);
        // The key reaches the window whichever control has the focus, the list's type-ahead included.
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_));
        window_->resultsList->setFocus();
        int status = -1;
        // The key click and the watchdog are queued so that they run inside the event loop started
        // below. exec returns only when the application quits or the watchdog fires.
        QTimer::singleShot(0, [&] { QTest::keyClick(window_->resultsList, Qt::Key(key), modifiers); });
        // The watchdog ends the loop with 99. For a key that must do nothing it fires after 300
        // ms; for a key that must close it is a safety net after 5 s.
        QTimer::singleShot(closes ? 5000 : 300, [] { QCoreApplication::exit(99); });
        status = QCoreApplication::exec();
        QCOMPARE(status == 0, closes);  // 0: the application was told to quit
        // window_ reads null if closing destroyed the window.
        QCOMPARE(window_.isNull() || !window_->isVisible(), closes);
        // A window that survives still reports q as unhandled, returning false.
        if (window_)
            QVERIFY(!window_->onKeyDown(QStringLiteral("q")));
    }

    void keyDownReturnsFalse()
    {
        QVERIFY(!window_->onKeyDown(QStringLiteral("w")));
        QVERIFY(!window_->onKeyDown(QStringLiteral("x")));
    }

    void menuBarHasItsItems()
    {
        auto* bar = qobject_cast<AppMenuBar*>(window_->menuBar());
        QVERIFY(bar);
        QCOMPARE(bar, AppMenuBar::Instance());
        const QList<QAction*> menus = bar->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
        QCOMPARE(menus[1]->text(), QStringLiteral("Help"));
        QStringList file;
        for (QAction* item : menus[0]->menu()->actions())
            file.append(item->text());
        // The & marks the File menu's mnemonic letter and Quit's; Export has none.
        QCOMPARE(file, QStringList({"Export", "&Quit"}));
        QStringList help;
        for (QAction* item : menus[1]->menu()->actions())
            help.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        QCOMPARE(help, QStringList({"Support", "Visit Website", "-", "About"}));
        QCOMPARE(window_->FileQuit()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QCOMPARE(window_->FileMenu(), menus[0]);
        QCOMPARE(window_->HelpMenu(), menus[1]);
        QVERIFY(window_->HelpSeparator()->isSeparator());
        QCOMPARE(window_->HelpAbout()->text(), QStringLiteral("About"));
    }

    // UrlCatcher collects the URLs that would be opened. All three handlers report true, but only
    // Visit Website adds a URL: exactly the website address, once.
    void menuHandlersReturnTrue()
    {
        UrlCatcher catcher;
        QVERIFY(window_->onHelpAbout());
        QVERIFY(window_->onHelpSupport());
        QVERIFY(window_->onHelpVisitWebsite());
        QCOMPARE(catcher.opened, QList<QUrl>({QUrl(QStringLiteral(VARENTA_WEBSITE_URL))}));
    }

    void visitWebsiteItemOpensTheSite()
    {
        UrlCatcher catcher;
        window_->HelpVisitWebsite()->trigger();
        QCOMPARE(catcher.opened, QList<QUrl>({QUrl(QStringLiteral(VARENTA_WEBSITE_URL))}));
    }

    void controlQQuits()
    {
        // Ctrl+Q is sent to the window from inside the event loop. exec returns 0 when the
        // application is told to quit, and 99 if the 5 s watchdog fires first.
        QTimer::singleShot(0, [&] { QTest::keyClick(window_, Qt::Key_Q, Qt::ControlModifier); });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    void closingTheWindowQuits()
    {
        // Closing the main window must end the application with status 0.
        QTimer::singleShot(0, [&] { window_->close(); });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    void onlyOneMainWindow()
    {
        QCOMPARE(MainWindow::Instance(), window_.data());
    }
};

int main(int argc, char** argv)
{
    // The offscreen platform is set before App is constructed, because the Qt platform plugin is
    // chosen when the GUI application starts. The tests therefore need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    MainWindowTest test;
    // qExec runs every private slot as a test, with init before each one and cleanup after it.
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
