#include "AboutLayout.h"

#include "AboutTexts.h"
#include "AnchoredLayout.h"
#include "Canvas.h"
#include "Pictures.h"

#include <QLabel>

namespace AboutLayout {

namespace {

QLabel* AddLabel(AnchoredLayout* layout, QWidget* window, const char* name, QRect place, const QString& text)
{
    auto* label = MakeControl<QLabel>(window, name);
    label->setText(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setWordWrap(false);
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    layout->Add(label, place, {});
    return label;
}

Canvas* AddCanvas(AnchoredLayout* layout, QWidget* window, const char* name, QRect place, QPixmap (*picture)())
{
    auto* canvas = MakeControl<Canvas>(window, name);
    canvas->SetBackdrop(picture());
    layout->Add(canvas, place, {});
    return canvas;
}

}  // namespace

AboutControls Build(QWidget* window)
{
    auto* layout = new AnchoredLayout(kSize, window);
    AboutControls c;

    c.StaticText3 = AddLabel(layout, window, "StaticText3", {9, 194, 287, 20}, QStringLiteral("Build Date"));
    c.StaticText1 = AddLabel(layout, window, "StaticText1", {9, 116, 287, 20}, QStringLiteral("App Name goes here"));
    QFont bold = c.StaticText1->font();
    bold.setBold(true);
    c.StaticText1->setFont(bold);
    c.StaticText2 = AddLabel(layout, window, "StaticText2", {9, 167, 287, 20}, QStringLiteral("Version info goes here"));
    c.StaticText4 = AddLabel(layout, window, "StaticText4", {9, 226, 287, 20}, AboutTexts::RightsNotice());
    c.StaticText5 = AddLabel(layout, window, "StaticText5", {9, 258, 287, 20}, AboutTexts::WebsiteAddress());
    QFont underlined = c.StaticText5->font();
    underlined.setUnderline(true);
    c.StaticText5->setFont(underlined);
    QPalette blue = c.StaticText5->palette();
    blue.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    c.StaticText5->setPalette(blue);
    for (QLabel* link : {c.StaticText4, c.StaticText5})
        link->setCursor(Qt::PointingHandCursor);

    c.Canvas1 = AddCanvas(layout, window, "Canvas1", {189, 9, 100, 95}, Pictures::numbers);
    c.Canvas2 = AddCanvas(layout, window, "Canvas2", {139, 47, 25, 27}, Pictures::tooo);
    c.Canvas3 = AddCanvas(layout, window, "Canvas3", {15, 10, 94, 93}, Pictures::file128);

    window->setFixedSize(kSize);
    return c;
}

}  // namespace AboutLayout
