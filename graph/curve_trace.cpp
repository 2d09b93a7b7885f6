/*
 * Converts curve points into pixel polylines and marker positions. TraceCurve grows the visible
 * area by ClipMargin and feeds vertices into a PolylineSink. That sink clips each segment, rounds
 * the ends to pixels and splits the line wherever a segment leaves the bounds or Break is called.
 * Curves with ascending X go through TraceAscending, which jumps between pixel columns by
 * searching and measures each column with FiniteMinMax. All other curves go through TraceAny,
 * which reads every point and collapses runs that share one column. The sink's destructor flushes
 * the last polyline, so `out` is complete when TraceCurve returns.
 */
#include "curve_trace.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Margin around the visible area inside which vertices stay as they are; far enough out that
// the rounding of a clipped end point cannot move a visible pixel of a thick line.
constexpr int ClipMargin = 64;

// Collects vertices into polylines, clipping each segment to `bounds` in floating point.
class PolylineSink {
public:
    // QRect's right() and bottom() are inclusive, and Inside compares with <=.
    PolylineSink(const QRect& bounds, std::vector<QPolygon>& out)
        : left_(bounds.left()), top_(bounds.top()), right_(bounds.right()), bottom_(bounds.bottom()),
          out_(out)
    {
    }
    ~PolylineSink() { Flush(); }

    void Add(double x, double y)
    {
        // The first point after a start or a Break only becomes the previous point; a line opens
        // at once only if that point is inside.
        if (!hasPrev_) {
            prevX_ = x;
            prevY_ = y;
            hasPrev_ = true;
            if (Inside(x, y))
                Start(x, y);
            return;
        }
        // A repeated point adds no segment.
        if (x == prevX_ && y == prevY_)
            return;
        if (open_ && Inside(x, y)) { // the common case: both ends inside
            Append(x, y);
        } else {
            double t0 = 0, t1 = 1;
            const double dx = x - prevX_, dy = y - prevY_;
            // t0 > 0 means the segment enters from outside, so a new polyline starts at the entry
            // point. With bounds x 0 ... 100, prev (-50, 10) and next (50, 10), t0 is 0.5 and the
            // line starts at (0, 10).
            if (ClipSegment(dx, dy, t0, t1)) {
                if (t0 > 0 || !open_) {
                    Flush();
                    Start(prevX_ + t0 * dx, prevY_ + t0 * dy);
                }
                Append(prevX_ + t1 * dx, prevY_ + t1 * dy);
                // t1 < 1 means the segment leaves the bounds, so the polyline ends at the exit
                // point.
                if (t1 < 1)
                    Flush();
            } else {
                // A segment wholly outside closes any open polyline.
                Flush();
            }
        }
        prevX_ = x;
        prevY_ = y;
    }

    // Forgetting the previous point means no segment joins the points on either side of the break.
    void Break()
    {
        Flush();
        hasPrev_ = false;
    }

private:
    bool Inside(double x, double y) const { return x >= left_ && x <= right_ && y >= top_ && y <= bottom_; }

    void Start(double x, double y)
    {
        current_ = QPolygon();
        current_.append(QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))));
        open_ = true;
    }

    void Append(double x, double y)
    {
        const QPoint p(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
        // Rounding can put consecutive vertices on one pixel; only the first is kept.
        if (current_.isEmpty() || current_.last() != p)
            current_.append(p);
    }

    void Flush()
    {
        // A polyline of one vertex is dropped.
        if (open_ && current_.size() >= 2)
            out_.push_back(std::move(current_));
        current_ = QPolygon(); // clear() of a shared list would allocate its whole capacity again
        open_ = false;
    }

    // Liang-Barsky: the part t0 ... t1 of prev + t * (dx, dy) that lies inside the bounds.
    bool ClipSegment(double dx, double dy, double& t0, double& t1) const
    {
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {prevX_ - left_, right_ - prevX_, prevY_ - top_, bottom_ - prevY_};
        for (int k = 0; k < 4; ++k) {
            // A segment parallel to an edge is rejected only if it lies outside that edge (q < 0).
            if (p[k] == 0) {
                if (q[k] < 0)
                    return false;
            } else {
                // Entering edges (p < 0) raise t0 and leaving edges lower t1; an empty interval
                // means the segment misses.
                const double r = q[k] / p[k];
                if (p[k] < 0)
                    t0 = std::max(t0, r);
                else
                    t1 = std::min(t1, r);
            }
        }
        return t0 <= t1;
    }

    double left_, top_, right_, bottom_;
    std::vector<QPolygon>& out_;
    QPolygon current_;
    bool open_ = false;
    bool hasPrev_ = false;
    double prevX_ = 0, prevY_ = 0;
};

