/*
 * Traps SIGINT, SIGTERM and SIGHUP with a handler that only records the signal and writes one byte
 * to a self-pipe; a QSocketNotifier on the pipe's read end then runs `quit` on the event loop. The
 * pipe is created once and shared by every instance, and the destructor restores the default
 * actions.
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
constexpr int QuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int sig)
{
    // Only async-signal-safe work here: the event loop picks the byte up.
    lastSignal = sig;
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &c, 1);
}
} // namespace

QuitOnSignal::QuitOnSignal(std::function<void()> quit)
{
    // Both ends are non-blocking: when the pipe is full, the handler's write fails instead of
    // hanging, and the drain loop stops at EAGAIN.
    if (pipeFds[0] < 0 && ::pipe(pipeFds) == 0) {
        ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
        ::fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(pipeFds[1], F_SETFD, FD_CLOEXEC);
    }
    if (pipeFds[0] < 0)
        return;
    if (!quit)
        quit = [] { QCoreApplication::quit(); };
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [quit] {
        char buf[16];
        // Signals that came close together leave several bytes; reading them all lets one
        // activation handle them.
        while (::read(pipeFds[0], buf, sizeof buf) > 0) {
        }
        quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    for (int sig : QuitSignals)
        ::sigaction(sig, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

QuitOnSignal::~QuitOnSignal()
{
    for (int sig : QuitSignals)
        std::signal(sig, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
}

int QuitOnSignal::received()
{
    return lastSignal;
}
