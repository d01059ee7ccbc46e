#pragma once
// Per-frame memory the frame hooks keep for the whole run, not per scene:
// the AI drivers' timers by input index. One process-wide instance; tests
// start from a fresh one.
#include "tavik/core/types.h"

namespace tavik {

class GameplayClocks {
public:
    // Input indices 0..kMaxInputs-1 have timers; others are skipped.
    static constexpr u32 kMaxInputs = 256;

    void Reset() { *this = GameplayClocks(); }

    float contactSteer[kMaxInputs] = {};  // s in contact while airborne
    float stuck[kMaxInputs] = {};         // s slow or wrong way
    float ability[kMaxInputs] = {};       // s since the race start, for the ability button cycle
};

extern constinit GameplayClocks g_gameplayClocks;

}  // namespace tavik
