/*
 * Provides two separate random sources: a Mersenne Twister per thread, created on first use, and
 * one linear congruential state shared between threads. SeedRand affects only the shared state
 * behind Rand.
 */
#include "tavik/core/math/random.h"

#include <cmath>
#include <new>

#include "tavik/core/heap.h"
#include "tavik/core/thread/atomic.h"

namespace tavik {

namespace {

// Frees the thread's generator when the thread ends.
struct ThreadRandom {
    std::mt19937* generator = nullptr;
    ~ThreadRandom() {
        if (!generator) return;
        // The generator was built with placement new, so its destructor has to be called by hand
        // before the block is freed.
        generator->~mersenne_twister_engine();
        AlignedFree(generator);
        generator = nullptr;
    }
};
thread_local ThreadRandom t_random;

Atomic g_randState{1};

}  // namespace

std::mt19937& GetThreadRandom() {
    ThreadRandom& r = t_random;
    if (!r.generator) {
        void* block = AlignedMalloc(sizeof(std::mt19937), alignof(std::mt19937), GlobalHeapTag());
        std::random_device device;
        r.generator = new (block) std::mt19937(device());
    }
    return *r.generator;
}

double RandomUnit() { return RandomUnit(GetThreadRandom()); }
// The divisor is the generator's largest output, so both 0 and 1 can come up.
double RandomUnit(std::mt19937& generator) { return static_cast<double>(generator()) / 4294967295.0; }

// Both ends are included, but each gets half a share: for 0 and 2, draws below 0.25 give 0, those
// up to 0.75 give 1 and the rest 2. The span is taken in double because b - a can overflow an int.
int RandomInt(int a, int b) {
    const double span = static_cast<double>(b) - static_cast<double>(a);
    return static_cast<int>(static_cast<double>(a) + std::round(RandomUnit() * span));
}

float RandomFloat(float min, float max) { return RandomFloat(GetThreadRandom(), min, max); }
float RandomFloat(std::mt19937& generator, float min, float max) {
    return min + static_cast<float>(RandomUnit(generator) * static_cast<double>(max - min));
}

void SeedRand(u32 seed) { g_randState = static_cast<int>(seed); }

s32 Rand() {
    // Compare-and-set so two threads never draw the same step.
    for (;;) {
        const int old = g_randState;
        const u32 next = LcgRandom::Step(static_cast<u32>(old));
        if (g_randState.SetIfEqual(static_cast<int>(next), old)) return LcgRandom::Output(next);
    }
}

}  // namespace tavik
