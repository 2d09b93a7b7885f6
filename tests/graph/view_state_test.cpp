// The view state on its own: the map both ways, the common zoom, time-only and box zoom, range
// changes under a zoom, and the navigator's proportions.
#include "view_state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// X 0 ... 100 over 200 pixels from 40, Y -120 ... 100 over 176 pixels up from 186.
ViewState Laid()
{
    ViewState v;
    v.X.Min = 0;
    v.X.Max = 100;
    v.Y.Min = -120;
    v.Y.Max = 100;
    v.PlotLeft = 40;
    v.PlotWidth = 200;
    v.PlotBottom = 186;
    v.PlotHeight = 176;
    v.ShowWhole();
    return v;
}

double Width(const AxisView& a)
{
    return a.Hi - a.Lo;
}

} // namespace

TEST(ViewState, MapRoundTripsPixelsAndPutsTheWindowOnThePlotEdges)
{
    ViewState v = Laid();
    v.SetScale(300, 37.5, -20);
    const ValueMap m = v.Map();
    EXPECT_EQ(m.X.ToPixel(v.X.Lo), 40);
    EXPECT_EQ(m.X.ToPixel(v.X.Hi), 240);
    EXPECT_EQ(m.Y.ToPixel(v.Y.Lo), 186);
    EXPECT_EQ(m.Y.ToPixel(v.Y.Hi), 10);
    for (int px : {40, 41, 117, 239, 240, 500, -3})
        EXPECT_EQ(m.X.ToPixel(m.X.ToValue(px)), px) << px;
    for (int py : {10, 11, 99, 186, -40})
        EXPECT_EQ(m.Y.ToPixel(m.Y.ToValue(py)), py) << py;
}

TEST(ViewState, CommonZoomCentresOnTheValueAndClampsIntoTheRange)
{
    struct Case {
        int scale;
        double cx;
        double lo, hi; // expected X window
    };
    const Case cases[] = {
        {200, 50, 25, 75}, {200, 10, 0, 50}, {200, 99, 50, 100}, {400, 60, 47.5, 72.5}, {50, 80, 0, 100},
    };
    for (const Case& c : cases) {
        ViewState v = Laid();
        v.Scale = 150; // so that a request for 100 (or below) still changes something
        EXPECT_TRUE(v.SetScale(c.scale, c.cx, -10));
        EXPECT_EQ(v.Scale, std::max(c.scale, 100));
        EXPECT_DOUBLE_EQ(v.X.Lo, c.lo) << c.scale << " at " << c.cx;
        EXPECT_DOUBLE_EQ(v.X.Hi, c.hi) << c.scale << " at " << c.cx;
        EXPECT_DOUBLE_EQ(Width(v.Y), 220 * 100.0 / v.Scale) << "Y zooms with X";
    }
    ViewState v = Laid();
    EXPECT_FALSE(v.SetScale(100, 50, 0)) << "the same scale changes nothing";
}

TEST(ViewState, TimeZoomNarrowsXAloneAboutAValueThatKeepsItsPlace)
{
    struct Case {
        double zoom;   // X zoom before (around 50)
        double factor;
        double cx;
        double lo, hi; // expected X window
        int scale;
    };
    const Case cases[] = {
        {1, 4, 30, 22.5, 47.5, 400},      // 30 stays 30 % across the window
        {1, 2, 50, 25, 75, 200},
        {4, 2, 40, 38.75, 51.25, 800},    // in from 37.5 ... 62.5
        {10, 0.5, 46, 44, 64, 500},       // out from 45 ... 55: 46 stays a tenth across
        {4, 0.125, 50, 0, 100, 100},      // out past the whole range: the whole range
        {2, 4, 74, 61.75, 74.25, 800},    // in near the window's end, from 25 ... 75
        {8, 0.2, 56, 0, 62.5, 160},       // out near the start: clamped, width kept
    };
    for (const Case& c : cases) {
        ViewState v = Laid();
        if (c.zoom > 1)
            v.ZoomX(c.zoom, 50);
        ASSERT_TRUE(v.ZoomX(c.factor, c.cx));
        EXPECT_DOUBLE_EQ(v.X.Lo, c.lo) << c.zoom << " x " << c.factor << " at " << c.cx;
        EXPECT_DOUBLE_EQ(v.X.Hi, c.hi) << c.zoom << " x " << c.factor << " at " << c.cx;
        EXPECT_DOUBLE_EQ(v.Y.Lo, -120) << "Y keeps the whole range";
        EXPECT_DOUBLE_EQ(v.Y.Hi, 100);
        EXPECT_EQ(v.Scale, c.scale);
        EXPECT_EQ(v.Zoomed(), c.scale > 100);
    }
    ViewState whole = Laid();
    EXPECT_FALSE(whole.ZoomX(0.5, 50)) << "already the whole range";

    // An hour of samples down to a few of them: deep, but bounded, and still around the value.
    ViewState hour = Laid();
    hour.X.Max = 3600;
    hour.ShowWhole();
    for (int k = 0; k < 80; ++k)
        hour.ZoomX(2, 1234.5678);
    EXPECT_NEAR(hour.X.Zoom, ViewState::MaxZoom, ViewState::MaxZoom * 1e-9);
    EXPECT_GT(hour.X.Hi, hour.X.Lo);
    EXPECT_LE(hour.X.Lo, 1234.5678);
    EXPECT_GE(hour.X.Hi, 1234.5678);
    EXPECT_GT(hour.Scale, 100);
}

