#pragma once
// TGraphM: a reusable x-y line graph with zoom, scroll, point hints and a floating overview
// window (TNavigator). The graph owns its curves (TCurves of TCurve). What it shows is a view
// state (ViewState: ranges, zoom, visible window) painted by layers in order: the curves first
// (CurveLayer), then any layer added (an image, marks on the time axis). While the zoom (Scale) is
// 100 % every painting pass widens the whole range to the data and shows all of it; above 100 %
// the visible window (ViewMinX ... ViewMaxY) moves only through SetScale, PanTo, SetViewOrigin
// and the zooms of one axis or a box (ZoomTime, ZoomToBox).
//
// Files: GraphicsM.cpp (properties, view operations, navigator), GraphicsM_curves.cpp,
// GraphicsM_paint.cpp, GraphicsM_input.cpp, GraphicsM_hint.cpp, GraphicsM_export.cpp.
//
// Mouse: left click zooms in by StepScale around the pointer, right click zooms out, middle click
// goes back to 100 %; dragging while zoomed scrolls; the wheel zooms by half a step. Keys: the
// arrows scroll by 10 pixels (with Ctrl by a whole plot), * shows everything, + and - zoom around
// the plot centre (keypad or main keyboard). Resting the pointer on a curve point shows its index
// and values. Ctrl + right click (or the menu key) opens a menu that saves the picture or the data.
// Shift + drag zooms to the dragged box; Ctrl + wheel and Ctrl with + and - zoom X (time) alone.
//
// Writers compare, store, clamp or reject and then only request a repaint, so a burst of writes
// (a whole spectrum added point by point) costs one painting pass. GUI thread only.
#include "curve_trace.h"
#include "graph_layer.h"
#include "graph_math.h"
#include "view_state.h"

#include <QColor>
#include <QFont>
#include <QSize>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QImage;
class QLabel;
class QMenu;
class QPaintDevice;
class QPainter;
class QRubberBand;
class QTimer;
class CurveLayer;
class TCurves;
class TGraphM;
class TNavigator;

struct TCurvePoint {
    double X = 0;
    double Y = 0;
};

// Points of a curve held elsewhere and shown by reference (a series shared with the analysis):
// Y values with X either given or uniformly spaced, X0 + i * Dx. Owner keeps the arrays alive
// for as long as the curve shows them; an envelope made with the series saves the curve making
// one.
struct TCurveSeries {
    std::shared_ptr<const void> Owner;
    const double* X = nullptr; // null: X0 + i * Dx
    double X0 = 0;
    double Dx = 1;
    const double* Y = nullptr;
    std::size_t Count = 0;
    const MinMaxEnvelope* Envelope = nullptr;
    const std::int16_t* Pcm = nullptr; // in place of Y: 16-bit samples shown as s >> 8 (TYSeries)
};

// One curve: points in the order they were added, either its own parallel arrays of X and Y or
// a shared series shown by reference (SetSeries).
class TCurve {
public:
    explicit TCurve(TCurves* collection = nullptr);
    virtual ~TCurve();
    TCurve(const TCurve&) = delete;
    TCurve& operator=(const TCurve&) = delete;

    int ThickLine() const { return thickLine_; }
    void setThickLine(int value);
    QColor ColorGraph() const { return colorGraph_; }
    void setColorGraph(const QColor& value);
    bool Details() const { return details_; }
    void setDetails(bool value);
    // What the curve shows, for the header of an exported table ("curve N" when empty).
    QString Title() const { return title_; }
    void setTitle(const QString& value) { title_ = value; }

    int Count() const { return static_cast<int>(data_.Count); }
    double XAt(std::size_t i) const { return data_.XAt(i); }
    double YAt(std::size_t i) const { return data_.YAt(i); }
    // The points as the tracer reads them (valid until the curve changes).
    const CurveData& Data() const { return data_; }
    // The shared series shown, if any (its Owner is null otherwise).
    const TCurveSeries& Series() const { return series_; }
    // Changes whenever the points change (added, replaced, cleared).
    std::uint64_t Revision() const { return revision_; }

