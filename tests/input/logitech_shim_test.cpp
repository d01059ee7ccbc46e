// The wheel-kit stand-in over the scripted input source: slots by hot-plug,
// the DirectInput record, effects as kernel effects, and the driver's files.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "logitech/logitech.h"
#include "support/fake_pads.h"
#include "support/harness.h"
#include "support/sysfs_folder.h"

namespace tavik {
namespace {

using LogitechControllerInput::ControllerInput;
using LogitechSteeringWheel::ControllerPropertiesData;
using LogitechSteeringWheel::Wheel;
namespace fs = std::filesystem;
using test::SysfsFolder;

constexpr float kShimNaN = std::numeric_limits<float>::quiet_NaN();

// Besides axes that start at 0 there is a signed one, ABS_Z, so the tests can see different ranges
// mapped to one scale. The caller's product id is what tells two sticks apart once they sit in
// slots.
InputDeviceCaps StickCaps(u16 product) {
    InputDeviceCaps c{};
    c.SetAbs(ABS_X, 0, 1023, 512);
    c.SetAbs(ABS_Z, -128, 127);
    c.SetAbs(ABS_THROTTLE, 0, 255);
    c.SetAbs(ABS_RUDDER, 0, 255);
    c.SetAbs(ABS_BRAKE, 0, 255);
    c.SetAbs(ABS_HAT0X, -1, 1);
    c.SetAbs(ABS_HAT0Y, -1, 1);
    c.SetKey(BTN_TRIGGER);
    c.SetKey(BTN_THUMB);
    c.SetKey(BTN_TRIGGER_HAPPY1);
    c.vendorId = 0x044F;
    c.productId = product;
    return c;
}

class LogitechShim : public ::testing::Test {
protected:
    LogitechShim() {
        source.SetSysfsRoot(sysfs.root.c_str());
        // The shim gets a bare pointer to the fixture's own source, set before the input exists so
        // that Init already works on the fake.
        logitech_shim::UseSource(&source);
        input = std::make_unique<ControllerInput>(&window);
        EXPECT_TRUE(input->Init());
        wheel = std::make_unique<Wheel>(input.get());
    }
    ~LogitechShim() override {
        // Torn down against the order of construction: the wheel was given a pointer to the input,
        // so it goes first, and the source is withdrawn after both are gone but while the member
        // still exists.
        wheel.reset();
        input.reset();
        logitech_shim::UseSource(nullptr);
    }
    // Runs both updates, the input first so that the slot is filled when the wheel looks. The
    // return value is the source's device handle, for looking up effects, files and gain; the
    // wheel's own calls take the slot number, which is 0 in these tests because no other device is
    // plugged.
    intptr_t PlugWheel() {
        const intptr_t h = source.Plug(test::LogitechWheelCaps(), "Logitech G27 Racing Wheel");
        input->Update();
        wheel->Update();
        return h;
    }
    const FakeInputSource::Effect* Find(intptr_t device, OsForceEffect::Type type, int nth = 0) {
        return test::FindEffect(source, device, type, nth);
    }
    // Sums the upload counters of all effect places on the device, so an unchanged total means
    // that no call in between sent an effect of any type.
    u32 Uploads(intptr_t device) {
        u32 n = 0;
        for (u32 i = 0; i < FakeInputSource::kMaxEffects; ++i) n += source.Effects(device)[i].uploads;
        return n;
    }

