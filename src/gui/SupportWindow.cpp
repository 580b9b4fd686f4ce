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

    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });
    EditField3->installEventFilter(this);
    RouteCloseKeys(this, [this](const QString& key) { Event_KeyDown(key); });
    Timer1->start();
}

void SupportWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!opened_) {
        opened_ = true;
        Event_Open();
    }
}

void SupportWindow::keyPressEvent(QKeyEvent* event)
{
    Event_KeyDown(Keyboard::KeyText(*event));
    // The window has no cancel button: Escape does not close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool SupportWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditField3 && event->type() == QEvent::KeyPress)
        return EditField3_KeyDown(Keyboard::KeyText(*static_cast<QKeyEvent*>(event)));
    return QDialog::eventFilter(watched, event);
}

void SupportWindow::Event_Open()
{
    CentreOnMainScreen(this);
    kDetails = BuildSupportDetails(*systemInformation, App::MajorVersion, App::MinorVersion);
}

bool SupportWindow::Event_KeyDown(const QString& key)
{
    if (Keyboard::IsCloseWindowKey(key))
        close();
    return false;
}

bool SupportWindow::EditField3_KeyDown(const QString& key)
{
    if (!TextEquals(key, u"v"))
        return false;
    // The Control key is only asked about when the Command key is up.
    if (!Keyboard::AsyncCommandKey() && !Keyboard::AsyncControlKey())
        return false;
    EditField3->insertPlainText(QGuiApplication::clipboard()->text());
    return true;
}

void SupportWindow::PushButton2_Action()
{
    close();
}

void SupportWindow::Timer1_Action()
{
    // A field is read only when the ones before it are filled; blanks count as filled, and any
    // request type will do.
    PushButton1->setEnabled(!EditField1->text().isEmpty() && !EditField2->text().isEmpty() &&
                            !EditField3->toPlainText().isEmpty());
}

SupportFields SupportWindow::Fields() const
{
    // The document's own text: toPlainText() would also turn a no-break space into a blank. Its
    // paragraph and line breaks (Return, Shift+Return) go out as LF, as they always have.
    QString details = EditField3->document()->toRawText();
    details.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    return {EditField1->text(), EditField2->text(), PopupMenu1->currentText(), details};
}

void SupportWindow::PushButton1_Action()
{
    // The look-up and the transfer wait in local event loops, where this window may be closed
    // and deleted: they work on copies, and the window is not touched once it is gone.
    const QPointer<SupportWindow> self(this);
    const SupportSender checking = sender;
    const std::optional<QString> stop = checking.Check(EditField1->text());
    if (!self)
        return;
    if (stop) {
        Dialogs().MessageBox(*stop);
        return;
    }
    senddata(QString());
}

void SupportWindow::senddata(const QString&)
{
    const QPointer<SupportWindow> self(this);
    const SupportSender sending = sender;
    const QString details = kDetails;
    const SupportSender::Result result = sending.Send(Fields(), details);
    if (!result.message.isEmpty())
        Dialogs().MessageBox(result.message);
    // A request that did not go out leaves the window open with everything typed, to send again.
    if (result.sent && self)
        close();
}
