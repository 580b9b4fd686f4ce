/*
 * Holds one pixmap and paints it at the origin at its own size; setting a new one schedules a
 * repaint.
 */
#include "Canvas.h"

#include <QPainter>

Canvas::Canvas(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::SetBackdrop(const QPixmap& picture)
{
    backdrop_ = picture;
    update();
}

void Canvas::paintEvent(QPaintEvent*)
{
    // A null backdrop paints nothing.
    if (backdrop_.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, backdrop_);
}
