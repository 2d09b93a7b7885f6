#include "curve_trace.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

double PixelMap::Px(double x) const
{
    return OriginX + std::nearbyint((x - MinX) * Sx);
}

double PixelMap::Py(double y) const
{
    return OriginY - std::nearbyint((y - MinY) * Sy);
}

namespace {

// Margin around the visible area inside which vertices stay as they are; far enough out that
// the rounding of a clipped end point cannot move a visible pixel of a thick line.
constexpr int ClipMargin = 64;

// Collects vertices into polylines, clipping each segment to `bounds` in floating point.
class PolylineSink {
public:
    PolylineSink(const QRect& bounds, std::vector<QPolygon>& out)
        : left_(bounds.left()), top_(bounds.top()), right_(bounds.right()), bottom_(bounds.bottom()),
          out_(out)
    {
    }
    ~PolylineSink() { Flush(); }

    void Add(double x, double y)
    {
        if (!hasPrev_) {
            prevX_ = x;
            prevY_ = y;
            hasPrev_ = true;
            if (Inside(x, y))
                Start(x, y);
            return;
        }
        if (x == prevX_ && y == prevY_)
            return;
        if (open_ && Inside(x, y)) { // the common case: both ends inside
            Append(x, y);
        } else {
            double t0 = 0, t1 = 1;
            const double dx = x - prevX_, dy = y - prevY_;
            if (ClipSegment(dx, dy, t0, t1)) {
                if (t0 > 0 || !open_) {
                    Flush();
                    Start(prevX_ + t0 * dx, prevY_ + t0 * dy);
                }
                Append(prevX_ + t1 * dx, prevY_ + t1 * dy);
                if (t1 < 1)
                    Flush();
            } else {
                Flush();
            }
        }
        prevX_ = x;
        prevY_ = y;
    }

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
        if (current_.isEmpty() || current_.last() != p)
            current_.append(p);
    }

