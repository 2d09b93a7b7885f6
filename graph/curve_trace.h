#pragma once
// Turns a curve's points into the polylines and marker positions that draw it, for the graph and
// for the navigator alike. The result has the same pixels as joining every point with a line:
// consecutive points that fall into one pixel column are all on the vertical line of that column,
// so they are replaced by the column's first, lowest, highest and last point. A curve of a
// hundred million samples thus becomes a few thousand vertices. Curves whose X only grows are
// entered by bisection at the left edge of the visible area, so their cost does not depend on
// how many points lie outside it.
//
// Segments are clipped in floating point to a margin around the visible area before they become
// integer pixels, so far zoomed-in views cannot overflow the painter's coordinates. Points with a
// non-finite value break the line.
#include "graph_math.h"
#include "minmax_envelope.h"

#include <QPolygon>
#include <QRect>

class QPainter;

#include <vector>

// A curve's points as the tracer reads them. X is either an array or, for a uniformly spaced
// series (samples), X0 + i * Dx without any array. The envelope, when there is one, lets a pixel
// column of a long curve be measured from its whole blocks.
struct CurveData {
    const double* X = nullptr; // null: X0 + i * Dx
    double X0 = 0;
    double Dx = 1;
    const double* Y = nullptr;
    std::size_t Count = 0;
    bool XAscending = false;
    const MinMaxEnvelope* Envelope = nullptr; // optional
    const std::int16_t* Pcm = nullptr;        // in place of Y: 16-bit samples shown as s >> 8

    double XAt(std::size_t i) const { return X ? X[i] : X0 + double(i) * Dx; }
    double YAt(std::size_t i) const { return Pcm ? HighByteOf(Pcm[i]) : Y[i]; }
};

// Appends to `out` the polylines that draw the curve inside `visible` (pixels outside it may be
// drawn too; the painter's clipping cuts them).
void TraceCurve(const CurveData& curve, const ValueMap& map, const QRect& visible,
                std::vector<QPolygon>& out);

// Draws the traced polylines with the painter's pen. A thin pen also sets every vertex pixel:
// the painter leaves out the joint pixel where a line turns back on itself (the tip of a peak),
// which would show every spike one pixel short.
void DrawPolylines(QPainter& p, const std::vector<QPolygon>& lines, bool thinPen);

// Pixel positions of points 1 ... Count-1 that lie within `visible` grown by `margin`, with
// consecutive repeats of one pixel dropped (a marker drawn twice looks the same).
void TraceMarkers(const CurveData& curve, const ValueMap& map, const QRect& visible, int margin,
                  std::vector<QPoint>& out);

// Index range [first, last) of an ascending curve whose X may satisfy |X - x| <= eps.
void AscendingWindow(const CurveData& curve, double x, double eps, std::size_t& first, std::size_t& last);
