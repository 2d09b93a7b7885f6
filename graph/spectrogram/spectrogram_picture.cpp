/*
 * Builds a spectrogram picture from a SpectrogramPicture. SpectrogramPixels turns the level array
 * into one pixel per column and band through the colour map. Separate painters draw the axes, the
 * dB colour bar and the key strip onto any QPainter. RenderSpectrogramPicture puts these together
 * on a white image with fixed margins, painting pixels, bar and keys before the axes, whose time
 * labels sit below the key strip by its height. NiceStep picks the tick spacing for every scale,
 * and Number prints tick values with just enough decimals for that step.
 */
#include "spectrogram_picture.h"

#include "colour_map.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {
constexpr int LeftMargin = 64, RightMargin = 86, TopMargin = 12, BottomMargin = 40, KeyStrip = 18;
constexpr int BarWidth = 16, BarGap = 14;

// Steps of 1, 2 or 5 times a power of ten giving about `wanted` ticks over `span`.
double NiceStep(double span, int wanted)
{
    if (!(span > 0))
        return 1;
    // Example: span 10 with 4 wanted gives raw 2.5 and power 1; 1 and 2 are too small, so the step
    // is 5. A non-positive or NaN span yields 1.
    const double raw = span / std::max(wanted, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    return 10 * power;
}

QString Number(double v, double step)
{
    int decimals = 0;
    // Adds decimals until step times ten to that power is whole, stopping at six: step 0.25 needs
    // two, step 5 needs none.
    while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    return QString::number(v, 'f', decimals);
}

QString HzText(double hz)
{
    // Four significant digits: 1500 prints as 1.5k, 440 as 440.
    if (hz >= 1000)
        return QString::number(hz / 1000, 'g', 4) + QStringLiteral("k");
    return QString::number(hz, 'g', 4);
}
} // namespace

QImage SpectrogramPixels(const SpectrogramPicture& p)
{
    const int bands = p.bands ? p.bands->count() : 0;
    // At least 1 x 1 even with no columns or bands, so the image is never null; missing levels
    // leave it black.
    QImage image(std::max(p.columns, 1), std::max(bands, 1), QImage::Format_RGB32);
    image.fill(Qt::black);
    if (!p.levels || bands == 0)
        return image;
    const auto& table = ColourMapTable();
    for (int b = 0; b < bands; ++b) {
        // Band 0 lands on the bottom row, and levels are read at column times bands plus band, so
        // each column's bands lie next to each other.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(bands - 1 - b));
        for (int c = 0; c < p.columns; ++c)
            line[c] = table[std::size_t(
                LevelToColourIndex(p.levels[std::size_t(c) * std::size_t(bands) + std::size_t(b)], p.topDb, p.rangeDb))];
    }
    return image;
}

void PaintSpectrogramAxes(QPainter& painter, const QRect& plot, const SpectrogramPicture& p, int timeGap)
{
    painter.save();
    painter.setPen(Qt::black);
    // Widened one pixel up and left, so the one-pixel outline frames the plot without covering its
    // pixels.
    painter.drawRect(plot.adjusted(-1, -1, 0, 0));
    const QFontMetrics fm(painter.font());
    const int axisY = plot.bottom() + timeGap;

    // Time below.
    const double span = p.endSeconds - p.startSeconds;
    const double step = NiceStep(span, std::max(2, plot.width() / 90));
    // The first tick is the first multiple of step at or after the start; the small tolerance
    // keeps a tick that falls on the end despite rounding.
    for (double t = std::ceil(p.startSeconds / step) * step; t <= p.endSeconds + 1e-9 * span; t += step) {
        const int x = plot.left() + int(std::lround((t - p.startSeconds) / span * plot.width()));
        painter.drawLine(x, axisY + 1, x, axisY + 5);
        const QString text = Number(t, step);
        painter.drawText(x - fm.horizontalAdvance(text) / 2, axisY + 6 + fm.ascent(), text);
    }
    const QString timeLabel = QStringLiteral("time, s");
    painter.drawText(plot.center().x() - fm.horizontalAdvance(timeLabel) / 2, axisY + 8 + fm.height() + fm.ascent(),
                     timeLabel);

    // Frequency left.
    if (p.bands) {
        const FrequencyBands& bands = *p.bands;
        std::vector<double> ticks;
        // Linear scales get NiceStep ticks about every 50 pixels; other scales get 1, 2 and 5
        // times each decade inside the band range.
        if (bands.scale() == FrequencyScale::Linear) {
            const double fstep = NiceStep(bands.highHz() - bands.lowHz(), std::max(2, plot.height() / 50));
            for (double f = std::ceil(bands.lowHz() / fstep) * fstep; f <= bands.highHz() + 1e-9; f += fstep)
                ticks.push_back(f);
        } else {
            for (double decade = std::pow(10.0, std::floor(std::log10(bands.lowHz()))); decade <= bands.highHz();
                 decade *= 10)
                for (double m : {1.0, 2.0, 5.0})
                    if (m * decade >= bands.lowHz() && m * decade <= bands.highHz())
                        ticks.push_back(m * decade);
        }
        for (double f : ticks) {
            // axisPosition is taken as a fraction from the bottom, spread over the height minus
            // one, so a position of 1 lands on the top row.
            const int y = plot.bottom() - int(std::lround(bands.axisPosition(f) * (plot.height() - 1)));
            painter.drawLine(plot.left() - 5, y, plot.left() - 1, y);
            const QString text = HzText(f);
            painter.drawText(plot.left() - 8 - fm.horizontalAdvance(text), y + fm.ascent() / 2 - 1, text);
        }
        painter.save();
        painter.translate(12, plot.center().y());
        painter.rotate(-90);
        const QString label = QStringLiteral("frequency, Hz");
        painter.drawText(-fm.horizontalAdvance(label) / 2, 0, label);
        painter.restore();
    }
    painter.restore();
}

