// The vehicles' frame pre-update: the loadout's ability rows created,
// refreshed and given back as the slots change, the fusion and upgrades
// links, the install at level 0 inside the race level, the fitted-part
// factors, the skips when an effect or the upgrades row is missing, and the
// lesson restart count that three calls use up.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/vehicle/component_tables_fixture.h"
#include "support/harness.h"
#include "thread/support.h"
#include "vehicle/loadout.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {
namespace {

using test::ExpectAssertions;
using test::HeapScope;
// Of the slot kinds used here, this is the one that must end up with an ability row; engine, boost
// and None slots are expected to keep id 0.
constexpr auto kPreUpdateAbility = AbilityConfig::TrackAbility;

// Gives a test one vehicle with its component rows and loadout, so that it only has to set slots
// and call Refresh(). Member order matters: the tables and the vehicle system are built from
// m_scope, and m_targets takes the addresses of both, so they must be declared before it.
class VehiclePreUpdateTest : public ::testing::Test {
protected:
    // The restart count is a global that the table's PreUpdate uses up. It is zeroed before and
    // after a test, since a count left behind would restart the next test's vehicles.
    void SetUp() override {
        g_pendingVehicleRestarts.Set(0);
        m_id = m_system.CreateVehicle(m_scope);
        GameVehicle& v = Row();
        v.m_energy = m_t.energy.Allocate();
        v.m_kers = m_t.kers.Allocate();
        v.m_booster = m_t.booster.Allocate();
        v.m_fusion = m_t.fusion.Allocate();
        v.m_upgrades = m_t.upgrades.Allocate();
        v.m_glider = m_t.glider.Allocate();
        v.m_loadout = &m_loadout;
        // The costs are 10, 20 and 30, so a cost found in a row tells which effect it came from.
        for (u32 i = 0; i < 3; ++i) m_effects[i].desc.energyCost = 10.0f * float(i + 1);
    }
    void TearDown() override {
        // This reaches only rows held by a vehicle in m_system. A test that allocates a row of its
        // own has to release it itself.
        for (GameVehicle& v : m_system) v.ReleaseComponents(m_t.data, m_lua);
        g_pendingVehicleRestarts.Set(0);
    }

    GameVehicle& Row() { return *m_system.Find(m_id); }
    // Slot kinds and the effect each slot names (-1: none).
    void SetLoadout(std::initializer_list<std::pair<AbilityConfig::AbilityType, int>> slots) {
        // Slots past the end of the list keep what an earlier call stored, so the callers pass
        // five entries to replace the whole loadout.
        u32 i = 0;
        for (auto [kind, effect] : slots) {
            m_loadout.slots[i].abilityType = kind;
            // The index advances only here, after the kind went into the same slot. A negative
            // effect becomes a null pointer, which for an ability slot is the missing-effect case.
            m_loadout.slots[i++].trackAbility = effect < 0 ? nullptr : &m_effects[effect];
        }
    }
    // Marks the parts as changed first, because PreUpdate does nothing without the mark. Returns
    // whether PreUpdate counted as a refresh.
    bool Refresh() {
        Row().m_partsDirty = true;
        return Row().PreUpdate(m_t.data, m_targets, m_id);
    }
    // Row ids in slot order, with 0 for a slot that has no ability row.
    std::vector<u16> AbilityIds() {
        std::vector<u16> ids;
        for (auto& a : Row().m_trackAbilities) ids.push_back(a.Get().Value());
        return ids;
    }
    // Dereferences the found row without a check, so the slot must hold an ability row when this
    // is called.
    const TrackAbilityComponent& Ability(u32 slot) { return *m_t.trackAbility.Find(Row().m_trackAbilities[slot].Get()); }

