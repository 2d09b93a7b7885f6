/*
 * Draws the small overview window and turns drags of its red rectangle into view requests. SetView
 * stores the whole range and the visible window and asks for a repaint. paintEvent paints the
 * white border, then PaintClient works out pixels per unit from the client size, draws the layer
 * through Map and places the rectangle. The mouse handlers convert positions to client coordinates
 * and pass them to FormMouseDown, FormMouseMove and FormMouseUp. Those move either the rectangle
 * or the window, and on release emit ViewRequested. The scales that PaintClient stores are read by
 * Map and FormMouseUp, so both reflect the last paint.
 */
#include "NavigatorFrm.h"

#include "GraphicsM.h"
#include "curve_layer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>

namespace {
// Smallest width and height of the red rectangle in pixels, applied even when the visible window
// maps to fewer pixels.
constexpr int MinRectSize = 8;

// Rejects the NaN or infinity that a zero range gives, and zero or negative scales from an empty
// or reversed range.
bool Usable(double pixelsPerUnit)
{
    return std::isfinite(pixelsPerUnit) && pixelsPerUnit > 0;
}
} // namespace

// As a Qt::Tool child of the graph, the window stays above the graph's window and is deleted with
// the graph.
TNavigator::TNavigator(TGraphM* graph)
    : QWidget(graph,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      graph_(graph)
{
    setWindowTitle(QStringLiteral("Navigator"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // 150 / 255 gives about 0.59 opacity.
    setWindowOpacity(Opacity / 255.0);
    // With BorderWidth 2 this makes a 249 x 123 window.
    setClientSize(245, 119);
}

TNavigator::~TNavigator() = default;

void TNavigator::setClientSize(int width, int height)
{
    // Negative sizes count as 0, so setClientSize(-5, 10) gives a 4 x 14 window of border only.
    resize(std::max(width, 0) + 2 * BorderWidth, std::max(height, 0) + 2 * BorderWidth);
}

void TNavigator::SetView(TCurves* ACurves, bool AZoomed, double AMaxX, double AMinX, double AMaxY,
                         double AMinY, double AViewMaxX, double AViewMinX, double AViewMaxY, double AViewMinY)
{
    // A new CurveLayer is built only when there is none or the curves differ, so repeated calls
    // with the same curves keep one layer.
    if (!ownLayer_ || ownLayer_->Curves() != ACurves)
        ownLayer_ = std::make_unique<CurveLayer>(ACurves);
    layer_ = ownLayer_.get();
    curves_ = ACurves;
    zoomed_ = AZoomed;
    maxX_ = AMaxX;
    minX_ = AMinX;
    maxY_ = AMaxY;
    minY_ = AMinY;
    viewMaxX_ = AViewMaxX;
    viewMinX_ = AViewMinX;
    viewMaxY_ = AViewMaxY;
    viewMinY_ = AViewMinY;
    update();
}

// Leaves ownLayer_ alone and does not own `layer`; if that layer is destroyed, the QPointer turns
// null and PaintClient draws only the frame.
void TNavigator::SetView(TCurves* ACurves, const ViewState& view, GraphLayer* layer)
{
    curves_ = ACurves;
    layer_ = layer;
    zoomed_ = view.Zoomed();
    maxX_ = view.X.Max;
    minX_ = view.X.Min;
    maxY_ = view.Y.Max;
    minY_ = view.Y.Min;
    viewMaxX_ = view.X.Hi;
    viewMinX_ = view.X.Lo;
    viewMaxY_ = view.Y.Hi;
    viewMinY_ = view.Y.Lo;
    update();
}

void TNavigator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // After the translate, client coordinate (0, 0) is window pixel (2, 2).
    p.fillRect(rect(), Qt::white); // the border, in the window colour
    p.translate(BorderWidth, BorderWidth);
    PaintClient(p);
}

void TNavigator::PaintClient(QPainter& p)
{
    const int cw = ClientWidth(), ch = ClientHeight();
    p.fillRect(QRect(0, 0, cw, ch), Qt::white);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    p.setBrush(Qt::NoBrush);
    // A 1-pixel pen draws one pixel past the rectangle's size, so cw - 1 puts the frame on client
    // pixels 0 ... cw - 1.
    p.drawRect(QRect(0, 0, cw - 1, ch - 1));
    // Curves of nothing draw nothing, not even the rectangle.
    if (!layer_ || (qobject_cast<CurveLayer*>(layer_.data()) && (!curves_ || curves_->Count() == 0)))
        return;

    // Keeps curves off the left and top frame lines only (the clip reaches past the client area).
    p.save();
    p.setClipRect(QRect(1, 1, width() - 2, height() - 2));
    // One pixel less per frame line: cw = 245 over a range 0 ... 2048 gives 243 / 2048, about
    // 0.119 pixels per unit.
    yPixelsPerUnit_ = (ch - 2) / (maxY_ - minY_);
    xPixelsPerUnit_ = (cw - 2) / (maxX_ - minX_);
    // A degenerate range has no scale: the navigator then shows only its frame.
    if (!Usable(xPixelsPerUnit_) || !Usable(yPixelsPerUnit_)) {
        p.restore();
        return;
    }

    // Map reads the scales just computed; the layer gets the whole client area as its plot, in
    // overview mode.
    const ValueMap map = Map();
    layer_->Paint(p, LayerCanvas{map, QRect(0, 0, cw, ch), true});

    if (zoomed_) {
        // During a drag the rectangle follows the mouse, so a repaint must not snap it back to the
        // graph's current view.
        if (!dragging_) {
            TIntRect r;
            // Y is flipped, so the view's upper value gives the top edge.
            r.Left = graphmath::RoundEven(map.X.ToPixel(viewMinX_));
            r.Top = graphmath::RoundEven(map.Y.ToPixel(viewMaxY_));
            r.Right = graphmath::RoundEven(map.X.ToPixel(viewMaxX_));
            r.Bottom = graphmath::RoundEven(map.Y.ToPixel(viewMinY_));
            // Only Right and Bottom grow: a view one pixel wide at Left = 50 becomes 50 ... 58.
            if (r.Right - r.Left < MinRectSize)
                r.Right = r.Left + MinRectSize;
            if (r.Bottom - r.Top < MinRectSize)
                r.Bottom = r.Top + MinRectSize;
            viewRect_ = r;
        }
        p.setPen(QPen(Qt::red, 1));
        p.drawRect(QRect(viewRect_.Left, viewRect_.Top, viewRect_.Width() - 1, viewRect_.Height() - 1));
    }
    p.restore();
}

ValueMap TNavigator::Map() const
{
    // The whole range over the client area: x from 0, y from the bottom edge upwards.
    ValueMap m;
    // minX lands on pixel 0 and maxX on cw - 2; minY on pixel ch and maxY on 2. An unusable scale
    // is stored as 0.
    m.X = AxisMap{0, minX_, Usable(xPixelsPerUnit_) ? xPixelsPerUnit_ : 0, +1};
    m.Y = AxisMap{double(ClientHeight()), minY_, Usable(yPixelsPerUnit_) ? yPixelsPerUnit_ : 0, -1};
    return m;
}

void TNavigator::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Qt gives positions relative to the window; subtracting the border makes them client
    // coordinates.
    FormMouseDown(event->button(), event->position().toPoint() - QPoint(BorderWidth, BorderWidth),
                  event->globalPosition().toPoint());
}

void TNavigator::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    FormMouseMove(event->buttons(), event->position().toPoint() - QPoint(BorderWidth, BorderWidth),
                  event->globalPosition().toPoint());
}

