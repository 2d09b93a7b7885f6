#pragma once
// A spectrogram as a picture: the coloured columns, axes of time (s) and frequency (Hz), a
// colour bar in dB and, when given, the DTMF keys as labelled spans on the time axis. The
// pieces paint into any QPainter (the window's graph) and make one image for export.
#include "frequency_bands.h"

#include <QImage>
#include <QRect>

#include <vector>

class QPainter;

struct SpectrogramKeySpan {
    double startSeconds = 0, endSeconds = 0;
    char key = 0;
};

struct SpectrogramPicture {
    int columns = 0;
    const float* levels = nullptr; // columns x bands dB, column by column, lowest band first
    const FrequencyBands* bands = nullptr;
    double startSeconds = 0, endSeconds = 0;
    float topDb = 0, rangeDb = 120;
    std::vector<SpectrogramKeySpan> keys;
    bool showKeys = false;
};

// The columns alone, one pixel per column and band (highest band on top).
QImage SpectrogramPixels(const SpectrogramPicture& p);
// Axes and ticks around `plot`: frequency left, time below, `timeGap` pixels lower (room for
// the keys).
void PaintSpectrogramAxes(QPainter& painter, const QRect& plot, const SpectrogramPicture& p, int timeGap = 0);
// The colour bar with its dB scale in `bar`.
void PaintColourBar(QPainter& painter, const QRect& bar, float topDb, float rangeDb);
// The keys as labelled spans in the strip `strip` over the time axis of `plot`.
void PaintKeySpans(QPainter& painter, const QRect& strip, const SpectrogramPicture& p);

// The whole picture: the columns at one pixel each, with margins for axes, bar and keys.
QImage RenderSpectrogramPicture(const SpectrogramPicture& p);
