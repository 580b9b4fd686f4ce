// The support window as a user meets it: its layout, the enabling rule, paste and close keys,
// the single instance, and the send flows against a look-up and a transfer of the test's own.
#include "App.h"
#include "Centring.h"
#include "FakeSystemInformation.h"
#include "LoopbackHttpServer.h"
#include "MainWindow.h"
#include "QueuedInput.h"
#include "ScriptedDialogs.h"
#include "SupportWindow.h"
#include "WindowChecks.h"
#include "Windows.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Drives the support window through its widgets and public members with Qt Test, checking its
// fixed layout, the timer-driven rule that enables "Send", paste and close keys, reuse of one
// window from the main window's Help action, and every send outcome. Open hands a not-yet-visible
// window the test's fake computer facts, and Fill sets the fields and forces one enabling tick.
// Fake swaps the sender's look-up and transfer for lambdas that record into lookedUp_ and
// requests_, while SendTo and the loopback-server tests keep the window's real transfer. cleanup
// runs after each test: it closes every visible window, flushes deferred deletes so the next Open
// builds a new window, and clears both records. main forces the offscreen platform before the App
// exists.
class SupportWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void isBuiltAsDesigned();
    void enablingRule_data();
    void enablingRule();
    void pastesClipboardTextInDetails_data();
    void pastesClipboardTextInDetails();
    void otherFieldsPasteAsUsual();
    void closeKeys_data();
    void closeKeys();
    void closeKeysInItsControlsAndEscape();
    void closeButtonCloses();
    void helpSupportBringsTheSameWindowBack();
    void reopensFreshAfterClose();
    void stopsBeforeSending_data();
    void stopsBeforeSending();
    void sentClosesTheWindow();
    void failedSendKeepsTheWindowAndItsFields();
    void sendsWhatTheFieldsHoldAtThePress();
    void sendsTheDetailsAsTyped();
    void detailsTooLongToSendStayUnsent();
    void sendsOverTheWire_data();
    void sendsOverTheWire();
    void endsWithinItsTimeLimit_data();
    void endsWithinItsTimeLimit();
    void repaintsButTakesNoInputWhileWaiting();
    void closedWhileWaiting();

private:
    // The open support window, or a new one with the test's facts about the computer, shown.
    SupportWindow* Open();
    // Fills the three text fields and lets the timer's rule enable "Send".
    static void Fill(SupportWindow* window);
    // Records look-ups and requests instead of making them.
    void Fake(SupportWindow* window, const QString& address, int status);
    // Passes the connection test and sends the request to `host`.
    static void SendTo(SupportWindow* window, const QString& host);

    // Facts handed to each new window; reopensFreshAfterClose changes the user name for one Open
    // and restores it at once, so every other test sees these values.
    FakeSystemInformation system_;
    // Hosts passed to the faked look-up, in call order.
    QStringList lookedUp_;
    // Every request the faked transfer received, in order, so tests can count sends and compare
    // targets.
    QList<HttpRequest> requests_;
};

void SupportWindowTest::initTestCase()
{
    system_.osVersion = QStringLiteral("12.4");
    // Given in bytes; isBuiltAsDesigned expects it reported as "Total RAM: 512 MB", and the
    // available RAM as "128 MB".
    system_.logicalRam = 512.0 * 1024 * 1024;
    system_.availableRam = 128.0 * 1024 * 1024;
    system_.username = QStringLiteral("jo");
    MainWindow::Instance()->show();
}

void SupportWindowTest::cleanup()
{
    // Closing alone only schedules deletion, as closeButtonCloses shows, so the flush below is
    // what removes the window before the next test.
    for (SupportWindow* window : VisibleWindows<SupportWindow>())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    lookedUp_.clear();
    requests_.clear();
}

SupportWindow* SupportWindowTest::Open()
{
    SupportWindow* window = OpenWindow<SupportWindow>();
    // Only a window that is not yet shown gets the facts pointer, so a reused open window keeps
    // the systemDetails it already built.
    if (!window->isVisible())
        window->systemInformation = &system_;
    window->show();
    return window;
}

void SupportWindowTest::Fill(SupportWindow* window)
{
    window->emailField->setText(QStringLiteral("jo@example.com"));
    window->nameField->setText(QStringLiteral("Jo"));
    window->detailsField->setPlainText(QStringLiteral("It hangs."));
    // Runs the rule at once instead of waiting up to the timer's 1000 ms interval.
    window->onSendEnablingTick();
}

