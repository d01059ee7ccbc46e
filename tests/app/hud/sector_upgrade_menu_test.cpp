// The pad-rules sector menu: selecting an owned sector while the menu
// control is held, buying and dropping its upgrades, and the export onto
// the drivers' vehicles.
#include "hud/sector_upgrade_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/hud/upgrade_menu_fixture.h"
#include "gameplay/vehicle_data.h"

namespace tavik::test {
namespace {

class SectorUpgradeMenuTest : public UpgradeMenuTest {
protected:
    void SetUp() override {
        UpgradeMenuTest::SetUp();
        m_menu = m_scope.New<SectorUpgradeMenu>(m_scope, 2, &m_tables->energy, &Sectors(), m_players, false);
    }
    SectorUpgradeMenu& Menu() { return *m_menu; }

    // One frame of player 0 (or another local player) with the menu control
    // held or not and the given in-game buttons (1..4) pressed.
    void Press(bool held, const std::vector<u32>& buttons, u32 user = 0) {
        UserInputs& in = Inputs(m_numUsers);
        in.ResetAll();
        SectorUpgradeMenu::MenuControl(in.users[user]).presses = held ? 1 : 0;
        for (u32 b : buttons) SectorUpgradeMenu::Button(in.users[user], b).presses = 1;
        Menu().OnPreUpdate(in, *m_vehicles);
    }
    s32 Selected(u32 entry = 0) { return Menu().m_entries[entry].state; }

