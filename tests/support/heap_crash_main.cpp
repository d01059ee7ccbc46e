// The game's crash path when glibc aborts inside free() holding its heap
// lock: the engine's own crash handling and its "-crashtest" kinds, built
// without sanitizers (they replace glibc's allocator), without the rest of
// the game, which would add nothing to what the crash path needs.
#include "tavik/core/crash.h"
#include "tavik/core/log.h"

int main(int argc, char** argv) {
    tavik::InstallCrashHandling();
    const char* kind = tavik::CrashTestKind(argc, argv);
    tavik::CrashDeliberately(kind ? kind : "null");
    tavik::FlushLogFile();
    return 0;
}
