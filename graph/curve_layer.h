#pragma once
// The graph's curves (TCurves) as a layer: lines, and markers where a curve or the whole graph
// asks for them. In an overview only curves of three or more points are drawn, one pixel wide.
#include "graph_layer.h"

class TCurves;

class CurveLayer : public GraphLayer {
    Q_OBJECT
public:
    explicit CurveLayer(const TCurves* curves, QObject* parent = nullptr);

    const TCurves* Curves() const { return curves_; }
    // Markers on every curve (TGraphM's Details).
    void setDetails(bool value) { details_ = value; }

    void Paint(QPainter& p, const LayerCanvas& canvas) const override;

private:
    const TCurves* curves_;
    bool details_ = false;
};