void FiniteMinMax(const CurveData& c, std::size_t first, std::size_t last, double& lo, double& hi)
{
    // Pcm samples take precedence over Y, and an envelope is used when one exists.
    if (c.Pcm && c.Envelope)
        EnvelopeMinMax(c.Pcm, *c.Envelope, first, last, lo, hi);
    else if (c.Pcm)
        MinMaxOf(c.Pcm, first, last, lo, hi);
    else if (c.Envelope)
        EnvelopeMinMax(c.Y, *c.Envelope, first, last, lo, hi);
    else
        MinMaxOf(c.Y, first, last, lo, hi);
    // NaN or an infinity in the result falls back to a scan of the column's finite points only.
    if (std::isfinite(lo) && std::isfinite(hi))
        return;
    // An infinity somewhere: look at every point of this column.
    lo = std::numeric_limits<double>::infinity();
    // Starting from +inf and -inf, so the first finite value sets both.
    hi = -lo;
    for (std::size_t k = first; k < last; ++k) {
        if (std::isfinite(c.YAt(k))) {
            lo = std::min(lo, c.YAt(k));
            hi = std::max(hi, c.YAt(k));
        }
    }
}

// The first index in [from, end) whose column lies right of `column`, by galloping then bisection.
std::size_t NextColumn(const CurveData& c, const ValueMap& m, std::size_t from, std::size_t end,
                       double column)
{
    if (from >= end || m.X.ToPixel(c.XAt(from)) > column)
        return from;
    // Galloping with steps 1, 2, 4 ... keeps lo in the column and stops hi at the first probe past
    // it or at end. The cost grows with the log of the run's length.
    std::size_t lo = from, step = 1, hi = end;
    for (;;) {
        const std::size_t probe = lo + step;
        if (probe >= end) {
            hi = end;
            break;
        }
        if (m.X.ToPixel(c.XAt(probe)) > column) {
            hi = probe;
            break;
        }
        lo = probe;
        step *= 2;
    }
    // Bisection over the points strictly between lo and hi.
    std::size_t count = hi - lo - 1, first = lo + 1;
    while (count > 0) {
        const std::size_t half = count / 2;
        if (m.X.ToPixel(c.XAt(first + half)) <= column) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

// First index in [from, end) whose column is not left of `column`.
std::size_t FirstColumnAtLeast(const CurveData& c, const ValueMap& m, std::size_t from, std::size_t end,
                               double column)
{
    // A lower bound, valid because columns never decrease along an ascending curve.
    std::size_t count = end - from, first = from;
    while (count > 0) {
        const std::size_t half = count / 2;
        if (m.X.ToPixel(c.XAt(first + half)) < column) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

void TraceAscending(const CurveData& c, const ValueMap& m, const QRect& bounds, PolylineSink& sink)
{
    const std::size_t n = c.Count;
    // One point on each side beyond the bounds, so the lines leaving the area are drawn.
    std::size_t start = FirstColumnAtLeast(c, m, 0, n, bounds.left());
    start = start > 0 ? start - 1 : 0;
    std::size_t end = FirstColumnAtLeast(c, m, start, n, bounds.right() + 1.0);
    end = end < n ? end + 1 : n;

    for (std::size_t i = start; i < end;) {
        const double column = m.X.ToPixel(c.XAt(i));
        const std::size_t j = NextColumn(c, m, i + 1, end, column);
        // A column with one point adds it as it is, or breaks the line if its Y is not finite.
        if (j - i == 1) {
            if (std::isfinite(c.YAt(i)))
                sink.Add(column, m.Y.ToPixel(c.YAt(i)));
            else
                sink.Break();
        } else {
            // Non-finite ends are trimmed; a column with only non-finite values breaks the line.
            // Non-finite values between finite ends do not break it.
            std::size_t f = i, l = j;
            while (f < j && !std::isfinite(c.YAt(f)))
                ++f;
            while (l > f && !std::isfinite(c.YAt(l - 1)))
                --l;
            if (f == j) {
                sink.Break();
            } else {
                double lo, hi;
                FiniteMinMax(c, f, l, lo, hi);
                // First, lowest, highest and last draw the same pixels as every point of the
                // column joined in order.
                sink.Add(column, m.Y.ToPixel(c.YAt(f)));
                sink.Add(column, m.Y.ToPixel(lo));
                sink.Add(column, m.Y.ToPixel(hi));
                sink.Add(column, m.Y.ToPixel(c.YAt(l - 1)));
            }
        }
        i = j;
    }
}

void TraceAny(const CurveData& c, const ValueMap& m, PolylineSink& sink)
{
    // Runs of consecutive points in one column collapse to first, lowest, highest, last.
    bool inRun = false;
    double column = 0, first = 0, last = 0, lo = 0, hi = 0;
    auto flushRun = [&] {
        if (!inRun)
            return;
        sink.Add(column, m.Y.ToPixel(first));
        // lo and hi are added only when they differ from first or last.
        if (lo != first || hi != last) {
            sink.Add(column, m.Y.ToPixel(lo));
            sink.Add(column, m.Y.ToPixel(hi));
        }
        sink.Add(column, m.Y.ToPixel(last));
        inRun = false;
    };
    for (std::size_t i = 0; i < c.Count; ++i) {
        const double x = c.XAt(i), y = c.YAt(i);
        // A non-finite X or Y ends the run and breaks the line.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            flushRun();
            sink.Break();
            continue;
        }
        const double px = m.X.ToPixel(x);
        // A point joins the run only when its ToPixel value is exactly the run's column.
        if (inRun && px == column) {
            last = y;
            lo = std::min(lo, y);
            hi = std::max(hi, y);
            continue;
        }
        flushRun();
        inRun = true;
        column = px;
        first = last = lo = hi = y;
    }
    flushRun();
}

} // namespace

void TraceCurve(const CurveData& curve, const ValueMap& map, const QRect& visible, std::vector<QPolygon>& out)
{
    if (curve.Count < 2 || !map.X.Usable() || !map.Y.Usable())
        return;
    // ClipMargin is 64, so the bounds reach 64 pixels beyond each side of `visible`.
    const QRect bounds = visible.adjusted(-ClipMargin, -ClipMargin, ClipMargin, ClipMargin);
    PolylineSink sink(bounds, out);
    if (curve.XAscending)
        TraceAscending(curve, map, bounds, sink);
    else
        TraceAny(curve, map, sink);
}

void DrawPolylines(QPainter& p, const std::vector<QPolygon>& lines, bool thinPen)
{
    for (const QPolygon& line : lines) {
        p.drawPolyline(line);
        // The vertex pixels are set again because the painter leaves out the pixel where the line
        // turns back.
        if (thinPen)
            p.drawPoints(line);
    }
}

void TraceMarkers(const CurveData& curve, const ValueMap& map, const QRect& visible, int margin,
                  std::vector<QPoint>& out)
{
    if (curve.Count < 2 || !map.X.Usable() || !map.Y.Usable())
        return;
    // Growing the area by the marker size keeps markers whose centre is just outside.
    const QRect area = visible.adjusted(-margin, -margin, margin, margin);
    // Point 0 never gets a marker.
    std::size_t first = 1, last = curve.Count;
    if (curve.XAscending) {
        first = std::max<std::size_t>(1, FirstColumnAtLeast(curve, map, 0, curve.Count, area.left()));
        last = FirstColumnAtLeast(curve, map, first, curve.Count, area.right() + 1.0);
    }
    bool any = false;
    QPoint previous;
    for (std::size_t i = first; i < last; ++i) {
        const double x = curve.XAt(i);
        if (!std::isfinite(x) || !std::isfinite(curve.YAt(i)))
            continue;
        const double px = map.X.ToPixel(x), py = map.Y.ToPixel(curve.YAt(i));
        if (px < area.left() || px > area.right() || py < area.top() || py > area.bottom())
            continue;
        // Truncates toward zero, whereas the polylines round to nearest.
        const QPoint p(static_cast<int>(px), static_cast<int>(py));
        if (any && p == previous)
            continue;
        out.push_back(p);
        previous = p;
        any = true;
    }
}

// `first` is the first X not below x - eps, and `last` the first after it that exceeds x + eps.
// With X = 0, 1, 2, 3, x = 1.5 and eps = 0.6 this gives [1, 3), the points X = 1 and X = 2.
void AscendingWindow(const CurveData& curve, double x, double eps, std::size_t& first, std::size_t& last)
{
    // Bisection over indexes, so that a uniformly spaced series needs no X array.
    auto partition = [&](std::size_t lo, std::size_t hi, auto&& before) {
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (before(curve.XAt(mid)))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    first = partition(0, curve.Count, [&](double v) { return v < x && !(std::fabs(v - x) <= eps); });
    last = partition(first, curve.Count, [&](double v) { return !(v > x && !(std::fabs(v - x) <= eps)); });
}
