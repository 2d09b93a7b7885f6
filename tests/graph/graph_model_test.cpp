// The graph's model: defaults, the write rules of its properties (with and without repaint),
// curves, and the view operations SetScale, PanTo and SetViewOrigin.
#include "graph_fixture.h"

#include <QSignalSpy>

#include <limits>
#include <stdexcept>

// Until a painting pass every edge of the visible window reads 0; a Scale of 100 is zoom 1.0, and
// the empty curve collection points back to this graph.
TEST(GraphModel, NewGraphStartsAtTheWholeDefaultRange)
{
    TGraphM g;
    EXPECT_EQ(g.width(), 320);
    EXPECT_EQ(g.height(), 210);
    EXPECT_EQ(g.Scale(), 100);
    EXPECT_EQ(g.Zoom(), 1.0);
    EXPECT_EQ(g.MinXValue(), 0);
    EXPECT_EQ(g.MaxXValue(), 100);
    EXPECT_EQ(g.MinYValue(), 0);
    EXPECT_EQ(g.MaxYValue(), 100);
    EXPECT_EQ(g.ViewMinX(), 0);
    EXPECT_EQ(g.ViewMaxX(), 0);
    EXPECT_EQ(g.ViewMinY(), 0);
    EXPECT_EQ(g.ViewMaxY(), 0);
    EXPECT_EQ(g.StepScale(), 100);
    EXPECT_EQ(g.Precision(), 1);
    EXPECT_EQ(g.DecimalHint(), 1);
    EXPECT_TRUE(g.ShowTextScale());
    EXPECT_TRUE(g.GridX());
    EXPECT_TRUE(g.GridY());
    EXPECT_TRUE(g.ShowHint());
    EXPECT_FALSE(g.Details());
    EXPECT_EQ(g.Color(), QColor(Qt::white));
    EXPECT_EQ(g.ColorGrid(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(g.ColorAxis(), QColor(Qt::black));
    EXPECT_EQ(g.ScaleTextColor(), QColor(0xDC, 0xDC, 0xDC));
    EXPECT_EQ(g.BottomMargin(), 24);
    EXPECT_EQ(g.Curves()->Count(), 0);
    EXPECT_EQ(g.Curves()->OwnerGraph(), &g);
    EXPECT_FALSE(g.HasData());
    EXPECT_EQ(g.Navigator(), nullptr);
    EXPECT_TRUE(g.focusPolicy() & Qt::TabFocus);
}

// The rows run in order on one shown graph and build on each other's state, so "again" and "same"
// rows depend on the row before. PassesCausedBy runs a write and counts the painting passes it
// causes.
TEST_F(ShownGraph, PropertyWritesStoreClampRejectAndRepaintAsRuled)
{
    struct Row {
        const char* what;
        std::function<void()> write;
        std::function<bool()> stored;
        bool repaints;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // This curve stays in the collection, which is why the last row expects a count of 2.
    TCurve* curve = graph->Curves()->Add();
    // The rows fix these rules: a negative maximum becomes 0, a NaN minimum and a DecimalHint of 7
    // or -1 are ignored, Precision 4 falls back to 1, StepScale 0 becomes 100, DecimalHint never
    // repaints, StepScale repaints only once Scale is above 100, and setColor repaints even for
    // its current colour while ColorGrid, GridX and the curve setters skip unchanged values.
    const Row rows[] = {
        {"MaxXValue -5 -> 0", [&] { graph->setMaxXValue(-5); }, [&] { return graph->MaxXValue() == 0; },
         true},
        {"MaxXValue 0 again", [&] { graph->setMaxXValue(0); }, [&] { return graph->MaxXValue() == 0; },
         false},
        {"MaxXValue 100", [&] { graph->setMaxXValue(100); }, [&] { return graph->MaxXValue() == 100; }, true},
        {"MaxYValue -5 -> 0", [&] { graph->setMaxYValue(-5); }, [&] { return graph->MaxYValue() == 0; },
         true},
        {"MaxYValue 100", [&] { graph->setMaxYValue(100); }, [&] { return graph->MaxYValue() == 100; }, true},
        {"MinYValue -5", [&] { graph->setMinYValue(-5); }, [&] { return graph->MinYValue() == -5; }, true},
        {"MinYValue -5 again", [&] { graph->setMinYValue(-5); }, [&] { return graph->MinYValue() == -5; },
         false},
        {"MinXValue NaN ignored", [&] { graph->setMinXValue(nan); }, [&] { return graph->MinXValue() == 0; },
         false},
        {"DecimalHint 7 ignored", [&] { graph->setDecimalHint(7); },
         [&] { return graph->DecimalHint() == 1; }, false},
        {"DecimalHint -1 ignored", [&] { graph->setDecimalHint(-1); },
         [&] { return graph->DecimalHint() == 1; }, false},
        {"DecimalHint 6", [&] { graph->setDecimalHint(6); }, [&] { return graph->DecimalHint() == 6; },
         false},
        {"Precision 3", [&] { graph->setPrecision(3); }, [&] { return graph->Precision() == 3; }, true},
        {"Precision 4 -> 1", [&] { graph->setPrecision(4); }, [&] { return graph->Precision() == 1; }, true},
        {"StepScale 0 -> 100 (not zoomed)", [&] { graph->setStepScale(0); },
         [&] { return graph->StepScale() == 100; }, false},
        {"StepScale 50 (not zoomed)", [&] { graph->setStepScale(50); },
         [&] { return graph->StepScale() == 50; }, false},
        {"zoom to 150", [&] { graph->SetScale(150); }, [&] { return graph->Scale() == 150; }, true},
        {"StepScale 100 while zoomed", [&] { graph->setStepScale(100); },
         [&] { return graph->StepScale() == 100; }, true},
        {"Color white again", [&] { graph->setColor(Qt::white); },
         [&] { return graph->Color() == QColor(Qt::white); }, true},
        {"ColorGrid same", [&] { graph->setColorGrid(QColor(0xC0, 0xC0, 0xC0)); }, [] { return true; },
         false},
        {"ColorAxis red", [&] { graph->setColorAxis(Qt::red); },
         [&] { return graph->ColorAxis() == QColor(Qt::red); }, true},
        {"GridX same", [&] { graph->setGridX(true); }, [] { return true; }, false},
        {"GridY off", [&] { graph->setGridY(false); }, [&] { return !graph->GridY(); }, true},
        {"ShowTextScale off", [&] { graph->setShowTextScale(false); },
         [&] { return !graph->ShowTextScale(); }, true},
        {"Details on", [&] { graph->setDetails(true); }, [&] { return graph->Details(); }, true},
        {"curve ColorGraph red", [&] { curve->setColorGraph(Qt::red); },
         [&] { return curve->ColorGraph() == QColor(Qt::red); }, true},
        {"curve ColorGraph same", [&] { curve->setColorGraph(Qt::red); }, [] { return true; }, false},
        {"curve ThickLine 3", [&] { curve->setThickLine(3); }, [&] { return curve->ThickLine() == 3; }, true},
        {"curve Details same", [&] { curve->setDetails(false); }, [] { return true; }, false},
        {"curve Clear", [&] { curve->Clear(); }, [&] { return curve->LastIndex() == -1; }, true},
        {"Curves.Add", [&] { graph->Curves()->Add(); }, [&] { return graph->Curves()->Count() == 2; }, true},
    };
    for (const Row& row : rows) {
        const int passes = PassesCausedBy(row.write);
        EXPECT_TRUE(row.stored()) << row.what;
        // Only whether any pass happened is checked, not how many.
        EXPECT_EQ(passes > 0, row.repaints) << row.what << " (" << passes << " passes)";
    }
}

// 2048 AddPoint calls in one measured write must cost a single painting pass, so adding points may
// not paint per point.
TEST_F(ShownGraph, ABurstOfPointsCostsOnePaintingPass)
{
    TCurve* c = graph->Curves()->Add();
    const int passes = PassesCausedBy([&] {
        for (int i = 0; i < 2048; ++i)
            c->AddPoint(i, i % 100);
    });
    EXPECT_EQ(passes, 1);
}

TEST(GraphCurves, PointsAccessAndAssignment)
{
    TGraphM g;
    TCurve* c = g.Curves()->Add();
    EXPECT_EQ(c->LastIndex(), -1);
    EXPECT_EQ(c->Index(), 0);
    c->AddPoint(1.5, -2);
    c->AddPoint(3, 4);
    EXPECT_EQ(c->LastIndex(), 1);
    EXPECT_EQ(c->GetPoint(1).X, 3);
    EXPECT_EQ(c->GetPoint(1).Y, 4);
    // Reading outside 0 ... LastIndex gives (0, 0), while a bad Items index and X and Y of unequal
    // length throw.
    for (int bad : {-1, 2, 1000}) {
        EXPECT_EQ(c->GetPoint(bad).X, 0) << bad;
        EXPECT_EQ(c->GetPoint(bad).Y, 0) << bad;
    }
    EXPECT_THROW(g.Curves()->Items(1), std::out_of_range);
    EXPECT_THROW(g.Curves()->Items(-1), std::out_of_range);
    EXPECT_THROW(c->SetPoints({1, 2}, {1}), std::invalid_argument);

    c->setColorGraph(Qt::blue);
    c->setThickLine(4);
    c->setDetails(true);
    TCurve* copy = g.Curves()->Add();
    // Assign takes colour, thickness and Details, but no points.
    copy->Assign(*c);
    EXPECT_EQ(copy->ColorGraph(), QColor(Qt::blue));
    EXPECT_EQ(copy->ThickLine(), 4);
    EXPECT_TRUE(copy->Details());
    EXPECT_EQ(copy->LastIndex(), -1) << "points are not copied";

    // Assigning a whole collection replaces the curves by new ones with the same settings.
    TGraphM other;
    other.Curves()->Add()->AddPoint(9, 9);
    // Afterwards other's own curve and its point are gone: both curves are new, carry g's settings
    // without points, and belong to other's collection.
    other.setCurves(*g.Curves());
    ASSERT_EQ(other.Curves()->Count(), 2);
    EXPECT_EQ(other.Curves()->Items(0)->ColorGraph(), QColor(Qt::blue));
    EXPECT_EQ(other.Curves()->Items(0)->LastIndex(), -1);
    EXPECT_EQ(other.Curves()->Items(1)->Collection(), other.Curves());
}

// Extent holds the bounds of the finite points only; XAscending allows equal neighbours (2 then 2)
// and turns false once an X drops, as 1.5 after 2. Clear resets Any to false and XAscending to
// true.
TEST(GraphCurves, ExtentFollowsThePointsAndSkipsNonFiniteValues)
{
    TCurves curves;
    TCurve* c = curves.Add();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    c->AddPoint(1, 5);
    c->AddPoint(2, nan);
    c->AddPoint(2, -3);
    EXPECT_TRUE(c->Extent().Any);
    EXPECT_TRUE(c->Extent().XAscending);
    EXPECT_EQ(c->Extent().MinY, -3);
    EXPECT_EQ(c->Extent().MaxY, 5);
    c->AddPoint(1.5, 100);
    EXPECT_FALSE(c->Extent().XAscending);
    EXPECT_EQ(c->Extent().MaxY, 100);
    c->Clear();
    EXPECT_FALSE(c->Extent().Any);
    EXPECT_TRUE(c->Extent().XAscending);
    c->SetPoints({0, 1, 1, 7}, {2, 3, nan, -1});
    EXPECT_TRUE(c->Extent().XAscending);
    EXPECT_EQ(c->Extent().MaxX, 7);
    EXPECT_EQ(c->Extent().MinY, -1);
}

TEST(GraphCurves, ASharedSeriesIsShownByReferenceAndDrawnLikeItsPoints)
{
    // 100 000 samples, X from the index: shown without copying, and the same picture as the
    // same points added as the curve's own.
    auto samples = std::make_shared<std::vector<double>>(100000);
    for (std::size_t i = 0; i < samples->size(); ++i)
        (*samples)[i] = 40 * std::sin(double(i) * 0.001) + double(i % 7);
    // Both passes run the same checks, once handing the curve an envelope built from the series
    // and once without.
    for (bool withEnvelope : {false, true}) {
        SCOPED_TRACE(withEnvelope ? "envelope made with the series" : "envelope made by the curve");
        MinMaxEnvelope envelope;
        BuildEnvelope(samples->data(), samples->size(), 10, envelope);

        TGraphM shared;
        shared.resize(400, 200);
        TCurve* c = shared.Curves()->Add();
        const std::uint64_t before = c->Revision();
        // With the X pointer null and the next fields 0 and 1, X equals the sample index here, as
        // point 70000 with X 70000 shows.
        c->SetSeries(TCurveSeries{samples, nullptr, 0, 1, samples->data(), samples->size(),
                                  withEnvelope ? &envelope : nullptr});
        EXPECT_EQ(c->Revision(), before + 1);
        // A use count of 2 means the curve keeps a second shared pointer to the same vector.
        EXPECT_EQ(samples.use_count(), 2) << "the curve holds the series, not a copy";
        EXPECT_EQ(c->Count(), 100000);
        EXPECT_EQ(c->GetPoint(70000).X, 70000);
        EXPECT_EQ(c->GetPoint(70000).Y, (*samples)[70000]);
        EXPECT_TRUE(c->Extent().XAscending);
        EXPECT_EQ(c->Extent().MaxX, 99999);
        const auto [lo, hi] = std::minmax_element(samples->begin(), samples->end());
        EXPECT_EQ(c->Extent().MinY, *lo);
        EXPECT_EQ(c->Extent().MaxY, *hi);

        TGraphM owned;
        owned.resize(400, 200);
        std::vector<double> x(samples->size());
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = double(i);
        owned.Curves()->Add()->SetPoints(x, *samples);
        // The shared curve must paint pixel for pixel like an owned curve given X = 0, 1, ... and
        // the same Y.
        EXPECT_EQ(Render(shared), Render(owned));

        // Points added to a shared series go into the curve's own copy.
        c->AddPoint(100000, 1000);
        // The count falling to 1 shows the curve let go of the series after copying it; old
        // samples still read back and the new point raises MaxY.
        EXPECT_EQ(samples.use_count(), 1);
        EXPECT_EQ(c->Count(), 100001);
        EXPECT_EQ(c->GetPoint(99999).Y, (*samples)[99999]);
        EXPECT_EQ(c->Extent().MaxY, 1000);
    }
}

class GraphView : public ::testing::Test {
protected:
    void SetUp() override
    {
        g.Curves()->Add(); // without any curve every pass shows the whole range, zoomed or not
        Render(g);         // the first pass sets the visible window
    }

    // Pixel of value X = x on the row of value Y = 50, used as a zoom anchor.
    QPoint XPixel(double x) { return QPoint(PixelOf(g, x, 50).x(), PixelOf(g, 50, 50).y()); }

    TGraphM g;
};

// At zoom 2 the window is 100 / 2 = 50 wide; centred on 50 it is 25 ... 75. The event's second
// argument carries the new scale. Anchored on X = 10 the window would start at -15 and is clamped
// to 0 ... 50.
TEST_F(GraphView, SetScaleZoomsAroundTheAnchorInsideTheRange)
{
    QSignalSpy spy(&g, &TGraphM::OnScaleChange);
    g.setAnchor(QPoint(-1, 0)); // the plot centre
    g.SetScale(200);
    EXPECT_EQ(g.Scale(), 200);
    EXPECT_EQ(g.Zoom(), 2.0);
    EXPECT_NEAR(g.ViewMinX(), 25, 0.5);
    EXPECT_NEAR(g.ViewMaxX(), 75, 0.5);
    EXPECT_NEAR(g.ViewMinY(), 25, 0.5);
    EXPECT_DOUBLE_EQ(g.ViewMaxX() - g.ViewMinX(), 50);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][1].toInt(), 200);

    g.SetScale(100);
    g.setAnchor(XPixel(10));
    g.SetScale(200);
    EXPECT_DOUBLE_EQ(g.ViewMinX(), 0) << "clamped at the left, width kept";
    EXPECT_DOUBLE_EQ(g.ViewMaxX(), 50);
}

// Asking for the current scale raises nothing, but a request below 100 becomes 100, is reported
// with 100 even when the scale already was 100, and restores the whole range on both axes.
TEST_F(GraphView, SetScaleBelowOneHundredGoesBackToTheWholeRange)
{
    QSignalSpy spy(&g, &TGraphM::OnScaleChange);
    g.SetScale(100);
    EXPECT_EQ(spy.count(), 0) << "no change, no event";

    g.SetScale(50);
    EXPECT_EQ(g.Scale(), 100);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][1].toInt(), 100);
    EXPECT_DOUBLE_EQ(g.ViewMinX(), 0);
    EXPECT_DOUBLE_EQ(g.ViewMaxX(), 100);

    g.setAnchor(XPixel(80));
    g.SetScale(300);
    g.SetScale(50);
    EXPECT_EQ(g.Scale(), 100);
    EXPECT_EQ(spy.last()[1].toInt(), 100);
    EXPECT_DOUBLE_EQ(g.ViewMinX(), 0);
    EXPECT_DOUBLE_EQ(g.ViewMaxX(), 100);
    EXPECT_DOUBLE_EQ(g.ViewMinY(), 0);
    EXPECT_DOUBLE_EQ(g.ViewMaxY(), 100);
}

