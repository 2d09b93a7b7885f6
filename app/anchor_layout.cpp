#include "anchor_layout.h"

#include <QWidget>

#include <algorithm>

void AnchorLayout::add(QWidget* widget, QRect rect, Qt::Edges anchors)
{
    widget->setGeometry(rect);
    items_.push_back({widget, rect, anchors});
}

namespace {
// One axis: the new start and length of a span [start, start + length) designed inside `design`.
// `current` is the length the widget has now, kept unless it stretches (the level bar changes
// its own width).
void Place(int start, int length, int current, bool nearSide, bool farSide, int design, int now,
           int& outStart, int& outLength)
{
    const int grow = now - design;
    if (nearSide && farSide) {
        outStart = start;
        outLength = std::max(length + grow, 0);
    } else if (farSide) {
        outStart = start + grow;
        outLength = current;
    } else {
        outStart = start;
        outLength = current;
    }
}
} // namespace

void AnchorLayout::apply(QSize now) const
{
    for (const Item& it : items_) {
        int x, w, y, h;
        Place(it.rect.x(), it.rect.width(), it.widget->width(), it.anchors.testFlag(Qt::LeftEdge),
              it.anchors.testFlag(Qt::RightEdge), design_.width(), now.width(), x, w);
        Place(it.rect.y(), it.rect.height(), it.widget->height(), it.anchors.testFlag(Qt::TopEdge),
              it.anchors.testFlag(Qt::BottomEdge), design_.height(), now.height(), y, h);
        it.widget->setGeometry(x, y, w, h);
    }
}
