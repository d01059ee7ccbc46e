#pragma once
// One fuzz input through the FMOD stand-in's bank reader: the bytes are a
// bank file in an in-memory file system, loaded through the file callbacks
// (blocking), its events instantiated and played over a few updates, then
// the system released. Used by the libFuzzer target and the corpus test.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the stand-in reports something its input cannot explain: a
// load that succeeded without a bank, a loaded event it cannot find again,
// memory left behind after release.
bool RunFmodBankInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
