/*
 * Follows joystick data in both directions. The first tests run the pure parts on hand-filled raw
 * states: hat decoding, dead zones, button edges, smoothing and the conversion of feedback values
 * to integers. The fixture tests then run a whole device set over a scripted input source, a
 * folder standing in for sysfs and a Fanatec shim. There Poll comes before CopyPublicState, and
 * SendFeedback turns a feedback record into force effects, LEDs, displays and motors. The set
 * stays alive between calls, so several tests check what it remembers.
 */
#include <gtest/gtest.h>
#include <linux/input.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "fanatec/fanatec.h"
#include "input/joystick_devices_posix.h"
#include "support/fake_pads.h"
#include "support/harness.h"
#include "support/input_rig.h"
#include "support/sysfs_folder.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/input/joystick_raw_state.h"
#include "thread/support.h"

namespace tavik {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One slot of the shared copy, as any joystick-like set runs it.
struct CopyRig {
    CopyRig() {
        memset(static_cast<void*>(&raw), 0, sizeof raw);
        // After the memset a hat would read 0, which means up, so both states are set to centred
        // by hand.
        for (u32 h = 0; h < 4; ++h) raw.current.rgdwPOV[h] = raw.previous.rgdwPOV[h] = 0xFFFFFFFF;
        raw.name = "Wheel";
    }
    // Runs the copy over one slot, with x passed on for the smoothing. The returned reference is
    // to the rig's own state, so a result taken once shows the values of later copies too.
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

// Raw hats are in hundredths of a degree, 9000 being right, and the rotation is in degrees. The
// sum is wrapped into one turn: 0 - 450 becomes 270, left. A low word of 0xFFFF means centred
// whatever the high word holds, and the angle is then -1, because 0 already means up.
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

// Past the dead zone the rest is stretched to the full range, (v - zone) / (1 - zone) for positive
// v. Raw 18021 is 0.55 of 32767, and with a zone of 0.1 that gives 0.45 / 0.9 = 0.5. At zone
// 0.999, raw 32000 is 0.977 and still inside.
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
    // 3000 / 32767 is about 0.092, just inside the dead zone of 0.1, so axis 0 reads 0. The second
    // slider ends up as axis 7.
    rig.raw.current.lX = 3000;
    rig.raw.current.rglSlider[1] = 32767;
    rig.raw.current.rgbButtons[2] = 0x80;
    rig.raw.current.rgdwPOV[1] = 9000;
    rig.raw.vendorId = 0x046D;
    rig.raw.productId = 0xC24F;
    rig.raw.caps.axisMask = 0x81;
    // s refers to the rig's state, so the checks after the later Copy calls see new values through
    // it.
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

