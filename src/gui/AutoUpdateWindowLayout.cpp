/*
 * Builds the update window's four controls at fixed design rectangles through AnchoredLayout. It
 * returns their pointers, which the window copies into its AutoUpdateWindowControls base, and pins
 * the window at kSize.
 */
#include "AutoUpdateWindowLayout.h"

#include "AnchoredLayout.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace AutoUpdateWindowLayout {

namespace {

// The design's text size 13 is in pixels, which keeps its three lines of detail inside their
// 61-pixel box on a screen of any density.
void SetTextSize(QWidget* control, bool bold)
{
    QFont font = control->font();
    font.setPixelSize(13);
    font.setBold(bold);
    control->setFont(font);
}

}  // namespace

AutoUpdateWindowControls Build(QWidget* window)
{
    // The layout is parented to the window, which owns it. Each Add takes the control's design
    // rectangle as x, y, width and height.
    auto* layout = new AnchoredLayout(kSize, window);
    AutoUpdateWindowControls c;

    c.messageDisplay = MakeControl<QLabel>(window, "messageDisplay");
    c.messageDisplay->setText(QStringLiteral("Update Available!"));
    c.messageDisplay->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetTextSize(c.messageDisplay, true);
    layout->Add(c.messageDisplay, {8, 8, 392, 20}, {});

    c.detailDisplay = MakeControl<QLabel>(window, "detailDisplay");
    c.detailDisplay->setText(QStringLiteral("<details>"));
    // Plain text keeps whatever Init puts here from being read as rich text.
    c.detailDisplay->setTextFormat(Qt::PlainText);
    c.detailDisplay->setWordWrap(true);
    c.detailDisplay->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextSize(c.detailDisplay, false);
    layout->Add(c.detailDisplay, {8, 34, 392, 61}, {});

    c.progressBar = MakeControl<QProgressBar>(window, "progressBar");
    // The bar works in percent; the window sets it from the download's progress.
    c.progressBar->setRange(0, 100);
    c.progressBar->setValue(0);
    // With no text shown, only the bar's length tells how far the download has come.
    c.progressBar->setTextVisible(false);
    layout->Add(c.progressBar, {9, 107, 391, 20}, {});

    c.actionButton = MakeControl<QPushButton>(window, "actionButton");
    c.actionButton->setText(QStringLiteral("Update"));
    // As the default button, Update is pressed by Enter.
    c.actionButton->setDefault(true);
    layout->Add(c.actionButton, {171, 138, 80, 20}, {});

    // A fixed size sets the minimum and maximum to the same 408 by 172, so the window cannot be
    // resized.
    window->setFixedSize(kSize);
    return c;
}

}  // namespace AutoUpdateWindowLayout
