#include "tavik/core/thread/futex.h"

#include "core/os/os.h"
#include "tavik/core/assert.h"

namespace tavik {

Futex::~Futex() { tqAssertMsg(m_value == 0, "value==0"); }

bool Futex::TryLock() {
    if (m_value == 1) return false;
    return m_value.Swap(1) == 0;
}

void Futex::Lock(bool) {
    if (TryLock()) return;
    // Spin, then yield, then sleep: the same shape as the engine's wait ladder.
    for (u32 step = 0; !TryLock(); ++step) {
        if (step < 150) __builtin_ia32_pause();
        else if (step < 300) os::YieldThread();
        else {
            os::SleepMs((step & 1) ? 1 : 0);
            step = 0;
        }
    }
}

void Futex::Unlock() {
    tqAssertMsg(m_value == 1, "value == 1");
    m_value.Swap(0);
}

}  // namespace tavik
