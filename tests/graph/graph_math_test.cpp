// Number texts, tick layout and the zoom/pan window rules of the graph, without any widget.
#include "graph_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace graphmath;

// Each row gives a value, a decimal count and the exact text. Halves go away from zero (2.5 gives
// "3", -2.5 gives "-3"), a negative that rounds to zero loses its sign, more than ten significant
// digits switch to exponent form, and NaN and infinities come out in capitals.
TEST(FormatFixed, WritesFixedDecimalsRoundingHalvesAwayFromZero)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {7.46, 1, "7.5"},
        {-4.2, 1, "-4.2"},
        {7.45, 1, "7.5"}, // 7.4499999... in binary; decided on ten significant digits
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {100, 0, "100"},
        {100, 1, "100.0"},
        {0, 1, "0.0"},
        {-0.04, 1, "0.0"}, // no "-0.0"
        {-1.7e-15, 0, "0"},
        {0.001, 3, "0.001"},
        {0.0005, 3, "0.001"},
        {0.0004, 3, "0.000"},
        {9.96, 1, "10.0"},
        {0.1 + 0.2, 1, "0.3"},
        {-120, 0, "-120"},
        {123456.789, 2, "123456.79"},
        {1234567890.123, 3, "1234567890.000"}, // ten significant digits at most
        {12345678901.0, 0, "1.234567890E+10"},
        {std::numeric_limits<double>::quiet_NaN(), 1, "NAN"},
        {-std::numeric_limits<double>::infinity(), 1, "-INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text)
            << c.value << " with " << c.decimals << " decimals";
}

// The decimals are those the step needs after the point, whatever its sign: 0.005 and -0.005 need
// 3, 0.5 needs 1, and whole steps such as 20 need none.
TEST(TickLayout, DecimalsFollowTheStep)
{
    const std::pair<double, int> cases[] = {{0.001, 3}, {0.005, 3}, {0.01, 2}, {0.05, 2},  {0.1, 1},
                                            {0.5, 1},   {1, 0},     {20, 0},   {-0.005, 3}};
    for (auto [step, decimals] : cases)
        EXPECT_EQ(TickDecimals(step), decimals) << step;
}

// In every row E is the power of ten at or below minSpan rounded to a whole number, never under 1
// (9.4 rounds to 9 so E = 1, 99.5 rounds to 100 so E = 100), and the step is the next mantissa
// times E at or above minSpan, e.g. 37 gives 5 x 10 = 50 and 1234 gives 2 x 1000 = 2000.
TEST(TickLayout, StepIsTheFirstMantissaNotBelowTheMinimumSpan)
{
    struct Case {
        double minSpan;
        double magnitude;
        double step;
    };
    const Case cases[] = {
        {100.0 / 178 * 14, 1, 10}, // a new 320 x 210 graph
        {0.0004, 1, 0.001},        // very small spans still get 0.001 x E
        {0.3, 1, 0.5},
        {9.4, 1, 10},
        {9.7, 10, 10}, // 9.7 reads "10": E = 10
        {37, 10, 50},
        {99.4, 10, 100},
        {99.5, 100, 100},
        {1234, 1000, 2000},
    };
    for (const Case& c : cases) {
        // The window is fifty minimum spans wide, so here the result depends on minSpan alone.
        const TickLayout t = LayoutTicks(0, 50 * c.minSpan, c.minSpan);
        ASSERT_TRUE(t.Valid) << c.minSpan;
        EXPECT_DOUBLE_EQ(t.Magnitude, c.magnitude) << c.minSpan;
        // The tolerance scales with the step because steps such as 0.001 have no exact binary
        // form.
        EXPECT_NEAR(t.Step, c.step, c.step * 1e-12) << c.minSpan;
    }
}

// -115 ... 0 with minSpan 15 gets step 20, whose smallest multiple not below -115 is -100, giving
// six ticks up to 0; 1e6 + 3 ... 1e6 + 40 with minSpan 7 gets step 10, giving ticks 1e6 + 10 ...
// 1e6 + 40, four in all.
TEST(TickLayout, FirstTickIsTheSmallestGridValueNotBelowTheWindow)
{
    struct Case {
        double viewMin, viewMax, minSpan;
        double first;
        int count;
    };
    const Case cases[] = {
        {0, 100, 100.0 / 178 * 14, 0, 11}, // 0, 10, ..., 100
        {-120, 0, 15, -120, 7},            // step 20: -120 ... 0
        {-115, 0, 15, -100, 6},            // -100 ... 0
        {-120.5, -100, 15, -120, 2},
        {5, 100, 15, 20, 5},
        {0.05, 1, 0.07, 0.1, 10},
        {-0.05, 0.05, 0.03, -0.05, 3},
        {1e6 + 3, 1e6 + 40, 7, 1e6 + 10, 4},
    };
    for (const Case& c : cases) {
        const TickLayout t = LayoutTicks(c.viewMin, c.viewMax, c.minSpan);
        ASSERT_TRUE(t.Valid) << c.viewMin;
        EXPECT_NEAR(t.First, c.first, 1e-9) << c.viewMin;
        EXPECT_EQ(t.Count, c.count) << c.viewMin;
        // Together these make First the lowest grid value inside the window: one step lower
        // already falls below viewMin.
        EXPECT_GE(t.First, c.viewMin);
        EXPECT_LT(t.First - t.Step, c.viewMin);
    }
}

