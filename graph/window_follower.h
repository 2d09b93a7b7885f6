#pragma once
// Keeps a floating window (the navigator) where it stands relative to a widget's bottom-right
// corner while the widget's top-level window is moved or resized, so it does not stay behind on
// the screen and end up over the graph. Moving the floating window itself sets a new place.
#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

class WindowFollower : public QObject {
    Q_OBJECT
public:
    // Both outlive nothing of each other: the follower is a child of `anchor`.
    WindowFollower(QWidget* floating, QWidget* anchor);

    // Where the floating window's top-left corner stands from the anchor's bottom-right corner.
    QPoint Offset() const { return offset_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint Corner() const;
    void Follow();
    void Watch();

    QPointer<QWidget> floating_;
    QWidget* anchor_;
    QPointer<QWidget> topLevel_;
    QPoint offset_;
    QPoint placed_; // where Follow put the window last: its own move event is not the user's
};
