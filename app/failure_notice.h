#pragma once
// Shows the analyzer's failures (and a few plain notices, such as where a recording went) in the
// status bar without letting them drown the live texts.
//
// A failure is shown as the status bar's temporary message (in dark red) for `showMs`; the four
// panels are hidden meanwhile, so the next level report, 21 times a second, cannot overwrite it.
// Failures arriving while one is shown wait in order. A text equal to the one shown or to a
// waiting one is dropped, and a text shown within the last `quietMs` is not shown again, so a
// failure that repeats every block takes the panels away only once in a while. That quiet is
// for floods: a new action of the user (userActed) ends it, so that every failed action is
// said. At most `maxPending` wait; every failure also goes to the program's log (stderr), so
// none is lost. A text wider than the bar is elided, and the whole of it is the bar's tool tip.
#include <QDeadlineTimer>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QTimer>

class QStatusBar;

class FailureNotice : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int showMs = 8000;
        int quietMs = 30000;
        int maxPending = 5;
    };

    FailureNotice(QStatusBar* bar, Timing timing, QObject* parent = nullptr);

    void report(const QString& message);
    // A notice that is no failure: shown the same way, in the normal text colour.
    void inform(const QString& message);
    // Things are well again (a lost device is back): the failures shown or waiting are out of
    // date and go (they stay in the log); notices go on.
    void dropFailures();
    // The user started something new: its failure is shown even when the same text was shown
    // a moment ago.
    void userActed();

    QString shown() const { return current_; }
    int pending() const { return int(queue_.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNext();
    void enqueue(const QString& message, bool failure);
    void display();

    QStatusBar* bar_;
    Timing timing_;
    QTimer timer_;
    QStringList queue_;
    QStringList failures_; // the queued texts that are failures
    QString current_;
    bool currentIsFailure_ = false;
    QString lastShown_;
    QDeadlineTimer quietUntil_;
    QPalette normal_;
};
