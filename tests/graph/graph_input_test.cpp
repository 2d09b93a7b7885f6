// Mouse, wheel and keyboard sequences through QTest on a shown graph, and the point hint.
#include "graph_fixture.h"

#include <QHelpEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QWheelEvent>

namespace {

// Sends a vertical wheel event with no pixel delta straight to the widget. Qt counts 120 as one
// notch.
void Wheel(QWidget* w, QPoint at, int delta)
{
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Lets a test choose the buttons and modifiers that are held during a move, which the `QTest` move
// helper does not.
void MoveWith(QWidget* w, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, buttons, modifiers);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Each test starts on the shown graph with the 0 to 100 diagonal painted once. `PixelOf` and the
// unit sizes read the mapping of that pass.
class GraphInput : public ShownGraph {
protected:
    void SetUp() override
    {
        ShownGraph::SetUp();
        curve = graph->Curves()->Add();
        AddDiagonal(*curve);
        Render(*graph);
    }

    TCurve* curve = nullptr;
};

TEST_F(GraphInput, ClicksZoomAroundTheClickedValue)
{
    QSignalSpy spy(graph, &TGraphM::OnScaleChange);
    // A click at value (30, 60) doubles the scale and centres the view there: x shows 5 to 55 and
    // y shows 35 to 85. The tolerances are one pixel's worth of x and two of y.
    QTest::mouseClick(graph, Qt::LeftButton, {}, PixelOf(*graph, 30, 60));
    EXPECT_EQ(graph->Scale(), 200);
    EXPECT_NEAR((graph->ViewMinX() + graph->ViewMaxX()) / 2, 30, XUnitsPerPixel(*graph));
    EXPECT_NEAR(graph->ViewMaxX() - graph->ViewMinX(), 50, 1e-9);
    EXPECT_NEAR(graph->ViewMaxY(), 85, YUnitsPerPixel(*graph) * 2);

    QTest::mouseClick(graph, Qt::MiddleButton, {}, QPoint(100, 100));
    EXPECT_EQ(graph->Scale(), 100);
    const int events = spy.count();
    // A middle click at 100 % sends no signal, while a right click at 100 % sends one.
    QTest::mouseClick(graph, Qt::MiddleButton, {}, QPoint(100, 100));
    EXPECT_EQ(spy.count(), events) << "middle click at 100 % changes nothing";

    Render(*graph);
    // At 100 % again, a click at x = 10 would centre a 50-wide window on -15 to 35; it is clamped
    // to 0 to 50.
    QTest::mouseClick(graph, Qt::LeftButton, {}, PixelOf(*graph, 10, 50));
    EXPECT_DOUBLE_EQ(graph->ViewMinX(), 0) << "clamped into the range";
    EXPECT_DOUBLE_EQ(graph->ViewMaxX(), 50);

    graph->SetScale(100);
    spy.clear();
    // The right click sends exactly one scale signal, and its second argument is 100.
    QTest::mouseClick(graph, Qt::RightButton, {}, QPoint(100, 100)); // SetScale(0)
    EXPECT_EQ(graph->Scale(), 100);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][1].toInt(), 100);
}

TEST_F(GraphInput, DragWhileZoomedPansWithoutZooming)
{
    graph->setAnchor(QPoint(-1, 0));
    graph->SetScale(200);
    Render(*graph);
    const double minX = graph->ViewMinX(), maxY = graph->ViewMaxY();
    const double xUnit = XUnitsPerPixel(*graph), yUnit = YUnitsPerPixel(*graph);
    // The net drag is 20 px left and 10 px down. The view's minimum x rises by 20 pixels' worth
    // and its top y by 10, so the content moves with the pointer.
    QTest::mousePress(graph, Qt::LeftButton, {}, QPoint(150, 100));
    QTest::mouseMove(graph, QPoint(145, 104));
    QTest::mouseMove(graph, QPoint(130, 110));
    QTest::mouseRelease(graph, Qt::LeftButton, {}, QPoint(130, 110));
    EXPECT_EQ(graph->Scale(), 200);
    EXPECT_NEAR(graph->ViewMinX() - minX, 20 * xUnit, 1e-9) << "content follows the pointer";
    EXPECT_NEAR(graph->ViewMaxY() - maxY, 10 * yUnit, 1e-9);
    // The release clears both drag flags and, after a pan, does not zoom.
    EXPECT_FALSE(graph->PanArmed());
    EXPECT_FALSE(graph->Panned());
}

TEST_F(GraphInput, DragAtOneHundredPercentDoesNotPanAndTheReleaseZooms)
{
    QTest::mousePress(graph, Qt::LeftButton, {}, QPoint(150, 100));
    // At 100 % there is nothing to pan, so the 30-pixel drag still ends as a zooming click.
    QTest::mouseMove(graph, QPoint(120, 90));
    EXPECT_DOUBLE_EQ(graph->ViewMinX(), 0);
    QTest::mouseRelease(graph, Qt::LeftButton, {}, QPoint(120, 90));
    EXPECT_EQ(graph->Scale(), 200);
}

