// A recorded input sample expanded into a whole VehicleUserInput: the sample
// is built byte by byte at the offsets replay files use.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/vehicle_inputs.h"
#include "tavik/input/game_control_config.h"

namespace tavik {
namespace {

template <class T>
void Put(std::vector<u8>& bytes, size_t offset, T value) {
    memcpy(bytes.data() + offset, &value, sizeof(T));
}

TEST(VehicleInputsTest, ToUserInputOfAByteBuiltSample) {
    std::vector<u8> bytes(sizeof(VehicleInputs2), 0);
    const float ranges[8] = {0.9f, 0.1f, 0.2f, 0.6f, -0.75f, 0.3f, -0.4f, 0.5f};
    for (u32 i = 0; i < 8; ++i) Put(bytes, 4 * i, ranges[i]);
    Put<u32>(bytes, 32, 0xFFFFFFFFu);  // reserved: not read
    Put<u32>(bytes, 36, 1);           // boost
    Put<u32>(bytes, 40, 1);           // reset: never played back
    Put<u32>(bytes, 48, 0x102);       // downforce: the low byte only
    Put<u32>(bytes, 52, 3);           // the action after downforce
    Put<u32>(bytes, 56, 1);           // toMenu
    bytes[60] = 1;                    // toggleCamera
    Put<float>(bytes, 64, 1.0f);
    bytes[68] = 1;  // reserved: not read
    bytes[69] = 1;  // reverseCam
    bytes[70] = 1;  // hmdReset
    Put<s32>(bytes, 72, -3);
    Put<s32>(bytes, 76, 7);
    Put<u32>(bytes, 80, 1);
    Put<u32>(bytes, 84, 2);
    Put<float>(bytes, 88, 12.5f);  // time, lap time and lap: not read
    Put<s32>(bytes, 96, 2);
    VehicleInputs2 sample;
    memcpy(static_cast<void*>(&sample), bytes.data(), bytes.size());
    EXPECT_EQ(sample.time, 12.5f);
    EXPECT_EQ(sample.lap, 2);

    // Whatever the record held before, including a mapping and feedback.
    VehicleUserInput in;
    memset(static_cast<void*>(&in), 0xA5, sizeof(in));
    InputMapping mapping;
    in.steer.source = &mapping;
    EXPECT_EQ(&sample.ToUserInput(in), &in);

    const InputSlot* slots = &in.accel;
    const u32 kSlots = (sizeof(in) - sizeof(UserInputStructure)) / sizeof(InputSlot);
    ASSERT_EQ(kSlots, 41u);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(slots[i].value, ranges[i]) << i;
    EXPECT_EQ(in.boost.presses, 1);
    EXPECT_EQ(in.reset.presses, 0);
    EXPECT_EQ(in.downforce.presses, 2);
    EXPECT_EQ(in.slot12.presses, 3);
    EXPECT_EQ(in.toMenu.presses, 1);
    EXPECT_EQ(in.toggleCamera.presses, 1);
    EXPECT_EQ(in.reverseCam.presses, 1);
    EXPECT_EQ(in.hmdReset.presses, 1);
    EXPECT_EQ(in.slot19.value, -3.0f);
    EXPECT_EQ(in.slot20.value, 7.0f);
    EXPECT_EQ(in.slot21.presses, 1);
    EXPECT_EQ(in.slot22.presses, 2);

    // Everything else zero: no mapping, no feedback, the unrecorded inputs
    // (fusion, air mode, upgrades, gears and the other unnamed slots) clear.
    for (u32 i = 0; i < kSlots; ++i) {
        EXPECT_EQ(slots[i].source, nullptr) << i;
        EXPECT_EQ(slots[i].output, 0.0f) << i;
    }
    const InputSlot* unrecorded[] = {&in.fusion,   &in.slot13,   &in.airMode,  &in.slot23,   &in.upgrade1, &in.upgrade2,
                                     &in.upgrade3, &in.upgrade4, &in.slot28,   &in.slot29,   &in.gear_R,   &in.gear_N,
                                     &in.gear_1,   &in.gear_7,   &in.gear_up,  &in.gear_down};
    for (const InputSlot* s : unrecorded) EXPECT_EQ(s->value, 0.0f) << (s - slots);
    EXPECT_EQ(in.header.flags, 0u);
}

}  // namespace
}  // namespace tavik