    HeapScope m_scope{4u << 20};
    test::ComponentTables m_t{m_scope, 4};
    GameVehicleSystem m_system{m_scope, 4, nullptr, nullptr, false};
    UpgradeTargetSystems m_targets{&m_system, &m_t.energy, &m_t.kers, &m_t.booster};
    Loadout m_loadout;
    TrackAbilityComponent m_effects[3];
    LuaState m_lua{nullptr, nullptr};
    GameVehicleId m_id;
};

TEST_F(VehiclePreUpdateTest, AbilityRowsAreCreatedRefreshedAndGivenBackWithTheSlots) {
    SetLoadout({{kPreUpdateAbility, 0}, {kPreUpdateAbility, 1}, {AbilityConfig::VehicleEngine, -1}, {AbilityConfig::None, -1},
                {kPreUpdateAbility, 2}});
    EXPECT_TRUE(Refresh());
    // Ids start at 1 and are handed out in slot order, skipping slots that are not abilities: the
    // fifth slot gets row 3, not row 5.
    EXPECT_EQ(AbilityIds(), (std::vector<u16>{1, 2, 0, 0, 3}));
    EXPECT_EQ(Ability(1).desc.energyCost, 20.0f);
    EXPECT_EQ(Ability(1).vehicle, m_id);
    const FusionComponent& fusion = *m_t.fusion.Find(Row().m_fusion.Get());
    // Fusion is linked to the last slot's ability, row 3. Its cost stays 0 although that slot's
    // effect costs 30.
    EXPECT_EQ(fusion.trackAbility.Value(), 3);
    EXPECT_EQ(fusion.abilityCost, 0.0f);

    // A new description reaches the same row; its clock and effects stay.
    TrackAbilityComponent& live = *m_t.trackAbility.Find(Row().m_trackAbilities[0].Get());
    // These values belong to the running ability. The refresh may replace the description only;
    // copying the whole effect over the row would bring in the 99.0 set below and lose the
    // instance.
    live.lastUseTime = 4.5;
    live.numInstances = 1;
    live.instances[7] = TrackEffectComponentId(9);
    m_effects[0].desc.cooldown = 3.0f;
    m_effects[0].lastUseTime = 99.0;
    EXPECT_TRUE(Refresh());
    EXPECT_EQ(AbilityIds(), (std::vector<u16>{1, 2, 0, 0, 3}));
    EXPECT_EQ(live.desc.cooldown, 3.0f);
    EXPECT_EQ(live.lastUseTime, 4.5);
    EXPECT_EQ(live.numInstances, 1u);
    EXPECT_EQ(live.instances[7].Value(), 9);

    // Slots that stop being abilities give their rows back; a new ability
    // slot takes the lowest free row.
    SetLoadout({{AbilityConfig::VehicleBoost, -1}, {kPreUpdateAbility, 1}, {kPreUpdateAbility, 0}, {AbilityConfig::None, -1},
                {AbilityConfig::None, -1}});
    EXPECT_TRUE(Refresh());
    // Slot 0 gives back row 1 before slot 2 asks for one, so slot 2 gets row 1 again. In the other
    // order rows 1 to 3 would still be taken and slot 2 would get row 4.
    EXPECT_EQ(AbilityIds(), (std::vector<u16>{0, 2, 1, 0, 0}));
    EXPECT_EQ(m_t.trackAbility.Count(), 2u);
    // The last slot is no longer an ability, so the link to row 3 has to go with the row.
    EXPECT_EQ(m_t.fusion.Find(Row().m_fusion.Get())->trackAbility.Value(), 0);
    // TearDown releases the rest; an id stored over a held one would have
    // been reported as a leak.
}

TEST_F(VehiclePreUpdateTest, TheLoadoutIsInstalledAtLevelZeroInsideTheRaceLevel) {
    // Another vehicle's row already raised to the race level.
    const UpgradesComponentId other = m_t.upgrades.Allocate();
    m_t.upgrades.Find(other)->installedUpgrades[0].type = AbilityConfig::VehicleEngine;
    // The race level is raised before the vehicle's loadout is installed, so the refresh has to
    // work inside level 2 and leave both the table's level and the other row as they were.
    m_t.upgrades.SetAllUpgradeLevels(2, m_targets);
    SetLoadout({{AbilityConfig::VehicleWheels, -1}, {kPreUpdateAbility, 1}, {AbilityConfig::VehicleCapacitor, -1},
                {kPreUpdateAbility, 0}, {AbilityConfig::None, -1}});

    EXPECT_TRUE(Refresh());
    const UpgradesComponent& row = *m_t.upgrades.Find(Row().m_upgrades.Get());
    const GameVehicle& v = Row();
    EXPECT_EQ(row.links.vehicle, m_id);
    EXPECT_EQ(row.links.energy, v.m_energy.Get());
    EXPECT_EQ(row.links.kers, v.m_kers.Get());
    EXPECT_EQ(row.links.booster, v.m_booster.Get());
    // Only the first four slots have upgrade links; the fifth is the one fusion points to.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(row.links.trackAbility[i], v.m_trackAbilities[i].Get()) << i;
    struct Slot {
        AbilityConfig::AbilityType type;
        u32 level;
        float cost;  // hundredths of an energy unit
    };
    // Wheels and capacitor come out at race level 2, while abilities stay at 0 and carry their
    // effect's cost: slot 1 names effect 1, hence 20, and slot 3 names effect 0, hence 10.
    const Slot expected[] = {{AbilityConfig::VehicleWheels, 2, 0.0f},
                             {kPreUpdateAbility, 0, 20.0f},
                             {AbilityConfig::VehicleCapacitor, 2, 0.0f},
                             {kPreUpdateAbility, 0, 10.0f}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(row.installedUpgrades[i].type, expected[i].type) << i;
        EXPECT_EQ(row.installedUpgrades[i].upgradeLevel, expected[i].level) << i;
        EXPECT_FLOAT_EQ(row.installedUpgrades[i].energyCostPercentage, expected[i].cost) << i;
    }
    EXPECT_EQ(m_t.upgrades.Find(other)->installedUpgrades[0].upgradeLevel, 2u);
    EXPECT_EQ(m_t.upgrades.m_upgradeLevel, 2u);
    // No vehicle holds this row, so TearDown would not give it back.
    m_t.upgrades.Release(other);
}

TEST_F(VehiclePreUpdateTest, FittedPartsReachTheirRowsWhereRowAndSystemExist) {
    GameVehicle& v = Row();
    // Four different values, so a factor that reached the wrong row or field would show. They are
    // compared exactly because they are copied without arithmetic.
    v.m_boostFitted = 0.5f, v.m_kersFitted = 0.25f, v.m_wingsFitted = 0.75f, v.m_aeroFitted = 2.0f / 3.0f;
    EXPECT_TRUE(Refresh());
    EXPECT_EQ(m_t.booster.Find(v.m_booster.Get())->boostPartFactor, 0.5f);
    EXPECT_EQ(m_t.kers.Find(v.m_kers.Get())->kersPartFactor, 0.25f);
    EXPECT_EQ(m_t.glider.Find(v.m_glider.Get())->wingPartFactor, 0.75f);
    EXPECT_EQ(m_t.glider.Find(v.m_glider.Get())->aeroPartFactor, 2.0f / 3.0f);

    // Without the systems the same refresh touches nothing and still counts.
    GameplayData bare;
    v.m_partsDirty = true;
    EXPECT_TRUE(v.PreUpdate(bare, m_targets, m_id));
    EXPECT_EQ(AbilityIds(), (std::vector<u16>{0, 0, 0, 0, 0}));
}

TEST_F(VehiclePreUpdateTest, AMissingEffectOrUpgradesRowIsReportedAndSkipped) {
    SetLoadout({{kPreUpdateAbility, -1}, {kPreUpdateAbility, 0}, {AbilityConfig::None, -1}, {AbilityConfig::None, -1},
                {AbilityConfig::None, -1}});
    // Set to show that the fitted parts still arrive when the upgrades install is skipped.
    Row().m_boostFitted = 0.5f;
    // The upgrades row is gone.
    const UpgradesComponentId upgrades = Row().m_upgrades.Get();
    Row().m_upgrades = UpgradesComponentId();
    m_t.upgrades.Release(upgrades);
    {
        ExpectAssertions expect;
        EXPECT_TRUE(Refresh());
        // The order is part of the check: the slots are walked before the upgrades are installed.
        EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"effect", "m_upgrades"}));
    }
    // The slot without an effect gets no row; the others go on.
    EXPECT_EQ(AbilityIds(), (std::vector<u16>{0, 1, 0, 0, 0}));
    EXPECT_EQ(m_t.booster.Find(Row().m_booster.Get())->boostPartFactor, 0.5f);
}