void SupportWindowTest::Fake(SupportWindow* window, const QString& address, int status)
{
    // The connection test looks up this host first; stopsBeforeSending expects to find it in
    // lookedUp_.
    window->sender.connectionTestHost = QStringLiteral("well-known.test");
    // Every look-up answers the same address; an empty address is how the "host is not found" row
    // makes the connection test fail.
    window->sender.lookUp = [this, address](const QString& host) {
        lookedUp_.append(host);
        return address;
    };
    // A nonzero status gives a Completed response with that status; zero gives ConnectFailed with
    // "Connection refused". The timeout argument is ignored.
    window->sender.get = [this, status](const HttpRequest& request, std::chrono::milliseconds) {
        requests_.append(request);
        HttpResponse response;
        response.outcome = status ? HttpResponse::Outcome::Completed : HttpResponse::Outcome::ConnectFailed;
        response.status = status;
        response.error = status ? QString() : QStringLiteral("Connection refused");
        return response;
    };
}

void SupportWindowTest::SendTo(SupportWindow* window, const QString& host)
{
    // Only the look-up is replaced, so the request still goes out through the window's real
    // transfer to `host`.
    window->sender.lookUp = [](const QString&) { return QStringLiteral("127.0.0.1"); };
    window->sender.supportHost = host;
}

void SupportWindowTest::isBuiltAsDesigned()
{
    SupportWindow* window = Open();
    QCOMPARE(window->windowTitle(), QStringLiteral("Support Feedback (Use all fields)"));
    // Size, minimum and maximum are all equal, so the window cannot be resized.
    QCOMPARE(window->size(), QSize(371, 358));
    QCOMPARE(window->minimumSize(), QSize(371, 358));
    QCOMPARE(window->maximumSize(), QSize(371, 358));
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!window->isModal());
    QCOMPARE(window->geometry().topLeft(), CentredTopLeft(MainScreenSize(), window->size()));

    // Each entry names a child widget with its expected x, y, width and height and its text.
    CompareWithDesign(*window, {{"sendButton", {197, 317, 80, 20}, "Send"},
                                {"emailField", {78, 14, 273, 22}, ""},
                                {"emailLabel", {13, 16, 43, 20}, "Email:"},
                                {"typeMenu", {78, 80, 272, 20}, "N/A"},
                                {"typeLabel", {12, 80, 46, 20}, "Type:"},
                                {"detailsLabel", {12, 114, 53, 20}, "Details:"},
                                {"detailsField", {12, 138, 338, 164}, ""},
                                {"closeButton", {105, 317, 80, 20}, "Close"},
                                {"nameField", {78, 46, 273, 22}, ""},
                                {"nameLabel", {13, 48, 43, 20}, "Name:"}});

    QStringList types;
    for (int i = 0; i < window->typeMenu->count(); ++i)
        types.append(window->typeMenu->itemText(i));
    QCOMPARE(types, QStringList({"N/A", "Cosmetic Issue", "Feature Request", "Crash/Freeze", "Documentation",
                                 "Functionality", "Imports", "Website"}));
    // Index 0 is "N/A", which is also the subject type in the request sendsOverTheWire expects.
    QCOMPARE(window->typeMenu->currentIndex(), 0);
    QVERIFY(window->sendButton->isDefault());
    QVERIFY(!window->sendButton->isEnabled());
    QVERIFY(!window->closeButton->isDefault());
    QVERIFY(!window->closeButton->autoDefault());
    QCOMPARE(window->detailsField->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(window->detailsField->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // With this set, Tab moves focus out of the details instead of typing a tab character.
    QVERIFY(window->detailsField->tabChangesFocus());
    QCOMPARE(window->sendEnablingTimer->interval(), 1000);
    QVERIFY(window->sendEnablingTimer->isActive());

    // Focus follows e-mail, name, type, details, "Send", "Close".
    const QList<QWidget*> order = {window->emailField,   window->nameField,  window->typeMenu,
                                   window->detailsField, window->sendButton, window->closeButton};
    QList<QWidget*> chain;
    QWidget* widget = window->emailField;
    // One full lap of the focus chain from the e-mail field, keeping only the six listed widgets,
    // so other focusable widgets in between do not matter, only their relative order.
    do {
        if (order.contains(widget))
            chain.append(widget);
        widget = widget->nextInFocusChain();
    } while (widget != window->emailField);
    QCOMPARE(chain, order);

    // Each fact ends with a CR, not LF; the computer number stays empty, and the version comes
    // from the App constants.
    QCOMPARE(window->systemDetails, QStringLiteral("App Name:Varenta\rVersion: %1.%2\rOS Version: 12.4\r"
                                              "Total RAM: 512 MB\rAvailable RAM: 128 MB\rComputer Number: \r"
                                              "User Name: jo\r")
                                   .arg(App::MajorVersion)
                                   .arg(App::MinorVersion));
}

void SupportWindowTest::enablingRule_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("details");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("enabled");

    // The rows show the rule: "Send" is enabled only when e-mail, name and details all hold some
    // text.
    QTest::newRow("all empty") << "" << "" << "" << 0 << false;
    QTest::newRow("e-mail only") << "jo@example.com" << "" << "" << 0 << false;
    QTest::newRow("no details") << "jo@example.com" << "Jo" << "" << 0 << false;
    QTest::newRow("no e-mail") << "" << "Jo" << "It hangs." << 0 << false;
    QTest::newRow("no name, another type") << "jo@example.com" << "" << "It hangs." << 3 << false;
    QTest::newRow("all three, N/A") << "jo@example.com" << "Jo" << "It hangs." << 0 << true;
    // Whitespace alone is enough; nothing is trimmed.
    QTest::newRow("blanks count as filled") << " " << " " << "\n" << 0 << true;
    // Neither the e-mail's form nor the chosen type affects the rule; type 7 is "Website".
    QTest::newRow("an e-mail the rule does not test") << "not an address" << "Jo" << "x" << 7 << true;
}

