// The tyre's own arc tangent against the C library's atanf on every float,
// one at a time and four at a time, in the default floating-point mode and in
// the game's (flush-to-zero, denormals-are-zero): a single differing bit
// would change races run with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "support/harness.h"
#include "vehicle/model/tyre_atan.h"

namespace tavik {
namespace {

// The sanitized builds run about 50 times slower: they check every 61st bit
// pattern (61 is odd, so the sample spreads over every exponent and low
// mantissa bit), which keeps the test to seconds there too.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr u64 kStride = 61;
#else
constexpr u64 kStride = 1;
#endif
constexpr u64 kPatterns = ((u64(1) << 32) + kStride - 1) / kStride;
constexpr u32 kBlock = 1024;

bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

struct Sweep {
    u64 mismatches = 0;
    u32 firstBits = 0;
    float expected = 0, scalar = 0, vector = 0;
};

// Blocks of the sample, taken in turn by the workers.
Sweep SweepBlocks(u32 worker, u32 workers, bool gameMode) {
    if (gameMode) test::SetGameFloatingPointMode();
    Sweep sweep;
    float in[kBlock], scalar[kBlock], vector[kBlock];
    for (u64 first = u64(worker) * kBlock; first < kPatterns; first += u64(workers) * kBlock) {
        const u32 n = u32(std::min<u64>(kBlock, kPatterns - first));
        for (u32 i = 0; i < n; ++i) {
            const u32 bits = u32((first + i) * kStride);
            std::memcpy(&in[i], &bits, sizeof bits);
        }
        for (u32 i = n; i < kBlock; ++i) in[i] = 0.0f;
        for (u32 i = 0; i < kBlock; i += 4) TyreAtan4(in + i, vector + i);
        for (u32 i = 0; i < n; ++i) scalar[i] = TyreAtan(in[i]);
        for (u32 i = 0; i < n; ++i) {
            const float expected = std::atan(in[i]);
            if (Same(expected, scalar[i]) && Same(expected, vector[i])) continue;
            if (sweep.mismatches++ == 0) {
                std::memcpy(&sweep.firstBits, &in[i], sizeof sweep.firstBits);
                sweep.expected = expected;
                sweep.scalar = scalar[i];
                sweep.vector = vector[i];
            }
        }
    }
    return sweep;
}

TEST(TyreAtan, EqualsTheLibraryOnEveryFloatInBothModes) {
    // A sweep of independent blocks: as many workers as the machine has.
    const u32 workers = std::clamp(std::thread::hardware_concurrency(), 2u, 16u);
    for (const bool gameMode : {false, true}) {
        std::vector<Sweep> sweeps(workers);
        std::vector<std::thread> threads;
        for (u32 w = 0; w < workers; ++w)
            threads.emplace_back([&, w] { sweeps[w] = SweepBlocks(w, workers, gameMode); });
        for (std::thread& t : threads) t.join();
        u64 mismatches = 0;
        for (const Sweep& s : sweeps) {
            mismatches += s.mismatches;
            if (s.mismatches != 0)
                ADD_FAILURE() << (gameMode ? "game mode" : "default mode") << ": atan of bits " << std::hex
                              << s.firstBits << std::hexfloat << " is " << s.expected << ", one at a time " << s.scalar
                              << ", four at a time " << s.vector;
        }
        EXPECT_EQ(mismatches, 0u) << (gameMode ? "game mode" : "default mode");
    }
}

}  // namespace
}  // namespace tavik
