// A game vehicle drives: a two-slot table configured from the shipped
// vehicle scripts, put into a scene with a ground plane, shown, reset onto
// the start line and driven for 20 s at the game's tick (300 Hz, 10
// sub-steps) through the gameplay tick hooks, with the driver's inputs
// applied once per 60 Hz frame: throttle first, then some steering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/vehicle/vehicle_scene_fixture.h"
#include "gameplay/user_input.h"
#include "vehicle/vehicle_config_lua.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "vehicle/driver_inputs.h"
#include "vehicle/vehicle_commands.h"
#include "vehicle/vehicle_configs.h"
#include "tavik/core/asset_name.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {
namespace {

struct DriveRecord {
    std::vector<u8> bytes;  // transforms, velocities and packed values of both cars, in order
    float topSpeed = 0.0f;
    s32 wheelsAtTop = 0;  // wheels on the ground when the top speed was reached
    s32 wheelsAtEnd = 0;
    bool valid = true;
    bool finite = true;
    bool packedInside = true;
};

class VehicleDriveTest : public test::VehicleSceneTest {
protected:
    VehicleDriveTest() : VehicleSceneTest(2) {}

    // steer(time): the steering input at that time; seen(frame): called
    // after each frame's ticks.
    template <class Steer, class Seen>
    DriveRecord Drive(int seconds, Steer steer, Seen seen) {
        RegisterPhysicsLuaTypes(m_lua.L);
        // The cars name their models with asset names.
        RegisterLuaType<AssetName>(m_lua.L);
        const std::string script = test::ReadFile(TAVIK_SAMPLE_SOURCE "/packs/game/vehicles.lua");
        EXPECT_TRUE(LuaDoString(m_lua, script.c_str(), "vehicles.lua"));
        Ground();
        for (u32 i = 0; i < 2; ++i) m_system->CreateVehicle(m_scope.Get());
        // Without a win condition the names are taken in the scripts' order:
        // both runs drive the same cars.
        Data().m_raceRules.winCondition = GameRules::MainMenu;
        m_system->LoadConfigs(m_lua, Data(), nullptr, nullptr, nullptr, "all", "", false, Data().m_raceRules, "", "",
                              m_players);
        m_system->m_minPosition = {-5000.0f, -100.0f, -5000.0f};
        m_system->m_maxPosition = {5000.0f, 100.0f, 5000.0f};
        Data().AllocateDroneTilt(m_scope.Get(), m_capacity);
        Instantiate();

        VehicleTeleport starts[2];
        for (u32 i = 0; i < 2; ++i) {
            const GameVehicleId id = GameVehicleId::FromIndex(i);
            EXPECT_TRUE(Row(id).m_body) << i;
            m_system->SetVehicleActive(id, true, true);
            starts[i].vehicle = id;
            starts[i].transform = Mat4Translation(TVec3<float>{8.0f * float(i), 0.8f, 0.0f});
        }
        m_system->PlaceVehicles(ArrayView<const VehicleTeleport>(starts, 2));

        DriveRecord r;
        VehicleUserInput inputs[2] = {};
        const PhysicsStepCallbacks callbacks = GameplayTickHooks();
        const VehicleInputSettings settings;
        for (int frame = 0; frame < seconds * 60; ++frame) {
            const float time = float(frame) / 60.0f;
            for (u32 i = 0; i < 2; ++i) {
                inputs[i].accel.value = 1.0f;
                inputs[i].steer.value = i ? -steer(time) : steer(time);
                m_system->ApplyUserInputs(GameVehicleId::FromIndex(i), inputs[i], nullptr, settings, 1.0f / 60.0f,
                                          true, Data().m_gliderSystem, Data().m_droneTilt);
            }
            Step(5, callbacks);
            seen(frame);
            for (GameVehicle& v : *m_system) {
                const VehiclePhysicsResult& p = v.m_physicsResult;
                r.valid = r.valid && p.valid;
                if (p.speed > r.topSpeed) {
                    r.topSpeed = p.speed;
                    r.wheelsAtTop = p.wheelsOnGround;
                }
                r.wheelsAtEnd = p.wheelsOnGround;
                for (u32 k = 0; k < 4; ++k)
                    for (float f : {p.transform[k].x, p.transform[k].y, p.transform[k].z, p.transform[k].w})
                        r.finite = r.finite && std::isfinite(f);
                for (float f : {p.velocity.x, p.velocity.y, p.velocity.z, p.avelocity.x, p.speed})
                    r.finite = r.finite && std::isfinite(f);
                for (u32 a = 0; a < 3; ++a)
                    r.packedInside = r.packedInside && p.packedPosition[a] >= 0.0f &&
                                     p.packedPosition[a] <= 16777216.0f && p.packedPosition[a] > 0.0f;
                const auto* b = reinterpret_cast<const u8*>(&p.transform);
                r.bytes.insert(r.bytes.end(), b, b + sizeof(Mat4));
                b = reinterpret_cast<const u8*>(&p.packedOrientation);
                r.bytes.insert(r.bytes.end(), b, b + sizeof(u64));
            }
        }
        return r;
    }
    DriveRecord Drive(int seconds) {
        return Drive(
            seconds, [](float time) { return time > 12.0f && time < 14.0f ? 0.2f : 0.0f; }, [](int) {});
    }
};

TEST_F(VehicleDriveTest, AGameVehicleDrivesTwentySeconds) {
    test::LogCapture log;
    const DriveRecord first = Drive(20);
    EXPECT_TRUE(first.valid);
    EXPECT_TRUE(first.finite);
    EXPECT_TRUE(first.packedInside);
    EXPECT_EQ(first.wheelsAtTop, 4);
    EXPECT_EQ(first.wheelsAtEnd, 4);
    EXPECT_GE(first.topSpeed, 80.0f);
    EXPECT_LE(first.topSpeed, 200.0f);
    EXPECT_EQ(log.Count("ERROR"), 0);
    printf("game vehicle drive: top %.1f km/h\n", first.topSpeed);

    // A fresh scene drives the same, bit for bit (the first seconds keep
    // the test short under the sanitizers).
    TearDown();
    SetUp();
    const DriveRecord second = Drive(4);
    ASSERT_LE(second.bytes.size(), first.bytes.size());
    ASSERT_GT(second.bytes.size(), 0u);
    EXPECT_EQ(memcmp(first.bytes.data(), second.bytes.data(), second.bytes.size()), 0);
}

// The wheels as the renderer gets them: while the car rolls each one turns
// about its axle, which stays put, and with the steering on the front axles
// swing away from the rear ones, which stay in line with each other.
TEST_F(VehicleDriveTest, TheShownWheelsTurnAndTheFrontOnesSteer) {
    constexpr float kSteerFrom = 1.5f;
    const GameVehicleId car = GameVehicleId::FromIndex(0);
    Mat4 last[4];
    float turned[4] = {}, straightSwing = 0.0f, steeredSwing[2] = {}, rearSwing = 0.0f;
    // The sine of the angle between two axles.
    auto swing = [](const TVec4<float>& a, const TVec4<float>& b) {
        const float d = std::clamp(std::fabs(Dot(Normalize(a), Normalize(b))), 0.0f, 1.0f);
        return std::sqrt(1.0f - d * d);
    };
    bool read = false;
    Drive(
        3, [&](float time) { return time > kSteerFrom ? 0.3f : 0.0f; },
        [&](int frame) {
            VdVehicle* v = Vd(car);
            if (!v) return;
            v->InterpolateWheels(1.0f);
            Mat4 now[4];
            for (u32 k = 0; k < 4; ++k) v->GetWheelGraphicsMatrix(k, now[k]);
            const float time = float(frame) / 60.0f;
            if (read && time > 1.0f) {
                TVec4<float> axle[4];
                for (u32 k = 0; k < 4; ++k) {
                    // The axle: the wheel's row that turning leaves alone.
                    int a = 0;
                    for (int r = 1; r < 3; ++r)
                        if (swing(last[k][r], now[k][r]) < swing(last[k][a], now[k][a])) a = r;
                    axle[k] = now[k][a];
                    const int other = (a + 1) % 3;
                    turned[k] = std::max(turned[k], std::asin(std::min(swing(last[k][other], now[k][other]), 1.0f)));
                }
                rearSwing = std::max(rearSwing, swing(axle[2], axle[3]));
                for (u32 k = 0; k < 2; ++k) {
                    const float s = swing(axle[k], axle[k + 2]);
                    if (time < kSteerFrom) straightSwing = std::max(straightSwing, s);
                    if (time > kSteerFrom + 0.3f) steeredSwing[k] = std::max(steeredSwing[k], s);
                }
            }
            std::copy(now, now + 4, last);
            read = true;
        });
    ASSERT_TRUE(read);
    for (u32 k = 0; k < 4; ++k) EXPECT_GT(turned[k], 0.05f) << "wheel " << k << " turns between frames";
    EXPECT_LT(straightSwing, std::sin(0.01f)) << "going straight the axles are in line";
    EXPECT_LT(rearSwing, std::sin(0.01f)) << "the rear axles stay in line";
    for (u32 k = 0; k < 2; ++k) EXPECT_GT(steeredSwing[k], std::sin(0.05f)) << "front wheel " << k << " steers";
}

}  // namespace
}  // namespace tavik
