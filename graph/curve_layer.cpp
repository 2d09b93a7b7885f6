/*
 * Gives GraphLayer its defaults and draws a set of curves as a layer. Each curve is turned into
 * clipped polylines by TraceCurve, drawn by DrawPolylines and, when markers are wanted, topped
 * with filled squares at TraceMarkers' positions.
 */
#include "curve_layer.h"

#include "GraphicsM.h"
#include "curve_trace.h"

#include <QPainter>

#include <algorithm>
#include <vector>

QString GraphLayer::HintAt(double, double) const
{
    // No hint text at any point.
    return {};
}

bool GraphLayer::Click(QPoint, const LayerCanvas&)
{
    // Returns false for every click.
    return false;
}

CurveLayer::CurveLayer(const TCurves* curves, QObject* parent) : GraphLayer(parent), curves_(curves) {}

void CurveLayer::Paint(QPainter& p, const LayerCanvas& canvas) const
{
    if (!curves_ || !canvas.Map.X.Usable() || !canvas.Map.Y.Usable())
        return;
    std::vector<QPolygon> lines;
    std::vector<QPoint> markers;
    for (int i = 0; i < curves_->Count(); ++i) {
        const TCurve* c = curves_->Items(i);
        // Outside an overview, curves of fewer than two points are skipped.
        if (canvas.Overview ? c->LastIndex() <= 1 : c->Count() < 2)
            continue;
        const bool marked = !canvas.Overview && (details_ || c->Details());
        const int thick = c->ThickLine();
        // Marked thick curves use a 1-pixel line: thick 3 gives 1 when marked and 3 otherwise.
        // Negative thicknesses count as 0.
        const int penWidth = canvas.Overview ? 1 : (thick >= 2 && marked) ? 1 : std::max(thick, 0);
        QPen pen(c->ColorGraph(), penWidth);
        if (penWidth >= 2) {
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
        }
        p.setPen(pen);
        p.setBrush(c->ColorGraph());

        const CurveData& data = c->Data();
        lines.clear();
        TraceCurve(data, canvas.Map, canvas.Plot, lines);
        // Only pens of width 1 or less also get their vertex pixels set.
        DrawPolylines(p, lines, penWidth <= 1);

        if (marked) {
            // Pen and fill share the curve's colour, so the order of markers and lines is invisible.
            const int size = thick <= 1 ? 5 : thick;
            const int half = thick <= 1 ? 2 : thick / 2;
            markers.clear();
            TraceMarkers(data, canvas.Map, canvas.Plot, size, markers);
            for (const QPoint& m : markers)
                p.fillRect(QRect(m.x() - half, m.y() - half, size, size), c->ColorGraph());
        }
    }
}
