#pragma once
// One fuzz input as a whole replay file (either form) through the loader's
// checks and, when it is accepted, the readers; used by the libFuzzer target
// and by the corpus regression test.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the loader and the check disagree, a loaded count differs from
// the header, or a reader's answer breaks its contract (a wrapped time past
// the last lap start, the inputs changed when none was found).
bool RunReplayInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
