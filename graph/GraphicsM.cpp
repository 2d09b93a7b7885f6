#include "GraphicsM.h"

#include "NavigatorFrm.h"
#include "curve_trace.h"
#include "graph_export_job.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

using graphmath::FormatFixed;
using graphmath::RoundEven;

namespace {
constexpr int TopGap = 8;
constexpr int LeftGap = 8;
constexpr int MinYTickSpacing = 14;
constexpr int TickLength = 4;
constexpr int YLabelGap = 6;
constexpr int XLabelGap = 8;
constexpr int FallbackOrigin = 20;
constexpr int HintReshowMs = 200;
constexpr int WheelNotch = 120; // angle delta of one wheel notch
// Releasing memory on Clear only pays for large curves; live data reuses its arrays every frame.
constexpr std::size_t KeepCapacity = 1 << 16;

int SaturatedSum(int a, int b)
{
    const long long s = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(s, INT_MIN, INT_MAX));
}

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
// TCurve

TCurve::TCurve(TCurves* collection) : collection_(collection)
{
    PointToOwnArrays();
}

TCurve::~TCurve() = default;

void TCurve::setThickLine(int value)
{
    if (value == thickLine_)
        return;
    thickLine_ = value;
    Changed();
}

void TCurve::setColorGraph(const QColor& value)
{
    if (value == colorGraph_)
        return;
    colorGraph_ = value;
    Changed();
}

void TCurve::setDetails(bool value)
{
    if (value == details_)
        return;
    details_ = value;
    Changed();
}

void TCurve::Track(double x, double y)
{
    // Called after the point was appended.
    if (extent_.XAscending) {
        const std::size_t n = x_.size();
        if (!std::isfinite(x) || (n >= 2 && x < x_[n - 2]))
            extent_.XAscending = false;
    }
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    if (!extent_.Any) {
        extent_.Any = true;
        extent_.MinX = extent_.MaxX = x;
        extent_.MinY = extent_.MaxY = y;
        return;
    }
    extent_.MinX = std::min(extent_.MinX, x);
    extent_.MaxX = std::max(extent_.MaxX, x);
    extent_.MinY = std::min(extent_.MinY, y);
    extent_.MaxY = std::max(extent_.MaxY, y);
}

void TCurve::PointToOwnArrays()
{
    data_ = CurveData{x_.data(), 0, 1, y_.data(), x_.size(), extent_.XAscending, &envelope_};
}

void TCurve::TakeOwnership()
{
    // A shared series becomes the curve's own arrays before points are added to it.
    if (!series_.Owner)
        return;
    const TCurveSeries shared = std::move(series_);
    series_ = TCurveSeries{};
    x_.resize(shared.Count);
    y_.assign(shared.Y, shared.Y + shared.Count);
    for (std::size_t i = 0; i < shared.Count; ++i)
        x_[i] = data_.XAt(i);
    BuildEnvelope(y_.data(), y_.size(), OwnEnvelopeShift, envelope_);
    PointToOwnArrays();
}

void TCurve::AddPoint(double AX, double AY)
{
    TakeOwnership();
    x_.push_back(AX);
    y_.push_back(AY);
    if (envelope_.BlockShift == 0)
        envelope_.BlockShift = OwnEnvelopeShift;
    Track(AX, AY);
    ExtendEnvelope(envelope_, y_.size() - 1, AY);
    PointToOwnArrays();
    Repaint();
}

