/*
 * Lays out and paints the marks of a MarksLayer and finds which mark a pixel hits. Columns turns
 * each mark into pixel columns of a minimum width. Paint tints those columns and fills the strip,
 * then Tags places the labels. MarkAt repeats the same layout to answer clicks. Paint stores the
 * painter's font in font_, so MarkAt measures labels as they were last drawn; before the first
 * painting it measures with a default QFont.
 */
#include "marks_layer.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int MinMarkWidth = 3;
constexpr int SpanAlpha = 48;
constexpr int TagPadding = 3; // pixels each side of a label's text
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
    // Example: columns 200 and 201 give a width of 1; the centre 200 turns them into 199 and 202,
    // three pixels.
    if (right - left < MinMarkWidth) {
        const int centre = (left + right) / 2;
        left = centre - MinMarkWidth / 2;
        right = left + MinMarkWidth;
    }
}

std::vector<MarksLayer::Tag> MarksLayer::Tags(const LayerCanvas& canvas, const QFontMetrics& fm) const
{
    // A label is as wide as its text even where the span is a pixel: a key of 80 ms in an hour
    // still says which key it is. A label that would cover the one before it is left out (its
    // span stays), so labels never print over each other.
    std::vector<Tag> tags;
    const QRect& plot = canvas.Plot;
    // Starts one pixel left of the plot, so the first label may begin at the plot's left edge.
    // Afterwards it holds the previous label's exclusive right end, so the next label needs at
    // least a pixel of gap.
    int lastRight = plot.left() - 1;
    for (std::size_t i = 0; i < marks_.size(); ++i) {
        int left = 0, right = 0;
        Columns(marks_[i], canvas.Map, left, right);
        if (right <= plot.left() || left > plot.right() || marks_[i].Label.isEmpty())
            continue;
        const int width = std::max(right - left, fm.horizontalAdvance(marks_[i].Label) + 2 * TagPadding);
        // Centred over the span, then pushed inside the plot; a label wider than the plot starts
        // at its left edge. Example: span 100 ... 102 with text 30 wide gives width 36 and tagLeft
        // 83.
        int tagLeft = (left + right - width) / 2;
        tagLeft = std::clamp(tagLeft, plot.left(), std::max(plot.left(), plot.right() + 1 - width));
        if (tagLeft <= lastRight)
            continue;
        tags.push_back({int(i), QRect(tagLeft, plot.top(), width, StripHeight)});
        lastRight = tagLeft + width;
    }
    return tags;
}

int MarksLayer::MarkAt(QPoint P, const LayerCanvas& canvas) const
{
    // Only rows of the strip can hit; everywhere else gives -1.
    if (!canvas.Map.X.Usable() || P.y() < canvas.Plot.top() || P.y() >= canvas.Plot.top() + StripHeight)
        return -1;
    // Labels are tested first, as they can be wider than a short span.
    for (const Tag& t : Tags(canvas, QFontMetrics(font_)))
        if (t.Box.contains(P))
            return t.Mark;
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
    for (const GraphMark& m : marks_) {
        int left = 0, right = 0;
        Columns(m, canvas.Map, left, right);
        if (right <= plot.left() || left > plot.right())
            continue;
        p.fillRect(QRect(left, plot.top(), right - left, plot.height()), span);
        // The overview gets only the tint, with no strip and no labels.
        if (!canvas.Overview)
            p.fillRect(QRect(left, plot.top(), right - left, StripHeight), color_);
    }
    if (canvas.Overview)
        return;
    // Kept for MarkAt, which runs between paintings without a painter.
    font_ = p.font();
    p.setPen(Qt::white);
    for (const Tag& t : Tags(canvas, QFontMetrics(font_))) {
        p.fillRect(t.Box, color_);
        p.drawText(t.Box, Qt::AlignCenter | Qt::TextSingleLine, marks_[std::size_t(t.Mark)].Label);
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
    // Returning true marks the click as handled.
    emit MarkClicked(i, marks_[i].Start, marks_[i].End);
    return true;
}
