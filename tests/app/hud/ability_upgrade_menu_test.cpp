// The ability menu: its state duration from the script's "uidata" (a bad
// value is reported and the last good one kept), the upgrade buttons'
// requests and sounds, the timed sector choice and the export.
#include "hud/ability_upgrade_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/hud/upgrade_menu_fixture.h"
#include "gameplay/vehicle_data.h"
#include "lua/lua_support.h"
#include "tavik/core/alloc/scope.h"
#include "vehicle/loadout.h"

namespace tavik::test {
namespace {

// Drives an ability menu and checks what it returns and what state it keeps. The first fixture
// feeds it changing "uidata" tables from Lua; the second builds a race in which Press makes one
// frame of button input and passes it through the menu's pre-update. A vehicle ability comes back
// at once as a request with its cost and sound names, while a sector ability opens an entry that a
// later Press settles or that runs out of time. Menu, sector records and energy carry over from
// one Press to the next, so the sector loops reset them at the start of a round.
class AbilityUpgradeMenuTest : public LuaFixture {
protected:
    // Release needs the Lua state, so the reference is given back here, before the destructors
    // run. The Empty check covers a test that did not fill it.
    void TearDown() override {
        if (!m_uiData.Empty()) m_uiData.Release(L);
    }
    LocalScope<1024> m_scope;
    LuaTableReference m_uiData;
};

// The cases build on each other and must stay in this order: 2.5 is taken first, the next four are
// refused and have to leave 2.5 standing, and the last shows that a good value is still taken
// after refusals.
TEST_F(AbilityUpgradeMenuTest, ABadTimeoutKeepsTheLastGoodOne) {
    AbilityUpgradeMenu menu(m_scope, true, false, true, 2);
    EXPECT_EQ(menu.m_entries.Size(), 2u);
    struct Case {
        const char* table;
        bool taken;
        float duration;
    };
    const Case cases[] = {
        {"uidata = { AbilityUpgradeMenuTimeout = function() return 2.5 end }", true, 2.5f},
        {"uidata = { AbilityUpgradeMenuTimeout = function() return 0 end }", false, 2.5f},
        {"uidata = { AbilityUpgradeMenuTimeout = function() return -1 end }", false, 2.5f},
        {"uidata = {}", false, 2.5f},
        {"uidata = { AbilityUpgradeMenuTimeout = function() return 'soon' end }", false, 2.5f},
        {"uidata = { AbilityUpgradeMenuTimeout = function() return 4 end }", true, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Run(c.table);
        // Run has just assigned a new table to the global, so the reference is fetched again; the
        // one from the case before would still refer to the old table.
        TryGetGlobal(m_uiData, L, LuaGlobalKey("uidata", true));
        // Measured after the fetch, so the comparison below covers the reload alone: it must leave
        // the Lua stack balanced on the refused paths too.
        const int top = lua_gettop(L);
        ExpectAssertions expect;
        EXPECT_EQ(menu.ReloadLuaData(*state, m_uiData), c.taken);
        // The comparison is strict, so 0 is refused like -1. A missing function and a string
        // result end at the same assertion.
        EXPECT_EQ(expect.Saw("0.0f < m_stateDuration"), !c.taken);
        EXPECT_EQ(menu.m_stateDuration, c.duration);
        EXPECT_EQ(lua_gettop(L), top);
    }
}

// Player 0 and the AI driver (player 2) carry loadouts; the second local
// driver has none.
class AbilityMenuInputTest : public UpgradeMenuTest {
protected:
    void SetUp() override {
        UpgradeMenuTest::SetUp();
        m_menu = m_scope.New<AbilityUpgradeMenu>(m_scope, false, true, true, 2);
        // The timing tests count on these two seconds, set here without a script.
        m_menu->SetStateDuration(2.0f);
        // Players 0 and 2 take loadouts 0 and 1, hence the mapping in the next line.
        for (u32 player : {0u, 2u}) {
            Loadout& l = m_loadouts[player == 0 ? 0 : 1];
            const GameVehicleId id = VehicleOf(player);
            Vehicle(id).m_loadout = &l;
            UpgradableComponents links;
            links.vehicle = id;
            links.energy = Vehicle(id).m_energy.Get();
            Vehicle(id).m_upgrades = m_tables->upgrades.Allocate(&l, UpgradeTargetSystems{}, links);
        }
        // The price of a first level; the request tests expect it back negated, as an energyAdd of
        // -0.5.
        m_tables->upgrades.m_upgradeCost[0] = 0.5f;
        m_systems = {&Sectors(), &m_tables->upgrades, &m_tables->energy, nullptr};
    }
    // The loadouts are members of this fixture and are destroyed before the base's members, so the
    // vehicles drop their pointers while the targets still exist.
    void TearDown() override {
        for (u32 player : {0u, 2u}) Vehicle(VehicleOf(player)).m_loadout = nullptr;
        UpgradeMenuTest::TearDown();
    }
    // The abilities of a player's slots 0..3 (the row's installed ones too).
    void Abilities(u32 player, std::vector<AbilityConfig::AbilityType> types) {
        Loadout& l = *Vehicle(VehicleOf(player)).m_loadout.Get();
        // Slots past the end of types keep what an earlier call gave them.
        for (u32 s = 0; s < types.size(); ++s) l.slots[s].abilityType = types[s];
        m_tables->upgrades.Find(Vehicle(VehicleOf(player)).m_upgrades.Get())->SetLoadout(l);
    }
    // One frame of dt in which player's upgrade buttons (1..4) are pressed.
    AbilityUpgradeMenu::Results Press(u32 player, const std::vector<u32>& buttons, float dt = 0.1f) {
        UserInputs& in = Inputs(m_numUsers);
        // Clears the presses of the frame before, so a button counts in the one frame that names
        // it.
        in.ResetAll();
        UserInputRecord& r = in.users[m_players->GetPlayer(int(player))->inputIndex];
        InputSlot* slots[4] = {&r.vehicle.upgrade1, &r.vehicle.upgrade2, &r.vehicle.upgrade3, &r.vehicle.upgrade4};
        // Buttons count from 1 and the array from 0, so 0 is not a valid button here.
        for (u32 b : buttons) slots[b - 1]->presses = 1;
        m_time += dt;
        return m_menu->OnPreUpdate(m_frame, At(m_time, dt), in, *m_vehicles, *m_players, m_systems, true);
    }
    // Entries go by local player. The state is the loadout slot whose sector choice is open,
    // counted from 0, or -1 when none is.
    s32 Open(u32 entry = 0) { return m_menu->m_entries[entry].state; }

    AbilityUpgradeMenu* m_menu = nullptr;
    AbilityUpgradeMenu::Systems m_systems;
    Loadout m_loadouts[2];
    // Not unwound between presses, so what one Press allocates here lasts until the test ends.
    LocalScope<64 * 1024> m_frame;
};

// EXPECT_EQ on two char pointers would compare addresses, and a std::string cannot be made from
// null. This turns both sides into text, with "null" for no sound.
std::string AbilitySound(const char* s) { return s ? s : "null"; }

TEST_F(AbilityMenuInputTest, AVehicleAbilityIsRequestedWithItsSoundsAndSilentForTheAi) {
    struct Case {
        const char* name;
        u32 player;
        AbilityConfig::AbilityType type;
        const char* confirm;
        const char* cancel;
    };
    const Case cases[] = {
        {"tyres", 0, AbilityConfig::VehicleWheels, "upgradeTyres", "menuCancel"},
        {"engine", 0, AbilityConfig::VehicleEngine, "upgradeEngine", "menuCancel"},
        {"capacitor", 0, AbilityConfig::VehicleCapacitor, "upgradeCapacitor", "menuCancel"},
        {"boost", 0, AbilityConfig::VehicleBoost, "upgradeBoost", "menuCancel"},
        {"an AI driver's tyres", 2, AbilityConfig::VehicleWheels, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Abilities(c.player, {c.type});
        const AbilityUpgradeMenu::Results r = Press(c.player, {1});
        ASSERT_EQ(r.upgradeRequests.Size(), 1u);
        EXPECT_EQ(r.upgradeRequests[0].upgrades, Vehicle(VehicleOf(c.player)).m_upgrades.Get());
        EXPECT_EQ(r.upgradeRequests[0].slot, 0u);
        // Costs and sounds run parallel to the requests: index 0 in each belongs to request 0.
        ASSERT_EQ(r.upgradeRequestCosts.Size(), 1u);
        EXPECT_FLOAT_EQ(r.upgradeRequestCosts[0].energyAdd, -0.5f);
        EXPECT_EQ(AbilitySound(r.successEvents[0]), AbilitySound(c.confirm));
        EXPECT_EQ(AbilitySound(r.failureEvents[0]), AbilitySound(c.cancel));
        EXPECT_EQ(r.menuEvent, nullptr);
    }
}

// A request the upgrades refuse (the tyres at the top level) is not
// counted: the views hold the accepted one only, and the local driver hears
// the refusal once.
TEST_F(AbilityMenuInputTest, RefusedRequestsAreNotCounted) {
    Abilities(0, {AbilityConfig::VehicleWheels, AbilityConfig::VehicleWheels, AbilityConfig::VehicleBoost});
    // Slots 0 and 1 are put at level 3, where a further upgrade is refused; slot 2 is left able to
    // rise.
    m_tables->upgrades.Find(Vehicle(VehicleOf(0)).m_upgrades.Get())->installedUpgrades[0].upgradeLevel = 3;
    m_tables->upgrades.Find(Vehicle(VehicleOf(0)).m_upgrades.Get())->installedUpgrades[1].upgradeLevel = 3;
    const AbilityUpgradeMenu::Results r = Press(0, {1, 2, 3});
    ASSERT_EQ(r.upgradeRequests.Size(), 1u);
    // Slot 2 stands at index 0: accepted requests are packed, with no gap for the two refused
    // ones.
    EXPECT_EQ(r.upgradeRequests[0].slot, 2u);
    EXPECT_EQ(r.upgradeRequestCosts.Size(), 1u);
    EXPECT_EQ(AbilitySound(r.successEvents[0]), "upgradeBoost");
    EXPECT_EQ(AbilitySound(r.menuEvent), "menuCancel");
}

TEST_F(AbilityMenuInputTest, ASectorAbilityOpensOnlyWithAUsableSector) {
    struct Case {
        const char* name;
        AbilityConfig::AbilityType type;
        bool owns;
        float energy;
        u32 stage;  // of sector 1's first slot
        s32 open;
    };
    // The price is 1.0 and meeting it exactly is enough, while 0.5 is not. A delete costs nothing,
    // as the last case opens with no energy, but it needs a level to remove.
    const Case cases[] = {
        {"an upgrade with an owned sector and energy", AbilityConfig::SectorEnergyGift, true, 10.0f, 0, 0},
        {"no owned sector", AbilityConfig::SectorEnergyGift, false, 10.0f, 0, -1},
        {"too little energy", AbilityConfig::SectorEnergyGift, true, 0.5f, 0, -1},
        {"exactly the price", AbilityConfig::SectorEnergyGift, true, 1.0f, 0, 0},
        {"a delete without levels to drop", AbilityConfig::SectorDelete, true, 10.0f, 0, -1},
        {"a delete with a level", AbilityConfig::SectorDelete, true, 0.0f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_menu->m_entries[0] = {};
        Sectors().m_bestSectorTimes[1] = BestSectorTime{};
        if (c.owns) Own(1, 0);
        Sectors().m_bestSectorTimes[1].stage[0] = c.stage;
        EnergyOf(0) = c.energy;
        Abilities(0, {c.type});
        const AbilityUpgradeMenu::Results r = Press(0, {1});
        EXPECT_EQ(Open(), c.open);
        EXPECT_EQ(r.upgradeRequests.Size(), 0u);
        if (c.open == 0) {
            // The entry starts with the full duration; the 0.1 of the opening frame is not taken
            // off.
            EXPECT_FLOAT_EQ(m_menu->m_entries[0].stateTime, 2.0f);
        }
    }
}

TEST_F(AbilityMenuInputTest, TheOpenChoiceActsOnTheFirstOwnedPressedSector) {
    struct Case {
        const char* name;
        std::vector<u32> buttons;
        s32 upgraded;  // the sector that got the level, -1 none
        bool stillOpen;
    };
    // The buttons do not follow the sector numbers: upgrade1 to upgrade4 stand for sectors 0, 2, 3
    // and 1. Two pressed together are settled by sector number, not by button.
    const Case cases[] = {
        {"upgrade4 is sector 1", {4}, 1, false},
        {"upgrade1 is sector 0", {1}, 0, false},
        {"upgrade2 is sector 2, not owned: the choice stays", {2}, -1, true},
        {"upgrade3 and upgrade4: sector 1 before sector 3", {3, 4}, 1, false},
    };
    Abilities(0, {AbilityConfig::SectorEnergyGift});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (BestSectorTime& b : Sectors().m_bestSectorTimes) b = BestSectorTime{};
        Own(0, 0);
        Own(1, 0);
        Own(3, 0);
        EnergyOf(0) = 10.0f;
        m_menu->m_entries[0] = {};
        // This press opens the choice for slot 0. The same button means a sector from the next
        // frame on.
        Press(0, {1});
        ASSERT_EQ(Open(), 0);
        Press(0, c.buttons);
        for (u32 s = 0; s < 4; ++s) EXPECT_EQ(Stage(s, 0), s32(s) == c.upgraded ? 1u : 0u) << "sector " << s;
        EXPECT_EQ(Open() != -1, c.stillOpen);
        if (c.upgraded != -1) {
            EXPECT_FLOAT_EQ(EnergyOf(0), 9.0f);
        }
    }
}

TEST_F(AbilityMenuInputTest, APriceOf250Spends2Point5AndADeleteDropsTheLevels) {
    // Button 1 is now the steal and button 2 the delete, as long as no choice is open.
    Abilities(0, {AbilityConfig::SectorEnergySteal, AbilityConfig::SectorDelete});
    Own(0, 0);
    Sectors().m_padUpgradeCosts[3] = 250;  // slot 1, level 0
    Press(0, {1});
    Press(0, {1});
    EXPECT_EQ(Stage(0, 1), 1u);
    // The price table counts in hundredths: 250 takes 2.5 from the starting 10.
    EXPECT_FLOAT_EQ(EnergyOf(0), 7.5f);
    Press(0, {2});
    ASSERT_EQ(Open(), 1);
    // With the delete's choice open, button 1 names sector 0 instead of buying slot 0's ability.
    Press(0, {1});
    EXPECT_EQ(Stage(0, 1), 0u);
    EXPECT_EQ(Open(), -1);
}

TEST_F(AbilityMenuInputTest, TheChoiceClosesWhenItsTimeRunsOut) {
    Abilities(0, {AbilityConfig::SectorEnergyGift});
    Own(0, 0);
    Press(0, {1});
    ASSERT_EQ(Open(), 0);
    Press(0, {}, 1.5f);
    EXPECT_EQ(Open(), 0);
    // 2.0 less 1.5 leaves 0.5, and this frame brings it to exactly zero, which already closes the
    // choice.
    Press(0, {}, 0.5f);
    EXPECT_EQ(Open(), -1);
    // While it was open the slot buttons bought nothing; closed, they do again.
    Abilities(0, {AbilityConfig::VehicleBoost});
    EXPECT_EQ(Press(0, {1}).upgradeRequests.Size(), 1u);
}

TEST_F(AbilityMenuInputTest, AnAiDriverOpensNoChoiceAndWritesNoEntry) {
    Abilities(2, {AbilityConfig::SectorEnergyGift});
    // The AI driver owns a sector, so a lack of one is not what keeps the choice shut.
    Own(0, 2);
    const AbilityUpgradeMenu::Results r = Press(2, {1});
    EXPECT_EQ(r.upgradeRequests.Size(), 0u);
    EXPECT_EQ(Open(0), -1);
    EXPECT_EQ(Open(1), -1);

    // The export gives the local drivers' vehicles their entries, the AI none.
    m_menu->m_entries[1].state = 3;
    VehicleData records[4];
    m_menu->ExportVisualData(ArrayView<VehicleData>(records, 4), *m_players);
    EXPECT_EQ(records[VehicleOf(0).Index()].abilityMenu, -1);
    EXPECT_EQ(records[VehicleOf(1).Index()].abilityMenu, 3);
    EXPECT_EQ(records[VehicleOf(2).Index()].abilityMenu, -1);
}

}  // namespace
}  // namespace tavik::test
