// Vehicles put into a scene: the chassis shapes and their pose, the body's
// collision group and the wheel-ray filter, the wheel outer points, the
// physics vehicle, the driver, the dissolve effect and trail, and the
// component rows with their links; a configuration that makes no body.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/vehicle/vehicle_scene_fixture.h"
#include "vehicle/vehicle_disintegration.h"
#include "vehicle/vehicle_trail.h"
#include "support/harness.h"
#include "tavik/core/math/quat.h"
#include "vehicle/game_vehicle_window.h"
#include "vehicle/vehicle_instantiate.h"

namespace tavik {
namespace {


// p turned by a shape pose's rotation, then moved by its position.
std::vector<float> Posed(const float (&rotation)[4], const float (&position)[3], TVec4<float> p) {
    // The matrix carries only the rotation; the position is added by hand afterwards, so the
    // offset itself is never turned.
    const TVec4<float> r = TransformVec4(Mat4::FromQuat({rotation[0], rotation[1], rotation[2], rotation[3]}), p);
    // Rounding to four decimals takes out the float error of a quarter turn, so callers can
    // compare with exact numbers. A leftover -0 still equals 0.
    return {std::round((r.x + position[0]) * 1e4f) / 1e4f, std::round((r.y + position[1]) * 1e4f) / 1e4f,
            std::round((r.z + position[2]) * 1e4f) / 1e4f};
}

class ShapeTest : public ::testing::Test {
protected:
    // The shapes come back as plain pointers that the tests never free. gtest builds a new fixture
    // for each test, so each starts with its own scope.
    test::HeapScope m_scope{1u << 20};
};

// Sphere centres sit one radius inside the half extents, which are (1, 0.5, 2) for the size below.
// A smoothing of 0.2 gives (0.8, 0.3, 1.8). A smoothing of 0.8 exceeds the 0.5 half height, so the
// radius becomes 0.5 and the centres (0.5, 0, 1.5).
TEST_F(ShapeTest, SmoothBoxIsEightSpheresInsideTheBox) {
    struct Case {
        float smoothing;
        float radius;
        std::vector<float> first;  // the (+, +, +) sphere
        int warnings;
    };
    const Case cases[] = {
        {0.8f, 0.5f, {0.5f, 0.0f, 1.5f}, 1},  // clamped to the smallest half extent
        {0.2f, 0.2f, {0.8f, 0.3f, 1.8f}, 0},
    };
    for (const Case& c : cases) {
        VehicleConfig config = test::BoxedCarConfig();
        // Clearing the whole record first drops whatever the shared configuration put there, so
        // just the type, size and smoothing below differ from the defaults.
        config.collision = {};
        config.collision.type = VehicleCollision::SmoothBox;
        config.collision.size = {2.0f, 1.0f, 4.0f};
        config.collision.smoothing = c.smoothing;
        // A new capture per case keeps the warning of the first case out of the count of the
        // second. It has to exist before the shapes are made, since that call writes the line.
        test::LogCapture log;
        const MovablePhysicsShapeGroup* shapes = MakeVehicleShapes(m_scope.Get(), config);
        EXPECT_EQ(log.Count("Smoothing value of"), c.warnings) << c.smoothing;
        if (c.warnings) {
            EXPECT_TRUE(log.Has("Smoothing value of 0.800000 clamped to 0.500000 due to box size"));
        }

        // One body shape comes first and four wheel spheres follow. The size and type are asserted
        // before the static_cast, which checks nothing itself.
        ASSERT_EQ(shapes->shapes.size(), 5u);
        ASSERT_EQ(shapes->shapes[0]->type, PhysicsShapeType::MultiSphereHull);
        const auto& hull = *static_cast<const PhysicsMultiSphereHull*>(shapes->shapes[0]);
        ASSERT_EQ(hull.numSpheres, 8u);
        const float x = c.first[0], y = c.first[1], z = c.first[2];
        // The signs count in binary with x slowest and z fastest: sphere 5 is (-x, y, -z). In the
        // clamped case y is 0, so spheres that differ just in the sign of y share a centre, yet
        // eight are still expected.
        const float expected[8][3] = {{x, y, z},  {x, y, -z},  {x, -y, z},  {x, -y, -z},
                                      {-x, y, z}, {-x, y, -z}, {-x, -y, z}, {-x, -y, -z}};
        for (u32 i = 0; i < 8; ++i) {
            EXPECT_EQ((std::vector<float>(hull.spheres[i], hull.spheres[i] + 3)),
                      (std::vector<float>(expected[i], expected[i] + 3)))
                << i;
            // A sphere is four floats, the centre and then the radius.
            EXPECT_EQ(hull.spheres[i][3], c.radius);
        }
    }
}

// Each turned case uses two quarter turns, because a single one could not show their order. In the
// second, x takes (0, 0, 1) to (0, -1, 0), y leaves it there and the offset lifts it to (0, -0.5,
// 0). Were the offset turned as well, the result would be (0.5, -1, 0).
TEST_F(ShapeTest, BoxPoseTurnsAboutZThenXThenYThenMoves) {
    struct Case {
        TVec3<float> rotation;
        TVec4<float> point;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0, 1}, {1, 0.5f, 0}},               // offset only
        {{test::kHalfPi, test::kHalfPi, 0}, {0, 0, 1, 1}, {0, -0.5f, 0}},  // x before y: (0, -1, 0), y first gives (1, 0, 0)
        {{test::kHalfPi, 0, test::kHalfPi}, {1, 0, 0, 1}, {0, 0.5f, 1}},   // z before x: (0, 0, 1), x first gives (0, 1, 0)
    };
    for (const Case& c : cases) {
        VehicleConfig config = test::BoxedCarConfig();
        config.collision.size = {2.0f, 1.0f, 4.0f};
        config.collision.offset = {0.0f, 0.5f, 0.0f};
        config.collision.rotation = c.rotation;
        const auto& box = *static_cast<const PhysicsBox*>(MakeVehicleShapes(m_scope.Get(), config)->shapes[0]);
        ASSERT_EQ(box.type, PhysicsShapeType::Box);
        // The configuration gives full edge lengths and the box holds halves. These values halve
        // without rounding, so exact comparison works.
        EXPECT_EQ((std::vector<float>(box.halfExtents, box.halfExtents + 3)), (std::vector<float>{1.0f, 0.5f, 2.0f}));
        EXPECT_EQ(Posed(box.localPose.rotation, box.localPose.position, c.point), c.expected)
            << c.rotation.x << " " << c.rotation.z;
    }
}

