#pragma once
// One fuzz input through the manifest readers, used by the libFuzzer target
// and by the corpus regression test. Byte 0 picks the form (bit 0 set: the
// archive); the rest is the file.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a reader accepted the file but then gave something outside it
// (a blob or pack file past the end, a name that is not the one asked for).
bool RunManifestInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
