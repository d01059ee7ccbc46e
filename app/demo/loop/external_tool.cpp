/*
 * Resolves the option's text into a fixed buffer and starts the program only if the whole path
 * fitted.
 */
#include "loop/external_tool.h"

#include <cstdio>
#include <cstring>

#include "core/os/os.h"
#include "tavik/core/log.h"

namespace tavik {

bool ExternalToolProgram(const char* blink, const char* path, char* out, u32 capacity) {
    if (!blink || !out || capacity == 0) return false;
    const int n = strcmp(blink, "1") == 0 ? snprintf(out, capacity, "%stools/blink", path ? path : "")
                                          : snprintf(out, capacity, "%s", blink);
    // snprintf returns the full length without the terminator, so 255 characters fit a capacity of
    // 256, while 256 count as cut.
    return n >= 0 && u32(n) < capacity;
}

bool StartExternalTool(const char* blink, const char* path) {
    if (!blink || !blink[0]) return false;
    char program[256];
    char pid[16];
    snprintf(pid, sizeof(pid), "%u", os::CurrentProcessId());
    // program is still unfilled here; the && below fills it before StartProcess reads argv.
    const char* const argv[] = {program, pid, nullptr};
    const bool started = ExternalToolProgram(blink, path, program, sizeof(program)) && os::StartProcess(program, argv);
    if (started) {
        tqLogInfo("Global", "Launched blink");
    } else {
        tqLogInfo("Global", "Failed launching blink");
    }
    return started;
}

}  // namespace tavik
