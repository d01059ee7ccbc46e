// Vehicle upgrades: levels written into the linked rows, purchases priced
// and applied, the refusals, the visual record and what the scene shows of
// it, the script configuration, and the replicated rows' check.
#include "gameplay/upgrades_system.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/gameplay/race_fixture.h"
#include "app/gameplay/table_stream_fixture.h"
#include "gameplay/vehicle_data.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {
namespace {

using UpgradeSlotTypes = std::array<AbilityConfig::AbilityType, 4>;

// These tables are indexed by level, 0 to 3, and no value repeats within a table, so reading the
// wrong level's entry makes a test fail.
constexpr float kUpgTorque[4] = {1.0f, 1.25f, 1.5f, 2.0f};
constexpr float kUpgBoost[4] = {1.0f, 1.1f, 1.2f, 1.3f};
constexpr float kUpgBurn[4] = {1.0f, 0.9f, 0.8f, 0.7f};
constexpr float kUpgSkid[4] = {0.1f, 0.2f, 0.3f, 0.4f};
// Values this small still compare properly, because EXPECT_FLOAT_EQ allows a few representable
// steps around the value and not a fixed distance.
constexpr float kUpgBraking[4] = {1e-7f, 2e-7f, 3e-7f, 4e-7f};
constexpr float kUpgMinSkid = 2.0f;

// SetUp fills the configuration with the tables above, AddRow makes a vehicle with a linked
// upgrades row, and Apply runs purchases on it. The tests then read the vehicle's energy, KERS and
// booster rows to see what a level wrote.
class UpgradesTest : public test::RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        UpgradesSystem& u = Upgrades();
        u.m_torqueMultipliers = {kUpgTorque[0], kUpgTorque[1], kUpgTorque[2], kUpgTorque[3]};
        u.m_boostMultipliers = {kUpgBoost[0], kUpgBoost[1], kUpgBoost[2], kUpgBoost[3]};
        u.m_burnMultipliers = {kUpgBurn[0], kUpgBurn[1], kUpgBurn[2], kUpgBurn[3]};
        // The order follows the structure's fields: four skid rates, the one minimum skid shared
        // by the levels, then four braking rates.
        u.m_kersConfig = {kUpgSkid[0], kUpgSkid[1], kUpgSkid[2], kUpgSkid[3], kUpgMinSkid,
                          kUpgBraking[0], kUpgBraking[1], kUpgBraking[2], kUpgBraking[3]};
        // Indexed by the level being left: entry 0 pays for going from 0 to 1 and entry 2 from 2
        // to 3. Level 3 is the top, so there is no fourth price. Prices are fractions of an energy
        // unit, while ability costs are given in percent.
        u.m_upgradeCost[0] = 0.25f;
        u.m_upgradeCost[1] = 0.5f;
        u.m_upgradeCost[2] = 0.75f;
    }

    UpgradesSystem& Upgrades() { return m_tables->upgrades; }
    // The members are vehicles, energy, KERS and booster, in that order. A null one means its kind
    // of upgrade takes the level but writes no values.
    UpgradeTargetSystems Targets() { return {m_vehicles, &m_tables->energy, &m_tables->kers, &m_tables->booster}; }
    // The result of Find is dereferenced unchecked, so the id has to belong to a live row.
    UpgradesComponent& Row(UpgradesComponentId id) { return *Upgrades().Find(id); }

    // A vehicle with an upgrades row linked to its rows, holding these slot
    // types; a track-ability slot gets an ability row priced cost percent.
    UpgradesComponentId AddRow(const UpgradeSlotTypes& types, float cost = 40.0f) {
        const GameVehicleId id = AddVehicle();
        GameVehicle& v = Vehicle(id);
        UpgradableComponents links;
        links.vehicle = id;
        // The links are copies of the ids the vehicle holds for its own rows, so the upgrade
        // writes land on the rows the tests read back through the vehicle.
        links.energy = v.m_energy.Get();
        links.kers = v.m_kers.Get();
        links.booster = v.m_booster.Get();
        for (u32 i = 0; i < 4; ++i) {
            // Other slots keep a default ability link, which names no row.
            if (types[i] != AbilityConfig::TrackAbility) continue;
            TrackEffectDescription desc;
            desc.energyCost = cost;
            desc.cooldown = 10.0f;
            links.trackAbility[i] = m_tables->trackAbility.Create(id, desc);
        }
        const UpgradesComponentId row = Upgrades().Allocate(nullptr, Targets(), links);
        for (u32 i = 0; i < 4; ++i) {
            // Types are set after Allocate because a new row starts with every slot at None. No
            // upgrade values for these types are written until a test sets a level.
            Row(row).installedUpgrades[i].type = types[i];
            // The slot has its own copy of the cost in percent; 40 here is priced as 0.4 when the
            // purchase is requested.
            if (types[i] == AbilityConfig::TrackAbility) Row(row).installedUpgrades[i].energyCostPercentage = cost;
        }
        return row;
    }
    GameVehicleId VehicleOf(UpgradesComponentId row) { return Row(row).links.vehicle; }
    ArrayView<TrackAbilityActivation> Apply(std::vector<UpgradeRequest> requests) {
        // The view handed to ApplyUpgrades points into this member, which keeps the requests alive
        // after Apply returns. The next call replaces them.
        m_requests = std::move(requests);
        return Upgrades().ApplyUpgrades(m_scope, {m_requests.data(), u32(m_requests.size())}, Targets());
    }

    std::vector<UpgradeRequest> m_requests;
};

