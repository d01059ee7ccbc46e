// The vehicle table inside a fixed tick: force requests on stand-in bodies,
// the read-back after the physics step (packing, correction decay, wheel
// contacts and surface bits), the contact timer and "OnBump" over ticks with
// real contacts, the reset pass, and a steady tick of a full field that takes
// nothing from the heap.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/vehicle/vehicle_scene_fixture.h"
#include "support/harness.h"
#include "tavik/core/heap.h"
#include "track/track.h"
#include "vehicle/vehicle_commands.h"

namespace tavik {
namespace {

std::vector<float> Rounded(std::vector<float> v, float unit = 1e-4f) {
    for (float& f : v) f = std::round(f / unit) * unit + 0.0f;
    return v;
}

using TickTest = test::VehicleSceneTest;

TEST_F(TickTest, ForcesByTypeMoveTheBodyAndSumTheWorldForces) {
    // The two times play different parts. An impulse enters the force sum divided by dt, so 10 /
    // 0.01 gives 1000, while a force changes the velocity of the 1 kg body by force * step.
    const float dt = 0.01f;
    const float step = float(kTick);
    struct Case {
        const char* name;
        u32 kind;
        TVec4<float> force;
        TVec4<float> position;
        Mat4 pose;
        // Expected sum in world axes. Aero, thrust and torque move or turn the body but leave this
        // sum at zero.
        std::vector<float> externalForce;
        std::vector<float> velocityXZ;  // after one step of a 1 kg body
        std::vector<float> spinSign;
    };
    const Mat4 turned = Mat4RotationY(test::kHalfPi);  // body x is world -z
    // Tells an offset from a world point. With the body at x = 5, offset 1 and an upward impulse
    // give a spin about +z; read as a world point, 1 - 5 = -4 would turn it the other way.
    const Mat4 aside = Mat4Translation(TVec3<float>{5.0f, 0.0f, 0.0f});
    const Case cases[] = {
        {"force", 0, {3, 0, 0, 2}, {}, Mat4Identity(), {3, 0, 0}, {3 * step, 0}, {0, 0, 0}},
        {"impulse", 1, {10, 0, 0, 0}, {}, Mat4Identity(), {1000, 0, 0}, {10, 0}, {0, 0, 0}},
        {"local force", 2, {1, 0, 0, 0}, {}, turned, {0, 0, -1}, {0, -step}, {0, 0, 0}},
        {"local impulse", 3, {1, 0, 0, 0}, {}, turned, {0, 0, -100}, {0, -1}, {0, 0, 0}},
        {"boost", 4, {0, 0, 2, 0}, {}, Mat4Identity(), {0, 0, 200}, {0, 2}, {0, 0, 0}},
        {"aero", 6, {1, 0, 0, 0}, {}, turned, {0, 0, 0}, {0, -step}, {0, 0, 0}},
        {"thrust", 7, {0, 0, 2, 0}, {}, Mat4Identity(), {0, 0, 0}, {0, 2 * step}, {0, 0, 0}},
        {"torque", 8, {0, 0, 1, 0}, {}, turned, {0, 0, 0}, {0, 0}, {1, 0, 0}},
        // The position is an offset from the body's origin in world axes.
        {"impulse at offset", 1, {0, 1, 0, 0}, {1, 0, 0, 0}, aside, {0, 100, 0}, {0, 0}, {0, 0, 1}},
    };
    const GameVehicleId id = AddVehicle();
    for (const Case& c : cases) {
        PhysXDynamicActor* body = StandInBody(id, c.pose);
        // The same row serves all cases and each expects only its own force, so the sum must start
        // from zero again in each round.
        m_system->PreTick(dt);
        const VehicleForce f{id, c.force, c.position, c.kind};
        m_system->AddForces(dt, ArrayView<const VehicleForce>(&f, 1));
        Step(1);
        EXPECT_EQ(Rounded(test::Xyz(Row(id).m_externalForce)), Rounded(c.externalForce)) << c.name;
        const physx::PxVec3 v = Velocity(body);
        // The y part is left out, so the upward impulse of the last case shows only in the force
        // sum and in the spin.
        EXPECT_EQ(Rounded({v.x, v.z}), Rounded(c.velocityXZ)) << c.name;
        const physx::PxVec3 w = AngularVelocity(body);
        // Reduces each axis to -1, 0 or 1, with anything within 1e-6 counted as no spin, because
        // only the direction of the turn is expected.
        const std::vector<float> spin{float((w.x > 1e-6f) - (w.x < -1e-6f)), float((w.y > 1e-6f) - (w.y < -1e-6f)),
                                      float((w.z > 1e-6f) - (w.z < -1e-6f))};
        EXPECT_EQ(spin, c.spinSign) << c.name;
        // The next case gives the row a new body, and this one must not take part in its step.
        body->SetEnabled(false);
    }
}

TEST_F(TickTest, RequestsThatNameNoBodyOrCarryNoNumbersDoNothing) {
    const GameVehicleId id = AddVehicle();
    const GameVehicleId bodiless = AddVehicle();
    PhysXDynamicActor* body = StandInBody(id);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const VehicleForce requests[] = {
        {GameVehicleId(), {1, 0, 0, 0}, {}, 0},       // no vehicle
        {GameVehicleId(9), {1, 0, 0, 0}, {}, 0},      // beyond the table
        {bodiless, {1, 0, 0, 0}, {}, 0},              // no body
        {id, {nan, 0, 0, 0}, {}, 1},                  // refused, logged
        {id, {0, 0, 0, 0}, {0, nan, 0, 0}, 0},        // refused, not logged again
        {id, {1, 0, 0, 0}, {}, 1},                    // an impulse without time
    };
    test::LogCapture log;
    m_system->PreTick(0.01f);
    // With a dt of zero an impulse cannot be turned into a force, so the sum stays zero even for
    // the last, valid request. The velocity still changes, by 1 / 1 kg = 1.
    m_system->AddForces(0.0f, ArrayView<const VehicleForce>(requests, 6));
    EXPECT_EQ(log.Count("non-finite"), 1);
    EXPECT_EQ(test::Xyz(Row(id).m_externalForce), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(test::Xyz(Row(bodiless).m_externalForce), (std::vector<float>{0, 0, 0}));
    Step(1);
    EXPECT_FLOAT_EQ(Velocity(body).x, 1.0f);  // the impulse still moved the body

    test::ExpectAssertions asserts;
    // A kind outside the known ones is a caller's error: it raises an assertion and adds nothing
    // to the sum, unlike the bad requests above, which are skipped.
    const VehicleForce unknown{id, {1, 0, 0, 0}, {}, 9};
    m_system->AddForces(0.01f, ArrayView<const VehicleForce>(&unknown, 1));
    EXPECT_TRUE(asserts.Saw("false"));
    EXPECT_EQ(Row(id).m_externalForce.x, 0.0f);
}

TEST_F(TickTest, BoostInReverseSelectsFirstGear) {
    Ground();
    const GameVehicleId id = AddVehicle();
    Instantiate();
    m_system->SpawnVehicle(id, Mat4Translation(TVec3<float>{0.0f, 0.8f, 0.0f}));
    VdVehicle* vd = Vd(id);
    // Covers reverse, neutral and first: only reverse may change, from -1 to 1, while 0 and 1 must
    // stay as they are.
    for (const s32 gear : {-1, 0, 1}) {
        vd->SetGear(gear);
        Step(1);  // drained; the read-out follows at the tick
        ASSERT_EQ(vd->gear, gear);
        const VehicleForce boost{id, {0, 0, 1, 0}, {}, VehicleForce::BoostImpulse};
        m_system->AddForces(float(kTick), ArrayView<const VehicleForce>(&boost, 1));
        // Runs the queued commands without a tick. The gear is therefore read from the car itself,
        // as vd->gear would still hold the value of the last tick.
        Drain();
        EXPECT_EQ(vd->car->GetGear(), gear < 0 ? 1 : gear) << gear;
        if (gear < 0) {
            EXPECT_EQ(vd->autoReverseState, 0u);
        }
    }
}

TEST_F(TickTest, PositionsPackInsideTheBoundsAndOrientationsToTwelveBits) {
    const GameVehicleId id = AddVehicle();
    PhysXDynamicActor* body = StandInBody(id);
    // Each component takes 12 bits, and the values fit (c + 1) * 2047: the three zeros give 2047
    // and w = 1 gives 4094 in the top field.
    const u64 identity = 2047ull | 2047ull << 12 | 2047ull << 24 | 4094ull << 36;
    struct Case {
        TVec3<float> min, max, at;
        std::vector<float> packed;
    };
    // Each axis is (at - min) / (max - min) * 2^24, clamped to the bounds. In the third case x =
    // 200 stops at 16777216, y = -20 stops at 0, and z = 0 gives 1000 / 2000, half of the range.
    const Case cases[] = {
        {{-100, -10, -1000}, {100, 10, 1000}, {-100, -10, -1000}, {0, 0, 0}},
        {{-100, -10, -1000}, {100, 10, 1000}, {100, 10, 1000}, {16777216, 16777216, 16777216}},
        {{-100, -10, -1000}, {100, 10, 1000}, {200, -20, 0}, {16777216, 0, 8388608}},
        {{0, 0, 0}, {0, 0, 0}, {3, 4, 5}, {0, 0, 0}},  // no bounds yet: nothing to divide by
    };
    for (const Case& c : cases) {
        m_system->m_minPosition = c.min;
        m_system->m_maxPosition = c.max;
        body->SetTransform(Mat4Translation(c.at));
        m_system->OnSimOverride(0.01f, nullptr);
        const VehiclePhysicsResult& r = Row(id).m_physicsResult;
        EXPECT_EQ(test::Xyz(r.packedPosition), c.packed) << c.at.x;
        EXPECT_EQ(r.packedOrientation, identity);
        EXPECT_TRUE(r.valid);
        EXPECT_EQ(r.vehicle, id);
    }
}

TEST_F(TickTest, CorrectionOffsetsHalveEverySmoothingTime) {
    const GameVehicleId id = AddVehicle();
    StandInBody(id, Mat4Translation(TVec3<float>{10.0f, 0.0f, 0.0f}));
    GameVehicle& v = Row(id);
    m_system->m_physicsScene = m_scene;  // as the scene's instantiation sets it
    m_system->m_correctionSmoothing = 0.1f;
    // A quaternion holds the sine and cosine of half the angle, hence 0.2 for a turn of 0.4.
    const float half = 0.5f * 0.4f;  // a turn of 0.4 rad about y
    v.m_visualRotationOffset = {0.0f, std::sin(half), 0.0f, std::cos(half)};
    v.m_visualPositionOffset = {1.0f, 0.0f, 0.0f};

    m_system->OnSimOverride(0.0f, nullptr);  // no time, no decay
    EXPECT_EQ(v.m_visualPositionOffset.x, 1.0f);
    EXPECT_FLOAT_EQ(v.m_physicsResult.transform[3].x, 11.0f);  // the offset shows

    // Exactly one smoothing time passes, so both offsets halve: the position from 1 to 0.5, shown
    // at 10 + 0.5, and the turn from 0.4 to 0.2 rad. Twice the arcsine of y gives the angle back.
    m_system->OnSimOverride(0.1f, nullptr);
    EXPECT_FLOAT_EQ(v.m_visualPositionOffset.x, 0.5f);
    EXPECT_NEAR(2.0f * std::asin(v.m_visualRotationOffset.y), 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(v.m_physicsResult.transform[3].x, 10.5f);
    // The pool holds several sets of transforms, so the body's slot has to be looked up in the
    // current one.
    const Mat4 shown = m_scene->m_transforms.m_transforms[m_scene->m_transforms.m_current][v.m_body->TransformSlot()];
    EXPECT_FLOAT_EQ(shown[3].x, 10.5f);  // the display pool shows it too
}

TEST_F(TickTest, AHiddenRowKeepsItsResultButTurnsInvalid) {
    const GameVehicleId id = AddVehicle();
    StandInBody(id);
    m_system->OnSimOverride(0.01f, nullptr);
    GameVehicle& v = Row(id);
    // A marker that a real read-back of the resting body would overwrite; finding 42 again shows
    // that the hidden row was skipped.
    v.m_physicsResult.speed = 42.0f;
    WheelContact contact;
    // The result only views its contacts and does not own them, so a row that is no longer
    // refreshed must drop the view rather than keep pointing at old memory.
    v.m_physicsResult.contacts = ArrayView<const WheelContact>(&contact, 1);
    v.m_activeVisual = false;
    m_system->OnSimOverride(0.01f, nullptr);
    EXPECT_FALSE(v.m_physicsResult.valid);
    EXPECT_EQ(v.m_physicsResult.contacts.Size(), 0u);
    EXPECT_EQ(v.m_physicsResult.speed, 42.0f);
}

// The tick hooks of the gameplay data around real steps.
class HookedTickTest : public test::VehicleSceneTest {
protected:
    // Runs the given number of physics steps with the gameplay hooks in place and returns what
    // Step returns.
    int Tick(int steps = 1) {
        auto preTick = [&](double, float dt) { GameplayPreTick(m_frame.Get(), dt); };
        auto simOverride = [&](double, float dt) { Data().OnVehicleSimOverride(dt); };
        auto postTick = [&](double, float) {
            GameplayPostTick(m_frame.Get());
            // Counted after the post-tick hook of every step, so a tick that touched counts once
            // per vehicle. The exact comparison works because a touch sets the time to exactly
            // zero.
            for (GameVehicle& v : *m_system) m_touching += v.m_collisionTimer->sinceContact == 0.0f ? 1 : 0;
        };
        PhysicsStepCallbacks callbacks;
        callbacks.onPreTick = preTick;
        callbacks.onSimOverride = simOverride;
        callbacks.onPostTick = postTick;
        return Step(steps, callbacks);
    }
    // Keeps adding up over several Tick calls, so a test that wants the change must remember the
    // earlier value.
    int m_touching = 0;
};

TEST_F(HookedTickTest, WheelsOnOneSurfaceSetItsSectorBit) {
    Ground();
    const GameVehicleId id = AddVehicle();
    Instantiate();
    m_system->SetVehicleActive(id, true, true);
    VehicleTeleport start;
    start.vehicle = id;
    start.transform = Mat4Translation(TVec3<float>{0.0f, 0.8f, 0.0f});
    m_system->PlaceVehicles(ArrayView<const VehicleTeleport>(&start, 1));
    Track track;
    Data().m_track = &track;
    // The wheels need time to come down from the start height and rest on the road before contacts
    // can be expected on all four.
    Tick(kSettle);

    struct Case {
        SectorMaterialKey key;
        u32 mask;
    };
    // The bit is the first number plus four times the second: {2, 1} gives 2 + 4 = 6, so 64, and
    // {3, 7} gives 3 + 28 = 31, the last bit of the mask. {0, 8} gives 32, which no longer fits.
    const Case cases[] = {{{2, 1}, 64u}, {{0, 0}, 1u}, {{3, 7}, 1u << 31}, {{0, 8}, 0u}};  // bit 32: nothing
    for (const Case& c : cases) {
        // The old entry goes first, so that the insert never meets a key already stored for the
        // same material.
        track.m_materialSectorKeys.erase(m_road);
        track.m_materialSectorKeys.insert(m_road, c.key);
        Tick();
        const VehiclePhysicsResult& r = Row(id).m_physicsResult;
        ASSERT_EQ(r.contacts.Size(), 4u);
        EXPECT_EQ(r.wheelsOnGround, 4);
        EXPECT_EQ(r.surfaceMask, c.mask) << c.key.type << " " << c.key.sector;
    }
    const VehiclePhysicsResult& r = Row(id).m_physicsResult;
    for (u32 w = 0; w < 4; ++w) {
        EXPECT_EQ(r.contacts[w].wheelIdx, w);
        EXPECT_EQ(r.contacts[w].material, m_road);
        EXPECT_EQ(r.wheelProbes[w], Vd(id)->wheelContacts[w].probe);
    }
    EXPECT_EQ(r.stateBackup->num_wheels, 4);
    EXPECT_LT(std::fabs(r.speed), 10.0f);  // standing, still settling
    EXPECT_NEAR(r.transform[3].y, Vd(id)->actor->GetTransform()[3].y, 1e-6f);

    // This also drops the pointer to the local track before that goes out of scope.
    Data().m_track = nullptr;  // no map: no bits
    Tick();
    EXPECT_EQ(Row(id).m_physicsResult.surfaceMask, 0u);
}

TEST_F(HookedTickTest, TheContactTimerAndOnBumpFollowTheTouchingTicks) {
    Ground();
    const GameVehicleId id = AddVehicle();
    StandInBody(id, Mat4Translation(TVec3<float>{0.0f, 0.5f, 0.0f}));  // resting on the ground
    // The script counts its own calls in a global, which lets the test compare the calls with the
    // touching ticks seen from C++.
    ASSERT_TRUE(LuaDoString(m_lua, "bumps = 0 car = {} function car:OnBump() bumps = bumps + 1 end", "test"));
    TryGetGlobal(Row(id).m_script, m_lua.L, LuaGlobalKey("car", true));
    // Pops what it pushed, so the Lua stack is as deep after each reading as before.
    const auto bumps = [&] {
        lua_getglobal(m_lua.L, "bumps");
        const int n = int(lua_tonumber(m_lua.L, -1));
        lua_pop(m_lua.L, 1);
        return n;
    };

    Tick(20);
    const CollisionTimer& t = *Row(id).m_collisionTimer;
    // Leaves room for up to two ticks without a touch; the checks below use the counted number
    // instead of assuming 20.
    EXPECT_GE(m_touching, 18);
    EXPECT_EQ(bumps(), m_touching);
    EXPECT_EQ(t.sinceContact, 0.0f);
    // The first touching tick starts the stretch at zero and only the later ones add time, so 20
    // touching ticks make 19 * kTick.
    EXPECT_NEAR(t.contactTime, float(m_touching - 1) * float(kTick), 1e-5f);

    // Lifted clear: no contact, no bump, the free time grows.
    Row(id).m_body->SetTransform(Mat4Translation(TVec3<float>{0.0f, 50.0f, 0.0f}));
    const int before = m_touching;
    Tick(10);
    EXPECT_EQ(m_touching, before);
    EXPECT_EQ(bumps(), before);
    EXPECT_EQ(t.contactTime, 0.0f);
    EXPECT_NEAR(t.sinceContact, 10.0f * float(kTick), 1e-5f);
    EXPECT_EQ(Row(id).m_physicsResult.timeSinceContact, t.sinceContact);

    // Back down: the free stretch is recorded as the gap.
    Row(id).m_body->SetTransform(Mat4Translation(TVec3<float>{0.0f, 0.5f, 0.0f}));
    Tick(1);
    EXPECT_EQ(t.sinceContact, 0.0f);
    // The 10 free ticks plus the tick that ends in the new contact make 11.
    EXPECT_NEAR(t.lastGap, 11.0f * float(kTick), 1e-5f);
    // The row's script reference has to be given back while the Lua state still exists.
    Row(id).m_script.Release(m_lua.L);
}

TEST_F(HookedTickTest, AResetEndsTheRunningFusionOnce) {
    const GameVehicleId id = AddVehicle();
    const GameVehicleId other = AddVehicle();
    Instantiate();
    // Both fusions run at the start, so the row that was not freshly reset shows that the pass
    // leaves others alone.
    for (GameVehicleId v : {id, other}) m_tables->fusion.Find(Row(v).m_fusion.Get())->isFusionOn = true;
    Row(id).m_resetFlags = GameVehicle::kResetAll;
    Row(other).m_resetFlags = 2;  // seen by gameplay already
    GameplayPostTick(m_frame.Get());
    EXPECT_FALSE(m_tables->fusion.Find(Row(id).m_fusion.Get())->isFusionOn);
    EXPECT_TRUE(m_tables->fusion.Find(Row(other).m_fusion.Get())->isFusionOn);
    EXPECT_EQ(Row(id).m_resetFlags, 2);
    // Both rows now hold 2, so a second pass must hand out no fusion to end; otherwise one reset
    // would act again on later ticks.
    const ArrayView<FusionComponentId> again = m_system->ProcessBumps(m_frame.Get(), m_lua);
    EXPECT_EQ(again.Size(), 0u);
}

TEST_F(TickTest, ABodyThatIsNotItsRowsIsReportedAndIgnored) {
    const GameVehicleId a = AddVehicle();
    const GameVehicleId b = AddVehicle();
    PhysXDynamicActor* own = StandInBody(b);
    PhysicsBox box;
    // Made with row b as its owner, although that row's m_body is the other body. This is the
    // mismatch the callbacks must notice.
    auto* stranger = m_scope.Get().New<PhysXDynamicActor>(*m_scene, box, *m_road, Mat4Identity(), 1.0f, nullptr,
                                                          &Row(b), nullptr, nullptr);
    Row(a).m_collisionTimer->sinceContact = 1.0f;
    // A nonzero start makes a wrongly accepted touch visible, since a touch sets this time to
    // zero.
    Row(b).m_collisionTimer->sinceContact = 1.0f;
    test::ExpectAssertions asserts;
    GameVehicle::TouchCallback(stranger, own);
    GameVehicle::TriggerCallback(stranger, own);
    GameVehicle::TouchCallback(nullptr, own);
    EXPECT_TRUE(asserts.Saw("self && self->m_body == me"));
    EXPECT_TRUE(asserts.Saw("me"));
    EXPECT_EQ(Row(b).m_collisionTimer->sinceContact, 1.0f);
    EXPECT_EQ(Row(b).m_triggers.size(), 0u);

    // Only the first argument has to be the row's own body; the second may be any other. The touch
    // moves the old time of 1.0 into lastGap and restarts the count at zero.
    GameVehicle::TouchCallback(own, stranger);  // its own body
    EXPECT_EQ(Row(b).m_collisionTimer->sinceContact, 0.0f);
    EXPECT_EQ(Row(b).m_collisionTimer->lastGap, 1.0f);
}

// A full field's steady tick: the glue takes nothing from the heap once the
// wing lists have grown.
class FullFieldTest : public test::VehicleSceneTest {
protected:
    // Makes room for 320 vehicles, the number the test below adds.
    FullFieldTest() : VehicleSceneTest(320) {}
};

TEST_F(FullFieldTest, ASteadyTickTakesNothingFromTheHeap) {
    Ground();
    for (u32 i = 0; i < 320; ++i) AddVehicle();
    Instantiate();
    m_system->ActivateAllVehicles();
    std::vector<VehicleForce> forces;
    std::vector<VehicleWing> wings;
    // Each vehicle gets three forces and two wings, 960 and 640 in all. The lists are filled
    // before measuring, so their own growth does not count.
    for (GameVehicleSystem::Iterator it = m_system->begin(); it != m_system->end(); ++it) {
        forces.push_back({it.GetId(), {1, 0, 0, 0}, {}, VehicleForce::Force});
        forces.push_back({it.GetId(), {0, 0, 1, 0}, {0, 1, 0, 0}, VehicleForce::LocalForce});
        forces.push_back({it.GetId(), {0, 1, 0, 0}, {}, VehicleForce::Impulse});
        wings.push_back({it.GetId(), {}, 1.0f, {0, 1, 0}, 0.5f, {0, 0, 1}});
        wings.push_back({it.GetId(), {}, 1.0f, {0, 1, 0}, 0.5f, {0, 0, 1}});
    }
    Track track;
    track.m_materialSectorKeys.insert(m_road, SectorMaterialKey{1, 2});
    // Calls the phases in tick order without a physics step. The frame memory is unwound at the
    // end of each round, so it does not pile up over the rounds.
    const auto tick = [&] {
        m_system->PreTick(float(kTick));
        m_system->AssignWings(ArrayView<const VehicleWing>(wings.data(), u32(wings.size())));
        m_system->AddForces(float(kTick), ArrayView<const VehicleForce>(forces.data(), u32(forces.size())));
        m_system->OnSimOverride(float(kTick), &track.m_materialSectorKeys);
        m_system->ProcessBumps(m_frame.Get(), m_lua);
        m_frame.Get().Unwind();
    };
    // A first round lets the wing lists reach their size; only the three rounds after it are
    // measured.
    tick();
    const s64 before = GetTotalMemoryUsage();
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(GetTotalMemoryUsage(), before);
    // Still two after four rounds, so the wings are replaced each tick and not added to. Ids start
    // at 1, which makes 320 the last row.
    EXPECT_EQ(Row(GameVehicleId(320)).m_wings.size(), 2u);
    EXPECT_TRUE(Row(GameVehicleId(1)).m_physicsResult.valid);
}

}  // namespace
}  // namespace tavik
