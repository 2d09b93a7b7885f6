// TGraphM's input: mouse, wheel and keys zoom and scroll the view; Shift + drag zooms to a box,
// Ctrl + wheel and Ctrl with the zoom keys zoom time (X) alone.
#include "GraphicsM.h"

#include "graph_layout.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace graphlayout;

namespace {
constexpr double TimeZoomKeyStep = 2;          // Ctrl with + or -
constexpr double TimeZoomNotch = 1.4142135623730951; // Ctrl + one wheel notch: two notches double
constexpr int WheelNotch = 120; // angle delta of one wheel notch

int SaturatedSum(int a, int b)
{
    const long long s = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(s, INT_MIN, INT_MAX));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TGraphM: input

void TGraphM::mousePressEvent(QMouseEvent* event)
{
    HideHint();
    event->accept();
    if (!AnyPicture())
        return;
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        // Shift + drag: a box to zoom to, drawn over the graph until the release.
        boxing_ = true;
        boxOrigin_ = event->position().toPoint();
        if (!box_)
            box_ = new QRubberBand(QRubberBand::Rectangle, this);
        box_->setGeometry(QRect(boxOrigin_, QSize()));
        box_->show();
        return;
    }
    anchor_ = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        panArmed_ = true;
}

bool TGraphM::ClickLayers(QPoint P)
{
    const LayerCanvas canvas = Canvas();
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
        if ((*it)->Click(P, canvas))
            return true;
    return false;
}

void TGraphM::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint pos = event->position().toPoint();
    if (boxing_) {
        box_->setGeometry(QRect(boxOrigin_, pos).normalized());
        return;
    }
    const bool nothingHeld =
        event->buttons() == Qt::NoButton &&
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (nothingHeld || !panArmed_ || view_.Scale <= 100 || pos == anchor_)
        return;
    HideHint();
    panned_ = true;
    PanTo(pos);
}

void TGraphM::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint pos = event->position().toPoint();
    if (boxing_) {
        boxing_ = false;
        box_->hide();
        ZoomToBox(boxOrigin_, pos);
        return;
    }
    // A click on a layer's own target (a mark) is the layer's, focused or not.
    if (event->button() == Qt::LeftButton && !panned_ && ClickLayers(pos)) {
        panArmed_ = false;
        if (!hasFocus() && (focusPolicy() & Qt::TabFocus) && isEnabled() && isVisible())
            setFocus(Qt::MouseFocusReason);
        return;
    }
    // The click that focuses the graph neither zooms nor ends a drag.
    if (!hasFocus() && (focusPolicy() & Qt::TabFocus) && isEnabled() && isVisible()) {
        setFocus(Qt::MouseFocusReason);
        return;
    }
    if (!AnyPicture())
        return;
    if (panned_) {
        panned_ = false;
        panArmed_ = false;
        return;
    }
    panArmed_ = false;
    anchor_ = event->position().toPoint();
    switch (event->button()) {
    case Qt::LeftButton: SetScale(SaturatedSum(view_.Scale, stepScale_)); break;
    case Qt::RightButton: SetScale(SaturatedSum(view_.Scale, -stepScale_)); break;
    case Qt::MiddleButton: SetScale(100); break;
    default: break;
    }
}

void TGraphM::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const int delta = event->angleDelta().y();
    if (!AnyPicture() || delta == 0)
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
    const bool timeOnly = event->modifiers() & Qt::ControlModifier;
    for (int k = 0; k < std::abs(notches); ++k) {
        if (timeOnly)
            ZoomTime(delta < 0 ? TimeZoomNotch : 1 / TimeZoomNotch);
        else if (delta < 0)
            SetScale(SaturatedSum(view_.Scale, stepScale_ / 2));
        else
            SetScale(SaturatedSum(view_.Scale, -(stepScale_ / 2)));
    }
}

QPoint TGraphM::KeyCentre() const
{
    return QPoint(view_.PlotLeft + (width() - view_.PlotLeft) / 2, (height() - bottomMargin_) / 2);
}

void TGraphM::keyPressEvent(QKeyEvent* event)
{
    HideHint();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const QPoint c = KeyCentre();
    const int d = width() - view_.PlotLeft - 10;
    const int v = height() - bottomMargin_ - TopGap;
    auto pan = [&](int dx, int dy) {
        if (view_.Scale <= 100)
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
    case Qt::Key_Equal: // Ctrl and the key of + without Shift
        if (!ctrl)
            return QWidget::keyPressEvent(event);
        [[fallthrough]];
    case Qt::Key_Plus:
        anchor_ = QPoint(-1, 0);
        if (ctrl) {
            ZoomTime(TimeZoomKeyStep);
            break;
        }
        SetScale(SaturatedSum(view_.Scale, stepScale_));
        break;
    case Qt::Key_Minus:
        if (ctrl) {
            anchor_ = QPoint(-1, 0);
            ZoomTime(1 / TimeZoomKeyStep);
        } else if (view_.Scale > 100) {
            anchor_ = QPoint(-1, 0);
            SetScale(SaturatedSum(view_.Scale, -stepScale_));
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

