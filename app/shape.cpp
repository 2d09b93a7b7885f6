/*
 * Paints an opaque widget, a brush fill over its whole rectangle with a pen outline on top; each
 * setter repaints only when the colour really changes.
 */
#include "shape.h"

#include <QPainter>

TShape::TShape(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TShape::setPenColor(const QColor& c)
{
    if (c == pen_)
        return;
    pen_ = c;
    update();
}

void TShape::setBrushColor(const QColor& c)
{
    if (c == brush_)
        return;
    brush_ = c;
    update();
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), brush_);
    p.setPen(pen_);
    p.setBrush(Qt::NoBrush);
    // Shrunk by one pixel so that the right and bottom edges fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
