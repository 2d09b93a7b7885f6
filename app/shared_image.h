#pragma once
// A QImage over part of a pixel buffer that outlives every copy of the image: the writer keeps
// filling the buffer (a spectrogram's columns as they come) while the graph paints copies of the
// image, and nothing is copied or detached.
#include <QImage>

#include <memory>
#include <vector>

using PixelBuffer = std::shared_ptr<std::vector<quint32>>;

// Columns [left, left + width) of a buffer `stride` pixels wide and `height` rows high.
QImage SharedBufferImage(const PixelBuffer& buffer, int stride, int height, int left, int width);
