#pragma once
// Labelled spans on the X (time) axis: the keys of a timeline. Each mark tints its span across
// the plot and shows its label in a strip along the plot's top edge; a click in the strip on a
// mark is reported by MarkClicked instead of zooming.
#include "graph_layer.h"

#include <QColor>
#include <QFont>
#include <QRect>

class QFontMetrics;

#include <vector>

struct GraphMark {
    double Start = 0;
    double End = 0;
    QString Label;
};

class MarksLayer : public GraphLayer {
    Q_OBJECT
public:
    using GraphLayer::GraphLayer;

    static constexpr int StripHeight = 16; // pixels of the label strip under the plot's top edge

    void SetMarks(std::vector<GraphMark> marks);
    void AddMark(GraphMark mark);
    void Clear();
    const std::vector<GraphMark>& Marks() const { return marks_; }

    QColor Color() const { return color_; }
    void setColor(const QColor& value);

    // The mark whose label or span holds pixel P of the strip, -1 when none.
    int MarkAt(QPoint P, const LayerCanvas& canvas) const;

    void Paint(QPainter& p, const LayerCanvas& canvas) const override;
    QString HintAt(double x, double y) const override;
    bool Click(QPoint P, const LayerCanvas& canvas) override;

signals:
    void MarkClicked(int index, double start, double end);

private:
    struct Tag {
        int Mark;
        QRect Box;
    };
    // The label boxes in the strip, in the marks' order, none over another.
    std::vector<Tag> Tags(const LayerCanvas& canvas, const QFontMetrics& fm) const;
    // The pixel columns [left, right) of mark i: at least 3 pixels wide, so a short mark can be
    // seen and clicked.
    void Columns(const GraphMark& m, const ValueMap& map, int& left, int& right) const;

    std::vector<GraphMark> marks_;
    mutable QFont font_; // the font of the last painting, for hit tests between paintings
    QColor color_ = QColor(0x00, 0x66, 0xCC);
};
