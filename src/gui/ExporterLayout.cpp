/*
 * Builds the Export dialog's five controls at fixed design rectangles, each with an object name.
 * It returns their pointers for the dialog to copy into its ExporterControls base, and fixes the
 * window at kSize.
 */
#include "ExporterLayout.h"

#include "AnchoredLayout.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ExporterLayout {

ExporterControls Build(QWidget* window)
{
    auto* layout = new AnchoredLayout(kSize, window);
    ExporterControls c;

    c.kindLabel = MakeControl<QLabel>(window, "kindLabel");
    c.kindLabel->setText(QStringLiteral("Type:"));
    layout->Add(c.kindLabel, {21, 14, 72, 20}, {});

    // The separator field is created before its label. The setTabOrder calls below set the
    // keyboard order explicitly rather than leaving it to creation order.
    c.separatorField = MakeControl<QLineEdit>(window, "separatorField");
    layout->Add(c.separatorField, {22, 97, 127, 22}, {});

    c.separatorLabel = MakeControl<QLabel>(window, "separatorLabel");
    c.separatorLabel->setText(QStringLiteral("Separator:"));
    layout->Add(c.separatorLabel, {22, 72, 75, 20}, {});

    c.saveButton = MakeControl<QPushButton>(window, "saveButton");
    c.saveButton->setText(QStringLiteral("Save"));
    c.saveButton->setDefault(true);
    layout->Add(c.saveButton, {88, 131, 80, 20}, {});

    c.kindMenu = MakeControl<QComboBox>(window, "kindMenu");
    // The item order must match Exporter's Kind enum: the prompt at 0, then Excel Spreadsheet 1,
    // Text Document 2, Tab Delimited 3.
    c.kindMenu->addItems({QStringLiteral("Select Type"), QStringLiteral("Excel Spreadsheet"),
                          QStringLiteral("Text Document"), QStringLiteral("Tab Delimited")});
    // The menu starts on the prompt, so Save does nothing until a kind is picked.
    c.kindMenu->setCurrentIndex(0);
    layout->Add(c.kindMenu, {22, 40, 211, 20}, {});

    // Tab order as designed: separator field, Save, then the kind menu.
    QWidget::setTabOrder(c.separatorField, c.saveButton);
    QWidget::setTabOrder(c.saveButton, c.kindMenu);

    // Equal minimum and maximum sizes keep the dialog at 253 by 179.
    window->setFixedSize(kSize);
    return c;
}

}  // namespace ExporterLayout