// PanTo shifts the window by the pointer's offset from the anchor, opposite to the pointer in X,
// and stores the pointer as the new anchor, so each call is relative to the last; clamping keeps
// the 50-wide window inside 0 ... 100.
TEST_F(GraphView, PanToMovesTheContentWithThePointerAndStopsAtTheEnds)
{
    QSignalSpy spy(&g, &TGraphM::OnScaleChange);
    g.setAnchor(QPoint(-1, 0));
    g.SetScale(200);
    Render(g);
    // Units per pixel are read after a render at zoom 2, the unit the pan offset is measured in.
    const double perPixel = XUnitsPerPixel(g);
    const double min0 = g.ViewMinX();
    g.setAnchor(QPoint(150, 100));
    g.PanTo(QPoint(140, 100)); // pointer 10 pixels left: the window moves toward larger X
    EXPECT_NEAR(g.ViewMinX() - min0, 10 * perPixel, 1e-9);
    EXPECT_EQ(g.Anchor(), QPoint(140, 100));

    g.PanTo(QPoint(-2000, 100));
    EXPECT_DOUBLE_EQ(g.ViewMaxX(), 100);
    EXPECT_DOUBLE_EQ(g.ViewMaxX() - g.ViewMinX(), 50);
    g.PanTo(QPoint(140, 5000)); // far down: the window moves to larger Y, up to the top
    EXPECT_DOUBLE_EQ(g.ViewMaxY(), 100);
    EXPECT_EQ(spy.count(), 1) << "panning raises no event";
}

