#pragma once
// The reference record of the reflection layer: every routine that walks type
// records is checked against it, and its replicated image is a fixed format.
#include "tavik/core/bind.h"
#include "tavik/core/primitive_wrap.h"

namespace tavik {

struct tag_TestVehicleId;
using TestVehicleId = PrimitiveWrap<u32, tag_TestVehicleId>;

struct TestComponent {
    TestVehicleId vehicle;
    float energystore = 0;
    s32 gain = 0;
    float recentSectorGain = 0;
    bool kers = false;
    u8 pad[3] = {};
    float recentKersGain = 0;
    float maxEnergy = 0;
};
static_assert(sizeof(TestComponent) == 28);

}  // namespace tavik

// Stream order differs from memory order on purpose: the image follows the
// declaration, not the layout.
tqREFLECT(tavik::TestComponent, "struct tavik::TestComponent", tqFIELD(vehicle, bind::DataFormatIntRange(0, 65535, 16)),
          tqFIELD(energystore, bind::DataFormatFraction(0.0f, 4.0f, 9)),
          tqFIELD(maxEnergy, bind::DataFormatFraction(0.0f, 4.0f, 3)),
          tqFIELD(gain, bind::DataFormatIntRange(-1, 1, 32)),
          tqFIELD(recentSectorGain, bind::DataFormatFraction(0.0f, 1.0f, 7)),
          tqFIELD(recentKersGain, bind::DataFormatFraction(0.0f, 1.0f, 7)),
          tqFIELD(kers, bind::DataFormatIntRange(0, 1, 1)));