    // Appends (AX, AY) and asks the owning graph for a repaint. A shared series is first copied
    // into the curve's own arrays.
    void AddPoint(double AX, double AY);
    // Replaces all points at once; throws std::invalid_argument when the lengths differ. Asks
    // for one repaint.
    void SetPoints(std::vector<double> X, std::vector<double> Y);
    // Shows a shared series by reference, without copying its points; one repaint. The extent is
    // taken from the series' envelope when it has one.
    void SetSeries(TCurveSeries series);
    void Reserve(std::size_t count);
    void Clear();
    int LastIndex() const { return Count() - 1; }
    // (0, 0) for an index outside 0 ... LastIndex.
    TCurvePoint GetPoint(int Index) const;
    // Copies ColorGraph, ThickLine and Details (in that order), never the points.
    virtual void Assign(const TCurve& Source);

    TCurves* Collection() const { return collection_; }
    int Index() const;

    // Facts kept up to date point by point so that painting never rescans the data.
    const CurveExtent& Extent() const { return extent_; }
    // The curve's own envelope of its Y values (blocks of OwnEnvelopeShift points), made when
    // the points change; a shared series' own envelope is used where it comes with one.
    const MinMaxEnvelope& Envelope() const { return envelope_; }
    static constexpr int OwnEnvelopeShift = 8;

private:
    friend class TCurves;
    void Changed();
    void Repaint();
    void Track(double x, double y);
    void TakeOwnership();
    void PointToOwnArrays();
    void ExtentFromScratch();

    TCurves* collection_ = nullptr;
    int thickLine_ = 1;
    QColor colorGraph_ = Qt::black;
    bool details_ = false;
    QString title_;
    std::vector<double> x_;
    std::vector<double> y_;
    TCurveSeries series_; // a shared series while Owner is set
    std::uint64_t revision_ = 0;
    CurveData data_;
    CurveExtent extent_;
    MinMaxEnvelope envelope_;
};

// The graph's list of curves. Indexes follow the order of Add.
class TCurves {
public:
    explicit TCurves(TGraphM* AGraph = nullptr);
    virtual ~TCurves();
    TCurves(const TCurves&) = delete;
    TCurves& operator=(const TCurves&) = delete;

    TCurve* Add();
    // Throws std::out_of_range for a bad index.
    TCurve* Items(int Index) const;
    TCurve* operator[](int Index) const { return Items(Index); }
    int Count() const { return static_cast<int>(items_.size()); }
    void Delete(int Index);
    void Clear();
    // Empties this list and appends one curve per source curve with its settings (no points).
    void Assign(const TCurves& Source);
    // Called when a curve's settings change: repaints the owning graph.
    virtual void Update(TCurve* Item);
    TGraphM* OwnerGraph() const { return ownerGraph_; }
    TGraphM* GetOwner() const { return ownerGraph_; }

private:
    friend class TCurve;
    TGraphM* ownerGraph_ = nullptr;
    std::vector<std::unique_ptr<TCurve>> items_;
};

class TGraphM : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor ColorAxis READ ColorAxis WRITE setColorAxis)
    Q_PROPERTY(double MinXValue READ MinXValue WRITE setMinXValue)
    Q_PROPERTY(double MaxXValue READ MaxXValue WRITE setMaxXValue)
    Q_PROPERTY(double MinYValue READ MinYValue WRITE setMinYValue)
    Q_PROPERTY(double MaxYValue READ MaxYValue WRITE setMaxYValue)
    Q_PROPERTY(bool GridX READ GridX WRITE setGridX)
    Q_PROPERTY(bool GridY READ GridY WRITE setGridY)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor ColorGrid READ ColorGrid WRITE setColorGrid)
    Q_PROPERTY(int StepScale READ StepScale WRITE setStepScale)
    Q_PROPERTY(int DecimalHint READ DecimalHint WRITE setDecimalHint)
    Q_PROPERTY(bool ShowTextScale READ ShowTextScale WRITE setShowTextScale)
    Q_PROPERTY(int Precision READ Precision WRITE setPrecision)
    Q_PROPERTY(bool Details READ Details WRITE setDetails)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE setShowHint)

