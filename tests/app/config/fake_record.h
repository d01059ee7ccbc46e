#pragma once
// A stand-in game record for the configuration's copy and move tests: its
// owner only ever holds the address.
#include "scene/game_record.h"

namespace tavik::test {

inline GameRecord* FakeRecord() {
    alignas(16) static unsigned char storage[64];
    return reinterpret_cast<GameRecord*>(storage);
}

}  // namespace tavik::test