TEST(TickLayout, DegenerateInputsGiveNoAxis)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(LayoutTicks(5, 5, 1).Valid);  // empty span
    EXPECT_FALSE(LayoutTicks(10, 5, 1).Valid); // reversed span
    EXPECT_FALSE(LayoutTicks(0, 10, 0).Valid); // no pixel scale
    EXPECT_FALSE(LayoutTicks(0, 10, nan).Valid);
    EXPECT_FALSE(LayoutTicks(0, inf, 1).Valid);
    EXPECT_FALSE(LayoutTicks(1e25, 1e25 + 1e11, 10).Valid); // the step is below the values' resolution
}

// Exact halves go to the even neighbour in both signs, NaN gives 0, and huge magnitudes stop at
// plus or minus 2 to the 30th.
TEST(RoundEven, TiesGoToEvenAndLargeValuesSaturate)
{
    EXPECT_EQ(RoundEven(0.5), 0);
    EXPECT_EQ(RoundEven(1.5), 2);
    EXPECT_EQ(RoundEven(2.5), 2);
    EXPECT_EQ(RoundEven(-0.5), 0);
    EXPECT_EQ(RoundEven(-1.5), -2);
    EXPECT_EQ(RoundEven(2.4999), 2);
    EXPECT_EQ(RoundEven(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(RoundEven(1e300), 1 << 30);
    EXPECT_EQ(RoundEven(-1e300), -(1 << 30));
}

// Each window is 100 / zoom wide, centred on the value, then shifted inside 0 ... 100: centre 10
// at zoom 2 gives -15 ... 35, which becomes 0 ... 50.
TEST(ViewWindow, ZoomCentresOnTheValueAndStaysInsideTheRange)
{
    struct Case {
        double centre, zoom, lo, hi;
    };
    const Case cases[] = {
        {50, 2, 25, 75}, {10, 2, 0, 50}, {95, 2, 50, 100}, {50, 1, 0, 100}, {0, 1, 0, 100}, {99, 4, 75, 100},
    };
    for (const Case& c : cases) {
        double lo = 0, hi = 0;
        ZoomWindow(c.centre, c.zoom, 0, 100, lo, hi);
        EXPECT_DOUBLE_EQ(lo, c.lo) << c.centre << " x" << c.zoom;
        EXPECT_DOUBLE_EQ(hi, c.hi) << c.centre << " x" << c.zoom;
    }
}

// The first argument is added to both edges in value units; the first two calls chain, so 25 ...
// 75 moved by 100 reaches 125 ... 175 and is pushed back to 50 ... 100.
TEST(ViewWindow, PanStopsAtTheEndsKeepingTheWidth)
{
    double lo = 25, hi = 75;
    PanWindow(100, 0, 100, lo, hi);
    EXPECT_DOUBLE_EQ(hi, 100);
    EXPECT_DOUBLE_EQ(lo, 50);
    PanWindow(-1000, 0, 100, lo, hi);
    EXPECT_DOUBLE_EQ(lo, 0);
    EXPECT_DOUBLE_EQ(hi, 50);
    PanWindow(7, -120, 0, lo = -100, hi = -60);
    EXPECT_DOUBLE_EQ(lo, -93);
    EXPECT_DOUBLE_EQ(hi, -53);
    // A window wider than the range ends flush with the upper end.
    lo = -10, hi = 110;
    ClampWindow(lo, hi, 0, 100);
    EXPECT_DOUBLE_EQ(hi, 100);
    EXPECT_DOUBLE_EQ(lo, -20);
}

TEST(ViewWindow, ScaleOfADegenerateRangeIsZero)
{
    // 200 pixels x zoom 2 over a span of 100 is 4; an empty or reversed range or a non-positive
    // pixel count gives 0.
    EXPECT_DOUBLE_EQ(PixelsPerUnit(200, 2, 0, 100), 4);
    EXPECT_EQ(PixelsPerUnit(200, 1, 5, 5), 0);
    EXPECT_EQ(PixelsPerUnit(200, 1, 10, 5), 0);
    EXPECT_EQ(PixelsPerUnit(0, 1, 0, 0), 0);
    EXPECT_EQ(PixelsPerUnit(-5, 1, 0, 100), 0);
}
