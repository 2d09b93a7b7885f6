// Pictures that are not curves: an image placed on value coordinates and labelled marks on the
// time axis, painted where the graph's map says, a click on a mark, and the navigator that draws
// the layer it is handed and asks for a view without calling the graph.
#include "graph_fixture.h"
#include "curve_layer.h"
#include "image_layer.h"
#include "marks_layer.h"

#include <QLabel>
#include <QPainter>
#include <QSignalSpy>

namespace {

const QColor Red(Qt::red), Green(Qt::green), Blue(Qt::blue), Yellow(Qt::yellow);

// Two by two cells: red and green on top, blue and yellow below.
QImage Quadrants()
{
    QImage img(2, 2, QImage::Format_RGB32);
    img.setPixelColor(0, 0, Red);
    img.setPixelColor(1, 0, Green);
    img.setPixelColor(0, 1, Blue);
    img.setPixelColor(1, 1, Yellow);
    return img;
}

QPoint At(const TGraphM& g, double x, double y)
{
    const ValueMap m = g.ViewMap();
    return QPoint(int(m.X.ToPixel(x)), int(m.Y.ToPixel(y)));
}

// The image over x 20 ... 60, y 10 ... 50 of a graph's default range 0 ... 100.
ImageLayer* AddQuadrants(TGraphM& g)
{
    auto* image = new ImageLayer;
    image->SetImage(Quadrants(), 20, 60, 10, 50);
    g.AddLayer(image);
    return image;
}

} // namespace

TEST(GraphLayers, AnImageIsDrawnOnItsValueRectangleAtAnyZoom)
{
    TGraphM g;
    AddQuadrants(g);
    struct Probe {
        double x, y;
        QColor colour;
    };
    const Probe probes[] = {
        {25, 45, Red}, {55, 45, Green}, {25, 15, Blue}, {55, 15, Yellow}, {70, 45, Qt::white}, {25, 55, Qt::white},
    };
    QImage shown = Render(g);
    for (const Probe& p : probes)
        EXPECT_EQ(shown.pixelColor(At(g, p.x, p.y)), p.colour) << p.x << ", " << p.y;

    // Zoomed to a box inside the left half of the image: the cells grow and stay under their
    // values; the right half is out of view, and nothing is painted outside the plot.
    ASSERT_TRUE(g.ZoomToBox(At(g, 25, 35), At(g, 38, 12)));
    shown = Render(g);
    EXPECT_EQ(shown.pixelColor(At(g, 26, 34)), Red);
    EXPECT_EQ(shown.pixelColor(At(g, 37, 13)), Blue);
    EXPECT_EQ(CountColour(shown, Green) + CountColour(shown, Yellow), 0);
    const QRect plot = g.Canvas().Plot;
    EXPECT_EQ(CountColour(shown, Red) + CountColour(shown, Blue),
              CountColour(shown, Red, plot) + CountColour(shown, Blue, plot));
}

TEST(GraphLayers, LayersPaintInOrderAndALayerBelowTheCurvesIsCovered)
{
    TGraphM g;
    TCurve* c = g.Curves()->Add();
    c->setColorGraph(Qt::black);
    c->setThickLine(3);
    c->SetPoints({0, 100}, {30, 30});
    auto* image = new ImageLayer;
    image->SetImage(Quadrants(), 20, 60, 10, 50);
    g.InsertLayer(0, image);
    ASSERT_EQ(g.Layers().size(), 2u);
    EXPECT_EQ(g.Layers()[0], image);
    QImage shown = Render(g);
    EXPECT_EQ(shown.pixelColor(At(g, 40, 30)), QColor(Qt::black)) << "the curve over the image";

    g.RemoveLayer(image);
    EXPECT_EQ(image->parent(), nullptr) << "handed back";
    shown = Render(g);
    EXPECT_EQ(CountColour(shown, Red), 0);
    g.RemoveLayer(g.CurvesLayer());
    EXPECT_EQ(g.Layers().size(), 1u) << "the curves' layer stays";
    delete image;
}

