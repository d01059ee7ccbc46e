// Program entry: the outer frame sets the floating-point mode, catches what
// escapes the body and shuts logging down last.
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/os/os.h"
#include "core/os/os_crash.h"
#include "launcher/launcher.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/crash.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/thread.h"
#include "version.h"

namespace tavik {

namespace {
// Hidden test option "-crashtest [null|abort|fatal|heap]": ends the run the
// way a crash would, to check the dump, the trace and the box.
const char* CrashTestKind(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-crashtest") != 0) continue;
        return i + 1 < argc ? argv[i + 1] : "null";
    }
    return nullptr;
}

int SleepForever(void*, u32) {
    for (;;) os::SleepMs(1000);
}

// glibc finds the double free inside free() and aborts holding the arena's
// lock (a second thread makes it take the lock at all); the crash path must
// get by without the heap.
tqNOINLINE void CorruptTheHeap() {
    LocalScope<1024> scope;
    Thread other(scope, &SleepForever, nullptr, "CrashTestIdle");
    void* volatile block = malloc(4096);
    void* volatile fence = malloc(64);  // keeps the block off the top chunk
    free(block);
    free(block);
    free(fence);
}

// Written after the deliberate fault, so the call to it is no tail call and
// the crashing function keeps its frame in the trace in optimised builds too.
volatile bool s_survivedCrashTest = false;

tqNOINLINE void CrashDeliberately(const char* kind) {
    tqLogInfo("Global", "Crash test: %s", kind);
    if (strcmp(kind, "abort") == 0) abort();
    if (strcmp(kind, "fatal") == 0) tqFatalError("Crash test");
    if (strcmp(kind, "heap") == 0) CorruptTheHeap();
    os::FaultingRead(0);
    s_survivedCrashTest = true;
}
}  // namespace

int MainBody(int argc, char** argv) {
    InstallCrashHandling();
    tqLogInfo("Global", "%s", g_appVersion.text);
    if (const char* kind = CrashTestKind(argc, argv)) CrashDeliberately(kind);
    GameAppConfig config;
    if (!ConfigureStartUp(config, argc, argv)) {
        FlushLogFile();
        return 0;
    }
    FlushLogFile();
    return 0;
}

}  // namespace tavik

int main(int argc, char** argv) {
    using namespace tavik;
    os::SetFloatingPointMode();
    int result = 0;
    try {
        result = MainBody(argc, argv);
    } catch (...) {
        ReportAssertionFailure("!error", 74, __FILE__, "main");
    }
    ShutdownLogging();
    ReleaseMemoryLog();
    RunThreadExitCallbacks();
    return result;
}