// SetViewOrigin sets the left and top edges and takes width and height from range and zoom: at
// zoom 1, -30 and 500 give -30 ... 70 and 400 ... 500, unclamped. At zoom 4 the window is 25 wide,
// so 90 and 10 give 90 ... 115 and -15 ... 10, and a render keeps it.
TEST_F(GraphView, SetViewOriginIsNotClampedAndLastsOnlyWhileZoomed)
{
    g.SetViewOrigin(-30, 500);
    EXPECT_DOUBLE_EQ(g.ViewMinX(), -30);
    EXPECT_DOUBLE_EQ(g.ViewMaxX(), 70);
    EXPECT_DOUBLE_EQ(g.ViewMaxY(), 500);
    EXPECT_DOUBLE_EQ(g.ViewMinY(), 400);
    Render(g); // at 100 % the pass shows the whole range again
    EXPECT_DOUBLE_EQ(g.ViewMinX(), 0);
    EXPECT_DOUBLE_EQ(g.ViewMaxY(), 100);

    g.setAnchor(QPoint(-1, 0));
    g.SetScale(400);
    g.SetViewOrigin(90, 10);
    Render(g);
    EXPECT_DOUBLE_EQ(g.ViewMinX(), 90);
    EXPECT_DOUBLE_EQ(g.ViewMaxX(), 115);
    EXPECT_DOUBLE_EQ(g.ViewMinY(), -15);
}