void SupportWindowTest::enablingRule()
{
    QFETCH(QString, email);
    QFETCH(QString, name);
    QFETCH(QString, details);
    QFETCH(int, type);
    QFETCH(bool, enabled);

    SupportWindow* window = Open();
    window->emailField->setText(email);
    window->nameField->setText(name);
    window->detailsField->setPlainText(details);
    window->typeMenu->setCurrentIndex(type);
    // Only the tick applies the rule, and it writes the state whatever it was before.
    QVERIFY(!window->sendButton->isEnabled());
    // Forcing the button both off and on before each tick shows the tick writes the result instead
    // of only turning it on.
    for (const bool before : {false, true}) {
        window->sendButton->setEnabled(before);
        window->onSendEnablingTick();
        QCOMPARE(window->sendButton->isEnabled(), enabled);
    }
}

void SupportWindowTest::pastesClipboardTextInDetails_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");
    QTest::addColumn<QString>("result");

    // The field holds "one two"; the clipboard "<pasted>".
    QTest::newRow("Control+V at the insertion point") << Qt::KeyboardModifiers(Qt::ControlModifier) << 3 << 3
                                                      << "one<pasted> two";
    // Positions 4 to 7 select "two", which the paste replaces.
    QTest::newRow("Command+V over the selection") << Qt::KeyboardModifiers(Qt::MetaModifier) << 4 << 7
                                                  << "one <pasted>";
    QTest::newRow("Shift+Control+V") << (Qt::ShiftModifier | Qt::ControlModifier) << 0 << 0 << "<pasted>one two";
    QTest::newRow("v alone types v") << Qt::KeyboardModifiers() << 3 << 3 << "onev two";
    // With Alt the key is treated as typing, so "v" lands at the end, position 7.
    QTest::newRow("Alt+V types v, no paste") << Qt::KeyboardModifiers(Qt::AltModifier) << 7 << 7 << "one twov";
}

void SupportWindowTest::pastesClipboardTextInDetails()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);
    QFETCH(QString, result);

    QGuiApplication::clipboard()->setText(QStringLiteral("<pasted>"));
    SupportWindow* window = Open();
    window->detailsField->setPlainText(QStringLiteral("one two"));
    QTextCursor cursor = window->detailsField->textCursor();
    // Setting the anchor first and then moving with KeepAnchor selects from selectionStart to
    // selectionEnd.
    cursor.setPosition(selectionStart);
    cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
    window->detailsField->setTextCursor(cursor);

    QTest::keyClick(window->detailsField, Qt::Key_V, modifiers);
    QCOMPARE(window->detailsField->toPlainText(), result);
}

void SupportWindowTest::otherFieldsPasteAsUsual()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("jo@example.com"));
    SupportWindow* window = Open();
    // The e-mail field takes the usual Control+V paste, and the name field types a plain "v".
    QTest::keyClick(window->emailField, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(window->emailField->text(), QStringLiteral("jo@example.com"));
    QTest::keyClick(window->nameField, Qt::Key_V);
    QCOMPARE(window->nameField->text(), QStringLiteral("v"));
}

void SupportWindowTest::closeKeys_data()
{
    // Adds the key, modifiers and closes columns fetched in closeKeys, with their rows.
    AddCloseKeyRows();
    // Another key with Control leaves the window open.
    QTest::newRow("Control+Q") << int(Qt::Key_Q) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
}

