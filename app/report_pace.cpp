/*
 * Limits how often show_ runs: offer() calls it at once when MinIntervalMs has passed since the
 * last showNow(), and otherwise arms a single-shot timer for the remainder.
 */
#include "report_pace.h"

ReportPace::ReportPace(std::function<void()> show, QObject* parent) : QObject(parent), show_(std::move(show))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ReportPace::showNow);
}

void ReportPace::offer()
{
    if (timer_.isActive())
        return; // the waiting turn shows this newer report
    // Before the first show the clock is invalid and counts as a whole interval. Example: 100 ms
    // after the last show, the timer waits 150 ms.
    const qint64 since = sinceShown_.isValid() ? sinceShown_.elapsed() : MinIntervalMs;
    if (since >= MinIntervalMs) {
        showNow();
        return;
    }
    timer_.start(int(MinIntervalMs - since));
}

void ReportPace::discard()
{
    timer_.stop();
}

void ReportPace::showNow()
{
    timer_.stop();
    sinceShown_.start();
    show_();
}
