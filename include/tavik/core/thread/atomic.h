#pragma once
// Guarded integers: every operation is sequentially consistent, so a load is a
// full fence too.
#include <atomic>

#include "tavik/core/types.h"

namespace tavik {

class Atomic {
public:
    constexpr Atomic() = default;
    constexpr Atomic(int v) : value(v) {}
    Atomic(const Atomic&) = delete;
    Atomic& operator=(const Atomic&) = delete;

    operator int() const { return value.load(); }
    void operator=(int v) { value.exchange(v); }
    int operator++() { return value.fetch_add(1) + 1; }
    int operator--() { return value.fetch_sub(1) - 1; }
    void operator+=(int n) { value.fetch_add(n); }
    bool SetIfEqual(int v, int comparand) { return value.compare_exchange_strong(comparand, v); }
    int Swap(int v) { return value.exchange(v); }

    std::atomic<int> value{0};
};

class Atomic64 {
public:
    constexpr Atomic64() = default;
    constexpr Atomic64(s64 v) : value(v) {}
    Atomic64(const Atomic64&) = delete;
    Atomic64& operator=(const Atomic64&) = delete;

    operator s64() const { return value.load(); }
    void operator=(s64 v) { value.exchange(v); }
    void operator+=(s64 n) { value.fetch_add(n); }
    void operator-=(s64 n) { value.fetch_sub(n); }
    bool SetIfEqual(s64 v, s64 comparand) { return value.compare_exchange_strong(comparand, v); }

    std::atomic<s64> value{0};
};

}  // namespace tavik
