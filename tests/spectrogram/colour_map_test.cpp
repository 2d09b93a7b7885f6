// The colour map: lightness rises throughout and steps look equal; levels map onto it.
#include "colour_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Lab {
    double L, a, b;
};

// sRGB to Oklab, to measure the map independently of how it was made.
Lab ToOklab(Rgb c)
{
    auto linear = [](std::uint8_t v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

double Distance(const Lab& p, const Lab& q)
{
    return std::sqrt((q.L - p.L) * (q.L - p.L) + (q.a - p.a) * (q.a - p.a) + (q.b - p.b) * (q.b - p.b));
}

TEST(ColourMap, LightnessRisesAndStepsLookEqual)
{
    // Single entries are rounded to 8 bits a channel, which moves them by about as much as one
    // step; so the steps are measured over 16 entries, where rounding is a tenth of a step.
    constexpr int Stride = 16;
    std::vector<double> steps;
    for (int i = Stride; i < ColourMapSize; i += Stride) {
        const Lab p = ToOklab(ColourMapEntry(i - Stride)), q = ToOklab(ColourMapEntry(i));
        EXPECT_GT(q.L, p.L + 0.02) << i;
        steps.push_back(Distance(p, q));
    }
    for (int i = 1; i < ColourMapSize; ++i) // never darker by more than rounding
        EXPECT_GT(ToOklab(ColourMapEntry(i)).L, ToOklab(ColourMapEntry(i - 1)).L - 0.002) << i;
    const auto [smallest, largest] = std::minmax_element(steps.begin(), steps.end());
    EXPECT_LT(*largest / *smallest, 1.25);
    // Dark to light across most of the range.
    EXPECT_LT(ToOklab(ColourMapEntry(0)).L, 0.3);
    EXPECT_GT(ToOklab(ColourMapEntry(ColourMapSize - 1)).L, 0.9);
}

TEST(ColourMap, LevelsMapLinearlyOverTheRangeAndClamp)
{
    struct Case {
        float db, top, range;
        int index;
    } cases[] = {
        {0, 0, 120, 255},   {-120, 0, 120, 0},  {-60, 0, 120, 128}, {10, 0, 120, 255},
        {-300, 0, 120, 0},  {-30, -20, 20, 128}, {-20, -20, 20, 255}, {-50, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelToColourIndex(c.db, c.top, c.range), c.index) << c.db << " " << c.top << " " << c.range;
    EXPECT_EQ(LevelToColourIndex(std::nanf(""), 0, 120), 0);
    const Rgb top = LevelColour(0, 0, 120);
    EXPECT_EQ(ColourMapTable()[255], 0xff000000u | (unsigned(top.r) << 16) | (unsigned(top.g) << 8) | top.b);
}

} // namespace