void TCurve::ExtentFromScratch()
{
    // The extent of data_ as if its points had been added one by one, whole envelope blocks
    // taken at once where every value in them is finite.
    extent_ = CurveExtent{};
    const std::size_t n = data_.Count;
    const bool uniform = data_.X == nullptr;
    for (std::size_t i = 0; i < n && extent_.XAscending; ++i) {
        const double x = data_.XAt(i);
        if (!std::isfinite(x) || (i > 0 && x < data_.XAt(i - 1)))
            extent_.XAscending = false;
        if (uniform && i >= 1)
            break; // equal steps: the first step tells
    }
    if (uniform && n > 0 && !std::isfinite(data_.XAt(n - 1)))
        extent_.XAscending = false;

    const MinMaxEnvelope* env = data_.Envelope;
    const std::size_t block = env && !env->Empty() ? env->BlockSize() : n + 1;
    auto take = [&](double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        if (!extent_.Any) {
            extent_.Any = true;
            extent_.MinX = extent_.MaxX = x;
            extent_.MinY = extent_.MaxY = y;
            return;
        }
        extent_.MinX = std::min(extent_.MinX, x);
        extent_.MaxX = std::max(extent_.MaxX, x);
        extent_.MinY = std::min(extent_.MinY, y);
        extent_.MaxY = std::max(extent_.MaxY, y);
    };
    for (std::size_t first = 0; first < n; first += block) {
        const std::size_t last = std::min(n, first + block);
        const std::size_t b = first / block;
        const bool wholeBlockUsable = env && b < env->Lo.size() && std::isfinite(env->Lo[b]) &&
                                      std::isfinite(env->Hi[b]) && uniform &&
                                      std::isfinite(data_.XAt(first)) && std::isfinite(data_.XAt(last - 1));
        if (wholeBlockUsable) {
            // Values of a block lie between its low and high; X of a uniform series at its ends.
            take(data_.XAt(first), env->Lo[b]);
            take(data_.XAt(last - 1), env->Hi[b]);
            continue;
        }
        for (std::size_t i = first; i < last; ++i)
            take(data_.XAt(i), data_.Y[i]);
    }
}

void TCurve::SetPoints(std::vector<double> X, std::vector<double> Y)
{
    if (X.size() != Y.size())
        throw std::invalid_argument("TCurve::SetPoints: X and Y differ in length");
    series_ = TCurveSeries{};
    x_ = std::move(X);
    y_ = std::move(Y);
    BuildEnvelope(y_.data(), y_.size(), OwnEnvelopeShift, envelope_);
    PointToOwnArrays();
    ExtentFromScratch();
    data_.XAscending = extent_.XAscending;
    Repaint();
}

void TCurve::SetSeries(TCurveSeries series)
{
    if (!series.Y)
        series.Count = 0;
    x_ = {};
    y_ = {};
    series_ = std::move(series);
    data_ = CurveData{series_.X, series_.X0, series_.Dx, series_.Y, series_.Count, false, nullptr};
    if (series_.Envelope && !series_.Envelope->Empty()) {
        envelope_ = {};
        data_.Envelope = series_.Envelope;
    } else {
        // Short series (a live block) are cheap to measure; a long one should bring its own.
        BuildEnvelope(series_.Y, series_.Count, OwnEnvelopeShift, envelope_);
        data_.Envelope = &envelope_;
    }
    ExtentFromScratch();
    data_.XAscending = extent_.XAscending;
    Repaint();
}

void TCurve::Reserve(std::size_t count)
{
    TakeOwnership();
    x_.reserve(count);
    y_.reserve(count);
    PointToOwnArrays();
}

void TCurve::Clear()
{
    series_ = TCurveSeries{};
    if (x_.capacity() > KeepCapacity) {
        x_ = {};
        y_ = {};
        envelope_ = {};
    } else {
        x_.clear();
        y_.clear();
        envelope_.Lo.clear();
        envelope_.Hi.clear();
    }
    extent_ = CurveExtent{};
    PointToOwnArrays();
    Repaint();
}

TCurvePoint TCurve::GetPoint(int Index) const
{
    if (Index < 0 || Index > LastIndex())
        return {};
    return {data_.XAt(std::size_t(Index)), data_.Y[Index]};
}

void TCurve::Assign(const TCurve& Source)
{
    setColorGraph(Source.ColorGraph());
    setThickLine(Source.ThickLine());
    setDetails(Source.Details());
}

int TCurve::Index() const
{
    if (!collection_)
        return -1;
    for (int i = 0; i < collection_->Count(); ++i) {
        if (collection_->items_[i].get() == this)
            return i;
    }
    return -1;
}

