// The vehicle HUD's markup pass on a small document: the texts of the
// simple values, costs and sector times, what a reload rewrites, the
// renders it records (every second frame, only after a change), its guard
// word and the records it cannot go without.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "app/ui/markup_fixture.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/plasma_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/vehicle_data.h"
#include "hud/vehicle_hud.h"
#include "support/harness.h"
#include "tavik/ui/markup_draw_list.h"
#include "vehicle/vehicle_export.h"

namespace tavik::test {
namespace {

// Feeds hand-filled frame records to VehicleHud's markup pass and reads texts, colours and
// visibility back from the document. HudMarkupPage() builds that document, Hud() loads it when a
// player's HUD is first asked for, and Pass() steps until the records have been written. m_visual
// refers to the fixture's own records, so editing a member between passes is enough to change what
// the HUD sees. The HUD skips values that have not changed, so tests set m_reloadMarkup where they
// need everything written again. The two gather tests at the end need no document and call
// GatherVehicleHudState directly.
std::string HudMarkupPage(bool withUpgradeCosts = true) {
    std::string page = "<rml><body>";
    auto add = [&](const char* id) { page += std::string("<div id=\"") + id + "\"></div>"; };
    for (const char* id : {"SPEED_NUMBER", "lapnum", "lapnummax", "POSITION_NUMBER", "ENERGY_UNITS_SECTOR_BONUS",
                           "ENERGY_UNITS_ERS_BONUS_RL", "ENERGY_UNITS_ERS_BONUS_RR", "ENERGY_UNITS", "PLASMA_UNITS"})
        add(id);
    // Taken from the HUD's own table, so the page follows when the table changes.
    for (const auto& row : VehicleHud::kPanelCostIds)
        for (const char* id : row) add(id);
    // Four sectors by four kinds give 16 ids, such as SS_SECTOR2_BEST_TIME. The temporary string
    // behind c_str() lives until add() has returned.
    for (int s = 1; s <= 4; ++s)
        for (const char* kind : {"BEST", "CURRENT", "DIFF", "OWNER"})
            add(("SS_SECTOR" + std::to_string(s) + "_" + kind + "_TIME").c_str());
    // Optional, so that a test can check a page that lacks these elements.
    if (withUpgradeCosts)
        for (const char* id : VehicleHud::kSectorUpgradeCostIds) add(id);
    return page + "</body></rml>";
}

class VehicleHudMarkup : public MarkupFixture {
protected:
    void SetUp() override {
        MarkupFixture::SetUp();
        if (HasFatalFailure()) return;
        m_files.files["vehiclehud2.rml"] = HudMarkupPage();
        // Without a valid checkpoint id RenderUi does nothing at all, so each test that expects
        // output depends on this.
        m_vehicle.checkpoint = CheckpointComponentId(1);
        // -1 means no sector is selected; from 0 up it is the index of the sector whose upgrade
        // costs are shown.
        m_vehicle.sectorMenu = -1;
        m_vehicles.vehicles = ArrayView<VehicleData>(&m_vehicle, 1);
        m_visual.vehicleVisual = &m_vehicles;
        m_visual.checkpoints = ArrayView<CheckpointData>(&m_checkpoint, 1);
        m_visual.energies = ArrayView<EnergyData>(&m_energy, 1);
        m_visual.plasmas = ArrayView<PlasmaData>(&m_plasma, 1);
        m_visual.sectorData = &m_sectors;
        // -1 stands for a time not yet set and is written as dashes; other negative times are
        // written as zero.
        for (float& t : m_checkpoint.latestSectorTimes) t = -1.0f;
        m_checkpoint.sector = 1;
    }
    void TearDown() override {
        // The HUDs themselves are destroyed with the fixture object, which happens after TearDown,
        // so their markup has to be given back here while the base is still up.
        for (auto& hud : m_huds)
            if (hud) hud->DisposeMarkup();
        MarkupFixture::TearDown();
    }
    // HUD player's; the counter starts at the player's index.
    VehicleHud& Hud(u32 player = 1) {
        // Loading waits for the first call, so a test that wants another page must replace the
        // file before it calls Hud().
        if (!m_huds[player]) {
            m_huds[player] = std::make_unique<VehicleHud>(VehicleHud::COCKPIT, player);
            // A sector difference stays up for 4 s; the sector time test relies on this limit.
            m_huds[player]->m_vehicleHudData.sectorDiffDisplayTime = 4.0f;
            m_huds[player]->InitializeMarkup(m_scope);
        }
        return *m_huds[player];
    }
    // One markup step.
    void Step(VehicleHud& hud, u32 laps = 3) { hud.RenderUi(m_frame, m_list, m_visual, 0, laps); }
    // Steps up to and including the next frame that runs the pass.
    void Pass(VehicleHud& hud, u32 laps = 3) {
        // The pass runs on odd counts. Player 1 starts at 1, so its first Pass() is a single step;
        // that leaves the count at 2, and the next Pass() needs one idle step first.
        if (hud.m_frameCounter % 2 == 0) Step(hud, laps);
        Step(hud, laps);
    }
    std::string Text(VehicleHud& hud, const char* id) {
        Rocket::Core::Element* e = Native(MarkupDocument::GetElementById(hud.m_markup.document.Get(), id));
        // A missing element gives its own text, so an expected empty string also proves that the
        // element exists.
        return e ? e->GetInnerRML() : "<missing>";
    }
    std::string Property(VehicleHud& hud, const char* id, const char* name) {
        Rocket::Core::Element* e = Native(MarkupDocument::GetElementById(hud.m_markup.document.Get(), id));
        return e ? e->GetPropertyText(name) : "<missing>";
    }

