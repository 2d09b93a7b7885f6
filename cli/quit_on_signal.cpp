/*
 * Turns SIGINT and SIGTERM into QCoreApplication::quit with a self-pipe. The handler records the
 * signal and writes one byte into a nonblocking pipe, and a QSocketNotifier on the read end quits
 * the loop from the event loop's thread. The pipe is created once per process and is shared by
 * every instance.
 */
#include "quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int pipeFds[2] = {-1, -1};
volatile std::sig_atomic_t lastSignal = 0;

void onSignal(int sig)
{
    // Only async-signal-safe work here: the event loop picks the byte up.
    lastSignal = sig;
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &c, 1);
}
} // namespace

QuitOnSignal::QuitOnSignal()
{
    // With nonblocking ends, the handler cannot stall on a full pipe and the drain loop stops once
    // the pipe is empty.
    if (pipeFds[0] < 0 && ::pipe(pipeFds) == 0) {
        ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
    }
    if (pipeFds[0] < 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [] {
        char buf[16];
        while (::read(pipeFds[0], buf, sizeof buf) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

QuitOnSignal::~QuitOnSignal()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

int QuitOnSignal::received()
{
    return lastSignal;
}