// Each case starts from the previous window; the minimum is set before the maximum and only the
// result is checked. The left edge stays, the width becomes (max - min) / 2, then clamping: for 0
// ... 20, 25 ... 35 moves to 10 ... 20; for -100 ... 20, 10 ... 70 moves to -40 ... 20.
TEST_F(GraphView, ARangeChangedUnderAZoomKeepsTheZoomAndAWindowInsideTheRange)
{
    g.setAnchor(QPoint(-1, 0));
    g.SetScale(200); // X 25 ... 75 of 0 ... 100
    struct Case {
        double min, max;         // the new X range
        double viewMin, viewMax; // the window that follows: width (max - min) / 2, left edge kept
    };
    const Case cases[] = {
        {0, 1000, 25, 525},  // wider range: the window widens with it
        {0, 60, 25, 55},     // narrower: still fits where it was
        {0, 20, 10, 20},     // too far right now: moved back inside
        {-100, 20, -40, 20}, // a lower minimum widens it on the left of the right edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << " ... " << c.max);
        g.setMinXValue(c.min);
        g.setMaxXValue(c.max);
        EXPECT_DOUBLE_EQ(g.ViewMinX(), c.viewMin);
        EXPECT_DOUBLE_EQ(g.ViewMaxX(), c.viewMax);
        EXPECT_EQ(g.Scale(), 200);
        // Axes and curves from one mapping: a value's pixel by the range and the zoom is its
        // pixel by the visible window.
        Render(g);
        // The map is read after the render and must give PixelOf's whole pixel at the window's
        // edges and middle.
        const ValueMap map = g.ViewMap();
        for (double v : {c.viewMin, (c.viewMin + c.viewMax) / 2, c.viewMax})
            EXPECT_EQ(int(map.X.ToPixel(v)), PixelOf(g, v, 50).x()) << v;
    }
    // Y keeps its lower edge 25 and gets width (300 - 0) / 2 = 150.
    g.setMaxYValue(300); // Y 25 ... 75 of 0 ... 100 becomes 25 ... 175
    EXPECT_DOUBLE_EQ(g.ViewMinY(), 25);
    EXPECT_DOUBLE_EQ(g.ViewMaxY(), 175);
}