void SupportWindowTest::closeKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, closes);

    // QPointer, because a closing window is deleted once deferred deletes run.
    QPointer<SupportWindow> window = Open();
    QTest::keyClick(window, Qt::Key(key), modifiers);
    QCOMPARE(window->isVisible(), !closes);
    // A bare "w" is not taken as a close key.
    QVERIFY(!window->onKeyDown(QStringLiteral("w")));
}

void SupportWindowTest::closeKeysInItsControlsAndEscape()
{
    // Typed in the details field, "w" is text, and Control+W still closes the window.
    QPointer<SupportWindow> typed = Open();
    // A plain "w" goes into the text and leaves the window open, while Control+W typed in the same
    // field closes it.
    QTest::keyClick(typed->detailsField, Qt::Key_W);
    QCOMPARE(typed->detailsField->toPlainText(), QStringLiteral("w"));
    QVERIFY(typed->isVisible());
    QTest::keyClick(typed->detailsField, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!typed->isVisible());
    // Removes the closed window so the Escape check below gets a new one.
    cleanup();

    // The window has no cancel button, so Escape leaves it open.
    SupportWindow* window = Open();
    QTest::keyClick(window->emailField, Qt::Key_Escape);
    QVERIFY(window->isVisible());
}

void SupportWindowTest::closeButtonCloses()
{
    QPointer<SupportWindow> window = Open();
    window->emailField->setText(QStringLiteral("jo@example.com"));
    // The click closes even though a field holds text, with no prompt.
    QTest::mouseClick(window->closeButton, Qt::LeftButton);
    QVERIFY(!window->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Null only once the deferred delete has run, which shows the window deletes itself on close.
    QVERIFY(window.isNull());
}

void SupportWindowTest::helpSupportBringsTheSameWindowBack()
{
    MainWindow* main = MainWindow::Instance();
    // Must report true and leave exactly one support window visible.
    QVERIFY(main->onHelpSupport());
    const QList<SupportWindow*> first = VisibleWindows<SupportWindow>();
    QCOMPARE(first.size(), 1);
    SupportWindow* window = first[0];
    Fill(window);
    window->typeMenu->setCurrentIndex(4);
    // Moving the window lets the next checks tell the same window from a new, centred one.
    window->move(window->pos() + QPoint(30, 20));
    const QPoint moved = window->pos();
    const QString block = window->systemDetails;

    // With the main window active again, its Help > Support action brings back this window
    // unchanged: position, facts, fields and type.
    main->activateWindow();
    main->raise();
    main->HelpSupport()->trigger();
    QCOMPARE(VisibleWindows<SupportWindow>(), first);
    QCOMPARE(window->pos(), moved);
    QCOMPARE(window->systemDetails, block);
    QCOMPARE(window->emailField->text(), QStringLiteral("jo@example.com"));
    QCOMPARE(window->nameField->text(), QStringLiteral("Jo"));
    QCOMPARE(window->detailsField->toPlainText(), QStringLiteral("It hangs."));
    QCOMPARE(window->typeMenu->currentIndex(), 4);
}

void SupportWindowTest::reopensFreshAfterClose()
{
    SupportWindow* window = Open();
    Fill(window);
    window->typeMenu->setCurrentIndex(2);
    QVERIFY(window->sendButton->isEnabled());
    // Closing and flushing deferred deletes leaves no support window at all.
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(VisibleWindows<SupportWindow>().isEmpty());

    // The new window reads the facts again.
    system_.username = QStringLiteral("someone else");
    SupportWindow* fresh = Open();
    system_.username = QStringLiteral("jo");
    QCOMPARE(VisibleWindows<SupportWindow>(), QList<SupportWindow*>({fresh}));
    QVERIFY(fresh->emailField->text().isEmpty());
    QVERIFY(fresh->nameField->text().isEmpty());
    QVERIFY(fresh->detailsField->toPlainText().isEmpty());
    QCOMPARE(fresh->typeMenu->currentText(), QStringLiteral("N/A"));
    QVERIFY(!fresh->sendButton->isEnabled());
    QVERIFY(fresh->systemDetails.endsWith(QStringLiteral("User Name: someone else\r")));
    // Centred again rather than at the old window's place.
    QCOMPARE(fresh->geometry().topLeft(), CentredTopLeft(MainScreenSize(), fresh->size()));
}

void SupportWindowTest::stopsBeforeSending_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("address");  // what the look-up answers
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("looksUp");

    // Checked before any look-up: with no "@", the message repeats the field followed by "not
    // valid email".
    QTest::newRow("no address in the e-mail field")
        << "jo at example.com" << "127.0.0.1" << "jo at example.com not valid email" << false;
    // Capitals are rejected by the same check, still before any look-up.
    QTest::newRow("an address in capitals") << "JO@EXAMPLE.COM" << "127.0.0.1" << "JO@EXAMPLE.COM not valid email"
                                            << false;
    // An empty answer from the look-up stops the send after exactly one look-up of the well-known
    // host.
    QTest::newRow("the well-known host is not found")
        << "jo@example.com" << ""
        << "No internet connection. Please establish an internet connection and resubmit the form. Thank you."
        << true;
}

