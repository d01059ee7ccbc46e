// Program entry: the outer frame sets the floating-point mode, catches what
// escapes the body and shuts logging down last.
#include <exception>

#include "core/os/os.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/thread.h"
#include "version.h"

namespace tavik {

int MainBody(int argc, char** argv) {
    (void)argc;
    (void)argv;
    tqLogInfo("Global", "%s", g_appVersion.text);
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
