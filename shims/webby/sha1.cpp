/*
 * Hashes a byte range in one call: Sha1 feeds the whole 64-byte blocks from the caller's memory to
 * Block, then a padded copy of the rest, while the five words of h carry the result from block to
 * block.
 */
#include "webby/sha1.h"

#include <cstring>

namespace webby {

namespace {

// n must be 1 to 31: a shift by 32 is undefined.
uint32_t Rotate(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void Block(uint32_t h[5], const uint8_t* p) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = Rotate(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotate(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

}  // namespace

void Sha1(const void* data, size_t size, uint8_t digest[20]) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const auto* p = static_cast<const uint8_t*>(data);
    size_t left = size;
    for (; left >= 64; left -= 64, p += 64) Block(h, p);
    // The tail, the 0x80 marker and the bit length, in one or two blocks.
    uint8_t tail[128] = {};
    memcpy(tail, p, left);
    tail[left] = 0x80;
    // The marker and the length take 9 bytes: 55 bytes left fill one block exactly, 56 need a
    // second.
    const size_t blocks = left + 9 > 64 ? 2 : 1;
    const uint64_t bits = uint64_t(size) * 8;
    // Big-endian, up to the last block's final byte: 3 bytes of input are 24 bits, so that byte is
    // 24 and the seven before it 0.
    for (int i = 0; i < 8; ++i) tail[blocks * 64 - 1 - i] = uint8_t(bits >> (8 * i));
    for (size_t i = 0; i < blocks; ++i) Block(h, tail + 64 * i);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
}

}  // namespace webby