void SupportWindowTest::stopsBeforeSending()
{
    QFETCH(QString, email);
    QFETCH(QString, address);
    QFETCH(QString, message);
    QFETCH(bool, looksUp);

    // Records the messages the window shows instead of showing them, in dialogs->messages.
    ScopedDialogs dialogs;
    SupportWindow* window = Open();
    Fake(window, address, 200);
    Fill(window);
    // Set after Fill's tick, so "Send" stays enabled with this e-mail.
    window->emailField->setText(email);
    QTest::mouseClick(window->sendButton, Qt::LeftButton);

    // Exactly one message, no request, and the same window still holds every field.
    QCOMPARE(dialogs->messages, QStringList({message}));
    QCOMPARE(lookedUp_, looksUp ? QStringList({"well-known.test"}) : QStringList());
    QVERIFY(requests_.isEmpty());
    QCOMPARE(VisibleWindows<SupportWindow>(), QList<SupportWindow*>({window}));
    QCOMPARE(window->emailField->text(), email);
    QCOMPARE(window->nameField->text(), QStringLiteral("Jo"));
    QCOMPARE(window->detailsField->toPlainText(), QStringLiteral("It hangs."));
}

void SupportWindowTest::sentClosesTheWindow()
{
    ScopedDialogs dialogs;
    QPointer<SupportWindow> window = Open();
    Fake(window, QStringLiteral("127.0.0.1"), 200);
    Fill(window);
    // Index 3 is "Crash/Freeze", the type text that goes into the form below.
    window->typeMenu->setCurrentIndex(3);
    QTest::mouseClick(window->sendButton, Qt::LeftButton);

    QCOMPARE(dialogs->messages, QStringList({"Support Ticket Sent!"}));
    QCOMPARE(requests_.size(), 1);
    QCOMPARE(requests_[0].host, window->sender.supportHost);
    // The expected target comes from SupportRequest with the fields in the order e-mail, name,
    // type text, details, followed by the window's systemDetails.
    QCOMPARE(requests_[0].target,
             SupportRequest::Request({}, SupportRequest::Form({QStringLiteral("jo@example.com"), QStringLiteral("Jo"),
                                                               QStringLiteral("Crash/Freeze"), QStringLiteral("It hangs.")},
                                                              window->systemDetails))
                 .target);
    // On success the window closes and, once deferred deletes run, is gone.
    QVERIFY(!window->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window.isNull());
}

void SupportWindowTest::failedSendKeepsTheWindowAndItsFields()
{
    ScopedDialogs dialogs;
    SupportWindow* window = Open();
    // 500 is a server that answers with an error status; 0 is a refused connection. The message
    // must carry the status or the error text.
    for (const int status : {500, 0}) {
        Fake(window, QStringLiteral("127.0.0.1"), status);
        Fill(window);
        window->typeMenu->setCurrentIndex(5);
        QTest::mouseClick(window->sendButton, Qt::LeftButton);

        QCOMPARE(dialogs->messages.size(), 1);
        // takeFirst empties the list, so the next round's size of 1 counts only that round's
        // message.
        const QString message = dialogs->messages.takeFirst();
        QVERIFY2(message.startsWith(QStringLiteral("The support request could not be sent.")), qPrintable(message));
        QVERIFY2(message.contains(status ? QStringLiteral("500") : QStringLiteral("Connection refused")),
                 qPrintable(message));
        QCOMPARE(VisibleWindows<SupportWindow>(), QList<SupportWindow*>({window}));
        QCOMPARE(window->emailField->text(), QStringLiteral("jo@example.com"));
        QCOMPARE(window->nameField->text(), QStringLiteral("Jo"));
        QCOMPARE(window->detailsField->toPlainText(), QStringLiteral("It hangs."));
        QCOMPARE(window->typeMenu->currentIndex(), 5);
        // "Send" stays enabled so the user can try again.
        QVERIFY(window->sendButton->isEnabled());
    }
    QCOMPARE(requests_.size(), 2);

    // Pressed again once the server takes it, the request goes and the window closes.
    QPointer<SupportWindow> guard = window;
    Fake(window, QStringLiteral("127.0.0.1"), 200);
    QTest::mouseClick(window->sendButton, Qt::LeftButton);
    QCOMPARE(dialogs->messages, QStringList({"Support Ticket Sent!"}));
    QCOMPARE(requests_.size(), 3);
    // The retry sends the same target as the first failed attempt, because the fields did not
    // change.
    QCOMPARE(requests_[2].target, requests_[0].target);
    QVERIFY(!guard->isVisible());
}