public:
    explicit TGraphM(QWidget* parent = nullptr);
    ~TGraphM() override;

    // --- properties ---------------------------------------------------------------------
    QColor ColorAxis() const { return colorAxis_; }
    void setColorAxis(const QColor& value);
    // Non-finite values are ignored by the four range writers.
    double MinXValue() const { return view_.X.Min; }
    void setMinXValue(double value);
    double MaxXValue() const { return view_.X.Max; }
    void setMaxXValue(double value); // a value <= 0 is stored as 0
    double MinYValue() const { return view_.Y.Min; }
    void setMinYValue(double value);
    double MaxYValue() const { return view_.Y.Max; }
    void setMaxYValue(double value); // a negative value is stored as 0
    bool GridX() const { return gridX_; }
    void setGridX(bool value);
    bool GridY() const { return gridY_; }
    void setGridY(bool value);
    QColor Color() const { return color_; }
    void setColor(const QColor& value); // repaints also when equal
    QColor ColorGrid() const { return colorGrid_; }
    void setColorGrid(const QColor& value);
    int StepScale() const { return stepScale_; }
    void setStepScale(int value); // <= 0 is stored as 100
    TCurves* Curves() const { return curves_.get(); }
    void setCurves(const TCurves& Source); // settings of each curve, no points
    int DecimalHint() const { return decimalHint_; }
    void setDecimalHint(int value); // only 0 ... 6 accepted
    bool ShowTextScale() const { return showTextScale_; }
    void setShowTextScale(bool value);
    int Precision() const { return precision_; }
    void setPrecision(int value); // outside 0 ... 3 is stored as 1
    bool Details() const { return details_; }
    void setDetails(bool value);
    bool ShowHint() const { return showHint_; }
    void setShowHint(bool value);

    // --- view state (read-only from outside) ---------------------------------------------
    int Scale() const { return view_.Scale; }
    double Zoom() const { return view_.CommonZoom(); }
    double ViewMinX() const { return view_.X.Lo; }
    double ViewMaxX() const { return view_.X.Hi; }
    double ViewMinY() const { return view_.Y.Lo; }
    double ViewMaxY() const { return view_.Y.Hi; }
    QPoint Anchor() const { return anchor_; }
    void setAnchor(QPoint P) { anchor_ = P; } // (-1, y) stands for the plot centre
    bool PanArmed() const { return panArmed_; }
    bool Panned() const { return panned_; }
    bool NavigatorShown() const { return navigatorShown_; }
    TNavigator* Navigator() const { return navigator_; }
    int PlotLeft() const { return view_.PlotLeft; }
    int PlotWidth() const { return view_.PlotWidth; }
    int PlotHeight() const { return view_.PlotHeight; }
    int BottomMargin() const { return bottomMargin_; }
    double YPerPixel() const { return yPerPixel_; }
    double XPerPixel() const { return xPerPixel_; }
    TIntRect YLabelExtent() const { return yLabelExtent_; }
    TIntRect XLabelExtent() const { return xLabelExtent_; }
    QColor ScaleTextColor() const { return scaleTextColor_; }
    // Tick layout of the last painting pass (valid = the axis could be laid out).
    const TickLayout& YTicks() const { return yTicks_; }
    const TickLayout& XTicks() const { return xTicks_; }
    // The whole view state (ranges, zooms of each axis, window, plot area).
    const ViewState& View() const { return view_; }

    // --- operations -----------------------------------------------------------------------
    // Zooms to NewScale percent (at least 100) around the value under Anchor, keeping the
    // visible window inside the whole range; raises OnScaleChange and repaints.
    void SetScale(int NewScale);
    // Moves the visible window so that the value under Anchor comes under P; Anchor := P.
    void PanTo(QPoint P);
    // Moves the visible window to the given left and top edges, keeping its size (no clamping).
    void SetViewOrigin(double AViewMinX, double AViewMaxY);
    // The same at parts (0 ... 1) of the whole range: how the navigator asks for a view.
    void SetViewProportions(Proportion left, Proportion top);
    // Zooms X alone by `factor` (> 1 in, < 1 out) about the value under Anchor, which stays
    // under it; Y kept; raises
    // OnScaleChange when Scale changes and repaints.
    void ZoomTime(double factor);
    // Shows the box between two pixels of the plot (any two corners), each axis zoomed on its
    // own. False (nothing changes) for a box under 3 pixels either way.
    bool ZoomToBox(QPoint a, QPoint b);
    // Back to the whole range on both axes (a new data set starts there); OnScaleChange when
    // Scale changes.
    void ShowAll();
    // The value pair under a pixel of the control; P.x() == -1 means the plot centre.
    TCurvePoint PixelToValue(QPoint P);
    // The mapping between values and pixels of the plot area, from the visible window and the
    // layout of the last painting pass.
    ValueMap ViewMap() const;
    // True when at least one curve holds two or more points.
    bool HasData() const;
    // HasData, or a layer besides the curves: something the mouse may zoom into.
    bool AnyPicture() const { return HasData() || layers_.size() > 1; }
    void DoScaleChange(int NewScale);
    // Shows or hides the overview window; the first call creates and places it.
    void ShowNavigator(bool Value);
    // The curve point under pixel P (tolerance about 2 pixels across, 6 up and down).
    bool FindPointAt(QPoint P, int& Index, TCurvePoint& Value);
    // The hint text for pixel P: the curve point there (index and values), then, where layers
    // show something or ShowCoordinates is on, the pointer's values under the axis titles and what
    // each layer shows there. Empty when there is nothing to tell.
    QString HintText(QPoint P);
    // Adds the pointer's values (XTitle, YTitle) to the hint, also away from curve points.
    bool ShowCoordinates() const { return showCoordinates_; }
    void setShowCoordinates(bool value) { showCoordinates_ = value; }
    // The name of the Y values in the hint and in exported tables.
    QString YTitle() const { return yTitle_; }
    void setYTitle(const QString& value) { yTitle_ = value; }

    // --- layers -----------------------------------------------------------------------------------
    // What the navigator draws over the whole range: the curves unless another layer is named
    // (a spectrogram's image).
    void setNavigatorLayer(GraphLayer* layer);
    // The curves' own layer, always the first.
    CurveLayer* CurvesLayer() const { return curveLayer_; }
    // Adds a layer painted after (over) the others, or at `index`; the graph takes ownership and
    // repaints whenever the layer changes.
    void AddLayer(GraphLayer* layer);
    void InsertLayer(int index, GraphLayer* layer);
    // Takes a layer out (ownership back to the caller).
    void RemoveLayer(GraphLayer* layer);
    const std::vector<GraphLayer*>& Layers() const { return layers_; }
    // The plot area and map of the last layout, as layers are painted with.
    LayerCanvas Canvas() const;
    // The hint window, when one has been shown.
    QLabel* HintWindow() const { return hint_; }

    // One whole painting pass into any device of the control's size (the screen uses an
    // off-screen image); hands the result to the navigator like every pass.
    void PaintTo(QPaintDevice& device);

    // --- keeping what the graph shows (GraphicsM_export.cpp) ------------------------------------
    // The context menu (Ctrl + right click, or the keyboard's menu key; a plain right click
    // zooms out): "Сохранить изображение…" and "Сохранить данные…".
    QMenu* ContextMenu();
    // The picture as shown, as a PNG file. False with the reason in `error`.
    bool SaveImage(const QString& path, QString& error);
    // The visible curves as a CSV table (graph_export.h), written on a worker thread with a
    // progress dialog for long tables; Exported reports the end. A new export replaces one under
    // way.
    void SaveData(const QString& path);
    bool Exporting() const;
    // Rows of the table SaveData would write now (the visible points).
    std::size_t DataRows() const;
    // Above this many rows the menu says how many and asks before writing.
    static constexpr std::size_t ConfirmRows = 1000000;
    // The header of the X column of an exported table.
    QString XTitle() const { return xTitle_; }
    void setXTitle(const QString& value) { xTitle_ = value; }
    // Marks the whole control for repainting; calls are coalesced into one pass.
    void Invalidate();