TEST(ViewState, BoxZoomShowsTheBoxWithAZoomPerAxis)
{
    struct Case {
        double x0, y0, x1, y1;
        double lo, hi, ylo, yhi; // expected windows
    };
    const Case cases[] = {
        {20, -50, 40, 60, 20, 40, -50, 60},    // corners in any order
        {40, 60, 20, -50, 20, 40, -50, 60},
        {90, 80, 110, 120, 80, 100, 60, 100}, // partly outside: moved back, size kept
    };
    for (const Case& c : cases) {
        ViewState v = Laid();
        ASSERT_TRUE(v.ZoomToBox(c.x0, c.y0, c.x1, c.y1));
        EXPECT_DOUBLE_EQ(v.X.Lo, c.lo);
        EXPECT_DOUBLE_EQ(v.X.Hi, c.hi);
        EXPECT_DOUBLE_EQ(v.Y.Lo, c.ylo);
        EXPECT_DOUBLE_EQ(v.Y.Hi, c.yhi);
        EXPECT_DOUBLE_EQ(v.X.Zoom, 100 / (c.hi - c.lo));
        EXPECT_DOUBLE_EQ(v.Y.Zoom, 220 / (c.yhi - c.ylo));
        EXPECT_EQ(v.Scale, int(std::nearbyint(100 * std::max(v.X.Zoom, v.Y.Zoom))));
    }
    ViewState v = Laid();
    EXPECT_FALSE(v.ZoomToBox(20, 5, 20, 60)) << "no width";
    // A box the size of the whole range in X and a little smaller in Y is still a zoom.
    ASSERT_TRUE(v.ZoomToBox(0, -119, 100, 100));
    EXPECT_GT(v.Scale, 100);
}

TEST(ViewState, ARangeChangeUnderAZoomKeepsEachAxisZoom)
{
    ViewState v = Laid();
    v.ZoomX(4, 50);
    v.X.Max = 200;
    v.RangeChanged(true);
    EXPECT_DOUBLE_EQ(Width(v.X), 50) << "a quarter of the new range";
    EXPECT_DOUBLE_EQ(v.X.Lo, 37.5) << "left edge kept";
    v.Y.Min = -20;
    v.RangeChanged(false);
    EXPECT_DOUBLE_EQ(v.Y.Lo, -20);
    EXPECT_DOUBLE_EQ(v.Y.Hi, 100) << "Y was not zoomed: its window is the whole new range";
}

TEST(ViewState, ProportionsRoundTripTheWindowAndMatchPixelArithmetic)
{
    ViewState v = Laid();
    v.SetScale(400, 30, 10);
    const ViewProportions p = v.Proportions();
    EXPECT_DOUBLE_EQ(p.Width, 0.25);
    EXPECT_DOUBLE_EQ(p.Height, 0.25);
    const double lo = v.X.Lo, hi = v.Y.Hi;
    v.MoveOrigin(0, 0);
    v.MoveToProportions(Proportion{p.Left, 1}, Proportion{p.Top, 1});
    EXPECT_NEAR(v.X.Lo, lo, 1e-12);
    EXPECT_NEAR(v.Y.Hi, hi, 1e-12);

    // A navigator rectangle's edge at pixel 37 of 118: the same value as min + 37 / (118 / span),
    // to the bit, however the range lies.
    for (double min : {-120.0, 0.0, 1e-3, 44100.0}) {
        const double max = min + 220;
        const Proportion edge{37, 118};
        EXPECT_EQ(edge.Of(min, max), min + 37 / (118 / (max - min))) << min;
        EXPECT_DOUBLE_EQ(edge.Value(), 37.0 / 118);
    }
}
