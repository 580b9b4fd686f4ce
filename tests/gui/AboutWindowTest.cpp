// The About window as a user meets it through Help > About: its design, texts, pictures, keys,
// links, the one open instance, and what missing pictures lead to.
#include "About.h"
#include "AboutTexts.h"
#include "App.h"
#include "Canvas.h"
#include "Centring.h"
#include "MainWindow.h"
#include "Pictures.h"
#include "QueuedInput.h"
#include "ScriptedDialogs.h"
#include "SystemInformation.h"
#include "UrlCatcher.h"
#include "WindowChecks.h"
#include "varenta_config.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

// A Qt Test object: QTest runs its private slots, with init before and cleanup after each test
// slot and each data row, and initTestCase once before them all.
class AboutWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void isBuiltAsDesigned_data();
    void isBuiltAsDesigned();
    void openEventSetsTitleAndTexts();
    void picturesAreReadOnce();
    void masksShowTheWindowThrough();
    void missingPictures_data();
    void missingPictures();
    void closeKeys_data();
    void closeKeys();
    void linksOpenTheWebSite();
    void aSecondAboutBringsTheSameWindow();
    void aboutAfterCloseBuildsANewCentredWindow();
    void centresOnAMainScreenAwayFromTheOrigin();

private:
    // Returns null both when the action opened no visible About and when more than one is visible,
    // so a test's QVERIFY(window) fails in either case.
    static About* ChooseAbout();
    // Puts a resource file over this table in place of the compiled one; returns it, to count reads.
    static ResourceFork* Install(ResourceFork::Table table);
};

// The About windows in these tests are opened through this main window's Help > About action, so
// it is shown once before any test.
void AboutWindowTest::initTestCase()
{
    MainWindow::Instance()->show();
}

// Each test starts from a released Pictures and the compiled resources, so a table installed by an
// earlier test does not reach this one.
void AboutWindowTest::init()
{
    Pictures::Release();
    Pictures::UseCompiledResources();
}

void AboutWindowTest::cleanup()
{
    // Closing alone leaves any deleteLater pending; delivering the deferred deletes here destroys
    // the closed windows before the next test looks for About windows.
    for (About* window : VisibleWindows<About>())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Pictures::Release();
    Pictures::UseCompiledResources();
}

About* AboutWindowTest::ChooseAbout()
{
    MainWindow::Instance()->HelpAbout()->trigger();
    const QList<About*> windows = VisibleWindows<About>();
    return windows.size() == 1 ? windows.front() : nullptr;
}

ResourceFork* AboutWindowTest::Install(ResourceFork::Table table)
{
    // The unique_ptr hands the fork to Pictures; the raw pointer returned is kept only to read its
    // Reads() count.
    auto fork = std::make_unique<ResourceFork>(std::move(table));
    ResourceFork* installed = fork.get();
    Pictures::SetApplicationResourceFork(std::move(fork));
    return installed;
}

void AboutWindowTest::isBuiltAsDesigned_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("place");
    // Picture rows have empty text: they are not labels, and are checked for their backdrop
    // instead.
    QTest::addColumn<QString>("text");  // of a label, once the window is open

    QTest::newRow("build date") << "buildDateText" << QRect(9, 194, 287, 20) << "Build Date: 2008-06-24";
    QTest::newRow("product name") << "productNameText" << QRect(9, 116, 287, 20) << "Varenta";
    QTest::newRow("version") << "versionText" << QRect(9, 167, 287, 20)
                             << QStringLiteral("Version: %1.%2.%3")
                                    .arg(VARENTA_VERSION_MAJOR).arg(VARENTA_VERSION_MINOR).arg(VARENTA_VERSION_BUG);
    QTest::newRow("rights notice") << "rightsNotice" << QRect(9, 226, 287, 20) << "Copyright (C) Varenta";
    QTest::newRow("web address") << "websiteAddress" << QRect(9, 258, 287, 20) << VARENTA_WEBSITE_URL;
    // A canvas's backdrop must be exactly the size of its place, for example 100 by 95 for
    // numbersPicture.
    QTest::newRow("numbers") << "numbersPicture" << QRect(189, 9, 100, 95) << "";
    QTest::newRow("tooo") << "toooPicture" << QRect(139, 47, 25, 27) << "";
    QTest::newRow("file128") << "file128Picture" << QRect(15, 10, 94, 93) << "";
}

