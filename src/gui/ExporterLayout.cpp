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

    c.StaticText1 = MakeControl<QLabel>(window, "StaticText1");
    c.StaticText1->setText(QStringLiteral("Type:"));
    layout->Add(c.StaticText1, {21, 14, 72, 20}, {});

    c.EditField1 = MakeControl<QLineEdit>(window, "EditField1");
    layout->Add(c.EditField1, {22, 97, 127, 22}, {});

    c.StaticText2 = MakeControl<QLabel>(window, "StaticText2");
    c.StaticText2->setText(QStringLiteral("Separator:"));
    layout->Add(c.StaticText2, {22, 72, 75, 20}, {});

    c.PushButton1 = MakeControl<QPushButton>(window, "PushButton1");
    c.PushButton1->setText(QStringLiteral("Save"));
    c.PushButton1->setDefault(true);
    layout->Add(c.PushButton1, {88, 131, 80, 20}, {});

    c.PopupMenu1 = MakeControl<QComboBox>(window, "PopupMenu1");
    c.PopupMenu1->addItems({QStringLiteral("Select Type"), QStringLiteral("Excel Spreadsheet"),
                            QStringLiteral("Text Document"), QStringLiteral("Tab Delimited")});
    c.PopupMenu1->setCurrentIndex(0);
    layout->Add(c.PopupMenu1, {22, 40, 211, 20}, {});

    // Tab order as designed: separator field, Save, then the kind menu.
    QWidget::setTabOrder(c.EditField1, c.PushButton1);
    QWidget::setTabOrder(c.PushButton1, c.PopupMenu1);

    window->setFixedSize(kSize);
    return c;
}

}  // namespace ExporterLayout
