#include "SupportWindowLayout.h"

#include "AnchoredLayout.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace SupportWindowLayout {

namespace {

QLabel* Label(QWidget* window, AnchoredLayout* layout, const char* name, const QString& text, QRect place)
{
    auto* label = MakeControl<QLabel>(window, name);
    label->setText(text);
    layout->Add(label, place, {});
    return label;
}

}  // namespace

SupportWindowControls Build(QWidget* window)
{
    auto* layout = new AnchoredLayout(kSize, window);
    SupportWindowControls c;

    c.PushButton1 = MakeControl<QPushButton>(window, "PushButton1");
    c.PushButton1->setText(QStringLiteral("Send"));
    c.PushButton1->setDefault(true);
    c.PushButton1->setEnabled(false);
    layout->Add(c.PushButton1, {197, 317, 80, 20}, {});

    c.EditField1 = MakeControl<QLineEdit>(window, "EditField1");
    layout->Add(c.EditField1, {78, 14, 273, 22}, {});

    c.StaticText3 = Label(window, layout, "StaticText3", QStringLiteral("Email:"), {13, 16, 43, 20});

    c.PopupMenu1 = MakeControl<QComboBox>(window, "PopupMenu1");
    c.PopupMenu1->addItems({QStringLiteral("N/A"), QStringLiteral("Cosmetic Issue"), QStringLiteral("Feature Request"),
                            QStringLiteral("Crash/Freeze"), QStringLiteral("Documentation"),
                            QStringLiteral("Functionality"), QStringLiteral("Imports"), QStringLiteral("Website")});
    c.PopupMenu1->setCurrentIndex(0);
    layout->Add(c.PopupMenu1, {78, 80, 272, 20}, {});

    c.StaticText1 = Label(window, layout, "StaticText1", QStringLiteral("Type:"), {12, 80, 46, 20});
    c.StaticText4 = Label(window, layout, "StaticText4", QStringLiteral("Details:"), {12, 114, 53, 20});

    c.EditField3 = MakeControl<QPlainTextEdit>(window, "EditField3");
    c.EditField3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.EditField3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.EditField3->setTabChangesFocus(true);
    layout->Add(c.EditField3, {12, 138, 338, 164}, {});

    c.PushButton2 = MakeControl<QPushButton>(window, "PushButton2");
    c.PushButton2->setText(QStringLiteral("Close"));
    c.PushButton2->setAutoDefault(false);
    layout->Add(c.PushButton2, {105, 317, 80, 20}, {});

    c.EditField2 = MakeControl<QLineEdit>(window, "EditField2");
    layout->Add(c.EditField2, {78, 46, 273, 22}, {});

    c.StaticText6 = Label(window, layout, "StaticText6", QStringLiteral("Name:"), {13, 48, 43, 20});

    c.Timer1 = new QTimer(window);
    c.Timer1->setObjectName(QStringLiteral("Timer1"));
    c.Timer1->setInterval(1000);

    // Focus goes e-mail, name, type, details, "Send", "Close".
    QWidget::setTabOrder(c.EditField1, c.EditField2);
    QWidget::setTabOrder(c.EditField2, c.PopupMenu1);
    QWidget::setTabOrder(c.PopupMenu1, c.EditField3);
    QWidget::setTabOrder(c.EditField3, c.PushButton1);
    QWidget::setTabOrder(c.PushButton1, c.PushButton2);

    window->setFixedSize(kSize);
    return c;
}

}  // namespace SupportWindowLayout
