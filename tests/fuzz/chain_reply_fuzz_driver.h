#pragma once
// One fuzz input as a chain node's JSON-RPC reply, used by the libFuzzer
// target and by the corpus regression test: the reply is checked, then its
// result is read as an account and as a token.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the reading breaks its rules: a reply that is no object or has
// neither "error" nor "result" without the malformed code, an "error" that
// passes for success, or a token that raises the parse flag.
bool RunChainReplyInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
