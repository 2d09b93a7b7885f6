#pragma once
// SIGINT (Ctrl-C), SIGTERM and SIGHUP end the Qt event loop instead of the process, so that the
// program can tear the component down and finish what it writes. SIGPIPE is ignored meanwhile:
// a closed standard output shows as a failed write, which the program handles the same way.
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    // `quit` runs on the event loop when a signal arrives; QCoreApplication::quit by default.
    explicit QuitOnSignal(std::function<void()> quit = {});
    ~QuitOnSignal() override;
    // Which signal ended the loop (0 while none came).
    static int received();

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};