    LocalScope<65536> m_frame{"Scratch"};
    MarkupDrawList m_list{nullptr};
    VehicleData m_vehicle;
    VehicleVisuals m_vehicles;
    CheckpointData m_checkpoint;
    EnergyData m_energy;
    PlasmaData m_plasma;
    SectorData m_sectors;
    GameVisual m_visual;
    std::unique_ptr<VehicleHud> m_huds[4];
};

TEST_F(VehicleHudMarkup, SimpleValuesAndTheirTexts) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the edits capture nothing. They get the
        // records as arguments, freshly reset for each case.
        void (*edit)(VehicleData&, CheckpointData&, EnergyData&);
        u32 laps;
        const char* id;
        const char* text;
    };
    // Numbers are cut off, not rounded (99.9 gives 99), and energy is shown in hundredths: 1.5
    // held gives 150 and a loss of 0.5 gives -50. A gain carries an explicit plus sign, and no
    // gain leaves the text empty.
    const Case cases[] = {
        {"speed truncated", [](VehicleData& v, CheckpointData&, EnergyData&) { v.speed = 99.9f; }, 3, "SPEED_NUMBER", "99"},
        {"lap", [](VehicleData&, CheckpointData& c, EnergyData&) { c.lap = 2; }, 3, "lapnum", "2"},
        {"lap count", [](VehicleData&, CheckpointData&, EnergyData&) {}, 3, "lapnummax", "/3"},
        {"no lap count", [](VehicleData&, CheckpointData&, EnergyData&) {}, 0, "lapnummax", ""},
        {"position", [](VehicleData&, CheckpointData& c, EnergyData&) { c.racePosition = 4; }, 3, "POSITION_NUMBER", "4"},
        {"bonus lost", [](VehicleData&, CheckpointData&, EnergyData& e) { e.recentSectorGain = -0.5f; }, 3,
         "ENERGY_UNITS_SECTOR_BONUS", "-50"},
        {"bonus won", [](VehicleData&, CheckpointData&, EnergyData& e) { e.recentSectorGain = 0.5f; }, 3,
         "ENERGY_UNITS_SECTOR_BONUS", "+50"},
        {"no bonus", [](VehicleData&, CheckpointData&, EnergyData&) {}, 3, "ENERGY_UNITS_SECTOR_BONUS", ""},
        {"recovered, left", [](VehicleData&, CheckpointData&, EnergyData& e) { e.recentKersGain = 0.25f; }, 3,
         "ENERGY_UNITS_ERS_BONUS_RL", "+25"},
        {"recovered, right", [](VehicleData&, CheckpointData&, EnergyData& e) { e.recentKersGain = 0.25f; }, 3,
         "ENERGY_UNITS_ERS_BONUS_RR", "+25"},
        {"energy units", [](VehicleData&, CheckpointData&, EnergyData& e) { e.held = 1.5f; }, 3, "ENERGY_UNITS", "150"},
        {"speed not a number", [](VehicleData& v, CheckpointData&, EnergyData&) { v.speed = std::nanf(""); }, 3,
         "SPEED_NUMBER", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from default records so that no edit leaks into the next case. This also wipes
        // the checkpoint id and the menu index that SetUp gave, so both are set again.
        m_vehicle = VehicleData();
        m_vehicle.checkpoint = CheckpointComponentId(1);
        m_vehicle.sectorMenu = -1;
        m_checkpoint = CheckpointData();
        m_energy = EnergyData();
        c.edit(m_vehicle, m_checkpoint, m_energy);
        VehicleHud& hud = Hud();
        // The HUD is shared by all cases; the reload makes it write every text again instead of
        // trusting what it wrote for the case before.
        hud.m_reloadMarkup = true;
        Pass(hud, c.laps);
        EXPECT_EQ(Text(hud, c.id), c.text);
    }
}

TEST_F(VehicleHudMarkup, SectorTimesAndTheDifferenceOfTheSectorJustCompleted) {
    // The four best times cover a whole time, one with a fraction, zero and a negative. 83.456 s
    // is 1 min 23.456 s and gives 01'23:45, with the hundredths cut off, not rounded to 46. Zero
    // and below count as no best time.
    m_sectors.sectorTime[0] = 30.0f;
    m_sectors.sectorTime[1] = 83.456f;
    m_sectors.sectorTime[2] = 0.0f;
    m_sectors.sectorTime[3] = -1.0f;
    m_checkpoint.latestSectorTimes[0] = 30.0f;
    m_checkpoint.latestSectorTimes[1] = -1.0f;
    // Unlike -1, this is not the mark for an unset time, so it is written as zero and not as
    // dashes.
    m_checkpoint.latestSectorTimes[2] = -2.0f;
    m_checkpoint.latestSectorTimes[3] = 61.5f;
    // In sector 2 (1-based): sector 1 was just completed, as fast as the best.
    m_checkpoint.sector = 2;
    // 30 - 30 = 0: a tie is written with a minus sign and in green, like a faster time.
    m_checkpoint.previousSectorTime = 30.0f;
    // Under the 4 s display time, so the difference is still up.
    m_checkpoint.sectorElapsed = 1.0f;
    m_sectors.ownerName[1] = "Ada";
    VehicleHud& hud = Hud();
    Pass(hud);

    EXPECT_EQ(Text(hud, "SS_SECTOR1_BEST_TIME"), "00'30:00");
    EXPECT_EQ(Text(hud, "SS_SECTOR2_BEST_TIME"), "01'23:45");
    EXPECT_EQ(Text(hud, "SS_SECTOR3_BEST_TIME"), "--:--:--");
    EXPECT_EQ(Text(hud, "SS_SECTOR4_BEST_TIME"), "--:--:--");
    EXPECT_EQ(Text(hud, "SS_SECTOR2_CURRENT_TIME"), "--'--:--");
    EXPECT_EQ(Text(hud, "SS_SECTOR3_CURRENT_TIME"), "00'00:00") << "other negative times are zero";
    EXPECT_EQ(Text(hud, "SS_SECTOR4_CURRENT_TIME"), "01'01:50");
    EXPECT_EQ(Text(hud, "SS_SECTOR1_DIFF_TIME"), "-'00:00");
    EXPECT_EQ(Property(hud, "SS_SECTOR1_DIFF_TIME", "color"), "green");
    for (const char* other : {"SS_SECTOR2_DIFF_TIME", "SS_SECTOR3_DIFF_TIME", "SS_SECTOR4_DIFF_TIME"})
        EXPECT_EQ(Text(hud, other), "") << other;
    EXPECT_EQ(Text(hud, "SS_SECTOR2_OWNER_TIME"), "Ada");

    // Slower than the best: the sign and red; past the display time: cleared.
    m_checkpoint.previousSectorTime = 95.25f;
    Pass(hud);
    EXPECT_EQ(Text(hud, "SS_SECTOR1_DIFF_TIME"), "+1'05:25");
    EXPECT_EQ(Property(hud, "SS_SECTOR1_DIFF_TIME", "color"), "red");
    // Exactly the display time: the limit itself already clears the text.
    m_checkpoint.sectorElapsed = 4.0f;
    Pass(hud);
    EXPECT_EQ(Text(hud, "SS_SECTOR1_DIFF_TIME"), "");
}

TEST_F(VehicleHudMarkup, TimesThatCannotBeShownGetTheUnsetTexts) {
    // 1e30 is finite but far beyond any integer type, and converting such a float, or a NaN or
    // infinity, to an integer is undefined in C++. The texts must therefore be chosen before any
    // conversion.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f};
    for (float t : bad) {
        SCOPED_TRACE(t);
        m_sectors.sectorTime[0] = t;
        m_checkpoint.latestSectorTimes[0] = t;
        VehicleHud& hud = Hud();
        // The expected texts are the same for all three values, so without a reload the later
        // rounds could pass on what the first one wrote.
        hud.m_reloadMarkup = true;
        Pass(hud);
        EXPECT_EQ(Text(hud, "SS_SECTOR1_BEST_TIME"), "--:--:--");
        EXPECT_EQ(Text(hud, "SS_SECTOR1_CURRENT_TIME"), "--'--:--");
    }
}

TEST_F(VehicleHudMarkup, PanelCostsByTypeAndACostBackAtZeroHidesItsElements) {
    SectorUpgradeData upgrades;
    // Each panel has another source for its cost. The track ability uses the vehicle's own 12.7,
    // cut to 12; the sector ability uses the cheapest cost of its kind, 40; the boost uses the
    // upgrade component's 0.75, shown in hundredths as 75.
    upgrades.cheapestCost[1] = 40;
    m_visual.sectorUpgrades = ArrayView<SectorUpgradeData>(&upgrades, 1);
    UpgradesComponentVisual component;
    component.types[2] = AbilityConfig::VehicleBoost;
    component.costs[2] = 0.75f;
    UpgradesVisual all;
    all.components = ArrayView<UpgradesComponentVisual>(&component, 1);
    m_visual.upgrades = &all;
    m_vehicle.abilityType[0] = AbilityConfig::TrackAbility;
    m_vehicle.abilityEnergyCost[0] = 12.7f;
    m_vehicle.abilityType[1] = AbilityConfig::SectorEnergySteal;  // kind 1
    m_vehicle.abilityType[2] = AbilityConfig::VehicleBoost;
    m_vehicle.abilityType[3] = AbilityConfig::SectorDelete;  // no cost
    VehicleHud& hud = Hud();
    Pass(hud);
    EXPECT_EQ(Text(hud, "V_ENGINE_COST_TEXT"), "12");
    EXPECT_EQ(Text(hud, "VU_TOP_LEFT_COST_TEXT"), "12");
    EXPECT_EQ(Text(hud, "V_CAPACITOR_COST_TEXT"), "40");
    EXPECT_EQ(Text(hud, "V_BOOST_COST_TEXT"), "75");
    EXPECT_EQ(Property(hud, "V_WHEEL_COST", "visibility"), "hidden");
    EXPECT_EQ(Property(hud, "V_ENGINE_COST", "visibility"), "visible");

    // Without an ability the first panel's cost falls back to zero. Its elements are hidden but
    // their text is not rewritten, so a stale 12 stays in the document unseen.
    m_vehicle.abilityType[0] = AbilityConfig::None;
    Pass(hud);
    for (const char* id : VehicleHud::kPanelCostIds[0]) EXPECT_EQ(Property(hud, id, "visibility"), "hidden") << id;
    EXPECT_EQ(Text(hud, "V_ENGINE_COST_TEXT"), "12") << "the last text stays";
}

TEST_F(VehicleHudMarkup, TheSelectedSectorsUpgradeCosts) {
    SectorUpgradeData upgrades;
    // Indexed by sector, then by kind. sectorMenu = 2 selects this row, so kind 0 gives the charge
    // text 15 and kind 3 the last text 60; the two kinds between them stay at 0.
    upgrades.upgradeCost[2][0] = 15;
    upgrades.upgradeCost[2][3] = 60;
    m_visual.sectorUpgrades = ArrayView<SectorUpgradeData>(&upgrades, 1);
    m_vehicle.sectorMenu = 2;
    VehicleHud& hud = Hud();
    Pass(hud);
    EXPECT_EQ(Text(hud, "SU_CHARGE_COST_TEXT"), "15");
    EXPECT_EQ(Text(hud, "SU_DISCHARGE_COST_TEXT"), "") << "a cost of 0 leaves the text";
    EXPECT_EQ(Text(hud, "SU_UNKNOWN_COST_TEXT"), "60");

    // Without the frame's upgrade records: reported, the rest still written.
    m_visual.sectorUpgrades = {};
    // A changed lap shows that the pass carries on after the report.
    m_checkpoint.lap = 7;
    ExpectAssertions expect;
    Pass(hud);
    EXPECT_TRUE(expect.Saw("sectorUpgradeData"));
    EXPECT_EQ(Text(hud, "lapnum"), "7");
}

TEST_F(VehicleHudMarkup, ADocumentWithoutTheUpgradeCostTextsIsWrittenWithoutThem) {
    m_files.files["vehiclehud2.rml"] = HudMarkupPage(false);
    SectorUpgradeData upgrades;
    // Belongs to the sector selected below, so the pass has a cost to write but no element to
    // write it into.
    upgrades.upgradeCost[0][1] = 9;
    m_visual.sectorUpgrades = ArrayView<SectorUpgradeData>(&upgrades, 1);
    m_vehicle.sectorMenu = 0;
    m_vehicle.speed = 12.0f;
    VehicleHud& hud = Hud();
    Pass(hud);
    EXPECT_EQ(Text(hud, "SPEED_NUMBER"), "12");
    // The cache keeps its unset value, so a cost that could not be written is not taken for
    // written.
    EXPECT_EQ(hud.m_cache.sectorUpgradeCost[1], -1);
}

TEST_F(VehicleHudMarkup, AReloadRewritesEverythingAndAnUnchangedFrameRendersNothing) {
    m_vehicle.speed = 50.0f;
    VehicleHud& hud = Hud();
    // The first pass has everything to write and so counts as a change.
    Pass(hud);
    EXPECT_EQ(hud.m_markupRenders, 1u);
    Pass(hud);
    EXPECT_EQ(hud.m_markupRenders, 1u) << "nothing changed";
    m_vehicle.speed = 51.0f;
    Pass(hud);
    EXPECT_EQ(hud.m_markupRenders, 2u);

    // No value differs from the last pass, so the third render comes from the reload alone.
    hud.m_reloadMarkup = true;
    Pass(hud);
    EXPECT_EQ(hud.m_markupRenders, 3u);
    // The texts must be back although the values match those written before the reload, which
    // means the remembered values were dropped too.
    EXPECT_EQ(Text(hud, "SPEED_NUMBER"), "51");
    EXPECT_EQ(Text(hud, "SS_SECTOR1_BEST_TIME"), "--:--:--");
    EXPECT_EQ(Text(hud, "SS_SECTOR1_CURRENT_TIME"), "--'--:--");
    // The elements of the HUD's parts have to be found again as well, or the parts would have
    // nothing to refer to.
    EXPECT_NE(hud.m_partElements[VehicleHud::SPEED_NUMBER].element, nullptr);
}

TEST_F(VehicleHudMarkup, FourLocalPlayersRenderOnAlternateFrames) {
    // The counters start at 0, 1, 2 and 3, which is what spreads the work over two frames.
    for (u32 p = 0; p < 4; ++p) Hud(p);
    std::string frames;
    for (int frame = 0; frame < 4; ++frame) {
        // With a new speed each time, a dot can only mean that it was not this player's turn.
        m_vehicle.speed = float(frame);  // a change every frame
        for (u32 p = 0; p < 4; ++p) {
            const u32 before = m_huds[p]->m_markupRenders;
            Step(*m_huds[p]);
            frames += m_huds[p]->m_markupRenders != before ? 'r' : '.';
        }
        frames += ' ';
    }
    // Player p renders in frame f when p + f is odd: players 1 and 3 in frame 0, players 0 and 2
    // in frame 1, and so on.
    EXPECT_EQ(frames, ".r.r r.r. .r.r r.r. ");
}

TEST_F(VehicleHudMarkup, AGuardWordChangedIsReportedAndMissingRecordsDrawNothing) {
    VehicleHud& hud = Hud();
    // Each word of padding holds its own index, so any other value shows that something wrote over
    // it. The single changed word must give a single report.
    hud.padding[17] = 0;
    {
        ExpectAssertions expect;
        Pass(hud);
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_TRUE(expect.Saw("padding[i]==i"));
    }
    // Put back so that the reports below come from the missing records only.
    hud.padding[17] = 17;

    m_visual.sectorData = nullptr;
    {
        ExpectAssertions expect;
        const u32 renders = hud.m_markupRenders;
        // A reload would normally force a render, so an unchanged count shows that the missing
        // sector data stopped the pass.
        hud.m_reloadMarkup = true;
        Pass(hud);
        EXPECT_TRUE(expect.Saw("sectorData"));
        EXPECT_EQ(hud.m_markupRenders, renders);
    }
    // A vehicle without checkpoint data: nothing, not even the frame count.
    m_visual.sectorData = &m_sectors;
    // A default id refers to no checkpoint record. RenderUi returns before it counts the frame, so
    // the player's place in the alternation does not move.
    m_vehicle.checkpoint = CheckpointComponentId();
    const u32 counter = hud.m_frameCounter;
    Step(hud);
    EXPECT_EQ(hud.m_frameCounter, counter);
}

TEST_F(VehicleHudMarkup, PartsAreMeasuredOnTheTexture) {
    // Absolute position and a fixed size keep the measured box independent of the layout around
    // it.
    m_files.files["vehiclehud2.rml"] =
        "<rml><body><div id=\"SPEED_NUMBER\" style=\"position: absolute; left: 256px; top: 512px; width: 128px; "
        "height: 64px;\"></div></body></rml>";
    VehicleHud& hud = Hud();
    const VehicleHud::PartElement& speed = hud.m_partElements[VehicleHud::SPEED_NUMBER];
    ASSERT_NE(speed.element, nullptr);
    // Pixels become fractions of a texture 1024 wide and high: 256 / 1024 = 0.25 and 512 / 1024 =
    // 0.5. x and y hold the corner, z and w the size.
    EXPECT_FLOAT_EQ(speed.rect.x, 0.25f);
    EXPECT_FLOAT_EQ(speed.rect.y, 0.5f);
    EXPECT_FLOAT_EQ(speed.rect.z, 0.125f);
    EXPECT_FLOAT_EQ(speed.rect.w, 0.0625f);
    // A part that the page lacks keeps a null element, which users of the table have to check for.
    EXPECT_EQ(hud.m_partElements[VehicleHud::POSITION_NUMBER].element, nullptr);
}

// The indicator rules read the checkpoint record's sector as it is: 1-based.
TEST(VehicleHudGather, TheCurrentSectorIsTheRecordsOwn) {
    VehicleData vehicle;
    CheckpointData checkpoint;
    // Sector 3 has to come out as 3; a conversion to an index from 0 would give 2.
    checkpoint.sector = 3;
    GameVisual visual;
    visual.checkpoints = ArrayView<CheckpointData>(&checkpoint, 1);
    VehicleHudState state;
    GatherVehicleHudState(state, visual, ArrayView<const VehicleData>(&vehicle, 1), 0, 1);
    EXPECT_TRUE(state.hasCheckpoint);
    EXPECT_EQ(state.currentSector, 3);
}

// The DRS indicator follows the glider's flags in the vehicle's record.
TEST(VehicleHudGather, DrsTakesTheRecordsFlags) {
    struct Case {
        bool hidden, active;
    };
    // The middle case, neither hidden nor active, shows that the two flags are carried over
    // separately and that one is not just the other's opposite.
    for (const Case c : {Case{true, false}, Case{false, false}, Case{false, true}}) {
        VehicleData vehicle;
        vehicle.drsHidden = c.hidden;
        vehicle.isDrsActive = c.active;
        // A fresh state for each case, so a flag can't be left over from the one before. An empty
        // GameVisual will do, as the flags come from the vehicle's record.
        VehicleHudState state;
        GatherVehicleHudState(state, GameVisual(), ArrayView<const VehicleData>(&vehicle, 1), 0, 1);
        EXPECT_EQ(state.drsHidden, c.hidden) << c.active;
        EXPECT_EQ(state.drsOpen, c.active) << c.hidden;
    }
}

}  // namespace
}  // namespace tavik::test