// Tests rely on these positions: slot 0 is the engine and slot 3 the boost.
const UpgradeSlotTypes kUpgAllKinds = {AbilityConfig::VehicleEngine, AbilityConfig::VehicleWheels, AbilityConfig::VehicleCapacitor,
                         AbilityConfig::VehicleBoost};

TEST_F(UpgradesTest, EveryLevelWritesItsValuesIntoTheLinkedRows) {
    const UpgradesComponentId row = AddRow(kUpgAllKinds);
    const GameVehicleId v = VehicleOf(row);
    // Levels jump up and down and end at 0, so a value built on the previous level instead of read
    // from the table would show.
    for (u32 level : {3u, 1u, 2u, 0u}) {
        SCOPED_TRACE(level);
        Upgrades().SetAllUpgradeLevels(level, Targets());
        EXPECT_EQ(Upgrades().m_upgradeLevel, level);
        for (const VehicleUpgrade& u : Row(row).installedUpgrades) EXPECT_EQ(u.upgradeLevel, level);
        EXPECT_FLOAT_EQ(Kers(v).skidGeneration, kUpgSkid[level]);
        EXPECT_FLOAT_EQ(Kers(v).brakingGenerationRate, kUpgBraking[level]);
        EXPECT_FLOAT_EQ(Kers(v).minSkidApplied, kUpgMinSkid);
        // Capacity is the level plus one: 1 at level 0 and 4 at level 3.
        EXPECT_FLOAT_EQ(Energy(v).maxEnergy, float(level + 1));
        EXPECT_FLOAT_EQ(Booster(v).boostMultplier, kUpgBoost[level]);
        EXPECT_FLOAT_EQ(Booster(v).burnMultplier, kUpgBurn[level]);
    }
}

TEST_F(UpgradesTest, APaidBoostPurchaseRaisesOneLevel) {
    const UpgradesComponentId row = AddRow({AbilityConfig::None, AbilityConfig::VehicleBoost, AbilityConfig::None,
                                            AbilityConfig::None});
    Upgrades().SetAllUpgradeLevels(1, Targets());
    // The second number in a request is the slot, not a level. The result is empty because
    // activations are returned for track abilities alone; a vehicle upgrade is applied on the
    // spot.
    EXPECT_TRUE(Apply({{row, 1}}).Empty());
    // One purchase is one step, from 1 to 2, and both booster multipliers move to the entries of
    // level 2.
    EXPECT_EQ(Row(row).installedUpgrades[1].upgradeLevel, 2u);
    EXPECT_FLOAT_EQ(Booster(VehicleOf(row)).boostMultplier, kUpgBoost[2]);
    EXPECT_FLOAT_EQ(Booster(VehicleOf(row)).burnMultplier, kUpgBurn[2]);
}

TEST_F(UpgradesTest, TheCapacitorNeverFillsTheStoreButClampsIt) {
    const UpgradesComponentId row = AddRow({AbilityConfig::VehicleCapacitor, AbilityConfig::None, AbilityConfig::None,
                                            AbilityConfig::None});
    EnergyComponent& e = Energy(VehicleOf(row));
    // Half full at the starting capacity of 1, so raising the capacity to 3 must leave 0.5 and not
    // scale it to 1.5.
    e.energystore = 0.5f;
    Upgrades().SetAllUpgradeLevels(2, Targets());
    EXPECT_FLOAT_EQ(e.maxEnergy, 3.0f);
    EXPECT_FLOAT_EQ(e.energystore, 0.5f);
    // Above the capacity that level 0 brings, so the drop from 3 to 1 has to cut the store to 1.
    e.energystore = 2.5f;
    Upgrades().SetAllUpgradeLevels(0, Targets());
    EXPECT_FLOAT_EQ(e.maxEnergy, 1.0f);
    EXPECT_FLOAT_EQ(e.energystore, 1.0f);
}

