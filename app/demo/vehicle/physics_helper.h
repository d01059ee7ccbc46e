#pragma once
// Aerodynamic force requests from a vehicle body's motion: drag over a box's
// cross-sections and the lift and drag of a wing. Both only append records.
#include <vector>

#include "vehicle/vehicle_physics.h"

namespace tavik {

struct PhysicsHelper {
    // Drag of a box of full extents `size` centred at `centre` (relative to
    // the centre of mass), one coefficient per body axis.
    static void ApplyBoxDrag(const VehiclePhysicsResult& body, const float dragCoefficients[3],
                             const TVec4<float>& centre, const float size[3], std::vector<VehicleForce>* forces);
    // Lift and drag of a wing turned by `input` radians about its span.
    static void ApplyWing(const VehiclePhysicsResult& body, float liftCoefficient, float dragCoefficient, float input,
                          const TVec4<float>& position, float span, float chord, const TVec3<float>& normal,
                          const TVec3<float>& chordDirection, float normalSideFactor, float liftSpeedLimitKmh,
                          std::vector<VehicleForce>* forces, std::vector<VehicleWing>* wings);
};

}  // namespace tavik
