/*
 * Carries out the zoom, pan and proportion operations of ViewState by editing the Lo, Hi and Zoom
 * of each AxisView, and leaves the window arithmetic to graphmath. Operations that give the axes
 * separate zooms end with FollowZooms, which sets Scale from the deeper axis zoom. SetScale works
 * the other way and applies Scale to both axes.
 */
#include "view_state.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A zoom kept within 1 ... MaxZoom.
double BoundZoom(double z)
{
    // NaN, infinity and anything below 1 become 1.
    if (!std::isfinite(z) || z < 1)
        return 1;
    return std::min(z, ViewState::MaxZoom);
}

void ZoomAxis(AxisView& a, double centre, double zoom)
{
    a.Zoom = zoom;
    graphmath::ZoomWindow(centre, zoom, a.Min, a.Max, a.Lo, a.Hi);
}

double Part(double v, const AxisView& a)
{
    const double span = a.Span();
    // A zero or non-finite range gives 0.
    return span != 0 && std::isfinite(span) ? (v - a.Min) / span : 0;
}

} // namespace

ValueMap ViewState::Map() const
{
    return ValueMap{graphmath::ViewAxis(PlotLeft, PlotWidth, X.Lo, X.Hi, +1),
                    graphmath::ViewAxis(PlotBottom, PlotHeight, Y.Lo, Y.Hi, -1)};
}

void ViewState::ShowWhole()
{
    X.Lo = X.Min;
    X.Hi = X.Max;
    Y.Lo = Y.Min;
    Y.Hi = Y.Max;
}

void ViewState::Reset()
{
    Scale = 100;
    X.Zoom = Y.Zoom = 1;
    ShowWhole();
}

bool ViewState::SetScale(int NewScale, double cx, double cy)
{
    if (NewScale == Scale)
        return false;
    // A request below 100 is raised to 100. Example: 250 zooms both axes 2.5 times about (cx, cy).
    Scale = std::max(NewScale, 100);
    const double zoom = CommonZoom();
    ZoomAxis(X, cx, zoom);
    ZoomAxis(Y, cy, zoom);
    return true;
}

void ViewState::FollowZooms()
{
    // Scale reads the deeper of the two zooms, and stays above 100 while either is zoomed.
    const double deepest = std::max(X.Zoom, Y.Zoom);
    if (deepest <= 1) {
        Scale = 100;
        return;
    }
    // Example: zoom 3.456 gives 346. Zoom 1.004 rounds to 100 and is raised to 101, so Zoomed
    // stays true.
    const double percent = std::min(std::nearbyint(deepest * 100), double(INT_MAX));
    Scale = std::max(static_cast<int>(percent), 101);
}

bool ViewState::ZoomX(double factor, double cx)
{
    if (!(factor > 0) || !std::isfinite(factor) || !(X.Span() > 0))
        return false;
    // A window still at 100 % is the whole range, whatever the last pass left in it.
    if (!Zoomed())
        ShowWhole();
    const double zoom = BoundZoom(X.Zoom * factor);
    if (zoom == X.Zoom)
        return false;
    // The value cx stays where it is in the window, so repeated steps close in on it.
    const double shrink = X.Zoom / zoom;
    // Example: range 0 ... 100 shown whole, factor 2 and cx 25 give zoom 2, shrink 0.5, Lo 12.5
    // and Hi 62.5; 25 stays a quarter of the way across.
    const double width = X.Span() / zoom;
    X.Zoom = zoom;
    X.Lo = cx - (cx - X.Lo) * shrink;
    X.Hi = X.Lo + width;
    graphmath::ClampWindow(X.Lo, X.Hi, X.Min, X.Max);
    // Scale still holds its value from before this zoom. If it was 100, Y was just reset to its
    // whole range, so its zoom is set to 1 before Scale is recomputed.
    if (!Zoomed())
        Y.Zoom = 1;
    FollowZooms();
    return true;
}

bool ViewState::ZoomToBox(double x0, double y0, double x1, double y1)
{
    if (x1 < x0)
        std::swap(x0, x1);
    if (y1 < y0)
        std::swap(y0, y1);
    if (!(x1 > x0) || !(y1 > y0) || !(X.Span() > 0) || !(Y.Span() > 0))
        return false;
    // Example: a box from 20 to 30 in a range of 0 ... 100 gives a zoom of 10.
    X.Zoom = BoundZoom(X.Span() / (x1 - x0));
    Y.Zoom = BoundZoom(Y.Span() / (y1 - y0));
    ZoomAxis(X, (x0 + x1) / 2, X.Zoom);
    ZoomAxis(Y, (y0 + y1) / 2, Y.Zoom);
    FollowZooms();
    return true;
}

void ViewState::Pan(double dx, double dy)
{
    graphmath::PanWindow(dx, X.Min, X.Max, X.Lo, X.Hi);
    graphmath::PanWindow(dy, Y.Min, Y.Max, Y.Lo, Y.Hi);
}

void ViewState::MoveOrigin(double left, double top)
{
    const double wx = X.Hi - X.Lo;
    const double wy = Y.Hi - Y.Lo;
    X.Lo = left;
    X.Hi = left + wx;
    Y.Hi = top;
    Y.Lo = top - wy;
}

void ViewState::RangeChanged(bool x)
{
    if (!Zoomed())
        return;
    AxisView& a = x ? X : Y;
    graphmath::RederiveWindow(a.Zoom, a.Min, a.Max, a.Lo, a.Hi);
}

ViewProportions ViewState::Proportions() const
{
    ViewProportions p;
    p.Left = Part(X.Lo, X);
    p.Width = Part(X.Hi, X) - p.Left;
    p.Top = Part(Y.Hi, Y);
    p.Height = p.Top - Part(Y.Lo, Y);
    return p;
}

void ViewState::MoveToProportions(Proportion left, Proportion top)
{
    MoveOrigin(left.Of(X.Min, X.Max), top.Of(Y.Min, Y.Max));
}
