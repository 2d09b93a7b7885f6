#include "failure_notice.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPalette>
#include <QStatusBar>
#include <QtDebug>

FailureNotice::FailureNotice(QStatusBar* bar, Timing timing, QObject* parent)
    : QObject(parent), bar_(bar), timing_(timing), normal_(bar->palette())
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &FailureNotice::showNext);
    bar_->installEventFilter(this); // a wider or narrower bar elides the text anew
}

bool FailureNotice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == bar_ && event->type() == QEvent::Resize && !current_.isEmpty())
        display();
    return QObject::eventFilter(watched, event);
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

void FailureNotice::dropFailures()
{
    for (const QString& failure : std::as_const(failures_))
        queue_.removeOne(failure);
    failures_.clear();
    if (!currentIsFailure_)
        return;
    current_.clear(); // cut short: not remembered as shown
    currentIsFailure_ = false;
    showNext();
}

void FailureNotice::userActed()
{
    lastShown_.clear();
    if (!current_.isEmpty())
        timer_.start(timing_.showMs); // a repeat of the text shown now shows it for its whole time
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
        currentIsFailure_ = false;
        bar_->clearMessage();
        bar_->setToolTip(QString());
        bar_->setPalette(normal_);
        return;
    }
    current_ = queue_.takeFirst();
    currentIsFailure_ = failures_.removeOne(current_);
    display();
    timer_.start(timing_.showMs);
}

void FailureNotice::display()
{
    QPalette look = normal_;
    if (currentIsFailure_)
        look.setColor(QPalette::WindowText, QColor(0xB0, 0, 0));
    bar_->setPalette(look);
    // Cut at the bar's edge a text loses its end, which is where the reason stands: elided, the
    // user sees that there is more, and the tool tip holds all of it.
    // Three full stops, not the one-character ellipsis, which small status-bar fonts draw as one.
    const QFontMetrics fm(bar_->font());
    const int room = std::max(bar_->width() - 12, 40);
    QString text = current_;
    if (fm.horizontalAdvance(text) > room) {
        const QString dots = QStringLiteral("...");
        text = fm.elidedText(current_, Qt::ElideRight, std::max(room - fm.horizontalAdvance(dots), 10),
                             Qt::TextSingleLine);
        if (text.endsWith(QChar(0x2026)))
            text.chop(1);
        text += dots;
    }
    bar_->setToolTip(text == current_ ? QString() : current_);
    bar_->showMessage(text);
}
