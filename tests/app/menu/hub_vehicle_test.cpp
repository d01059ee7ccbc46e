// The vehicle on the hub platform: its positions over listed, fixed and
// built vehicles, its loads, selection with and without dissolving, its
// following of the editor and of the turntable, and whether it can race.
#include <gtest/gtest.h>

#include <cmath>

#include "app/menu/hub_vehicle_fixture.h"
#include "config/preferences.h"
#include "menu/hub_menu.h"
#include "support/harness.h"
#include "tavik/core/math/quat.h"

namespace tavik::test {
namespace {

// These tests drive one hub vehicle over a table that Ready fills with presets first and spare
// slots after them, up to eight rows. A position counts through the listed presets, then the fixed
// vehicles, then the built ones. SetVehicle puts the vehicle at m_vehicleIndex on show,
// SelectVehicle and UpdateParts move that index, and FollowPlatform and IsReadyToRace work on the
// vehicle it names. Owned vehicles go into the rig before Ready is called. OnReady is accepted
// once per hub vehicle, so tests that loop over loads rebuild the whole fixture for each case.
TEST_F(HubVehicleTest, PositionsRunOverListedFixedAndBuiltVehicles) {
    m_rig->OwnVehicle(1, "Fixed One", "100,200");
    m_rig->OwnBuilt(1000, "Built One", true);
    EXPECT_FALSE(Ready({"preset_a", "preset_b"}));
    EXPECT_EQ(m_vehicle->NumListed(), 2u);
    EXPECT_EQ(m_vehicle->NumFixed(), 1u);
    ASSERT_EQ(m_vehicle->m_allVehicles.Size(), 8u);
    // Two presets and six spare slots make eight positions, though only four have a vehicle behind
    // them here. Rows were created in the same order, so position and row index agree.
    for (u32 p = 0; p < 8; ++p) EXPECT_EQ(m_vehicle->GetGameVehicleId(p), GameVehicleId::FromIndex(p)) << p;
    // Every vehicle waits at the spawn point.
    EXPECT_NEAR(Row(GameVehicleId::FromIndex(0)).m_body->GetTransform().rows[3].x, 5.0f, 1e-5f);

    // Presets have no part tree. Position 2 is the first after two presets, so fixed vehicle 0;
    // position 3 also skips the one fixed vehicle and gives chassis 0.
    const struct {
        u32 position;
        const VehiclePart* tree;
    } cases[] = {{0, nullptr},
                 {1, nullptr},
                 {2, m_rig->fixed->GetVehicle(0)},
                 {3, m_rig->parts->GetChassis(0u)}};
    for (const auto& c : cases) {
        // Writing the index directly leaves SelectVehicle out, so SetVehicle alone has to find the
        // right tree and show the row.
        m_vehicle->m_vehicleIndex = c.position;
        m_vehicle->SetVehicle(Services(), Data());
        EXPECT_EQ(m_vehicle->VehiclePartTree(), c.tree) << c.position;
        EXPECT_TRUE(m_system->IsVehicleVisible(GameVehicleId::FromIndex(c.position))) << c.position;
    }
}

// Position 8 is the first one past the end of the eight rows, where the lookup asserts and still
// returns the invalid id.
TEST_F(HubVehicleTest, PositionsOutsideTheListAreRefused) {
    Ready({"preset_a"});
    {
        ExpectAssertions expect;
        EXPECT_EQ(m_vehicle->GetGameVehicleId(8), GameVehicleId());
        EXPECT_TRUE(expect.Saw("vehicleIdx < m_allVehicles.Size()"));
    }
    LogCapture log;
    // The output starts as a valid row, so the check below can tell an id that was cleared from
    // one left untouched.
    GameVehicleId out = GameVehicleId::FromIndex(3);
    EXPECT_EQ(m_vehicle->SelectVehicle(&out, Services(), Data(), At(1.0), 40, true), GameVehicleId());
    EXPECT_EQ(out, GameVehicleId());
    EXPECT_EQ(m_vehicle->m_vehicleIndex, 0u) << "the selection stays";
    EXPECT_TRUE(log.Has("No vehicle at position 40"));
}

TEST_F(HubVehicleTest, FailedLoadsGiveTheirMessageAndASecondReadyIsRefused) {
    const struct {
        const char* name;
        bool catalogue;
        bool busy;
        const char* message;
    } cases[] = {
        {"all loaded", true, false, ""},
        {"no catalogue: the parts fail", false, false, "Failed to load vehicle parts."},
        {"inventory busy: the fixed vehicles' message replaces it", true, true, "Failed to load vehicles."},
    };
    for (const auto& c : cases) {
        // A second OnReady on the same hub vehicle would assert, so each case gets a new table and
        // rig. The first pass tears down what gtest itself set up, and the last case's fixture
        // stays for the check after the loop.
        HubVehicleTest::TearDown();
        HubVehicleTest::SetUp();
        if (!c.catalogue) BareRig();
        if (c.busy) m_rig->inventory->m_state = InventoryState::Syncing;
        rde::string message;
        // Ready passes on OnReady's result, where true means failure, so it must be true exactly
        // when a message is expected.
        EXPECT_EQ(Ready({"preset_a"}, &message), c.message[0] != 0) << c.name;
        EXPECT_EQ(message, rde::string(c.message)) << c.name;
        EXPECT_EQ(m_vehicle->NumListed(), 1u) << c.name << ": what loaded stays usable";
    }
    // The hub vehicle left from the busy case failed to load, yet its position list exists
    // already. That is why even a retry after a failure is refused.
    ExpectAssertions expect;
    rde::string message;
    m_vehicle->OnReady(m_scope.Get(), Services(), *m_system, message);
    EXPECT_TRUE(expect.Saw("!m_allVehicles"));
}

// With dissolving, both rows are visible after the switch and the old one gets the switch time as
// its end time. Without it, the old row is hidden at once and its end time stays 0.
TEST_F(HubVehicleTest, DissolvingKeepsTheOldVehicleWhileItsEffectRuns) {
    const struct {
        bool dissolve;
        bool oldVisible;
        double dissolveStamp;
    } cases[] = {{true, true, 2.0}, {false, false, 0.0}};
    for (const auto& c : cases) {
        HubVehicleTest::TearDown();
        HubVehicleTest::SetUp();
        Ready({"preset_a", "preset_b"});
        const GameVehicleId a = GameVehicleId::FromIndex(0), b = GameVehicleId::FromIndex(1);
        // Puts preset_a on show first, so that the selection has an old vehicle to dissolve or
        // hide.
        m_vehicle->SetVehicle(Services(), Data());
        GameVehicleId out;
        EXPECT_EQ(m_vehicle->SelectVehicle(&out, Services(), Data(), At(2.0), 1, c.dissolve), b);
        EXPECT_EQ(out, b);
        EXPECT_EQ(m_system->IsVehicleVisible(a), c.oldVisible) << c.dissolve;
        EXPECT_TRUE(m_system->IsVehicleVisible(b));
        EXPECT_EQ(Row(a).m_disintegration->endTime, c.dissolveStamp) << c.dissolve;
        EXPECT_EQ(Row(b).m_disintegration->startTime, 2.0) << "materialises from now";
    }
}

TEST_F(HubVehicleTest, SelectingTheShownPositionReplacesItWithoutHidingAnything) {
    Ready({"preset_a", "preset_b"});
    const GameVehicleId a = GameVehicleId::FromIndex(0);
    m_vehicle->SetVehicle(Services(), Data());
    // Moved well away from the spawn point, so that a return to x 5 and z 0 can only come from
    // being placed anew.
    Row(a).m_body->SetTransform(Mat4Translation(TVec3<float>{9.0f, 0.5f, 9.0f}));
    // The platform has sunk and turned: the spawn point goes with it.
    m_platform->m_transform.rows[3] = {0.0f, -0.5f, 0.0f, 1.0f};
    // The output pointer may be null. Dissolving is asked for, but old and new row are the same
    // here, so hiding or dissolving the old one would take away the vehicle just placed.
    EXPECT_EQ(m_vehicle->SelectVehicle(nullptr, Services(), Data(), At(3.0), 0, true), a);
    EXPECT_TRUE(m_system->IsVehicleVisible(a));
    EXPECT_EQ(Row(a).m_disintegration->endTime, 0.0) << "nothing dissolves";
    const Mat4 placed = Row(a).m_body->GetTransform();
    EXPECT_NEAR(placed.rows[3].x, 5.0f, 1e-4f);
    EXPECT_NEAR(placed.rows[3].z, 0.0f, 1e-4f);
}

TEST_F(HubVehicleTest, FollowingTurnsRigidlyAndPushesOnlyBeyondTheSlack) {
    Ready({"preset_a"});
    PhysicsDynamicActor* body = Row(GameVehicleId::FromIndex(0)).m_body.Get();
    // Counts the forces waiting on the body, which shows a push without running a physics step.
    auto pending = [&] { return body->KitActor()->isRigidDynamic()->shimStats().pendingForces; };
    // Only the x and z gap to the spawn point at (5, 0, 0) counts: 0.005 and 0.009 stay within the
    // slack, while 0.02 and about 2.24 lie beyond it.
    const struct {
        float x, y, z;
        bool pushed;
    } cases[] = {
        {5.005f, 0.5f, 0.0f, false},
        {5.0f, 40.0f, 0.009f, false},  // high above: the height never counts
        {5.02f, 0.5f, 0.0f, true},
        {3.0f, 0.5f, 1.0f, true},
    };
    for (const auto& c : cases) {
        body->SetTransform(Mat4Translation(TVec3<float>{c.x, c.y, c.z}));
        // No step runs inside the loop, so pushes of earlier cases may still be waiting; the count
        // is compared with its value just before the call.
        const u32 before = pending();
        m_vehicle->FollowPlatform(*m_system, Mat4Identity());
        EXPECT_EQ(pending() > before, c.pushed) << c.x << "," << c.y << "," << c.z;
    }
    // The push is 200 times the horizontal gap, towards the spawn point.
    Step(1);
    // The step above uses up the loop's pushes and the body restarts at rest, so the speed
    // measured next comes from a single push.
    body->SetTransformAndVelocity(Mat4Translation(TVec3<float>{4.0f, 0.5f, 0.0f}), {}, {}, true);
    m_vehicle->FollowPlatform(*m_system, Mat4Identity());
    Step(1);
    physx::PxRigidDynamic* kit = body->KitActor()->isRigidDynamic();
    // The gap is 5 - 4 = 1, so the push is 200. Velocity times mass gives the momentum gained,
    // which keeps the check independent of the car's mass.
    EXPECT_NEAR(kit->getLinearVelocity().x * kit->getMass(), 200.0f, 10.0f);
    EXPECT_NEAR(kit->getLinearVelocity().z, 0.0f, 1e-3f);

    // A quarter turn of the platform turns the body at its place.
    body->SetTransformAndVelocity(Mat4Translation(TVec3<float>{5.0f, 0.5f, 0.0f}), {}, {}, true);
    // The body stands at the spawn point, so no push mixes in. Its x axis turns to -z while its
    // position stays.
    m_vehicle->FollowPlatform(*m_system, Mat4RotationY(0.5f * 3.1415927f));
    const Mat4 turned = body->GetTransform();
    EXPECT_NEAR(turned.rows[0].z, -1.0f, 1e-5f);
    EXPECT_NEAR(turned.rows[3].x, 5.0f, 1e-5f);
    EXPECT_NEAR(turned.rows[3].y, 0.5f, 1e-5f);
}

// With one preset and no fixed vehicles, the two chassis take positions 1 and 2. Trees are
// compared by address, so the hub vehicle must refer to the rig's own parts.
TEST_F(HubVehicleTest, TheEditorsChassisIsShownRefreshedOrLetGo) {
    m_rig->OwnBuilt(1000, "First", true);
    m_rig->OwnBuilt(2000, "Second", true);
    Ready({"preset_a"});
    const VehiclePart* first = m_rig->parts->GetChassis(0u);
    const VehiclePart* second = m_rig->parts->GetChassis(1u);
    // Another chassis: the vehicle moves there without dissolving.
    m_vehicle->UpdateParts(Services(), Data(), At(1.0), second);
    EXPECT_EQ(m_vehicle->m_vehicleIndex, 2u);
    EXPECT_EQ(m_vehicle->VehiclePartTree(), second);
    EXPECT_FALSE(m_system->IsVehicleVisible(GameVehicleId::FromIndex(0)));
    // The shown chassis: refreshed and shown.
    m_vehicle->UpdateParts(Services(), Data(), At(1.1), second);
    EXPECT_TRUE(m_system->IsVehicleVisible(GameVehicleId::FromIndex(2)));
    m_vehicle->UpdateParts(Services(), Data(), At(1.2), first);
    EXPECT_EQ(m_vehicle->m_vehicleIndex, 1u);
    // None: let go and hidden.
    m_vehicle->UpdateParts(Services(), Data(), At(1.3), nullptr);
    EXPECT_EQ(m_vehicle->VehiclePartTree(), nullptr);
    EXPECT_FALSE(m_system->IsVehicleVisible(GameVehicleId::FromIndex(1)));
}

TEST_F(HubVehicleTest, OnlyListedVehiclesAndCompleteBuildsAreReadyToRace) {
    m_rig->OwnVehicle(1, "Bare", "100");
    m_rig->OwnBuilt(1000, "Complete", true);
    m_rig->OwnBuilt(2000, "Half done", false);
    Ready({"preset_a"});
    // In order: a preset, a fixed vehicle, a build with every race slot filled, and one whose race
    // parts were left out.
    const struct {
        u32 position;
        bool ready;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        m_vehicle->m_vehicleIndex = c.position;
        m_vehicle->SetVehicle(Services(), Data());
        EXPECT_EQ(m_vehicle->IsReadyToRace(Services()), c.ready) << c.position;
    }
}

// The hub keeps the shown vehicle as the player's preference; a fixed and a
// built vehicle of the same name are told apart by their position.
TEST_F(HubVehicleTest, TheHubSavesAFixedOrABuiltVehicleUnderItsKind) {
    m_rig->OwnVehicle(1, "Same", "100,200");
    m_rig->OwnBuilt(1000, "Same", true);
    ASSERT_FALSE(Ready({"preset_a"}));
    HubMenu hub;
    hub.m_hubVehicle = m_vehicle;
    // Pointers to members let one loop check both kinds: the preference that must hold the name
    // and the one that must be empty.
    const struct {
        u32 position;
        rde::string Preferences::*kept;
        rde::string Preferences::*cleared;
    } cases[] = {{1, &Preferences::fixedVehicle, &Preferences::builtVehicle},
                 {2, &Preferences::builtVehicle, &Preferences::fixedVehicle}};
    // The order matters for the second case: the fixed vehicle's name is still set from the first,
    // so saving the built one has to clear it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        m_vehicle->m_vehicleIndex = c.position;
        m_vehicle->SetVehicle(Services(), Data());
        ASSERT_NE(m_vehicle->VehiclePartTree(), nullptr);
        hub.SaveVehiclePreference();
        EXPECT_EQ(hub.m_preferences.*c.kept, rde::string("Same"));
        EXPECT_TRUE((hub.m_preferences.*c.cleared).empty());
        EXPECT_TRUE(hub.m_preferences.preDefinedVehicle.empty());
        // A fresh object loads the preferences again, which shows that the save was stored and not
        // just kept in the hub's memory.
        Preferences read;
        ASSERT_TRUE(read.Load());
        EXPECT_EQ(read.*c.kept, rde::string("Same"));
    }
}

}  // namespace
}  // namespace tavik::test