TEST_F(ShapeTest, WheelSpheresAndAnUnknownBodyType) {
    VehicleConfig config = test::BoxedCarConfig();
    // Both limits on the sphere radius are in play: half the width is 0.15 and the sidewall, (1 -
    // 0.5) x 0.4, is 0.2. The smaller one wins. All axles get the same tyre, so one expected
    // radius serves the four wheels.
    for (AxleConfig& a : config.axles) {
        a.tyreWidth = 0.3f;
        a.tyreProfile = 0.5f;
        a.tyreRadius = 0.4f;
    }
    // The cast makes a value outside the handled types. The shape code raises an assertion for it
    // and still returns a plain box, so the caller gets a complete group.
    config.collision.type = static_cast<VehicleCollision::Type>(7);
    test::ExpectAssertions asserts;
    const MovablePhysicsShapeGroup* shapes = MakeVehicleShapes(m_scope.Get(), config);
    EXPECT_TRUE(asserts.Saw("false"));
    EXPECT_EQ(shapes->shapes[0]->type, PhysicsShapeType::Box);
    for (u32 i = 0; i < 4; ++i) {
        const auto& s = *static_cast<const PhysicsSphere*>(shapes->shapes[1 + i]);
        ASSERT_EQ(s.type, PhysicsShapeType::Sphere);
        EXPECT_FLOAT_EQ(s.radius, 0.15f);  // min(0.3 / 2, (1 - 0.5) x 0.4)
        EXPECT_EQ((std::vector<float>(s.localPose.position, s.localPose.position + 3)),
                  test::Xyz(config.wheelTopPositions[i]));
        // In a unit quaternion a w of 1 leaves nothing for x, y and z, so this one check proves
        // that the sphere is not rotated.
        EXPECT_EQ(s.localPose.rotation[3], 1.0f);
    }
}

using InstantiateTest = test::VehicleSceneTest;
using test::ComponentTables;

physx::PxFilterData BodyFilter(const PhysicsDynamicActor* body) {
    physx::PxShape* shape = nullptr;
    // Asks for one shape starting at index 0, so the result speaks for the first shape alone. With
    // no shapes the pointer stays null and the filter words come back as zeros.
    body->KitActor()->getShapes(&shape, 1, 0);
    return shape ? shape->getSimulationFilterData() : physx::PxFilterData();
}

