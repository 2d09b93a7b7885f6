// TGraphM's painting pass: auto-range, the cached background with axes, ticks and grid, and the
// layers over it.
#include "GraphicsM.h"

#include "curve_layer.h"
#include "graph_layout.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

using graphmath::FormatFixed;
using graphmath::RoundEven;
using namespace graphlayout;

namespace {
// A dotted grid line (every other pixel) as a strip image: drawing it per grid line is much
// cheaper than stroking a dashed pen or setting single points.
QImage DotStrip(int length, bool horizontal, const QColor& c)
{
    length = std::max(length, 1);
    QImage strip(horizontal ? length : 1, horizontal ? 1 : length, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    const QRgb dot = c.rgb() | 0xFF000000u;
    for (int i = 0; i < length; i += 2)
        strip.setPixel(horizontal ? i : 0, horizontal ? 0 : i, dot);
    return strip;
}

QString Fixed(double v, int decimals)
{
    return QString::fromStdString(FormatFixed(v, decimals));
}

// Widths of fixed(a) and fixed(b) and the height of the text, as (0, 0, width, height).
TIntRect MeasureLabels(const QFontMetrics& fm, int digits, double a, double b)
{
    const int wa = fm.horizontalAdvance(Fixed(a, digits));
    const int wb = fm.horizontalAdvance(Fixed(b, digits));
    return TIntRect{0, 0, std::max(wa, wb), fm.height()};
}

QRect ToQRect(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TGraphM: painting

void TGraphM::paintEvent(QPaintEvent*)
{
    // Straight onto the widget: its backing store is already the off-screen buffer.
    if (width() > 0 && height() > 0)
        PaintTo(*this);
}

void TGraphM::AutoRange()
{
    // Only ever widens, and only with the data's finite values.
    bool any = false;
    CurveExtent all;
    for (int i = 0; i < curves_->Count(); ++i) {
        const CurveExtent& e = curves_->Items(i)->Extent();
        if (!e.Any)
            continue;
        if (!any) {
            all = e;
            any = true;
            continue;
        }
        all.MinX = std::min(all.MinX, e.MinX);
        all.MaxX = std::max(all.MaxX, e.MaxX);
        all.MinY = std::min(all.MinY, e.MinY);
        all.MaxY = std::max(all.MaxY, e.MaxY);
    }
    if (!any)
        return;
    view_.Y.Max = std::max(view_.Y.Max, all.MaxY);
    view_.Y.Min = std::min(view_.Y.Min, all.MinY);
    view_.X.Max = std::max(view_.X.Max, all.MaxX);
    view_.X.Min = std::min(view_.X.Min, all.MinX);
}

bool TGraphM::BackgroundKey::operator==(const BackgroundKey& o) const
{
    return size == o.size && dpr == o.dpr && colors == o.colors && flags == o.flags && scale == o.scale &&
           precision == o.precision && view == o.view && font == o.font;
}

void TGraphM::PaintTo(QPaintDevice& device)
{
    const int W = width(), H = height();
    const bool anyCurves = curves_->Count() > 0;
    const bool anyLayer = anyCurves || layers_.size() > 1;
    if (anyCurves && view_.Scale == 100 && HasData())
        AutoRange();
    if (!anyLayer || view_.Scale == 100)
        view_.ShowWhole();

    // Background, zoom text, axes, grid and labels change far less often than the curves (a live
    // spectrum redraws ten times a second over the same axes): they are drawn once into an image
    // and reused while nothing they show has changed.
    BackgroundKey key;
    key.size = QSize(W, H);
    key.dpr = device.devicePixelRatioF();
    key.colors = {color_.rgba(), colorAxis_.rgba(), colorGrid_.rgba(), scaleTextColor_.rgba()};
    key.flags = {gridX_, gridY_, showTextScale_, hasFocus()};
    key.scale = view_.Scale;
    key.precision = precision_;
    key.view = {view_.X.Lo, view_.X.Hi, view_.Y.Lo, view_.Y.Hi};
    key.font = font();
    if (!background_ || !(key == backgroundKey_)) {
        background_ = std::make_unique<QImage>(QSize(W, H) * key.dpr, QImage::Format_RGB32);
        background_->setDevicePixelRatio(key.dpr);
        PaintBackground(*background_);
        backgroundKey_ = key;
    }

    QPainter p(&device);
    p.drawImage(QPoint(0, 0), *background_);
    // Without both scales nothing can be placed in the plot area: it stays empty.
    if (anyLayer && axesReady_)
        DrawLayers(p, H);
    p.end();

    FeedNavigator();
}

void TGraphM::PaintBackground(QPaintDevice& device)
{
    const int W = width(), H = height();
    QPainter p(&device);
    p.setFont(font());
    p.fillRect(QRect(0, 0, W, H), color_);

    if (hasFocus()) {
        QPen dotted(Qt::black, 1, Qt::CustomDashLine);
        dotted.setDashPattern({1, 1});
        dotted.setCosmetic(true);
        p.save();
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.setPen(dotted);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(0, 0, W - 1, H - 1));
        p.restore();
    }

    if (showTextScale_) {
        QFont big(QStringLiteral("Arial"), 20, QFont::Bold);
        p.save();
        p.setFont(big);
        p.setPen(color_ == QColor(Qt::white) ? scaleTextColor_ : QColor(Qt::white));
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(color_);
        const QString text = QStringLiteral("М: %1%").arg(view_.Scale);
        const QFontMetrics fm(big);
        p.drawText(QPoint(W - fm.horizontalAdvance(text) - 30, 10 + fm.ascent()), text);
        p.restore();
    }

    view_.PlotLeft = FallbackOrigin;
    p.setPen(QPen(Qt::black, 1));

    const bool yReady = PrepareYAxis(p, H);
    if (yReady)
        DrawYTicks(p, H);
    else
        p.drawLine(FallbackOrigin, H - FallbackOrigin, FallbackOrigin, 2);

    const bool xReady = PrepareXAxis();
    if (xReady)
        DrawXTicks(p, H);
    else
        p.drawLine(FallbackOrigin, H - FallbackOrigin, W - 2, H - FallbackOrigin);
    axesReady_ = yReady && xReady;
}

bool TGraphM::PrepareYAxis(QPainter& p, int H)
{
    yTicks_ = TickLayout{};
    if (!(view_.Y.Hi > view_.Y.Lo))
        return false;
    const int plotHeight = H - bottomMargin_ - TopGap;
    if (plotHeight <= 0)
        return false; // too small a control: no room for a plot
    view_.PlotHeight = plotHeight;
    view_.PlotBottom = H - bottomMargin_;
    yPerPixel_ = (view_.Y.Hi - view_.Y.Lo) / view_.PlotHeight;
    yTicks_ = graphmath::LayoutTicks(view_.Y.Lo, view_.Y.Hi, yPerPixel_ * MinYTickSpacing);
    if (!yTicks_.Valid)
        return false;
    // Labels are measured with the decimals they are drawn with (a small range needs more than
    // Precision), so no label is cut at its box.
    const QFontMetrics fm(p.font());
    yLabelExtent_ = MeasureLabels(fm, std::max(precision_, graphmath::TickDecimals(yTicks_.Step)), view_.Y.Hi,
                                  view_.Y.Lo);
    xLabelExtent_ = MeasureLabels(fm, precision_, view_.X.Hi, view_.X.Lo);
    view_.PlotLeft = yLabelExtent_.Right + LeftGap;
    view_.PlotWidth = width() - view_.PlotLeft - xLabelExtent_.Right / 2 - 3;
    return true;
}

bool TGraphM::PrepareXAxis()
{
    xTicks_ = TickLayout{};
    // The step depends on the labels' width and the labels' decimals on the step: measured again
    // with the step's decimals when those are more than Precision.
    int measured = precision_;
    for (int pass = 0; pass < 2; ++pass) {
        if (!(view_.X.Hi > view_.X.Lo) || view_.PlotWidth <= 0)
            return false;
        xPerPixel_ = (view_.X.Hi - view_.X.Lo) / view_.PlotWidth;
        xTicks_ = graphmath::LayoutTicks(view_.X.Lo, view_.X.Hi, (xLabelExtent_.Right + 2) * xPerPixel_);
        const int decimals = graphmath::TickDecimals(xTicks_.Step);
        if (!xTicks_.Valid || decimals <= measured)
            break;
        measured = decimals;
        xLabelExtent_ = MeasureLabels(QFontMetrics(font()), measured, view_.X.Hi, view_.X.Lo);
        view_.PlotWidth = width() - view_.PlotLeft - xLabelExtent_.Right / 2 - 3;
    }
    return xTicks_.Valid;
}

void TGraphM::DrawYTicks(QPainter& p, int H)
{
    const int bottom = H - bottomMargin_;
    const int right = view_.PlotLeft + view_.PlotWidth;
    const QPen solid(Qt::black, 1);
    const int decimals = graphmath::TickDecimals(yTicks_.Step);
    const AxisMap map = ViewMap().Y;
    const QImage dots = gridY_ ? DotStrip(view_.PlotWidth + 1, true, colorGrid_) : QImage();
    double t = yTicks_.First;
    for (int k = 0; k < yTicks_.Count; ++k, t += yTicks_.Step) {
        const int y = RoundEven(map.ToPixel(yTicks_.First + k * yTicks_.Step));
        if (gridY_)
            p.drawImage(view_.PlotLeft, y, dots);
        p.drawLine(view_.PlotLeft, y, view_.PlotLeft - TickLength, y);
        const QRect box = ToQRect(view_.PlotLeft - YLabelGap - yLabelExtent_.Right, y - yLabelExtent_.Bottom / 2,
                                  view_.PlotLeft - YLabelGap, y + yLabelExtent_.Bottom / 2);
        p.drawText(box, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, Fixed(t, decimals));
    }
    p.setPen(QPen(colorAxis_, 1));
    p.drawLine(view_.PlotLeft, bottom, right, bottom);
    p.drawLine(view_.PlotLeft, bottom - view_.PlotHeight, right, bottom - view_.PlotHeight);
    p.setPen(solid);
}

void TGraphM::DrawXTicks(QPainter& p, int H)
{
    const int bottom = H - bottomMargin_;
    const QPen solid(Qt::black, 1);
    const int decimals = graphmath::TickDecimals(xTicks_.Step);
    const AxisMap map = ViewMap().X;
    const int half = xLabelExtent_.Right / 2;
    const QImage dots = gridX_ ? DotStrip(view_.PlotHeight + 1, false, colorGrid_) : QImage();
    double t = xTicks_.First;
    for (int k = 0; k < xTicks_.Count; ++k, t += xTicks_.Step) {
        const int x = RoundEven(map.ToPixel(xTicks_.First + k * xTicks_.Step));
        if (gridX_)
            p.drawImage(x, bottom - view_.PlotHeight, dots);
        p.drawLine(x, bottom, x, bottom + TickLength);
        const QRect box =
            ToQRect(x - half, bottom + XLabelGap, x + half, bottom + XLabelGap + xLabelExtent_.Bottom);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, Fixed(t, decimals));
    }
    p.setPen(QPen(colorAxis_, 1));
    p.drawLine(view_.PlotLeft, bottom, view_.PlotLeft, bottom - view_.PlotHeight);
    p.drawLine(view_.PlotLeft + view_.PlotWidth, bottom, view_.PlotLeft + view_.PlotWidth, bottom - view_.PlotHeight);
    p.setPen(solid);
}

void TGraphM::DrawLayers(QPainter& p, int)
{
    const LayerCanvas canvas = Canvas();
    if (!canvas.Map.X.Usable() || !canvas.Map.Y.Usable())
        return;
    p.setClipRect(canvas.Plot);
    for (const GraphLayer* layer : layers_) {
        // The curves' layer draws nothing without curves; the others draw whatever they hold.
        if (layer == curveLayer_ && curves_->Count() == 0)
            continue;
        p.save();
        layer->Paint(p, canvas);
        p.restore();
    }
}

