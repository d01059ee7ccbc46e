#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tavik/input/joystick_raw_state.h"

namespace tavik {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One slot of the shared copy, as any joystick-like set runs it.
struct CopyRig {
    CopyRig() {
        memset(static_cast<void*>(&raw), 0, sizeof raw);
        for (u32 h = 0; h < 4; ++h) raw.current.rgdwPOV[h] = raw.previous.rgdwPOV[h] = 0xFFFFFFFF;
        raw.name = "Wheel";
    }
    const JoystickState& Copy(float x = 0.0f) {
        CopyJoystickPublicState(JoystickCopySlots{1, &raw, &present, nullptr, nullptr, &settings, &state, &valid}, x);
        return state;
    }
    // The next poll: what was current becomes previous.
    void Poll() { raw.previous = raw.current; }

    JoystickRawState raw;
    u8 present = 1;
    JoystickSettings settings{};
    JoystickState state = JoystickState();
    u8 valid = 0;
};

TEST(JoystickCopy, HatsDecodeWithTheirRotation) {
    struct Case {
        const char* what;
        u32 raw;
        float rotation;
        u32 directions;
        float degrees;  // -1: centred
    } cases[] = {
        {"up", 0, 0, JoystickState::kHatUp, 0},
        {"diagonal up-right sets none", 4500, 0, 0, 45},
        {"right", 9000, 0, JoystickState::kHatRight, 90},
        {"down", 18000, 0, JoystickState::kHatDown, 180},
        {"left", 27000, 0, JoystickState::kHatLeft, 270},
        {"centred by its low word", 0x1234FFFF, 0, 0, -1},
        {"rotation 90 turns up to right", 0, 90, JoystickState::kHatRight, 90},
        {"rotation -90 turns up to left", 0, -90, JoystickState::kHatLeft, 270},
        {"rotation -450 is -90", 0, -450, JoystickState::kHatLeft, 270},
        {"rotation -90 of right is up", 9000, -90, JoystickState::kHatUp, 0},
        {"a NaN rotation is none", 9000, kNaN, JoystickState::kHatRight, 90},
        {"an infinite rotation is none", 9000, kInf, JoystickState::kHatRight, 90},
    };
    for (const Case& c : cases) {
        const JoystickState::Hat hat = DecodeJoystickHat(c.raw, c.rotation);
        EXPECT_EQ(hat.directions, c.directions) << c.what;
        if (c.degrees < 0) {
            EXPECT_EQ(hat.angle, -1.0f) << c.what;
            EXPECT_EQ(hat.sine, 0.0f) << c.what;
            EXPECT_EQ(hat.cosine, 0.0f) << c.what;
        } else {
            const double radians = c.degrees * 3.14159265358979323846 / 180.0;
            EXPECT_NEAR(hat.angle, radians, 1e-5) << c.what;
            EXPECT_NEAR(hat.sine, std::sin(radians), 1e-5) << c.what;
            EXPECT_NEAR(hat.cosine, std::cos(radians), 1e-5) << c.what;
        }
    }
}

TEST(JoystickCopy, DeadZonesAreClampedAndScaleTheRest) {
    struct Case {
        const char* what;
        s32 raw;
        float deadZone;
        bool invert;
        float expect;
    } cases[] = {
        {"inside 0.1", 3000, 0.1f, false, 0.0f},
        {"inside 0.1, negative", -3000, 0.1f, false, 0.0f},
        {"full with 0.1", 32767, 0.1f, false, 1.0f},
        {"full negative with 0.1", -32767, 0.1f, false, -1.0f},
        {"half past the rim", 3276 + (32767 - 3276) / 2, 0.1f, false, 0.5f},
        {"no dead zone", 16384, 0.0f, false, 16384.0f / 32767.0f},
        {"inverted", 32767, 0.0f, true, -1.0f},
        {"below the range clamps", -32768, 0.0f, false, -1.0f},
        // 1 would divide by zero: 0.999 leaves only the very end.
        {"dead zone 1, inside", 32000, 1.0f, false, 0.0f},
        {"dead zone 1, full", 32767, 1.0f, false, 1.0f},
        {"dead zone 5 is 0.999", 32767, 5.0f, false, 1.0f},
        {"a negative dead zone is none", 16384, -0.5f, false, 16384.0f / 32767.0f},
        {"a NaN dead zone is none", 16384, kNaN, false, 16384.0f / 32767.0f},
    };
    for (const Case& c : cases) {
        const float v = JoystickAxisValue(c.raw, c.deadZone, c.invert);
        EXPECT_TRUE(std::isfinite(v)) << c.what;
        EXPECT_NEAR(v, c.expect, 1e-4) << c.what;
    }
}

TEST(JoystickCopy, ButtonsHatsAndEdgesFillTheSets) {
    CopyRig rig;
    rig.settings.invertButtons[5] = 1;
    rig.settings.deadZones[0] = 0.1f;
    rig.raw.current.lX = 3000;
    rig.raw.current.rglSlider[1] = 32767;
    rig.raw.current.rgbButtons[2] = 0x80;
    rig.raw.current.rgdwPOV[1] = 9000;
    rig.raw.vendorId = 0x046D;
    rig.raw.productId = 0xC24F;
    rig.raw.caps.axisMask = 0x81;
    const JoystickState& s = rig.Copy();
    EXPECT_EQ(rig.valid, 1);
    EXPECT_EQ(s.axes[0], 0.0f);
    EXPECT_EQ(s.axes[7], 1.0f);
    EXPECT_STREQ(s.name, "Wheel");
    EXPECT_EQ(s.vendorId, 0x046Du);
    EXPECT_EQ(s.axisMask, 0x81);
    // An inverted button nobody presses reads held, and was pressed by the change.
    EXPECT_TRUE(s.held.Test(5));
    EXPECT_TRUE(s.held.Test(2));
    EXPECT_TRUE(s.pressed.Test(2));
    // Hat 1 right: bit 128 + 4 + 3.
    EXPECT_TRUE(s.held.Test(135));
    EXPECT_TRUE(s.pressed.Test(135));
    EXPECT_EQ(s.hatChanges[1].newDirections, u32(JoystickState::kHatRight));
    EXPECT_EQ(s.hats[0].angle, -1.0f);

    rig.Poll();
    rig.raw.current.rgbButtons[2] = 0;
    rig.raw.current.rgbButtons[5] = 1;
    rig.raw.current.rgdwPOV[1] = 0xFFFF;
    rig.Copy();
    EXPECT_FALSE(s.held.Test(2));
    EXPECT_TRUE(s.released.Test(2));
    EXPECT_FALSE(s.held.Test(5));
    EXPECT_TRUE(s.released.Test(5));
    EXPECT_FALSE(s.pressed.Test(135));
    EXPECT_TRUE(s.released.Test(135));
    EXPECT_EQ(s.hatChanges[1].newDirections, 0u);

    // An absent slot is invalid and its record untouched.
    rig.present = 0;
    rig.raw.current.lX = 32767;
    rig.Copy();
    EXPECT_EQ(rig.valid, 0);
    EXPECT_EQ(s.axes[0], 0.0f);
}

TEST(JoystickCopy, SmoothingBlendsOverItsOwnLastValue) {
    CopyRig rig;
    rig.raw.current.lY = 32767;
    EXPECT_EQ(rig.Copy(0.0f).smoothed[1], 0.0f);  // e = 1: the old value stays
    EXPECT_EQ(rig.Copy(1.0f).smoothed[1], 0.5f);
    EXPECT_EQ(rig.Copy(1.0f).smoothed[1], 0.75f);
    EXPECT_EQ(rig.state.previous[1], 1.0f);
    EXPECT_EQ(rig.Copy(kInf).smoothed[1], 1.0f);
}

}  // namespace
}  // namespace tavik
