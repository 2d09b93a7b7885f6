#pragma once
// The spectrogram mode's own pieces of the graph: the picture, which tells when it is shown over
// a new stretch of time (so that the view can compute what it now needs), and the colour bar.
#include "image_layer.h"

#include <functional>

class SpectrogramImageLayer : public ImageLayer {
    Q_OBJECT
public:
    using ImageLayer::ImageLayer;

    // Hears of each new visible X window (lo, hi) and plot width, from the graph's painting
    // passes (not the navigator's).
    void setViewWatcher(std::function<void(double lo, double hi, int pixels)> watcher)
    {
        watcher_ = std::move(watcher);
    }
    void Paint(QPainter& p, const LayerCanvas& canvas) const override;

private:
    std::function<void(double, double, int)> watcher_;
    mutable double lo_ = 0, hi_ = 0;
    mutable int pixels_ = 0;
};

// The colour bar in dB, in the plot's top right corner.
class ColourBarLayer : public GraphLayer {
    Q_OBJECT
public:
    ColourBarLayer(float topDb, float rangeDb, QObject* parent = nullptr)
        : GraphLayer(parent), topDb_(topDb), rangeDb_(rangeDb)
    {
    }
    void Paint(QPainter& p, const LayerCanvas& canvas) const override;

private:
    float topDb_, rangeDb_;
};

// On the logarithmic frequency axis (values in lg Hz), the frequencies themselves: labels in Hz
// at 1, 2 and 5 times each power of ten, inside the plot's left edge.
class FrequencyLabelsLayer : public GraphLayer {
    Q_OBJECT
public:
    using GraphLayer::GraphLayer;
    void setShown(bool shown);
    void Paint(QPainter& p, const LayerCanvas& canvas) const override;

private:
    bool shown_ = false;
};
