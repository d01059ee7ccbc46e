#pragma once
// Typed integer ids: one tag type per id kind keeps ids of different kinds
// apart. 0 is the invalid id; with Base 1 an id is a slot index plus 1.
#include "tavik/core/types.h"

namespace tavik {

template <class Int, class Tag, int Base = 0>
class PrimitiveWrap {
    static_assert(sizeof(Int) == 2 || sizeof(Int) == 4, "ids are 16 or 32 bits");

public:
    using ValueType = Int;

    constexpr PrimitiveWrap() = default;
    constexpr explicit PrimitiveWrap(Int value) : m_value(value) {}

    static constexpr PrimitiveWrap FromIndex(u32 index) { return PrimitiveWrap(static_cast<Int>(index + Base)); }
    constexpr u32 Index() const { return static_cast<u32>(m_value) - Base; }

    constexpr Int Value() const { return m_value; }
    constexpr bool IsValid() const { return m_value != 0; }

    friend constexpr bool operator==(PrimitiveWrap a, PrimitiveWrap b) { return a.m_value == b.m_value; }
    friend constexpr bool operator<(PrimitiveWrap a, PrimitiveWrap b) { return a.m_value < b.m_value; }

private:
    Int m_value = 0;
};

}  // namespace tavik
