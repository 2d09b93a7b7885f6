// The painting pass, checked on the fields it leaves behind and on the pixels it draws.
#include "graph_fixture.h"

#include <QFontMetrics>

namespace {
const QColor Red(Qt::red);
const QColor Blue(Qt::blue);
} // namespace

// The default graph, rendered at 320 by 210 pixels, shows Y from 0 to 100 on a plot 178 pixels
// tall. That makes 100 / 178 units per pixel. A step of 10 at magnitude 1 then gives ticks at 0,
// 10, … 100, which is eleven ticks needing no decimals.
TEST(GraphPaint, NewGraphGetsElevenYTicksFromZeroToHundred)
{
    TGraphM g;
    const QImage img = Render(g);
    EXPECT_EQ(g.PlotHeight(), 178);
    EXPECT_DOUBLE_EQ(g.YPerPixel(), 100.0 / 178);
    const TickLayout& t = g.YTicks();
    ASSERT_TRUE(t.Valid);
    EXPECT_EQ(t.Magnitude, 1);
    EXPECT_EQ(t.Step, 10);
    EXPECT_EQ(t.First, 0);
    EXPECT_EQ(t.Count, 11);
    EXPECT_EQ(graphmath::TickDecimals(t.Step), 0);
    // Room for the labels is measured on the one-decimal texts of 100 and 0.
    const QFontMetrics fm(g.font());
    EXPECT_EQ(g.YLabelExtent().Right, fm.horizontalAdvance("100.0"));
    EXPECT_EQ(g.YLabelExtent().Bottom, fm.height());
    // The plot starts 8 pixels to the right of the widest Y label.
    EXPECT_EQ(g.PlotLeft(), g.YLabelExtent().Right + 8);
    // The plot width is what is left of the 320 pixels after the left edge, half the width of the
    // widest X label and 3 more pixels.
    EXPECT_EQ(g.PlotWidth(), 320 - g.PlotLeft() - g.XLabelExtent().Right / 2 - 3);
    EXPECT_TRUE(g.XTicks().Valid);

    // The plot bottom sits 24 pixels above the widget's bottom edge, so its top is at 186 - 178 =
    // 8.
    const int bottom = 210 - 24;
    for (int k = 0; k <= 10; ++k) {
        // Tick k marks the value 10k. For k = 5 this is 50 × 178 / 100 = 89 pixels above the
        // bottom, at y = 97.
        const int y = bottom - graphmath::RoundEven(k * 10 / g.YPerPixel());
        // Two pixels left of the plot edge lies on each tick mark. Ticks are about 17.8 pixels
        // apart, so 3 pixels lower is clear of them.
        EXPECT_EQ(img.pixelColor(g.PlotLeft() - 2, y), QColor(Qt::black)) << "tick " << k;
        EXPECT_NE(img.pixelColor(g.PlotLeft() - 2, y + 3), QColor(Qt::black)) << "between ticks " << k;
    }
    // Dotted grid line at 50: every other pixel in the grid colour.
    const int y50 = bottom - graphmath::RoundEven(50 / g.YPerPixel());
    // The strip leaves out the frame columns at both ends, so only grid dots are counted.
    const int dots = CountColour(img, g.ColorGrid(), QRect(g.PlotLeft() + 1, y50, g.PlotWidth() - 2, 1));
    // A dotted line colours about half its pixels, with a tenth of the width allowed either way.
    EXPECT_NEAR(dots, g.PlotWidth() / 2, g.PlotWidth() / 10);
    // Frame of the plot area.
    EXPECT_EQ(img.pixelColor(g.PlotLeft() + 5, bottom - g.PlotHeight()), QColor(Qt::black));
    // The right frame column is at PlotLeft + PlotWidth.
    EXPECT_EQ(img.pixelColor(g.PlotLeft() + g.PlotWidth(), bottom - 5), QColor(Qt::black));
}

