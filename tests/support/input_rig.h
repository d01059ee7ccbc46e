#pragma once
// What the input tests stand on: a headless window, and the wheel and pad
// kits' stand-ins bound to a scripted source.
#include "core/os/fake_input_source.h"
#include "core/os/os_window.h"
#include "logitech/logitech.h"
#include "tavik/core/os_window.h"
#include "tavik/core/thread/task_section.h"
#include "xinput/xinput.h"

namespace tavik::test {

// A 320 x 200 window of the headless screen, in scope.
inline OsWindow* NewHeadlessWindow(Scope& scope) {
    OsWindowParams params;
    params.width = 320;
    params.height = 200;
    params.system = WindowSystemKind::Headless;
    return OsWindow::New(scope, TaskSection::ForCurrentWorker(), params, OsWindowCallbacks{});
}

// While it lives, the kits made meanwhile read the scripted source; at its
// end the headless screen is reset.
struct KitsOnSource {
    explicit KitsOnSource(OsInputSource& source) {
        xinput_shim::UseSource(&source);
        logitech_shim::UseSource(&source);
    }
    ~KitsOnSource() {
        xinput_shim::UseSource(nullptr);
        logitech_shim::UseSource(nullptr);
        os::GetHeadlessScreen().Reset();
    }
    KitsOnSource(const KitsOnSource&) = delete;
    KitsOnSource& operator=(const KitsOnSource&) = delete;
};

}  // namespace tavik::test
