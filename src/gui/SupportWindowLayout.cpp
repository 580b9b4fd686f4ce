/*
 * Builds the support window's controls at fixed design places and returns them for the window to
 * keep. Every control is added with no anchored edges, and the window is fixed at its design size.
 * The Send button starts disabled. The one-second timer made here is left stopped, for the window
 * to start and use to check its fields on each tick.
 */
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

// Creates a label with its text and place; labels follow no window edge.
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

    c.sendButton = MakeControl<QPushButton>(window, "sendButton");
    c.sendButton->setText(QStringLiteral("Send"));
    c.sendButton->setDefault(true);
    // Send stays disabled until the window's timer finds the e-mail, name and details filled; as
    // the default button it then answers Return.
    c.sendButton->setEnabled(false);
    layout->Add(c.sendButton, {197, 317, 80, 20}, {});

    c.emailField = MakeControl<QLineEdit>(window, "emailField");
    layout->Add(c.emailField, {78, 14, 273, 22}, {});

    c.emailLabel = Label(window, layout, "emailLabel", QStringLiteral("Email:"), {13, 16, 43, 20});

    c.typeMenu = MakeControl<QComboBox>(window, "typeMenu");
    c.typeMenu->addItems({QStringLiteral("N/A"), QStringLiteral("Cosmetic Issue"), QStringLiteral("Feature Request"),
                          QStringLiteral("Crash/Freeze"), QStringLiteral("Documentation"),
                          QStringLiteral("Functionality"), QStringLiteral("Imports"), QStringLiteral("Website")});
    // Index 0, N/A, is the request type until the user picks another.
    c.typeMenu->setCurrentIndex(0);
    layout->Add(c.typeMenu, {78, 80, 272, 20}, {});

    c.typeLabel = Label(window, layout, "typeLabel", QStringLiteral("Type:"), {12, 80, 46, 20});
    c.detailsLabel = Label(window, layout, "detailsLabel", QStringLiteral("Details:"), {12, 114, 53, 20});

    c.detailsField = MakeControl<QPlainTextEdit>(window, "detailsField");
    c.detailsField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.detailsField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves focus on to Send instead of typing a tab character into the details.
    c.detailsField->setTabChangesFocus(true);
    layout->Add(c.detailsField, {12, 138, 338, 164}, {});

    c.closeButton = MakeControl<QPushButton>(window, "closeButton");
    c.closeButton->setText(QStringLiteral("Close"));
    c.closeButton->setAutoDefault(false);
    layout->Add(c.closeButton, {105, 317, 80, 20}, {});

    c.nameField = MakeControl<QLineEdit>(window, "nameField");
    layout->Add(c.nameField, {78, 46, 273, 22}, {});

    c.nameLabel = Label(window, layout, "nameLabel", QStringLiteral("Name:"), {13, 48, 43, 20});

    c.sendEnablingTimer = new QTimer(window);
    c.sendEnablingTimer->setObjectName(QStringLiteral("sendEnablingTimer"));
    // Ticks every 1000 ms, but only once the window starts it.
    c.sendEnablingTimer->setInterval(1000);

    // Focus goes e-mail, name, type, details, "Send", "Close".
    QWidget::setTabOrder(c.emailField, c.nameField);
    QWidget::setTabOrder(c.nameField, c.typeMenu);
    QWidget::setTabOrder(c.typeMenu, c.detailsField);
    QWidget::setTabOrder(c.detailsField, c.sendButton);
    QWidget::setTabOrder(c.sendButton, c.closeButton);

    // With the window's size fixed, no control needs to follow an edge.
    window->setFixedSize(kSize);
    return c;
}

}  // namespace SupportWindowLayout