TEST(GraphLayers, MarksTintTheirSpanAndLabelTheStripAlongTheTop)
{
    TGraphM g;
    g.resize(400, 250);
    auto* marks = new MarksLayer;
    marks->SetMarks({{10, 20, QStringLiteral("1")}, {50, 55, QStringLiteral("#")}, {80, 80, QStringLiteral("5")}});
    g.AddLayer(marks);
    const QImage shown = Render(g);
    const QRect plot = g.Canvas().Plot;
    const int stripY = plot.top() + 2;
    const int middleY = plot.center().y();
    for (double x : {15.0, 52.5, 80.0}) {
        const int px = At(g, x, 0).x();
        EXPECT_EQ(shown.pixelColor(px, stripY), marks->Color()) << x;
        const QColor tint = shown.pixelColor(px, middleY);
        EXPECT_NE(tint, QColor(Qt::white)) << x;
        EXPECT_NE(tint, marks->Color()) << "a light tint below the strip, " << x;
    }
    EXPECT_EQ(shown.pixelColor(At(g, 35, 0).x(), stripY), QColor(Qt::white)) << "between marks";
    // A mark of no length is still three pixels wide.
    const int p80 = At(g, 80, 0).x();
    EXPECT_EQ(marks->MarkAt(QPoint(p80 - 1, stripY), g.Canvas()), 2);
    EXPECT_EQ(marks->MarkAt(QPoint(p80 + 1, stripY), g.Canvas()), 2);
    EXPECT_EQ(marks->MarkAt(QPoint(p80, middleY), g.Canvas()), -1) << "only the strip is a target";
}

TEST(GraphLayers, ANarrowMarkKeepsAWholeLabelAndLabelsNeverPrintOverEachOther)
{
    TGraphM g;
    g.resize(400, 250);
    auto* marks = new MarksLayer;
    // About a pixel each: a key of 80 ms in a long file.
    marks->SetMarks({{10, 10.2, QStringLiteral("5")}});
    g.AddLayer(marks);
    QImage shown = Render(g);
    const QRect plot = g.Canvas().Plot;
    const int stripY = plot.top() + 1;
    const int px = At(g, 10.1, 0).x();
    EXPECT_EQ(shown.pixelColor(px - 4, stripY), marks->Color()) << "the label is wider than its span";
    EXPECT_EQ(shown.pixelColor(px + 4, stripY), marks->Color());
    EXPECT_EQ(marks->MarkAt(QPoint(px + 4, stripY), g.Canvas()), 0) << "and a target";
    int lettering = 0;
    for (int x = px - 8; x <= px + 8; ++x)
        for (int y = plot.top(); y < plot.top() + MarksLayer::StripHeight; ++y)
            lettering += shown.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
    EXPECT_GT(lettering, 3) << "the label is written, not cut to an ellipsis";

    // A second mark a pixel later has no label of its own: the strip reads as the first alone.
    const QImage firstOnly = shown.copy(plot.left(), plot.top(), plot.width(), MarksLayer::StripHeight);
    marks->AddMark({10.4, 10.6, QStringLiteral("9")});
    shown = Render(g);
    EXPECT_EQ(shown.copy(plot.left(), plot.top(), plot.width(), MarksLayer::StripHeight), firstOnly);
    EXPECT_EQ(marks->MarkAt(QPoint(At(g, 10.5, 0).x(), plot.center().y()), g.Canvas()), -1);
}

class GraphMarksClick : public ShownGraph {};

