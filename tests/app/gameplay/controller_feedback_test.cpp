// The neutral controller feedback: frame memory is reused, so nothing of an
// earlier frame may reach the devices.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "gameplay/controller_feedback.h"

namespace tavik::test {
namespace {

// Builds a ControllerFeedback by placement new over bytes filled with 0xAB and checks that its
// construction, and not the earlier content of the memory, decides what the fields hold. A checked
// field left unset would read back the fill pattern.
TEST(ControllerFeedback, DefaultOverStaleMemoryIsNeutral) {
    auto memory = std::make_unique<unsigned char[]>(sizeof(ControllerFeedback));
    memset(memory.get(), 0xAB, sizeof(ControllerFeedback));
    auto* feedback = new (memory.get()) ControllerFeedback();
    for (u32 i = 0; i < ControllerFeedback::kEntries; ++i) ASSERT_EQ(feedback->flags[i], 0u) << i;
    EXPECT_EQ(feedback->paused, 0);
    EXPECT_EQ(feedback->configName, nullptr);
    EXPECT_EQ(feedback->inputs.Get(), nullptr);
    const VehicleFeedbackEffects& e = feedback->effects[ControllerFeedback::kEntries - 1];
    EXPECT_EQ(e.active, 0);
    EXPECT_EQ(e.rpmFirstLed, 1000.0f);
    EXPECT_EQ(e.rpmRedLine, 10000.0f);
    EXPECT_EQ(e.maxWheelAngle, 180.0f);
    EXPECT_EQ(e.rpm, 0.0f);
    EXPECT_EQ(e.outputs.rumble, 0.0f);
    EXPECT_EQ(e.outputs.absSign, 1.0f);
    EXPECT_EQ(e.tuning.algorithm, 1);
    EXPECT_EQ(e.tuning.vibrationEffect, 0.71f);
    EXPECT_EQ(e.tuning.advanced_gamma, 0.5f);
    // Placement new leaves the destructor call to the test: the unique_ptr knows only an array of
    // bytes and frees just those.
    feedback->~ControllerFeedback();
}

}  // namespace
}  // namespace tavik::test
