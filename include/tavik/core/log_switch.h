#pragma once
// A log channel whose INFO lines stay quiet until it is switched on (from the
// developer tools' debug-control window, by name at start-up, or by a test).
// Testing it costs one atomic load.
#include "tavik/core/array.h"
#include "tavik/core/thread/atomic.h"

namespace tavik {

class LogSwitch {
public:
    constexpr explicit LogSwitch(const char* channel) : m_channel(channel) {}
    LogSwitch(const LogSwitch&) = delete;
    LogSwitch& operator=(const LogSwitch&) = delete;

    bool On() const { return m_on != 0; }
    void Set(bool on) { m_on = on ? 1 : 0; }
    const char* Channel() const { return m_channel; }

private:
    const char* m_channel;
    Atomic m_on{0};
};

// Switches on every switch whose channel `names` lists (separated by commas or
// spaces, compared ignoring case); a listed name no switch has gets one WARN
// line. Returns how many names matched.
u32 SwitchOnLogChannels(ArrayView<LogSwitch* const> switches, const char* names);

}  // namespace tavik

// An INFO line on the switch's channel, formatted only when it is on.
#define tqLogInfoIf(logSwitch, ...)                                              \
    do {                                                                         \
        if ((logSwitch).On()) tqLOG("INFO", (logSwitch).Channel(), __VA_ARGS__); \
    } while (0)
