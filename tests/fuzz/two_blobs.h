#pragma once
// Fuzz inputs of two-blob formats: a u32 (little-endian) size of blob 0,
// then blob 0, then blob 1; each blob in its own block, as the loader gives
// them.
#include <cstring>
#include <vector>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the input is too short for its own size word.
inline bool SplitTwoBlobs(const u8* data, size_t size, std::vector<u8>& blob0, std::vector<u8>& blob1) {
    if (size < 4) return false;
    u32 first;
    std::memcpy(&first, data, 4);
    if (first > size - 4) return false;
    blob0.assign(data + 4, data + 4 + first);
    blob1.assign(data + 4 + first, data + size);
    return true;
}

}  // namespace tavik::fuzz
