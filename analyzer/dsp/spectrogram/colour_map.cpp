/*
 * Builds a 256-entry ARGB colour table once, from a path through Oklab space. PathPoint gives the
 * colour at t in [0, 1] and lowers chroma by bisection wherever the path would leave sRGB.
 * MakeTable samples that path finely and picks its entries at equal arc lengths along it. The
 * lookup functions clamp their index, or map a dB level linearly onto the table.
 */
#include "colour_map.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
struct Lab {
    double L, a, b;
};

// Oklab to linear sRGB (Ottosson's matrices).
void OklabToLinear(const Lab& c, double rgb[3])
{
    const double l_ = c.L + 0.3963377774 * c.a + 0.2158037573 * c.b;
    const double m_ = c.L - 0.1055613458 * c.a - 0.0638541728 * c.b;
    const double s_ = c.L - 0.0894841775 * c.a - 1.2914855480 * c.b;
    const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    rgb[0] = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    rgb[1] = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    rgb[2] = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
}

// True only when all three linear sRGB components lie in [0, 1].
bool InGamut(const Lab& c)
{
    double rgb[3];
    OklabToLinear(c, rgb);
    return rgb[0] >= 0 && rgb[0] <= 1 && rgb[1] >= 0 && rgb[1] <= 1 && rgb[2] >= 0 && rgb[2] <= 1;
}

// Clamps to [0, 1], applies the sRGB transfer curve (linear below 0.0031308, a 1/2.4 power above),
// then rounds to 0..255.
std::uint8_t Encode(double linear)
{
    const double x = std::clamp(linear, 0.0, 1.0);
    const double v = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
    return std::uint8_t(std::lround(255 * v));
}

// The path: lightness 0.26 -> 0.92, hue 300 -> 100 degrees, chroma growing towards yellow and
// held inside the sRGB gamut.
Lab PathPoint(double t)
{
    const double L = 0.26 + 0.66 * t;
    const double h = (300 - 200 * t) * M_PI / 180;
    double chroma = 0.11 + 0.07 * t * t;
    auto at = [&](double c) { return Lab{L, c * std::cos(h), c * std::sin(h)}; };
    // Bisection keeps lo at an accepted chroma, starting from grey, and hi at a rejected one.
    // Forty halvings leave a gap of chroma / 2^40, and the in-gamut end is kept.
    if (!InGamut(at(chroma))) {
        double lo = 0, hi = chroma;
        for (int i = 0; i < 40; ++i) {
            const double mid = 0.5 * (lo + hi);
            (InGamut(at(mid)) ? lo : hi) = mid;
        }
        chroma = lo;
    }
    return at(chroma);
}

std::array<std::uint32_t, ColourMapSize> MakeTable()
{
    // A fine trace of the path, then entries at equal distances along it.
    constexpr int Fine = 8192;
    std::vector<Lab> trace(Fine + 1);
    std::vector<double> distance(Fine + 1, 0.0);
    for (int i = 0; i <= Fine; ++i) {
        trace[std::size_t(i)] = PathPoint(double(i) / Fine);
        if (i > 0) {
            const Lab& p = trace[std::size_t(i - 1)];
            const Lab& q = trace[std::size_t(i)];
            distance[std::size_t(i)] =
                distance[std::size_t(i - 1)] + std::sqrt((q.L - p.L) * (q.L - p.L) + (q.a - p.a) * (q.a - p.a) +
                                                         (q.b - p.b) * (q.b - p.b));
        }
    }
    std::array<std::uint32_t, ColourMapSize> table{};
    std::size_t j = 0;
    for (int e = 0; e < ColourMapSize; ++e) {
        // The target arc length: entry 0 sits at the start of the path and entry 255 at its total
        // length.
        const double want = distance.back() * e / (ColourMapSize - 1);
        // The targets only grow, so j never moves back and the whole scan is linear in Fine.
        while (j + 1 < distance.size() && distance[j + 1] < want)
            ++j;
        const std::size_t k = std::min(j + 1, distance.size() - 1);
        const double span = distance[k] - distance[j];
        // The fraction of the way from trace point j to k. Two coincident points (span 0) take f =
        // 0.
        const double f = span > 0 ? std::clamp((want - distance[j]) / span, 0.0, 1.0) : 0.0;
        const Lab& p = trace[j];
        const Lab& q = trace[k];
        double rgb[3];
        OklabToLinear({p.L + f * (q.L - p.L), p.a + f * (q.a - p.a), p.b + f * (q.b - p.b)}, rgb);
        // Alpha is always 0xff. Red, green and blue go in bits 16, 8 and 0.
        table[std::size_t(e)] = 0xff000000u | (std::uint32_t(Encode(rgb[0])) << 16) |
                                (std::uint32_t(Encode(rgb[1])) << 8) | std::uint32_t(Encode(rgb[2]));
    }
    return table;
}
} // namespace

const std::array<std::uint32_t, ColourMapSize>& ColourMapTable()
{
    // A function-local static, built on first use and only once, even under concurrent first
    // calls.
    static const std::array<std::uint32_t, ColourMapSize> table = MakeTable();
    return table;
}

Rgb ColourMapEntry(int index)
{
    // Indices out of range take the nearest end of the table.
    const std::uint32_t v = ColourMapTable()[std::size_t(std::clamp(index, 0, ColourMapSize - 1))];
    return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

int LevelToColourIndex(float db, float topDb, float rangeDb)
{
    // A range that is not positive, including a NaN range, or a NaN level gives entry 0.
    if (!(rangeDb > 0) || std::isnan(db))
        return 0;
    // For example, top 0 dB with a range of 80 dB places -40 dB at t = 0.5, and int(0.5 * 255 +
    // 0.5) gives entry 128.
    const float t = (db - (topDb - rangeDb)) / rangeDb;
    return std::clamp(int(t * (ColourMapSize - 1) + 0.5f), 0, ColourMapSize - 1);
}

Rgb LevelColour(float db, float topDb, float rangeDb)
{
    return ColourMapEntry(LevelToColourIndex(db, topDb, rangeDb));
}