void TCurve::Changed()
{
    if (collection_)
        collection_->Update(this);
}

void TCurve::Repaint()
{
    ++revision_; // called whenever the points change
    if (collection_ && collection_->OwnerGraph())
        collection_->OwnerGraph()->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// TCurves

TCurves::TCurves(TGraphM* AGraph) : ownerGraph_(AGraph) {}

TCurves::~TCurves() = default;

TCurve* TCurves::Add()
{
    std::unique_ptr<TCurve> curve =
        ownerGraph_ ? ownerGraph_->CreateCurve(this) : std::make_unique<TCurve>(this);
    curve->collection_ = this;
    items_.push_back(std::move(curve));
    Update(nullptr);
    return items_.back().get();
}

TCurve* TCurves::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    return items_[Index].get();
}

void TCurves::Delete(int Index)
{
    Items(Index); // range check
    items_.erase(items_.begin() + Index);
    Update(nullptr);
}

void TCurves::Clear()
{
    items_.clear();
    Update(nullptr);
}

void TCurves::Assign(const TCurves& Source)
{
    if (&Source == this)
        return;
    items_.clear();
    for (const auto& item : Source.items_)
        Add()->Assign(*item);
    Update(nullptr);
}

void TCurves::Update(TCurve*)
{
    if (ownerGraph_)
        ownerGraph_->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// TGraphM: construction and properties

TGraphM::TGraphM(QWidget* parent) : QWidget(parent)
{
    // The painting pass covers every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    curves_ = CreateCurves();
    // Tab focus only: a click focuses the graph on release, without zooming (see mouseReleaseEvent).
    setFocusPolicy(Qt::TabFocus);
    // Moves without a button arrive too: a drag armed by a focusing click continues with a
    // modifier key held.
    setMouseTracking(true);
    resize(320, 210);
}

TGraphM::~TGraphM()
{
    export_.reset();   // stops a table being written before the graph goes
    delete navigator_; // it refers to the curves
    navigator_ = nullptr;
    curves_.reset();
}

std::unique_ptr<TCurve> TGraphM::CreateCurve(TCurves* collection)
{
    return std::make_unique<TCurve>(collection);
}

std::unique_ptr<TCurves> TGraphM::CreateCurves()
{
    return std::make_unique<TCurves>(this);
}

void TGraphM::Invalidate()
{
    update();
}

void TGraphM::setColorAxis(const QColor& value)
{
    if (value == colorAxis_)
        return;
    colorAxis_ = value;
    Invalidate();
}

void TGraphM::setMinXValue(double value)
{
    if (!std::isfinite(value) || value == minXValue_)
        return;
    minXValue_ = value;
    RangeChanged(true);
}

void TGraphM::setMaxXValue(double value)
{
    if (!std::isfinite(value) || value == maxXValue_)
        return;
    maxXValue_ = value > 0 ? value : 0;
    RangeChanged(true);
}

void TGraphM::setMinYValue(double value)
{
    if (!std::isfinite(value) || value == minYValue_)
        return;
    minYValue_ = value;
    RangeChanged(false);
}

void TGraphM::setMaxYValue(double value)
{
    if (!std::isfinite(value) || value == maxYValue_)
        return;
    maxYValue_ = value < 0 ? 0 : value;
    RangeChanged(false);
}

void TGraphM::setGridX(bool value)
{
    if (value == gridX_)
        return;
    gridX_ = value;
    Invalidate();
}

void TGraphM::setGridY(bool value)
{
    if (value == gridY_)
        return;
    gridY_ = value;
    Invalidate();
}

void TGraphM::setColor(const QColor& value)
{
    color_ = value;
    Invalidate();
}

void TGraphM::setColorGrid(const QColor& value)
{
    if (value == colorGrid_)
        return;
    colorGrid_ = value;
    Invalidate();
}

void TGraphM::setStepScale(int value)
{
    if (value == stepScale_)
        return;
    stepScale_ = value <= 0 ? 100 : value;
    if (scale_ > 100)
        Invalidate();
}

void TGraphM::setCurves(const TCurves& Source)
{
    curves_->Assign(Source);
}

void TGraphM::setDecimalHint(int value)
{
    if (value >= 0 && value <= 6)
        decimalHint_ = value;
}

void TGraphM::setShowTextScale(bool value)
{
    if (value == showTextScale_)
        return;
    showTextScale_ = value;
    Invalidate();
}

void TGraphM::setPrecision(int value)
{
    if (value == precision_)
        return;
    precision_ = (value < 0 || value > 3) ? 1 : value;
    Invalidate();
}

void TGraphM::setDetails(bool value)
{
    if (value == details_)
        return;
    details_ = value;
    Invalidate();
}

void TGraphM::setShowHint(bool value)
{
    showHint_ = value;
    if (!value)
        HideHint();
}

// ---------------------------------------------------------------------------------------------
// TGraphM: the view model

bool TGraphM::HasData() const
{
    for (int i = 0; i < curves_->Count(); ++i) {
        if (curves_->Items(i)->Count() >= 2)
            return true;
    }
    return false;
}

void TGraphM::DoScaleChange(int NewScale)
{
    emit OnScaleChange(this, NewScale);
}

void TGraphM::UpdateGeometry()
{
    plotHeight_ = height() - bottomMargin_ - TopGap;
    plotLeft_ = yLabelExtent_.Right + LeftGap;
    plotWidth_ = width() - plotLeft_ - xLabelExtent_.Right / 2 - 3;
}

ValueMap TGraphM::ViewMap() const
{
    // From the visible window, whose size follows the whole range and the zoom (the range
    // writers keep it so), so axes, curves, the hint and the navigator all agree.
    const int bottom = height() - bottomMargin_;
    return ValueMap{graphmath::ViewAxis(plotLeft_, plotWidth_, viewMinX_, viewMaxX_, +1),
                    graphmath::ViewAxis(bottom, plotHeight_, viewMinY_, viewMaxY_, -1)};
}

TCurvePoint TGraphM::PixelToValue(QPoint P)
{
    UpdateGeometry();
    const int bottom = height() - bottomMargin_;
    if (P.x() == -1)
        P = QPoint(plotLeft_ + plotWidth_ / 2, bottom - plotHeight_ / 2);
    // A degenerate window has no scale: every pixel then stands for the window's edge.
    const ValueMap map = ViewMap();
    return TCurvePoint{map.X.ToValue(P.x()), map.Y.ToValue(P.y())};
}

void TGraphM::RangeChanged(bool x)
{
    // Under a zoom the visible window follows a new range at once: same zoom, same left edge
    // (bottom edge in Y), moved back inside the range. At 100 % the next pass shows it all.
    if (scale_ > 100) {
        if (x)
            graphmath::RederiveWindow(zoom_, minXValue_, maxXValue_, viewMinX_, viewMaxX_);
        else
            graphmath::RederiveWindow(zoom_, minYValue_, maxYValue_, viewMinY_, viewMaxY_);
    }
    Invalidate();
}

void TGraphM::SetScale(int NewScale)
{
    if (NewScale == scale_)
        return;
    const TCurvePoint c = PixelToValue(anchor_);
    scale_ = std::max(NewScale, 100);
    zoom_ = scale_ / 100.0;
    graphmath::ZoomWindow(c.X, zoom_, minXValue_, maxXValue_, viewMinX_, viewMaxX_);
    graphmath::ZoomWindow(c.Y, zoom_, minYValue_, maxYValue_, viewMinY_, viewMaxY_);
    DoScaleChange(scale_);
    Invalidate();
}

void TGraphM::PanTo(QPoint P)
{
    const TCurvePoint a = PixelToValue(anchor_);
    const TCurvePoint b = PixelToValue(P);
    graphmath::PanWindow(a.X - b.X, minXValue_, maxXValue_, viewMinX_, viewMaxX_);
    graphmath::PanWindow(a.Y - b.Y, minYValue_, maxYValue_, viewMinY_, viewMaxY_);
    anchor_ = P;
    Invalidate();
}

void TGraphM::SetViewOrigin(double AViewMinX, double AViewMaxY)
{
    const double wx = viewMaxX_ - viewMinX_;
    const double wy = viewMaxY_ - viewMinY_;
    viewMinX_ = AViewMinX;
    viewMaxX_ = AViewMinX + wx;
    viewMaxY_ = AViewMaxY;
    viewMinY_ = AViewMaxY - wy;
    Invalidate();
}

void TGraphM::ShowNavigator(bool Value)
{
    if (Value == navigatorShown_)
        return;
    navigatorShown_ = Value;
    if (!navigator_) {
        navigator_ = new TNavigator(this);
        navigator_->setClientSize(width() / 4, height() / 4);
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        navigator_->move(origin.x() + width() - navigator_->width() - 50,
                         origin.y() + height() - 5 * navigator_->height());
    }
    if (Value) {
        FeedNavigator();
        navigator_->show();
    } else {
        navigator_->hide();
    }
}

void TGraphM::FeedNavigator()
{
    if (navigator_)
        navigator_->SetView(curves_.get(), scale_ > 100, maxXValue_, minXValue_, maxYValue_, minYValue_,
                            viewMaxX_, viewMinX_, viewMaxY_, viewMinY_);
}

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
    maxYValue_ = std::max(maxYValue_, all.MaxY);
    minYValue_ = std::min(minYValue_, all.MinY);
    maxXValue_ = std::max(maxXValue_, all.MaxX);
    minXValue_ = std::min(minXValue_, all.MinX);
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
    if (anyCurves && scale_ == 100 && HasData())
        AutoRange();
    if (!anyCurves || scale_ == 100) {
        viewMinY_ = minYValue_;
        viewMaxY_ = maxYValue_;
        viewMinX_ = minXValue_;
        viewMaxX_ = maxXValue_;
    }

    // Background, zoom text, axes, grid and labels change far less often than the curves (a live
    // spectrum redraws ten times a second over the same axes): they are drawn once into an image
    // and reused while nothing they show has changed.
    BackgroundKey key;
    key.size = QSize(W, H);
    key.dpr = device.devicePixelRatioF();
    key.colors = {color_.rgba(), colorAxis_.rgba(), colorGrid_.rgba(), scaleTextColor_.rgba()};
    key.flags = {gridX_, gridY_, showTextScale_, hasFocus()};
    key.scale = scale_;
    key.precision = precision_;
    key.view = {viewMinX_, viewMaxX_, viewMinY_, viewMaxY_};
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
    if (anyCurves && axesReady_)
        DrawCurves(p, H);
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
        const QString text = QStringLiteral("М: %1%").arg(scale_);
        const QFontMetrics fm(big);
        p.drawText(QPoint(W - fm.horizontalAdvance(text) - 30, 10 + fm.ascent()), text);
        p.restore();
    }

    plotLeft_ = FallbackOrigin;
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
    if (!(viewMaxY_ > viewMinY_))
        return false;
    const int plotHeight = H - bottomMargin_ - TopGap;
    if (plotHeight <= 0)
        return false; // too small a control: no room for a plot
    plotHeight_ = plotHeight;
    yPerPixel_ = (viewMaxY_ - viewMinY_) / plotHeight_;
    yTicks_ = graphmath::LayoutTicks(viewMinY_, viewMaxY_, yPerPixel_ * MinYTickSpacing);
    if (!yTicks_.Valid)
        return false;
    const QFontMetrics fm(p.font());
    yLabelExtent_ = MeasureLabels(fm, precision_, viewMaxY_, viewMinY_);
    xLabelExtent_ = MeasureLabels(fm, precision_, viewMaxX_, viewMinX_);
    plotLeft_ = yLabelExtent_.Right + LeftGap;
    plotWidth_ = width() - plotLeft_ - xLabelExtent_.Right / 2 - 3;
    return true;
}