TEST_F(InstantiateTest, VehiclesLeaveHiddenWithBodyAndConfiguredPhysics) {
    VehicleConfig config = test::BoxedCarConfig();
    // An x of exactly 0 is the edge case for choosing a wheel's outer side; wheel 1 covers the
    // negative side.
    config.wheelTopPositions[0].x = 0.0f;
    config.wheelTopPositions[1].x = -0.8f;
    config.bodyMass = 900.0f;
    const GameVehicleId a = AddVehicle(config);
    const GameVehicleId b = AddVehicle();
    Instantiate();

    for (GameVehicleId id : {a, b}) {
        const GameVehicle& v = Row(id);
        // Asserted rather than expected, because the lines below go through the body and the
        // physics vehicle.
        ASSERT_TRUE(v.m_body && v.m_physicsVehicle) << id.Value();
        EXPECT_FALSE(v.m_activeVisual || v.m_activePhysics);
        EXPECT_FALSE(v.m_body->IsEnabled());
        // An id value of 0 stands for no vehicle, which is what a hidden car's slot has to give.
        EXPECT_EQ(m_system->GetVisibleVehicle(id.Index()).Value(), 0);
        // The user data is the address of the row itself, so the link holds just as long as the
        // row stays at that address.
        EXPECT_EQ(v.m_body->UserData(), &v);
        EXPECT_EQ(Vd(id)->actor, v.m_body.Get());
        EXPECT_EQ(Vd(id)->config.bodyMass, v.m_vehicleConfig.bodyMass);
    }
    EXPECT_FLOAT_EQ(Vd(a)->bodyMass, 900.0f);
    const GameVehicle& v = Row(a);
    // The outer point lies 0.1 further out than the wheel in both x and z, following the sign of
    // each. An x of 0 counts as positive and gives 0.1, -0.8 gives -0.9, and a rear z of -1.7331
    // gives -1.8331.
    EXPECT_EQ(test::Xyz(v.m_wheelOuterPositions[0]), (std::vector<float>{0.1f, -0.1747f, 1.4955f + 0.1f}));
    EXPECT_EQ(test::Xyz(v.m_wheelOuterPositions[1]), (std::vector<float>{-0.8f - 0.1f, -0.1747f, 1.4955f + 0.1f}));
    EXPECT_EQ(v.m_wheelOuterPositions[3].z, -1.7331f - 0.1f);
    EXPECT_EQ(v.m_wheelTopPositions[2].w, 1.0f);
    EXPECT_EQ(v.m_wheelOuterPositions[2].w, 1.0f);
}

// With collision off the body takes the bits and mask of m_group, the wheel rays are limited to
// that group and the dissolve is enabled. With collision on the body has the common dynamic bit,
// the ray filter stays as it was and the dissolve is disabled.
TEST_F(InstantiateTest, CollisionDecidesGroupFilterAndDissolve) {
    for (const bool collision : {false, true}) {
        // The filter is a process-wide variable that the pass without collision overwrites, so it
        // is preset in each pass. The preset also shows that the pass with collision leaves it
        // alone.
        g_wheelRayFilterFlags = 0x40000000;
        Data().m_raceRules.collision = collision;
        const GameVehicleId id = AddVehicle();
        Instantiate();
        const GameVehicle& v = Row(id);
        const physx::PxFilterData filter = BodyFilter(v.m_body.Get());
        if (collision) {
            EXPECT_EQ(filter.word0, kDynamicGroupBit);
            EXPECT_EQ(int(g_wheelRayFilterFlags), 0x40000000);
        } else {
            EXPECT_EQ(filter.word0, m_group->Bits());
            EXPECT_EQ(filter.word1, m_group->CollidesWith());
            // The dynamic bit is masked out of the ray filter although the body's own word0 may
            // carry it.
            EXPECT_EQ(u32(int(g_wheelRayFilterFlags)), m_group->Bits() & ~kDynamicGroupBit);
            // Guards the line above: if the group had no bit besides the dynamic one, both sides
            // would be 0 and the comparison would prove nothing.
            EXPECT_NE(int(g_wheelRayFilterFlags), 0);
        }
        ASSERT_TRUE(v.m_disintegration);
        EXPECT_EQ(v.m_disintegration->enabled, !collision);
        Remove(id);
    }
}

