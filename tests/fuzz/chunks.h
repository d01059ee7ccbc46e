#pragma once
// The sizes of the pieces a byte stream arrives in, drawn from a seed the
// fuzz input carries: mostly a few bytes, now and then a few thousand, so
// every boundary a reader keeps state across is crossed.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

class Chunks {
public:
    explicit Chunks(u32 seed) : m_state(seed * 2654435761u + 1u) {}
    // At least 1 and at most left (left > 0).
    size_t Next(size_t left) {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        const size_t size = 1 + (m_state & 0xFFFFFu) % (size_t(1) << (1 + (m_state >> 28) % 13));
        return size < left ? size : left;
    }
    // Another draw, for what a driver varies between pieces.
    u32 Draw() {
        Next(1);
        return m_state;
    }

private:
    u32 m_state;
};

}  // namespace tavik::fuzz