void SupportWindowTest::sendsWhatTheFieldsHoldAtThePress()
{
    // "Send" was enabled by the last tick; the name emptied since goes out empty.
    ScopedDialogs dialogs;
    SupportWindow* window = Open();
    Fake(window, QStringLiteral("127.0.0.1"), 200);
    Fill(window);
    // Cleared after the tick, so the button is still enabled; only a tick would turn it off.
    window->nameField->clear();
    QVERIFY(window->sendButton->isEnabled());
    QTest::mouseClick(window->sendButton, Qt::LeftButton);
    QCOMPARE(requests_.size(), 1);
    // The empty name is sent as it is: "name=" followed straight by "&email=".
    QVERIFY2(requests_[0].target.contains("&name=&email=jo@example.com"), requests_[0].target.constData());
}

// A no-break space goes out as its UTF-8 bytes, as in the name field; Return and Shift+Return go
// out as LF.
void SupportWindowTest::sendsTheDetailsAsTyped()
{
    ScopedDialogs dialogs;
    SupportWindow* window = Open();
    Fake(window, QStringLiteral("127.0.0.1"), 200);
    Fill(window);
    window->nameField->setText(QStringLiteral("Jo\u00a0Smith"));
    window->detailsField->clear();
    QTest::keyClicks(window->detailsField, QStringLiteral("10\u00a0MB"));
    QTest::keyClick(window->detailsField, Qt::Key_Return);
    QTest::keyClicks(window->detailsField, QStringLiteral("a"));
    QTest::keyClick(window->detailsField, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(window->detailsField, QStringLiteral("b"));
    QTest::mouseClick(window->sendButton, Qt::LeftButton);

    QCOMPARE(requests_.size(), 1);
    const QByteArray& target = requests_[0].target;
    // Traced: "10", a raw no-break space as C2 A0, "MB", Return as %0A, "a", Shift+Return as %0A,
    // "b", then two CRs as %0D%0D before the system facts start at "App+Name:".
    QVERIFY2(target.contains("&message=10\xC2\xA0MB%0Aa%0Ab%0D%0DApp+Name:"), target.constData());
    QVERIFY2(target.contains("&name=Jo\xC2\xA0Smith&"), target.constData());
}

// Details too long for one request: nothing goes out, the message says how many characters fit,
// and everything typed stays.
void SupportWindowTest::detailsTooLongToSendStayUnsent()
{
    ScopedDialogs dialogs;
    SupportWindow* window = Open();
    Fake(window, QStringLiteral("127.0.0.1"), 200);
    Fill(window);
    // "It hangs.\n" is 10 characters, so 110'000 copies make the 1100000 the message must report.
    const QString details = QStringLiteral("It hangs.\n").repeated(110'000);
    window->detailsField->setPlainText(details);
    QTest::mouseClick(window->sendButton, Qt::LeftButton);

    QCOMPARE(dialogs->messages.size(), 1);
    QVERIFY2(dialogs->messages[0].startsWith(QStringLiteral("The support request could not be sent.\n\nThe details "
                                                            "are too long to send: at most ")),
             qPrintable(dialogs->messages[0]));
    QVERIFY2(dialogs->messages[0].contains(QStringLiteral(" of their 1100000 characters fit in one request.")),
             qPrintable(dialogs->messages[0]));
    QVERIFY(requests_.isEmpty());
    QCOMPARE(VisibleWindows<SupportWindow>(), QList<SupportWindow*>({window}));
    QCOMPARE(window->emailField->text(), QStringLiteral("jo@example.com"));
    QCOMPARE(window->nameField->text(), QStringLiteral("Jo"));
    // A plain comparison, so that a failure does not print the whole megabyte of details.
    QVERIFY(window->detailsField->toPlainText() == details);
}

void SupportWindowTest::sendsOverTheWire_data()
{
    QTest::addColumn<int>("answer");  // -1: nothing listens at the port
    QTest::addColumn<bool>("endless");  // a body that never ends follows the status
    QTest::addColumn<bool>("sent");

    QTest::newRow("200") << 200 << false << true;
    QTest::newRow("500") << 500 << false << false;
    QTest::newRow("closed port") << -1 << false << false;
    // With no answer at all, the 300 ms timeout below ends the request as not sent.
    QTest::newRow("never answers") << 0 << false << false;
    // A 200 status line counts as sent even though the body never ends.
    QTest::newRow("200, then a body that never ends") << 200 << true << true;
}

void SupportWindowTest::sendsOverTheWire()
{
    using Answer = LoopbackHttpServer::Answer;
    using namespace std::chrono_literals;
    QFETCH(int, answer);
    QFETCH(bool, endless);
    QFETCH(bool, sent);

    LoopbackHttpServer server;
    // Endless sends the status followed by an endless body made of a 1 MiB block of 'x'; a
    // positive answer replies with an empty body; 0 and -1 get a server that never answers, and -1
    // is not sent to it anyway.
    server.Serve(endless      ? Answer::Endless(answer, QByteArray(1 << 20, 'x'))
                 : answer > 0 ? Answer::Reply(answer, "")
                              : Answer::NeverAnswer());
    const QString host =
        answer < 0 ? QStringLiteral("127.0.0.1:%1").arg(LoopbackHttpServer::ClosedPort()) : server.Host();

    ScopedDialogs dialogs;
    QPointer<SupportWindow> window = Open();
    // The connection test looks up this computer's own address; the request goes to the server.
    window->sender.connectionTestHost = host;
    window->sender.supportHost = host;
    // Short for the server that never answers, to keep the test quick; 10 s for every other row.
    window->sender.timeout = answer == 0 ? 300ms : 10s;
    Fill(window);
    QTest::mouseClick(window->sendButton, Qt::LeftButton);

    QCOMPARE(dialogs->messages.size(), 1);
    if (sent) {
        QCOMPARE(dialogs->messages[0], QStringLiteral("Support Ticket Sent!"));
        QVERIFY(!window->isVisible());
    } else {
        QVERIFY2(dialogs->messages[0].startsWith(QStringLiteral("The support request could not be sent.")),
                 qPrintable(dialogs->messages[0]));
        QCOMPARE(VisibleWindows<SupportWindow>(), QList<SupportWindow*>({window}));
        QCOMPARE(window->emailField->text(), QStringLiteral("jo@example.com"));
        QCOMPARE(window->nameField->text(), QStringLiteral("Jo"));
        QCOMPARE(window->detailsField->toPlainText(), QStringLiteral("It hangs."));
    }
    if (answer < 0) {
        // Nothing reached the server, so there is no request text to compare.
        QVERIFY(server.Requests().isEmpty());
        return;
    }
    // The exact bytes on the wire: an HTTP/1.0 GET with the query in the order process, subject,
    // message, appname, name, email; spaces become '+', '-', '/' and CR are percent-encoded, while
    // ':', '.' and '@' stay raw, and the Host header repeats host and port.
    const QByteArray expected =
        "GET /support.php?process=1&subject=VRNTA+Topic+%2D+N%2FA&message=It+hangs.%0D%0DApp+Name:Varenta%0D"
        "Version:+" + QByteArray::number(App::MajorVersion) + "." + QByteArray::number(App::MinorVersion) +
        "%0DOS+Version:+12.4%0DTotal+RAM:+512+MB%0DAvailable+RAM:+128+MB%0DComputer+Number:+%0DUser+Name:+jo%0D"
        "&appname=VRNTA&name=Jo&email=jo@example.com HTTP/1.0\r\n"
        "Accept: */*\r\n"
        "Accept-Language: en\r\n"
        "Host: " + host.toLatin1() + "\r\n"
        "\r\n";
    QCOMPARE(server.Requests(), QList<QByteArray>({expected}));
}

void SupportWindowTest::endsWithinItsTimeLimit_data()
{
    QTest::addColumn<QByteArray>("head");     // sent at once
    QTest::addColumn<QByteArray>("trickle");  // then a byte at a time, far slower than the limit
    QTest::addColumn<QString>("message");

    QTest::newRow("the status line trickles")
        << QByteArray() << QByteArray("HTTP/1.0 200 OK\r\n\r\n")
        << "The support request could not be sent.\n\nNo complete answer within 1 second.";
    QTest::newRow("200, then the headers trickle") << QByteArray("HTTP/1.0 200 OK\r\n")
                                                   << QByteArray("X-Slow: ").append(40, 'a') << "Support Ticket Sent!";
}

// However the server trickles, the request ends at its time limit: as sent once a 2xx status line
// has come, else with the reason; the window then takes input again.
void SupportWindowTest::endsWithinItsTimeLimit()
{
    using namespace std::chrono_literals;
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, trickle);
    QFETCH(QString, message);

    LoopbackHttpServer server;
    server.Serve(LoopbackHttpServer::Answer::Trickle(head, trickle, 150ms));
    ScopedDialogs dialogs;
    QPointer<SupportWindow> window = Open();
    Fill(window);
    SendTo(window, server.Host());
    // The limit on the whole request, which ends it however slowly bytes keep coming.
    window->sender.timeLimit = 1s;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(window->sendButton, Qt::LeftButton);

    // The limit plus 2 s of slack for setup and the message.
    QVERIFY2(clock.elapsed() < 1000 + 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(dialogs->messages, QStringList({message}));
    QCOMPARE(server.Requests().size(), 1);
    // The window pointer is null once a sent request has closed and deleted the window; it stays
    // visible only after a failure.
    QCOMPARE(window && window->isVisible(), !message.startsWith(u"Support Ticket Sent!"));
}

void SupportWindowTest::repaintsButTakesNoInputWhileWaiting()
{
    using namespace std::chrono_literals;
    LoopbackHttpServer server;
    server.Serve(LoopbackHttpServer::Answer::NeverAnswer());
    ScopedDialogs dialogs;
    SupportWindow* window = Open();
    // The window must be active for the key queued below to reach its focused details field.
    QVERIFY(QTest::qWaitForWindowActive(window));
    Fill(window);
    window->detailsField->setFocus();
    SendTo(window, server.Host());
    // The server never answers, so the transfer ends when this timeout runs out.
    window->sender.timeout = 500ms;

    // Counts the details field's paints while the request waits.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    window->detailsField->installEventFilter(&counter);
    int paintsDuringWait = -1;
    QString detailsAfterWait;
    // The window's own transfer, watched from around it.
    const SupportSender::Get transfer = window->sender.get;
    window->sender.get = [&](const HttpRequest& request, std::chrono::milliseconds timeout) {
        // A zero-delay timer can only run once the event loop runs, which happens inside the
        // transfer's wait: it queues an "x" key and asks the details field to repaint.
        QTimer::singleShot(0, window, [&] {
            QueueKeyPress(window->windowHandle(), Qt::Key_X, QStringLiteral("x"));
            window->detailsField->update();
        });
        const HttpResponse response = transfer(request, timeout);
        // Read right after the wait: a paint count above zero shows repainting went on, and
        // unchanged details show the key was not delivered during the wait.
        paintsDuringWait = counter.paints;
        detailsAfterWait = window->detailsField->toPlainText();
        return response;
    };
    // A click would take the focus away from the details field.
    window->sendButton->click();

    QVERIFY(paintsDuringWait > 0);
    QCOMPARE(detailsAfterWait, QStringLiteral("It hangs."));
    QCOMPARE(server.Requests().size(), 1);
    // The key was held back until the wait ended, not lost.
    QTRY_VERIFY(window->detailsField->toPlainText().contains(u'x'));
}

void SupportWindowTest::closedWhileWaiting()
{
    using namespace std::chrono_literals;
    LoopbackHttpServer server;
    server.Serve(LoopbackHttpServer::Answer::NeverAnswer());
    ScopedDialogs dialogs;
    QPointer<SupportWindow> window = Open();
    Fill(window);
    SendTo(window, server.Host());
    window->sender.timeout = 300ms;
    bool goneDuringWait = false;
    const SupportSender::Get transfer = window->sender.get;
    window->sender.get = [&](const HttpRequest& request, std::chrono::milliseconds timeout) {
        // Closes the window from inside the wait; reading the QPointer once the transfer returns
        // shows the window was already deleted by then.
        QTimer::singleShot(0, window, [&] { window->close(); });
        const HttpResponse response = transfer(request, timeout);
        goneDuringWait = window.isNull();
        return response;
    };
    window->sendButton->click();

    QVERIFY(goneDuringWait);
    QCOMPARE(server.Requests().size(), 1);
    // A failure message still appears once, though the window is gone.
    QCOMPARE(dialogs->messages.size(), 1);
    QVERIFY(dialogs->messages[0].startsWith(QStringLiteral("The support request could not be sent.")));
    QVERIFY(VisibleWindows<SupportWindow>().isEmpty());
}

int main(int argc, char** argv)
{
    // Set before the App is built, because the platform plugin is chosen when the application
    // object is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    SupportWindowTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "SupportWindowTest.moc"
