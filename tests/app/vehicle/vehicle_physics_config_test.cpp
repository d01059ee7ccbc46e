// The physics half of a car configuration: presets by track type, physics
// sent in as code, the settings all vehicles share, the physics vehicle
// taking only changed records, and the tuning window.
#include "vehicle/vehicle_physics_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vehicle/vd_vehicle.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tavik/imgui/imgui_renderer.h"
#include "app/vehicle/vd_vehicle_fixture.h"
#include "app/vehicle/vehicle_configs_fixture.h"

namespace tavik::test {
namespace {

// Gives the scripts two records told apart by body mass alone: 5 comes from accepted code, 30 from
// a rejection or from the preset at a speed. A test can then tell from the mass which answer
// reached the vehicle.
class VehiclePhysicsConfig : public VehicleConfigsFixture {
protected:
    VehiclePhysicsConfig() {
        m_mass5.bodyMass = 5.0f;
        m_mass30.bodyMass = 30.0f;
        // Lua gets the address of the record, so both records are members and stay in place while
        // the scripts can still return them.
        LuaPushPointer(L, &m_mass5);
        lua_setglobal(L, "mass5");
        LuaPushPointer(L, &m_mass30);
        lua_setglobal(L, "mass30");
        // A rejection returns an empty name but still hands back mass30, so a load that copied the
        // record before looking at the name would show up as a mass of 30. The name asked for is
        // stored first, in either case.
        Run("function GetVehiclePhysicsFromCode(name, code)"
            "  fromCode = name;"
            "  if code == 'reject' then return '', mass30, false end;"
            "  return name, mass5, true end;"
            "atSpeed = {}; function GetVehiclePhysicsAtSpeed(name, speed)"
            "  atSpeed[#atSpeed + 1] = name .. '@' .. speed; return mass30 end");
    }
    VehicleConfig m_mass5{};
    VehicleConfig m_mass30{};
};

TEST(VehiclePhysicsNames, CustomNamesJoinBothHashesOfTheCode) {
    HeapScope scope;
    // The name is "custom_", the low half of the 64-bit hash as a signed number, then the 32-bit
    // hash unsigned. For empty code that is -2078137563 followed by 2166136261, with nothing
    // between them. Null code counts as empty.
    EXPECT_STREQ(CustomPhysicsName(scope, ""), "custom_-20781375632166136261");
    EXPECT_STREQ(CustomPhysicsName(scope, nullptr), "custom_-20781375632166136261");
    // "a": H64 0xAF63DC4C8601EC8C (low half 0x8601EC8C), H32 0xE40C292C.
    EXPECT_STREQ(CustomPhysicsName(scope, "a"), "custom_-20466942603826002220");
    EXPECT_STREQ(CustomPhysicsName(scope, "return {}"), CustomPhysicsName(scope, "return {}"));
    // Pins the 64-bit hash at compile time, so a wrong hash is told apart from a wrong way of
    // joining the name.
    static_assert(Fnv64a("") == kFnv64aOffsetBasis && Fnv64a("a") == 0xAF63DC4C8601EC8Cull);
}

TEST(VehiclePhysicsNames, TuningWindowFlags) {
    EXPECT_EQ(VehicleTuningWindowFlags(0), 0x42);
    // An argument of 1 adds the bit 0x200000 and leaves the 0x42 of the other case as it is.
    EXPECT_EQ(VehicleTuningWindowFlags(1), 0x200042);
}

TEST_F(VehiclePhysicsConfig, TheFirstVariantOfTheTrackTypeIsAsked) {
    MakeSystem(1);
    GameVehicle& v = Row(0);
    v.m_carConfig.physics = "road";
    // The Flat entry stands first so that taking the first entry regardless of type would ask for
    // "flat" and fail.
    v.m_carConfig.trackPhysics.push_back({TrackType::Type::Flat, "flat"});
    v.m_carConfig.trackPhysics.push_back({TrackType::Type::Tube, "X"});
    v.m_carConfig.trackPhysics.push_back({TrackType::Type::Tube, "Y"});
    v.LoadPhysics(*state, TrackType::Type::Tube, nullptr);
    // No entry is of type Mixed, so the preset is asked for with an empty variant, seen below as
    // "road|".
    v.LoadPhysics(*state, TrackType::Type::Mixed, nullptr);
    EXPECT_EQ(List("physicsAsked"), (std::vector<std::string>{"road|X", "road|"}));
    // The vehicle keeps the name the scripts return; the variant does not become part of it.
    EXPECT_STREQ(v.m_vehicleConfigName.c_str(), "road");
}

TEST_F(VehiclePhysicsConfig, CodeTheScriptsRejectChangesNothing) {
    MakeSystem(1);
    GameVehicle& v = Row(0);
    v.m_vehicleConfigName = "before";
    v.m_vehicleConfig.bodyMass = 1.0f;
    EXPECT_FALSE(v.LoadCustomPhysics(*state, "reject"));
    EXPECT_STREQ(v.m_vehicleConfigName.c_str(), "before");
    EXPECT_EQ(v.m_vehicleConfig.bodyMass, 1.0f);
    EXPECT_FALSE(v.m_animatedConfig);
    HeapScope scope;
    // The scripts did see the code under its custom name, so the refusal was theirs and not an
    // early exit.
    EXPECT_EQ(Eval("fromCode"), CustomPhysicsName(scope, "reject"));

    EXPECT_TRUE(v.LoadCustomPhysics(*state, "accept"));
    EXPECT_STREQ(v.m_vehicleConfigName.c_str(), CustomPhysicsName(scope, "accept"));
    EXPECT_EQ(v.m_vehicleConfig.bodyMass, 5.0f);
    // The flag follows the third value the script returns, which is true for accepted code.
    EXPECT_TRUE(v.m_animatedConfig);

    // Animated: the preset at the speed, every frame, under its name.
    v.AnimateVehicleConfig(*state, 30.0f);
    EXPECT_EQ(v.m_vehicleConfig.bodyMass, 30.0f);
    EXPECT_EQ(List("atSpeed"), (std::vector<std::string>{std::string(CustomPhysicsName(scope, "accept")) + "@30"}));
    // An animated preset without a name is reported and skipped.
    v.m_vehicleConfigName = "";
    // Declared only now, so it collects what the nameless call reports and nothing from the steps
    // before.
    ExpectAssertions expect;
    v.AnimateVehicleConfig(*state, 40.0f);
    EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"!m_vehicleConfigName.empty()"}));
    EXPECT_EQ(v.m_vehicleConfig.bodyMass, 30.0f);
}

