#pragma once
// Places child widgets by their design position and the edges they are anchored to: an edge
// anchored on the near side keeps its distance to that side, one anchored on the far side keeps
// its distance to the far side, and a widget anchored on both sides stretches with its parent.
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

class AnchorLayout {
public:
    explicit AnchorLayout(QSize designSize) : design_(designSize) {}

    // `rect` is the widget's place at the design size; the widget is put there at once.
    void add(QWidget* widget, QRect rect, Qt::Edges anchors);
    // Moves every widget for a parent of size `now`.
    void apply(QSize now) const;

private:
    struct Item {
        QWidget* widget;
        QRect rect;
        Qt::Edges anchors;
    };
    QSize design_;
    std::vector<Item> items_;
};
