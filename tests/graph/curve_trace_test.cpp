// The traced polylines must give exactly the picture of joining every point, however many
// points share a pixel column, and must stay correct far outside the painter's coordinate range.
#include "curve_trace.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr int W = 300, H = 200;

QImage Blank()
{
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

CurveData Points(const std::vector<double>& x, const std::vector<double>& y, bool ascending)
{
    CurveData c;
    c.X = x.data();
    c.Y = y.data();
    c.Count = x.size();
    c.XAscending = ascending;
    return c;
}

// Every point joined to the next, as the plain algorithm does (non-finite points break the line),
// with every point's own pixel set.
QImage DrawEveryPoint(const std::vector<double>& x, const std::vector<double>& y, const ValueMap& m)
{
    QImage img = Blank();
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    QPolygon line;
    auto flush = [&] {
        if (line.size() >= 2) {
            p.drawPolyline(line);
            p.drawPoints(line);
        }
        line.clear();
    };
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
            flush();
            continue;
        }
        line.append(QPoint(static_cast<int>(m.X.ToPixel(x[i])), static_cast<int>(m.Y.ToPixel(y[i]))));
    }
    flush();
    return img;
}

QImage DrawTraced(const std::vector<double>& x, const std::vector<double>& y, bool ascending,
                  const ValueMap& m, std::size_t* vertices = nullptr, bool blocks = true)
{
    QImage img = Blank();
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    MinMaxEnvelope envelope;
    BuildEnvelope(y.data(), y.size(), 8, envelope);
    CurveData data = Points(x, y, ascending);
    if (blocks)
        data.Envelope = &envelope;
    std::vector<QPolygon> lines;
    TraceCurve(data, m, QRect(0, 0, W, H), lines);
    DrawPolylines(p, lines, true);
    std::size_t n = 0;
    for (const QPolygon& line : lines)
        n += line.size();
    if (vertices)
        *vertices = n;
    return img;
}

int DifferentPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

bool Dark(const QImage& img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 128;
}

ValueMap Map(double minX, double sx, double minY, double sy)
{
    return ValueMap{AxisMap{10, minX, sx, +1}, AxisMap{double(H - 10), minY, sy, -1}};
}

} // namespace

TEST(CurveTrace, SamePictureAsJoiningEveryPoint)
{
    std::mt19937 rng(42);
    std::normal_distribution<double> step(0, 1);
    std::uniform_real_distribution<double> uniform(0, 1);

    struct Case {
        const char* name;
        std::vector<double> x, y;
        bool ascending;
        ValueMap map;
    };
    std::vector<Case> cases;
    {
        // A random walk of 60 000 samples over 280 columns: about 200 points per column.
        Case c{"dense random walk", {}, {}, true, Map(0, 280.0 / 60000, -150, 0.6)};
        double v = 0;
        for (int i = 0; i < 60000; ++i) {
            c.x.push_back(i);
            c.y.push_back(v += step(rng));
        }
        cases.push_back(std::move(c));
    }
    {
        // Zoomed in: most points lie left and right of the visible area, some far above it.
        Case c{"zoomed, partly outside", {}, {}, true, Map(20000, 280.0 / 2000, -40, 3)};
        double v = 0;
        for (int i = 0; i < 60000; ++i) {
            c.x.push_back(i);
            c.y.push_back(v += 3 * step(rng));
        }
        cases.push_back(std::move(c));
    }
    {
        // Repeated X values (a staircase) and sparse points with one per column or less.
        Case c{"staircase", {}, {}, true, Map(0, 7, 0, 1.8)};
        for (int i = 0; i < 400; ++i) {
            c.x.push_back(i / 10);
            c.y.push_back(100 * uniform(rng));
        }
        cases.push_back(std::move(c));
    }
    {
        // X going back and forth: an x-y figure, not a time series.
        Case c{"lissajous", {}, {}, false, Map(-1.05, 135, -1.05, 90)};
        for (int i = 0; i < 20000; ++i) {
            c.x.push_back(std::sin(i * 0.0031));
            c.y.push_back(std::sin(i * 0.0047 + 0.3));
        }
        cases.push_back(std::move(c));
    }
    {
        Case c{"unsorted scatter", {}, {}, false, Map(0, 280, 0, 180)};
        for (int i = 0; i < 3000; ++i) {
            c.x.push_back(uniform(rng));
            c.y.push_back(uniform(rng));
        }
        cases.push_back(std::move(c));
    }

    for (const Case& c : cases) {
        const QImage plain = DrawEveryPoint(c.x, c.y, c.map);
        for (bool blocks : {false, true}) {
            std::size_t vertices = 0;
            const QImage traced = DrawTraced(c.x, c.y, c.ascending, c.map, &vertices, blocks);
            EXPECT_EQ(DifferentPixels(traced, plain), 0)
                << c.name << (blocks ? " with" : " without") << " blocks";
            if (c.x.size() > 10000 && c.ascending) {
                EXPECT_LT(vertices, 4u * (W + 130)) << c.name << ": one column keeps at most four vertices";
            }
        }
    }
}