TEST_F(UpgradesTest, AllocationWritesLevelZeroThroughTheLinksItHas) {
    const GameVehicleId id = AddVehicle();
    GameVehicle& v = Vehicle(id);
    // The 9s match no entry in the tables, so it is plain afterwards which rows were written and
    // which were left alone.
    Kers(id).skidGeneration = 9.0f;
    Booster(id).boostMultplier = 9.0f;
    Energy(id).maxEnergy = 4.0f;
    Energy(id).energystore = 3.5f;
    UpgradableComponents links;
    links.vehicle = id;
    links.energy = v.m_energy.Get();
    links.booster = v.m_booster.Get();  // no KERS link
    test::ExpectAssertions asserts;
    const UpgradesComponentId row = Upgrades().Allocate(nullptr, Targets(), links);
    // At allocation a missing link is a normal case and is skipped without a report, unlike a
    // direct setter call with a bad level.
    EXPECT_EQ(asserts.Count(), 0);
    ASSERT_TRUE(row.IsValid());
    EXPECT_EQ(Row(row).vehicle, id);
    for (const VehicleUpgrade& u : Row(row).installedUpgrades) {
        EXPECT_EQ(u.type, AbilityConfig::None);
        EXPECT_EQ(u.upgradeLevel, 0u);
    }
    EXPECT_EQ(Row(row).boostModel, 0u);
    EXPECT_FLOAT_EQ(Kers(id).skidGeneration, 9.0f);  // a link of 0 is no row
    EXPECT_FLOAT_EQ(Booster(id).boostMultplier, kUpgBoost[0]);
    EXPECT_FLOAT_EQ(Booster(id).burnMultplier, kUpgBurn[0]);
    EXPECT_FLOAT_EQ(Energy(id).maxEnergy, 1.0f);
    // The store held 3.5 of 4; level 0 lowers the capacity to 1 and the store is clamped with it.
    EXPECT_FLOAT_EQ(Energy(id).energystore, 1.0f);
}

TEST_F(UpgradesTest, AFullTableGivesNoRow) {
    // Fills every place first. The assertion catcher is created afterwards, so what it sees comes
    // from the one allocation too many.
    for (u32 i = 0; i < m_capacity; ++i) Upgrades().Allocate();
    test::ExpectAssertions asserts;
    // Failure is an invalid id, which callers have to test before they look the row up.
    EXPECT_FALSE(Upgrades().Allocate(nullptr, Targets(), UpgradableComponents()).IsValid());
    EXPECT_TRUE(asserts.Saw("free < (int)size"));
}

// A level past the top, a slot of another type, or a missing row: reported,
// and nothing is written.
TEST_F(UpgradesTest, SettersRefuseWhatTheyCannotApply) {
    const UpgradesComponentId row = AddRow(kUpgAllKinds);
    const GameVehicleId v = VehicleOf(row);
    // Level 1 is the baseline. Its values differ from those of the other levels, so any write by a
    // refused call would be seen in the loop below.
    Upgrades().SetAllUpgradeLevels(1, Targets());
    UpgradesComponent& c = Row(row);
    UpgradesSystem& s = Upgrades();
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* assertion;
    };
    // In the level cases the links are valid, so it is the level half of the condition that fails.
    // The last two cases call the change handlers directly: slot 0 holds the engine and not a
    // boost, and slot 4 is one past the end, which must be refused before the slot is read.
    const Case cases[] = {
        {"wheel level 4", [&] { s.SetWheelLevel(c, 4, &m_tables->kers); }, "MaxUpgrade >= level && c.links.kers"},
        {"capacitor level 7", [&] { s.SetCapacitorLevel(c, 7, &m_tables->energy); },
         "MaxUpgrade >= level && c.links.energy"},
        {"boost level 4", [&] { s.SetBoostLevel(c, 4, &m_tables->booster); },
         "MaxUpgrade >= level && c.links.booster"},
        {"engine level 4", [&] { s.SetEngineLevel(c, 4, m_vehicles); }, "MaxUpgrade >= level && c.links.vehicle"},
        {"boost change on the engine slot", [&] { s.OnChangedBoost(c, 0, &m_tables->booster); },
         "c.installedUpgrades[slot].type == AbilityConfig::VehicleBoost"},
        {"wheel change past the slots", [&] { s.OnChangedWheel(c, 4, &m_tables->kers); },
         "c.installedUpgrades[slot].type == AbilityConfig::VehicleWheels"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        test::ExpectAssertions asserts;
        // The lambdas hold references to the row and the system, so they must run while both are
        // still in place, as they do here.
        k.call();
        EXPECT_TRUE(asserts.Saw(k.assertion)) << testing::PrintToString(asserts.Expressions());
        EXPECT_FLOAT_EQ(Kers(v).skidGeneration, kUpgSkid[1]);
        EXPECT_FLOAT_EQ(Energy(v).maxEnergy, 2.0f);
        EXPECT_FLOAT_EQ(Booster(v).boostMultplier, kUpgBoost[1]);
    }
    // Without the target system a level is only taken.
    Upgrades().SetAllUpgradeLevels(3, UpgradeTargetSystems());
    // Slot 3 is the boost. Its level went from 1 to 3 while the booster row kept the multiplier of
    // level 1, since no booster system was passed.
    EXPECT_EQ(c.installedUpgrades[3].upgradeLevel, 3u);
    EXPECT_FLOAT_EQ(Booster(v).boostMultplier, kUpgBoost[1]);
}

