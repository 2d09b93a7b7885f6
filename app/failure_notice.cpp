#include "failure_notice.h"

#include <QPalette>
#include <QStatusBar>
#include <QtDebug>

FailureNotice::FailureNotice(QStatusBar* bar, Timing timing, QObject* parent)
    : QObject(parent), bar_(bar), timing_(timing), normal_(bar->palette())
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &FailureNotice::showNext);
}

void FailureNotice::report(const QString& message)
{
    qWarning().noquote() << "dtmfscope:" << message;
    if (message.isEmpty() || message == current_ || queue_.contains(message))
        return;
    if (message == lastShown_ && !quietUntil_.hasExpired())
        return;
    if (queue_.size() >= timing_.maxPending)
        queue_.removeFirst(); // the newest problems tell the most about the present state
    queue_.append(message);
    if (current_.isEmpty())
        showNext();
}

void FailureNotice::showNext()
{
    if (!current_.isEmpty()) {
        lastShown_ = current_;
        quietUntil_.setRemainingTime(timing_.quietMs);
    }
    if (queue_.isEmpty()) {
        current_.clear();
        bar_->clearMessage();
        bar_->setPalette(normal_);
        return;
    }
    current_ = queue_.takeFirst();
    QPalette warn = bar_->palette();
    warn.setColor(QPalette::WindowText, QColor(0xB0, 0, 0));
    bar_->setPalette(warn);
    bar_->showMessage(current_);
    timer_.start(timing_.showMs);
}
