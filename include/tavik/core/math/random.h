#pragma once
// Per-thread random numbers: each thread has its own generator, seeded from
// the system's random device on first use, so no lock is needed.
#include <random>

#include "tavik/core/types.h"

namespace tavik {

std::mt19937& GetThreadRandom();

// The next output / (2^32 - 1): both 0 and 1 can occur.
double RandomUnit();
// a + the nearest integer to unit * (b - a): the ends are half as likely as
// the values between them.
int RandomInt(int a, int b);
float RandomFloat(float min, float max);

}  // namespace tavik
