#pragma once
// A result list of one tick: sized for the worst case in the tick's scope and
// filled from the front; an entry beyond the worst case is reported and
// dropped.
#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/assert.h"

namespace tavik {

template <class T>
struct TickList {
    TickList(Scope& scope, u32 worstCase) : data(scope.New<T[]>(worstCase)), capacity(worstCase) {}
    bool Push(const T& v) {
        if (!tqVerifyMsg(size < capacity, "numResults <= worstCase")) return false;
        data[size++] = v;
        return true;
    }
    bool Full() const { return size >= capacity; }
    ArrayView<const T> View() const { return ArrayView<const T>(data, size); }

    T* data;
    u32 capacity;
    u32 size = 0;
};

}  // namespace tavik