TEST_F(UpgradesTest, TrackAbilitiesKeepLevelZero) {
    const UpgradesComponentId row = AddRow({AbilityConfig::TrackAbility, AbilityConfig::VehicleWheels,
                                            AbilityConfig::SectorPlasma, AbilityConfig::None});
    Upgrades().SetAllUpgradeLevels(2, Targets());
    const UpgradesComponent& c = Row(row);
    // An ability is bought to be used, not raised, so setting the levels of the whole row passes
    // over its slot.
    EXPECT_EQ(c.installedUpgrades[0].upgradeLevel, 0u);
    EXPECT_EQ(c.installedUpgrades[1].upgradeLevel, 2u);
    EXPECT_EQ(c.installedUpgrades[2].upgradeLevel, 2u);  // other types only take the level
}

TEST_F(UpgradesTest, RequestsPriceOnlyPurchasesThatCanBeMade) {
    const UpgradesComponentId row = AddRow({AbilityConfig::VehicleBoost, AbilityConfig::TrackAbility,
                                            AbilityConfig::None, AbilityConfig::VehicleWheels},
                                           40.0f);
    UpgradesComponent& c = Row(row);
    // Slot 3 is put at the top level, where nothing is left to buy, and slot 0 at level 1, whose
    // next step costs entry 1 of the table, 0.5.
    c.installedUpgrades[3].upgradeLevel = 3;
    c.installedUpgrades[0].upgradeLevel = 1;
    // The loop rewrites the last use time through this reference to move the ability in and out of
    // its cooldown.
    TrackAbilityComponent& ability = *m_tables->trackAbility.Find(c.links.trackAbility[1]);
    const TrackAbilitySystem* abilities = &m_tables->trackAbility;
    struct Case {
        const char* what;
        UpgradesComponentId id;
        u32 slot;
        double now;
        double lastUse;
        const TrackAbilitySystem* abilities;
        bool allow;
        bool ok;
        float price;
    };
    // AddRow gives abilities a cooldown of 10, so a last use at -100 is long past at time 0 and
    // the ability counts as ready.
    const double never = -100.0;
    // With the last use at 0, time 5 is inside the cooldown of 10 and is refused, while time 10 is
    // accepted: the end of the cooldown counts as ready. The ability costs 40 percent, hence 0.4.
    // A slot of type None and a slot or row that does not exist are refused by the return value.
    const Case cases[] = {
        {"level 1 boost", row, 0, 0.0, never, abilities, true, true, 0.5f},
        {"ready ability", row, 1, 0.0, never, abilities, true, true, 0.4f},
        {"ability cooling down", row, 1, 5.0, 0.0, abilities, true, false, 0.0f},
        {"ability cooled down", row, 1, 10.0, 0.0, abilities, true, true, 0.4f},
        {"abilities not allowed", row, 1, 0.0, never, abilities, false, false, 0.0f},
        {"no ability system", row, 1, 0.0, never, nullptr, true, false, 0.0f},
        {"empty slot", row, 2, 0.0, never, abilities, true, false, 0.0f},
        {"top level", row, 3, 0.0, never, abilities, true, false, 0.0f},
        {"slot past the end", row, 4, 0.0, never, abilities, true, false, 0.0f},
        {"no row", UpgradesComponentId(), 0, 0.0, never, abilities, true, false, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ability.lastUseTime = k.lastUse;
        // The 99 is a marker: a request that was accepted but not filled in would fail the price
        // check.
        EnergyRequest out{EnergyComponentId(), 99.0f};
        EXPECT_EQ(Upgrades().RequestUpgrade(k.now, k.id, k.slot, out, k.abilities, true, k.allow), k.ok);
        // After a refusal the contents of the request are not something a caller may rely on, so
        // they are not compared.
        if (!k.ok) continue;
        EXPECT_EQ(out.energyComponent, c.links.energy);
        // The price is a negative addition, so a cost of 0.5 is requested as -0.5 from the
        // vehicle's energy row.
        EXPECT_FLOAT_EQ(out.energyAdd, -k.price);
    }
}

TEST_F(UpgradesTest, AnAbilityPurchaseBecomesOneActivation) {
    const UpgradesComponentId row = AddRow({AbilityConfig::None, AbilityConfig::None, AbilityConfig::TrackAbility,
                                            AbilityConfig::None});
    const UpgradesComponent& c = Row(row);
    // Buying an ability does not run it. ApplyUpgrades returns a record with the ids needed to
    // start it, and the caller passes that on.
    const ArrayView<TrackAbilityActivation> out = Apply({{row, 2}});
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_EQ(out[0].ability, c.links.trackAbility[2]);
    EXPECT_EQ(out[0].vehicle, c.links.vehicle);
    EXPECT_EQ(out[0].energy, c.links.energy);
    // ApplyUpgrades leaves this pointer null, so whoever consumes the activation cannot expect it
    // to be filled here.
    EXPECT_EQ(out[0].vehicleState, nullptr);
    // The slot stays at level 0, so the same ability can be bought again after its cooldown.
    EXPECT_EQ(c.installedUpgrades[2].upgradeLevel, 0u);
}

// Two purchases of one slot priced in the same frame: the second finds the
// top level and is dropped; bad slots and rows are skipped.
TEST_F(UpgradesTest, PurchasesNeverRaisePastTheTopLevel) {
    const UpgradesComponentId row = AddRow({AbilityConfig::VehicleBoost, AbilityConfig::TrackAbility,
                                            AbilityConfig::None, AbilityConfig::None});
    // One step below the top, so of two purchases in one batch the first fits and the second does
    // not.
    Upgrades().SetAllUpgradeLevels(2, Targets());
    test::ExpectAssertions asserts;
    // Traced in order: the first request raises 2 to 3, the second would give 4 and is reported,
    // slot 4 is reported by the slot check, the invalid row is skipped, and the ability still goes
    // through. A bad request must not stop those behind it.
    const ArrayView<TrackAbilityActivation> out =
        Apply({{row, 0}, {row, 0}, {row, 4}, {UpgradesComponentId(), 0}, {row, 1}});
    EXPECT_EQ(Row(row).installedUpgrades[0].upgradeLevel, 3u);
    EXPECT_FLOAT_EQ(Booster(VehicleOf(row)).boostMultplier, kUpgBoost[3]);
    EXPECT_TRUE(asserts.Saw("MaxUpgrade >= newLevel"));
    EXPECT_TRUE(asserts.Saw("u.slot < UpgradesComponent::SLOTS"));
    ASSERT_EQ(out.Size(), 1u);  // only the ability
    EXPECT_EQ(out[0].ability, Row(row).links.trackAbility[1]);
}

TEST_F(UpgradesTest, TheVisualRecordPricesEachSlotsNextPurchase) {
    const UpgradesComponentId row = AddRow({AbilityConfig::VehicleBoost, AbilityConfig::TrackAbility,
                                            AbilityConfig::VehicleWheels, AbilityConfig::None},
                                           50.0f);
    // Levels are set for the whole row first, and slot 2 is then put to 3 by hand. The slots end
    // at 1, 0, 3 and 1, the ability having kept 0.
    Upgrades().SetAllUpgradeLevels(1, Targets());
    UpgradesComponent& c = Row(row);
    c.installedUpgrades[2].upgradeLevel = 3;
    // Ids written by hand, since no model group is built in this test. They are distinct, so a
    // value copied into the wrong field is noticed.
    c.boostModel = 0x200000;
    c.tyreModel[1] = 0x200400;
    c.tyreStageNode[1][2] = 0x200403;
    c.capacitorModel = 0x200600;
    c.capacitorStageNode[3] = 0x200604;
    Energy(VehicleOf(row)).energystore = 0.25f;
    Upgrades().m_fusionColour = {0.5f, 0.0f, 1.0f, 1.0f};

    // The record copies what the scene and displays need, so the row can change later without
    // altering what was exported.
    UpgradesVisual* visual = Upgrades().ExportVisualData(m_scope, &m_tables->energy);
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(visual->materials, Upgrades().m_materials);
    EXPECT_EQ(visual->fusionColour.x, 0.5f);
    ASSERT_EQ(visual->components.Size(), 1u);
    const UpgradesComponentVisual& v = visual->components[0];
    EXPECT_EQ(v.vehicle, VehicleOf(row));
    EXPECT_EQ(v.totalLevel, 1u + 3u + 1u);  // the empty slot took the level too
    // These are the enumerators' numbers for boost, track ability, wheels and None, exported as
    // plain integers. Renumbering the enum breaks this line.
    EXPECT_EQ((std::vector<s32>(v.types, v.types + 4)), (std::vector<s32>{8, 9, 6, 0}));
    EXPECT_EQ((std::vector<u32>(v.levels, v.levels + 4)), (std::vector<u32>{1, 0, 3, 1}));
    // Slot 0 is at level 1 and costs entry 1, 0.5; the ability's 50 percent is also 0.5; the top
    // level has no price, so 0. The empty slot is priced by its level like any other.
    EXPECT_EQ((std::vector<float>(v.costs, v.costs + 4)), (std::vector<float>{0.5f, 0.5f, 0.0f, 0.5f}));
    // Progress is the store divided by the cost: 0.25 / 0.5 = 0.5. At the top level the cost is 0
    // and the progress reads 1, so nothing may divide by that cost.
    EXPECT_EQ((std::vector<float>(v.progress, v.progress + 4)), (std::vector<float>{0.5f, 0.5f, 1.0f, 0.5f}));
    EXPECT_TRUE(v.showOnVehicle);
    EXPECT_EQ(v.boostModel, 0x200000u);
    EXPECT_EQ(v.tyreModel[1], 0x200400u);
    // The stages of both tyres are exported as one flat array: tyre 1, stage index 2 lands at 1 *
    // 3 + 2 = 5.
    EXPECT_EQ(v.tyreStageNode[5], 0x200403u);
    EXPECT_EQ(v.capacitorStageNode[3], 0x200604u);

    // Without the energy system the store reads 0.
    EXPECT_EQ(Upgrades().ExportVisualData(m_scope, nullptr)->components[0].progress[0], 0.0f);
    // Hidden upgrades export no tyre or capacitor.
    Upgrades().m_showOnVehicleUpgrades = false;
    // The row still holds its tyre and capacitor ids; the flag makes the export write zeros in
    // their place.
    const UpgradesComponentVisual& hidden = Upgrades().ExportVisualData(m_scope, &m_tables->energy)->components[0];
    EXPECT_FALSE(hidden.showOnVehicle);
    EXPECT_EQ(hidden.tyreModel[1], 0u);
    EXPECT_EQ(hidden.tyreStageNode[5], 0u);
    EXPECT_EQ(hidden.capacitorModel, 0u);
    EXPECT_EQ(hidden.capacitorStageNode[3], 0u);
    // The boost model survives the flag because its engaged effect is shown even when the stages
    // are not.
    EXPECT_EQ(hidden.boostModel, 0x200000u);
}

// ---- What the scene shows ----

std::string UpgradesStatesText(const UpgradesNodeStates& s) {
    // Digits come in groups of 6, 3, 4 and 4: tyre stages, boost stages, boost effects and
    // capacitor stages.
    std::string out;
    for (bool b : s.tyreStage) out += b ? '1' : '0';
    out += ' ';
    for (bool b : s.boostStage) out += b ? '1' : '0';
    out += ' ';
    for (bool b : s.boostEffect) out += b ? '1' : '0';
    out += ' ';
    for (bool b : s.capacitorStage) out += b ? '1' : '0';
    return out;
}

// Works on plain records without a model group, which makes this the cheap place to add a case for
// the choice of nodes. That the nodes really change visibility is checked on a built group in the
// scene test.
TEST(UpgradesSceneStates, LevelsAndFlagsPickTheShownNodes) {
    struct Case {
        const char* what;
        u32 wheel, boost, capacitor;
        bool active, boosting, fusion, capacitorFlag, shown;
        const char* nodes;  // tyre stages, boost stages, boost effects, capacitor stages
        bool tint;
    };
    // Wheel and boost stages accumulate, the effect and the capacitor pick one node. With the
    // upgrades not shown, boost 2 loses its stages but keeps effect 2. Effect 3 is reached by
    // boost level 3 or by fusion at any level, and it is the one that is tinted. The capacitor
    // also needs the vehicle's own flag, and an inactive vehicle shows nothing.
    const Case cases[] = {
        {"wheel level 2", 2, 0, 0, true, false, false, false, true, "110110 000 0000 0000", false},
        {"wheel level 1", 1, 0, 0, true, false, false, false, true, "100100 000 0000 0000", false},
        {"wheel level 3", 3, 0, 0, true, false, false, false, true, "111111 000 0000 0000", false},
        {"boost 1 engaged", 0, 1, 0, true, true, false, false, true, "000000 100 0100 0000", false},
        {"boost 2 idle", 0, 2, 0, true, false, false, false, true, "000000 110 0000 0000", false},
        {"boost 2 not shown", 0, 2, 0, true, true, false, false, false, "000000 000 0010 0000", false},
        {"fusion on", 0, 1, 0, true, false, true, false, true, "000000 100 0001 0000", true},
        {"boost 3 engaged", 0, 3, 0, true, true, false, false, true, "000000 111 0001 0000", true},
        {"capacitor 2", 0, 0, 2, true, false, false, true, true, "000000 000 0000 0010", false},
        {"capacitor without its flag", 0, 0, 2, true, false, false, false, true, "000000 000 0000 0000", false},
        {"inactive", 3, 3, 1, false, true, true, true, true, "000000 000 0000 0000", false},
    };
    const TVec4<float> fusion{0.2f, 0.4f, 0.6f, 1.0f};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        UpgradesComponentVisual v;
        v.types[0] = AbilityConfig::VehicleWheels;
        v.types[1] = AbilityConfig::VehicleBoost;
        v.types[2] = AbilityConfig::VehicleCapacitor;
        v.types[3] = AbilityConfig::VehicleBoost;  // only the first of a type counts
        v.levels[0] = k.wheel;
        v.levels[1] = k.boost;
        v.levels[2] = k.capacitor;
        // If this second boost slot counted, its level 3 would turn the boost digits into 111 in
        // every case that shows stages.
        v.levels[3] = 3;
        v.showOnVehicle = k.shown;
        VehicleData d;
        d.activeVisual = k.active;
        d.isBoosting = k.boosting;
        d.isFusionOn = k.fusion;
        d.hasSeparateCapacitor = k.capacitorFlag;
        const UpgradesNodeStates s = UpgradesSceneNodeStates(v, d, fusion);
        EXPECT_EQ(UpgradesStatesText(s), k.nodes);
        EXPECT_EQ(s.tintEffect, k.tint);
        if (k.tint) {
            // The y component tells the two tints apart: 0.4 is from the fusion colour passed in,
            // 1.0 from the tint used when boost 3 is engaged without fusion.
            EXPECT_EQ(s.tint.y, k.fusion ? 0.4f : 1.0f);
        }
    }
}