bool TGraphM::PrepareXAxis()
{
    xTicks_ = TickLayout{};
    if (!(viewMaxX_ > viewMinX_) || plotWidth_ <= 0)
        return false;
    xPerPixel_ = (viewMaxX_ - viewMinX_) / plotWidth_;
    xTicks_ = graphmath::LayoutTicks(viewMinX_, viewMaxX_, (xLabelExtent_.Right + 2) * xPerPixel_);
    return xTicks_.Valid;
}

void TGraphM::DrawYTicks(QPainter& p, int H)
{
    const int bottom = H - bottomMargin_;
    const int right = plotLeft_ + plotWidth_;
    const QPen solid(Qt::black, 1);
    const int decimals = graphmath::TickDecimals(yTicks_.Step);
    const int offset = RoundEven((yTicks_.First - viewMinY_) / yPerPixel_);
    const QImage dots = gridY_ ? DotStrip(plotWidth_ + 1, true, colorGrid_) : QImage();
    double t = yTicks_.First;
    for (int k = 0; k < yTicks_.Count; ++k, t += yTicks_.Step) {
        const int y = bottom - RoundEven(k * yTicks_.Step / yPerPixel_) - offset;
        if (gridY_)
            p.drawImage(plotLeft_, y, dots);
        p.drawLine(plotLeft_, y, plotLeft_ - TickLength, y);
        const QRect box = ToQRect(plotLeft_ - YLabelGap - yLabelExtent_.Right, y - yLabelExtent_.Bottom / 2,
                                  plotLeft_ - YLabelGap, y + yLabelExtent_.Bottom / 2);
        p.drawText(box, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, Fixed(t, decimals));
    }
    p.setPen(QPen(colorAxis_, 1));
    p.drawLine(plotLeft_, bottom, right, bottom);
    p.drawLine(plotLeft_, bottom - plotHeight_, right, bottom - plotHeight_);
    p.setPen(solid);
}