// Scale 400 shows a quarter of the 0…100 range, 25 units. The lowest multiple of the step 2 at or
// above -15 is -14. That is 1 unit above the bottom, or RoundEven(178 / 25) = 7 pixels.
TEST(GraphPaint, FirstYTickKeepsItsOffsetWhenTheWindowReachesBelowTheRange)
{
    TGraphM g;
    g.Curves()->Add();
    // The zoom is applied only after a first pass has laid the plot out.
    Render(g);
    g.setAnchor(QPoint(-1, 0));
    g.SetScale(400);
    g.SetViewOrigin(0, 10); // visible Y -15 ... 10
    const QImage img = Render(g);
    ASSERT_TRUE(g.YTicks().Valid);
    EXPECT_EQ(g.YTicks().Step, 2);
    EXPECT_DOUBLE_EQ(g.YTicks().First, -14);
    const int offset = graphmath::RoundEven(1 / g.YPerPixel());
    EXPECT_EQ(img.pixelColor(g.PlotLeft() - 2, 210 - 24 - offset), QColor(Qt::black));
}

// Points at -10…250 and -50…150 widen the default 0…100 range. Narrower points later leave it as
// it is. At scale 200, a far-off point leaves both the range and the view window unchanged.
TEST(GraphPaint, AutoRangingOnlyWidensAndOnlyWhileNotZoomed)
{
    TGraphM g;
    TCurve* c = g.Curves()->Add();
    c->AddPoint(-10, -50);
    c->AddPoint(250, 150);
    Render(g);
    EXPECT_EQ(g.MinXValue(), -10);
    EXPECT_EQ(g.MaxXValue(), 250);
    EXPECT_EQ(g.MinYValue(), -50);
    EXPECT_EQ(g.MaxYValue(), 150);
    EXPECT_EQ(g.ViewMinX(), -10);
    EXPECT_EQ(g.ViewMaxY(), 150);

    c->Clear();
    c->AddPoint(0, 0);
    c->AddPoint(10, 10);
    Render(g);
    EXPECT_EQ(g.MinXValue(), -10) << "never narrows";
    EXPECT_EQ(g.MaxYValue(), 150);

    g.setAnchor(QPoint(-1, 0));
    g.SetScale(200);
    const double viewMin = g.ViewMinX();
    c->AddPoint(1000, 1000);
    Render(g);
    EXPECT_EQ(g.MaxXValue(), 250) << "no widening while zoomed";
    EXPECT_EQ(g.ViewMinX(), viewMin);

    // A curve without points does not pull the range toward 0.
    TGraphM h;
    // With preset ranges, the point (50, 30) raises only the Y maximum. Y 12 lies above the
    // minimum of 10, and X 50 lies inside 30…100. The second, empty curve changes nothing.
    h.setMinYValue(10);
    h.setMaxYValue(20);
    h.setMinXValue(30);
    TCurve* a = h.Curves()->Add();
    h.Curves()->Add();
    a->AddPoint(40, 12);
    a->AddPoint(50, 30);
    Render(h);
    EXPECT_EQ(h.MinYValue(), 10);
    EXPECT_EQ(h.MaxYValue(), 30);
    EXPECT_EQ(h.MinXValue(), 30);
    EXPECT_EQ(h.MaxXValue(), 100);
}

TEST(GraphPaint, OnePointCurveIsNotDrawnTwoPointsAre)
{
    TGraphM g;
    TCurve* c = g.Curves()->Add();
    c->setColorGraph(Red);
    c->AddPoint(50, 50);
    EXPECT_EQ(CountColour(Render(g), Red), 0);
    c->AddPoint(60, 60);
    // Two points give one segment; more than 10 red pixels shows it was drawn.
    EXPECT_GT(CountColour(Render(g), Red), 10);
}

TEST(GraphPaint, MarkersSitOnEveryPointButTheFirst)
{
    struct Case {
        int thick;
        bool curveDetails;
        bool graphDetails;
        QPoint inside;  // offset from the point that the marker covers
        QPoint outside; // offset just beyond it
    };
    // Either details flag is enough for markers. Thickness 5 marks the same square as thickness 1.
    const Case cases[] = {
        {1, true, false, QPoint(-2, -2), QPoint(-3, -3)}, // 5 x 5 from (x-2, y-2)
        {1, false, true, QPoint(2, 2), QPoint(3, 3)},
        {4, true, false, QPoint(1, 1), QPoint(2, 2)}, // 4 x 4 from (x-2, y-2), drawn with a thin pen
        {5, false, true, QPoint(-2, -2), QPoint(-3, -3)},
    };
    for (const Case& k : cases) {
        TGraphM g;
        g.setDetails(k.graphDetails);
        TCurve* c = g.Curves()->Add();
        c->setColorGraph(Red);
        c->setThickLine(k.thick);
        c->setDetails(k.curveDetails);
        for (int x : {20, 40, 60, 80})
            c->AddPoint(x, 50);
        const QImage img = Render(g);
        for (int i = 0; i < 4; ++i) {
            const QPoint p = PixelOf(g, 20 + 20 * i, 50);
            // The offsets are diagonal, off the pixel row of the horizontal line through the
            // points. The first point, i = 0, must stay uncovered.
            EXPECT_EQ(img.pixelColor(p + k.inside) == Red, i > 0) << "thick " << k.thick << " point " << i;
            EXPECT_NE(img.pixelColor(p + k.outside), Red) << "thick " << k.thick << " point " << i;
        }
    }
}