    // Current has to become previous before it is changed, or the copy would have no earlier state
    // to find the releases against.
    rig.Poll();
    rig.raw.current.rgbButtons[2] = 0;
    // Any nonzero byte counts as down, 1 here as well as 0x80 above; button 5 is inverted, so
    // pressing it ends its hold.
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
    // A full axis makes a wrong update visible: if the absent slot were copied, axis 0 would read
    // 1 instead of 0.
    rig.raw.current.lX = 32767;
    rig.Copy();
    EXPECT_EQ(rig.valid, 0);
    EXPECT_EQ(s.axes[0], 0.0f);
}

TEST(JoystickCopy, SmoothingBlendsOverItsOwnLastValue) {
    CopyRig rig;
    rig.raw.current.lY = 32767;
    EXPECT_EQ(rig.Copy(0.0f).smoothed[1], 0.0f);  // e = 1: the old value stays
    // With x = 1 half of the old smoothed value is kept: 0 goes to 0.5, then to 0.75. An infinite
    // x keeps nothing of it.
    EXPECT_EQ(rig.Copy(1.0f).smoothed[1], 0.5f);
    EXPECT_EQ(rig.Copy(1.0f).smoothed[1], 0.75f);
    // This array holds the plain axis value of the copy before, not the smoothed one.
    EXPECT_EQ(rig.state.previous[1], 1.0f);
    EXPECT_EQ(rig.Copy(kInf).smoothed[1], 1.0f);
}

// Fractions are cut towards zero. Large values are clamped before the conversion, since converting
// a float outside the integer's range is undefined; infinities give 0 and not a limit. 2147483520
// is the largest float below 2^31 and has to pass unchanged.
TEST(JoystickFeedback, OnlyFiniteValuesBecomeIntegersClampedFirst) {
    const struct {
        float value;
        s32 expect;
    } cases[] = {{12.9f, 12}, {-12.9f, -12}, {3e10f, INT32_MAX}, {-3e10f, INT32_MIN},
                 {kNaN, 0},   {kInf, 0},     {-kInf, 0},         {2147483520.0f, 2147483520}};
    for (const auto& c : cases) EXPECT_EQ(FeedbackInteger(c.value), c.expect) << c.value;
}

// The set on a headless window, over the scripted source, a sysfs folder and
// the Fanatec devices each test adds.
class JoystickDevicesTest : public ::testing::Test {
protected:
    JoystickDevicesTest() {
        fanatecshim::Reset();
        source.SetSysfsRoot(sysfs.root.c_str());
        g_feedbackDevicesLog.Set(true);
    }
    ~JoystickDevicesTest() override {
        // The set goes first, while the shim and the source are still in place, because its
        // release blanks displays and stops motors. Resetting the shim before that would take the
        // devices away under it.
        scope.Get().Unwind();
        g_feedbackDevicesLog.Set(false);
        fanatecshim::Reset();
    }
    // Kept out of the constructor so that a test can add Fanatec devices first; they are looked
    // for while the set is created.
    void Make() {
        window = test::NewHeadlessWindow(scope);
        joysticks = JoystickDevices::New(scope, *window);
    }
    intptr_t PlugWheel(bool withDriverFiles = true) {
        const intptr_t h = source.Plug(test::LogitechWheelCaps(), "Logitech G27 Racing Wheel");
        if (withDriverFiles) sysfs.MakeWheelFiles(h);
        return h;
    }
    // One game frame: the poll fetches the new input and the copy publishes it. The reference to
    // slot 0 stays good, so a test can take it once and call Frame again.
    const JoystickState& Frame(float x = 0.0f) {
        joysticks->Poll();
        joysticks->CopyPublicState(x);
        return joysticks->m_states[0];
    }
    // nth tells apart effects of the same type: damper 1 is the slip effect, and periodic 1 is the
    // dirt effect.
    const FakeInputSource::Effect* Find(intptr_t device, OsForceEffect::Type type, int nth = 0) {
        return test::FindEffect(source, device, type, nth);
    }

