#pragma once
// Fuzz inputs through the developer web host's readers: the webby stand-in's
// request and frame-header parsers and the developer connection's refresh
// requests. Used by the libFuzzer targets and the corpus regression test.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a parsed request points outside its buffer or claims more bytes
// than it was given.
bool RunWebbyRequestInput(const u8* data, size_t size);
// The input as a stream of frame headers, each payload skipped; false when a
// parsed header breaks the protocol's limits.
bool RunWebbyFrameInput(const u8* data, size_t size);
// The input as one text message of the "devtool" endpoint; false when an
// accepted request left the connection in a wrong state.
bool RunRefreshFilesInput(const u8* data, size_t size);
// The only assertion a refresh request may rightly trip: a hash that is not
// its name's.
bool IsExpectedRefreshAssertion(const char* expression);

}  // namespace tavik::fuzz
