#pragma once
// Per-thread random numbers: each thread has its own generator, seeded from
// the system's random device on first use, so no lock is needed.
#include <random>

#include "tavik/core/types.h"

namespace tavik {

std::mt19937& GetThreadRandom();

// The next output / (2^32 - 1): both 0 and 1 can occur.
double RandomUnit();
double RandomUnit(std::mt19937& generator);
// a + the nearest integer to unit * (b - a): the ends are half as likely as
// the values between them.
int RandomInt(int a, int b);
float RandomFloat(float min, float max);
float RandomFloat(std::mt19937& generator, float min, float max);

// The C runtime's 32-bit linear congruential generator with its 15-bit
// output, written out so sequences do not depend on the C library at hand
// (glibc's rand gives 31 bits).
class LcgRandom {
public:
    static constexpr s32 kMax = 0x7FFF;
    explicit constexpr LcgRandom(u32 seed) : m_state(seed) {}
    constexpr s32 Next() {
        m_state = Step(m_state);
        return Output(m_state);
    }
    static constexpr u32 Step(u32 state) { return state * 214013u + 2531011u; }
    static constexpr s32 Output(u32 state) { return static_cast<s32>((state >> 16) & 0x7FFFu); }

private:
    u32 m_state;
};

// One process-wide generator of that kind, shared by every thread: callers
// that the runtime's srand/rand would serve. The state starts at 1.
void SeedRand(u32 seed);
// 0..32767.
s32 Rand();

}  // namespace tavik
