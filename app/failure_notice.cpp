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
    enqueue(message, true);
}

void FailureNotice::inform(const QString& message)
{
    qInfo().noquote() << "dtmfscope:" << message;
    enqueue(message, false);
}

void FailureNotice::enqueue(const QString& message, bool failure)
{
    if (message.isEmpty() || message == current_ || queue_.contains(message))
        return;
    if (message == lastShown_ && !quietUntil_.hasExpired())
        return;
    if (queue_.size() >= timing_.maxPending)
        failures_.removeOne(queue_.takeFirst()); // the newest tell the most about the present state
    queue_.append(message);
    if (failure)
        failures_.append(message);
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
    QPalette look = normal_;
    if (failures_.removeOne(current_))
        look.setColor(QPalette::WindowText, QColor(0xB0, 0, 0));
    bar_->setPalette(look);
    bar_->showMessage(current_);
    timer_.start(timing_.showMs);
}