TEST_F(VehiclePreUpdateTest, OnlyAChangeWithALoadoutRefreshes) {
    SetLoadout({{kPreUpdateAbility, 0}, {AbilityConfig::None, -1}, {AbilityConfig::None, -1}, {AbilityConfig::None, -1},
                {AbilityConfig::None, -1}});
    EXPECT_FALSE(Row().PreUpdate(m_t.data, m_targets, m_id));  // nothing changed
    EXPECT_EQ(m_t.trackAbility.Count(), 0u);
    Row().m_loadout = nullptr;
    EXPECT_FALSE(Refresh());
    // The mark is used up even without a loadout, so a loadout assigned later needs a new mark to
    // be picked up.
    EXPECT_FALSE(Row().m_partsDirty);
    EXPECT_EQ(m_t.trackAbility.Count(), 0u);
}

TEST_F(VehiclePreUpdateTest, TheTableListsTheShownRowsItRefreshed) {
    const GameVehicleId hidden = m_system.CreateVehicle(m_scope);
    const GameVehicleId clean = m_system.CreateVehicle(m_scope);
    m_system.Find(hidden)->m_activeVisual = false;
    for (GameVehicleId id : {m_id, hidden, clean}) m_system.Find(id)->m_loadout = &m_loadout;
    Row().m_partsDirty = m_system.Find(hidden)->m_partsDirty = true;

    HeapScope frame;
    Vector<GameVehicleId>& refreshed = m_system.PreUpdate(frame, m_lua, m_t.data, m_targets);
    // The list has room for the table's four rows, not just for the three vehicles made.
    EXPECT_EQ(refreshed.Capacity(), 4u);
    ASSERT_EQ(refreshed.Size(), 1u);
    EXPECT_EQ(refreshed[0], m_id);
    EXPECT_TRUE(m_system.Find(hidden)->m_partsDirty);  // waits until shown
    for (GameVehicleId id : {hidden, clean}) m_system.Find(id)->m_loadout = nullptr;
}

