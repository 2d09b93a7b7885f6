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

#include <QPolygon>
#include <QRect>

class QPainter;

#include <vector>

// value -> pixel: x = OriginX + round((v - MinX) * Sx), y = OriginY - round((v - MinY) * Sy).
struct PixelMap {
    double OriginX = 0;
    double MinX = 0;
    double Sx = 0;
    double OriginY = 0;
    double MinY = 0;
    double Sy = 0;

    double Px(double x) const;
    double Py(double y) const;
};

// Lowest and highest Y of each block of 2^CurveBlockShift consecutive points (NaN skipped, an
// all-NaN block holds +inf / -inf). With them a column of an ascending curve costs its two partial
// blocks plus one look-up per whole block instead of a look at every point.
constexpr int CurveBlockShift = 8;

struct CurveData {
    const double* X = nullptr;
    const double* Y = nullptr;
    std::size_t Count = 0;
    bool XAscending = false;
    const double* BlockLo = nullptr; // optional, ceil(Count / 2^CurveBlockShift) entries
    const double* BlockHi = nullptr;
};

// Keeps the block table up to date after point `index` (the last one) was appended.
void AppendToBlocks(std::vector<double>& lo, std::vector<double>& hi, std::size_t index, double y);
// Builds the block table of n values.
void BuildBlocks(const double* y, std::size_t n, std::vector<double>& lo, std::vector<double>& hi);

// Appends to `out` the polylines that draw the curve inside `visible` (pixels outside it may be
// drawn too; the painter's clipping cuts them).
void TraceCurve(const CurveData& curve, const PixelMap& map, const QRect& visible,
                std::vector<QPolygon>& out);

// Draws the traced polylines with the painter's pen. A thin pen also sets every vertex pixel:
// the painter leaves out the joint pixel where a line turns back on itself (the tip of a peak),
// which would show every spike one pixel short.
void DrawPolylines(QPainter& p, const std::vector<QPolygon>& lines, bool thinPen);

// Pixel positions of points 1 ... Count-1 that lie within `visible` grown by `margin`, with
// consecutive repeats of one pixel dropped (a marker drawn twice looks the same).
void TraceMarkers(const CurveData& curve, const PixelMap& map, const QRect& visible, int margin,
                  std::vector<QPoint>& out);

// Index range [first, last) of an ascending curve whose X may satisfy |X - x| <= eps.
void AscendingWindow(const CurveData& curve, double x, double eps, std::size_t& first, std::size_t& last);