void AboutWindowTest::isBuiltAsDesigned()
{
    QFETCH(QString, control);
    QFETCH(QRect, place);
    QFETCH(QString, text);

    About* window = ChooseAbout();
    QVERIFY(window);
    // Size, minimum and maximum are all 305 by 288, so the window cannot be resized.
    QCOMPARE(window->size(), QSize(305, 288));
    QCOMPARE(window->minimumSize(), QSize(305, 288));
    QCOMPARE(window->maximumSize(), QSize(305, 288));
    QVERIFY(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!window->isModal());

    auto* widget = window->findChild<QWidget*>(control);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), place);
    // Any control that is not a QLabel must be a Canvas, or the QVERIFY below fails.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(label->text(), text);
        // Only the product name is bold; only the web address is underlined and blue (0, 0, 255),
        // and every other label is black.
        QCOMPARE(label->font().bold(), control == QStringLiteral("productNameText"));
        QCOMPARE(label->font().underline(), control == QStringLiteral("websiteAddress"));
        const QColor colour = control == QStringLiteral("websiteAddress") ? QColor(0x00, 0x00, 0xFF) : QColor(Qt::black);
        QCOMPARE(label->palette().color(QPalette::WindowText), colour);
    } else {
        auto* canvas = qobject_cast<Canvas*>(widget);
        QVERIFY(canvas);
        QVERIFY(!canvas->Backdrop().isNull());
        QCOMPARE(canvas->Backdrop().size(), place.size());
        QCOMPARE(canvas->focusPolicy(), Qt::NoFocus);
    }
}

void AboutWindowTest::openEventSetsTitleAndTexts()
{
    // Built but not yet open, the window holds its design texts.
    {
        // Built directly rather than through the menu, so it gets no open event; it is destroyed
        // at the end of this block.
        About unopened;
        QCOMPARE(unopened.windowTitle(), QString());
        QCOMPARE(unopened.productNameText->text(), QStringLiteral("App Name goes here"));
        QCOMPARE(unopened.versionText->text(), QStringLiteral("Version info goes here"));
        QCOMPARE(unopened.buildDateText->text(), QStringLiteral("Build Date"));
    }
    About* window = ChooseAbout();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("About: Varenta - ") + SystemInformation::OSName());
    QCOMPARE(window->productNameText->text(), QStringLiteral("Varenta"));
    QCOMPARE(window->versionText->text(), QStringLiteral("Version: ") + QCoreApplication::applicationVersion());
    QCOMPARE(window->buildDateText->text(), QStringLiteral("Build Date: 2008-06-24"));
    // The window opened through the menu is centred on the main screen.
    QCOMPARE(window->geometry().topLeft(), CentredTopLeft(MainScreenSize(), window->size()));
}

void AboutWindowTest::picturesAreReadOnce()
{
    // The full table is installed so that the read count starts from this test's fork.
    ResourceFork* fork = Install(Pictures::ResourceTable());
    QPointer<About> first = ChooseAbout();
    QVERIFY(first);
    // The first open reads six times; after that window is destroyed, a second open reads nothing
    // more, so the pictures are reused.
    QCOMPARE(fork->Reads(), 6);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A null QPointer proves the first window was deleted, so the second is a new window and not
    // the same one shown again.
    QVERIFY(first.isNull());

    About* second = ChooseAbout();
    QVERIFY(second);
    QCOMPARE(fork->Reads(), 6);
    for (Canvas* canvas : {second->numbersPicture, second->toooPicture, second->file128Picture}) {
        QVERIFY(!canvas->Backdrop().isNull());
        QVERIFY(canvas->Backdrop().hasAlpha());
    }
}

