#include "SupportWindow.h"

#include "App.h"
#include "CloseKeys.h"
#include "DialogService.h"
#include "Keyboard.h"
#include "SupportDetails.h"
#include "SystemInformation.h"
#include "TextRules.h"
#include "Windows.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

SupportWindow::SupportWindow() : systemInformation(&ThisComputer())
{
    setObjectName(QStringLiteral("SupportWindow"));
    setWindowTitle(QStringLiteral("Support Feedback (Use all fields)"));
    // A title bar without close, minimise or maximise boxes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    static_cast<SupportWindowControls&>(*this) = SupportWindowLayout::Build(this);

    connect(sendButton, &QPushButton::clicked, this, [this] { onSend(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { onClose(); });
    connect(sendEnablingTimer, &QTimer::timeout, this, [this] { onSendEnablingTick(); });
    detailsField->installEventFilter(this);
    RouteCloseKeys(this, [this](const QString& key) { onKeyDown(key); });
    sendEnablingTimer->start();
}

void SupportWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!opened_) {
        opened_ = true;
        onOpen();
    }
}

void SupportWindow::keyPressEvent(QKeyEvent* event)
{
    onKeyDown(Keyboard::KeyText(*event));
    // The window has no cancel button: Escape does not close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool SupportWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == detailsField && event->type() == QEvent::KeyPress)
        return onDetailsKeyDown(Keyboard::KeyText(*static_cast<QKeyEvent*>(event)));
    return QDialog::eventFilter(watched, event);
}

void SupportWindow::onOpen()
{
    CentreOnMainScreen(this);
    systemDetails = BuildSupportDetails(*systemInformation, App::MajorVersion, App::MinorVersion);
}

bool SupportWindow::onKeyDown(const QString& key)
{
    if (Keyboard::IsCloseWindowKey(key))
        close();
    return false;
}

bool SupportWindow::onDetailsKeyDown(const QString& key)
{
    if (!TextEquals(key, u"v"))
        return false;
    // The Control key is only asked about when the Command key is up.
    if (!Keyboard::AsyncCommandKey() && !Keyboard::AsyncControlKey())
        return false;
    detailsField->insertPlainText(QGuiApplication::clipboard()->text());
    return true;
}

void SupportWindow::onClose()
{
    close();
}

void SupportWindow::onSendEnablingTick()
{
    // A field is read only when the ones before it are filled; blanks count as filled, and any
    // request type will do.
    sendButton->setEnabled(!emailField->text().isEmpty() && !nameField->text().isEmpty() &&
                           !detailsField->toPlainText().isEmpty());
}

SupportFields SupportWindow::Fields() const
{
    // The document's own text: toPlainText() would also turn a no-break space into a blank. Its
    // paragraph and line breaks (Return, Shift+Return) go out as LF, as they always have.
    QString details = detailsField->document()->toRawText();
    details.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    return {emailField->text(), nameField->text(), typeMenu->currentText(), details};
}

void SupportWindow::onSend()
{
    // The look-up and the transfer wait in local event loops, where this window may be closed
    // and deleted: they work on copies, and the window is not touched once it is gone.
    const QPointer<SupportWindow> self(this);
    const SupportSender checking = sender;
    const std::optional<QString> stop = checking.Check(emailField->text());
    if (!self)
        return;
    if (stop) {
        Dialogs().MessageBox(*stop);
        return;
    }
    SendRequest(QString());
}

void SupportWindow::SendRequest(const QString&)
{
    const QPointer<SupportWindow> self(this);
    const SupportSender sending = sender;
    const QString details = systemDetails;
    const SupportSender::Result result = sending.Send(Fields(), details);
    if (!result.message.isEmpty())
        Dialogs().MessageBox(result.message);
    // A request that did not go out leaves the window open with everything typed, to send again.
    if (result.sent && self)
        close();
}