void TGraphM::DrawXTicks(QPainter& p, int H)
{
    const int bottom = H - bottomMargin_;
    const QPen solid(Qt::black, 1);
    const int decimals = graphmath::TickDecimals(xTicks_.Step);
    const int offset = RoundEven((xTicks_.First - viewMinX_) / xPerPixel_);
    const int half = xLabelExtent_.Right / 2;
    const QImage dots = gridX_ ? DotStrip(plotHeight_ + 1, false, colorGrid_) : QImage();
    double t = xTicks_.First;
    for (int k = 0; k < xTicks_.Count; ++k, t += xTicks_.Step) {
        const int x = plotLeft_ + offset + RoundEven(k * xTicks_.Step / xPerPixel_);
        if (gridX_)
            p.drawImage(x, bottom - plotHeight_, dots);
        p.drawLine(x, bottom, x, bottom + TickLength);
        const QRect box =
            ToQRect(x - half, bottom + XLabelGap, x + half, bottom + XLabelGap + xLabelExtent_.Bottom);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, Fixed(t, decimals));
    }
    p.setPen(QPen(colorAxis_, 1));
    p.drawLine(plotLeft_, bottom, plotLeft_, bottom - plotHeight_);
    p.drawLine(plotLeft_ + plotWidth_, bottom, plotLeft_ + plotWidth_, bottom - plotHeight_);
    p.setPen(solid);
}

