// The neutral controller feedback: frame memory is reused, so nothing of an
// earlier frame may reach the devices.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "game/controller_feedback.h"

namespace tavik::test {
namespace {

// Builds a ControllerFeedback over memory filled with 0xAB and checks that its members read as
// their neutral defaults.
TEST(ControllerFeedback, DefaultOverStaleMemoryIsNeutral) {
    auto memory = std::make_unique<unsigned char[]>(sizeof(ControllerFeedback));
    memset(memory.get(), 0xAB, sizeof(ControllerFeedback));
    // A member left out of the initialisation would still read 0xAB here.
    auto* feedback = new (memory.get()) ControllerFeedback();
    for (u32 i = 0; i < ControllerFeedback::kEntries; ++i) ASSERT_EQ(feedback->entries[i], 0u) << i;
    EXPECT_FALSE(feedback->flag);
    EXPECT_EQ(feedback->value, 0u);
    EXPECT_EQ(feedback->inputs.Get(), nullptr);
    // The last entry is checked, to show that the defaults reach the end of the array.
    const VehicleFeedbackEffects& e = feedback->effects[ControllerFeedback::kEntries - 1];
    EXPECT_EQ(e.active, 0);
    EXPECT_EQ(e.rangeLow, 1000.0f);
    EXPECT_EQ(e.rangeHigh, 10000.0f);
    EXPECT_EQ(e.angle, 180.0f);
    EXPECT_EQ(e.scale, 1.0f);
    EXPECT_EQ(e.words0[8], 0u);
    EXPECT_EQ(e.words3[10], 0u);
    EXPECT_EQ(e.tuning.algorithm, 1);
    EXPECT_EQ(e.tuning.vibrationEffect, 0.71f);
    EXPECT_EQ(e.tuning.advanced_gamma, 0.5f);
    // The unique_ptr frees raw bytes and runs no destructor, so an object made by placement new is
    // destroyed by hand.
    feedback->~ControllerFeedback();
}

}  // namespace
}  // namespace tavik::test
