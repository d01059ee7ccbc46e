#pragma once
// The checks the physics configuration applies, for those who build from a
// configuration before it reaches a physics vehicle.

namespace tavik {

// The body mass a vehicle configuration accepts: requested when positive and
// finite, else previous when it is, else the built-in one (the refusal logged).
float AcceptedBodyMass(float requested, float previous);

}  // namespace tavik