void TGraphM::DrawCurves(QPainter& p, int H)
{
    const int bottom = H - bottomMargin_;
    // Curves may cover the left, top and bottom frame lines and the row under the bottom one.
    const QRect clip = ToQRect(plotLeft_, TopGap, plotLeft_ + plotWidth_, bottom + 2);
    p.setClipRect(clip);
    const ValueMap map = ViewMap();
    if (!map.X.Usable() || !map.Y.Usable())
        return;

    std::vector<QPolygon> lines;
    std::vector<QPoint> markers;
    for (int i = 0; i < curves_->Count(); ++i) {
        const TCurve* c = curves_->Items(i);
        if (c->Count() < 2)
            continue;
        const bool marked = details_ || c->Details();
        const int thick = c->ThickLine();
        const int penWidth = (thick >= 2 && marked) ? 1 : std::max(thick, 0);
        QPen pen(c->ColorGraph(), penWidth);
        if (penWidth >= 2) {
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
        }
        p.setPen(pen);
        p.setBrush(c->ColorGraph());

        const CurveData& data = c->Data();
        lines.clear();
        TraceCurve(data, map, clip, lines);
        DrawPolylines(p, lines, penWidth <= 1);

        if (marked) {
            // Pen and fill share the curve's colour, so the order of markers and lines is invisible.
            const int size = thick <= 1 ? 5 : thick;
            const int half = thick <= 1 ? 2 : thick / 2;
            markers.clear();
            TraceMarkers(data, map, clip, size, markers);
            for (const QPoint& m : markers)
                p.fillRect(QRect(m.x() - half, m.y() - half, size, size), c->ColorGraph());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TGraphM: input

void TGraphM::mousePressEvent(QMouseEvent* event)
{
    HideHint();
    event->accept();
    if (!HasData())
        return;
    anchor_ = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        panArmed_ = true;
}

void TGraphM::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint pos = event->position().toPoint();
    const bool nothingHeld =
        event->buttons() == Qt::NoButton &&
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (nothingHeld || !panArmed_ || scale_ <= 100 || pos == anchor_)
        return;
    HideHint();
    panned_ = true;
    PanTo(pos);
}

void TGraphM::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // The click that focuses the graph neither zooms nor ends a drag.
    if (!hasFocus() && (focusPolicy() & Qt::TabFocus) && isEnabled() && isVisible()) {
        setFocus(Qt::MouseFocusReason);
        return;
    }
    if (!HasData())
        return;
    if (panned_) {
        panned_ = false;
        panArmed_ = false;
        return;
    }
    panArmed_ = false;
    anchor_ = event->position().toPoint();
    switch (event->button()) {
    case Qt::LeftButton: SetScale(SaturatedSum(scale_, stepScale_)); break;
    case Qt::RightButton: SetScale(SaturatedSum(scale_, -stepScale_)); break;
    case Qt::MiddleButton: SetScale(100); break;
    default: break;
    }
}

void TGraphM::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const int delta = event->angleDelta().y();
    if (!HasData() || delta == 0)
        return;
    HideHint();
    anchor_ = event->position().toPoint();
    panArmed_ = false;
    // Fine-grained wheels and touchpads send parts of a notch; a step is taken per whole notch.
    if ((wheelRemainder_ > 0 && delta < 0) || (wheelRemainder_ < 0 && delta > 0))
        wheelRemainder_ = 0;
    wheelRemainder_ += delta;
    const int notches = wheelRemainder_ / WheelNotch;
    wheelRemainder_ -= notches * WheelNotch;
    for (int k = 0; k < std::abs(notches); ++k) {
        if (delta < 0)
            SetScale(SaturatedSum(scale_, stepScale_ / 2));
        else
            SetScale(SaturatedSum(scale_, -(stepScale_ / 2)));
    }
}

