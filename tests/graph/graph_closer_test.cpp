// Looking closer: a box zoom with Shift + drag, time-only zoom with Ctrl and the wheel or the zoom
// keys, and axis labels that fit their boxes however small the range.
#include "graph_fixture.h"

#include <QFontMetrics>
#include <QRubberBand>
#include <QSignalSpy>
#include <QWheelEvent>

namespace {

void Wheel(TGraphM* g, QPoint at, int delta, Qt::KeyboardModifiers keys)
{
    QWheelEvent e(at, g->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, keys, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(g, &e);
}

} // namespace

class LookingCloser : public ShownGraph {
protected:
    void SetUp() override
    {
        ShownGraph::SetUp();
        curve = graph->Curves()->Add();
        AddDiagonal(*curve);
        graph->setMinYValue(-100);
        Render(*graph);
    }
    TCurve* curve = nullptr;
};

TEST_F(LookingCloser, ShiftDragZoomsToTheBox)
{
    QSignalSpy scales(graph, &TGraphM::OnScaleChange);
    const QPoint a(120, 40), b(200, 150);
    const TCurvePoint va = graph->PixelToValue(a), vb = graph->PixelToValue(b);
    QTest::mousePress(graph, Qt::LeftButton, Qt::ShiftModifier, a);
    QTest::mouseMove(graph, b);
    auto* band = graph->findChild<QRubberBand*>();
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->isVisible());
    EXPECT_EQ(band->geometry(), QRect(a, b).normalized());
    QTest::mouseRelease(graph, Qt::LeftButton, Qt::ShiftModifier, b);
    EXPECT_FALSE(band->isVisible());
    EXPECT_DOUBLE_EQ(graph->ViewMinX(), va.X);
    EXPECT_DOUBLE_EQ(graph->ViewMaxX(), vb.X);
    EXPECT_DOUBLE_EQ(graph->ViewMinY(), vb.Y);
    EXPECT_DOUBLE_EQ(graph->ViewMaxY(), va.Y);
    ASSERT_EQ(scales.count(), 1);
    EXPECT_EQ(scales[0][1].toInt(), graph->Scale());
    EXPECT_GT(graph->Scale(), 100);

    // The next pass keeps the box (a zoomed view is not auto-ranged), and a tiny box changes nothing.
    Render(*graph);
    EXPECT_DOUBLE_EQ(graph->ViewMinX(), va.X);
    const double lo = graph->ViewMinX();
    QTest::mousePress(graph, Qt::LeftButton, Qt::ShiftModifier, a);
    QTest::mouseMove(graph, a + QPoint(2, 40));
    QTest::mouseRelease(graph, Qt::LeftButton, Qt::ShiftModifier, a + QPoint(2, 40));
    EXPECT_EQ(graph->ViewMinX(), lo);
    // "*" goes back to everything.
    QTest::keyClick(graph, Qt::Key_Asterisk);
    EXPECT_EQ(graph->Scale(), 100);
}

TEST_F(LookingCloser, CtrlZoomsTimeAloneWithTheWheelAndTheZoomKeys)
{
    const QPoint centre(160, 90);
    const TCurvePoint under = graph->PixelToValue(centre);
    // Two notches toward the user: X twice as close, the value under the pointer kept there, Y
    // untouched.
    Wheel(graph, centre, -120, Qt::ControlModifier);
    Wheel(graph, centre, -120, Qt::ControlModifier);
    EXPECT_NEAR(graph->ViewMaxX() - graph->ViewMinX(), 50, 1e-9);
    EXPECT_NEAR(graph->PixelToValue(centre).X, under.X, 1e-9);
    EXPECT_EQ(graph->ViewMinY(), -100);
    EXPECT_EQ(graph->ViewMaxY(), 100);
    EXPECT_EQ(graph->Scale(), 200);
    Render(*graph);
    EXPECT_NEAR(graph->ViewMaxX() - graph->ViewMinX(), 50, 1e-9) << "kept by the next pass";

    // Ctrl with + and - doubles and halves X around the plot centre; with - back to everything.
    for (Qt::Key in : {Qt::Key_Plus, Qt::Key_Equal}) {
        QTest::keyClick(graph, in, Qt::ControlModifier);
        EXPECT_NEAR(graph->ViewMaxX() - graph->ViewMinX(), 25, 1e-9);
        EXPECT_EQ(graph->Scale(), 400);
        QTest::keyClick(graph, Qt::Key_Minus, Qt::ControlModifier);
    }
    QTest::keyClick(graph, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(graph, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(graph->Scale(), 100);
    EXPECT_EQ(graph->ViewMinX(), 0);
    EXPECT_EQ(graph->ViewMaxX(), 100);

    // Without Ctrl the wheel still zooms both axes by half a step.
    Wheel(graph, centre, -120, Qt::NoModifier);
    EXPECT_EQ(graph->Scale(), 150);
    EXPECT_NEAR(graph->ViewMaxY() - graph->ViewMinY(), 200 / 1.5, 1e-9);
}

TEST(GraphLabels, EveryTickLabelFitsItsBoxForSmallRanges)
{
    // A WAV that declares 1 Hz has a spectrum up to 0.5 Hz; samples of a few thousandths.
    struct Case {
        double minX, maxX, minY, maxY;
    };
    const Case cases[] = {{0, 0.5, -1, 0.05}, {0, 0.05, 0, 0.02}, {-0.004, 0.003, -0.5, 0.5}, {0, 100, 0, 100}};
    for (const Case& c : cases) {
        TGraphM g;
        g.resize(320, 210);
        g.setMaxXValue(c.maxX);
        g.setMinXValue(c.minX);
        g.setMaxYValue(c.maxY);
        g.setMinYValue(c.minY);
        g.Curves()->Add()->SetPoints({c.minX, c.maxX}, {c.minY, c.maxY});
        Render(g);
        const QFontMetrics fm(g.font());
        for (bool x : {true, false}) {
            const TickLayout& t = x ? g.XTicks() : g.YTicks();
            ASSERT_TRUE(t.Valid) << c.maxX;
            const int box = (x ? g.XLabelExtent() : g.YLabelExtent()).Right;
            const int decimals = graphmath::TickDecimals(t.Step);
            for (int k = 0; k < t.Count; ++k) {
                const QString label = QString::fromStdString(graphmath::FormatFixed(t.First + k * t.Step, decimals));
                EXPECT_LE(fm.horizontalAdvance(label), box)
                    << (x ? "X " : "Y ") << label.toStdString() << " of range up to " << c.maxX;
            }
        }
        EXPECT_EQ(g.PlotWidth(), 320 - g.PlotLeft() - g.XLabelExtent().Right / 2 - 3);
    }
}
