#pragma once
// The graph's arithmetic without any widget: number texts, tick steps, value/pixel mapping and
// the zoom/pan window rules. TGraphM and TNavigator only call these.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

// A rectangle with exclusive right and bottom edges (Left <= x < Right, Top <= y < Bottom).
struct TIntRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    bool operator==(const TIntRect&) const = default;
};

// Minimum and maximum of a curve's finite values, kept while points are added. XAscending
// holds while every X is finite and not smaller than the one before it; painting and the
// hint search then find column ranges by bisection instead of scanning every point.
struct CurveExtent {
    bool Any = false; // at least one point with finite X and Y
    double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    bool XAscending = true;

    // Widens the extent to a point; a point with a non-finite value is left out.
    void Include(double x, double y)
    {
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        if (!Any) {
            Any = true;
            MinX = MaxX = x;
            MinY = MaxY = y;
            return;
        }
        MinX = std::min(MinX, x);
        MaxX = std::max(MaxX, x);
        MinY = std::min(MinY, y);
        MaxY = std::max(MaxY, y);
    }
};

// The mapping between values and pixels on one axis, both ways:
//   pixel = Origin + Direction * round((v - Min) * Scale),  v = Min + Direction * (pixel - Origin) / Scale.
// Painting, the point hint, zooming and the navigator all go through it, so what is drawn where
// and which value a pixel stands for can never disagree. Without a usable scale (0) every pixel
// stands for Min.
struct AxisMap {
    double Origin = 0; // the pixel of Min
    double Min = 0;    // the value at Origin
    double Scale = 0;  // pixels per value unit
    int Direction = 1; // +1: pixels grow with the value (X); -1: they fall (Y, screen rows)

    bool Usable() const { return Scale > 0; }
    // Rounded to a whole pixel, ties to even, as a double (it may lie far outside the screen).
    double ToPixel(double v) const;
    double ToValue(double pixel) const;
};

struct ValueMap {
    AxisMap X;
    AxisMap Y;
};

// Tick positions of one axis: Step, the first tick First and the count of ticks up to viewMax.
struct TickLayout {
    bool Valid = false;
    double Magnitude = 1; // E
    double Step = 0;
    double First = 0;
    int Count = 0;
};

namespace graphmath {

// Round to nearest, ties to even, saturated to +-2^30 so that later integer arithmetic on
// pixels cannot overflow. NaN gives 0; callers test finiteness where it matters.
int RoundEven(double v);

// fixed(v, d): d decimals, at most 10 significant digits, '.' as separator, no thousands
// separators; magnitudes of 1e10 and above are written as d.dddddddddE+XX. Halves round away
// from zero after the value is cut to 10 significant digits, so 7.45 reads 7.5 with one decimal.
// A value that rounds to zero has no minus sign.
std::string FormatFixed(double v, int decimals);

// Decimals of tick labels for a step: 3 below 0.01, 2 below 0.1, 1 below 1, else 0.
int TickDecimals(double step);

// 10 to the power (number of digits of MinSpan rounded to a whole number, halves up) - 1.
double TickMagnitude(double minSpan);

// Step = the first of 0.001 ... 10 (x E) not below minSpan; First = the smallest tick of the
// grid started at trunc(viewMin / 10E) * 10E that is not below viewMin. Invalid when the span
// is empty or negative, minSpan is not a positive finite number, or the step is below the
// resolution of the values (adding it would not change them).
TickLayout LayoutTicks(double viewMin, double viewMax, double minSpan);

// Moves [lo, hi] of width w back inside [min, max]: first against min, then, independently,
// against max (a window wider than the range ends flush with max).
void ClampWindow(double& lo, double& hi, double rangeMin, double rangeMax);

// The visible window of width (rangeMax - rangeMin) / zoom centred on centre, clamped.
void ZoomWindow(double centre, double zoom, double rangeMin, double rangeMax, double& lo, double& hi);

// Shifts [lo, hi] by delta keeping its width, clamped into the range.
void PanWindow(double delta, double rangeMin, double rangeMax, double& lo, double& hi);

// Pixels per value unit: length * zoom / (max - min); 0 when that is not a positive finite number.
double PixelsPerUnit(int length, double zoom, double rangeMin, double rangeMax);

// The visible window [lo, hi] after the whole range changed under a zoom: the width follows the
// zoom, (max - min) / zoom, the left edge stays where it was, and the window is moved back inside
// the range.
void RederiveWindow(double zoom, double rangeMin, double rangeMax, double& lo, double& hi);

// The axis that maps the visible window [viewMin, viewMax] onto `length` pixels from `origin`.
AxisMap ViewAxis(double origin, int length, double viewMin, double viewMax, int direction);

} // namespace graphmath
