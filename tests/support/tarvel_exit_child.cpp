// A small program for the exit-time teardown tests: binds the platform
// library beside it (when there is one), leaves the proxy resolver open,
// reaches one function-local static and, unless asked, not another, and has an
// object whose destructor runs after log.txt was closed and asserts. With
// "hold-lock" the platform glue's lock is still held at exit.
#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/process_order.h"
#include "tavik/platform/tarvel.h"
#include "web/curl/winhttp_owner.h"

namespace {

using namespace tavik;

struct LoggedAtExit {
    const char* text;
    ~LoggedAtExit() { tqLogInfo("ExitChild", "%s", text); }
};

LoggedAtExit& ReachedStatic() {
    static LoggedAtExit s{"reached local static destroyed"};
    return s;
}

LoggedAtExit& UnreachedStatic() {
    static LoggedAtExit s{"unreached local static destroyed"};
    return s;
}

// Constructed before the engine's process-wide state, so destroyed after the
// log file's teardown.
struct AssertsAfterLogClosed {
    ~AssertsAfterLogClosed() { tqAssertMsg(false, "late assertion after log.txt closed"); }
};
__attribute__((init_priority(process_order::kBeforeFirst))) AssertsAfterLogClosed s_late;

void* Allocate(u32 size, u32 alignment) { return AlignedMalloc(size, alignment, TarvelApiMemoryTag()); }
void Free(void* p) { AlignedFree(p); }
void Log(s32 code, const char* text) { tqLogInfo("TarvelApi", "%d: %s", code, text); }

}  // namespace

int main(int argc, char** argv) {
    tqLogInfo("ExitChild", "platform %s, version %u", TarvelApiAvailable() ? "available" : "unavailable",
              g_tarvelApiVersion);
    if (TarvelApiAvailable()) {
        static const TarvelApiCallbacks callbacks{&Allocate, &Free, &Log};
        g_tarvelApi->ConfigureGlobal(&callbacks);
    }
    WinHttpOwner::Init();
    ReachedStatic();
    const char* option = argc > 1 ? argv[1] : "";
    if (strcmp(option, "reach-all") == 0) UnreachedStatic();
    // Left held: its exit-time check reports and the teardown goes on.
    if (strcmp(option, "hold-lock") == 0) g_tarvelLock.Lock();
    tqLogInfo("ExitChild", "main returning");
    return 0;
}