signals:
    void OnScaleChange(TGraphM* Sender, int NewScale);
    // An image or a table was saved to `path` (`error` empty), or could not be (why).
    void Exported(TGraphM* Sender, const QString& path, const QString& error);

protected:
    // Asks where to save; empty when the user cancels (tests answer it themselves).
    virtual QString AskSaveFileName(const QString& caption, const QString& filter, const QString& suffix);
    // Asks whether to go on (a long table); tests answer it themselves.
    virtual bool Confirm(const QString& question);
    virtual std::unique_ptr<TCurve> CreateCurve(TCurves* collection);
    virtual std::unique_ptr<TCurves> CreateCurves();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class TCurves;
    void UpdateGeometry();
    void RangeChanged(bool x);
    void AutoRange();
    void PaintBackground(QPaintDevice& device);
    bool PrepareYAxis(QPainter& p, int H);
    bool PrepareXAxis();
    void DrawYTicks(QPainter& p, int H);
    void DrawXTicks(QPainter& p, int H);
    void DrawLayers(QPainter& p, int H);
    void FeedNavigator();
    void RaiseIfScaleChanged(int before);
    bool ClickLayers(QPoint P);
    void SaveDataAsked();
    void ShowHintAt(QPoint P);
    void ShowHint(QPoint P, const QString& text);
    QString PointHint(int index, TCurvePoint value) const;
    bool FindPointAt(QPoint P, int& Curve, int& Index, TCurvePoint& Value);
    void RefreshHint();
    void HideHint();
    QPoint KeyCentre() const;

    // properties
    QColor colorAxis_ = Qt::black;
    bool gridX_ = true;
    bool gridY_ = true;
    QColor color_ = Qt::white;
    QColor colorGrid_ = QColor(0xC0, 0xC0, 0xC0);
    int stepScale_ = 100;
    std::unique_ptr<TCurves> curves_;
    int decimalHint_ = 1;
    bool showTextScale_ = true;
    int precision_ = 1;
    bool details_ = false;
    bool showHint_ = true;

    // internal state
    ViewState view_;
    QPoint anchor_{0, 0};
    bool panArmed_ = false;
    bool panned_ = false;
    bool navigatorShown_ = false;
    TNavigator* navigator_ = nullptr; // child window, deleted with the graph
    QObject* follower_ = nullptr;     // keeps the navigator where it was beside the graph
    int bottomMargin_ = 24;
    double yPerPixel_ = 0, xPerPixel_ = 0;
    TIntRect yLabelExtent_, xLabelExtent_;
    QColor scaleTextColor_ = QColor(0xDC, 0xDC, 0xDC);
    TickLayout yTicks_, xTicks_;
    bool axesReady_ = false; // both axes laid out in the last pass: curves may be drawn
    int wheelRemainder_ = 0;
    // Shift + drag: the box being drawn, from boxOrigin_.
    QRubberBand* box_ = nullptr;
    QPoint boxOrigin_;
    bool boxing_ = false;

    CurveLayer* curveLayer_ = nullptr;
    std::vector<GraphLayer*> layers_; // owned (children), painted in order
    QPointer<GraphLayer> navigatorLayer_;
    bool showCoordinates_ = false;
    QString yTitle_ = QStringLiteral("y");
    // The point the hint shows: kept while the pointer rests, so a live curve updates it.
    int hintCurve_ = -1;
    int hintIndex_ = -1;
    QPoint hintPos_{-1, -1};

    QString xTitle_ = QStringLiteral("x");
    class ExportJob;
    std::unique_ptr<ExportJob> export_;
    QMenu* menu_ = nullptr;

    // Everything but the curves, from the last pass whose inputs were these.
    struct BackgroundKey {
        QSize size;
        qreal dpr = 0;
        std::array<QRgb, 4> colors{};
        std::array<bool, 4> flags{};
        int scale = 0;
        int precision = 0;
        std::array<double, 4> view{};
        QFont font;
        bool operator==(const BackgroundKey& o) const;
    };
    std::unique_ptr<QImage> background_;
    BackgroundKey backgroundKey_;
    QLabel* hint_ = nullptr;
    QTimer* hintTimer_ = nullptr;
};
