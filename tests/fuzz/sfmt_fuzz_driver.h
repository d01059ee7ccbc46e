#pragma once
// One fuzz input through the stream-format pool and the bytecode container
// over the Direct3D 11 stand-in, used by the libFuzzer target and by the
// corpus regression test. The input is a u32 (little-endian) size of blob 0,
// then blob 0, then blob 1; the whole input is also read as a container.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when something accepted behaves unlike what it describes: a
// container that does not survive being written again, a pack whose ids
// do not lead back to its formats, or layouts left alive after Release.
bool RunStreamFormatInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