TEST(CurveTrace, FarAwayPointsKeepTheDirectionOfTheirLine)
{
    // A 45-degree line from a visible point to one 10^12 pixels away, and a level line whose
    // ends both lie 10^15 pixels outside: coordinates no painter could take as they are.
    const std::vector<double> x = {0, 1}, y = {0, 1};
    const QImage diagonal = DrawTraced(x, y, true, Map(0, 1e12, 0, 1e12));
    for (int k : {0, 40, 100, 179})
        EXPECT_TRUE(Dark(diagonal, 10 + k, H - 10 - k)) << k;
    EXPECT_FALSE(Dark(diagonal, 50, H - 10 - 60));

    const std::vector<double> lx = {-1e15, 1e15}, ly = {5, 5};
    const QImage level = DrawTraced(lx, ly, true, Map(0, 1, 0, 1));
    for (int px : {0, 150, W - 1})
        EXPECT_TRUE(Dark(level, px, H - 15)) << px;
}

TEST(CurveTrace, NonFinitePointsBreakTheLine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> x = {0, 10, 15, 20, 30};
    const std::vector<double> y = {5, 5, nan, 5, 5};
    for (bool ascending : {true, false}) {
        const QImage img = DrawTraced(x, y, ascending, Map(0, 9, 0, 1));
        EXPECT_TRUE(Dark(img, 10 + 45, H - 15)) << ascending;
        EXPECT_FALSE(Dark(img, 10 + 135, H - 15)) << ascending << ": the gap around the NaN";
        EXPECT_TRUE(Dark(img, 10 + 225, H - 15)) << ascending;
    }
}

TEST(CurveTrace, AnInfinityInsideAColumnIsLeftOutOfIt)
{
    // 1000 points per column; one of them infinite. The column keeps the range of the others.
    std::vector<double> x(100000), y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<double>(i);
        y[i] = (i % 1000 == 500) ? 80 : 20;
    }
    y[50200] = std::numeric_limits<double>::infinity();
    const QImage img = DrawTraced(x, y, true, Map(0, 1e-3, 0, 1));
    EXPECT_TRUE(Dark(img, 10 + 50, H - 10 - 50));
    EXPECT_FALSE(Dark(img, 10 + 50, H - 10 - 85)) << "nothing above the finite values";
    EXPECT_FALSE(Dark(img, 10 + 50, 0));
}

TEST(CurveTrace, MarkersSkipTheFirstPointAndRepeats)
{
    const std::vector<double> x = {0, 1, 1, 2, 50};
    const std::vector<double> y = {0, 1, 1, 2, 50};
    std::vector<QPoint> markers;
    TraceMarkers(Points(x, y, true), Map(0, 10, 0, 10), QRect(0, 0, W, H), 5, markers);
    const std::vector<QPoint> expected = {QPoint(20, H - 20), QPoint(30, H - 30)}; // point 4 lies outside
    EXPECT_EQ(markers, expected);
}

TEST(CurveTrace, AscendingWindowHoldsExactlyThePointsWithinTolerance)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> gap(0, 2);
    std::vector<double> x(5000);
    double v = 0;
    for (double& e : x)
        e = (v += gap(rng) * 0.25);
    const CurveData data = Points(x, x, true);
    for (double at : {-5.0, 0.0, 3.3, 600.0, 1250.1, v, v + 1})
        for (double eps : {0.0, 0.1, 0.25, 7.0}) {
            std::size_t first = 0, last = 0;
            AscendingWindow(data, at, eps, first, last);
            for (std::size_t i = 0; i < x.size(); ++i) {
                const bool inside = std::fabs(x[i] - at) <= eps;
                EXPECT_EQ(inside, i >= first && i < last) << "x=" << at << " eps=" << eps << " i=" << i;
            }
        }
}

namespace {

// A loaded file held at 16 bits is traced as the doubles of its high bytes would be: the same
// polylines, dense or zoomed in, with the envelope or without.
TEST(CurveTrace, SixteenBitSamplesTraceLikeTheirHighBytes)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> step(-900, 900);
    std::vector<std::int16_t> pcm(60000);
    int v = 0;
    for (std::int16_t& s : pcm) {
        v = std::clamp(v + step(random), -32768, 32767);
        s = std::int16_t(v);
    }
    std::vector<double> highBytes(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i)
        highBytes[i] = HighByteOf(pcm[i]);
    MinMaxEnvelope fromPcm, fromDoubles;
    BuildEnvelope(pcm.data(), pcm.size(), 8, fromPcm);
    BuildEnvelope(highBytes.data(), highBytes.size(), 8, fromDoubles);
    EXPECT_EQ(fromPcm.Lo, fromDoubles.Lo);
    EXPECT_EQ(fromPcm.Hi, fromDoubles.Hi);

    const ValueMap maps[] = {Map(0, 280.0 / 60000, -130, 1.4), Map(20000, 280.0 / 700, -130, 1.4)};
    for (const ValueMap& m : maps) {
        for (bool blocks : {true, false}) {
            SCOPED_TRACE(blocks);
            CurveData doubles;
            doubles.Y = highBytes.data();
            doubles.Count = highBytes.size();
            doubles.XAscending = true;
            doubles.Envelope = blocks ? &fromDoubles : nullptr;
            CurveData held = doubles;
            held.Y = nullptr;
            held.Pcm = pcm.data();
            held.Envelope = blocks ? &fromPcm : nullptr;
            std::vector<QPolygon> a, b;
            TraceCurve(doubles, m, QRect(0, 0, W, H), a);
            TraceCurve(held, m, QRect(0, 0, W, H), b);
            EXPECT_EQ(a, b);
            EXPECT_FALSE(b.empty());
        }
    }
}

} // namespace