// The rule is changed between two set-ups in the same scene, so the second car shows that the win
// condition is read anew when a car is instantiated.
TEST_F(InstantiateTest, TrailOnlyWithAWinCondition) {
    Data().m_raceRules.winCondition = GameRules::MainMenu;
    const GameVehicleId none = AddVehicle();
    Instantiate();
    EXPECT_FALSE(Row(none).m_trail);

    Data().m_raceRules.winCondition = GameRules::TimeTrial;
    const GameVehicleId with = AddVehicle();
    Instantiate();
    ASSERT_TRUE(Row(with).m_trail);
    EXPECT_TRUE(Row(with).m_trail->enabled);
    // The address must be a multiple of 16, so the allocation has to honour that alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Row(with).m_trail.Get()) % 16, 0u);
}

// The link runs from the player to the car by vehicle id. Name, team and input index then reach
// the window, the row and the components; a car that no player names falls back to "Player", team
// 0 and no upload.
TEST_F(InstantiateTest, DriverNameTeamControllerAndLocalFlag) {
    const GameVehicleId driven = AddVehicle();
    const GameVehicleId free = AddVehicle();
    // The player is filled in before Instantiate, which is where the values are copied into the
    // rows.
    Player& p = *MakeDrivers(1).GetPlayer(0);
    p.name = "Ana";
    p.teamId = 2;
    p.inputIndex = 3;
    p.vehicle = driven;
    Instantiate();

    const GameVehicle& d = Row(driven);
    EXPECT_STREQ(d.m_devWindow->GetName(), "GameVehicle-Ana");
    EXPECT_EQ(d.m_teamId, 2);
    EXPECT_EQ(m_tables->booster.Find(d.m_booster.Get())->controllerId, 3);
    EXPECT_TRUE(m_tables->checkpoint.Find(d.m_checkpoint.Get())->upload);
    EXPECT_EQ(m_tables->sectorPad.Find(d.m_sectorPad.Get())->teamId, 2);

    const GameVehicle& f = Row(free);
    EXPECT_STREQ(f.m_devWindow->GetName(), "GameVehicle-Player");
    EXPECT_EQ(f.m_teamId, 0);
    EXPECT_FALSE(m_tables->checkpoint.Find(f.m_checkpoint.Get())->upload);
}

// The car has a driver here too, but with MakeDrivers(2) its checkpoint row does not upload,
// whereas MakeDrivers(1) in the test above turns it on.
TEST_F(InstantiateTest, LocalDriverOnlyWhenTheMachineHasOne) {
    const GameVehicleId id = AddVehicle();
    MakeDrivers(2).GetPlayer(0)->vehicle = id;
    Instantiate();
    EXPECT_FALSE(m_tables->checkpoint.Find(Row(id).m_checkpoint.Get())->upload);
}

