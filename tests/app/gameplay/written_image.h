#pragma once
// Images the replication tests write: the words cut to what was written,
// and the bits at any offset.
#include <vector>

#include "support/replication_records.h"
#include "tavik/core/replication/bitstream.h"

namespace tavik::test {

template <class F>
Image WrittenImage(F&& write, u32 capacityWords = 1u << 14) {
    Image image;
    image.words.assign(capacityWords, 0);
    BitStream<1> out(image.words.data(), u32(image.words.size()));
    write(out);
    image.bits = out.BitPosition();
    image.error = out.error;
    image.words.resize((image.bits + 63) / 64);
    return image;
}

inline BitStream<0> ImageReader(const Image& image) {
    return BitStream<0>(image.words.data(), u32(image.words.size()));
}

inline u64 ImageBitsAt(const Image& image, u64 offset, u32 n) {
    BitStream<0> s = ImageReader(image);
    for (; offset >= 32; offset -= 32) s.ReadBits(32);
    s.ReadBits(u32(offset));
    return s.ReadBits(n);
}

}  // namespace tavik::test
