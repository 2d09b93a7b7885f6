/*
 * Computes the graph's arithmetic on plain doubles: mapping values to pixels and back,
 * fixed-decimal label text, tick steps and positions, and window clamping for zoom and pan. The
 * functions keep no state. LayoutTicks and FormatFixed both give up or saturate on inputs that
 * would loop without end or overflow: non-finite values, steps below the values' resolution, and
 * exponents past ten digits.
 */
#include "graph_math.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

double AxisMap::ToPixel(double v) const
{
    // nearbyint follows the current rounding mode. A Scale of 0 maps every value to Origin.
    return Origin + Direction * std::nearbyint((v - Min) * Scale);
}

double AxisMap::ToValue(double pixel) const
{
    // The inverse of ToPixel, without rounding; an unusable map returns Min for every pixel.
    return Usable() ? Min + Direction * (pixel - Origin) / Scale : Min;
}

namespace graphmath {

namespace {
constexpr double PixelLimit = 1073741824.0; // 2^30
constexpr double TickSteps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10};
// A first-tick search or tick count this long means the step is lost in the values' precision.
constexpr int TickLoopLimit = 100000;
} // namespace

int RoundEven(double v)
{
    if (std::isnan(v))
        return 0;
    // Saturating here keeps the int cast defined for huge or infinite values.
    if (v > PixelLimit)
        return static_cast<int>(PixelLimit);
    if (v < -PixelLimit)
        return -static_cast<int>(PixelLimit);
    return static_cast<int>(std::nearbyint(v)); // default rounding mode: ties to even
}

std::string FormatFixed(double v, int decimals)
{
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v > 0 ? "INF" : "-INF";
    if (decimals < 0)
        decimals = 0;
    if (decimals > 18)
        decimals = 18;

    // Ten significant digits first, so binary noise (7.4499999...) does not decide the rounding.
    char buf[40];
    // %.9e gives d.ddddddddde+XX: s[0] and the nine digits from s + 2 make ten significant digits,
    // and the exponent starts at s + 12. For 7.45: "7.450000000e+00", exponent 0, digits
    // 7450000000.
    std::snprintf(buf, sizeof buf, "%.9e", v);
    const bool negative = buf[0] == '-';
    const char* s = buf + (negative ? 1 : 0);
    std::string digits;
    digits += s[0];
    digits.append(s + 2, 9);
    const int exponent = std::atoi(s + 12);
    // From 1e10 upward ten significant digits no longer reach the decimal point, so scientific
    // form is used.
    if (exponent >= 10) {
        std::snprintf(buf, sizeof buf, "%.9E", v);
        return buf;
    }

    // The value is 0.digits * 10^(exponent + 1); keep the digits down to the last decimal.
    const int keep = exponent + 1 + decimals;
    std::string n; // the result times 10^decimals, as decimal digits
    if (keep <= 0) {
        // The first kept digit lies beyond the decimals. 0.06 with one decimal has keep = 0 and
        // first digit 6, so n = "1", which is padded below to "01" and read as 0.1.
        n = (keep == 0 && digits[0] >= '5') ? "1" : "0";
    } else if (keep >= 10) {
        // The ten digits are exact down to keep; zeros fill the rest. 123 with nine decimals gives
        // keep = 12.
        n = digits + std::string(keep - 10, '0');
    } else {
        n = digits.substr(0, keep);
        if (digits[keep] >= '5') {
            int i = keep - 1;
            // Carry through nines: 9.96 with one decimal cuts to "99", the next digit is 6, and
            // the carry gives "100", read as 10.0.
            while (i >= 0 && n[i] == '9')
                n[i--] = '0';
            if (i >= 0)
                ++n[i];
            else
                n.insert(n.begin(), '1');
        }
    }
    if (n.size() < static_cast<std::size_t>(decimals) + 1)
        n.insert(0, decimals + 1 - n.size(), '0');

    // Dropping the sign when all digits are zero turns -0.04 with one decimal into 0.0, not -0.0.
    const bool zero = n.find_first_not_of('0') == std::string::npos;
    std::string out = (negative && !zero) ? "-" : "";
    out += n.substr(0, n.size() - decimals);
    if (decimals > 0) {
        out += '.';
        out += n.substr(n.size() - decimals);
    }
    return out;
}

int TickDecimals(double step)
{
    if (step > -0.01 && step < 0.01)
        return 3;
    if (step > -0.1 && step < 0.1)
        return 2;
    if (step > -1 && step < 1)
        return 1;
    return 0;
}

double TickMagnitude(double minSpan)
{
    // The length of the whole-number text of minSpan, halves rounded up as the text does.
    double rounded = std::floor(minSpan + 0.5);
    double e = 1;
    while (rounded >= 10 && std::isfinite(rounded)) {
        rounded = std::floor(rounded / 10);
        e *= 10;
    }
    return e;
}

