// The wheel-kit stand-ins: the DirectInput state record and the Fanatec SDK.
#include <gtest/gtest.h>

#include <cstddef>

#include "dinput/dinput.h"
#include "fanatec/fanatec.h"

namespace {

// Six 4-byte axes put the sliders at 24, two sliders put the POVs at 32 and four POVs put the
// buttons at 48. A member of the wrong width or in the wrong place stops the build.
static_assert(offsetof(DIJOYSTATE2, rglSlider) == 24);
static_assert(offsetof(DIJOYSTATE2, rgdwPOV) == 32);
static_assert(offsetof(DIJOYSTATE2, rgbButtons) == 48);
static_assert(offsetof(DIJOYSTATE2, rglFSlider) == 264);

// The shim's device list is shared by the whole process, so it is cleared before and after each
// test. Index 0 is a base with display and motors, index 1 pedals with no capabilities; a device a
// test adds gets index 2.
class FanatecShim : public ::testing::Test {
protected:
    FanatecShim() {
        fanatecshim::Reset();
        fanatecshim::AddDevice({L"ClubSport Wheel Base V2.5", FS_DEVICE_TYPE_WHEELBASE,
                                FS_CAPABILITY_SEVEN_SEGMENT_DISPLAY | FS_CAPABILITY_RUMBLE_MOTORS});
        fanatecshim::AddDevice({L"ClubSport Pedals V3", FS_DEVICE_TYPE_PEDALS, 0, false});
    }
    ~FanatecShim() override { fanatecshim::Reset(); }
};

TEST_F(FanatecShim, DevicesComeFromTheTestHookOnly) {
    FSCmdDeviceInfo info{};
    ASSERT_NE(FSCmdGetDevice(0), nullptr);
    ASSERT_TRUE(FSCmdGetDevice(1)->GetDeviceInfo(&info));
    EXPECT_STREQ(info.name, L"ClubSport Pedals V3");
    EXPECT_EQ(info.deviceType, FS_DEVICE_TYPE_PEDALS);
    EXPECT_EQ(FSCmdGetDevice(2), nullptr);
    // Interfaces only where the capabilities offer them.
    EXPECT_EQ(FSCmdGetDevice(1)->QuerySevenSegmentDisplay(), nullptr);
    EXPECT_EQ(FSCmdGetDevice(1)->QueryRumbleMotors(), nullptr);
    EXPECT_EQ(FSCmdGetDevice(1)->QueryWheel(), nullptr);
    fanatecshim::Reset();
    EXPECT_EQ(FSCmdGetDevice(0), nullptr);
}

TEST_F(FanatecShim, InterfacesKeepWhatTheyWereAskedAndRefuseBadValues) {
    IFSCmdDevice* base = FSCmdGetDevice(0);
    fanatecshim::DeviceRecord& r = *fanatecshim::Device(0);
    IFSCmdLedSevenSegmentDisplayThreeDigits* display = base->QuerySevenSegmentDisplay();
    IFSCmdRumbleMotors* motors = base->QueryRumbleMotors();
    IFSCmdWheel* wheel = base->QueryWheel();
    ASSERT_TRUE(display && motors && wheel);
    // Each of the three queries took a reference, and the three Release calls below must bring the
    // count back to 0.
    EXPECT_EQ(r.references, 3);

    EXPECT_TRUE(display->DisplayNumber(87));
    EXPECT_STREQ(r.digits, "   ") << "shown on apply";
    EXPECT_TRUE(display->Update());
    EXPECT_STREQ(r.digits, " 87");
    EXPECT_FALSE(display->DisplayNumber(1000));
    EXPECT_FALSE(display->DisplayNumber(-1));
    EXPECT_FALSE(display->ClearDigit(3));
    // Digits count from the left, so clearing digit 2 turns " 87" into " 8 " at the next Update.
    EXPECT_TRUE(display->ClearDigit(2));
    display->Update();
    EXPECT_STREQ(r.digits, " 8 ");
    EXPECT_EQ(r.displayApplies, 2);

    EXPECT_TRUE(motors->SetMotor(0, 40));
    EXPECT_TRUE(motors->SetMotor(1, 100));
    EXPECT_FALSE(motors->SetMotor(2, 10));
    EXPECT_FALSE(motors->SetMotor(0, 101));
    motors->Update();
    EXPECT_EQ(r.motors[0], 40);
    EXPECT_EQ(r.motors[1], 100);

    EXPECT_TRUE(wheel->Prepare(0));
    EXPECT_TRUE(wheel->SetRotationRange(900));
    EXPECT_FALSE(wheel->SetRotationRange(0));
    EXPECT_EQ(r.prepareMode, 0);
    EXPECT_EQ(r.rotationRange, 900);
    // The refused range of 0 still counts as a call, but the range stays at 900.
    EXPECT_EQ(r.rotationCalls, 2);

    display->Release();
    motors->Release();
    wheel->Release();
    EXPECT_EQ(r.references, 0);
}

TEST_F(FanatecShim, ABaseMayRefuseTheRotationRange) {
    fanatecshim::AddDevice({L"Other base", FS_DEVICE_TYPE_WHEELBASE, 0, true});
    // This base has no capability flags and still offers a wheel, while the pedals, also without
    // flags, offer none: the device type decides.
    IFSCmdWheel* wheel = FSCmdGetDevice(2)->QueryWheel();
    ASSERT_NE(wheel, nullptr);
    EXPECT_FALSE(wheel->SetRotationRange(540));
    EXPECT_EQ(fanatecshim::Device(2)->rotationRange, 0);
    wheel->Release();
}

}  // namespace
