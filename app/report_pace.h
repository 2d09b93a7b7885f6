#pragma once
// The newest of a stream of reports, shown at most once per MinIntervalMs. A noise block of a
// few samples completes thousands of times a second, and each rewrite of the memo lays it out
// anew: shown one by one, the reports would starve the window and the capture it serves. A
// report that comes sooner waits (a newer one takes its place) until the interval is over.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class ReportPace : public QObject {
public:
    static constexpr int MinIntervalMs = 250;

    // `show` shows the newest report (the owner keeps it).
    explicit ReportPace(std::function<void()> show, QObject* parent = nullptr);

    // A new report is there: shown now, or when the interval since the last one is over.
    void offer();
    // The waiting report is not to be shown.
    void discard();
    bool holding() const { return timer_.isActive(); }

private:
    void showNow();

    std::function<void()> show_;
    QElapsedTimer sinceShown_;
    QTimer timer_;
};
