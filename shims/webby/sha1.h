#pragma once
// SHA-1 (FIPS 180-4), for the WebSocket handshake only: RFC 6455 asks for it.
// Not for anything that needs a secure hash.
#include <cstddef>
#include <cstdint>

namespace webby {

void Sha1(const void* data, size_t size, uint8_t digest[20]);

}  // namespace webby
