/*
 * Follows the anchor's top-level window through event filters. A move or resize of the anchor or
 * its window calls Follow, which puts the floating window at the anchor's global bottom-right
 * corner plus offset_. A move of the floating window to anywhere other than placed_ counts as the
 * user's and records a new offset.
 */
#include "window_follower.h"

#include <QEvent>
#include <QWidget>

WindowFollower::WindowFollower(QWidget* floating, QWidget* anchor)
    : QObject(anchor), floating_(floating), anchor_(anchor)
{
    offset_ = floating->pos() - Corner();
    placed_ = floating->pos();
    floating->installEventFilter(this);
    anchor->installEventFilter(this);
    Watch();
}

QPoint WindowFollower::Corner() const
{
    return anchor_->mapToGlobal(QPoint(anchor_->width(), anchor_->height()));
}

void WindowFollower::Watch()
{
    // The anchor may be given its top-level window after the follower was made.
    QWidget* top = anchor_->window();
    if (top == topLevel_)
        return;
    if (topLevel_)
        topLevel_->removeEventFilter(this);
    topLevel_ = top;
    if (top != anchor_)
        top->installEventFilter(this);
}

void WindowFollower::Follow()
{
    if (!floating_)
        return;
    placed_ = Corner() + offset_;
    if (floating_->pos() != placed_)
        floating_->move(placed_);
}

bool WindowFollower::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == floating_) {
        if (type == QEvent::Move && floating_->pos() != placed_) {
            offset_ = floating_->pos() - Corner();
            placed_ = floating_->pos();
        }
        return false;
    }
    // A new parent can mean a new top-level window to watch.
    if (watched == anchor_ && type == QEvent::ParentChange)
        Watch();
    if (type == QEvent::Move || type == QEvent::Resize)
        Follow();
    return false;
}