    int window = 0;
    SysfsFolder sysfs;
    FakeInputSource source;
    std::unique_ptr<ControllerInput> input;
    std::unique_ptr<Wheel> wheel;
};

TEST_F(LogitechShim, SlotsFillAndEmptyByHotPlugAtUpdate) {
    const intptr_t a = source.Plug(StickCaps(0x0402), "Stick A");
    const intptr_t pad = source.Plug(test::PadCaps(), "Pad");
    const intptr_t b = source.Plug(StickCaps(0x0404), "Stick B");
    EXPECT_FALSE(input->HasController(0));  // nothing before an Update
    input->Update();
    EXPECT_EQ(input->GetProductID(0), 0x0402u);
    EXPECT_EQ(input->GetProductID(1), 0x0404u);  // the pad is XInput's
    EXPECT_FALSE(input->HasController(2));
    EXPECT_STREQ(input->GetFriendlyProductName(1), "Stick B");

    source.Unplug(a);
    source.PollHotplug();
    // Gone from the OS, still in its slot until the next Update.
    EXPECT_TRUE(input->HasController(0));
    EXPECT_FALSE(input->IsConnected(0));
    input->Update();
    EXPECT_FALSE(input->HasController(0));
    EXPECT_EQ(input->GetStateDInput(0), nullptr);
    EXPECT_EQ(input->GetFriendlyProductName(0), nullptr);
    EXPECT_TRUE(input->IsConnected(1));

    // A newcomer takes the lowest free slot; the others stay where they are.
    source.Plug(StickCaps(0x0406), "Stick C");
    input->Update();
    EXPECT_EQ(input->GetProductID(0), 0x0406u);
    EXPECT_EQ(input->GetProductID(1), 0x0404u);
    (void)pad;
    (void)b;

    // Slot numbers outside the table get the answers of an empty slot: false, null or 0. The
    // wheel's calls are held to the same rule.
    for (int bad : {-1, 8, 100}) {
        EXPECT_FALSE(input->HasController(bad));
        EXPECT_EQ(input->GetStateDInput(bad), nullptr);
        EXPECT_EQ(input->GetVendorID(bad), 0u);
        EXPECT_FALSE(wheel->PlayConstantForce(bad, 10.0f));
        EXPECT_FALSE(wheel->SetGain(bad, 0.5f));
    }
}

TEST_F(LogitechShim, StatesMapToTheDirectInputRecord) {
    const intptr_t h = source.Plug(StickCaps(0x0402), "Stick");
    input->Update();
    LogitechControllerInput::ControllerCapabilities caps{};
    ASSERT_TRUE(input->GetCapabilities(0, &caps));
    // X, Z and two sliders (throttle, rudder); the brake is a fifth axis with no place.
    EXPECT_EQ(caps.axisMask, 0x1 | 0x4 | 0x40 | 0x80);
    EXPECT_EQ(caps.hatMask, 0x1);
    EXPECT_EQ(caps.buttonMask[0], 0x7u);
    const DIJOYSTATE2* s = input->GetStateDInput(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rgdwPOV[0], 0xFFFFFFFFu);
    EXPECT_EQ(s->rgdwPOV[1], 0xFFFFFFFFu);

    test::Send(source, h,
               {{EV_ABS, ABS_X, 1023},
                {EV_ABS, ABS_Z, -128},
                {EV_ABS, ABS_THROTTLE, 255},
                {EV_ABS, ABS_RUDDER, 0},
                {EV_ABS, ABS_BRAKE, 255},
                {EV_ABS, ABS_HAT0X, 1},
                {EV_ABS, ABS_HAT0Y, -1},
                {EV_KEY, BTN_THUMB, 1},
                {EV_KEY, BTN_TRIGGER_HAPPY1, 1}});
    input->Update();
    s = input->GetStateDInput(0);
    // Different ranges land on one symmetric scale: ABS_X at 1023 and the throttle at 255 are at
    // their maximum and give 32767, ABS_Z at -128 and the rudder at 0 are at their minimum and
    // give -32767, not -32768. lY stays 0 as the stick has no ABS_Y.
    EXPECT_EQ(s->lX, 32767);
    EXPECT_EQ(s->lZ, -32767);
    EXPECT_EQ(s->lY, 0);
    EXPECT_EQ(s->rglSlider[0], 32767);
    EXPECT_EQ(s->rglSlider[1], -32767);
    EXPECT_EQ(s->rgdwPOV[0], 4500u);  // up and right
    // Buttons in ascending code order: trigger, thumb, the first extra one.
    EXPECT_EQ(s->rgbButtons[0], 0);
    EXPECT_EQ(s->rgbButtons[1], 0x80);
    EXPECT_EQ(s->rgbButtons[2], 0x80);

    // The hat counts hundredths of a degree clockwise from up. Y has to return to 0 here: with -1
    // left over the hat would point up and left, 31500, instead of straight left, 27000.
    test::Send(source, h, {{EV_ABS, ABS_HAT0Y, 0}, {EV_ABS, ABS_HAT0X, -1}});
    input->Update();
    EXPECT_EQ(input->GetStateDInput(0)->rgdwPOV[0], 27000u);
}

TEST_F(LogitechShim, EffectsBecomeKernelEffects) {
    const intptr_t h = PlugWheel();
    EXPECT_TRUE(wheel->PlayConstantForce(0, -50.0f));
    EXPECT_TRUE(wheel->PlayDamperForce(0, 250));  // clamped to 100
    EXPECT_TRUE(wheel->PlaySpringForce(0, 10, 80, -40, 125));
    EXPECT_TRUE(wheel->PlaySurfaceEffect(0, 30, 120));
    EXPECT_TRUE(wheel->PlayDirtRoadEffect(0, 20));
    EXPECT_TRUE(wheel->PlaySlipperyRoadEffect(0, 60));

    const auto* constant = Find(h, OsForceEffect::kConstant);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->effect.level, -16383);
    EXPECT_TRUE(constant->playing);
    const auto* damper = Find(h, OsForceEffect::kDamper, 0);
    ASSERT_NE(damper, nullptr);
    EXPECT_EQ(damper->effect.rightCoefficient, 32767);
    const auto* slippery = Find(h, OsForceEffect::kDamper, 1);
    ASSERT_NE(slippery, nullptr);
    // Slippery road is a damper with a negative coefficient, which helps movement along instead of
    // braking it: -60% of 32767 is -19660.2, cut to -19660.
    EXPECT_EQ(slippery->effect.leftCoefficient, -19660);
    const auto* spring = Find(h, OsForceEffect::kSpring);
    ASSERT_NE(spring, nullptr);
    // The arguments 10, 80, -40 and 125 become centre 3276 (10% of 32767, fraction dropped),
    // saturation 52428 (80% of 65535), coefficient -13106 (-40% of 32767, cut towards zero) and
    // deadband 0xFFFF, the 125 having been limited to 100%.
    EXPECT_EQ(spring->effect.center, 3276);
    EXPECT_EQ(spring->effect.rightSaturation, 52428);
    EXPECT_EQ(spring->effect.rightCoefficient, -13106);
    EXPECT_EQ(spring->effect.deadband, 0xFFFF);
    const auto* surface = Find(h, OsForceEffect::kPeriodic, 0);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->effect.waveform, OsForceEffect::kSine);
    EXPECT_EQ(surface->effect.periodMs, 120);
    EXPECT_EQ(surface->effect.magnitude, 9830);
    const auto* dirt = Find(h, OsForceEffect::kPeriodic, 1);
    ASSERT_NE(dirt, nullptr);
    EXPECT_EQ(dirt->effect.waveform, OsForceEffect::kSquare);
    EXPECT_TRUE(wheel->IsPlaying(0, LogitechSteeringWheel::LOGI_FORCE_DIRT_ROAD));