TickLayout LayoutTicks(double viewMin, double viewMax, double minSpan)
{
    TickLayout t;
    if (!(viewMax > viewMin) || !std::isfinite(viewMin) || !std::isfinite(viewMax))
        return t;
    if (!(minSpan > 0) || !std::isfinite(minSpan))
        return t;
    t.Magnitude = TickMagnitude(minSpan);
    t.Step = TickSteps[std::size(TickSteps) - 1] * t.Magnitude;
    for (double m : TickSteps) {
        // The smallest multiple not below minSpan: minSpan 37 gives E = 10, and the first of 0.01
        // ... 100 reaching 37 is 5 × 10 = 50.
        if (m * t.Magnitude >= minSpan) {
            t.Step = m * t.Magnitude;
            break;
        }
    }
    const double decade = 10 * t.Magnitude;
    // trunc moves toward zero, so for positive viewMin the grid starts at or below it and steps
    // up, and for negative viewMin it starts at or above it and steps down. With viewMin = -37, E
    // = 10 and step 20: first = 0, then -20; -40 would pass viewMin, so First = -20.
    double first = std::trunc(viewMin / decade) * decade;
    int guard = 0;
    if (viewMin >= 0) {
        while (first < viewMin) {
            const double next = first + t.Step;
            // A step lost in the values' precision would never move first; both guards then give
            // an invalid layout.
            if (next == first || ++guard > TickLoopLimit)
                return TickLayout{};
            first = next;
        }
    } else {
        while (first >= viewMin + t.Step) {
            const double next = first - t.Step;
            if (next == first || ++guard > TickLoopLimit)
                return TickLayout{};
            first = next;
        }
    }
    t.First = first;
    int count = 0;
    // Ticks are counted by the same repeated addition a caller would use to place them, up to and
    // including viewMax.
    for (double v = first; v <= viewMax; v += t.Step) {
        if (v + t.Step == v || ++count > TickLoopLimit)
            return TickLayout{};
    }
    t.Count = count;
    t.Valid = true;
    return t;
}

namespace {
void ClampWidth(double& lo, double& hi, double w, double rangeMin, double rangeMax)
{
    // The two tests run in turn, so a window wider than the range ends flush with rangeMax and its
    // lo stays below rangeMin.
    if (lo < rangeMin) {
        lo = rangeMin;
        hi = lo + w;
    }
    if (hi > rangeMax) {
        hi = rangeMax;
        lo = hi - w;
    }
}
} // namespace

void ClampWindow(double& lo, double& hi, double rangeMin, double rangeMax)
{
    ClampWidth(lo, hi, hi - lo, rangeMin, rangeMax);
}

void ZoomWindow(double centre, double zoom, double rangeMin, double rangeMax, double& lo, double& hi)
{
    // The width follows the zoom over the whole range: a range 0 … 100 at zoom 4 shows 25 units
    // around centre.
    const double w = (rangeMax - rangeMin) / zoom;
    lo = centre - w / 2;
    hi = centre + w / 2;
    ClampWindow(lo, hi, rangeMin, rangeMax);
}

void PanWindow(double delta, double rangeMin, double rangeMax, double& lo, double& hi)
{
    const double w = hi - lo;
    lo += delta;
    hi += delta;
    ClampWidth(lo, hi, w, rangeMin, rangeMax);
}

double PixelsPerUnit(int length, double zoom, double rangeMin, double rangeMax)
{
    // An empty or reversed range gives an infinite, NaN or negative ratio, which reports 0, the
    // unusable scale.
    const double s = length * zoom / (rangeMax - rangeMin);
    return (std::isfinite(s) && s > 0) ? s : 0.0;
}

void RederiveWindow(double zoom, double rangeMin, double rangeMax, double& lo, double& hi)
{
    const double w = (rangeMax - rangeMin) / zoom;
    // A width or left edge that cannot be used falls back to the whole range.
    if (!std::isfinite(w) || !(w > 0) || !std::isfinite(lo)) {
        lo = rangeMin;
        hi = rangeMax;
        return;
    }
    hi = lo + w;
    ClampWindow(lo, hi, rangeMin, rangeMax);
}

AxisMap ViewAxis(double origin, int length, double viewMin, double viewMax, int direction)
{
    AxisMap m;
    m.Origin = origin;
    m.Min = viewMin;
    m.Direction = direction;
    // With zoom 1 the scale is length over the window: 500 pixels across [0, 10] give 50 pixels
    // per unit.
    m.Scale = PixelsPerUnit(length, 1.0, viewMin, viewMax);
    return m;
}

} // namespace graphmath