// Links are ids, and an id exists once its row has been made. Energy therefore comes before wind,
// booster, kers and glider, plasma before fusion, fusion before booster, and checkpoint before the
// rows that refer to it. Upgrades need kers and booster first.
TEST_F(InstantiateTest, ComponentRowsAreLinkedInOrder) {
    const GameVehicleId id = AddVehicle();
    GameVehicle& v = Row(id);
    // Set on the row before Instantiate, which copies them on. The booster name ends up in two
    // components, fusion and booster.
    v.m_carConfig.booster = "turbo";
    v.m_carConfig.aero = "wing";
    Instantiate();

    ComponentTables& t = *m_tables;
    EXPECT_EQ(t.energy.Find(v.m_energy.Get())->maxEnergy, 1.0f);
    EXPECT_EQ(t.wind.Find(v.m_wind.Get())->energyComponent, v.m_energy.Get());
    const FusionComponent& fusion = *t.fusion.Find(v.m_fusion.Get());
    EXPECT_EQ(fusion.plasmaComponent, v.m_plasma.Get());
    EXPECT_STREQ(fusion.fusionName.c_str(), "turbo");
    const BoosterComponent& booster = *t.booster.Find(v.m_booster.Get());
    EXPECT_EQ(booster.energyComponent, v.m_energy.Get());
    EXPECT_EQ(booster.fusionComponent, v.m_fusion.Get());
    EXPECT_STREQ(booster.boostName.c_str(), "turbo");
    // The factors start at 1, which changes nothing when multiplied, until parts alter them.
    EXPECT_EQ((std::vector<float>{booster.boostMultplier, booster.burnMultplier, booster.boostPartFactor}),
              (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(t.kers.Find(v.m_kers.Get())->energyComponent, v.m_energy.Get());
    EXPECT_EQ(t.kers.Find(v.m_kers.Get())->kersPartFactor, 1.0f);
    const GliderComponent& glider = *t.glider.Find(v.m_glider.Get());
    EXPECT_STREQ(glider.aeroConfigName.c_str(), "wing");
    EXPECT_EQ(glider.energy, v.m_energy.Get());
    EXPECT_EQ(t.checkpoint.Find(v.m_checkpoint.Get())->spawningat, -1);  // the scene has a glider system
    EXPECT_EQ(t.wrongWay.Find(v.m_wrongWay.Get())->checkpointId, v.m_checkpoint.Get());
    const SectorUpgradeComponent& su = *t.sectorUpgrade.Find(v.m_sectorUpgrade.Get());
    EXPECT_EQ(su.checkpoint, v.m_checkpoint.Get());
    EXPECT_EQ(su.captureData.mostBattledSector, -1);
    EXPECT_EQ(su.captureData.mostSectorOwners, -1);
    EXPECT_EQ(t.sectorPad.Find(v.m_sectorPad.Get())->checkpointId, v.m_checkpoint.Get());
    const UpgradesComponent& up = *t.upgrades.Find(v.m_upgrades.Get());
    EXPECT_EQ(up.links.kers, v.m_kers.Get());
    EXPECT_EQ(up.links.booster, v.m_booster.Get());
    // An id of 0 means that no track ability is linked yet.
    EXPECT_EQ(up.links.trackAbility[0].Value(), 0);
    EXPECT_TRUE(v.m_partsDirty);
    // Every row names its vehicle.
    for (u16 vehicle : {t.plasma.Find(v.m_plasma.Get())->vehicle.Value(), t.reset.Find(v.m_reset.Get())->vehicle.Value(),
                        t.deathzone.Find(v.m_deathzone.Get())->vehicle.Value(),
                        t.sectorCells.Find(v.m_sectorCell.Get())->vehicle.Value(), up.vehicle.Value()})
        EXPECT_EQ(vehicle, id.Value());
}

// Set-up can run again on a finished vehicle: it makes what is missing, keeps existing objects and
// ids, and rewrites plain values such as the team and the dissolve switch.
TEST_F(InstantiateTest, ASecondSetUpFillsOnlyTheGaps) {
    const GameVehicleId id = AddVehicle();
    Instantiate();
    GameVehicle& v = Row(id);
    const u32 rows = m_tables->Rows();
    const u16 energy = v.m_energy.Get().Value();
    ImGuiGameVehicleWindow* window = v.m_devWindow.Get();
    VehicleDisintegrationEffect* effect = v.m_disintegration.Get();

    const KersComponentId kers = v.m_kers.Get();
    // Clearing the id and releasing the row belong together. With the id cleared alone, the old
    // row would stay in its table and the total checked below would be one too high.
    v.m_kers = KersComponentId();
    m_tables->kers.Release(kers);
    // Collision on means dissolve off, which the check on the kept effect relies on.
    Data().m_raceRules.collision = true;
    v.CreateComponents(m_scope.Get(), Data(), m_targets, 5, 0, "Other", false, id);

    EXPECT_EQ(m_tables->Rows(), rows);
    EXPECT_TRUE(v.m_kers.Get().IsValid());
    EXPECT_EQ(v.m_energy.Get().Value(), energy);
    EXPECT_EQ(v.m_devWindow.Get(), window);
    EXPECT_EQ(v.m_disintegration.Get(), effect);
    EXPECT_FALSE(effect->enabled);  // rewritten either way
    EXPECT_EQ(v.m_teamId, 5);
}

// The two systems are taken away before Instantiate. Their ids stay invalid, the other components
// are still made, and the checkpoint's spawningat is 0 instead of the -1 it gets with a glider
// system.
TEST_F(InstantiateTest, AMissingSystemLeavesItsIdZero) {
    Data().m_gliderSystem = nullptr;
    Data().m_upgradesSystem = nullptr;
    const GameVehicleId id = AddVehicle();
    Instantiate();
    EXPECT_FALSE(Row(id).m_glider.Get().IsValid());
    EXPECT_FALSE(Row(id).m_upgrades.Get().IsValid());
    EXPECT_EQ(m_tables->checkpoint.Find(Row(id).m_checkpoint.Get())->spawningat, 0);
}

// A script without the physics function hands over an all-zero record: no
// body can be made from it.
TEST_F(InstantiateTest, AConfigurationWithoutABodyGetsNoPhysics) {
    // Captureless lambdas convert to plain function pointers, so a case can hold its own way of
    // spoiling a good configuration.
    struct Case {
        const char* what;
        void (*spoil)(VehicleConfig&);
    };
    const Case cases[] = {
        {"all zero", [](VehicleConfig& c) { c = VehicleConfig(); }},
        {"collision size", [](VehicleConfig& c) { c.collision.size.y = 0.0f; }},
        {"wheel radius", [](VehicleConfig& c) { c.axles[1].tyreRadius = -1.0f; }},
    };
    for (const Case& c : cases) {
        VehicleConfig config = test::BoxedCarConfig();
        c.spoil(config);
        const GameVehicleId id = AddVehicle(config);
        // One line is expected per car, so the capture is made anew for each case and before
        // Instantiate.
        test::LogCapture log;
        Instantiate();
        EXPECT_EQ(log.Count("makes no body"), 1) << c.what;
        const GameVehicle& v = Row(id);
        EXPECT_FALSE(v.m_body || v.m_physicsVehicle) << c.what;
        // Components do not depend on the body and are made all the same.
        EXPECT_TRUE(v.m_energy.Get().IsValid()) << c.what;

        // The tick copes with it.
        m_system->SetVehicleActive(id, true, true);
        // An impulse on a car with no body has nothing to act on, so externalForce has to stay 0
        // below.
        const VehicleForce force{id, {1, 0, 0, 0}, {}, VehicleForce::Impulse};
        m_system->PreTick(0.01f);
        m_system->AddForces(0.01f, ArrayView<const VehicleForce>(&force, 1));
        m_system->OnSimOverride(0.01f, nullptr);
        const VehiclePhysicsResult& r = v.m_physicsResult;
        // The result still counts as valid, so readers get a complete record: no contacts, four
        // probes at -1, no surfaces and a backup with zero wheels.
        EXPECT_TRUE(r.valid);
        EXPECT_EQ(r.contacts.Size(), 0u);
        ASSERT_EQ(r.wheelProbes.Size(), 4u);
        for (u32 w = 0; w < 4; ++w) EXPECT_EQ(r.wheelProbes[w], -1.0f);
        EXPECT_EQ(r.surfaceMask, 0u);
        EXPECT_EQ(r.stateBackup->num_wheels, 0);
        EXPECT_EQ(r.externalForce.x, 0.0f);
        Remove(id);
    }
}

// A refused mass is replaced before the actor is made, as the physics
// configuration replaces it.
TEST_F(InstantiateTest, ARefusedBodyMassKeepsTheBuiltInOne) {
    const float builtIn = DefaultVehicleConfig().bodyMass;
    // NaN fails every ordered comparison, so a check such as mass <= 0 would let it through. It
    // needs its own case beside zero and the negative value.
    for (const float mass : {0.0f, -5.0f, float(NAN)}) {
        VehicleConfig config = test::BoxedCarConfig();
        config.bodyMass = mass;
        const GameVehicleId id = AddVehicle(config);
        test::LogCapture log;
        Instantiate();
        const GameVehicle& v = Row(id);
        ASSERT_TRUE(v.m_body && v.m_physicsVehicle) << mass;
        // Read from the PhysX actor rather than the configuration, to show that the replacement
        // happened before the mass was applied.
        EXPECT_FLOAT_EQ(v.m_body->KitActor()->isRigidDynamic()->getMass(), builtIn) << mass;
        // The mass serves both the actor and the physics configuration, yet the refusal is
        // reported once.
        EXPECT_EQ(log.Count("bodyMass refused, previous value kept"), 1) << mass;
        EXPECT_EQ(log.Count("makes no body"), 0) << mass;
        Remove(id);
    }
}

// A row no configuration reached yet (the hub's spare cars) gets no body
// and no error line either.
TEST_F(InstantiateTest, ARowWithoutAConfigurationStaysQuiet) {
    const GameVehicleId id = AddVehicle(VehicleConfig());
    // This flag is what parts the row from the "all zero" case above, which has the same
    // configuration but does log the line. It must be cleared before Instantiate.
    Row(id).m_configLoaded = false;
    test::LogCapture log;
    Instantiate();
    EXPECT_EQ(log.Count("makes no body"), 0);
    EXPECT_FALSE(Row(id).m_body || Row(id).m_physicsVehicle);
}

}  // namespace
}  // namespace tavik