void AboutWindowTest::masksShowTheWindowThrough()
{
    About* window = ChooseAbout();
    QVERIFY(window);
    // grab() renders the window as shown, so the masked canvas can be compared pixel by pixel with
    // the window's background.
    const QImage shown = window->grab().toImage();
    const QColor background = window->palette().color(QPalette::Window);
    // The badge of `numbers` is round: its canvas's corner shows the window, its left middle the badge.
    const QPoint corner = window->numbersPicture->geometry().topLeft();
    QCOMPARE(shown.pixelColor(corner).rgb(), background.rgb());
    // The point (10, 47) lies at the canvas's left edge, half-way down its 95 pixels. It must
    // match the picture's own pixel there and differ from the background, so the check cannot pass
    // on background alone.
    const QPoint badge = corner + QPoint(10, 47);
    QCOMPARE(shown.pixelColor(badge).rgb(), Pictures::numbers().toImage().pixelColor(10, 47).rgb());
    QVERIFY(shown.pixelColor(badge).rgb() != background.rgb());
}

void AboutWindowTest::missingPictures_data()
{
    QTest::addColumn<bool>("hasResourceFile");
    QTest::addColumn<QList<int>>("missing");  // resource ids left out of the table
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("numbers");  // what numbersPicture shows: 0 nothing, 1 opaque picture, 2 masked picture

    QTest::newRow("no resource file: About ends silently") << false << QList<int>{} << false << 0;
    QTest::newRow("picture missing, its mask there: About ends silently")
        << true << QList<int>{Pictures::kNumbersId} << false << 0;
    QTest::newRow("mask missing: the picture shows opaque") << true << QList<int>{Pictures::kNumbersMaskId} << true << 1;
    QTest::newRow("both missing: an empty canvas")
        << true << QList<int>{Pictures::kNumbersId, Pictures::kNumbersMaskId} << true << 0;
}

void AboutWindowTest::missingPictures()
{
    QFETCH(bool, hasResourceFile);
    QFETCH(QList<int>, missing);
    QFETCH(bool, opens);
    QFETCH(int, numbers);

    ResourceFork::Table table = Pictures::ResourceTable();
    for (int id : missing)
        table.erase(id);
    Install(table);
    // Installing null after the table leaves no resource file at all.
    if (!hasResourceFile)
        Pictures::SetApplicationResourceFork(nullptr);

    // Chosen as the menu delivers it, so that a failure meets the failure policy.
    ScopedDialogs dialogs;
    bool chosen = false;
    // The trigger is queued so it runs from the event loop, where an exception it throws meets the
    // failure policy. The chosen flag lets QTRY_VERIFY wait until the trigger has run.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            chosen = true;
            MainWindow::Instance()->HelpAbout()->trigger();
        },
        Qt::QueuedConnection);
    QTRY_VERIFY(chosen);
    // A window deleted during the failed open is destroyed here, before the visible windows are
    // counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Whatever happened, no message was shown and the application is not ending.
    QVERIFY(dialogs->messages.isEmpty());
    QVERIFY(!App::Instance()->IsEnding());
    const QList<About*> windows = VisibleWindows<About>();
    QCOMPARE(windows.size(), opens ? 1 : 0);
    if (opens) {
        const QPixmap shown = windows.front()->numbersPicture->Backdrop();
        QCOMPARE(int(!shown.isNull()) + int(shown.hasAlpha()), numbers);
        QVERIFY(!windows.front()->toooPicture->Backdrop().isNull());
        return;
    }
    // Nothing of the failed attempt was kept: with the resources back, About works.
    Install(Pictures::ResourceTable());
    About* window = ChooseAbout();
    QVERIFY(window);
    QVERIFY(window->numbersPicture->Backdrop().hasAlpha());
}

void AboutWindowTest::closeKeys_data()
{
    // AddCloseKeyRows supplies the shared key, modifiers and closes rows; Control+E and Meta+E are
    // added as keys that must leave the window open.
    AddCloseKeyRows();
    QTest::newRow("Control+E") << int(Qt::Key_E) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("Command+E") << int(Qt::Key_E) << Qt::KeyboardModifiers(Qt::MetaModifier) << false;
}

