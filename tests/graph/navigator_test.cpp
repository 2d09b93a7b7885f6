// The overview window: placement, window nature, what it draws and the drags that move the
// graph's view or the window itself.
#include "graph_fixture.h"

#include <QPainter>
#include <QPointer>

namespace {

QImage PaintNavigator(TNavigator& nav)
{
    // The image is filled with magenta first, so any pixel PaintClient leaves untouched stands
    // out.
    QImage img(nav.ClientWidth(), nav.ClientHeight(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    nav.PaintClient(p);
    return img;
}

// Widget coordinates of a point given in client coordinates.
QPoint W(QPoint client)
{
    // The border is 2 pixels wide: the 84 × 56 window holds an 80 × 52 client area.
    return client + QPoint(TNavigator::BorderWidth, TNavigator::BorderWidth);
}

QPoint Centre(const TIntRect& r)
{
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

} // namespace

// A real, active top-level window, so that focus and activation can be checked. The graph sits at
// (50, 200), sized 320 × 210, holding one curve from AddDiagonal.
class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        window->move(100, 300);
        graph = new TGraphM(window.get());
        graph->setGeometry(50, 200, 320, 210);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        graph->setFocus();
        curve = graph->Curves()->Add();
        AddDiagonal(*curve);
    }

    // Graph of the given size, its navigator shown, zoomed around the plot centre.
    TNavigator& Open(QSize size, int scale)
    {
        graph->resize(size);
        // The first pass lays out the graph that the navigator is sized from. The client area is a
        // quarter of the graph: 320 × 210 gives 80 × 52, and 392 × 280 gives 98 × 70.
        Render(*graph);
        graph->ShowNavigator(true);
        graph->setAnchor(QPoint(-1, 0));
        graph->SetScale(scale);
        Render(*graph); // feeds the navigator
        // The rectangle is read back from the navigator after a paint, so one is done here before
        // callers look at ViewRect.
        PaintNavigator(*graph->Navigator());
        return *graph->Navigator();
    }

    // A drag inside the navigator in small steps, so the pointer stays inside the rectangle.
    void Drag(TNavigator& nav, QPoint from, QPoint step, int steps)
    {
        QTest::mousePress(&nav, Qt::LeftButton, {}, W(from));
        QPoint at = from;
        for (int i = 0; i < steps; ++i) {
            at += step;
            QTest::mouseMove(&nav, W(at));
        }
        // The release is sent at the last position reached, so the drag ends where the pointer
        // stopped.
        QTest::mouseRelease(&nav, Qt::LeftButton, {}, W(at));
    }

    std::unique_ptr<QWidget> window;
    TGraphM* graph = nullptr;
    TCurve* curve = nullptr;
};

TEST_F(NavigatorTest, PlacedOnceAboveTheGraphAndShownWithoutTakingTheFocus)
{
    Render(*graph);
    graph->ShowNavigator(true);
    TNavigator* nav = graph->Navigator();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->ClientWidth(), 80);
    EXPECT_EQ(nav->ClientHeight(), 52);
    EXPECT_EQ(nav->size(), QSize(84, 56));
    // The position is given relative to the graph's top-left corner in screen coordinates.
    EXPECT_EQ(nav->pos(), graph->mapToGlobal(QPoint(0, 0)) + QPoint(186, -70));
    EXPECT_TRUE(nav->isVisible());
    EXPECT_TRUE(nav->isWindow());
    const Qt::WindowFlags flags = nav->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(nav->testAttribute(Qt::WA_ShowWithoutActivating));
    // The window opacity is 150 out of 255, allowing one step either way.
    EXPECT_NEAR(nav->windowOpacity(), 150 / 255.0, 1 / 255.0);
    // The navigator uses the graph's own curve list, not a copy of it.
    EXPECT_EQ(nav->Curves(), graph->Curves());

    // Size and place are set only by the first call.
    graph->ShowNavigator(false);
    EXPECT_FALSE(nav->isVisible());
    // The graph is resized before the navigator is shown again. The unchanged 84 × 56 proves that
    // the second call set nothing.
    graph->resize(400, 300);
    graph->ShowNavigator(true);
    EXPECT_EQ(graph->Navigator(), nav);
    EXPECT_EQ(nav->size(), QSize(84, 56));

    QPointer<TNavigator> alive(nav);
    // Deleting the window deletes the graph, and the QPointer turns null once the navigator is
    // destroyed with it.
    window.reset();
    EXPECT_TRUE(alive.isNull()) << "destroyed with the graph";
}

