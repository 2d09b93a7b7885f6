#include "memo_batch.h"

MemoBatch::MemoBatch(std::function<void(const QString&)> append, QObject* parent)
    : QObject(parent), append_(std::move(append))
{
    lateFlush_.setSingleShot(true);
    connect(&lateFlush_, &QTimer::timeout, this, &MemoBatch::flush);
}

void MemoBatch::add(const QString& line)
{
    lines_ << line;
    if (checkQueued_)
        return;
    // Queued: the other blocks of the same delivery report their lines first.
    checkQueued_ = true;
    QMetaObject::invokeMethod(this, &MemoBatch::flushIfDue, Qt::QueuedConnection);
}

void MemoBatch::flushIfDue()
{
    checkQueued_ = false;
    if (lines_.isEmpty())
        return;
    if (!sinceAppend_.isValid() || sinceAppend_.elapsed() >= MinIntervalMs) {
        flush();
        return;
    }
    // Held back: a later delivery takes them along, or the timer does when none comes. The
    // timer outlasts the deliveries' 100 ms pace, so that it seldom costs a paint of its own.
    if (!lateFlush_.isActive())
        lateFlush_.start(MaxWaitMs);
}

void MemoBatch::flush()
{
    lateFlush_.stop();
    if (lines_.isEmpty())
        return;
    append_(lines_.join(QLatin1Char('\n')));
    lines_.clear();
    sinceAppend_.start();
}

void MemoBatch::discard()
{
    lateFlush_.stop();
    lines_.clear();
}
