#pragma once
// What a pipe's test client needs: a bounded wait and the 32-bit words of
// the acknowledgement.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tavik/core/types.h"

namespace tavik::test {

// Polls done every millisecond until it holds or ms pass; whether it held.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// v as four little-endian bytes.
inline std::string Le32(u32 v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

}  // namespace tavik::test
