#pragma once
// One fuzz input read both ways the platform library's caches read outside
// bytes: as the web API's "nft_data" reply and as the content of a cache
// file. Used by the libFuzzer target and by the corpus regression test.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// Picks the temporary file each input is written to, once per process; the
// file is removed after every input.
void PrepareTarvelCacheInput();
// False when a reading breaks its rules: an entry whose id is not the exact
// decimal of a 32-byte id, more entries than members, or a file text that is
// not the bytes up to the first NUL.
bool RunTarvelCacheInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
