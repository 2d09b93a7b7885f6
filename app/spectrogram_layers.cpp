/*
 * Paints three overlays on the spectrogram graph. The picture layer reports each change of the
 * visible time window or plot width to a watcher. The colour bar draws a dB scale card under the
 * key strip. The frequency labels mark 1, 2 and 5 steps on the logarithmic axis. Each layer skips
 * the navigator's overview pass.
 */
#include "spectrogram_layers.h"

#include "marks_layer.h"
#include "spectrogram_picture.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

void SpectrogramImageLayer::Paint(QPainter& p, const LayerCanvas& canvas) const
{
    ImageLayer::Paint(p, canvas);
    // The base image is always drawn first; only main-graph passes with a usable X mapping reach
    // the watcher.
    if (canvas.Overview || !watcher_ || !canvas.Map.X.Usable())
        return;
    const double lo = canvas.Map.X.ToValue(canvas.Plot.left());
    // right() + 1 is the edge past the last pixel column, so [lo, hi] spans the whole plot width.
    const double hi = canvas.Map.X.ToValue(canvas.Plot.right() + 1);
    // Repaints of an unchanged window and width call nothing. The cache fields are mutable because
    // Paint is const.
    if (lo == lo_ && hi == hi_ && canvas.Plot.width() == pixels_)
        return;
    lo_ = lo;
    hi_ = hi;
    pixels_ = canvas.Plot.width();
    watcher_(lo, hi, pixels_);
}

void ColourBarLayer::Paint(QPainter& p, const LayerCanvas& canvas) const
{
    if (canvas.Overview)
        return;
    const QRect plot = canvas.Plot;
    const QFontMetrics fm(p.font());
    const int labels = fm.horizontalAdvance(QStringLiteral("-120")) + 8;
    // At most 160 px tall, less the key strip and room for a text line above and below. Below 40
    // px, or in a plot narrower than four label widths, no bar is drawn.
    const int height = std::min(160, plot.height() - MarksLayer::StripHeight - 2 * fm.height() - 8);
    if (height < 40 || plot.width() < 4 * labels)
        return;
    // Under the key strip, on a light card so that its scale reads over any colour.
    const QRect bar(plot.right() - labels - 12, plot.top() + MarksLayer::StripHeight + 6 + fm.height() / 2, 8,
                    height);
    // The card starts half a line above the bar, ends about a line and a half below it, and stops
    // two pixels inside the plot's right edge.
    const QRect card(bar.left() - 4, bar.top() - fm.height() / 2 - 2, labels + 14,
                     height + 2 * fm.height() + 4);
    // save and restore keep the opacity, and whatever PaintColourBar sets, out of later layers.
    p.save();
    p.setOpacity(0.85);
    p.fillRect(card, Qt::white);
    p.setOpacity(1);
    PaintColourBar(p, bar, topDb_, rangeDb_);
    p.restore();
}

void FrequencyLabelsLayer::setShown(bool shown)
{
    // Setting the same value again emits nothing.
    if (shown == shown_)
        return;
    shown_ = shown;
    emit Changed();
}

void FrequencyLabelsLayer::Paint(QPainter& p, const LayerCanvas& canvas) const
{
    if (!shown_ || canvas.Overview || !canvas.Map.Y.Usable())
        return;
    const QRect plot = canvas.Plot;
    const QFontMetrics fm(p.font());
    p.save();
    // Candidates run 1, 2, 5, 10, 20, 50 Hz and so on up to 500 kHz, each placed at the pixel of
    // its log10. For example, 200 Hz sits at 2.301.
    for (double decade = 1; decade <= 1e5; decade *= 10) {
        for (double step : {1.0, 2.0, 5.0}) {
            const double hz = decade * step;
            const double y = canvas.Map.Y.ToPixel(std::log10(hz));
            // Frequencies off the plot, or whose label would touch the top text line or cross the
            // bottom edge, are skipped.
            if (y < plot.top() + fm.height() || y > plot.bottom() - fm.height() / 2)
                continue;
            // From 1000 Hz the value is divided by 1000 and given the kilohertz unit, so 2000
            // shows as 2.
            const QString text =
                hz >= 1000 ? QStringLiteral("%1 кГц").arg(hz / 1000) : QStringLiteral("%1 Гц").arg(hz);
            const QRect box(plot.left() + 6, int(y) - fm.height() / 2, fm.horizontalAdvance(text) + 4,
                            fm.height());
            p.setPen(QColor(255, 255, 255, 160));
            p.drawLine(plot.left(), int(y), plot.left() + 5, int(y));
            p.fillRect(box, QColor(0, 0, 0, 110));
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter, text);
        }
    }
    p.restore();
}
