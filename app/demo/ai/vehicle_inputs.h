#pragma once
// A recorded driver-input sample of a replayed lap: the part of a player's
// VehicleUserInput that a recording keeps, then the sample's time and lap.
// The first 100 bytes are what replay files store.
#include <cstddef>

#include "gameplay/user_input.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

struct VehicleInputs2 {
    // Ranges as recorded; 32-bit flags hold the pressed byte zero-extended,
    // 8-bit flags 0 or 1. Unnamed slots of VehicleUserInput keep its names.
    float accel = 0.0f;
    float brake = 0.0f;
    float slot2 = 0.0f;  // the clutch axis
    float hbrake = 0.0f;
    float steer = 0.0f;
    float steer_v = 0.0f;
    float aux_h = 0.0f;
    float aux_v = 0.0f;
    u32 reserved0 = 0;
    u32 boost = 0;
    u32 reset = 0;  // recorded, never played back
    u32 reserved1 = 0;
    u32 downforce = 0;
    u32 slot12 = 0;
    u32 toMenu = 0;
    u8 toggleCamera = 0;
    u8 reserved2[3] = {};
    float one = 1.0f;  // always 1, not played back
    u8 reserved3 = 0;
    u8 reverseCam = 0;
    u8 hmdReset = 0;
    u8 reserved4 = 0;
    s32 slot19 = 0;  // truncated toward zero
    s32 slot20 = 0;
    u32 slot21 = 0;
    u32 slot22 = 0;
    float time = 0.0f;     // race time, s
    float lapTime = 0.0f;  // time since the start of the sample's lap
    s32 lap = 0;
    // Filled when the replay is prepared for a track; not stored.
    float location = -1.0f;
    s32 replayIndex = 0;
    TVec3<float> position;
    float speed = 0.0f;

    // Overwrites the whole of out: every slot zero and unmapped, then the
    // recorded inputs but "reset". Returns out.
    VehicleUserInput& ToUserInput(VehicleUserInput& out) const;
};
static_assert(offsetof(VehicleInputs2, reserved0) == 32 && offsetof(VehicleInputs2, downforce) == 48 &&
              offsetof(VehicleInputs2, toggleCamera) == 60 && offsetof(VehicleInputs2, one) == 64 &&
              offsetof(VehicleInputs2, reverseCam) == 69 && offsetof(VehicleInputs2, slot19) == 72 &&
              offsetof(VehicleInputs2, slot22) == 84 && offsetof(VehicleInputs2, time) == 88 &&
              offsetof(VehicleInputs2, lap) == 96 && offsetof(VehicleInputs2, location) == 100);
static_assert(sizeof(VehicleInputs2) == 124);

}  // namespace tavik
