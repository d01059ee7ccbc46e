#include "tavik/core/thread/futex.h"

#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"

namespace tavik {

Futex::~Futex() { tqAssertMsg(m_value == 0, "value==0"); }

bool Futex::TryLock() {
    // Reading first keeps a held lock's cache line shared among waiters.
    if (m_value == 1) return false;
    return m_value.Swap(1) == 0;
}

void Futex::Lock(bool helpThePool) {
    if (TryLock()) return;
    tqPROFILE_ZONE("Yield");
    BusyWait<0> wait(helpThePool ? GetCurrentThreadInfo() : nullptr);
    do {
        wait.Wait(150);
    } while (!TryLock());
}

void Futex::Unlock() {
    // Unlocking a free futex must leave it free.
    if (!tqVerifyMsg(m_value == 1, "value == 1")) return;
    m_value.Swap(0);
}

}  // namespace tavik
