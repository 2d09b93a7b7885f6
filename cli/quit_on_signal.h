#pragma once
// Ctrl-C (SIGINT) and SIGTERM end the Qt event loop instead of the process, so that the
// command can tear the component down and finish what it writes.
#include <QObject>

#include <memory>

class QSocketNotifier;

class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    QuitOnSignal();
    ~QuitOnSignal() override;
    // Which signal ended the loop (0 while none came).
    static int received();

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};
