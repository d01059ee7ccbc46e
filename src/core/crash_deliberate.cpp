// The deliberate crashes behind the hidden "-crashtest" option: each ends the
// process the way a real crash of its kind would, so the tests can check the
// dump, the trace and the box.
#include <cstdlib>
#include <cstring>

#include "core/os/os.h"
#include "core/os/os_crash.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/crash.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/thread.h"

namespace tavik {

namespace {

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

}  // namespace

tqNOINLINE void CrashDeliberately(const char* kind) {
    tqLogInfo("Global", "Crash test: %s", kind);
    if (strcmp(kind, "abort") == 0) abort();
    if (strcmp(kind, "fatal") == 0) tqFatalError("Crash test");
    if (strcmp(kind, "heap") == 0) CorruptTheHeap();
    os::FaultingRead(0);
    s_survivedCrashTest = true;
}

const char* CrashTestKind(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-crashtest") != 0) continue;
        return i + 1 < argc ? argv[i + 1] : "null";
    }
    return nullptr;
}

}  // namespace tavik
