#pragma once
// A pointer stored inside loaded blob data as a signed 32-bit offset from the
// offset field itself, so the data is valid wherever it is loaded.
#include "tavik/core/assert.h"
#include "tavik/core/types.h"

namespace tavik {

template <class T>
struct ArrayOffset {
    s32 offset;

    // Null for an unset (zero) offset, which would otherwise point at itself.
    T* Ptr() {
        if (!tqVerifyMsg(offset, "offset")) return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<u8*>(&offset) + offset);
    }
    const T* Ptr() const { return const_cast<ArrayOffset*>(this)->Ptr(); }
};
static_assert(sizeof(ArrayOffset<int>) == 4);

}  // namespace tavik