void AboutWindowTest::closeKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, closes);

    QPointer<About> window = ChooseAbout();
    QVERIFY(window);
    QTest::keyClick(window, Qt::Key(key), modifiers);
    // A closed window may already be deleted, which leaves the QPointer null; this expression
    // treats deleted and hidden alike as closed.
    QCOMPARE(window && window->isVisible(), !closes);
}

void AboutWindowTest::linksOpenTheWebSite()
{
    UrlCatcher catcher;
    About* window = ChooseAbout();
    QVERIFY(window);
    // Clicks open URLs in click order: the site URL from the rights notice, then LinkUrl of the
    // short URL from the address, whose host must equal the site's.
    QTest::mouseClick(window->rightsNotice, Qt::LeftButton, {}, QPoint(3, 4));
    QTest::mouseClick(window->websiteAddress, Qt::LeftButton);
    QCOMPARE(catcher.opened, QList<QUrl>({QUrl(QStringLiteral(VARENTA_WEBSITE_URL)),
                                          AboutTexts::LinkUrl(QStringLiteral(VARENTA_WEBSITE_SHORT_URL))}));
    QCOMPARE(catcher.opened[1].host(), QUrl(QStringLiteral(VARENTA_WEBSITE_URL)).host());
    // Called directly with (0, 0), both click handlers return false.
    QVERIFY(!window->onRightsNoticeClick(0, 0));
    QVERIFY(!window->onWebsiteAddressClick(0, 0));
    // Other texts are no links.
    catcher.opened.clear();
    // A plain label and a picture canvas open no URL when clicked.
    QTest::mouseClick(window->productNameText, Qt::LeftButton);
    QTest::mouseClick(window->numbersPicture, Qt::LeftButton);
    QVERIFY(catcher.opened.isEmpty());
}

void AboutWindowTest::aSecondAboutBringsTheSameWindow()
{
    About* window = ChooseAbout();
    QVERIFY(window);
    // Moving the window by (37, -21) shows whether a second About re-centres it; it must stay put
    // and keep its title and texts.
    const QPoint movedTo = window->pos() + QPoint(37, -21);
    window->move(movedTo);
    const QString title = window->windowTitle();

    // onHelpAbout returns true, and the same single window stays the only visible About.
    QVERIFY(MainWindow::Instance()->onHelpAbout());
    QCOMPARE(VisibleWindows<About>(), QList<About*>({window}));
    QCOMPARE(window->pos(), movedTo);
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(window->productNameText->text(), QStringLiteral("Varenta"));
}

void AboutWindowTest::aboutAfterCloseBuildsANewCentredWindow()
{
    QPointer<About> first = ChooseAbout();
    QVERIFY(first);
    first->move(first->pos() + QPoint(50, 50));
    // Control+W closes the moved window. The About opened next is a new one, centred again despite
    // the earlier move of (50, 50).
    QTest::keyClick(first, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());

    About* second = ChooseAbout();
    QVERIFY(second);
    QCOMPARE(second->geometry().topLeft(), CentredTopLeft(MainScreenSize(), second->size()));
    QCOMPARE(second->productNameText->text(), QStringLiteral("Varenta"));
}

// A main screen that is not the leftmost of several (its top-left corner is not 0, 0): the window
// is centred on that screen, not on the area of the same size at the origin.
void AboutWindowTest::centresOnAMainScreenAwayFromTheOrigin()
{
    // The main screen is moved to (1920, 120), 1024 by 768, so the expected top-left is (1920,
    // 120) plus the centred offset within 1024 by 768.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect before = screen->geometry();
    const QRect moved(1920, 120, 1024, 768);
    MoveScreen(screen, moved);
    QCOMPARE(screen->geometry(), moved);

    About* window = ChooseAbout();
    // The position is read and the screen moved back before any check that could return early, so
    // a failure never leaves the screen moved for later tests.
    const QPoint at = window ? window->geometry().topLeft() : QPoint();
    MoveScreen(screen, before);
    QVERIFY(window);
    QCOMPARE(at, moved.topLeft() + CentredTopLeft(moved.size(), window->size()));
}

int main(int argc, char** argv)
{
    // The offscreen platform must be set before App is constructed, so the tests run without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    AboutWindowTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "AboutWindowTest.moc"
