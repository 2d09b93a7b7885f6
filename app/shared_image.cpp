/*
 * Wraps buffer memory in a QImage without copying it; a heap copy of the shared_ptr is the cleanup
 * data, deleted with the last image copy.
 */
#include "shared_image.h"

QImage SharedBufferImage(const PixelBuffer& buffer, int stride, int height, int left, int width)
{
    if (!buffer || width <= 0 || height <= 0)
        return {};
    auto* keep = new PixelBuffer(buffer);
    return QImage(
        reinterpret_cast<uchar*>(buffer->data() + left), width, height, qsizetype(stride) * 4,
        QImage::Format_ARGB32_Premultiplied, [](void* p) { delete static_cast<PixelBuffer*>(p); }, keep);
}