TEST(GraphPaint, ZoomTextIsGreyOnWhiteWhiteOnColourAndCanBeOff)
{
    TGraphM g;
    // The top-right corner of the 320-pixel-wide widget, where the zoom text is drawn.
    const QRect corner(200, 0, 120, 45);
    const QColor grey(0xDC, 0xDC, 0xDC);
    EXPECT_GT(CountColour(Render(g), grey, corner), 20);
    g.setColor(Qt::darkGreen);
    // On a dark green background the text turns white. With the text switched off, the same corner
    // has no white at all.
    EXPECT_GT(CountColour(Render(g), Qt::white, corner), 20);
    g.setShowTextScale(false);
    EXPECT_EQ(CountColour(Render(g), Qt::white, corner), 0);
}

TEST(GraphPaint, CurvesCoverTheLeftFrameButNotTheRightOne)
{
    TGraphM g;
    g.setColorAxis(Blue);
    TCurve* c = g.Curves()->Add();
    c->setColorGraph(Red);
    c->AddPoint(0, 50);
    c->AddPoint(100, 50);
    Render(g);
    g.setAnchor(QPoint(-1, 0));
    g.SetScale(200); // the line now runs past both ends of the plot
    const QImage img = Render(g);
    const int y = PixelOf(g, 50, 50).y();
    // The curve is drawn over the left frame column, is covered by the right frame column in the
    // axis colour, and is not drawn at all one pixel further right.
    EXPECT_EQ(img.pixelColor(g.PlotLeft(), y), Red);
    EXPECT_EQ(img.pixelColor(g.PlotLeft() + g.PlotWidth(), y), Blue);
    EXPECT_EQ(img.pixelColor(g.PlotLeft() + g.PlotWidth() + 1, y), QColor(Qt::white));
}

TEST(GraphPaint, EmptyYSpanFallsBackToPlainAxisLines)
{
    TGraphM g;
    g.setMinYValue(100); // = MaxYValue
    const QImage img = Render(g);
    EXPECT_FALSE(g.YTicks().Valid);
    // Without Y labels the plot edge falls back to x = 20. The axis line runs there from y = 5
    // down to 185.
    EXPECT_EQ(g.PlotLeft(), 20);
    EXPECT_EQ(img.pixelColor(20, 5), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(20, 210 - 25), QColor(Qt::black));
    // Without an earlier layout there is no plot width: the X axis falls back too.
    EXPECT_FALSE(g.XTicks().Valid);
    EXPECT_EQ(img.pixelColor(150, 210 - 20), QColor(Qt::black));
}

TEST_F(ShownGraph, FocusRectangleIsDrawnOnlyWithTheFocus)
{
    // Dotted and inverting: on the white background every other edge pixel turns black.
    QImage img = Render(*graph);
    // In the top edge of the widget, every other one of its 320 pixels turns black, about 160 in
    // all.
    const int dark = CountColour(img, Qt::black, QRect(0, 0, 320, 1));
    EXPECT_NEAR(dark, 160, 2);
    edit->setFocus();
    // The focus moves asynchronously, so the test waits up to a second for it to leave.
    ASSERT_TRUE(waitUntil([this] { return !graph->hasFocus(); }, 1000));
    img = Render(*graph);
    EXPECT_EQ(CountColour(img, Qt::black, QRect(0, 0, 320, 1)), 0);
    EXPECT_GT(PassesCausedBy([this] { graph->setFocus(); }), 0) << "gaining the focus repaints";
}