// ---- Script configuration ----

class UpgradesScript : public test::LuaFixture {
protected:
    // Has to happen before a script runs, because the scripts build their values with the GcNew
    // constructors.
    UpgradesScript() { RegisterGameLuaTypes(L); }
    void TearDown() override {
        // Released here, while the Lua state is still open. A test that loaded no table has
        // nothing to give back.
        if (!m_table.Empty()) m_table.Release(L);
    }
    void Load(const char* source) {
        // The script must run first, since it is what defines the global looked up on the next
        // line.
        Run(source);
        TryGetGlobal(m_table, L, LuaGlobalKey("vehicleupgrades", true));
    }

    // The order of these members matters: the allocator takes the block's memory, the scope takes
    // the allocator and the system takes the scope. Members are built from top to bottom and
    // destroyed in reverse, so moving one up would use another before it exists.
    std::vector<u8> m_block = std::vector<u8>(64 * 1024);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "scene"};
    UpgradesSystem m_system{m_scope, 2};
    LuaTableReference m_table;
};

TEST_F(UpgradesScript, TheSevenFunctionsFillTheConfiguration) {
    // Some functions return typed objects and others plain tables with named fields; both forms
    // have to be accepted. The numbers differ within each group, so swapped fields are caught.
    Load(R"(vehicleupgrades = {
        ShowOnVehicleUpgrades = function() return false end,
        FusionColour = function() return GcNew.Vec4(0.1, 0.2, 0.3, 1) end,
        TorqueMultipliers = function() return GcNew.TorqueMultipliers(1, 1.5, 2, 3) end,
        BoostMultipliers = function() return {level0Boost = 1, level1Boost = 2, level2Boost = 3, level3Boost = 4} end,
        BurnMultipliers = function() return GcNew.BurnMultipliers(4, 3, 2, 1) end,
        KersConfig = function() return
            {level0SkidGenSpeed = 1, level1SkidGenSpeed = 2, level2SkidGenSpeed = 3, level3SkidGenSpeed = 4, minSkidApplied = 5,
             level0BrakingRate = 6, level1BrakingRate = 7, level2BrakingRate = 8, level3BrakingRate = 9} end,
        UpgradeCosts = function() return GcNew.UpgradeCosts(25, 50, 75) end,
    })");
    test::ExpectAssertions asserts;
    m_system.ReloadLua(*state, m_table);
    EXPECT_EQ(asserts.Count(), 0);
    // Counts errors raised while running the script functions, which are reported apart from
    // assertions.
    EXPECT_EQ(errors.Calls(), 0);
    EXPECT_FALSE(m_system.m_showOnVehicleUpgrades);
    EXPECT_FLOAT_EQ(m_system.m_fusionColour.z, 0.3f);
    EXPECT_FLOAT_EQ(m_system.m_torqueMultipliers.level1Torque, 1.5f);
    EXPECT_FLOAT_EQ(m_system.m_boostMultipliers.level3Boost, 4.0f);
    EXPECT_FLOAT_EQ(m_system.m_burnMultipliers.level0Burn, 4.0f);
    const KersConfig& k = m_system.m_kersConfig;
    EXPECT_EQ((std::vector<float>{k.level3SkidGenSpeed, k.minSkidApplied, k.level0BrakingRate, k.level3BrakingRate}),
              (std::vector<float>{4, 5, 6, 9}));
    // Scripts give costs in percent and the system stores fractions, so 25 becomes 0.25.
    EXPECT_FLOAT_EQ(m_system.m_upgradeCost[0], 0.25f);
    EXPECT_FLOAT_EQ(m_system.m_upgradeCost[1], 0.5f);
    EXPECT_FLOAT_EQ(m_system.m_upgradeCost[2], 0.75f);
}

