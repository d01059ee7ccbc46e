#pragma once
// One fuzz input as each outside text Embed mode reads, used by the libFuzzer
// target and by the corpus regression test: the login reply, the inventory
// and item-metadata documents and a board's entries reply.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the entries handed to the game break their own rules: a null
// list with a count, a text that is null, or a score or tag pointer that
// disagrees with its count.
bool RunEmbedRepliesInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
