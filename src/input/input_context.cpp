#include "tavik/input/input_context.h"

#include "tavik/core/assert_log.h"

namespace tavik {

namespace {
constinit ControlContextRegistry g_controlContexts;
}  // namespace

bool ControlContextRegistry::Add(const ControlContextInfo& info) {
    if (!tqVerifyMsgBreakLog(m_count < MAX_COUNT, "count < MAX_COUNT", "ControlContextRegistry::MAX_COUNT is too low"))
        return false;
    m_entries[m_count++] = info;
    return true;
}

ControlContextRegistry& ControlContextRegistry::Get() { return g_controlContexts; }

}  // namespace tavik