TEST_F(VehiclePreUpdateTest, ALessonStartRestartsTheFirstThreeCallsThenTheCountStaysAtZero) {
    DriverHeadPan pan{0.7f};
    VehicleDriverWidgets widgets;
    widgets.headPan = &pan;
    Row().m_driverWidgets = &widgets;
    const GameVehicleId second = m_system.CreateVehicle(m_scope);
    // The count is taken per vehicle, not per frame. With two vehicles the first frame uses two,
    // the second frame gives the last one to the first vehicle, and the third frame finds none.
    g_pendingVehicleRestarts.Set(3);

    HeapScope frame;
    std::vector<int> flags;
    for (int f = 0; f < 3; ++f) {
        // Cleared before each frame, so a 3 read afterwards was set in that frame.
        for (GameVehicleId id : {m_id, second}) m_system.Find(id)->m_resetFlags = 0;
        m_system.PreUpdate(frame, m_lua, m_t.data, m_targets);
        for (GameVehicleId id : {m_id, second}) flags.push_back(m_system.Find(id)->m_resetFlags);
    }
    EXPECT_EQ(flags, (std::vector<int>{3, 3, 3, 0, 0, 0}));
    EXPECT_EQ(pan.headPan, 0.0f);
    EXPECT_EQ(int(g_pendingVehicleRestarts.count), 0);
    // The widgets are locals of this test, and the vehicle outlives them until TearDown.
    Row().m_driverWidgets = nullptr;
}

// Four workers try 4000 times for 100 restarts. A total above 100 would mean two threads took the
// same one, a total below 100 that one was lost.
TEST(PendingVehicleRestarts, ConcurrentTakersShareTheCountExactly) {
    test::Watchdog watchdog(60);
    constexpr int kWorkers = 4;
    PendingVehicleRestarts pending;
    pending.Set(100);
    std::atomic<int> taken{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) taken += pending.Take() ? 1 : 0;
        });
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(taken.load(), 100);
    // The 3900 failed tries must not push the count below zero.
    EXPECT_EQ(int(pending.count), 0);
}

}  // namespace
}  // namespace tavik
