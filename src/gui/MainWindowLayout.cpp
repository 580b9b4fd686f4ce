#include "MainWindowLayout.h"

#include "AnchoredLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

namespace MainWindowLayout {

std::array<int, 5> ColumnWidths(int available)
{
    std::array<int, 5> widths = kColumnWidths;
    int left = available;
    int sharing = 0;
    for (const int width : kColumnWidths) {
        if (width < 0)
            ++sharing;
        else
            left -= width;
    }
    left = std::max(left, 0);
    for (int& width : widths) {
        if (width < 0) {
            width = left / sharing;  // the last one takes what rounding leaves
            left -= width;
            --sharing;
        }
    }
    return widths;
}

MainWindowControls Build(QWidget* content)
{
    auto* layout = new AnchoredLayout(kSize, content);
    MainWindowControls c;

    c.Listbox1 = MakeControl<QTableView>(content, "Listbox1");
    c.Listbox1->setSelectionBehavior(QAbstractItemView::SelectRows);
    c.Listbox1->setSelectionMode(QAbstractItemView::SingleSelection);
    c.Listbox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.Listbox1->setShowGrid(false);
    c.Listbox1->setWordWrap(false);
    c.Listbox1->setSortingEnabled(false);
    c.Listbox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    c.Listbox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    c.Listbox1->verticalHeader()->hide();
    // Fixed row heights keep a list of a million rows cheap to lay out.
    c.Listbox1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    c.Listbox1->verticalHeader()->setDefaultSectionSize(c.Listbox1->fontMetrics().height() + 6);
    c.Listbox1->horizontalHeader()->setHighlightSections(false);
    c.Listbox1->setContextMenuPolicy(Qt::DefaultContextMenu);
    layout->Add(c.Listbox1, {7, 38, 754, 601}, Edge::Left | Edge::Top | Edge::Right | Edge::Bottom);

    c.StaticText1 = MakeControl<QLabel>(content, "StaticText1");
    c.StaticText1->setText(QStringLiteral("Address:"));
    layout->Add(c.StaticText1, {9, 8, 56, 20}, Edge::Left | Edge::Top);

    c.EditField1 = MakeControl<QLineEdit>(content, "EditField1");
    c.EditField1->setReadOnly(true);
    layout->Add(c.EditField1, {72, 7, 438, 22}, Edge::Left | Edge::Top | Edge::Right);

    c.PushButton2 = MakeControl<QPushButton>(content, "PushButton2");
    c.PushButton2->setText(QStringLiteral("Locate"));
    c.PushButton2->setAutoDefault(false);
    layout->Add(c.PushButton2, {686, 6, 80, 20}, Edge::Top | Edge::Right);

    c.StaticText2 = MakeControl<QLabel>(content, "StaticText2");
    c.StaticText2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->Add(c.StaticText2, {624, 643, 132, 20}, Edge::Right | Edge::Bottom);

    c.CheckBox4 = MakeControl<QCheckBox>(content, "CheckBox4");
    c.CheckBox4->setText(QStringLiteral("Include Subfolders"));
    c.CheckBox4->setChecked(false);
    layout->Add(c.CheckBox4, {10, 645, 147, 20}, Edge::Left | Edge::Bottom);

    c.ContextualMenu1 = MakeControl<QMenu>(content, "ContextualMenu1");

    c.PopupMenu1 = MakeControl<QComboBox>(content, "PopupMenu1");
    layout->Add(c.PopupMenu1, {560, 7, 114, 20}, Edge::Top | Edge::Right);

    c.StaticText16 = MakeControl<QLabel>(content, "StaticText16");
    c.StaticText16->setText(QStringLiteral("Filter:"));
    c.StaticText16->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->Add(c.StaticText16, {515, 7, 40, 20}, Edge::Top | Edge::Right);

    // Tab order as designed: list, address, Locate, count text, check box, filter menu.
    QWidget::setTabOrder(c.Listbox1, c.EditField1);
    QWidget::setTabOrder(c.EditField1, c.PushButton2);
    QWidget::setTabOrder(c.PushButton2, c.CheckBox4);
    QWidget::setTabOrder(c.CheckBox4, c.PopupMenu1);
    return c;
}

}  // namespace MainWindowLayout
