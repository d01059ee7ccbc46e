#include "loop/main_guard.h"

#include "tavik/core/assert.h"

namespace tavik {

int RunGuarded(MainBodyFunction body, int argc, char** argv) {
    try {
        return body(argc, argv);
    } catch (...) {
        ReportAssertionFailure("!error", 74, "main.cpp", "main");
        // A run that threw is a failed run, whatever it did before.
        return 1;
    }
}

}  // namespace tavik
