/*
 * Lays out controls through a list of entries, each one a layout item with its design rectangle
 * and its locked edges. Each setGeometry call moves every item to the place that Place works out
 * for the container's current size. The size hint and the minimum size are both the design size,
 * and SetMinimumSize keeps the container from shrinking below it.
 */
#include "AnchoredLayout.h"

#include <QWidget>
#include <QWidgetItem>

AnchoredLayout::AnchoredLayout(QSize designSize, QWidget* parent) : QLayout(parent), designSize_(designSize)
{
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(QLayout::SetMinimumSize);
}

AnchoredLayout::~AnchoredLayout()
{
    // The layout deletes the items it still holds; deleting a QWidgetItem leaves its widget alone.
    // Items removed through takeAt are no longer in the list and belong to the caller.
    for (const Entry& entry : entries_)
        delete entry.item;
}

void AnchoredLayout::Add(QWidget* widget, QRect design, Edges edges)
{
    // addChildWidget makes the widget a child of the layout's parent widget.
    addChildWidget(widget);
    entries_.append({new QWidgetItem(widget), design, edges});
    // Placing the widget now puts it at its design place before the first layout pass.
    widget->setGeometry(design);
    invalidate();
}

void AnchoredLayout::addItem(QLayoutItem* item)
{
    QRect design;
    if (item->widget())
        design = item->widget()->geometry();
    // Items added through QLayout's generic path take their current geometry as their design and
    // are locked to the left and top, so they keep their place.
    entries_.append({item, design, Edge::Left | Edge::Top});
}

QLayoutItem* AnchoredLayout::itemAt(int index) const
{
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* AnchoredLayout::takeAt(int index)
{
    if (index < 0 || index >= entries_.size())
        return nullptr;
    return entries_.takeAt(index).item;
}

int AnchoredLayout::count() const
{
    return static_cast<int>(entries_.size());
}

QSize AnchoredLayout::sizeHint() const
{
    return designSize_;
}

QSize AnchoredLayout::minimumSize() const
{
    return designSize_;
}

QRect AnchoredLayout::Place(QRect design, Edges edges, QSize designSize, QSize size)
{
    // With a 305×288 design in a 405×300 container, dx is 100 and dy is 12. The rectangle
    // {9,226,287,20} locked left and right widens to 387; locked right only, its left edge moves
    // to 109; with no edges it stays unchanged.
    const int dx = size.width() - designSize.width();
    const int dy = size.height() - designSize.height();
    QRect placed = design;
    if (edges.testFlag(Edge::Right)) {
        if (edges.testFlag(Edge::Left))
            placed.setWidth(design.width() + dx);
        else
            placed.moveLeft(design.left() + dx);
    }
    if (edges.testFlag(Edge::Bottom)) {
        if (edges.testFlag(Edge::Top))
            placed.setHeight(design.height() + dy);
        else
            placed.moveTop(design.top() + dy);
    }
    return placed;
}

void AnchoredLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    for (const Entry& entry : entries_)
        entry.item->setGeometry(Place(entry.design, entry.edges, designSize_, rect.size()).translated(rect.topLeft()));
}