// Pixels outside the plot extrapolate linearly: two plot widths right of PlotLeft give X 200 on 0
// ... 100, and row 8 - PlotHeight gives Y 200.
TEST_F(GraphView, PixelToValueMapsThePlotCentreAndEdges)
{
    const TCurvePoint centre = g.PixelToValue(QPoint(-1, 0));
    EXPECT_NEAR(centre.X, 50, 0.5);
    EXPECT_NEAR(centre.Y, 50, 0.6);
    const TCurvePoint corner = g.PixelToValue(QPoint(g.PlotLeft(), g.height() - g.BottomMargin()));
    EXPECT_DOUBLE_EQ(corner.X, 0);
    EXPECT_DOUBLE_EQ(corner.Y, 0);
    const TCurvePoint outside = g.PixelToValue(QPoint(g.PlotLeft() + g.PlotWidth() * 2, 8 - g.PlotHeight()));
    EXPECT_DOUBLE_EQ(outside.X, 200) << "no clamping outside the plot";
    EXPECT_DOUBLE_EQ(outside.Y, 200);
}

// With X 0 ... 0 there are no X ticks and no red curve pixels, yet a black line still runs near
// the bottom.
TEST(GraphDegenerate, EmptyRangeAndTinyControlDrawNothingInThePlotAndStayFinite)
{
    // Range X 0 ... 0: no X scale. The plot area stays empty; zoom and pan stay finite.
    TGraphM g;
    TCurve* c = g.Curves()->Add();
    c->setColorGraph(Qt::red);
    c->AddPoint(0, 10);
    c->AddPoint(0, 90);
    g.setMaxXValue(0);
    QImage img = Render(g);
    EXPECT_FALSE(g.XTicks().Valid);
    EXPECT_EQ(CountColour(img, Qt::red), 0);
    EXPECT_EQ(img.pixelColor(100, g.height() - 20), QColor(Qt::black)) << "fallback X axis line";
    g.setAnchor(QPoint(-1, 0));
    g.SetScale(300);
    g.PanTo(QPoint(10, 10));
    EXPECT_TRUE(std::isfinite(g.ViewMinX()) && std::isfinite(g.ViewMaxX()));
    EXPECT_TRUE(std::isfinite(g.PixelToValue(QPoint(50, 50)).X));
    int index = 0;
    TCurvePoint v;
    // The results are not checked; the call only has to return on this range.
    g.FindPointAt(QPoint(50, 50), index, v);

    // A control too small for a plot: fallback lines, no curve, no crash.
    TGraphM tiny;
    TCurve* t = tiny.Curves()->Add();
    t->setColorGraph(Qt::red);
    AddDiagonal(*t);
    // The sizes are rendered in turn on one graph, so shrinking and regrowing between tiny sizes
    // is covered too.
    for (QSize size : {QSize(30, 20), QSize(1, 1), QSize(60, 33)}) {
        tiny.resize(size);
        img = Render(tiny);
        EXPECT_EQ(CountColour(img, Qt::red), 0) << size.width() << "x" << size.height();
    }
}
