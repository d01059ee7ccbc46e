#pragma once
// The checks the physics configuration applies, for those who build from a
// configuration before it reaches a physics vehicle.
#include <cmath>

namespace tavik {

// A tuning value the physics takes: finite and above zero.
inline bool Positive(float v) { return std::isfinite(v) && v > 0.0f; }
// A ratio the physics takes: finite and not zero.
inline bool NonZero(float v) { return std::isfinite(v) && v != 0.0f; }

// The body mass a vehicle configuration accepts: requested when positive and
// finite, else previous when it is, else the built-in one (the refusal logged).
float AcceptedBodyMass(float requested, float previous);

}  // namespace tavik
