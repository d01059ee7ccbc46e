#pragma once
// Vehicle physics from the scripts: the helpers of the physics loading that
// tests check on their own, and the process-wide record of the tuning window.
#include "tavik/core/types.h"

namespace tavik {

class GameVehicle;
class Scope;

// "custom_" + the low 32 bits of the 64-bit FNV-1a of code as a signed
// number + its 32-bit FNV-1a, in scope. Null or empty code hashes nothing.
const char* CustomPhysicsName(Scope& scope, const char* code);

// The "VehicleTuning" window: no resizing and its own size, plus 0x200000
// in display mode 1.
int VehicleTuningWindowFlags(s32 displayMode);

// The ImGui frame the tuning window was last drawn in and its vehicle: one
// window per frame, for the first vehicle that asks.
struct VehicleTuning {
    s32 frame = -1;
    const GameVehicle* vehicle = nullptr;
};
VehicleTuning& GetVehicleTuning();

}  // namespace tavik
