/*
 * Builds the main window's controls at their design places and works out the results list's column
 * widths for a given width. Build creates each control inside the content widget and hands it to
 * an anchored layout, with its design rectangle and the window edges it follows. It then returns
 * the pointers for the main window to keep. ColumnWidths keeps the fixed design widths and splits
 * what remains between the columns marked -1.
 */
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

// Works in two passes. The first subtracts every fixed width from the available width and counts
// the sharing columns. The second gives each sharing column an even share of what remains. For 755
// pixels, the fixed 30 + 65 + 55 = 150 leave 605, so Name gets 605 / 2 = 302 and Path gets the
// remaining 303.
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
    // A width too small for the fixed columns gives the sharing columns 0 rather than a negative
    // width.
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

    // Whole rows are picked one at a time and never edited in place.
    c.resultsList = MakeControl<QTableView>(content, "resultsList");
    c.resultsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    c.resultsList->setSelectionMode(QAbstractItemView::SingleSelection);
    c.resultsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.resultsList->setShowGrid(false);
    c.resultsList->setWordWrap(false);
    c.resultsList->setSortingEnabled(false);
    c.resultsList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    c.resultsList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    c.resultsList->verticalHeader()->hide();
    // Fixed row heights keep a list of a million rows cheap to lay out.
    c.resultsList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's line height plus 6 pixels of padding.
    c.resultsList->verticalHeader()->setDefaultSectionSize(c.resultsList->fontMetrics().height() + 6);
    c.resultsList->horizontalHeader()->setHighlightSections(false);
    c.resultsList->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Locked to all four edges, the list grows and shrinks with the window; every other control
    // follows only the edges named with it.
    layout->Add(c.resultsList, {7, 38, 754, 601}, Edge::Left | Edge::Top | Edge::Right | Edge::Bottom);

    c.addressLabel = MakeControl<QLabel>(content, "addressLabel");
    c.addressLabel->setText(QStringLiteral("Address:"));
    layout->Add(c.addressLabel, {9, 8, 56, 20}, Edge::Left | Edge::Top);

    c.addressField = MakeControl<QLineEdit>(content, "addressField");
    c.addressField->setReadOnly(true);
    layout->Add(c.addressField, {72, 7, 438, 22}, Edge::Left | Edge::Top | Edge::Right);

    c.locateButton = MakeControl<QPushButton>(content, "locateButton");
    c.locateButton->setText(QStringLiteral("Locate"));
    c.locateButton->setAutoDefault(false);
    layout->Add(c.locateButton, {686, 6, 80, 20}, Edge::Top | Edge::Right);

    c.countText = MakeControl<QLabel>(content, "countText");
    c.countText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->Add(c.countText, {624, 643, 132, 20}, Edge::Right | Edge::Bottom);

    c.includeSubfolders = MakeControl<QCheckBox>(content, "includeSubfolders");
    c.includeSubfolders->setText(QStringLiteral("Include Subfolders"));
    c.includeSubfolders->setChecked(false);
    layout->Add(c.includeSubfolders, {10, 645, 147, 20}, Edge::Left | Edge::Bottom);

    // The contextual menu gets no place in the layout, since it appears as a popup rather than on
    // the window's face.
    c.checkMarksMenu = MakeControl<QMenu>(content, "checkMarksMenu");

    c.filterMenu = MakeControl<QComboBox>(content, "filterMenu");
    layout->Add(c.filterMenu, {560, 7, 114, 20}, Edge::Top | Edge::Right);

    c.filterLabel = MakeControl<QLabel>(content, "filterLabel");
    c.filterLabel->setText(QStringLiteral("Filter:"));
    c.filterLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->Add(c.filterLabel, {515, 7, 40, 20}, Edge::Top | Edge::Right);

    // Tab order as designed: list, address, Locate, count text, check box, filter menu.
    QWidget::setTabOrder(c.resultsList, c.addressField);
    QWidget::setTabOrder(c.addressField, c.locateButton);
    QWidget::setTabOrder(c.locateButton, c.includeSubfolders);
    QWidget::setTabOrder(c.includeSubfolders, c.filterMenu);
    return c;
}

}  // namespace MainWindowLayout