// Missing functions and failing ones leave zeros, and false for the flag.
TEST_F(UpgradesScript, MissingOrFailingFunctionsGiveZeros) {
    // One function raises an error, one returns a string where costs are expected, and the other
    // five are absent.
    Load(R"(vehicleupgrades = {
        TorqueMultipliers = function() error('broken') end,
        UpgradeCosts = function() return 'cheap' end,
    })");
    // Set to 9 beforehand, so the zeros read later prove that a failed reload overwrites old
    // values and does not keep them.
    m_system.m_upgradeCost[1] = 9.0f;
    m_system.m_torqueMultipliers.level2Torque = 9.0f;
    test::ExpectAssertions asserts;
    m_system.ReloadLua(*state, m_table);
    EXPECT_FALSE(m_system.m_showOnVehicleUpgrades);
    EXPECT_EQ(m_system.m_fusionColour.w, 0.0f);
    EXPECT_EQ(m_system.m_torqueMultipliers.level2Torque, 0.0f);
    EXPECT_EQ(m_system.m_upgradeCost[1], 0.0f);
    // The two errors are the raised one and the wrong return type. Absent functions add none, so a
    // script may leave them out without a report.
    ASSERT_EQ(errors.Calls(), 2);
    EXPECT_NE(errors.messages[0].find("broken"), std::string::npos) << errors.messages[0];
}

