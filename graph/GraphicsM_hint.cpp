// TGraphM's point hint: the curve point under the pointer, and what the layers show there.
#include "GraphicsM.h"

#include <QCursor>
#include <QLabel>
#include <QTimer>

#include <cmath>

namespace {
constexpr int HintReshowMs = 200;

QString Fixed(double v, int decimals)
{
    return QString::fromStdString(graphmath::FormatFixed(v, decimals));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TGraphM: point hint

bool TGraphM::FindPointAt(QPoint P, int& Index, TCurvePoint& Value)
{
    int curve = -1;
    return FindPointAt(P, curve, Index, Value);
}

bool TGraphM::FindPointAt(QPoint P, int& Curve, int& Index, TCurvePoint& Value)
{
    Index = 0;
    const TCurvePoint v = PixelToValue(P);
    // The tolerance box is half the widget's width in X and a sixth of its height in Y, in data
    // units: with X shown from 0 to 10 on a 400 px wide widget, halfWidth is 200 and a point
    // counts within 0.05 of the pointer's X.
    const int halfWidth = width() / 2, sixthHeight = height() / 6;
    // A widget under 2 px wide or 6 px high would divide by zero below, so nothing is searched.
    if (halfWidth <= 0 || sixthHeight <= 0)
        return false;
    const double epsX = (view_.X.Hi - view_.X.Lo) / halfWidth;
    const double epsY = (view_.Y.Hi - view_.Y.Lo) / sixthHeight;
    // Within a curve the first point inside the box wins, but a later curve with a match
    // overwrites an earlier one, so the highest-numbered matching curve is reported.
    bool found = false;
    for (int i = 0; i < curves_->Count(); ++i) {
        const TCurve* c = curves_->Items(i);
        if (c->Count() < 2)
            continue;
        const CurveData& data = c->Data();
        std::size_t first = 0, last = data.Count;
        // For X-ascending data AscendingWindow may narrow [first, last) around the pointer's X;
        // otherwise every point is scanned.
        if (data.XAscending)
            AscendingWindow(data, v.X, epsX, first, last);
        for (std::size_t j = first; j < last; ++j) {
            const double x = data.XAt(j), y = data.YAt(j);
            if (std::fabs(x - v.X) <= epsX && std::fabs(y - v.Y) <= epsY) {
                Curve = i;
                Index = static_cast<int>(j);
                Value = TCurvePoint{x, y};
                found = true;
                break;
            }
        }
    }
    return found;
}

QString TGraphM::PointHint(int index, TCurvePoint value) const
{
    return QStringLiteral("%1: (x:%2, y:%3)")
        .arg(index)
        .arg(Fixed(value.X, decimalHint_), Fixed(value.Y, decimalHint_));
}

QString TGraphM::HintText(QPoint P)
{
    QStringList lines;
    int curve = -1, index = 0;
    TCurvePoint value;
    // Cleared before the search so RefreshHint keeps only a point found by this lookup.
    hintCurve_ = -1;
    if (FindPointAt(P, curve, index, value)) {
        lines << PointHint(index, value);
        hintCurve_ = curve;
        hintIndex_ = index;
    }
    // What the layers show under the pointer (a spectrogram's level, a key), with the pointer's
    // values named after the axes.
    const TCurvePoint at = PixelToValue(P);
    QStringList layerLines;
    // Layers are asked only inside the plot rectangle.
    if (Canvas().Plot.contains(P)) {
        for (const GraphLayer* layer : layers_) {
            const QString text = layer->HintAt(at.X, at.Y);
            if (!text.isEmpty())
                layerLines << text;
        }
    }
    // The pointer's coordinates are shown when asked for or when any layer has text, with two
    // extra decimals for X and one for Y.
    if (showCoordinates_ || !layerLines.isEmpty()) {
        lines << QStringLiteral("%1: %2").arg(xTitle_, Fixed(at.X, decimalHint_ + 2))
              << QStringLiteral("%1: %2").arg(yTitle_, Fixed(at.Y, decimalHint_ + 1));
    }
    lines << layerLines;
    // Nothing found and nothing to show gives an empty string, which makes ShowHint hide the hint.
    return lines.join(QLatin1Char('\n'));
}

void TGraphM::ShowHintAt(QPoint P)
{
    ShowHint(P, HintText(P));
}

void TGraphM::ShowHint(QPoint P, const QString& text)
{
    if (text.isEmpty()) {
        HideHint();
        return;
    }
    hintPos_ = P;
    // The label and its timer are made on the first hint and reused afterwards.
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
    // Restarting on each show makes RefreshHint run every HintReshowMs while the hint stays up.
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
    // Saved first because HintText resets hintCurve_.
    const int curve = hintCurve_, index = hintIndex_;
    QString text = HintText(P);
    // Live data moves under a resting pointer: the point shown stays, with its current values.
    if (text.isEmpty() && P == hintPos_ && curve >= 0 && curve < curves_->Count() &&
        index < curves_->Items(curve)->Count()) {
        text = PointHint(index, curves_->Items(curve)->GetPoint(index));
        hintCurve_ = curve;
        hintIndex_ = index;
    }
    ShowHint(P, text);
}

void TGraphM::HideHint()
{
    // Both are null until the first hint, and HideHint is called from input events before that.
    if (hintTimer_)
        hintTimer_->stop();
    if (hint_)
        hint_->hide();
}
