#pragma once
// TNavigator: the small floating overview window of a TGraphM. It draws every curve of three or
// more points over the graph's whole range and, while the graph is zoomed, a red rectangle around
// the graph's visible window. Dragging the rectangle moves the graph's view (committed on
// release); dragging anywhere else moves the window itself.
//
// The navigator is handed a view state (ViewState) and a layer to draw over the whole range, and
// asks for a new view only by ViewRequested, in parts of the whole range: it never calls its
// graph.
//
// A frameless, semi-transparent (150/255), always-on-top tool window above the graph's top-level
// window. It is shown without taking the focus. Created, placed, shown and fed by its graph
// (TGraphM::ShowNavigator and the end of every painting pass), destroyed with the graph.
// Coordinates named "client" are relative to the client area, 2 pixels inside the window edge.
#include "graph_math.h"
#include "view_state.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>

class CurveLayer;
class GraphLayer;
class TCurves;
class TGraphM;

class TNavigator : public QWidget {
    Q_OBJECT
public:
    static constexpr int BorderWidth = 2;
    static constexpr int Opacity = 150; // of 255

    explicit TNavigator(TGraphM* graph);
    ~TNavigator() override;

    // Stores the graph's curves (shared, not owned), zoom state, whole range and visible window,
    // and repaints.
    void SetView(TCurves* ACurves, bool AZoomed, double AMaxX, double AMinX, double AMaxY, double AMinY,
                 double AViewMaxX, double AViewMinX, double AViewMaxY, double AViewMinY);
    // The same from a view state, drawing `layer` (the graph's curves, or a spectrogram's image)
    // in place of the curves' own layer; ACurves is what Curves() then reports.
    void SetView(TCurves* ACurves, const ViewState& view, GraphLayer* layer);

    void setClientSize(int width, int height);
    int ClientWidth() const { return width() - 2 * BorderWidth; }
    int ClientHeight() const { return height() - 2 * BorderWidth; }

    TGraphM* Graph() const { return graph_; }
    TCurves* Curves() const { return curves_; }
    bool Zoomed() const { return zoomed_; }
    double MaxX() const { return maxX_; }
    double MinX() const { return minX_; }
    double MaxY() const { return maxY_; }
    double MinY() const { return minY_; }
    double ViewMaxX() const { return viewMaxX_; }
    double ViewMinX() const { return viewMinX_; }
    double ViewMaxY() const { return viewMaxY_; }
    double ViewMinY() const { return viewMinY_; }
    TIntRect ViewRect() const { return viewRect_; }
    TIntRect CommittedRect() const { return committedRect_; }
    QPoint DragOrigin() const { return dragOrigin_; }
    bool Dragging() const { return dragging_; }
    double XPixelsPerUnit() const { return xPixelsPerUnit_; }
    double YPixelsPerUnit() const { return yPixelsPerUnit_; }

    // Draws the client area (frame, curves, rectangle) into any device of the client size.
    void PaintClient(QPainter& p);
    // The mapping of the last paint: the graph's whole range over the client area.
    ValueMap Map() const;

signals:
    // A drag of the rectangle ended elsewhere: the view's left edge and top edge as parts of the
    // whole range (0 ... 1; Left from the left end, Top up from the bottom).
    void ViewRequested(Proportion left, Proportion top);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FormMouseDown(Qt::MouseButton button, QPoint client, QPoint global);
    void FormMouseMove(Qt::MouseButtons buttons, QPoint client, QPoint global);
    void FormMouseUp(QPoint client);

    TGraphM* graph_;
    TCurves* curves_ = nullptr;
    QPointer<GraphLayer> layer_;             // drawn over the whole range
    std::unique_ptr<CurveLayer> ownLayer_; // the curves handed by the ten-value SetView
    double maxX_ = 0, minX_ = 0, maxY_ = 0, minY_ = 0;
    double viewMaxX_ = 0, viewMinX_ = 0, viewMaxY_ = 0, viewMinY_ = 0;
    bool zoomed_ = false;
    TIntRect viewRect_;
    TIntRect committedRect_;
    QPoint dragOrigin_{0, 0};
    bool dragging_ = false;
    double yPixelsPerUnit_ = 0, xPixelsPerUnit_ = 0;

    // Moving the window by a press outside the rectangle (the window has no caption bar).
    bool movingWindow_ = false;
    QPoint moveOffset_;
};