    SectorUpgradeMenu* m_menu = nullptr;
};

TEST_F(SectorUpgradeMenuTest, ButtonsSelectOwnedSectorsAndTheLaterRuleWins) {
    struct Case {
        const char* name;
        std::vector<u32> buttons;
        s32 selected;
    };
    const Case cases[] = {
        {"button 3 picks sector 0", {3}, 0},
        {"buttons 3 and 2: sector 1 wins", {3, 2}, 1},
        {"button 4 is sector 2, not owned", {4}, -1},
        {"button 1 is sector 3, not owned", {1}, -1},
        {"nothing pressed", {}, -1},
    };
    Own(0, 0);
    Own(1, 0);
    Own(2, 1);  // the other local driver's
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Press(false, {});
        Press(true, c.buttons);
        EXPECT_EQ(Selected(), c.selected);
    }
}

TEST_F(SectorUpgradeMenuTest, ASelectedSectorBuysUpgradesInButtonOrder) {
    Own(2, 0);
    Press(true, {4});
    ASSERT_EQ(Selected(), 2);
    // Without plasma button 4 buys nothing; button 3 drops the sector's levels.
    Press(true, {4});
    EXPECT_EQ(Stage(2, 2), 0u);
    // Buttons 1 and 2 in one frame: the first upgrade is bought, and then
    // the second is refused, as a sector raises one slot at a time.
    Press(true, {1, 2});
    EXPECT_EQ(Stage(2, 0), 1u);
    EXPECT_EQ(Stage(2, 1), 0u);
    EXPECT_FLOAT_EQ(EnergyOf(0), 9.0f);
    Press(true, {3});
    EXPECT_EQ(Stage(2, 0), 0u);
    EXPECT_EQ(Selected(), 2);  // the selection stays
}

TEST_F(SectorUpgradeMenuTest, PlasmaOffersTheThirdUpgrade) {
    Menu().m_plasma = true;
    Own(2, 0);
    Press(true, {4});
    Press(true, {4});
    EXPECT_EQ(Stage(2, 2), 1u);
}

TEST_F(SectorUpgradeMenuTest, CostsAreHundredthsAndTooLittleEnergyBuysNothing) {
    Own(0, 0);
    Sectors().m_padUpgradeCosts[0] = 250;
    EnergyOf(0) = 3.0f;
    Press(true, {3});
    Press(true, {1});
    EXPECT_EQ(Stage(0, 0), 1u);
    EXPECT_FLOAT_EQ(EnergyOf(0), 0.5f);
    Press(true, {1});  // level 1 costs 100: 1.0 is more than 0.5
    EXPECT_EQ(Stage(0, 0), 1u);
    EXPECT_FLOAT_EQ(EnergyOf(0), 0.5f);
}

TEST_F(SectorUpgradeMenuTest, ReleasingTheControlOrLosingTheSectorClearsTheSelection) {
    Own(0, 0);
    Press(true, {3});
    ASSERT_EQ(Selected(), 0);
    Press(false, {1});
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(Stage(0, 0), 0u);

    Press(true, {3});
    ASSERT_EQ(Selected(), 0);
    Own(0, 1);
    Press(true, {1});
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(Stage(0, 0), 0u);
}

// A local driver whose vehicle lacks the sector row keeps a closed entry,
// and the next driver's entry still lands on the next driver's vehicle.
TEST_F(SectorUpgradeMenuTest, EntriesFollowTheLocalDriversInSlotOrder) {
    const SectorUpgradeComponentId row = SectorRow(0);
    Vehicle(VehicleOf(0)).m_sectorUpgrade = SectorUpgradeComponentId();
    Own(1, 1);
    Press(true, {2}, 1);
    EXPECT_EQ(Selected(0), -1);
    EXPECT_EQ(Selected(1), 1);

    VehicleData records[4];
    Menu().ExportVisualData(ArrayView<VehicleData>(records, 4));
    EXPECT_EQ(records[VehicleOf(0).Index()].sectorMenu, -1);
    EXPECT_EQ(records[VehicleOf(1).Index()].sectorMenu, 1);
    EXPECT_EQ(records[VehicleOf(2).Index()].sectorMenu, -1);  // the AI driver has no entry
    Vehicle(VehicleOf(0)).m_sectorUpgrade = row;  // back for the vehicle's release
}

// A local driver without a vehicle takes no entry: the next driver's is
// the first, in the input step and the export alike.
TEST_F(SectorUpgradeMenuTest, ALocalDriverWithoutAVehicleTakesNoEntry) {
    Player& first = *m_players->GetPlayer(0);
    const GameVehicleId vehicle = first.vehicle;
    first.vehicle = GameVehicleId();
    Own(1, 1);
    Press(true, {2}, 1);
    EXPECT_EQ(Selected(0), 1);
    VehicleData records[4];
    Menu().ExportVisualData(ArrayView<VehicleData>(records, 4));
    EXPECT_EQ(records[VehicleOf(1).Index()].sectorMenu, 1);
    first.vehicle = vehicle;  // back for the vehicle's release
}

TEST_F(SectorUpgradeMenuTest, ADriverWithoutAnInputRecordIsReportedAndSkipped) {
    Own(0, 0);
    m_players->GetPlayer(0)->inputIndex = -1;
    ExpectAssertions expect;
    Press(true, {3});
    EXPECT_TRUE(expect.Saw("0 <= controllerIdx"));
    EXPECT_EQ(Selected(), -1);
}

// The scene's pre-update runs the menu in pad-rule sector races.
TEST_F(SectorUpgradeMenuTest, ThePreUpdateRunsTheMenu) {
    Own(0, 0);
    Data().m_sectorUpgradeMenu = &Menu();
    Data().m_sectorUpgradeSystem = &Sectors();
    // Frames of the pre-update alone: no post-update hands the cells lock on.
    Data().m_sectorCellsSystem = nullptr;
    StartedRace();
    for (u32 button : {3u, 1u}) {  // select sector 0, then buy its first upgrade
        UserInputs& in = Inputs(m_numUsers);
        in.ResetAll();
        SectorUpgradeMenu::MenuControl(in.users[0]).presses = 1;
        SectorUpgradeMenu::Button(in.users[0], button).presses = 1;
        Scope frame(m_scope, "frame");
        GameVisual visual;
        PreUpdate(frame, visual, 1.0);
    }
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Stage(0, 0), 1u);
    Data().m_sectorUpgradeMenu = nullptr;
}

}  // namespace
}  // namespace tavik::test
