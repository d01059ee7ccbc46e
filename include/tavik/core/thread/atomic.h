#pragma once
// Guarded integers: every operation is sequentially consistent, so a load is a
// full fence too. Each operation checks the word's alignment first and goes
// on even when the check fails.
#include <atomic>

#include "tavik/core/assert.h"
#include "tavik/core/types.h"

namespace tavik {

// One processor pause between retries of a spin.
inline void CpuPause() { __builtin_ia32_pause(); }

class Atomic {
public:
    constexpr Atomic() = default;
    constexpr Atomic(int v) : value(v) {}
    Atomic(const Atomic&) = delete;
    Atomic& operator=(const Atomic&) = delete;

    operator int() const {
        CheckAligned("( (((ptrdiff_t)&i) & (4-1)) == 0 )");
        return value.load();
    }
    void operator=(int v) {
        CheckAligned();
        value.exchange(v);
    }
    int operator++() {
        CheckAligned();
        return value.fetch_add(1) + 1;
    }
    int operator--() {
        CheckAligned();
        return value.fetch_sub(1) - 1;
    }
    void operator+=(int n) {
        CheckAligned();
        value.fetch_add(n);
    }
    bool SetIfEqual(int v, int comparand) {
        CheckAligned();
        return value.compare_exchange_strong(comparand, v);
    }
    int Swap(int v) {
        CheckAligned();
        return value.exchange(v);
    }

    // Returns the value once it reads non-zero; a pool worker that helps the
    // pool runs jobs meanwhile.
    int WaitUntilSet(bool helpThePool) const;

    std::atomic<int> value{0};

private:
    void CheckAligned(const char* text = "( (((ptrdiff_t)&value) & (4-1)) == 0 )") const {
        tqAssertMsg((reinterpret_cast<uintptr_t>(&value) & 3) == 0, text);
    }
};

class Atomic64 {
public:
    constexpr Atomic64() = default;
    constexpr Atomic64(s64 v) : value(v) {}
    Atomic64(const Atomic64&) = delete;
    Atomic64& operator=(const Atomic64&) = delete;

    operator s64() const {
        CheckAligned("( (((ptrdiff_t)&i) & (8-1)) == 0 )");
        return value.load();
    }
    void operator=(s64 v) {
        CheckAligned();
        value.exchange(v);
    }
    void operator+=(s64 n) {
        CheckAligned();
        value.fetch_add(n);
    }
    void operator-=(s64 n) {
        CheckAligned();
        value.fetch_sub(n);
    }
    bool SetIfEqual(s64 v, s64 comparand) {
        CheckAligned();
        return value.compare_exchange_strong(comparand, v);
    }

    std::atomic<s64> value{0};

private:
    void CheckAligned(const char* text = "( (((ptrdiff_t)&value) & (8-1)) == 0 )") const {
        tqAssertMsg((reinterpret_cast<uintptr_t>(&value) & 7) == 0, text);
    }
};

}  // namespace tavik
