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
// The input as the bytes a peer sends one connection of the web host's
// server, through a socket pair. Byte 0: bit 0 puts a WebSocket upgrade of
// "/ws" in front, bits 1-2 how far the clock moves between pieces (none,
// milliseconds, up to half a deadline, up to two); with byte 1 it seeds the
// sizes of the pieces. False when a callback saw a payload other than the
// one announced, the connection was not closed once its peer was gone, or
// (the clock standing still) the pieces made the server do anything other
// than the stream sent whole.
bool RunWebbyStreamInput(const u8* data, size_t size);
// The input as one text message of the "devtool" endpoint; false when an
// accepted request left the connection in a wrong state.
bool RunRefreshFilesInput(const u8* data, size_t size);
// The only assertion a refresh request may rightly trip: a hash that is not
// its name's.
bool IsExpectedRefreshAssertion(const char* expression);

}  // namespace tavik::fuzz
