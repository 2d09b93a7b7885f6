#pragma once
// One picture in a graph: the curves, an image, marks on the time axis. A layer paints into the
// plot area through the map it is handed and knows nothing of the widget, the zoom or the other
// layers, so the navigator can draw the same layer small. Layers are painted in order, each over
// the ones before it. GUI thread only.
#include "graph_math.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

// Where a layer paints: values to pixels, and the plot area the painter is clipped to.
struct LayerCanvas {
    ValueMap Map;
    QRect Plot;
    bool Overview = false; // drawn small (the navigator): thin lines, no markers or labels
};

class GraphLayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void Paint(QPainter& p, const LayerCanvas& canvas) const = 0;
    // What the layer shows at the value (x, y), for the hint; empty where it shows nothing.
    virtual QString HintAt(double x, double y) const;
    // A left click at pixel P of the plot; true when the layer took it (the graph then does not
    // zoom).
    virtual bool Click(QPoint P, const LayerCanvas& canvas);

signals:
    // What the layer shows has changed: its graph repaints.
    void Changed();
};