// A telemetry client's text is physics code, taken only when the race's
// cheats allow custom physics and the scripts accept it.
TEST_F(VehiclePhysicsConfig, AConfigurationTextIsCodeTheCheatsAllow) {
    MakeSystem(1);
    const GameVehicleId id = GameVehicleId::FromIndex(0);
    struct Case {
        const char* what;
        bool allowed;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"cheats off", false, "accept", false},
        {"rejected by the scripts", true, "reject", false},
        {"empty", true, "", false},
        {"null", true, nullptr, false},
        {"accepted", true, "accept", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameVehicle& v = Row(0);
        // Every case starts from the same name and mass; otherwise the 5 of an accepted text would
        // carry over into a case placed after it.
        v.m_vehicleConfigName = "before";
        v.m_vehicleConfig.bodyMass = 1.0f;
        m_system->m_customPhysicsEnabled = c.allowed;
        EXPECT_EQ(m_system->ApplyConfigText(id, state.get(), c.text), c.accepted);
        EXPECT_EQ(v.m_vehicleConfig.bodyMass, c.accepted ? 5.0f : 1.0f);
    }
    // Switched on again explicitly, so the two refusals below come from the missing scripts and
    // the missing vehicle, not from the cheats.
    m_system->m_customPhysicsEnabled = true;
    EXPECT_FALSE(m_system->ApplyConfigText(id, nullptr, "accept")) << "no scripts";
    ExpectAssertions expect;
    // The system has a single row, so index 5 finds no vehicle: the call is refused and asserts
    // once.
    EXPECT_FALSE(m_system->ApplyConfigText(GameVehicleId::FromIndex(5), state.get(), "accept"));
    EXPECT_EQ(expect.Count(), 1);
}