    void Flush()
    {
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
            if (p[k] == 0) {
                if (q[k] < 0)
                    return false;
            } else {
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

// Lowest and highest of y[first, last), NaN skipped (infinities included).
void MinMax(const double* y, std::size_t first, std::size_t last, double& lo, double& hi)
{
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    std::size_t k = first;
#if defined(__SSE2__)
    // minpd/maxpd return their second operand when the first is NaN, which skips NaN here.
    __m128d vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi);
    __m128d vlo2 = vlo, vhi2 = vhi;
    for (; k + 4 <= last; k += 4) {
        const __m128d a = _mm_loadu_pd(y + k);
        const __m128d b = _mm_loadu_pd(y + k + 2);
        vlo = _mm_min_pd(a, vlo);
        vhi = _mm_max_pd(a, vhi);
        vlo2 = _mm_min_pd(b, vlo2);
        vhi2 = _mm_max_pd(b, vhi2);
    }
    vlo = _mm_min_pd(vlo, vlo2);
    vhi = _mm_max_pd(vhi, vhi2);
    double l[2], h[2];
    _mm_storeu_pd(l, vlo);
    _mm_storeu_pd(h, vhi);
    lo = std::min(l[0], l[1]);
    hi = std::max(h[0], h[1]);
#endif
    for (; k < last; ++k) {
        const double v = y[k];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
}

// MinMax over y[first, last), taking whole blocks from the block table where there is one.
void RangeMinMax(const CurveData& c, std::size_t first, std::size_t last, double& lo, double& hi)
{
    constexpr std::size_t block = std::size_t{1} << CurveBlockShift;
    if (!c.BlockLo || !c.BlockHi || last - first < 2 * block) {
        MinMax(c.Y, first, last, lo, hi);
        return;
    }
    const std::size_t b0 = (first + block - 1) >> CurveBlockShift; // first whole block
    const std::size_t b1 = last >> CurveBlockShift;                // past the last whole block
    double l2, h2;
    MinMax(c.Y, first, b0 << CurveBlockShift, lo, hi);
    MinMax(c.Y, b1 << CurveBlockShift, last, l2, h2);
    lo = std::min(lo, l2);
    hi = std::max(hi, h2);
    for (std::size_t b = b0; b < b1; ++b) {
        lo = c.BlockLo[b] < lo ? c.BlockLo[b] : lo;
        hi = c.BlockHi[b] > hi ? c.BlockHi[b] : hi;
    }
}

void FiniteMinMax(const CurveData& c, std::size_t first, std::size_t last, double& lo, double& hi)
{
    RangeMinMax(c, first, last, lo, hi);
    if (std::isfinite(lo) && std::isfinite(hi))
        return;
    // An infinity somewhere: look at every point of this column.
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    for (std::size_t k = first; k < last; ++k) {
        if (std::isfinite(c.Y[k])) {
            lo = std::min(lo, c.Y[k]);
            hi = std::max(hi, c.Y[k]);
        }
    }
}

// The first index in [from, end) whose column lies right of `column`, by galloping then bisection.
std::size_t NextColumn(const CurveData& c, const PixelMap& m, std::size_t from, std::size_t end,
                       double column)
{
    if (from >= end || m.Px(c.X[from]) > column)
        return from;
    std::size_t lo = from, step = 1, hi = end;
    for (;;) {
        const std::size_t probe = lo + step;
        if (probe >= end) {
            hi = end;
            break;
        }
        if (m.Px(c.X[probe]) > column) {
            hi = probe;
            break;
        }
        lo = probe;
        step *= 2;
    }
    std::size_t count = hi - lo - 1, first = lo + 1;
    while (count > 0) {
        const std::size_t half = count / 2;
        if (m.Px(c.X[first + half]) <= column) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

// First index in [from, end) whose column is not left of `column`.
std::size_t FirstColumnAtLeast(const CurveData& c, const PixelMap& m, std::size_t from, std::size_t end,
                               double column)
{
    std::size_t count = end - from, first = from;
    while (count > 0) {
        const std::size_t half = count / 2;
        if (m.Px(c.X[first + half]) < column) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

void TraceAscending(const CurveData& c, const PixelMap& m, const QRect& bounds, PolylineSink& sink)
{
    const std::size_t n = c.Count;
    // One point on each side beyond the bounds, so the lines leaving the area are drawn.
    std::size_t start = FirstColumnAtLeast(c, m, 0, n, bounds.left());
    start = start > 0 ? start - 1 : 0;
    std::size_t end = FirstColumnAtLeast(c, m, start, n, bounds.right() + 1.0);
    end = end < n ? end + 1 : n;

    for (std::size_t i = start; i < end;) {
        const double column = m.Px(c.X[i]);
        const std::size_t j = NextColumn(c, m, i + 1, end, column);
        if (j - i == 1) {
            if (std::isfinite(c.Y[i]))
                sink.Add(column, m.Py(c.Y[i]));
            else
                sink.Break();
        } else {
            std::size_t f = i, l = j;
            while (f < j && !std::isfinite(c.Y[f]))
                ++f;
            while (l > f && !std::isfinite(c.Y[l - 1]))
                --l;
            if (f == j) {
                sink.Break();
            } else {
                double lo, hi;
                FiniteMinMax(c, f, l, lo, hi);
                sink.Add(column, m.Py(c.Y[f]));
                sink.Add(column, m.Py(lo));
                sink.Add(column, m.Py(hi));
                sink.Add(column, m.Py(c.Y[l - 1]));
            }
        }
        i = j;
    }
}

void TraceAny(const CurveData& c, const PixelMap& m, PolylineSink& sink)
{
    // Runs of consecutive points in one column collapse to first, lowest, highest, last.
    bool inRun = false;
    double column = 0, first = 0, last = 0, lo = 0, hi = 0;
    auto flushRun = [&] {
        if (!inRun)
            return;
        sink.Add(column, m.Py(first));
        if (lo != first || hi != last) {
            sink.Add(column, m.Py(lo));
            sink.Add(column, m.Py(hi));
        }
        sink.Add(column, m.Py(last));
        inRun = false;
    };
    for (std::size_t i = 0; i < c.Count; ++i) {
        const double x = c.X[i], y = c.Y[i];
        if (!std::isfinite(x) || !std::isfinite(y)) {
            flushRun();
            sink.Break();
            continue;
        }
        const double px = m.Px(x);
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

void AppendToBlocks(std::vector<double>& lo, std::vector<double>& hi, std::size_t index, double y)
{
    const std::size_t b = index >> CurveBlockShift;
    if (b >= lo.size()) {
        lo.resize(b + 1, std::numeric_limits<double>::infinity());
        hi.resize(b + 1, -std::numeric_limits<double>::infinity());
    }
    lo[b] = y < lo[b] ? y : lo[b];
    hi[b] = y > hi[b] ? y : hi[b];
}

void BuildBlocks(const double* y, std::size_t n, std::vector<double>& lo, std::vector<double>& hi)
{
    constexpr std::size_t block = std::size_t{1} << CurveBlockShift;
    const std::size_t blocks = (n + block - 1) / block;
    lo.resize(blocks);
    hi.resize(blocks);
    for (std::size_t b = 0; b < blocks; ++b)
        MinMax(y, b * block, std::min(n, (b + 1) * block), lo[b], hi[b]);
}

void TraceCurve(const CurveData& curve, const PixelMap& map, const QRect& visible, std::vector<QPolygon>& out)
{
    if (curve.Count < 2 || !(map.Sx > 0) || !(map.Sy > 0))
        return;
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
        if (thinPen)
            p.drawPoints(line);
    }
}

void TraceMarkers(const CurveData& curve, const PixelMap& map, const QRect& visible, int margin,
                  std::vector<QPoint>& out)
{
    if (curve.Count < 2 || !(map.Sx > 0) || !(map.Sy > 0))
        return;
    const QRect area = visible.adjusted(-margin, -margin, margin, margin);
    std::size_t first = 1, last = curve.Count;
    if (curve.XAscending) {
        first = std::max<std::size_t>(1, FirstColumnAtLeast(curve, map, 0, curve.Count, area.left()));
        last = FirstColumnAtLeast(curve, map, first, curve.Count, area.right() + 1.0);
    }
    bool any = false;
    QPoint previous;
    for (std::size_t i = first; i < last; ++i) {
        if (!std::isfinite(curve.X[i]) || !std::isfinite(curve.Y[i]))
            continue;
        const double px = map.Px(curve.X[i]), py = map.Py(curve.Y[i]);
        if (px < area.left() || px > area.right() || py < area.top() || py > area.bottom())
            continue;
        const QPoint p(static_cast<int>(px), static_cast<int>(py));
        if (any && p == previous)
            continue;
        out.push_back(p);
        previous = p;
        any = true;
    }
}

void AscendingWindow(const CurveData& curve, double x, double eps, std::size_t& first, std::size_t& last)
{
    const double* begin = curve.X;
    const double* end = curve.X + curve.Count;
    const double* f =
        std::partition_point(begin, end, [&](double v) { return v < x && !(std::fabs(v - x) <= eps); });
    const double* l =
        std::partition_point(f, end, [&](double v) { return !(v > x && !(std::fabs(v - x) <= eps)); });
    first = static_cast<std::size_t>(f - begin);
    last = static_cast<std::size_t>(l - begin);
}
