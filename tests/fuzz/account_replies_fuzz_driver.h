#pragma once
// One fuzz input as each of the platform web API's replies to the account,
// used by the libFuzzer target and by the corpus regression test: the node
// list, a board lookup, an upload's acceptance and both private session
// replies, the sealed secret opened with a fixed box key.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a reader breaks its rules: a lookup id that is not the reply's,
// an accepted upload without "ok", or an opened secret of the wrong size.
bool RunAccountRepliesInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
