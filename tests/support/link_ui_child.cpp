// A stand-in for the platform client's UI process, so Link mode's check of
// who serves the UI pipe meets another executable: it serves the pipe in
// $XDG_RUNTIME_DIR until its client leaves, a "quit" comes or 20 s pass.
#include <cstdio>
#include <cstring>

#include "core/os/os.h"
#include "core/os/os_pipe.h"

int main() {
    using namespace tavik;
    char name[64];
    snprintf(name, sizeof name, "%sMervaneTarvelUI_9655AD14", os::kPipePrefix);
    os::Pipe pipe;
    if (os::CreatePipe(name, false, &pipe) != 0) return 1;
    bool attached = false;
    for (int ms = 0; ms < 20000; ++ms) {
        char message[256];
        u32 read = 0;
        const os::PipeResult result = os::ReadPipe(pipe, message, sizeof message, &read);
        if (result == os::PipeResult::Broken && attached) break;
        if (result == os::PipeResult::Connected) {
            attached = true;
            if (read == 5 && memcmp(message, "quit", 5) == 0) break;
            continue;
        }
        attached = attached || pipe.connection >= 0;
        os::SleepMs(1);
    }
    os::ClosePipe(&pipe);
    return 0;
}
