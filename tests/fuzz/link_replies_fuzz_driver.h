#pragma once
// One fuzz input as a message from the platform client's pipes, used by the
// libFuzzer target and by the corpus regression test: its first byte picks
// the reply it stands for (a boot reply, or a UI reply to the inventory, item
// RAM, storing RAM, the logged-in check or a board lookup), the rest is the
// message.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a reader breaks its rules: a boot reply taken against its
// length or terminator, a UI message read without its NUL, a refused reply
// that changed its record, or more records than the reply had members.
bool RunLinkRepliesInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
