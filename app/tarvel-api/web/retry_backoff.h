#pragma once
// Failures of one peer in a row and when it may be asked again: each failure
// doubles the wait, from its first step up to its cap, and a success resets
// it. Not locked: its owner guards it.
#include "tavik/core/types.h"

namespace tavik {

// A failed inventory read (or login) starts again no sooner than this back-off
// step, doubled by each failure up to its cap and reset by a success.
inline constexpr u32 kRetryFirstSeconds = 2;
inline constexpr u32 kRetryMaxSeconds = 64;
// A board's failed lookup, and the lookup endpoint after a failure, wait
// from this step, doubled up to the cap.
inline constexpr u32 kLookupRetryFirstSeconds = 1;
inline constexpr u32 kLookupRetryMaxSeconds = 64;

class RetryBackoff {
public:
    constexpr RetryBackoff(u32 firstSeconds = kRetryFirstSeconds, u32 maxSeconds = kRetryMaxSeconds)
        : m_first(firstSeconds), m_max(maxSeconds) {}

    // True once the back-off step since the last failure has passed.
    bool Due(u32 now) const { return now >= m_retryAt; }
    void Failed(u32 now) {
        m_step = m_step == 0 ? m_first : m_step * 2 > m_max ? m_max : m_step * 2;
        m_retryAt = now + m_step;
    }
    void Succeeded() { m_step = 0, m_retryAt = 0; }
    // Failures since the last success have made the peer wait.
    bool Failing() const { return m_step != 0; }

private:
    u32 m_first;
    u32 m_max;
    u32 m_step = 0;
    u32 m_retryAt = 0;
};

}  // namespace tavik