QPoint TGraphM::KeyCentre() const
{
    return QPoint(plotLeft_ + (width() - plotLeft_) / 2, (height() - bottomMargin_) / 2);
}

void TGraphM::keyPressEvent(QKeyEvent* event)
{
    HideHint();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const QPoint c = KeyCentre();
    const int d = width() - plotLeft_ - 10;
    const int v = height() - bottomMargin_ - TopGap;
    auto pan = [&](int dx, int dy) {
        if (scale_ <= 100)
            return;
        anchor_ = c;
        PanTo(QPoint(c.x() + dx, c.y() + dy));
    };
    switch (event->key()) {
    case Qt::Key_Left: pan(ctrl ? -d : -10, 0); break;
    case Qt::Key_Up: pan(0, ctrl ? -v : -10); break;
    case Qt::Key_Right: pan(ctrl ? d : 10, 0); break;
    case Qt::Key_Down: pan(0, ctrl ? v : 10); break;
    // The keypad's keys and the main keyboard's alike (a laptop has no keypad).
    case Qt::Key_Asterisk: SetScale(100); break;
    case Qt::Key_Plus:
        anchor_ = QPoint(-1, 0);
        SetScale(SaturatedSum(scale_, stepScale_));
        break;
    case Qt::Key_Minus:
        if (scale_ > 100) {
            anchor_ = QPoint(-1, 0);
            SetScale(SaturatedSum(scale_, -stepScale_));
        }
        break;
    default: return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void TGraphM::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    Invalidate();
}

void TGraphM::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    Invalidate();
}

