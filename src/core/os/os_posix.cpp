/*
 * Wraps POSIX calls and the /proc file system for folders, debugger checks, message boxes,
 * sleeping and child processes. Failures come back through return values. ShowMessageBox passes
 * its question to the hook stored by SetMessageBoxHook, the one piece of state kept here, and
 * picks a fixed answer when there is none.
 */
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/os/os.h"
#include "core/os/os_file.h"
#include "tavik/core/log.h"

namespace tavik::os {

bool GetApplicationDataFolder(char* out, u32 capacity) {
    const char* xdg = getenv("XDG_DATA_HOME");
    int n;
    if (xdg && xdg[0] == '/') {
        n = snprintf(out, capacity, "%s", xdg);
    } else {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/') return false;
        n = snprintf(out, capacity, "%s/.local/share", home);
    }
    // snprintf returns the length the whole text needs, so a result of capacity or more means the
    // path was cut and is refused.
    return n > 0 && static_cast<u32>(n) < capacity;
}

bool CreateFolders(const char* path) {
    char buf[4096];
    size_t len = strlen(path);
    if (len == 0 || len >= sizeof(buf)) return false;
    memcpy(buf, path, len + 1);
    // Starting at 1 keeps the root slash from being cut to an empty path, and running up to len
    // includes the last folder: "/a/b" makes "/a", then "/a/b".
    for (size_t i = 1; i <= len; ++i) {
        if (buf[i] == '/' || buf[i] == 0) {
            char c = buf[i];
            buf[i] = 0;
            if (mkdir(buf, 0755) != 0 && errno != EEXIST) return false;
            buf[i] = c;
        }
    }
    // mkdir gives EEXIST for a plain file too, so only this check proves that the path ends in a
    // folder.
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool SetCurrentFolder(const char* path, s32* error) {
    if (chdir(path) == 0) return true;
    *error = errno;
    return false;
}

bool GetCurrentFolder(char* out, u32 capacity) { return capacity && getcwd(out, capacity) != nullptr; }

bool IsDebuggerAttached() {
    char buf[4096];
    u32 length = 0;
    if (!ReadSmallTextFile("/proc/self/status", buf, sizeof(buf), &length) || length == 0) return false;
    const char* p = strstr(buf, "TracerPid:");
    if (!p) return false;
    return atoi(p + 10) != 0;
}

void DebuggerBreak() {
    if (IsDebuggerAttached()) raise(SIGTRAP);
}

void ExitProcess(int code) {
    // _exit skips exit handlers, static destructors and the stdio flush, so buffered output has to
    // be written first.
    fflush(stdout);
    fflush(stderr);
    _exit(code);
}

// Sets flush-to-zero and denormals-are-zero and keeps the other control bits. The register belongs
// to the calling thread; threads already running are not changed.
void SetFloatingPointMode() { _mm_setcsr(_mm_getcsr() | 0x8040u); }

namespace {
std::atomic<MessageBoxHook> s_messageBoxHook{nullptr};

const char* AnswerName(MessageBoxAnswer a) {
    switch (a) {
        case MessageBoxAnswer::Ok:
            return "OK";
        case MessageBoxAnswer::Cancel:
            return "Cancel";
        case MessageBoxAnswer::Retry:
            return "Retry";
        case MessageBoxAnswer::Abort:
            return "Abort";
        case MessageBoxAnswer::Ignore:
            return "Ignore";
    }
    return "?";
}
}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) { return s_messageBoxHook.exchange(hook); }

MessageBoxAnswer ShowMessageBox(const char* text, const char* caption, MessageBoxButtons buttons, MessageBoxIcon) {
    MessageBoxAnswer answer = MessageBoxAnswer::Ok;
    // One load into a local: the hook tested is the hook called, even if another thread swaps it
    // in between.
    if (MessageBoxHook hook = s_messageBoxHook.load()) {
        answer = hook(text, caption, buttons);
    } else {
        // Headless: the answer that neither loops nor ends the program.
        switch (buttons) {
            case MessageBoxButtons::Ok:
                answer = MessageBoxAnswer::Ok;
                break;
            case MessageBoxButtons::RetryCancel:
                answer = MessageBoxAnswer::Cancel;
                break;
            case MessageBoxButtons::AbortRetryIgnore:
                answer = MessageBoxAnswer::Ignore;
                break;
        }
    }
    tqLogInfo("MessageBox", "[%s] %s -> %s", caption, text, AnswerName(answer));
    fprintf(stderr, "[%s] %s\n", caption, text);
    return answer;
}

void YieldThread() { sched_yield(); }

void SleepMs(u32 ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal ends nanosleep early with the remaining time written back to ts, so the loop sleeps
    // only the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool StartProcess(const char* program, const char* const* argv) {
    if (!program || !argv || !argv[0]) return false;
    pid_t pid = 0;
    // No shell: the arguments reach the program as they are.
    const int error = posix_spawn(&pid, program, nullptr, nullptr, const_cast<char* const*>(argv), environ);
    return error == 0;
}

u32 CurrentProcessId() { return u32(getpid()); }

bool ProcessImagePath(u32 pid, char* out, u32 capacity) {
    if (!out || capacity == 0) return false;
    out[0] = 0;
    if (pid == 0) return false;
    char link[32];
    snprintf(link, sizeof(link), "/proc/%u/exe", unsigned(pid));
    const ssize_t n = readlink(link, out, capacity - 1);
    // readlink neither terminates the text nor reports a cut. A result that fills the space may be
    // cut and is refused: with capacity 16, 14 characters pass and 15 fail.
    if (n <= 0 || n >= static_cast<ssize_t>(capacity - 1)) {
        out[0] = 0;
        return false;
    }
    out[n] = 0;
    return true;
}

}  // namespace tavik::os
