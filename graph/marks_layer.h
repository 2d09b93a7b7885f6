#pragma once
// Labelled spans on the X (time) axis: the keys of a timeline. Each mark tints its span across
// the plot and shows its label in a strip along the plot's top edge; a click in the strip on a
// mark is reported by MarkClicked instead of zooming.
#include "graph_layer.h"

#include <QColor>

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

    // The mark whose label box holds pixel P, -1 when none.
    int MarkAt(QPoint P, const LayerCanvas& canvas) const;

    void Paint(QPainter& p, const LayerCanvas& canvas) const override;
    QString HintAt(double x, double y) const override;
    bool Click(QPoint P, const LayerCanvas& canvas) override;

signals:
    void MarkClicked(int index, double start, double end);

private:
    // The pixel columns [left, right) of mark i: at least 3 pixels wide, so a short mark can be
    // seen and clicked.
    void Columns(const GraphMark& m, const ValueMap& map, int& left, int& right) const;

    std::vector<GraphMark> marks_;
    QColor color_ = QColor(0x00, 0x66, 0xCC);
};
