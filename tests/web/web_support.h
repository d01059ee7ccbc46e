#pragma once
// What the HTTP tests share: a background pool to run requests on, and the
// log switches of the web area turned on for one test.
#include "tavik/core/log_switch.h"
#include "thread/test_pool.h"

namespace tavik::test {

// Switches a log channel on while it lives.
class SwitchOn {
public:
    explicit SwitchOn(LogSwitch& s) : m_switch(s) { m_switch.Set(true); }
    ~SwitchOn() { m_switch.Set(false); }
    SwitchOn(const SwitchOn&) = delete;
    SwitchOn& operator=(const SwitchOn&) = delete;

private:
    LogSwitch& m_switch;
};

// Waits (bounded) until the handle is done.
template <class H>
bool WaitDone(const H& handle, u32 timeoutMs = 30000) {
    for (u32 waited = 0; waited < timeoutMs && !handle.IsDone(); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return handle.IsDone();
}

}  // namespace tavik::test
