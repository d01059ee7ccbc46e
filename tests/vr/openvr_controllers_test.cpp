// OpenVR's hand controllers into the hands record, scripted per family over
// the runtime stand-in: axes, buttons and their edges, poses and pulses.
#include <gtest/gtest.h>

#include <cstdio>

#include "vr/openvr_fixture.h"

namespace tavik {
namespace {

// The 1 is widened before the shift because button numbers reach 33 here, and shifting a 32-bit
// value that far is undefined.
u64 Bit(u32 b) { return u64(1) << b; }

// Both hands start as Vive controllers. A test changes the scripted devices, calls Attached(),
// runs Frame() and then looks at the record through Hands(). Model and maker are set before
// Attached(), while axes, buttons and roles may also change between frames.
class OpenVrControllers : public test::OpenVrHeadset {
protected:
    void SetUp() override {
        OpenVrHeadset::SetUp();
        TwoControllers();
        for (vr::TrackedDeviceIndex_t i : {kLeft, kRight}) {
            snprintf(m_runtime.devices[i].modelNumber, sizeof(m_runtime.devices[i].modelNumber), "Vive Controller MV");
            snprintf(m_runtime.devices[i].manufacturer, sizeof(m_runtime.devices[i].manufacturer), "HTC");
        }
    }
    // 0 is the left hand and any other value the right.
    VrStandInDevice& Device(u32 k) { return m_runtime.devices[k ? kRight : kLeft]; }
    // The numbers come out in ascending order, so the expected lists in the tests have to be
    // sorted.
    static std::vector<u32> SetBits(const VrHandsState::Bits& bits) {
        std::vector<u32> out;
        for (u32 b = 0; b < VrHandsState::MAX_BUTTONS; ++b)
            if (bits.Test(b)) out.push_back(b);
        return out;
    }
};

TEST_F(OpenVrControllers, EachFamilyFillsItsAxesAndButtons) {
    struct Hand {
        u64 pressed, touched;
        float axes[5][2];
    };
    const struct {
        const char* name;
        const char* number;
        const char* maker;
        Hand hands[2];
        // Zero for the Vive and Touch cases, whose axes have fixed places. In the Windows MR case
        // the fourth axis has type 0, so its value of 9 appears nowhere in the result.
        s32 axisTypes[5];
        // Used by the last case, where unsupported buttons are dropped: the left touch of 5 and
        // the right press of 33 leave no bit.
        u64 supported;
        s32 model;
        const char* modelName;
        // In the last case the sets are stacked 64 apart: left pressed, left touched, right
        // pressed, right touched. Left touch 32 becomes 64 + 32 = 96, right press 1 becomes 129
        // and right touch 1 becomes 193.
        std::vector<u32> bits;
        // Triggers go from 0..1 to -1..1, so 0.25 becomes -0.5. Windows MR takes five values per
        // hand, stick, trigger and pad, so the right hand starts at index 5.
        std::vector<float> axes;
    } cases[] = {
        {"Vive",
         "Vive Controller MV",
         "HTC",
         {{Bit(32) | Bit(1) | Bit(0), Bit(32), {{0.1f, 0.9f}, {1.0f, 0}}},
          {Bit(2) | Bit(33), Bit(33), {{-0.9f, 0.1f}, {0.25f, 0}}}},
         {},
         0,
         VrHandsState::kVive,
         "Vive",
         {0, 2, 4, 7, 8, 11, 13, 14, 16},
         {0.1f, 0.9f, -0.9f, 0.1f, 1.0f, -0.5f}},
        {"Oculus Touch",
         "Oculus Rift CV1",
         "Oculus",
         {{Bit(7), Bit(7), {{0.8f, 0}, {0, 0}, {0.95f, 0}}}, {Bit(1) | Bit(33), Bit(33), {{0, -0.8f}, {0.5f, 0}}}},
         {},
         0,
         VrHandsState::kOculus,
         "Oculus",
         {5, 6, 10, 13, 15, 18, 20, 21, 23, 27, 30},
         {0.8f, 0, 0, -0.8f, -1.0f, 0, 0.9f, -1.0f}},
        {"Windows MR, axes by type, left first",
         "WindowsMR: 0x045E",
         "Microsoft",
         {{Bit(32), Bit(33), {{0, 0.9f}, {0.5f, 0}, {0.3f, 0.4f}, {9, 9}}},
          {Bit(33) | Bit(2) | Bit(1) | Bit(32), Bit(32), {{0, 0}, {1.0f, 0}, {0.1f, 0.2f}}}},
         {vr::k_eControllerAxis_Joystick, vr::k_eControllerAxis_Trigger, vr::k_eControllerAxis_TrackPad, 0, 0},
         0,
         VrHandsState::kWindowsMr,
         "WindowsMr",
         {0, 3, 5, 7, 10, 11, 13, 14, 23},
         {0, 0.9f, 0, 0.3f, 0.4f, 0, 0, 1.0f, 0.1f, 0.2f}},
        {"a Vive model number made by another falls to the others",
         "Vive Controller MV",
         "Valve",
         {{Bit(1) | Bit(32), Bit(32) | Bit(5), {{0.5f, 0.25f}, {0.75f, 0}}}, {Bit(1) | Bit(33), Bit(1), {}}},
         {vr::k_eControllerAxis_TrackPad, vr::k_eControllerAxis_Trigger, 0, 0, 0},
         Bit(1) | Bit(32),
         VrHandsState::kGeneric,
         "Vive Controller MV",
         {1, 32, 96, 129, 193},
         {0.5f, 0.25f, 0.5f, 0, 0, -1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (u32 k = 0; k < 2; ++k) {
            VrStandInDevice& d = Device(k);
            snprintf(d.modelNumber, sizeof(d.modelNumber), "%s", c.number);
            snprintf(d.manufacturer, sizeof(d.manufacturer), "%s", c.maker);
            // Clears what the case before left in the device, such as its packet of axes and
            // buttons.
            d.state = {};
            d.state.ulButtonPressed = c.hands[k].pressed;
            d.state.ulButtonTouched = c.hands[k].touched;
            for (u32 a = 0; a < 5; ++a) d.state.rAxis[a] = {c.hands[k].axes[a][0], c.hands[k].axes[a][1]};
            memcpy(d.axisTypes, c.axisTypes, sizeof(d.axisTypes));
            d.supportedButtons = c.supported;
        }
        Attached();
        const u32 writes = m_hands.WriteCount();
        Frame();
        EXPECT_EQ(m_hands.WriteCount(), writes + 1);
        const VrHandsState s = Hands();
        EXPECT_EQ(s.model, c.model);
        EXPECT_STREQ(s.modelName, c.modelName);
        EXPECT_EQ(SetBits(s.held), c.bits);
        // Only the axes listed for the case are compared; those after the list are not checked.
        for (u32 a = 0; a < c.axes.size(); ++a) EXPECT_FLOAT_EQ(s.axes[a], c.axes[a]) << "axis " << a;
    }
}

TEST_F(OpenVrControllers, AnAbsentRightHandKeepsItsAxesAndReleasesItsButtons) {
    Device(0).state.rAxis[0] = {0.5f, 0};
    Device(1).state.rAxis[0] = {0.25f, -0.25f};
    // Button 2 of the right Vive controller is bit 7 of the record.
    Device(1).state.ulButtonPressed = Bit(2);
    Attached();
    Frame();
    VrHandsState s = Hands();
    EXPECT_TRUE(s.held.Test(7));
    EXPECT_TRUE(s.pressed.Test(7));
    EXPECT_TRUE(s.rightPresent);
    // The runtime's matrix mirrored in x and z: the translation too.
    EXPECT_FLOAT_EQ(s.leftPose[12], -1.0f);
    EXPECT_FLOAT_EQ(s.leftPose[13], 2.0f);
    EXPECT_FLOAT_EQ(s.leftPose[14], -3.0f);

    // Only the role is taken away; the device itself and its pressed button stay as they were.
    m_runtime.roles[vr::TrackedControllerRole_RightHand] = vr::k_unTrackedDeviceIndexInvalid;
    Device(0).state.rAxis[0] = {-0.5f, 0};
    const u32 writes = m_hands.WriteCount();
    Frame();
    s = Hands();
    EXPECT_EQ(m_hands.WriteCount(), writes + 1);
    EXPECT_FLOAT_EQ(s.axes[0], -0.5f) << "the left hand still updates";
    // The right hand's axes keep their last values, 0.25 and -0.25, although the record was
    // written again for the left hand.
    EXPECT_FLOAT_EQ(s.axes[2], 0.25f);
    EXPECT_FLOAT_EQ(s.axes[3], -0.25f);
    // The button is let go although the device still reports it down, so a controller that drops
    // out cannot leave it stuck.
    EXPECT_FALSE(s.held.Test(7));
    EXPECT_TRUE(s.released.Test(7));
    EXPECT_TRUE(s.leftPresent);
    EXPECT_FALSE(s.rightPresent);

    // With neither hand nothing is written.
    m_runtime.roles[vr::TrackedControllerRole_LeftHand] = vr::k_unTrackedDeviceIndexInvalid;
    // The count stays at the one write made since it was taken, so this frame added none.
    Frame();
    EXPECT_EQ(m_hands.WriteCount(), writes + 1);
}

TEST_F(OpenVrControllers, PulsesAreSentOnceToTheHandsPresent) {
    Attached();
    // A length of 0 asks for nothing, so the first frame pulses the left hand alone.
    m_hands.SetHapticPulses(300, 0);
    Frame();
    m_hands.SetHapticPulses(0, 700);
    // The right controller goes away before the frame that would send its 700, so that pulse is
    // lost.
    m_runtime.devices[kRight].connected = false;
    Frame();
    // A second frame without a new request shows that neither the 300 nor the 700 is sent later.
    Frame();
    const std::vector<VrStandInPulse> pulses = VR_StandIn_Pulses();
    // Three frames give one pulse. The assertion also guards the indexing below.
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_EQ(pulses[0].device, kLeft);
    EXPECT_EQ(pulses[0].axis, 0u);
    EXPECT_EQ(pulses[0].duration, 300);
}

TEST_F(OpenVrControllers, TouchPosesTiltForward) {
    for (u32 k = 0; k < 2; ++k) {
        snprintf(Device(k).modelNumber, sizeof(Device(k).modelNumber), "Oculus Rift CV1");
        snprintf(Device(k).manufacturer, sizeof(Device(k).manufacturer), "Oculus");
    }
    Attached();
    Frame();
    const VrHandsState s = Hands();
    // 0.62831855 radians is 36 degrees.
    const Mat4 r = Mat4RotationX(0.62831855f);
    // The tilt applies first: its rows are the pose's rotation rows.
    for (u32 i = 0; i < 3; ++i) {
        // leftPose is a flat 4x4 matrix stored by rows, so index 4 starts row 1 and index 8 starts
        // row 2.
        EXPECT_FLOAT_EQ(s.leftPose[4 + i], r.rows[1][i]);
        EXPECT_FLOAT_EQ(s.leftPose[8 + i], r.rows[2][i]);
    }
    // The tilt turns the controller about its own origin, so the position is the same as without
    // it.
    EXPECT_FLOAT_EQ(s.leftPose[12], -1.0f);
}

}  // namespace
}  // namespace tavik
