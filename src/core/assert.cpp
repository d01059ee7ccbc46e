#include "tavik/core/assert.h"
#include "tavik/core/fatal_exit.h"

#include <cstdarg>

#include "core/os/os.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/string.h"

namespace tavik {

constinit std::atomic<bool> g_exitOnAssert{false};

namespace {
constinit std::atomic<internal::AssertionHook> s_assertionHook{nullptr};
constinit std::atomic<internal::FatalErrorHook> s_fatalErrorHook{nullptr};
constinit std::atomic<internal::CrashPath> s_crashPath{nullptr};
thread_local bool t_inFatalError = false;
}  // namespace

bool ReportAssertionFailure(const char* expression, int line, const char* file, const char* function) {
    // The expression is the message itself, never a format.
    LogPrintf(line, file, function, "Assertion failure", "%s", expression);
    FlushLogFile();
    if (internal::AssertionHook hook = s_assertionHook.load()) hook(expression, line, file, function);
    if (g_exitOnAssert.load()) os::ExitProcess(-1);
    return os::IsDebuggerAttached();
}

void DebugBreak() { os::DebuggerBreak(); }
bool DebuggerAttached() { return os::IsDebuggerAttached(); }

void FatalError(int line, const char* file, const char* function, const char* format, ...) {
    // Out of memory inside the report would come back here: end at once.
    if (t_inFatalError) os::ExitProcess(-1);
    t_inFatalError = true;

    va_list args;
    va_start(args, format);
    const char* message;
    {
        LocalScope<1024> local("local");
        va_list copy;
        va_copy(copy, args);
        DebugOutputV(line, file, function, "CRASH", format, copy);
        va_end(copy);
        message = ScopeVPrintf(local, format, args);
        va_end(args);
        FlushLogFile();
        if (g_exitOnAssert.load()) os::ExitProcess(-1);
        if (internal::FatalErrorHook hook = s_fatalErrorHook.load()) hook(function, message);
        MessageBoxError(message, "Fatal error");
    }
    if (internal::CrashPath crash = s_crashPath.load()) crash();
    // No crash handler installed: end the process the way a crash would.
    FlushLogFile();
    os::ExitProcess(-1);
}

void FatalExit(int exitCode, int line, const char* file, const char* format, ...) {
    if (t_inFatalError) os::ExitProcess(exitCode);
    t_inFatalError = true;
    va_list args;
    va_start(args, format);
    {
        LocalScope<1024> local("local");
        va_list copy;
        va_copy(copy, args);
        DebugOutputV(line, file, "ERROR", "Global", format, copy);
        va_end(copy);
        const char* message = ScopeVPrintf(local, format, args);
        va_end(args);
        FlushLogFile();
        if (internal::FatalErrorHook hook = s_fatalErrorHook.load()) hook("FatalExit", message);
        MessageBoxError(message, "Fatal error");
    }
    FlushLogFile();
    os::ExitProcess(exitCode);
}

void MessageBoxError(const char* text, const char* caption) {
    os::ShowMessageBox(text, caption, os::MessageBoxButtons::Ok, os::MessageBoxIcon::Error);
}

bool MessageBoxRetryCancel(const char* text, const char* caption) {
    return os::ShowMessageBox(text, caption, os::MessageBoxButtons::RetryCancel, os::MessageBoxIcon::Warning) !=
           os::MessageBoxAnswer::Cancel;
}

namespace internal {
AssertionHook SetAssertionHook(AssertionHook hook) { return s_assertionHook.exchange(hook); }
FatalErrorHook SetFatalErrorHook(FatalErrorHook hook) { return s_fatalErrorHook.exchange(hook); }
void SetFatalCrashPath(CrashPath path) { s_crashPath = path; }
}  // namespace internal

}  // namespace tavik