void TGraphM::leaveEvent(QEvent* event)
{
    HideHint();
    QWidget::leaveEvent(event);
}

bool TGraphM::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        if (showHint_)
            ShowHintAt(static_cast<QHelpEvent*>(event)->pos());
        return true;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------------------------
// TGraphM: point hint

bool TGraphM::FindPointAt(QPoint P, int& Index, TCurvePoint& Value)
{
    Index = 0;
    const TCurvePoint v = PixelToValue(P);
    const int halfWidth = width() / 2, sixthHeight = height() / 6;
    if (halfWidth <= 0 || sixthHeight <= 0)
        return false;
    const double epsX = (viewMaxX_ - viewMinX_) / halfWidth;
    const double epsY = (viewMaxY_ - viewMinY_) / sixthHeight;
    bool found = false;
    for (int i = 0; i < curves_->Count(); ++i) {
        const TCurve* c = curves_->Items(i);
        if (c->Count() < 2)
            continue;
        const CurveData& data = c->Data();
        std::size_t first = 0, last = data.Count;
        if (data.XAscending)
            AscendingWindow(data, v.X, epsX, first, last);
        for (std::size_t j = first; j < last; ++j) {
            const double x = data.XAt(j), y = data.Y[j];
            if (std::fabs(x - v.X) <= epsX && std::fabs(y - v.Y) <= epsY) {
                Index = static_cast<int>(j);
                Value = TCurvePoint{x, y};
                found = true;
                break;
            }
        }
    }
    return found;
}

QString TGraphM::HintText(QPoint P)
{
    int index = 0;
    TCurvePoint value;
    if (!FindPointAt(P, index, value))
        return {};
    return QStringLiteral("%1: (x:%2, y:%3)")
        .arg(index)
        .arg(Fixed(value.X, decimalHint_), Fixed(value.Y, decimalHint_));
}

void TGraphM::ShowHintAt(QPoint P)
{
    const QString text = HintText(P);
    if (text.isEmpty()) {
        HideHint();
        return;
    }
    if (!hint_) {
        hint_ = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
        hint_->setAttribute(Qt::WA_ShowWithoutActivating);
        hint_->setFrameStyle(QFrame::Box | QFrame::Plain);
        hint_->setMargin(2);
        hint_->setAutoFillBackground(true);
        QPalette pal = hint_->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        hint_->setPalette(pal);
        hintTimer_ = new QTimer(this);
        hintTimer_->setInterval(HintReshowMs);
        connect(hintTimer_, &QTimer::timeout, this, &TGraphM::RefreshHint);
    }
    hint_->setText(text);
    hint_->adjustSize();
    hint_->move(mapToGlobal(P) + QPoint(0, 20));
    hint_->show();
    hintTimer_->start();
}

void TGraphM::RefreshHint()
{
    // Asked again while the hint is up, so its text follows the pointer.
    const QPoint P = mapFromGlobal(QCursor::pos());
    if (!isVisible() || !rect().contains(P)) {
        HideHint();
        return;
    }
    ShowHintAt(P);
}

void TGraphM::HideHint()
{
    if (hintTimer_)
        hintTimer_->stop();
    if (hint_)
        hint_->hide();
}