TEST_F(GraphMarksClick, AClickOnAMarkIsReportedAndDoesNotZoom)
{
    TCurve* c = graph->Curves()->Add();
    AddDiagonal(*c);
    auto* marks = new MarksLayer;
    marks->SetMarks({{10, 20, QStringLiteral("1")}, {50, 55, QStringLiteral("#")}});
    graph->AddLayer(marks);
    Render(*graph);
    QSignalSpy clicked(marks, &MarksLayer::MarkClicked);
    const int top = graph->Canvas().Plot.top();

    QTest::mouseClick(graph, Qt::LeftButton, {}, QPoint(At(*graph, 52.5, 0).x(), top + 5));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 1);
    EXPECT_EQ(clicked[0][1].toDouble(), 50);
    EXPECT_EQ(clicked[0][2].toDouble(), 55);
    EXPECT_EQ(graph->Scale(), 100);

    // Below the strip, or beside the marks, a click zooms as always.
    QTest::mouseClick(graph, Qt::LeftButton, {}, QPoint(At(*graph, 52.5, 0).x(), top + 60));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(graph->Scale(), 200);
}

TEST_F(GraphMarksClick, TheHintNamesTheAxesAndWhatTheLayersShow)
{
    graph->setXTitle(QStringLiteral("время, с"));
    graph->setYTitle(QStringLiteral("частота, Гц"));
    auto* image = AddQuadrants(*graph);
    image->setDescribe([](double x, double y) { return QStringLiteral("уровень %1").arg(x + y); });
    Render(*graph);
    // The value after "name: " in a hint line; NaN when the line is not about `name`.
    const auto valueOf = [](const QString& line, const QString& name) {
        const QString prefix = name + QStringLiteral(": ");
        return line.startsWith(prefix) ? line.mid(prefix.size()).toDouble() : std::nan("");
    };
    const QPoint at = At(*graph, 30, 40);
    const TCurvePoint under = graph->PixelToValue(at);
    const QStringList lines = graph->HintText(at).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << lines.join(" | ").toStdString();
    EXPECT_NEAR(valueOf(lines[0], QStringLiteral("время, с")), under.X, 1e-3) << lines[0].toStdString();
    EXPECT_NEAR(valueOf(lines[1], QStringLiteral("частота, Гц")), under.Y, 1e-2) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("уровень %1").arg(under.X + under.Y));

    // Away from the image and from every point: as the plain graph, no hint at all...
    EXPECT_EQ(graph->HintText(At(*graph, 80, 80)), QString());
    // ...unless the pointer's values are asked for.
    graph->setShowCoordinates(true);
    EXPECT_NEAR(valueOf(graph->HintText(At(*graph, 80, 80)).section(QLatin1Char('\n'), 0, 0),
                        QStringLiteral("время, с")),
                80, 0.5);
}

TEST_F(GraphMarksClick, AHintOverALiveCurveStaysWhileThePointerRests)
{
    TCurve* c = graph->Curves()->Add();
    std::vector<double> x, y;
    for (int i = 0; i <= 20; ++i) {
        x.push_back(i * 5);
        y.push_back(50);
    }
    c->SetPoints(x, y);
    Render(*graph);
    const QPoint at = At(*graph, 40, 50);
    QCursor::setPos(graph->mapToGlobal(at));
    if (graph->mapFromGlobal(QCursor::pos()) != at)
        GTEST_SKIP() << "this platform does not place the pointer";
    QHelpEvent show(QEvent::ToolTip, at, graph->mapToGlobal(at));
    QApplication::sendEvent(graph, &show);
    ASSERT_NE(graph->HintWindow(), nullptr);
    ASSERT_TRUE(graph->HintWindow()->isVisible());
    EXPECT_EQ(graph->HintWindow()->text(), "8: (x:40.0, y:50.0)");

    // The next live block moves the curve away from the resting pointer: the hint stays, with
    // the point's new value.
    y.assign(y.size(), 90);
    c->SetPoints(x, y);
    QTest::qWait(450);
    EXPECT_TRUE(graph->HintWindow()->isVisible());
    EXPECT_EQ(graph->HintWindow()->text(), "8: (x:40.0, y:90.0)");

    // Moved off the points, it goes.
    QCursor::setPos(graph->mapToGlobal(At(*graph, 42, 20)));
    QTest::qWait(450);
    EXPECT_FALSE(graph->HintWindow()->isVisible());
}

class NavigatorLayers : public ShownGraph {};

