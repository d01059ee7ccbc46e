// SIGINT and SIGTERM as the open window's close request, for every window
// system.
#include <signal.h>
#include <time.h>

#include <atomic>

#include "core/os/os_window.h"

namespace tavik::os {

namespace {

constinit std::atomic<bool> s_closeRequested{false};
// When the waiting request came, in monotonic nanoseconds.
constinit std::atomic<long long> s_requestedAt{0};
// A signal sent to the program's process group as well as to it (timeout
// without --foreground does so) arrives twice at once: only a repeat
// later than this is a second request.
constexpr long long kRepeatNanoseconds = 500'000'000;

long long Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);  // safe in a signal handler
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct sigaction s_previousInterrupt;
struct sigaction s_previousTerminate;
// Windows are opened and closed on the window thread only.
int s_openWindows = 0;

void OnCloseSignal(int signal) {
    // A second request while the first still waits: the run does not poll,
    // so the signal ends it.
    const long long now = Now();
    // The time goes first: a signal of the other kind nesting here sees it.
    if (!s_closeRequested.load()) s_requestedAt = now;
    if (!s_closeRequested.exchange(true)) return;
    if (now - s_requestedAt.load() >= kRepeatNanoseconds) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
        raise(signal);
    }
}

}  // namespace

void InstallCloseSignals() {
    if (s_openWindows++ != 0) return;
    s_closeRequested = false;
    struct sigaction action = {};
    action.sa_handler = &OnCloseSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &s_previousInterrupt);
    sigaction(SIGTERM, &action, &s_previousTerminate);
}

void RemoveCloseSignals() {
    if (s_openWindows <= 0 || --s_openWindows != 0) return;
    sigaction(SIGINT, &s_previousInterrupt, nullptr);
    sigaction(SIGTERM, &s_previousTerminate, nullptr);
}

bool TakeCloseRequest() { return s_closeRequested.exchange(false); }

}  // namespace tavik::os
