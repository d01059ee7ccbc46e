#pragma once
// One fuzz input through the network kit's stand-in, used by the libFuzzer
// target and by the corpus regression test. Byte 0 picks the way in:
//   0  datagrams (each a 2-byte length, then its bytes) to a started server
//      and, from its server's address, to a connected client;
//   1  packets past the cipher (each a 2-byte length, then its bytes) into a
//      packet endpoint and the message layer above it;
//   2  the rest as a connect token, a connection request and a sealed packet.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the kit breaks a rule of its own: a server over its slot
// count, a client that lost its connection to datagrams it should drop, a
// message of a type the factory does not make.
bool RunYojimboInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