TEST_F(VehiclePhysicsConfig, VehicleWideSettingsReportRotationsOutOfRangeAndKeepThem) {
    MakeSystem(2);
    // Row 0 stays without a configuration, to show that the shared load passes over it.
    Apply(Row(1), "street");
    // The list is emptied after Apply, so it holds only what LoadVehicleConfig asks for. The
    // rotations miss the range 0 to 1 on either side: 1.5 is above it and -0.5 below.
    Run("physicsAsked = {};"
        "function GetSpoilerRotation() return { innerAeroGroundRotation = 1.5, rearSpoilerGroundRotation = -0.5 } end;"
        "RenderPipe.GetDisintegrate = function() return { disintegrate_end = 9, disintegrate_grid = 2,"
        "  disintegrate_normal_detail = 3, disintegrate_speedA = 1, disintegrate_speedB = 2, disintegrate_speedC = 3,"
        "  disintegrate_noise = 4, cameraDistance = 5 } end");
    {
        // The block ends this collector before the second half creates its own, which must count
        // the failed calls alone.
        ExpectAssertions expect;
        m_system->LoadVehicleConfig(*state, TrackType::Type::Flat, nullptr);
        EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"1.0f >= m_spoilerRotation.innerAeroGroundRotation",
                                                                  "0.0f <= m_spoilerRotation.rearSpoilerGroundRotation"}));
    }
    // Out of range is reported but not clamped: the script's values are stored as they came.
    EXPECT_EQ(m_system->m_spoilerRotation.innerAeroGroundRotation, 1.5f);
    EXPECT_EQ(m_system->m_spoilerRotation.rearSpoilerGroundRotation, -0.5f);
    EXPECT_EQ(m_system->m_disintegrate.disintegrate_end, 9.0f);
    EXPECT_EQ(m_system->m_disintegrate.disintegrate_noise, 4.0f);
    // Only the configured vehicle loads its physics.
    EXPECT_EQ(List("physicsAsked"), (std::vector<std::string>{"street|"}));

    // Without the functions: the defaults, each a failed call.
    Run("GetSpoilerRotation = nil; RenderPipe = nil");
    ExpectAssertions expect;
    m_system->LoadVehicleConfig(*state, TrackType::Type::Flat, nullptr);
    EXPECT_EQ(expect.Count(), 2);
    // The default replaces the 1.5 of the earlier load, so a failed call does not leave old values
    // behind.
    EXPECT_EQ(m_system->m_spoilerRotation.innerAeroGroundRotation, 0.25f);
    EXPECT_EQ(m_system->m_disintegrate.disintegrate_end, CB_ClippingPlanes().disintegrate_end);
}