TEST_F(GraphInput, FirstClickOnAnUnfocusedGraphOnlyFocusesIt)
{
    edit->setFocus();
    ASSERT_TRUE(waitUntil([this] { return edit->hasFocus(); }, 1000));
    QTest::mouseClick(graph, Qt::LeftButton, {}, QPoint(150, 100));
    EXPECT_TRUE(graph->hasFocus());
    EXPECT_EQ(graph->Scale(), 100);
    EXPECT_TRUE(graph->PanArmed()) << "the press armed a drag that the focusing release did not end";

    // Zoomed in by the keypad, a move with only Shift held still pans, until the next release.
    QTest::keyClick(graph, Qt::Key_Plus, Qt::KeypadModifier);
    ASSERT_EQ(graph->Scale(), 200);
    Render(*graph);
    const double minX = graph->ViewMinX();
    // No button is held, but the armed drag plus Shift pans; moving 10 px left raises the view's
    // minimum x.
    MoveWith(graph, QPoint(140, 100), Qt::NoButton, Qt::ShiftModifier);
    EXPECT_GT(graph->ViewMinX(), minX);
    EXPECT_TRUE(graph->Panned());
    const double panned = graph->ViewMinX();
    MoveWith(graph, QPoint(100, 100), Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(graph->ViewMinX(), panned) << "nothing held: no pan";
    QTest::mouseRelease(graph, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(graph->Scale(), 200) << "the release ends the drag without zooming";
    EXPECT_FALSE(graph->PanArmed());
}

// One notch changes the scale by half the step: 100 becomes 150 and goes back again.
TEST_F(GraphInput, WheelZoomsByHalfASteps)
{
    const QPoint at = PixelOf(*graph, 50, 50);
    Wheel(graph, at, -120); // toward the user
    EXPECT_EQ(graph->Scale(), 150);
    Wheel(graph, at, 120);
    EXPECT_EQ(graph->Scale(), 100);
    // Wheel deltas add up, so two half notches of -60 make one step.
    Wheel(graph, at, -60); // half a notch of a fine wheel: not yet
    EXPECT_EQ(graph->Scale(), 100);
    Wheel(graph, at, -60);
    EXPECT_EQ(graph->Scale(), 150);
    // Returns to 100 % before the step is changed.
    Wheel(graph, at, 120);

    graph->setStepScale(1);
    // The step is halved in whole numbers, so with a step of 1 a notch changes nothing.
    Wheel(graph, at, -120);
    EXPECT_EQ(graph->Scale(), 100) << "half of 1 is 0";

    graph->setStepScale(100);
    curve->Clear();
    Wheel(graph, at, -120);
    EXPECT_EQ(graph->Scale(), 100) << "no data: the wheel is ignored";
}

TEST_F(GraphInput, ArrowKeysScrollOnlyWhileZoomed)
{
    // At 100 % the whole range is in view and an arrow key moves nothing.
    QTest::keyClick(graph, Qt::Key_Left);
    Render(*graph);
    EXPECT_DOUBLE_EQ(graph->ViewMinX(), 0);

    graph->setAnchor(QPoint(-1, 0));
    graph->SetScale(400);
    Render(*graph);
    const double xUnit = XUnitsPerPixel(*graph), yUnit = YUnitsPerPixel(*graph);
    // A Ctrl+arrow scrolls the plot's width minus 10 pixels, so consecutive views overlap by 10
    // px.
    const double d = graph->width() - graph->PlotLeft() - 10;
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        double dx, dy; // expected movement of the window in pixels' worth
    };
    // Plain arrows move the window by 10 pixels' worth. Left and Down raise the minimum x and y;
    // Right and Up lower them.
    const Step steps[] = {
        {Qt::Key_Left, Qt::NoModifier, 10, 0},     {Qt::Key_Right, Qt::NoModifier, -10, 0},
        {Qt::Key_Up, Qt::NoModifier, 0, -10},      {Qt::Key_Down, Qt::NoModifier, 0, 10},
        {Qt::Key_Left, Qt::ControlModifier, d, 0},
    };
    for (const Step& s : steps) {
        const double minX = graph->ViewMinX(), minY = graph->ViewMinY();
        QTest::keyClick(graph, s.key, s.mods);
        EXPECT_NEAR(graph->ViewMinX() - minX, s.dx * xUnit, 1e-9) << s.key;
        EXPECT_NEAR(graph->ViewMinY() - minY, s.dy * yUnit, 1e-9) << s.key;
    }
    // Up to the end of the range and no further.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(graph, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(graph->ViewMaxX(), 100);
}

TEST_F(GraphInput, ZoomKeysWorkOnTheKeypadAndTheMainKeyboardEvenWithoutData)
{
    // Zoom keys work on the view alone, so they work with no data at all.
    graph->Curves()->Clear();
    // The keypad's keys, and the main keyboard's (Shift gives + and * on most layouts).
    for (Qt::KeyboardModifiers keys :
         {Qt::KeyboardModifiers(Qt::KeypadModifier), Qt::KeyboardModifiers(Qt::NoModifier),
          Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        SCOPED_TRACE(int(keys));
        QTest::keyClick(graph, Qt::Key_Minus, keys);
        EXPECT_EQ(graph->Scale(), 100);
        QTest::keyClick(graph, Qt::Key_Plus, keys);
        EXPECT_EQ(graph->Scale(), 200);
        EXPECT_EQ(graph->Anchor(), QPoint(-1, 0));
        // At 200 % around the middle, x shows 25 to 75.
        EXPECT_NEAR(graph->ViewMinX(), 25, 0.5);
        QTest::keyClick(graph, Qt::Key_Plus, keys);
        // A plus followed by a minus comes back to 200 %.
        QTest::keyClick(graph, Qt::Key_Minus, keys);
        EXPECT_EQ(graph->Scale(), 200);
        // The asterisk goes back to 100 % from any scale.
        QTest::keyClick(graph, Qt::Key_Asterisk, keys);
        EXPECT_EQ(graph->Scale(), 100);
    }
}

TEST_F(GraphInput, HintShowsTheIndexAndValuesOfThePointUnderThePointer)
{
    curve->Clear();
    for (int i = 0; i < 20; ++i)
        curve->AddPoint(i * 2, 50);
    curve->AddPoint(20, 90); // X goes back: searched point by point
    TCurve* second = graph->Curves()->Add();
    for (int i = 0; i < 12; ++i)
        second->AddPoint(i * 10, 90);
    second->AddPoint(7.46, -4.2); // index 12
    second->AddPoint(7.5, -4.1);  // also within the tolerance, but later
    // Lowering the y minimum puts the negative points inside the range.
    graph->setMinYValue(-10);
    Render(*graph);

    const QPoint at = PixelOf(*graph, 7.46, -4.2);
    // Both points are within reach, and the earlier one, index 12 at 7.46, wins. With one decimal
    // its x reads 7.5, and with none it reads 7.
    EXPECT_EQ(graph->HintText(at), "12: (x:7.5, y:-4.2)");
    graph->setDecimalHint(0);
    EXPECT_EQ(graph->HintText(at), "12: (x:7, y:-4)");
    EXPECT_EQ(graph->HintText(PixelOf(*graph, 7.46, 30)), "") << "away from every point";
    graph->setDecimalHint(1);
    // Value (6, 50) is point 3 of the first curve, since its x values are i × 2.
    EXPECT_EQ(graph->HintText(PixelOf(*graph, 6.0, 50)), "3: (x:6.0, y:50.0)");
    // (20, 90) is point 20 of the first curve and point 2 of the second; the second is reported.
    EXPECT_EQ(graph->HintText(PixelOf(*graph, 20, 90)), "2: (x:20.0, y:90.0)")
        << "the last matching curve wins";

    // The platform's hint request shows it in a white window near the pointer.
    QHelpEvent show(QEvent::ToolTip, at, graph->mapToGlobal(at));
    QApplication::sendEvent(graph, &show);
    ASSERT_NE(graph->HintWindow(), nullptr);
    EXPECT_TRUE(graph->HintWindow()->isVisible());
    EXPECT_EQ(graph->HintWindow()->text(), "12: (x:7.5, y:-4.2)");
    const QPoint away = PixelOf(*graph, 7.46, 30);
    QHelpEvent none(QEvent::ToolTip, away, graph->mapToGlobal(away));
    // A hint request away from every point hides the window.
    QApplication::sendEvent(graph, &none);
    EXPECT_FALSE(graph->HintWindow()->isVisible());
}

TEST_F(GraphInput, HintOnALargeCurveFindsTheFirstRealPoint)
{
    // A million samples: the search enters by bisection, the answer must be the plain scan's.
    std::vector<double> x(1'000'000), y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = i * 1e-4;
        y[i] = 50 + 40 * std::sin(i * 1e-3);
    }
    curve->SetPoints(x, y);
    Render(*graph);
    for (double at : {3.0, 41.7, 99.9}) {
        // The pointer is placed on the curve at x = `at`, where y = 50 + 40 sin(10·x) because x =
        // i × 1e-4.
        const QPoint p = PixelOf(*graph, at, 50 + 40 * std::sin(at * 10));
        int index = -1;
        TCurvePoint v;
        ASSERT_TRUE(graph->FindPointAt(p, index, v)) << at;
        const TCurvePoint c = graph->PixelToValue(p);
        // The reference scan uses these tolerances, the x span over half the width and the y span
        // over a sixth of the height. It takes the first index inside both, and `FindPointAt` must
        // return that same point.
        const double epsX = (graph->ViewMaxX() - graph->ViewMinX()) / (graph->width() / 2);
        const double epsY = (graph->ViewMaxY() - graph->ViewMinY()) / (graph->height() / 6);
        std::size_t first = 0;
        while (!(std::fabs(x[first] - c.X) <= epsX && std::fabs(y[first] - c.Y) <= epsY))
            ++first;
        EXPECT_EQ(index, static_cast<int>(first)) << at;
        EXPECT_EQ(v.X, x[first]);
        EXPECT_EQ(v.Y, y[first]);
    }
}
