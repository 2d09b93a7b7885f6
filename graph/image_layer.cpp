/*
 * Holds images placed on value rectangles, paints the visible part of each through the canvas map,
 * and answers hints through describe_ only over a tile. Each change to the tiles emits Changed so
 * the graph repaints.
 */
#include "image_layer.h"

#include <QPainter>

#include <algorithm>

void ImageLayer::SetImage(QImage image, double x0, double x1, double y0, double y1)
{
    tiles_.clear();
    // Replaces all tiles with one; the single Changed comes from AddTile.
    AddTile(ImageTile{std::move(image), x0, x1, y0, y1});
}

void ImageLayer::SetTiles(std::vector<ImageTile> tiles)
{
    tiles_ = std::move(tiles);
    emit Changed();
}

void ImageLayer::AddTile(ImageTile tile)
{
    tiles_.push_back(std::move(tile));
    emit Changed();
}

void ImageLayer::Clear()
{
    tiles_.clear();
    emit Changed();
}

void ImageLayer::Paint(QPainter& p, const LayerCanvas& canvas) const
{
    const ValueMap& m = canvas.Map;
    if (!m.X.Usable() || !m.Y.Usable())
        return;
    const QRectF plot(canvas.Plot);
    for (const ImageTile& t : tiles_) {
        // Null images and empty or reversed rectangles are skipped.
        if (t.Image.isNull() || !(t.X1 > t.X0) || !(t.Y1 > t.Y0))
            continue;
        const double left = m.X.ToPixel(t.X0), right = m.X.ToPixel(t.X1);
        // The top pixel comes from Y1 because the Y map's pixels fall as values grow.
        const double top = m.Y.ToPixel(t.Y1), bottom = m.Y.ToPixel(t.Y0);
        const QRectF target(left, top, right - left, bottom - top);
        const QRectF shown = target & plot;
        if (shown.isEmpty())
            continue;
        // The part of the image behind the shown part of the target, in image pixels.
        const double sx = t.Image.width() / target.width(), sy = t.Image.height() / target.height();
        const QRectF source((shown.left() - target.left()) * sx, (shown.top() - target.top()) * sy,
                            shown.width() * sx, shown.height() * sy);
        p.save();
        // No smoothing keeps enlarged pixels sharp; save and restore keep the hint from reaching
        // later layers.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(shown, t.Image, source);
        p.restore();
    }
}

QString ImageLayer::HintAt(double x, double y) const
{
    if (!describe_)
        return {};
    const bool inside = std::any_of(tiles_.begin(), tiles_.end(), [&](const ImageTile& t) {
        // Tile edges count as inside, so a point on a shared edge matches either tile.
        return x >= t.X0 && x <= t.X1 && y >= t.Y0 && y <= t.Y1;
    });
    return inside ? describe_(x, y) : QString();
}