// ---- Replicated rows ----

TEST(UpgradesRowCheck, RowsNeedAVehicleKnownTypesAndLevelsUpToThree) {
    std::vector<u8> block(64 * 1024);
    StackAlloc alloc{block.data(), block.size()};
    Scope scope{alloc, "scene"};
    UpgradesSystem system(scope, 2);
    // One row is allocated and rewritten by each case. Slots that are not touched stay at None and
    // level 0, which the check accepts, so the verdict depends on the link and on slot 2.
    UpgradesComponent& c = *system.Find(system.Allocate());
    struct Case {
        const char* what;
        u16 vehicle;
        s32 type;
        u32 level;
        bool ok;
    };
    // Each refused row breaks one rule and is otherwise valid. Type 10 is the number right after
    // TrackAbility, and -1 covers the other end, which a test against the upper bound alone would
    // let through. Level 3 is accepted and 4 is not.
    const Case cases[] = {
        {"boost at 3", 1, AbilityConfig::VehicleBoost, 3, true},
        {"track ability", 2, AbilityConfig::TrackAbility, 0, true},
        {"level 4", 1, AbilityConfig::VehicleBoost, 4, false},
        {"type 10", 1, 10, 0, false},
        {"negative type", 1, -1, 0, false},
        {"no vehicle", 0, AbilityConfig::VehicleEngine, 1, false},
    };
    BitStream<0> stream;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.links.vehicle = GameVehicleId(k.vehicle);
        // The cast lets a case put a number into the field that no enumerator has, as received
        // data could.
        c.installedUpgrades[2].type = AbilityConfig::AbilityType(k.type);
        c.installedUpgrades[2].upgradeLevel = k.level;
        EXPECT_EQ(TableRowCheck<UpgradesSystem>::Check(stream, system), k.ok);
    }
}