void TNavigator::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A release that ends a manual window move is taken here and never reaches FormMouseUp.
    if (movingWindow_) {
        movingWindow_ = false;
        return;
    }
    FormMouseUp(event->position().toPoint() - QPoint(BorderWidth, BorderWidth));
}

void TNavigator::FormMouseDown(Qt::MouseButton button, QPoint client, QPoint global)
{
    // A press of any button inside the rectangle starts a drag.
    if (viewRect_.Contains(client.x(), client.y())) {
        dragOrigin_ = client;
        dragging_ = true;
        return;
    }
    // Outside the rectangle the window acts as its own caption bar.
    if (button != Qt::LeftButton)
        return;
    // The window system moves the window when it supports that; otherwise the move is tracked by
    // hand through moveOffset_.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    movingWindow_ = true;
    moveOffset_ = global - pos();
}

void TNavigator::FormMouseMove(Qt::MouseButtons buttons, QPoint client, QPoint global)
{
    // The move also ends when a move event arrives with the left button already up.
    if (movingWindow_) {
        if (buttons & Qt::LeftButton)
            move(global - moveOffset_);
        else
            movingWindow_ = false;
        return;
    }
    // A fast pointer that leaves the rectangle stops moving it until it comes back inside.
    if (!dragging_ || !(buttons & Qt::LeftButton) || !viewRect_.Contains(client.x(), client.y()))
        return;
    // Deltas are taken from the last move event, since dragOrigin_ is reset after each one.
    const int dx = client.x() - dragOrigin_.x(), dy = client.y() - dragOrigin_.y();
    TIntRect r{viewRect_.Left + dx, viewRect_.Top + dy, viewRect_.Right + dx, viewRect_.Bottom + dy};
    const int cw = ClientWidth(), ch = ClientHeight();
    auto shift = [&](int sx, int sy) {
        r.Left += sx;
        r.Right += sx;
        r.Top += sy;
        r.Bottom += sy;
    };
    // Shifts the rectangle back inside client pixels 1 ... cw: with cw = 245, Left 240 and Right
    // 250 move by -5 to 235 ... 245. Because right is checked after left, a rectangle wider than
    // the area ends flush with the right edge.
    if (r.Left < 1)
        shift(1 - r.Left, 0);
    if (r.Right > cw)
        shift(cw - r.Right, 0);
    if (r.Top < 1)
        shift(0, 1 - r.Top);
    if (r.Bottom > ch)
        shift(0, ch - r.Bottom);
    viewRect_ = r;
    dragOrigin_ = client;
    update();
}

void TNavigator::FormMouseUp(QPoint)
{
    // A release with the rectangle where the last request left it sends nothing.
    if (dragging_ && viewRect_ != committedRect_ && Usable(xPixelsPerUnit_) && Usable(yPixelsPerUnit_)) {
        committedRect_ = viewRect_;
        // The inverse of the mapping that drew the rectangle, as parts of the whole range.
        emit ViewRequested(Proportion{double(viewRect_.Left), double(ClientWidth() - 2)},
                           Proportion{double(ClientHeight() - viewRect_.Top), double(ClientHeight() - 2)});
    }
    // Cleared on every release, so the next paint places the rectangle from the view values that
    // SetView delivers.
    dragging_ = false;
}