TEST_F(NavigatorTest, ShowsWithoutTakingTheFocus)
{
    if (QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "the offscreen platform activates every window it shows; run under X11 (xvfb)";
    Render(*graph);
    graph->ShowNavigator(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(graph->Navigator()));
    // The pause gives any late activation time to happen before the active window is checked.
    QTest::qWait(100);
    EXPECT_EQ(QApplication::activeWindow(), window.get());
    EXPECT_TRUE(graph->hasFocus());
}

TEST_F(NavigatorTest, IsFedByEveryPaintingPassAlsoWhileHidden)
{
    Render(*graph);
    graph->ShowNavigator(true);
    graph->ShowNavigator(false);
    graph->setAnchor(QPoint(-1, 0));
    graph->SetScale(300);
    Render(*graph);
    const TNavigator* nav = graph->Navigator();
    // The navigator is hidden, but the pass still hands it the zoom, the view and the range.
    EXPECT_TRUE(nav->Zoomed());
    EXPECT_EQ(nav->ViewMinX(), graph->ViewMinX());
    EXPECT_EQ(nav->ViewMaxY(), graph->ViewMaxY());
    EXPECT_EQ(nav->MaxX(), graph->MaxXValue());
    EXPECT_EQ(nav->MinY(), graph->MinYValue());
}

TEST_F(NavigatorTest, AtOneHundredPercentThereIsNoRectangleAndAPressMovesTheWindow)
{
    TNavigator& nav = Open(QSize(320, 210), 100);
    EXPECT_EQ(CountColour(PaintNavigator(nav), Qt::red), 0);
    EXPECT_EQ(nav.ViewRect(), TIntRect{});
    const QPoint before = nav.pos();
    // At 100% there is no rectangle to grab, so a press starts no drag. The 18 × 8 pointer move
    // shifts the window by the same amount.
    QTest::mousePress(&nav, Qt::LeftButton, {}, W(QPoint(10, 10)));
    EXPECT_FALSE(nav.Dragging());
    QTest::mouseMove(&nav, W(QPoint(28, 18)));
    QTest::mouseRelease(&nav, Qt::LeftButton, {}, W(QPoint(28, 18)));
    EXPECT_EQ(nav.pos(), before + QPoint(18, 8));
}

TEST_F(NavigatorTest, RectangleShowsTheVisibleQuarterAndNeverShrinksBelowEightPixels)
{
    TNavigator& nav = Open(QSize(392, 280), 400);
    ASSERT_EQ(nav.ClientWidth(), 98);
    ASSERT_EQ(nav.ClientHeight(), 70);
    // At 400% the rectangle is a quarter of the 96 × 68 pixel span in each direction, to within
    // one pixel.
    EXPECT_NEAR(nav.ViewRect().Width(), 96 / 4, 1);
    EXPECT_NEAR(nav.ViewRect().Height(), 68 / 4, 1);
    const QImage img = PaintNavigator(nav);
    // The left edge is checked at its vertical centre and the top edge one pixel before Right.
    // Both must be drawn red.
    EXPECT_EQ(img.pixelColor(nav.ViewRect().Left, Centre(nav.ViewRect()).y()), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(nav.ViewRect().Right - 1, nav.ViewRect().Top), QColor(Qt::red));

    // A zoom this deep would shrink the rectangle below a pixel, but it is held at 8 × 8.
    graph->SetScale(100000);
    Render(*graph);
    PaintNavigator(nav);
    EXPECT_EQ(nav.ViewRect().Width(), 8);
    EXPECT_EQ(nav.ViewRect().Height(), 8);
}

TEST_F(NavigatorTest, DraggingTheRectangleStopsAtTheEdges)
{
    // One axis at a time: once the rectangle stops, the pointer soon leaves it and the drag ends.
    TNavigator& nav = Open(QSize(392, 280), 400);
    // Thirty steps of 3 pixels go well past the edge. The rectangle stops at Left = 1, the pointer
    // leaves it and the drag ends.
    Drag(nav, Centre(nav.ViewRect()), QPoint(-3, 0), 30);
    EXPECT_EQ(nav.ViewRect().Left, 1);
    EXPECT_FALSE(nav.Dragging());
    Drag(nav, Centre(nav.ViewRect()), QPoint(0, -3), 30);
    EXPECT_EQ(nav.ViewRect().Top, 1);
    Drag(nav, Centre(nav.ViewRect()), QPoint(3, 0), 40);
    EXPECT_EQ(nav.ViewRect().Right, nav.ClientWidth());
    Drag(nav, Centre(nav.ViewRect()), QPoint(0, 3), 40);
    EXPECT_EQ(nav.ViewRect().Bottom, nav.ClientHeight());
    // 24 is a quarter of the 96-pixel span, the width the rectangle had before the drags.
    EXPECT_EQ(nav.ViewRect().Width(), 24) << "moved, not resized";
}

TEST_F(NavigatorTest, CommittedDragMovesTheGraphToTheRectanglesCorner)
{
    // A Y range of -120…100, so that the conversion has to add a nonzero minimum.
    graph->setMinYValue(-120);
    TNavigator& nav = Open(QSize(392, 280), 400);
    const double width = graph->ViewMaxX() - graph->ViewMinX();
    const double height = graph->ViewMaxY() - graph->ViewMinY();
    const TIntRect start = nav.ViewRect();
    // Three steps of (2, 1) move the rectangle by (6, 3).
    Drag(nav, Centre(start), QPoint(2, 1), 3);
    const TIntRect r = nav.ViewRect();
    EXPECT_EQ(r.Left, start.Left + 6);
    EXPECT_EQ(r.Top, start.Top + 3);
    EXPECT_EQ(nav.CommittedRect(), r);
    EXPECT_DOUBLE_EQ(graph->ViewMinX(), 0 + r.Left / nav.XPixelsPerUnit());
    // Y is measured from the bottom of the client area, so the rectangle's top becomes the
    // window's upper value.
    EXPECT_DOUBLE_EQ(graph->ViewMaxY(), -120 + (nav.ClientHeight() - r.Top) / nav.YPixelsPerUnit());
    EXPECT_DOUBLE_EQ(graph->ViewMaxX() - graph->ViewMinX(), width);
    EXPECT_DOUBLE_EQ(graph->ViewMaxY() - graph->ViewMinY(), height);
    // A committed drag only moves the window: its width, height and scale stay the same.
    EXPECT_EQ(graph->Scale(), 400);

    // The graph's next pass hands the view back; the rectangle is redrawn from it.
    Render(*graph);
    PaintNavigator(nav);
    EXPECT_NEAR(nav.ViewRect().Left, r.Left, 1);
    EXPECT_NEAR(nav.ViewRect().Top, r.Top, 1);
}

TEST_F(NavigatorTest, AClickInsideTheRectangleCommitsOnlyAChangedRectangle)
{
    TNavigator& nav = Open(QSize(392, 280), 400);
    const QPoint inside = Centre(nav.ViewRect());
    QTest::mouseClick(&nav, Qt::LeftButton, {}, W(inside));
    // The first click commits even though the rectangle has not moved.
    EXPECT_EQ(nav.CommittedRect(), nav.ViewRect()) << "the first time always commits";

    graph->SetViewOrigin(5, 90); // not yet painted: the rectangle is still the committed one
    QTest::mouseClick(&nav, Qt::LeftButton, {}, W(inside));
    // The rectangle still equals the last commit, so this click sends nothing and the origin set
    // by SetViewOrigin stays.
    EXPECT_EQ(graph->ViewMinX(), 5);
    EXPECT_EQ(graph->ViewMaxY(), 90);
}

TEST_F(NavigatorTest, AtOneHundredPercentADragInTheOldRectangleCommitsUntilTheNextPass)
{
    TNavigator& nav = Open(QSize(392, 280), 400);
    graph->SetViewOrigin(60, 30);
    Render(*graph);
    PaintNavigator(nav);
    const TIntRect old = nav.ViewRect();
    graph->SetScale(100);
    Render(*graph);
    EXPECT_EQ(CountColour(PaintNavigator(nav), Qt::red), 0);
    EXPECT_EQ(nav.ViewRect(), old) << "kept, though not drawn";
    // The old rectangle lay around X 60, so committing it puts ViewMinX above 50. The next pass at
    // 100% brings it back to 0.
    QTest::mouseClick(&nav, Qt::LeftButton, {}, W(Centre(old)));
    EXPECT_GT(graph->ViewMinX(), 50);
    Render(*graph);
    EXPECT_EQ(graph->ViewMinX(), 0);
}

TEST_F(NavigatorTest, ShowsCurvesOfThreeOrMorePointsOnly)
{
    const QColor green(Qt::green);
    TCurve* two = graph->Curves()->Add();
    two->setColorGraph(green);
    two->AddPoint(0, 0);
    two->AddPoint(100, 100);
    TNavigator& nav = Open(QSize(320, 210), 100);
    // The graph draws the two-point curve. The navigator draws it only once a third point is
    // added.
    EXPECT_GT(CountColour(Render(*graph), green), 50);
    EXPECT_EQ(CountColour(PaintNavigator(nav), green), 0);
    two->AddPoint(100, 0);
    Render(*graph);
    EXPECT_GT(CountColour(PaintNavigator(nav), green), 50);
}

TEST_F(NavigatorTest, DegenerateRangeShowsOnlyTheFrame)
{
    curve->Clear();
    // The empty curve and a maximum X of 0 leave no X span.
    graph->setMaxXValue(0);
    TNavigator& nav = Open(QSize(320, 210), 400);
    const QImage img = PaintNavigator(nav);
    EXPECT_EQ(CountColour(img, Qt::red), 0);
    // The corner pixel is the grey frame, and the centre (40, 26) stays white with no red
    // rectangle.
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(img.pixelColor(40, 26), QColor(Qt::white));
}
