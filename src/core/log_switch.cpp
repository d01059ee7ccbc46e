/*
 * Splits a list of names at commas, spaces and tabs and sets the switches whose channel equals a
 * name, ignoring case.
 */
#include "tavik/core/log_switch.h"

#include <strings.h>

#include "tavik/core/log.h"

namespace tavik {

namespace {
bool IsChannelSeparator(char c) { return c == ',' || c == ' ' || c == '\t'; }
}  // namespace

u32 SwitchOnLogChannels(ArrayView<LogSwitch* const> switches, const char* names) {
    // Counts names, not switches: two switches on one channel add one.
    u32 matched = 0;
    if (!names) return matched;
    for (const char* p = names; *p;) {
        while (IsChannelSeparator(*p)) ++p;
        const char* end = p;
        while (*end && !IsChannelSeparator(*end)) ++end;
        const size_t length = size_t(end - p);
        if (length == 0) break;
        bool found = false;
        for (LogSwitch* s : switches) {
            const char* channel = s ? s->Channel() : nullptr;
            // Equal lengths are required because strncasecmp stops after the name: "net" would
            // otherwise match "network".
            if (!channel || strlen(channel) != length || strncasecmp(channel, p, length) != 0) continue;
            s->Set(true);
            found = true;
        }
        if (found)
            ++matched;
        else
            tqLogWarn("Global", "No log channel %.*s to switch on", int(length < 64 ? length : 64), p);
        p = end;
    }
    return matched;
}

}  // namespace tavik
