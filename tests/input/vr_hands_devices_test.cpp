// VR hand controllers: the runtime's shared record, the poll, the pose axes.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "support/harness.h"
#include "tavik/input/vr_hands_devices.h"

namespace tavik {
namespace {

// A pose with the given roll (rotation about z) and translation.
struct Pose {
    float m[16];
    Pose(float x, float y, float z, float roll = 0) : m{} {
        const float c = std::cos(roll), s = std::sin(roll);
        m[0] = c, m[1] = s, m[4] = -s, m[5] = c, m[10] = 1, m[15] = 1;
        m[12] = x, m[13] = y, m[14] = z;
    }
};

VrHandsFrame Frame(s32 model, const float* left = nullptr, const float* right = nullptr) {
    VrHandsFrame f;
    f.model = model;
    f.modelName = "Vive";
    f.leftPose = left;
    f.rightPose = right;
    return f;
}

class VrHandsTest : public ::testing::Test {
protected:
    VrHandsShared shared;
    VrHandsDevicesImpl set{shared};
};

TEST_F(VrHandsTest, ListedOnlyAfterTheRuntimesFirstWrite) {
    set.Poll();
    EXPECT_FALSE(set.IsValid(0));
    {
        test::ExpectAssertions expect;
        const VrHandsState& none = set.GetState(0);
        EXPECT_TRUE(expect.Saw("index < GameInputDevices::MAX_VRHANDS && m_valid[index]"));
        EXPECT_EQ(none.model, 0);
        EXPECT_EQ(none.axes[0], 0.0f);
        set.GetState(7);
    }
    VrHandsFrame frame = Frame(VrHandsState::kVive);
    frame.axes[3] = 0.5f;
    shared.Write(frame);
    set.Poll();
    ASSERT_TRUE(set.IsValid(0));
    EXPECT_FALSE(set.IsValid(1)) << "slot 1 is never filled";
    EXPECT_EQ(set.GetState(0).axes[3], 0.5f);
    EXPECT_STREQ(set.GetState(0).modelName, "Vive");

    // A runtime's controller name longer than the record holds is cut.
    frame.model = VrHandsState::kGeneric;
    frame.modelName = "Some Very Long Controller Name From A Runtime";
    shared.Write(frame);
    set.Poll();
    EXPECT_STREQ(set.GetState(0).modelName, "Some Very Long Controller Name ");
}

TEST_F(VrHandsTest, EdgesBetweenTwoPollsArriveTogetherOnce) {
    VrHandsFrame press = Frame(VrHandsState::kOculus);
    press.held.Set(5);
    press.pressed.Set(5);
    shared.Write(press);
    VrHandsFrame release = Frame(VrHandsState::kOculus);
    release.released.Set(5);
    shared.Write(release);
    set.Poll();
    const VrHandsState& s = set.GetState(0);
    EXPECT_TRUE(s.pressed.Test(5));
    EXPECT_TRUE(s.released.Test(5));
    EXPECT_FALSE(s.held.Test(5));
    set.Poll();
    EXPECT_FALSE(set.GetState(0).pressed.Test(5)) << "the poll took the edges";
    EXPECT_FALSE(set.GetState(0).released.Test(5));
}

TEST_F(VrHandsTest, TwoHandSteering) {
    const float quarter = float(M_PI / 2);
    const float roll = float(1 / M_PI);  // a roll of 0.5 rad in quarter turns
    const struct {
        Pose left, right;
        float steering;
    } cases[] = {
        {{1, 0, 0}, {0, 0, 0}, 0.0f},                     // level, dx = 1
        {{1, 1, 0}, {0, 0, 0}, 0.25f},                    // the line tilts 45 degrees
        {{-1, 0, 0}, {0, 0, 0}, 1.0f},                    // level, pointing the other way
        {{0, 1, 0}, {0, 0, 0}, 0.0f},                     // one above the other: no tilt rather than 0/0
        {{1, 0, 0, 0.5f}, {0, 0, 0, 0.5f}, roll},         // the mean roll
        {{1, 1, 0, quarter}, {0, 0, 0, quarter}, 1.25f},  // the tilt adds to the clamped mean roll
    };
    for (const auto& c : cases) {
        shared.Write(Frame(VrHandsState::kVive, c.left.m, c.right.m));
        set.Poll();
        const float axis = set.GetState(0).axes[VrHandsState::kSteering];
        EXPECT_TRUE(std::isfinite(axis));
        EXPECT_NEAR(axis, c.steering, 1e-5f) << c.left.m[12] << "," << c.left.m[13];
    }
}

TEST_F(VrHandsTest, OneHandSteersWithHalfItsRoll) {
    const Pose left(0, 0, 0, 0.5f);
    shared.Write(Frame(VrHandsState::kVive, left.m, nullptr));
    set.Poll();
    const VrHandsState& s = set.GetState(0);
    EXPECT_TRUE(s.leftPresent);
    EXPECT_FALSE(s.rightPresent);
    EXPECT_NEAR(s.axes[VrHandsState::kLeftYaw + 2], 1 / M_PI, 1e-5f);
    EXPECT_EQ(s.axes[VrHandsState::kRightYaw + 2], 0.0f);
    EXPECT_NEAR(s.axes[VrHandsState::kSteering], 0.5 / M_PI, 1e-5f);
    EXPECT_EQ(s.leftPose[12], 0.0f);
}

TEST(ComputeHandPoseAngles, StaysFiniteAtTheEdges) {
    const struct {
        float m1, m4, m6, m8, m9, m10;
        float yaw, pitch, roll;
    } cases[] = {
        {0, 0, 0, 0, 0, 1, 0, 0, 0},            // identity
        {0, 0, 0, 0, 1.0000001f, 0, 0, -1, 0},  // rounding just past 1: clamped
        {1.0000001f, 0, 0, 0, 0, 1, 0, 0, 1},   // the same for the roll
        {0, 0, 0, 0, 0, 0, 0, 0, 0},            // f = e = 0: yaw 0
        {0, 0, 0, 1, 0, 0, -1, 0, 0},           // facing sideways
    };
    for (const auto& c : cases) {
        float m[16] = {};
        m[1] = c.m1, m[4] = c.m4, m[6] = c.m6, m[8] = c.m8, m[9] = c.m9, m[10] = c.m10;
        float yaw = 9, pitch = 9, roll = 9;
        ComputeHandPoseAngles(m, &yaw, &pitch, &roll);
        EXPECT_NEAR(yaw, c.yaw, 1e-5f);
        EXPECT_NEAR(pitch, c.pitch, 1e-5f);
        EXPECT_NEAR(roll, c.roll, 1e-5f);
    }
}

TEST(VrHandsStateClearButton, TouchpadDirectionsConsumeTheirClick) {
    const struct {
        s32 model;
        u32 button;
        int alsoCleared;  // -1 none
    } cases[] = {
        {VrHandsState::kVive, 18, 0},       {VrHandsState::kVive, 21, 1},       {VrHandsState::kVive, 26, -1},
        {VrHandsState::kWindowsMr, 15, 10}, {VrHandsState::kWindowsMr, 23, 11}, {VrHandsState::kWindowsMr, 13, -1},
        {VrHandsState::kOculus, 18, -1},    {VrHandsState::kVive, 256, -1},
    };
    for (const auto& c : cases) {
        VrHandsState s{};
        s.model = c.model;
        for (auto* bits : {&s.held, &s.pressed, &s.released})
            for (u64& w : bits->words) w = ~u64(0);
        s.ClearButton(c.button);
        for (auto* bits : {&s.held, &s.pressed, &s.released}) {
            for (u32 b = 0; b < VrHandsState::MAX_BUTTONS; ++b) {
                const bool cleared = b == c.button || int(b) == c.alsoCleared;
                EXPECT_EQ(bits->Test(b), !cleared) << "model " << c.model << " button " << c.button << " bit " << b;
            }
        }
    }
}

TEST_F(VrHandsTest, SmoothingOverThePreviousAxes) {
    VrHandsFrame frame = Frame(VrHandsState::kVive);
    frame.axes[0] = 0.2f;
    shared.Write(frame);
    frame.axes[0] = 1.0f;
    shared.Write(frame);  // previous 0.2
    set.Poll();
    const struct {
        float x, smoothed;
    } cases[] = {{1, 0.6f}, {2, 0.8f}, {0, 1.0f} /* factor 1 keeps previous: the axis instead */, {-5, 1.0f}};
    for (const auto& c : cases) {
        SmoothVrHandsAxes(set, c.x);
        EXPECT_NEAR(set.GetState(0).smoothed[0], c.smoothed, 1e-6f) << c.x;
    }
}

TEST_F(VrHandsTest, HapticPulsesAreTakenOnce) {
    set.SetHapticPulses(300, 40);
    u16 left = 0, right = 0;
    shared.TakeHapticPulses(&left, &right);
    EXPECT_EQ(left, 300);
    EXPECT_EQ(right, 40);
    shared.TakeHapticPulses(&left, &right);
    EXPECT_EQ(left + right, 0);
}

TEST(VrHandsDevices, HoldTheHandTrackingKitWhileTheyLive) {
    const int before = GlobalInitializer<SixenseDevices>::count;
    {
        VrHandsShared shared;
        VrHandsDevicesImpl a(shared), b(shared);
        EXPECT_EQ(GlobalInitializer<SixenseDevices>::count, before + 2);
    }
    EXPECT_EQ(GlobalInitializer<SixenseDevices>::count, before);
    EXPECT_EQ(&VrHandsShared::Get(), &VrHandsShared::Get());
}

// The runtime writes on its own task while the input devices poll: no edge is lost.
TEST(VrHandsDevices, EdgesWrittenDuringPollsAreAllSeen) {
    VrHandsShared shared;
    VrHandsDevicesImpl set(shared);
    std::thread runtime([&] {
        for (u32 b = 0; b < VrHandsState::MAX_BUTTONS; ++b) {
            VrHandsFrame f;
            f.pressed.Set(b);
            shared.Write(f);
        }
    });
    VrHandsState::Bits seen{};
    for (int i = 0; i < 100000 && shared.WriteCount() < VrHandsState::MAX_BUTTONS; ++i) {
        set.Poll();
        if (set.IsValid(0))
            for (u32 w = 0; w < 4; ++w) seen.words[w] |= set.GetState(0).pressed.words[w];
    }
    runtime.join();
    set.Poll();
    for (u32 w = 0; w < 4; ++w) seen.words[w] |= set.GetState(0).pressed.words[w];
    for (u64 w : seen.words) EXPECT_EQ(w, ~u64(0));
}

}  // namespace
}  // namespace tavik
