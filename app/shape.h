#pragma once
// TShape: a filled rectangle with a one-pixel outline (the level bar, its frame and the trigger box).
#include <QColor>
#include <QWidget>

class TShape : public QWidget {
    Q_OBJECT
public:
    explicit TShape(QWidget* parent = nullptr);

    QColor PenColor() const { return pen_; }
    void setPenColor(const QColor& c);
    QColor BrushColor() const { return brush_; }
    void setBrushColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor pen_ = Qt::black;
    QColor brush_ = Qt::white;
};
