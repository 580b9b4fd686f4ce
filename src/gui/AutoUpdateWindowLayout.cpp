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
    auto* layout = new AnchoredLayout(kSize, window);
    AutoUpdateWindowControls c;

    c.MessageDisplay = MakeControl<QLabel>(window, "MessageDisplay");
    c.MessageDisplay->setText(QStringLiteral("Update Available!"));
    c.MessageDisplay->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetTextSize(c.MessageDisplay, true);
    layout->Add(c.MessageDisplay, {8, 8, 392, 20}, {});

    c.DetailDisplay = MakeControl<QLabel>(window, "DetailDisplay");
    c.DetailDisplay->setText(QStringLiteral("<details>"));
    c.DetailDisplay->setTextFormat(Qt::PlainText);
    c.DetailDisplay->setWordWrap(true);
    c.DetailDisplay->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextSize(c.DetailDisplay, false);
    layout->Add(c.DetailDisplay, {8, 34, 392, 61}, {});

    c.ProgressBar1 = MakeControl<QProgressBar>(window, "ProgressBar1");
    c.ProgressBar1->setRange(0, 100);
    c.ProgressBar1->setValue(0);
    c.ProgressBar1->setTextVisible(false);
    layout->Add(c.ProgressBar1, {9, 107, 391, 20}, {});

    c.ActionBtn = MakeControl<QPushButton>(window, "ActionBtn");
    c.ActionBtn->setText(QStringLiteral("Update"));
    c.ActionBtn->setDefault(true);
    layout->Add(c.ActionBtn, {171, 138, 80, 20}, {});

    window->setFixedSize(kSize);
    return c;
}

}  // namespace AutoUpdateWindowLayout
