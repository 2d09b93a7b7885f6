#include "GraphicsM.h"

#include "NavigatorFrm.h"
#include "curve_layer.h"
#include "graph_export_job.h"
#include "graph_layout.h"
#include "window_follower.h"

#include <algorithm>
#include <cmath>

using namespace graphlayout;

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
    curveLayer_ = new CurveLayer(curves_.get(), this);
    layers_.push_back(curveLayer_);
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
    if (!std::isfinite(value) || value == view_.X.Min)
        return;
    view_.X.Min = value;
    RangeChanged(true);
}

void TGraphM::setMaxXValue(double value)
{
    if (!std::isfinite(value) || value == view_.X.Max)
        return;
    view_.X.Max = value > 0 ? value : 0;
    RangeChanged(true);
}

void TGraphM::setMinYValue(double value)
{
    if (!std::isfinite(value) || value == view_.Y.Min)
        return;
    view_.Y.Min = value;
    RangeChanged(false);
}

void TGraphM::setMaxYValue(double value)
{
    if (!std::isfinite(value) || value == view_.Y.Max)
        return;
    view_.Y.Max = value < 0 ? 0 : value;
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
    if (view_.Scale > 100)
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
    curveLayer_->setDetails(value);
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
    view_.PlotHeight = height() - bottomMargin_ - TopGap;
    view_.PlotLeft = yLabelExtent_.Right + LeftGap;
    view_.PlotWidth = width() - view_.PlotLeft - xLabelExtent_.Right / 2 - 3;
    view_.PlotBottom = height() - bottomMargin_;
}

ValueMap TGraphM::ViewMap() const
{
    // From the visible window, whose size follows the whole range and the zoom (the range
    // writers keep it so), so axes, layers, the hint and the navigator all agree.
    ViewState v = view_;
    v.PlotBottom = height() - bottomMargin_;
    return v.Map();
}

LayerCanvas TGraphM::Canvas() const
{
    const int bottom = height() - bottomMargin_;
    // Layers may cover the left, top and bottom frame lines and the row under the bottom one.
    return LayerCanvas{ViewMap(), QRect(view_.PlotLeft, TopGap, view_.PlotWidth, bottom + 2 - TopGap), false};
}

TCurvePoint TGraphM::PixelToValue(QPoint P)
{
    UpdateGeometry();
    const int bottom = height() - bottomMargin_;
    if (P.x() == -1)
        P = QPoint(view_.PlotLeft + view_.PlotWidth / 2, bottom - view_.PlotHeight / 2);
    // A degenerate window has no scale: every pixel then stands for the window's edge.
    const ValueMap map = ViewMap();
    return TCurvePoint{map.X.ToValue(P.x()), map.Y.ToValue(P.y())};
}

void TGraphM::RangeChanged(bool x)
{
    // Under a zoom the visible window follows a new range at once: same zoom, same left edge
    // (bottom edge in Y), moved back inside the range. At 100 % the next pass shows it all.
    view_.RangeChanged(x);
    Invalidate();
}

void TGraphM::SetScale(int NewScale)
{
    if (NewScale == view_.Scale)
        return;
    const TCurvePoint c = PixelToValue(anchor_);
    view_.SetScale(NewScale, c.X, c.Y);
    DoScaleChange(view_.Scale);
    Invalidate();
}

void TGraphM::RaiseIfScaleChanged(int before)
{
    if (view_.Scale != before)
        DoScaleChange(view_.Scale);
    Invalidate();
}

void TGraphM::ZoomTime(double factor)
{
    const int before = view_.Scale;
    const TCurvePoint c = PixelToValue(anchor_);
    if (view_.ZoomX(factor, c.X))
        RaiseIfScaleChanged(before);
}

bool TGraphM::ZoomToBox(QPoint a, QPoint b)
{
    constexpr int MinBox = 3;
    if (std::abs(a.x() - b.x()) < MinBox || std::abs(a.y() - b.y()) < MinBox)
        return false;
    const int before = view_.Scale;
    // A window still at 100 % is the whole range, whatever the last pass left in it.
    if (!view_.Zoomed())
        view_.ShowWhole();
    const TCurvePoint va = PixelToValue(a), vb = PixelToValue(b);
    if (!view_.ZoomToBox(va.X, va.Y, vb.X, vb.Y))
        return false;
    RaiseIfScaleChanged(before);
    return true;
}

void TGraphM::ShowAll()
{
    const int before = view_.Scale;
    view_.Reset();
    RaiseIfScaleChanged(before);
}

void TGraphM::PanTo(QPoint P)
{
    const TCurvePoint a = PixelToValue(anchor_);
    const TCurvePoint b = PixelToValue(P);
    view_.Pan(a.X - b.X, a.Y - b.Y);
    anchor_ = P;
    Invalidate();
}

void TGraphM::SetViewOrigin(double AViewMinX, double AViewMaxY)
{
    view_.MoveOrigin(AViewMinX, AViewMaxY);
    Invalidate();
}

void TGraphM::SetViewProportions(Proportion left, Proportion top)
{
    view_.MoveToProportions(left, top);
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// TGraphM: layers

void TGraphM::AddLayer(GraphLayer* layer)
{
    InsertLayer(int(layers_.size()), layer);
}

void TGraphM::InsertLayer(int index, GraphLayer* layer)
{
    if (!layer || std::find(layers_.begin(), layers_.end(), layer) != layers_.end())
        return;
    layer->setParent(this);
    connect(layer, &GraphLayer::Changed, this, &TGraphM::Invalidate);
    index = std::clamp(index, 0, int(layers_.size()));
    layers_.insert(layers_.begin() + index, layer);
    Invalidate();
}

void TGraphM::setNavigatorLayer(GraphLayer* layer)
{
    navigatorLayer_ = layer;
    Invalidate();
}

void TGraphM::RemoveLayer(GraphLayer* layer)
{
    const auto it = std::find(layers_.begin(), layers_.end(), layer);
    if (it == layers_.end() || layer == curveLayer_)
        return;
    layers_.erase(it);
    disconnect(layer, nullptr, this, nullptr);
    layer->setParent(nullptr);
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// TGraphM: the navigator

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
        // The navigator asks; the graph decides. It never calls the graph itself.
        connect(navigator_, &TNavigator::ViewRequested, this, &TGraphM::SetViewProportions);
        follower_ = new WindowFollower(navigator_, this);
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
        navigator_->SetView(curves_.get(), view_, navigatorLayer_ ? navigatorLayer_.data() : curveLayer_);
}
