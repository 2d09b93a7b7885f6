#pragma once
// Shared helpers of the graph widget tests: painting passes into images, pixel lookups and a
// shown, focused graph for input events.
#include "GraphicsM.h"
#include "NavigatorFrm.h"
#include "event_loop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <memory>

// A graph that counts its painting passes on the screen.
class CountingGraph : public TGraphM {
public:
    using TGraphM::TGraphM;
    int passes = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++passes;
        TGraphM::paintEvent(event);
    }
};

// One painting pass into an image of the control's size.
inline QImage Render(TGraphM& g)
{
    QImage img(g.size(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    g.PaintTo(img);
    return img;
}

inline int CountColour(const QImage& img, const QColor& c, QRect area = QRect())
{
    if (area.isNull())
        area = img.rect();
    area &= img.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += img.pixelColor(x, y) == c;
    return n;
}

// The pixel of a value, by the mapping of the last painting pass.
inline QPoint PixelOf(const TGraphM& g, double x, double y)
{
    const double sx = g.PlotWidth() * g.Zoom() / (g.MaxXValue() - g.MinXValue());
    const double sy = g.PlotHeight() * g.Zoom() / (g.MaxYValue() - g.MinYValue());
    return QPoint(g.PlotLeft() + static_cast<int>(std::nearbyint((x - g.ViewMinX()) * sx)),
                  g.height() - g.BottomMargin() - static_cast<int>(std::nearbyint((y - g.ViewMinY()) * sy)));
}

// Value units per pixel along X and Y at the current zoom.
inline double XUnitsPerPixel(const TGraphM& g)
{
    return (g.MaxXValue() - g.MinXValue()) / (g.PlotWidth() * g.Zoom());
}
inline double YUnitsPerPixel(const TGraphM& g)
{
    return (g.MaxYValue() - g.MinYValue()) / (g.PlotHeight() * g.Zoom());
}

// Points (i, i) for i = 0 ... 100: data across the whole default range.
inline void AddDiagonal(TCurve& c)
{
    for (int i = 0; i <= 100; ++i)
        c.AddPoint(i, i);
}

// A shown, active window holding a 320 x 210 graph and a line edit that can take the focus away.
class ShownGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(420, 260);
        window->move(200, 300);
        edit = new QLineEdit(window.get());
        edit->setGeometry(330, 10, 80, 24);
        graph = new CountingGraph(window.get());
        graph->setGeometry(0, 0, 320, 210);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        graph->setFocus();
        ASSERT_TRUE(waitUntil([this] { return graph->hasFocus(); }, 1000));
        Settle();
    }

    void TearDown() override { window.reset(); }

    // Lets pending repaints happen.
    void Settle() { QTest::qWait(40); }

    // The number of painting passes that `action` causes.
    template <class F> int PassesCausedBy(F action)
    {
        Settle();
        const int before = graph->passes;
        action();
        Settle();
        return graph->passes - before;
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* edit = nullptr;
    CountingGraph* graph = nullptr;
};
