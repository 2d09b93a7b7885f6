#include "marks_layer.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int MinMarkWidth = 3;
constexpr int SpanAlpha = 48;
} // namespace

void MarksLayer::SetMarks(std::vector<GraphMark> marks)
{
    marks_ = std::move(marks);
    emit Changed();
}

void MarksLayer::AddMark(GraphMark mark)
{
    marks_.push_back(std::move(mark));
    emit Changed();
}

void MarksLayer::Clear()
{
    marks_.clear();
    emit Changed();
}

void MarksLayer::setColor(const QColor& value)
{
    color_ = value;
    emit Changed();
}

void MarksLayer::Columns(const GraphMark& m, const ValueMap& map, int& left, int& right) const
{
    left = graphmath::RoundEven(map.X.ToPixel(m.Start));
    right = graphmath::RoundEven(map.X.ToPixel(m.End));
    if (right - left < MinMarkWidth) {
        const int centre = (left + right) / 2;
        left = centre - MinMarkWidth / 2;
        right = left + MinMarkWidth;
    }
}

int MarksLayer::MarkAt(QPoint P, const LayerCanvas& canvas) const
{
    if (!canvas.Map.X.Usable() || P.y() < canvas.Plot.top() || P.y() >= canvas.Plot.top() + StripHeight)
        return -1;
    // The last mark drawn is the one on top.
    for (int i = int(marks_.size()) - 1; i >= 0; --i) {
        int left = 0, right = 0;
        Columns(marks_[i], canvas.Map, left, right);
        if (P.x() >= left && P.x() < right)
            return i;
    }
    return -1;
}

void MarksLayer::Paint(QPainter& p, const LayerCanvas& canvas) const
{
    if (!canvas.Map.X.Usable())
        return;
    const QRect& plot = canvas.Plot;
    QColor span = color_;
    span.setAlpha(SpanAlpha);
    const QFontMetrics fm(p.font());
    for (const GraphMark& m : marks_) {
        int left = 0, right = 0;
        Columns(m, canvas.Map, left, right);
        if (right <= plot.left() || left > plot.right())
            continue;
        p.fillRect(QRect(left, plot.top(), right - left, plot.height()), span);
        if (canvas.Overview)
            continue;
        const QRect box(left, plot.top(), right - left, StripHeight);
        p.fillRect(box, color_);
        const QString text = fm.elidedText(m.Label, Qt::ElideRight, box.width() - 2);
        if (text.isEmpty() || text == QStringLiteral("…"))
            continue;
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
}

QString MarksLayer::HintAt(double x, double) const
{
    for (const GraphMark& m : marks_)
        if (x >= m.Start && x <= m.End)
            return QStringLiteral("%1: %2 … %3").arg(m.Label).arg(m.Start, 0, 'f', 3).arg(m.End, 0, 'f', 3);
    return {};
}

bool MarksLayer::Click(QPoint P, const LayerCanvas& canvas)
{
    const int i = MarkAt(P, canvas);
    if (i < 0)
        return false;
    emit MarkClicked(i, marks_[i].Start, marks_[i].End);
    return true;
}