void PaintColourBar(QPainter& painter, const QRect& bar, float topDb, float rangeDb)
{
    painter.save();
    const auto& table = ColourMapTable();
    for (int y = 0; y < bar.height(); ++y) {
        // The top row gets the last colour and the bottom row the first; the max keeps a one-row
        // bar from dividing by zero.
        const int index = int(std::lround(double(bar.height() - 1 - y) / std::max(bar.height() - 1, 1) * (ColourMapSize - 1)));
        painter.setPen(QColor::fromRgb(table[std::size_t(index)]));
        painter.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
    }
    painter.setPen(Qt::black);
    painter.drawRect(bar.adjusted(-1, -1, 0, 0));
    const QFontMetrics fm(painter.font());
    const double step = NiceStep(rangeDb, std::max(2, bar.height() / 40));
    // Example: top 0, range 120 and height 200 want five ticks; raw 24 gives step 50, so ticks sit
    // at -100, -50 and 0 dB.
    for (double db = std::ceil((topDb - rangeDb) / step) * step; db <= topDb + 1e-9; db += step) {
        const int y = bar.bottom() - int(std::lround((db - (topDb - rangeDb)) / rangeDb * (bar.height() - 1)));
        painter.drawLine(bar.right() + 1, y, bar.right() + 4, y);
        painter.drawText(bar.right() + 7, y + fm.ascent() / 2 - 1, Number(db, step));
    }
    painter.drawText(bar.left(), bar.bottom() + 6 + fm.ascent(), QStringLiteral("dB"));
    painter.restore();
}

void PaintKeySpans(QPainter& painter, const QRect& strip, const SpectrogramPicture& p)
{
    painter.save();
    painter.fillRect(strip, QColor(240, 240, 240));
    const double span = p.endSeconds - p.startSeconds;
    const QFontMetrics fm(painter.font());
    // Far enough left that the first label is never skipped.
    int lastLabelEnd = strip.left() - 1000;
    for (const SpectrogramKeySpan& k : p.keys) {
        if (k.endSeconds < p.startSeconds || k.startSeconds > p.endSeconds || !(span > 0))
            continue;
        // floor and ceil widen the span to whole pixels, and a width of at least 1 keeps a short
        // key visible.
        const int x0 = strip.left() + int(std::floor((k.startSeconds - p.startSeconds) / span * strip.width()));
        const int x1 = strip.left() + int(std::ceil((k.endSeconds - p.startSeconds) / span * strip.width()));
        const QRect r(x0, strip.top() + 1, std::max(x1 - x0, 1), strip.height() - 2);
        painter.fillRect(r, QColor(214, 39, 40));
        const QString label(QChar::fromLatin1(char(std::toupper(static_cast<unsigned char>(k.key)))));
        const int w = fm.horizontalAdvance(label);
        int tx = (x0 + x1) / 2 - w / 2;
        // The span is already painted when this test runs, so a crowded key keeps its colour and
        // loses only its label.
        if (tx <= lastLabelEnd + 2)
            continue; // keys closer than their labels: the span shows, the label would overlap
        // White when the label fits on the red span with room to spare, else black, since it then
        // spills onto the grey strip.
        painter.setPen(x1 - x0 > w + 2 ? Qt::white : Qt::black);
        painter.drawText(tx, strip.top() + (strip.height() + fm.ascent()) / 2 - 2, label);
        lastLabelEnd = tx + w;
    }
    painter.restore();
}

QImage RenderSpectrogramPicture(const SpectrogramPicture& p)
{
    const QImage pixels = SpectrogramPixels(p);
    // The key strip adds its height plus two pixels of spacing, and only when keys are shown.
    const int strip = p.showKeys ? KeyStrip + 2 : 0;
    QImage image(LeftMargin + pixels.width() + RightMargin, TopMargin + pixels.height() + strip + BottomMargin,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QRect plot(LeftMargin, TopMargin, pixels.width(), pixels.height());
    painter.drawImage(plot.topLeft(), pixels);
    PaintColourBar(painter, QRect(plot.right() + BarGap, plot.top(), BarWidth, plot.height()), p.topDb, p.rangeDb);
    if (p.showKeys)
        PaintKeySpans(painter, QRect(plot.left(), plot.bottom() + 2, plot.width(), KeyStrip), p);
    PaintSpectrogramAxes(painter, plot, p, strip); // the time axis below the keys
    painter.end();
    return image;
}
