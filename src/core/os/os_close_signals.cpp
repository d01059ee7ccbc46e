// SIGINT and SIGTERM as the open window's close request, for every window
// system, and the watch that ends a run whose frame no longer takes them.
#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "core/os/os_window.h"
#include "tavik/core/log.h"

namespace tavik::os {

namespace {

constinit std::atomic<bool> s_closeRequested{false};
// When the waiting request came, in monotonic nanoseconds.
constinit std::atomic<long long> s_requestedAt{0};
// A signal sent to the program's process group as well as to it (timeout
// without --foreground does so) arrives twice at once: only a repeat
// later than this is a second request.
constexpr long long kRepeatNanoseconds = 500'000'000;
// A request the frame has not taken by then: running scripts are asked to
// stop.
constexpr long long kStopScriptsNanoseconds = 1'000'000'000;
// A request waiting while the frame has not polled for this long (longer
// for a slow frame) ends the run.
constexpr long long kStuckNanoseconds = 5'000'000'000;
constexpr long kWatchStepNanoseconds = 50'000'000;
// When the frame last polled for a request, the time between its last two
// polls, and how many polls there have been.
constinit std::atomic<long long> s_lastPoll{0};
constinit std::atomic<long long> s_lastInterval{0};
constinit std::atomic<u64> s_polls{0};
// A slow frame (a loaded machine, a sanitized build) is not a stuck one: the
// scripts are asked only once the frame is this many of its intervals late.
constexpr long long kStuckIntervals = 4;

constinit std::atomic<StuckInterruptHook> s_stuckHook{nullptr};

// The watch thread sleeps on the semaphore, which the handler may post.
sem_t s_wake;
pthread_t s_watch;
constinit std::atomic<bool> s_watching{false};
constinit std::atomic<bool> s_stopWatch{false};
constinit std::atomic<bool> s_endRequested{false};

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
    const long long now = Now();
    // The time goes first: a signal of the other kind nesting here sees it.
    if (!s_closeRequested.load()) s_requestedAt = now;
    if (!s_closeRequested.exchange(true)) {
        if (s_watching.load()) sem_post(&s_wake);
        return;
    }
    // A second request while the first still waits: the run does not poll.
    if (now - s_requestedAt.load() < kRepeatNanoseconds) return;
    if (s_watching.load()) {
        // The watch flushes the log first, which no handler may do.
        s_endRequested = true;
        sem_post(&s_wake);
        return;
    }
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

[[noreturn]] void EndInterrupted(const char* why) {
    tqLogError("Global", "Interrupted (%s): ending the run", why);
    FlushLogFile();
    fflush(stdout);
    _exit(kInterruptExitCode);
}

// Sleeps until the handler posts while no request waits, else for up to one
// step; false once the watch is to stop.
bool WaitStep() {
    if (!s_closeRequested.load() && !s_endRequested.load()) {
        while (sem_wait(&s_wake) != 0 && errno == EINTR) {
        }
        return !s_stopWatch.load();
    }
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += kWatchStepNanoseconds;
    if (until.tv_nsec >= 1'000'000'000) {
        until.tv_nsec -= 1'000'000'000;
        ++until.tv_sec;
    }
    while (sem_timedwait(&s_wake, &until) != 0 && errno == EINTR) {
    }
    return !s_stopWatch.load();
}

void* Watch(void*) {
    bool scriptsAsked = false;
    while (WaitStep()) {
        if (s_endRequested.load()) EndInterrupted("second request");
        if (!s_closeRequested.load()) {
            scriptsAsked = false;
            continue;
        }
        const long long now = Now();
        const long long patience = std::max(kStopScriptsNanoseconds, kStuckIntervals * s_lastInterval.load());
        if (!scriptsAsked && now - s_requestedAt.load() >= kStopScriptsNanoseconds &&
            now - s_lastPoll.load() >= patience) {
            scriptsAsked = true;
            if (StuckInterruptHook hook = s_stuckHook.load()) hook();
        }
        // The scripts had four seconds to stop.
        const long long stuck = std::max(kStuckNanoseconds, patience + kStuckNanoseconds - kStopScriptsNanoseconds);
        if (now - s_lastPoll.load() >= stuck) EndInterrupted("the frame did not advance");
    }
    return nullptr;
}

void StartWatch() {
    if (sem_init(&s_wake, 0, 0) != 0) return;
    s_stopWatch = false;
    s_endRequested = false;
    // The watch takes no signal: they reach the threads that run the game.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const bool started = pthread_create(&s_watch, nullptr, &Watch, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started) {
        sem_destroy(&s_wake);
        return;
    }
    s_watching = true;
}

void StopWatch() {
    if (!s_watching.exchange(false)) return;
    s_stopWatch = true;
    sem_post(&s_wake);
    pthread_join(s_watch, nullptr);
    sem_destroy(&s_wake);
}

}  // namespace

void InstallCloseSignals() {
    if (s_openWindows++ != 0) return;
    s_closeRequested = false;
    s_lastPoll = Now();
    StartWatch();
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
    StopWatch();
}

bool TakeCloseRequest() {
    const long long now = Now();
    s_lastInterval = now - s_lastPoll.exchange(now);
    ++s_polls;
    return s_closeRequested.exchange(false);
}

}  // namespace tavik::os

namespace tavik {
void SetStuckInterruptHook(StuckInterruptHook hook) { os::s_stuckHook = hook; }
u64 CloseRequestPolls() { return os::s_polls.load(); }
}  // namespace tavik
