#include "ai/vehicle_inputs.h"

#include <cstring>

namespace tavik {

VehicleUserInput& VehicleInputs2::ToUserInput(VehicleUserInput& out) const {
    memset(static_cast<void*>(&out), 0, sizeof(out));
    out.accel.value = accel;
    out.brake.value = brake;
    out.slot2.value = slot2;
    out.hbrake.value = hbrake;
    out.steer.value = steer;
    out.steer_v.value = steer_v;
    out.aux_h.value = aux_h;
    out.aux_v.value = aux_v;
    // A 32-bit flag keeps the pressed byte in its low bits.
    out.boost.presses = u8(boost);
    out.downforce.presses = u8(downforce);
    out.slot12.presses = u8(slot12);
    out.toMenu.presses = u8(toMenu);
    out.toggleCamera.presses = toggleCamera;
    out.reverseCam.presses = reverseCam;
    out.hmdReset.presses = hmdReset;
    out.slot19.value = float(slot19);
    out.slot20.value = float(slot20);
    out.slot21.presses = u8(slot21);
    out.slot22.presses = u8(slot22);
    return out;
}

}  // namespace tavik