TEST_F(NavigatorLayers, TheNavigatorDrawsTheLayerItIsHanded)
{
    auto* image = AddQuadrants(*graph);
    graph->setNavigatorLayer(image);
    Render(*graph);
    graph->ShowNavigator(true);
    TNavigator* nav = graph->Navigator();
    QImage client(nav->ClientWidth(), nav->ClientHeight(), QImage::Format_RGB32);
    {
        QPainter p(&client);
        nav->PaintClient(p);
    }
    const ValueMap m = nav->Map();
    EXPECT_EQ(client.pixelColor(int(m.X.ToPixel(25)), int(m.Y.ToPixel(45))), Red);
    EXPECT_EQ(client.pixelColor(int(m.X.ToPixel(55)), int(m.Y.ToPixel(15))), Yellow);
}

TEST_F(NavigatorLayers, TheNavigatorAsksForAViewInPartsOfTheRangeAndNeverMovesTheGraphItself)
{
    TCurve* c = graph->Curves()->Add();
    AddDiagonal(*c);
    graph->resize(392, 280);
    Render(*graph);
    graph->ShowNavigator(true);
    graph->setAnchor(QPoint(-1, 0));
    graph->SetScale(400);
    Render(*graph);
    TNavigator* nav = graph->Navigator();
    {
        QImage client(nav->ClientWidth(), nav->ClientHeight(), QImage::Format_RGB32);
        QPainter p(&client);
        nav->PaintClient(p);
    }
    // Unhooked from the graph, a drag only asks.
    QObject::disconnect(nav, &TNavigator::ViewRequested, graph, nullptr);
    std::vector<std::pair<Proportion, Proportion>> asked;
    QObject::connect(nav, &TNavigator::ViewRequested,
                     [&](Proportion left, Proportion top) { asked.emplace_back(left, top); });
    const double before = graph->ViewMinX();
    const TIntRect r = nav->ViewRect();
    const QPoint from((r.Left + r.Right) / 2 + 2, (r.Top + r.Bottom) / 2 + 2);
    QTest::mousePress(nav, Qt::LeftButton, {}, from);
    QTest::mouseMove(nav, from + QPoint(-5, 3));
    QTest::mouseRelease(nav, Qt::LeftButton, {}, from + QPoint(-5, 3));
    EXPECT_EQ(graph->ViewMinX(), before);
    ASSERT_EQ(asked.size(), 1u);
    const TIntRect moved = nav->ViewRect();
    EXPECT_DOUBLE_EQ(asked[0].first.Value(), moved.Left / double(nav->ClientWidth() - 2));
    EXPECT_DOUBLE_EQ(asked[0].second.Value(), (nav->ClientHeight() - moved.Top) / double(nav->ClientHeight() - 2));
}

TEST_F(NavigatorLayers, TheNavigatorFollowsItsWindowWhenItIsMovedOrResized)
{
    TCurve* c = graph->Curves()->Add();
    AddDiagonal(*c);
    Render(*graph);
    graph->ShowNavigator(true);
    TNavigator* nav = graph->Navigator();
    const QPoint start = nav->pos();

    window->move(window->pos() + QPoint(40, 25));
    EXPECT_TRUE(waitUntil([&] { return nav->pos() == start + QPoint(40, 25); }, 2000))
        << "at " << nav->pos().x() << ", " << nav->pos().y();

    // The graph grows with its window: the navigator keeps its place from the bottom-right corner.
    graph->resize(graph->width() + 60, graph->height() + 30);
    EXPECT_TRUE(waitUntil([&] { return nav->pos() == start + QPoint(100, 55); }, 2000));

    // Where the user puts it, it stays relative to the graph.
    nav->move(nav->pos() + QPoint(-30, 10));
    QTest::qWait(50);
    const QPoint placed = nav->pos();
    window->move(window->pos() + QPoint(-20, 5));
    EXPECT_TRUE(waitUntil([&] { return nav->pos() == placed + QPoint(-20, 5); }, 2000));
}
