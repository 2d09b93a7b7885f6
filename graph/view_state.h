#pragma once
// What a graph shows: the whole value range of each axis, the visible window inside it, the zoom
// and the plot area's place in pixels. A plain value without any widget, so painting, input, the
// navigator and tests all work on the same numbers; ValueMap comes out of it (Map) and nothing
// else turns values into pixels.
//
// The published zoom, Scale (percent), zooms both axes together. Time-only zoom (ZoomX) and box
// zoom (ZoomToBox) give each axis a zoom of its own; Scale then follows the larger of the two, so
// "zoomed" (Scale > 100) still means that some axis shows less than its whole range.
#include "graph_math.h"

// One axis: the whole range [Min, Max] and the visible window [Lo, Hi].
struct AxisView {
    double Min = 0;
    double Max = 100;
    double Lo = 0;
    double Hi = 0;
    double Zoom = 1; // (Max - Min) / (Hi - Lo) while zoomed

    double Span() const { return Max - Min; }
};

// The visible window as parts of the whole range (0 ... 1): Left from the left end of X, Top
// from the bottom of Y up to the window's top edge. The navigator speaks only in these.
struct ViewProportions {
    double Left = 0;
    double Top = 1;
    double Width = 1;
    double Height = 1;
};

// A part of a whole as a fraction, Part / Whole (a rectangle's edge in a navigator of Whole
// pixels). Of() places it in a value range the way the rectangle was drawn, so a round trip
// through pixels gives back the values to the last bit.
struct Proportion {
    double Part = 0;
    double Whole = 1;

    double Value() const { return Part / Whole; }
    double Of(double min, double max) const { return min + Part / (Whole / (max - min)); }
};

class ViewState {
public:
    AxisView X, Y;
    int Scale = 100; // percent, never below 100
    // The plot area of the last layout: left edge and width, bottom edge and height, in pixels.
    int PlotLeft = 0;
    int PlotWidth = 0;
    int PlotBottom = 0;
    int PlotHeight = 0;

    // The deepest zoom an axis takes: a window narrower than this part of the range would have
    // no distinct pixels left in double precision.
    static constexpr double MaxZoom = 1e10;

    bool Zoomed() const { return Scale > 100; }
    // Scale / 100, the zoom both axes share after SetScale.
    double CommonZoom() const { return Scale / 100.0; }

    // Values to pixels and back over the plot area.
    ValueMap Map() const;

    // The visible window := the whole range (a pass at 100 % does this).
    void ShowWhole();
    // Back to 100 % on both axes.
    void Reset();

    // Both axes to NewScale percent (at least 100) around the value (cx, cy), clamped into the
    // range. False when NewScale equals Scale (nothing changes).
    bool SetScale(int NewScale, double cx, double cy);
    // X alone zoomed by `factor` (> 1 in, < 1 out) about cx, which keeps its place in the
    // window; Y keeps its window. Zooming out stops at the whole range. False when nothing
    // changed.
    bool ZoomX(double factor, double cx);
    // Both windows := the box (corners in values, any order), clamped into the range; each axis
    // gets its own zoom. False for an empty box.
    bool ZoomToBox(double x0, double y0, double x1, double y1);
    // Shifts the window by (dx, dy) values, keeping its size, clamped into the range.
    void Pan(double dx, double dy);
    // Left and top edges of the window moved to the given values, size kept, not clamped.
    void MoveOrigin(double left, double top);
    // The whole range of an axis changed: under a zoom the window keeps its left (bottom) edge
    // and its zoom and is moved back inside the range.
    void RangeChanged(bool x);

    ViewProportions Proportions() const;
    // MoveOrigin at the given parts of the whole range (Left and Top as in ViewProportions).
    void MoveToProportions(Proportion left, Proportion top);

private:
    void FollowZooms();
};
