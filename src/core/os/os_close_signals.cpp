// SIGINT and SIGTERM as the open window's close request, for every window
// system.
#include <signal.h>

#include <atomic>

#include "core/os/os_window.h"

namespace tavik::os {

namespace {

constinit std::atomic<bool> s_closeRequested{false};
struct sigaction s_previousInterrupt;
struct sigaction s_previousTerminate;
// Windows are opened and closed on the window thread only.
int s_openWindows = 0;

void OnCloseSignal(int signal) {
    // A second request while the first still waits: the run does not poll,
    // so the signal ends it.
    if (s_closeRequested.exchange(true)) {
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
