#pragma once
// The members already reported written out of their declared format: each is
// reported once per run, not once per image, so a value that stays out of
// range (a state written every frame) logs one line.
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"

namespace tavik {

class ReplicationWarnings {
public:
    static constexpr u32 kSlots = 256;
    // True the first time key (a member's own description) is seen since the
    // last Reset.
    bool First(const void* key);
    void Reset();

private:
    Atomic64 m_seen[kSlots];
};
extern ReplicationWarnings g_replicationWarnings;

}  // namespace tavik