    // The same values again reach the device no more; new ones update in place.
    const u32 uploads = Uploads(h);
    EXPECT_TRUE(wheel->PlayConstantForce(0, -50.0f));
    EXPECT_EQ(Uploads(h), uploads);
    // A new value costs one upload and leaves plays at 1: the running effect is changed, not
    // started again. The pointer found earlier still shows the device's effect, now at 25% of
    // 32767, cut to 8191.
    EXPECT_TRUE(wheel->PlayConstantForce(0, 25.0f));
    EXPECT_EQ(Uploads(h), uploads + 1);
    EXPECT_EQ(constant->effect.level, 8191);
    EXPECT_EQ(constant->plays, 1u);

    EXPECT_TRUE(wheel->StopDirtRoadEffect(0));
    EXPECT_FALSE(dirt->playing);
    EXPECT_FALSE(wheel->IsPlaying(0, LogitechSteeringWheel::LOGI_FORCE_DIRT_ROAD));

    // Values that are not finite, and empty slots, fail and send nothing.
    EXPECT_FALSE(wheel->PlayConstantForce(0, kShimNaN));
    EXPECT_FALSE(wheel->PlayConstantForce(0, std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(wheel->SetGain(0, kShimNaN));
    EXPECT_FALSE(wheel->PlayLeds(0, kShimNaN, 1000, 5000));
    EXPECT_FALSE(wheel->PlayDamperForce(1, 10));
    EXPECT_FALSE(wheel->SetGain(1, 0.5f));
    EXPECT_FALSE(wheel->PlayCarAirborne(1));
    EXPECT_FALSE(wheel->PlayLeds(1, 3000, 1000, 5000));
    EXPECT_EQ(Uploads(h), uploads + 1);
    EXPECT_EQ(constant->effect.level, 8191);
}

TEST_F(LogitechShim, AirbornePausesTheOthersWhileItPlays) {
    const intptr_t h = PlugWheel();
    ASSERT_TRUE(wheel->PlayConstantForce(0, 40.0f));
    ASSERT_TRUE(wheel->PlaySpringForce(0, 0, 50, 50, 0));
    EXPECT_TRUE(wheel->PlayCarAirborne(0));
    EXPECT_TRUE(wheel->IsPlaying(0, LogitechSteeringWheel::LOGI_FORCE_CAR_AIRBORNE));
    EXPECT_FALSE(Find(h, OsForceEffect::kConstant)->playing);
    EXPECT_FALSE(Find(h, OsForceEffect::kSpring)->playing);
    // Started in the air: it waits for the landing.
    ASSERT_TRUE(wheel->PlayDamperForce(0, 30));
    EXPECT_FALSE(Find(h, OsForceEffect::kDamper)->playing);
    // IsPlaying tells what the caller has started, while the fake's playing flag tells what runs
    // on the device; during the airborne effect the two differ.
    EXPECT_TRUE(wheel->IsPlaying(0, LogitechSteeringWheel::LOGI_FORCE_DAMPER));

    EXPECT_TRUE(wheel->StopCarAirborne(0));
    EXPECT_FALSE(wheel->IsPlaying(0, LogitechSteeringWheel::LOGI_FORCE_CAR_AIRBORNE));
    EXPECT_TRUE(Find(h, OsForceEffect::kConstant)->playing);
    EXPECT_TRUE(Find(h, OsForceEffect::kSpring)->playing);
    EXPECT_TRUE(Find(h, OsForceEffect::kDamper)->playing);
}

TEST_F(LogitechShim, GainAutocenterRangeAndLedsReachTheDriver) {
    const intptr_t h = PlugWheel();
    sysfs.MakeWheelFiles(h);
    EXPECT_TRUE(wheel->SetGain(0, 0.5f));
    EXPECT_EQ(source.Gain(h), 32767u);
    EXPECT_TRUE(wheel->SetGain(0, 3.0f));  // clamped
    EXPECT_EQ(source.Gain(h), 0xFFFFu);

    ControllerPropertiesData p{true, 100, 100, 100, true, 40, false, 540, false, false};
    EXPECT_EQ(wheel->SetPreferredControllerProperties(p), 0);
    EXPECT_EQ(test::ReadFile(sysfs.Hid(h) + "/range"), "540\n");
    EXPECT_EQ(source.Autocenter(h), u32(0.4f * 65535.0f));
    p.defaultSpringEnabled = false;
    // A bad range makes the call report failure and leaves the file at 540, yet the spring setting
    // passed along with it still takes effect and autocenter drops to 0.
    p.wheelRange = -5;
    EXPECT_LT(wheel->SetPreferredControllerProperties(p), 0);
    EXPECT_EQ(test::ReadFile(sysfs.Hid(h) + "/range"), "540\n");
    EXPECT_EQ(source.Autocenter(h), 0u);

    // The strings fit one LED at 1000 and one more for each quarter of the way to 5000: 3000 is
    // half way, so 1 + 2 = 3, and 4999 is just short of the last quarter, so 4. The closing 0
    // follows a fully lit row and checks that the LEDs go out again.
    struct Case {
        float rpm;
        const char* lit;
    } cases[] = {{500, "00000"}, {1000, "10000"}, {3000, "11100"}, {4999, "11110"}, {5000, "11111"}, {0, "00000"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(wheel->PlayLeds(0, c.rpm, 1000, 5000)) << c.rpm;
        EXPECT_EQ(sysfs.Leds(h), c.lit) << c.rpm;
    }
}

TEST_F(LogitechShim, AWheelWithoutDriverFilesFailsItsRangeAndLeds) {
    PlugWheel();
    EXPECT_LT(wheel->SetPreferredControllerProperties({true, 100, 100, 100, false, 0, false, 900, false, false}), 0);
    EXPECT_FALSE(wheel->PlayLeds(0, 3000, 1000, 5000));
}

TEST_F(LogitechShim, ARangeFileThatIsAFifoIsNotWaitedOn) {
    const intptr_t h = PlugWheel();
    fs::create_directories(sysfs.Hid(h));
    // Opening a FIFO for writing normally blocks until a reader comes, and none does here. A
    // blocking open would hang the test in the next call, so returning at all is part of the
    // check.
    ASSERT_EQ(mkfifo((sysfs.Hid(h) + "/range").c_str(), 0600), 0);
    EXPECT_LT(wheel->SetPreferredControllerProperties({true, 100, 100, 100, false, 0, false, 900, false, false}), 0);
}

TEST_F(LogitechShim, AControllerThatLeavesTakesItsEffectsAlong) {
    const intptr_t first = PlugWheel();
    ASSERT_TRUE(wheel->PlayConstantForce(0, 40.0f));
    source.Unplug(first);
    input->Update();
    wheel->Update();
    EXPECT_FALSE(wheel->PlayConstantForce(0, 40.0f));
    EXPECT_FALSE(wheel->IsPlaying(0, LogitechSteeringWheel::LOGI_FORCE_CONSTANT));
    // The next wheel in the slot starts with no effects of the old one.
    const intptr_t second = PlugWheel();
    EXPECT_FALSE(wheel->IsPlaying(0, LogitechSteeringWheel::LOGI_FORCE_CONSTANT));
    ASSERT_TRUE(wheel->PlayConstantForce(0, 10.0f));
    // Looked up under the new handle, so the effect must have been uploaded to the new wheel and
    // not left with the old one.
    EXPECT_TRUE(Find(second, OsForceEffect::kConstant)->playing);
}

}  // namespace
}  // namespace tavik