TEST_F(VehiclePhysicsConfig, TheTuningWindowGoesToTheFirstAnimatedVehicleOfAFrame) {
    MakeSystem(2);
    GetStartupOptions().tuning = true;
    // The record is global and outlives the test. It is cleared here and again at the end, since
    // it would otherwise still point at this test's vehicle.
    GetVehicleTuning() = VehicleTuning();
    ImGuiHeadless gui;
    // ImGui still finds a window by name after it stops being drawn, so the window counts as seen
    // only if it was active in the current frame.
    auto windowSeen = [&] {
        ImGui::SetCurrentContext(&gui.Context());
        auto* w = ImGui::FindWindowByName("VehicleTuning");
        return w && w->LastFrameActive == ImGui::GetFrameCount();
    };
    // Several frames, because the claim on the window is made anew in each one: Row 0 must win
    // every time, and the record must carry that frame's number.
    for (int frame = 0; frame < 3; ++frame) {
        gui.Frame([&] {
            Row(0).AnimateVehicleConfig(*state, 0.0f);
            EXPECT_EQ(GetVehicleTuning().vehicle, &Row(0));
            EXPECT_EQ(GetVehicleTuning().frame, gui.Renderer().FrameNumber());
            // Same frame, second caller: the record already bears this frame's number, so Row 1
            // does not take it over.
            Row(1).AnimateVehicleConfig(*state, 0.0f);
            EXPECT_EQ(GetVehicleTuning().vehicle, &Row(0));
            EXPECT_TRUE(windowSeen());
        });
    }
    // Off: no window and the record stays.
    GetStartupOptions().tuning = false;
    const s32 last = GetVehicleTuning().frame;
    gui.Frame([&] {
        // Row 1 is first in this frame and would claim the window if tuning were on.
        Row(1).AnimateVehicleConfig(*state, 0.0f);
        EXPECT_FALSE(windowSeen());
    });
    EXPECT_EQ(GetVehicleTuning().frame, last);
    GetVehicleTuning() = VehicleTuning();
}

// A vehicle with a physics vehicle: the record reaches it under the vehicle
// lock only when it differs from the one it holds.
class VehiclePhysicsApply : public VdVehicleTest {
protected:
    void SetUp() override {
        VdVehicleTest::SetUp();
        RegisterPhysicsLuaTypes(m_lua.L);
        m_system = m_scope.Get().New<GameVehicleSystem>(m_scope.Get(), 1, nullptr, nullptr, false);
        m_system->CreateVehicle(m_scope.Get());
    }

    ErrorAnswers m_errors;
    // Order matters: the handler points at the answers and the Lua state at the handler. Members
    // are destroyed in reverse, so the state goes first, while both are still alive.
    LuaErrorHandler m_handler{&m_errors, &ErrorAnswers::OnError};
    LuaState m_lua{nullptr, &m_handler};
    GameVehicleSystem* m_system = nullptr;
};

TEST_F(VehiclePhysicsApply, AnEqualRecordConfiguresTheCarOnce) {
    // A mass the physics vehicle refuses logs once per record it applies.
    VehicleConfig preset = DefaultVehicleConfig();
    // The refused mass serves as a counter: each time the record reaches the physics vehicle, one
    // line is logged.
    preset.bodyMass = -1.0f;
    LuaPushPointer(m_lua.L, &preset);
    lua_setglobal(m_lua.L, "preset");
    ASSERT_TRUE(LuaDoString(m_lua, "function GetVehiclePhysics(p, v) return 'refused', preset, false end", "test"));

    GameVehicle& v = *m_system->Find(GameVehicleId::FromIndex(0));
    VdVehicle* physics = Vehicle();
    v.m_physicsVehicle = physics;
    LogCapture log;
    v.LoadPhysics(m_lua, TrackType::Type::Flat, nullptr);
    // The scripts return the same record again. It equals the one held, so it is not applied and
    // the count stays at 1.
    v.LoadPhysics(m_lua, TrackType::Type::Flat, nullptr);
    EXPECT_EQ(log.Count("bodyMass refused"), 1);
    // The vehicle holds the record byte for byte, refused mass included; the next comparison
    // depends on that.
    EXPECT_EQ(memcmp(&v.m_vehicleConfig, &preset, sizeof preset), 0);

    // The scripts hold the record's address, so this change reaches them without another push. The
    // next load finds a difference and applies it.
    preset.bodyMass = -2.0f;
    v.LoadPhysics(m_lua, TrackType::Type::Flat, nullptr);
    EXPECT_EQ(log.Count("bodyMass refused"), 2);
    // Rules out that a failed script call, rather than an equal record, kept the count low.
    EXPECT_EQ(m_errors.Calls(), 0);
}

}  // namespace
}  // namespace tavik::test
