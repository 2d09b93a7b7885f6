#pragma once
// Pictures placed on value coordinates (a spectrogram: time across, frequency up). Each tile is
// an image stretched over the value rectangle [X0, X1] x [Y0, Y1], its top row at Y1. Pixels are
// drawn without smoothing, so a zoomed-in tile shows its cells, and only the visible part of a
// tile is scaled, so a deep zoom costs no more than a whole view.
#include "graph_layer.h"

#include <QImage>

#include <functional>
#include <vector>

struct ImageTile {
    QImage Image;
    double X0 = 0, X1 = 0; // left and right edges
    double Y0 = 0, Y1 = 0; // bottom and top edges
};

class ImageLayer : public GraphLayer {
    Q_OBJECT
public:
    using GraphLayer::GraphLayer;

    // One image over the whole rectangle, replacing every tile.
    void SetImage(QImage image, double x0, double x1, double y0, double y1);
    void SetTiles(std::vector<ImageTile> tiles);
    void AddTile(ImageTile tile);
    void Clear();
    const std::vector<ImageTile>& Tiles() const { return tiles_; }

    // Describes the value under (x, y) for the hint (the level of a spectrogram cell).
    void setDescribe(std::function<QString(double x, double y)> describe) { describe_ = std::move(describe); }

    void Paint(QPainter& p, const LayerCanvas& canvas) const override;
    QString HintAt(double x, double y) const override;

private:
    std::vector<ImageTile> tiles_;
    std::function<QString(double, double)> describe_;
};
