#pragma once
// One fuzz input as a scene configuration image, as a client receives it
// from its server and playback reads it from a record file (little-endian
// words). Used by the libFuzzer target and by the corpus regression test.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when an image the reader accepted does not come out again bit for
// bit from the record's writer, or reads back into other counts.
bool RunSceneConfigInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
