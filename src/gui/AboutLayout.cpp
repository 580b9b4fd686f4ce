/*
 * Builds the About window's controls at fixed places inside a design of kSize and returns pointers
 * to them. Each label gets the same setup: plain text, centred, unwrapped, with a 13-pixel font.
 * After that, single labels get bold, underlining or blue text. Each canvas loads its picture as
 * it is created.
 */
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
    // Plain text keeps the label from reading its text as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setWordWrap(false);
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    // With no edges, AnchoredLayout::Place returns the design rectangle unchanged, so the control
    // keeps its place at any window size.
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
    // Built with the window as parent, the layout becomes that window's layout and is owned by it.
    auto* layout = new AnchoredLayout(kSize, window);
    AboutControls c;

    c.buildDateText = AddLabel(layout, window, "buildDateText", {9, 194, 287, 20}, QStringLiteral("Build Date"));
    c.productNameText =
        AddLabel(layout, window, "productNameText", {9, 116, 287, 20}, QStringLiteral("App Name goes here"));
    // Starts from the label's own font, so the bold text keeps the 13-pixel size that AddLabel
    // set.
    QFont bold = c.productNameText->font();
    bold.setBold(true);
    c.productNameText->setFont(bold);
    c.versionText =
        AddLabel(layout, window, "versionText", {9, 167, 287, 20}, QStringLiteral("Version info goes here"));
    c.rightsNotice = AddLabel(layout, window, "rightsNotice", {9, 226, 287, 20}, AboutTexts::RightsNotice());
    c.websiteAddress = AddLabel(layout, window, "websiteAddress", {9, 258, 287, 20}, AboutTexts::WebsiteAddress());
    QFont underlined = c.websiteAddress->font();
    underlined.setUnderline(true);
    c.websiteAddress->setFont(underlined);
    QPalette blue = c.websiteAddress->palette();
    // WindowText is the palette role that a QLabel draws its text with.
    blue.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    c.websiteAddress->setPalette(blue);
    // The pointing-hand cursor marks the two labels whose clicks About's event filter turns into
    // opened addresses.
    for (QLabel* link : {c.rightsNotice, c.websiteAddress})
        link->setCursor(Qt::PointingHandCursor);

    c.numbersPicture = AddCanvas(layout, window, "numbersPicture", {189, 9, 100, 95}, Pictures::numbers);
    c.toooPicture = AddCanvas(layout, window, "toooPicture", {139, 47, 25, 27}, Pictures::tooo);
    c.file128Picture = AddCanvas(layout, window, "file128Picture", {15, 10, 94, 93}, Pictures::file128);

    // The window's fixed size equals the layout's minimum and hint, so it cannot be resized.
    window->setFixedSize(kSize);
    return c;
}

}  // namespace AboutLayout