    test::SysfsFolder sysfs;
    // The kits are built on the source, so it has to be declared before them.
    FakeInputSource source;
    test::KitsOnSource kits{source};
    test::HeapScope scope;
    OsWindow* window = nullptr;
    JoystickDevices* joysticks = nullptr;
};

TEST_F(JoystickDevicesTest, PollCopiesTheKitsControllersIntoThePublicRecords) {
    Make();
    const intptr_t h = PlugWheel();
    joysticks->m_settings[0].invertButtons[3] = 1;
    const JoystickState& s = Frame();
    ASSERT_EQ(joysticks->m_valid[0], 1);
    EXPECT_EQ(joysticks->m_valid[1], 0);
    EXPECT_EQ(s.vendorId, 0x046Du);
    EXPECT_EQ(s.productId, 0xC29Bu);
    EXPECT_STREQ(s.name, "Logitech G27 Racing Wheel");
    EXPECT_EQ(s.axisMask, 0x1 | 0x2 | 0x20);  // X, Y, Rz
    EXPECT_EQ(s.hatMask, 0x1);
    EXPECT_TRUE(s.held.Test(3)) << "an inverted idle button reads held";
    EXPECT_EQ(s.axes[1], 1.0f);
    EXPECT_TRUE(s.axisNames.empty());

    // An X of 0 is the low end of the wheel's range and reads -1. The previous value is 0, since
    // the wheel stood in the middle before this event.
    test::Send(source, h, {{EV_ABS, ABS_X, 0}, {EV_ABS, ABS_HAT0X, 1}, {EV_KEY, BTN_TRIGGER, 1}});
    Frame();
    EXPECT_EQ(s.axes[0], -1.0f);
    EXPECT_EQ(s.previous[0], 0.0f);
    EXPECT_TRUE(s.pressed.Test(0));
    EXPECT_TRUE(s.held.Test(JoystickState::kButtons + 3)) << "hat 0 right";

    // Unplugging shows in the valid flag after the next poll.
    source.Unplug(h);
    Frame();
    EXPECT_EQ(joysticks->m_valid[0], 0);
}

TEST_F(JoystickDevicesTest, MaxWheelAngleReachesEveryWheelOnceAndLogs) {
    fanatecshim::AddDevice({L"Base A", FS_DEVICE_TYPE_WHEELBASE, 0});
    Make();
    const intptr_t h = PlugWheel();
    Frame();
    test::LogCapture log;
    EXPECT_TRUE(joysticks->SetMaxWheelAngle(540));
    EXPECT_EQ(test::ReadFile(sysfs.Hid(h) + "/range"), "540\n");
    EXPECT_EQ(fanatecshim::Device(0)->rotationRange, 540);
    EXPECT_EQ(fanatecshim::Device(0)->prepareMode, 0);
    EXPECT_TRUE(log.Has("Set max wheel angle to 540 degrees"));

    // The stored angle again calls neither kit.
    test::WriteFile((sysfs.Hid(h) + "/range").c_str(), "untouched");
    EXPECT_TRUE(joysticks->SetMaxWheelAngle(540));
    // The marker text survives, so the second call answered true without writing the file.
    EXPECT_EQ(test::ReadFile(sysfs.Hid(h) + "/range"), "untouched");
    EXPECT_EQ(fanatecshim::Device(0)->rotationCalls, 1);
    EXPECT_EQ(fanatecshim::Device(0)->prepareCalls, 1);
}

TEST_F(JoystickDevicesTest, AFailedAngleIsLoggedOnceUntilAnotherFails) {
    Make();
    PlugWheel(false);  // no driver files: the kit cannot set a range
    Frame();
    test::LogCapture log;
    EXPECT_FALSE(joysticks->SetMaxWheelAngle(777));
    // A failed angle is not stored as the current one, so asking again fails again, but the
    // message is held back while the angle equals the last failed one. After 778 fails, 777 counts
    // as new and is logged a second time.
    EXPECT_FALSE(joysticks->SetMaxWheelAngle(777));
    EXPECT_EQ(log.Count("Failed to set max wheel angle to 777 degrees"), 1);
    EXPECT_FALSE(joysticks->SetMaxWheelAngle(778));
    EXPECT_FALSE(joysticks->SetMaxWheelAngle(777));
    EXPECT_EQ(log.Count("Failed to set max wheel angle to 777 degrees"), 2);
    EXPECT_EQ(log.Count("Failed to set max wheel angle to 778 degrees"), 1);
    // Quiet with the channel off, but still remembered.
    g_feedbackDevicesLog.Set(false);
    EXPECT_FALSE(joysticks->SetMaxWheelAngle(779));
    g_feedbackDevicesLog.Set(true);
    EXPECT_FALSE(joysticks->SetMaxWheelAngle(779));
    EXPECT_EQ(log.Count("Failed to set max wheel angle to 779"), 0);
}

TEST_F(JoystickDevicesTest, TwoFanatecBasesDriveTheFirstAndRangeBoth) {
    const unsigned both = FS_CAPABILITY_SEVEN_SEGMENT_DISPLAY | FS_CAPABILITY_RUMBLE_MOTORS;
    fanatecshim::AddDevice({L"Base A", FS_DEVICE_TYPE_WHEELBASE, both});
    fanatecshim::AddDevice({L"Base B", FS_DEVICE_TYPE_WHEELBASE, both});
    fanatecshim::AddDevice({L"Pedals", FS_DEVICE_TYPE_PEDALS, FS_CAPABILITY_RUMBLE_MOTORS});
    test::LogCapture log;
    Make();
    EXPECT_TRUE(log.Has("Found Fanatec device: Base B"));
    // Both bases have a display and motors, but one of each is taken; the pedals' motors are
    // counted separately.
    EXPECT_EQ(log.Count("Found seven segment LED"), 1);
    EXPECT_EQ(log.Count("Found wheel motor"), 1);
    EXPECT_EQ(log.Count("Found pedal motor"), 1);

    ControllerFeedback feedback;
    VehicleFeedbackEffects& r = feedback.effects[0];
    r.displaySpeed = 123.7f;
    r.abs = 0.5f;
    r.skid = 2.0f;  // clamped to 1
    r.maxWheelAngle = 450.9f;
    joysticks->SendFeedback(feedback);
    // The records belong to the shim, so these references can still be read after the set is
    // released.
    const fanatecshim::DeviceRecord& a = *fanatecshim::Device(0);
    const fanatecshim::DeviceRecord& b = *fanatecshim::Device(1);
    const fanatecshim::DeviceRecord& pedals = *fanatecshim::Device(2);
    // Feedback values are cut, not rounded: 123.7 shows as 123 and 450.9 degrees become 450.
    // Motors take percent, so 0.5 is 50 and the clamped skid is 100.
    EXPECT_STREQ(a.digits, "123");
    EXPECT_EQ(a.motors[0], 100);  // the base's motor 0 is skid, 1 abs
    EXPECT_EQ(a.motors[1], 50);
    EXPECT_EQ(pedals.motors[0], 50);  // the pedals' the other way round
    EXPECT_EQ(pedals.motors[1], 100);
    EXPECT_EQ(b.displayApplies + b.motorApplies, 0);
    EXPECT_EQ(a.rotationRange, 450);
    EXPECT_EQ(b.rotationRange, 450);

    // Values that are not numbers: the display keeps its digits, motors stop.
    r.displaySpeed = std::numeric_limits<float>::quiet_NaN();
    r.abs = r.skid = std::numeric_limits<float>::quiet_NaN();
    r.maxWheelAngle = std::numeric_limits<float>::infinity();
    joysticks->SendFeedback(feedback);
    EXPECT_STREQ(a.digits, "123");
    EXPECT_EQ(a.displayApplies, 1);
    EXPECT_EQ(a.motors[0], 0);
    EXPECT_EQ(pedals.motors[1], 0);
    // An infinite angle is not passed on, so the count stays at the one call from the first
    // record.
    EXPECT_EQ(a.rotationCalls, 1);

    // At the end the display is blank, the motors still, every interface back.
    r.abs = r.skid = 1.0f;
    // The motors are started again, so that the zeros below come from the release and not from the
    // record before.
    joysticks->SendFeedback(feedback);
    scope.Get().Unwind();
    joysticks = nullptr;
    EXPECT_STREQ(a.digits, "   ");
    EXPECT_EQ(a.motors[0], 0);
    EXPECT_EQ(a.motors[1], 0);
    EXPECT_EQ(pedals.motors[0], 0);
    EXPECT_EQ(a.references + b.references + pedals.references, 0);
}

// Player 0's record through the set to the kernel effects of a wheel.
TEST_F(JoystickDevicesTest, FeedbackRecordsBecomeKernelEffects) {
    Make();
    const intptr_t h = PlugWheel();
    Frame();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    using Record = VehicleFeedbackEffects;
    using Effect = OsForceEffect;
    struct Case {
        const char* what;
        std::function<void(Record&)> set;
        std::function<void()> check;
    };
    // Also false when no such effect exists, so the checks that an effect stopped mean something
    // because an earlier case saw it playing.
    auto playing = [&](Effect::Type type, int nth = 0) {
        const FakeInputSource::Effect* e = Find(h, type, nth);
        return e && e->playing;
    };
    // Gives a default effect when none is found, so a missing effect shows as wrong values instead
    // of a crash.
    auto effect = [&](Effect::Type type, int nth = 0) {
        const FakeInputSource::Effect* e = Find(h, type, nth);
        return e ? e->effect : Effect{};
    };
    // The cases run in order on one set and build on each other: a stop needs the start before it,
    // and landing needs the airborne case. Adding or moving one can change what later cases see.
    const Case cases[] = {
        {"constant force in percent", [](Record& r) { r.outputs.constantForce = 30.0f; },
         [&] {
             // 30 percent of 32767 is 9830.1, cut to 9830.
             EXPECT_EQ(effect(Effect::kConstant).level, 9830);
             EXPECT_TRUE(playing(Effect::kConstant));
         }},
        {"constant force beyond 100 is clamped", [](Record& r) { r.outputs.constantForce = -250.0f; },
         [&] { EXPECT_EQ(effect(Effect::kConstant).level, -32767); }},
        {"a force that is not a number sends 0", [](Record& r) { r.outputs.constantForce = kNaN; },
         [&] { EXPECT_EQ(effect(Effect::kConstant).level, 0); }},
        {"damper", [](Record& r) { r.outputs.damper = 0.5f; },
         [&] { EXPECT_EQ(effect(Effect::kDamper).rightCoefficient, 16383); }},
        {"spring",
         [](Record& r) {
             r.outputs.springOffset = 0.1f;
             r.outputs.springSaturation = 0.8f;
             r.outputs.springCoefficient = 0.4f;
             r.outputs.springDeadband = 0.125f;
         },
         [&] {
             const Effect e = effect(Effect::kSpring);
             // Centre and coefficient scale by 32767, so 0.1 gives 3276 and 0.4 gives 13106;
             // saturation scales by 65535, so 0.8 gives 52428. The deadband passes through whole
             // percent first: 0.125 becomes 12, and 12 * 65535 / 100 is 7864.
             EXPECT_EQ(e.center, 3276);
             EXPECT_EQ(e.rightSaturation, 52428);
             EXPECT_EQ(e.leftCoefficient, 13106);
             EXPECT_EQ(e.deadband, 12 * 0xFFFF / 100);
         }},
        {"surface: a sine",
         [](Record& r) {
             r.outputs.surfaceMagnitude = 0.3f;
             r.outputs.surfacePeriod = 120.5f;
         },
         [&] {
             const Effect e = effect(Effect::kPeriodic);
             EXPECT_EQ(e.waveform, Effect::kSine);
             EXPECT_EQ(e.magnitude, 9830);
             EXPECT_EQ(e.periodMs, 120);
         }},
        {"slip: a negative damper", [](Record& r) { r.outputs.slipMagnitude = 0.6f; },
         [&] {
             // 0.6 * 32767 is 19660, sent with a minus sign so that this damper has a negative
             // coefficient. It is number 1 because the ordinary damper was created before it.
             EXPECT_EQ(effect(Effect::kDamper, 1).leftCoefficient, -19660);
             EXPECT_TRUE(playing(Effect::kDamper, 1));
         }},
        {"slip below 0.01 stops it", [](Record& r) { r.outputs.slipMagnitude = 0.005f; },
         [&] { EXPECT_FALSE(playing(Effect::kDamper, 1)); }},
        {"dirt: a square", [](Record& r) { r.outputs.dirtMagnitude = 0.2f; },
         [&] {
             // The dirt effect is the second periodic one, after the surface sine; 0.2 * 32767 is
             // cut to 6553.
             EXPECT_EQ(effect(Effect::kPeriodic, 1).waveform, Effect::kSquare);
             EXPECT_EQ(effect(Effect::kPeriodic, 1).magnitude, 6553);
             EXPECT_TRUE(playing(Effect::kPeriodic, 1));
         }},
        {"dirt below 0.01 stops it", [](Record& r) { r.outputs.dirtMagnitude = 0.0f; },
         [&] { EXPECT_FALSE(playing(Effect::kPeriodic, 1)); }},
        {"airborne pauses the rest", [](Record& r) { r.airborne = 1.0f; },
         [&] {
             EXPECT_FALSE(playing(Effect::kConstant));
             EXPECT_FALSE(playing(Effect::kSpring));
         }},
        {"airborne with no airborne effect plays on",
         [](Record& r) {
             r.airborne = 1.0f;
             r.tuning.airborneEffect = 0.0f;
         },
         [&] { EXPECT_TRUE(playing(Effect::kConstant)); }},
        {"landing resumes them", [](Record&) {}, [&] { EXPECT_TRUE(playing(Effect::kSpring)); }},
        {"power is the gain", [](Record& r) { r.tuning.power = 0.5f; }, [&] { EXPECT_EQ(source.Gain(h), 32767u); }},
        {"LEDs between the first LED and the red line",
         [](Record& r) {
             // 5500 lies half way from 1000 to 10000 and lights three of the five LEDs. The first
             // stays lit even when 0 is sent, as the last case shows.
             r.rpm = 5500.0f;
             r.rpmFirstLed = 1000.0f;
             r.rpmRedLine = 10000.0f;
         },
         [&] { EXPECT_EQ(sysfs.Leds(h), "11100"); }},
        {"LEDs clamp to the red line", [](Record& r) { r.rpm = 20000.0f; }, [&] { EXPECT_EQ(sysfs.Leds(h), "11111"); }},
        {"an rpm that is not a number sends 0", [](Record& r) { r.rpm = kNaN; },
         [&] { EXPECT_EQ(sysfs.Leds(h), "10000"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh record, so values set by an earlier case are not sent
        // again; what carries over is the state of the set and the wheel.
        ControllerFeedback feedback;
        feedback.effects[0].maxWheelAngle = 0.0f;
        c.set(feedback.effects[0]);
        joysticks->SendFeedback(feedback);
        c.check();
    }
}

}  // namespace
}  // namespace tavik