TEST(UpgradesRowCheck, ARoundTripKeepsSlotsAndLinksAndRefusesBadLevels) {
    using Callbacks = TableReplicationCallbacks<UpgradesComponent, UpgradesComponentId, UpgradesSystem>;
    std::vector<u8> block(256 * 1024);
    StackAlloc alloc{block.data(), block.size()};
    Scope scope{alloc, "scene"};
    // Both tables have the same capacity and share a scope, but no rows, so what is found in the
    // second one came through the stream.
    UpgradesSystem from(scope, 4), into(scope, 4);
    from.Allocate();
    // The data under test goes into the second row, which also shows that rows keep their index on
    // the way.
    UpgradesComponent& c = *from.Find(from.Allocate());
    c.links.vehicle = GameVehicleId(3);
    c.links.booster = BoosterComponentId(2);
    c.links.trackAbility[3] = TrackAbilityComponentId(7);
    // The fields are type, level and cost in percent. The cost is sent in steps of about 0.098, so
    // it can come back off by half a step, roughly 0.049, which is why it is compared with a
    // tolerance of 0.05.
    c.installedUpgrades[1] = {AbilityConfig::TrackAbility, 0, 35.0f};
    c.installedUpgrades[2] = {AbilityConfig::VehicleWheels, 2, 0.0f};
    c.boostModel = 0x200000;
    // The first row needs a vehicle as well, because a row without one is refused and would fail
    // the whole round trip.
    from.Find(UpgradesComponentId::FromIndex(0))->links.vehicle = GameVehicleId(1);

    // Serializes one table and reads it into the other using a fresh zeroed buffer, so a second
    // call sees nothing left from the first. The result is whether the reader accepted the data.
    auto roundTrip = [&]() {
        std::vector<u64> words(4096, 0);
        BitStream<1> out(words.data(), u32(words.size()));
        Callbacks::Serialize(out, &from);
        // The reader gets just the words that were written, rounded up: 65 bits give (65 + 63) /
        // 64 = 2 words. Reading past them would go beyond its buffer size and not into spare
        // zeros.
        BitStream<0> in(words.data(), u32((out.BitPosition() + 63) / 64));
        Callbacks::Deserialize(in, &into);
        return !in.error;
    };
    // Fatal on failure, because the lines below dereference a row that exists only if the read
    // succeeded.
    ASSERT_TRUE(roundTrip());
    ASSERT_EQ(into.Count(), 2u);
    const UpgradesComponent& got = *into.Find(UpgradesComponentId::FromIndex(1));
    EXPECT_EQ(got.links.vehicle.Value(), 3);
    // The test set only links.vehicle on the sending row, so the row's own vehicle id is restored
    // from that link.
    EXPECT_EQ(got.vehicle.Value(), 3);
    EXPECT_EQ(got.links.booster.Value(), 2);
    EXPECT_EQ(got.links.trackAbility[3].Value(), 7);
    EXPECT_EQ(got.installedUpgrades[1].type, AbilityConfig::TrackAbility);
    // Quantised in steps of 400 / 4095.
    EXPECT_NEAR(got.installedUpgrades[1].energyCostPercentage, 35.0f, 0.05f);
    EXPECT_EQ(got.installedUpgrades[2].upgradeLevel, 2u);
    EXPECT_EQ(got.boostModel, 0u);  // scene state is not replicated

    // The sending side does not stop a level of 5; it is the reader that refuses the row and sets
    // its error flag.
    c.installedUpgrades[2].upgradeLevel = 5;
    EXPECT_FALSE(roundTrip());
}

}  // namespace
}  // namespace tavik
