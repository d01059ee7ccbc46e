// The vehicle HUD's indicator rules over hand-made records, with a journal
// of what they show and write: which parts a state shows, the fades, the
// meters, the panels, the split display and the lesson overlays.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "hud/vehicle_hud.h"
#include "support/harness.h"
#include "tutorial/tutorial_module.h"

namespace tavik::test {
namespace {

// Nodes are part values (every part has a node unless removed); material
// writes are kept by kind and key, the last one winning.
class WriteJournal final : public VehicleHudWrites {
public:
    void SetNodeVisible(u32 node, u8 mask) override { visible[node] = mask; }
    // A node that was never written and a node whose last mask was 0 both read as hidden, so
    // expecting a part not to be shown accepts either case.
    bool IsNodeVisible(u32 node) const override {
        auto it = visible.find(node);
        return it != visible.end() && it->second != 0;
    }
    void CopyNodeWorld(u32 from, u32 to) override { copies.push_back({from, to}); }
    void SetEmissive(u32 key, float v) override { Set("emissive", key, {v, 0, 0, 0}); }
    void SetEmissiveRGB(u32 key, const TVec4<float>& c) override { Set("rgb", key, c); }
    void SetOpacity(u32 key, float v) override { Set("opacity", key, {v, 0, 0, 0}); }
    void SetReveal(u32 key, float v) override { Set("reveal", key, {v, 0, 0, 0}); }
    void SetUnrevealedTint(u32 key, const TVec4<float>& c) override { Set("unrevealed", key, c); }
    void SetUvClippingRect(u32 key, const TVec4<float>& c) override { Set("clip", key, c); }
    void SetUvOffsetScale(u32 key, const TVec4<float>& c) override { Set("uv", key, c); }
    // The texture id is stored as a float so that it fits the common value type. Floats hold whole
    // numbers exactly only up to 2^24, so larger ids could compare equal by mistake.
    void SetDiffuseTexture(u32 key, TextureId t) override { Set("diffuse", key, {float(t.Value()), 0, 0, 0}); }
    void AnimateEmissive(u32 key, float time, float rest, float peak, float, float hold, float, float gap) override {
        // The four slots hold the time, the rest level, the peak level and the sum of hold and
        // gap. The unnamed parameters are dropped, so no expectation can check them.
        Set("pulse", key, {time, rest, peak, hold + gap});
    }
    void AnimateEmissiveRGB(u32 key, float time, const TVec4<float>&, const TVec4<float>& peak, float, float,
                            float, float) override {
        // The peak colour comes first and the time last, unlike "pulse", so x can be compared with
        // a colour channel in the same way as for "rgb".
        Set("pulseRGB", key, {peak.x, peak.y, peak.z, time});
    }

    bool Shown(u32 part) const { return IsNodeVisible(part); }
    u8 Mask(u32 part) const {
        auto it = visible.find(part);
        return it == visible.end() ? 0 : it->second;
    }
    bool Has(const char* kind, u32 key) const { return writes.count({kind, key}) != 0; }
    // A value that was not written comes back as -1 in all four components. The expected levels
    // here are 0 or more, so a missing write fails a comparison with 0 instead of passing as a
    // dark part.
    TVec4<float> Get(const char* kind, u32 key) const {
        auto it = writes.find({kind, key});
        return it == writes.end() ? TVec4<float>{-1, -1, -1, -1} : it->second;
    }
    void Clear() {
        visible.clear();
        writes.clear();
        copies.clear();
    }

    std::map<u32, u8> visible;
    std::map<std::pair<std::string, u32>, TVec4<float>> writes;
    // A list, unlike the two maps, keeps repeated copies and their order, so its size shows how
    // often a node was placed.
    std::vector<std::pair<u32, u32>> copies;

private:
    void Set(const char* kind, u32 key, const TVec4<float>& v) { writes[{kind, key}] = v; }
};

using H = VehicleHud;

// The hud, its input state and the journal live for one whole test. Runs within a test therefore
// build on each other: fades carry over, and a field of s keeps its value until it is set again.
class VehicleHudRules : public ::testing::Test {
protected:
    VehicleHudRules() {
        // Each part gets its own number as its node, so the journal can be asked by part value. A
        // node of -1 means that the part is missing.
        for (u32 p = 0; p < H::kNumParts; ++p) hud.m_partNodes[p] = s32(p);
        VehicleHudData& d = hud.m_vehicleHudData;
        d.arrowFadeInTime = 0.1f;
        d.sectorDiffDisplayTime = 4.0f;
        d.sectorDiffFadeTime = 1.0f;
        d.chargeColour = {1, 0, 0, 1};
        d.dischargeColour = {0, 1, 0, 1};
        d.plasmaColour = {0, 0, 1, 1};
        d.vehicleUpgradeArrowTime = 0.5f;
        // The tints differ in x, from 1 to 5, so reading that one channel tells which of them a
        // rule picked.
        d.vehicleUpgradeFullTint = {1, 0, 0, 0};
        d.vehicleUpgradeTint = {2, 0, 0, 0};
        d.vehicleUpgradeMaxxedTint = {3, 0, 0, 0};
        d.vehicleUpgradeUnavailableTint = {4, 0, 0, 0};
        d.sectorSelectDisabledColour = {5, 0, 0, 0};
        s.viewIndex = 1;
        s.hasCheckpoint = true;
        s.lap = 1;
        s.currentSector = 1;
        s.markerEmissive = 10.0f;
    }
    // Clears only the journal before applying the rules, so expectations see the writes of the
    // latest run while the fades inside hud persist. With the default dt of 0 no time passes for
    // them.
    void Run(bool raceOver = false, float time = 0.0f, float dt = 0.0f) {
        out.Clear();
        hud.ApplyRules(out, s, time, dt, raceOver);
    }
    VehicleHud hud{VehicleHud::COCKPIT, 0};
    VehicleHudState s;
    WriteJournal out;
};

TEST_F(VehicleHudRules, ARaceOverShowsOnlyTheWheelMetersEnergyAndPlasma) {
    hud.m_plasmaShown = true;
    s.plasmaFill = 0.5f;
    s.vehicleCount = 2;
    s.panels[0].type = 9;
    s.boosting = true;
    // A heat of 10 is above the 2 where tyre glow starts, so TYRE_HEAT_RL is hidden because the
    // race is over and not because the tyre is cold. The other fields set here likewise give their
    // parts a reason to show.
    s.tyreHeat[0] = 10.0f;
    Run(true);
    for (u32 p : {H::STEERING_WHEEL, H::METER_STORAGE_STAGE_0, H::EFFECT_BOOST_STAGE_0, H::ENERGY_TEXT,
                  H::ENERGY_UNITS, H::ENERGY_METER_TEXT, H::PLASMA_UNITS, H::PLASMA_METER})
        EXPECT_TRUE(out.Shown(p)) << H::kPartNames[p];
    for (u32 p : {H::SPEED_TEXT, H::SECTOR_01, H::VU_TOP_LEFT, H::VEHICLE_POSITION_MARKER_1, H::DRS_OFF,
                  H::ENGINE_HEAT, H::TYRE_HEAT_RL, H::GRAVITY_TEXT, H::FRAME_LEFT})
        EXPECT_FALSE(out.Shown(p)) << H::kPartNames[p];
}

TEST_F(VehicleHudRules, FullNeedsMoreThanNinetyNinePercentAndPlasmaExactlyOne) {
    hud.m_plasmaShown = true;
    // Energy is measured against one unit plus the storage stage. With storage 1, 1.98 of 2 is
    // exactly 99 percent and not yet full, while 2.0 is full. Plasma has no such margin: 0.999 is
    // still short, and at 0 its meter disappears.
    struct Case {
        float energy;
        s32 storage;
        float plasma;
        bool energyFull, plasmaFull;
    } cases[] = {{0.99f, 0, 0.999f, false, false}, {1.0f, 0, 1.0f, true, true}, {1.98f, 1, 0.5f, false, false},
                 {2.0f, 1, 0.0f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.energy);
        s.energy = c.energy;
        s.slots[0] = {7, c.storage, 0.0f};
        s.plasmaFill = c.plasma;
        Run();
        EXPECT_EQ(out.Shown(H::ENERGY_FULL_TEXT), c.energyFull);
        EXPECT_EQ(out.Shown(H::ENERGY_METER_TEXT), !c.energyFull);
        EXPECT_EQ(out.Shown(H::PLASMA_FULL), c.plasmaFull);
        EXPECT_EQ(out.Shown(H::PLASMA_METER), c.plasma > 0.0f);
    }
    // The storage segments fill one unit each.
    s.energy = 1.5f;
    // The slot still has storage 1 from the last case. Of the 1.5 units, stage 0 takes a whole one
    // and its clip ends at 0.147. Stage 1 takes the half, 0.149 + 0.074 = 0.223. Stage 2 gets
    // nothing, and its clip stays at 0.298.
    Run();
    EXPECT_NEAR(out.Get("clip", H::METER_STORAGE_STAGE_0).z, 0.147f, 1e-6f);
    EXPECT_NEAR(out.Get("clip", H::METER_STORAGE_STAGE_1).z, 0.149f + 0.074f, 1e-6f);
    EXPECT_NEAR(out.Get("clip", H::METER_STORAGE_STAGE_2).z, 0.298f, 1e-6f);
}

TEST_F(VehicleHudRules, PromptsShowOnlyInTheOwnViewWhileTheirFadesAdvance) {
    s.wrongWay = true;
    s.resetPrompt = true;
    // A view index of -1 leaves no view to show the prompts in. The fades must still move, so that
    // a prompt is already at its proper level when the view returns.
    s.viewIndex = -1;
    Run(false, 0.0f, 0.5f);
    EXPECT_FALSE(out.Shown(H::WRONGWAY_TEXT));
    EXPECT_FALSE(out.Shown(H::RESET_TEXT));
    // The wrong-way fade rises by 0.5 a second and the reset fade by 2 a second, so half a second
    // gives 0.25 and 1.0.
    EXPECT_FLOAT_EQ(hud.m_wrongWayFade, 0.25f);
    EXPECT_FLOAT_EQ(hud.m_resetFade, 1.0f);

    s.viewIndex = 2;
    Run(false, 0.0f, 0.5f);
    // The mask has one bit for each view, and view 2 gives 1 << 2 = 4. The second half second has
    // brought the wrong-way fade to 0.5, which is written as an emissive of 50, while the reset
    // fade stays at its limit of 1.
    EXPECT_EQ(out.Mask(H::WRONGWAY_TEXT), 4);
    EXPECT_FLOAT_EQ(out.Get("emissive", H::WRONGWAY_TEXT).x, 50.0f);
    EXPECT_EQ(out.Mask(H::RESET_XBOX360), 4);
    EXPECT_FLOAT_EQ(out.Get("opacity", H::RESET_XBOX360).x, 1.0f);

    // Resetting clears the fade at once; it rises again from 0.
    s.resetting = true;
    // The prompt is still requested here, so this shows that resetting overrides it.
    Run(false, 0.0f, 0.5f);
    EXPECT_EQ(hud.m_resetFade, 0.0f);
    EXPECT_FALSE(out.Shown(H::RESET_TEXT));
    s.resetting = false;
    Run(false, 0.0f, 0.25f);
    EXPECT_FLOAT_EQ(hud.m_resetFade, 0.5f);
}

// The runs form one sequence on the same hud, which carries the flash from the open frame into the
// closed ones. Reordering them would change the levels.
TEST_F(VehicleHudRules, TheDrsFlashDiesInAThirdOfASecond) {
    s.drsHidden = false;
    s.drsOpen = true;
    Run(false, 0.0f, 0.1f);
    EXPECT_TRUE(out.Shown(H::DRS_ON));
    EXPECT_TRUE(out.Has("pulse", H::DRS_ON));
    s.drsOpen = false;
    Run(false, 0.0f, 0.15f);
    EXPECT_NEAR(out.Get("emissive", H::DRS_OFF).x, 45.0f, 1e-3f);
    // The same input now gives 0 instead of 45, because another 0.15 seconds have passed. That is
    // a fall of 300 a second, which would use up a level of 100 in a third of a second.
    Run(false, 0.0f, 0.15f);
    EXPECT_NEAR(out.Get("emissive", H::DRS_OFF).x, 0.0f, 1e-3f);
    s.drsHidden = true;
    Run();
    EXPECT_FALSE(out.Shown(H::DRS_ON) || out.Shown(H::DRS_OFF));
}

TEST_F(VehicleHudRules, TyreHeatGlowsFromTwoToTwenty) {
    // The level is (heat - 2) / 18 * 100, limited to 100. A heat of 11 gives 9 / 18, so 50, and 40
    // gives no more than 20 does. At exactly 2 the part is still hidden.
    struct Case {
        float heat;
        bool shown;
        float level;
    } cases[] = {{1.0f, false, 0.0f}, {2.0f, false, 0.0f}, {11.0f, true, 50.0f}, {20.0f, true, 100.0f},
                 {40.0f, true, 100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heat);
        s.tyreHeat[1] = c.heat;
        Run();
        EXPECT_EQ(out.Shown(H::TYRE_HEAT_RR), c.shown);
        // The level is checked for hidden tyres too, so the rule has to write a 0 even when the
        // part does not show.
        EXPECT_NEAR(out.Get("emissive", H::TYRE_HEAT_RR).x, c.level, 1e-3f);
    }
}

TEST_F(VehicleHudRules, SectorPipsTakeTheHighestStageAndTiesTheLowestKind) {
    // The first index is the sector and the second the kind, both counted from 0, while the part
    // names count sectors from 1. The stage reached is the number of pips shown.
    s.sectorStages[0][2] = 2;
    s.sectorStages[0][1] = 2;  // a tie: kind 1 wins
    s.sectorStages[1][0] = 3;
    Run();
    EXPECT_TRUE(out.Shown(H::SECTOR_01_UPGRADE_02));
    EXPECT_FALSE(out.Shown(H::SECTOR_01_UPGRADE_03));
    // Of the three kind colours set in the fixture, only dischargeColour has a y of 1, so this
    // identifies kind 1 as the winner of the tie.
    EXPECT_EQ(out.Get("rgb", H::SECTOR_01_UPGRADE_01).y, 1.0f);
    EXPECT_TRUE(out.Shown(H::SECTOR_02_UPGRADE_03));
    EXPECT_FALSE(out.Shown(H::SECTOR_03_UPGRADE_01)) << "all zero: no pips";
}

TEST_F(VehicleHudRules, SectorsTakeTheirOwnersColourRaisedAndTheCurrentOnePulses) {
    s.teamColours[0] = {0.5f, 1.0f, 0.0f, 1.0f};
    // ownerTeam counts sectors from 0 but currentSector counts from 1, so index 1 is the sector 2
    // that is current below.
    s.ownerTeam[1] = 0;
    s.ownerTeam[2] = -5;  // replicated nonsense: no owner
    s.currentSector = 2;
    ExpectAssertions asserts;
    Run();
    EXPECT_TRUE(asserts.Saw("teamIdx >= 0"));
    // Channels are raised to the power 2.2, so the team's 0.5 becomes about 0.218. The current
    // sector gets this as the peak of a pulse, the others as a steady colour. A sector without a
    // valid owner starts from 0.35, about 0.099, even after the assertion has fired.
    EXPECT_NEAR(out.Get("pulseRGB", H::SECTOR_02).x, std::pow(0.5f, 2.2f), 1e-5f);
    EXPECT_NEAR(out.Get("rgb", H::SECTOR_01).x, std::pow(0.35f, 2.2f), 1e-5f);
    EXPECT_NEAR(out.Get("rgb", H::SECTOR_03).x, std::pow(0.35f, 2.2f), 1e-5f);
}

// Panel types 1 to 3 read the upgrade kind one lower, so type 1 uses kindCost[0] and kindFill[0].
// Panels 0 to 3 are top left, bottom left, top right and bottom right.
TEST_F(VehicleHudRules, PanelTintsFollowTheirType) {
    s.hasSectorUpgrades = true;
    s.sectorUpgrades.kindCost[0] = 10;
    s.sectorUpgrades.kindFill[0] = 1.0f;
    s.sectorUpgrades.kindFill[1] = 0.5f;
    s.sectorUpgrades.kindCost[1] = 10;
    for (u32 sector = 0; sector < 4; ++sector) s.sectorUpgrades.stages[sector][2] = 3;
    s.sectorUpgrades.kindCost[2] = 10;
    s.panels[0].type = 1;  // full and affordable
    s.panels[1].type = 2;  // filling
    s.panels[2].type = 3;  // every sector at stage 3
    s.panels[3].type = 9;  // an ability not available
    s.panels[3].abilityCost = 50.0f;
    // One unit of energy counts as 100 of ability cost, so 0.25 is 25 of the 50 needed and the
    // panel is revealed by half.
    s.energy = 0.25f;
    // With an arrow time of 0.5, a clock of 0.25 falls in the arrow's turn and 0.75 in the cost's
    // turn. The two take turns on a full panel, while a filling panel shows its cost at 0.25 as
    // well.
    Run(false, 0.25f);
    EXPECT_EQ(out.Get("rgb", H::VU_TOP_LEFT).x, 1.0f);
    EXPECT_TRUE(out.Shown(H::VU_TOP_LEFT_ARROW)) << "the arrow's half of the period";
    EXPECT_FALSE(out.Shown(H::VU_TOP_LEFT_COST));
    EXPECT_EQ(out.Get("rgb", H::VU_BOTTOM_LEFT).x, 2.0f);
    EXPECT_TRUE(out.Shown(H::VU_BOTTOM_LEFT_COST));
    EXPECT_FLOAT_EQ(out.Get("reveal", H::VU_BOTTOM_LEFT).x, 0.5f);
    EXPECT_EQ(out.Get("rgb", H::VU_TOP_RIGHT).x, 3.0f);
    EXPECT_EQ(out.Get("rgb", H::VU_BOTTOM_RIGHT).x, 4.0f);
    EXPECT_FLOAT_EQ(out.Get("reveal", H::VU_BOTTOM_RIGHT).x, 0.5f) << "unavailable: the fill alone";
    Run(false, 0.75f);
    EXPECT_FALSE(out.Shown(H::VU_TOP_LEFT_ARROW));
    EXPECT_TRUE(out.Shown(H::VU_TOP_LEFT_COST));

    // Without the vehicle's sector upgrades, track panels read zeros.
    s.hasSectorUpgrades = false;
    // The upgrade numbers are still in s from above. Only the flag has changed, so a full panel
    // must drop to the unavailable tint and a reveal of 0.
    Run();
    EXPECT_EQ(out.Get("rgb", H::VU_TOP_LEFT).x, 4.0f);
    EXPECT_FLOAT_EQ(out.Get("reveal", H::VU_TOP_LEFT).x, 0.0f);
}

TEST_F(VehicleHudRules, TheSelectorHangsAtTheSelectedPanelAndAMissingPartSkipsIt) {
    s.hasSectorUpgrades = true;
    s.sectorUpgrades.selectable[0] = true;
    s.sectorUpgrades.selectable[1] = true;
    // Sector 2 is selectable, but kind 0, which the type 1 panel stands for, is already at stage 3
    // there. That alone must give it the disabled colour.
    s.sectorUpgrades.stages[1][0] = 3;
    s.panels[2].type = 1;
    s.selectedPanel = 2;
    Run();
    ASSERT_EQ(out.copies.size(), 1u);
    EXPECT_EQ(out.copies[0].first, u32(H::VU_TOP_RIGHT_ATTACH));
    EXPECT_EQ(out.copies[0].second, u32(H::SU_SECTORS));
    EXPECT_EQ(out.Get("rgb", H::SU_SECTOR_SELECT_1).x, 1.0f);
    EXPECT_EQ(out.Get("rgb", H::SU_SECTOR_SELECT_2).x, 5.0f) << "stage 3 of the panel's kind";
    EXPECT_EQ(out.Get("rgb", H::SU_SECTOR_SELECT_3).x, 5.0f) << "not selectable";

    hud.m_partNodes[H::SU_SECTORS] = -1;
    ExpectAssertions asserts;
    // Without a node for SU_SECTORS the rule asserts and then leaves out the whole selector,
    // including the sector buttons whose own nodes still exist.
    Run();
    EXPECT_TRUE(asserts.Saw("HasPart(partId)"));
    EXPECT_TRUE(out.copies.empty());
    EXPECT_FALSE(out.Shown(H::SU_SECTOR_SELECT_1));
}

TEST_F(VehicleHudRules, TheSplitDisplayShowsTheLastSectorThenFades) {
    // The display lasts 4 seconds after a boundary, and the fade takes up the end of that time. At
    // 3.5 seconds with a fade of 1 the level is (4 - 3.5) / 1 of 10, so 5. A fade time of 0 must
    // not lead to a division: the level is the full 10 at 3.99 and the part is gone at 4.
    struct Case {
        s32 lap, sector;
        float since, fadeTime;
        bool shown;
        float level;
    } cases[] = {{1, 1, 0.5f, 1.0f, false, 0.0f},  // lap 1, sector 1: nothing yet
                 {1, 2, 0.5f, 1.0f, true, 10.0f},  {1, 2, 3.5f, 1.0f, true, 5.0f},
                 {2, 1, 4.5f, 1.0f, false, 0.0f}, {2, 1, 3.99f, 0.0f, true, 10.0f},
                 {2, 1, 4.0f, 0.0f, false, 0.0f}};  // L = 0: gone at once at K
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lap << " " << c.sector << " " << c.since);
        s.lap = c.lap;
        s.currentSector = c.sector;
        s.sinceSectorBoundary = c.since;
        hud.m_vehicleHudData.sectorDiffFadeTime = c.fadeTime;
        Run();
        // The sector just completed: sector 1 while in sector 2, sector 4 while in sector 1.
        const u32 bkg = c.sector == 2 ? H::SS_SECTOR1_BKG : H::SS_SECTOR4_BKG;
        EXPECT_EQ(out.Shown(bkg), c.shown);
        // A hidden display has no level to check, so the 0 in those cases is only a filler.
        if (c.shown) {
            EXPECT_NEAR(out.Get("emissive", bkg).x, c.level, 1e-4f);
        }
    }
}

TEST_F(VehicleHudRules, ArrowsRunOnlyWhereTheirFirstSegmentShowsAndTogglesUseGroups) {
    VehicleHUDGroup group;
    group.name = "G";
    group.nodes.Allocate(2, MemoryTag());
    group.nodes[0] = "ENERGY_TEXT";
    // A name that matches no part is logged and skipped, and the other nodes of the group are
    // still switched.
    group.nodes[1] = "NOT_A_PART";
    hud.m_vehicleHudData.groups.Allocate(1, MemoryTag());
    hud.m_vehicleHudData.groups[0] = group;
    DelayedToggle toggles[2];
    toggles[0].name = "G";
    toggles[0].state = true;
    // No group has this name. Nothing is expected of the toggle except that ApplyTutorial gets
    // past it.
    toggles[1].name = "Missing";
    toggles[1].state = true;
    rde::string hiddenNodes[1] = {"SPEED_TEXT"};
    rde::string hiddenGroups[1] = {"G"};
    TutorialModuleVisual tutorial;
    tutorial.toggles = ArrayView<DelayedToggle>(toggles, 2);

    out.Clear();
    // The rules are not run here, so the test sets by hand what ApplyTutorial reads. Showing this
    // one segment must start the whole gravity arrow, left side included.
    out.SetNodeVisible(H::TUTORIAL_ARROW_GRAVITY_RIGHT_1, 255);
    LogCapture log;
    hud.ApplyTutorial(out, tutorial, 1.0f);
    EXPECT_TRUE(out.Shown(H::ENERGY_TEXT));
    EXPECT_EQ(log.Count("Failed to find node [NOT_A_PART] in VehicleHud::SetNodeVisible"), 1);
    // Only the gravity arrow runs; its segments are offset by the on-times.
    EXPECT_TRUE(out.Has("pulse", H::TUTORIAL_ARROW_GRAVITY_LEFT_3));
    EXPECT_FALSE(out.Has("pulse", H::TUTORIAL_ARROW_ENERGY_METER_RIGHT_1));

    tutorial.hiddenNodes = ArrayView<rde::string>(hiddenNodes, 1);
    tutorial.hiddenGroups = ArrayView<rde::string>(hiddenGroups, 1);
    // Parts read as hidden by default, so SPEED_TEXT is shown first to prove that the list really
    // hides it. ENERGY_TEXT is still visible from the call before, and its toggle is still on.
    out.SetNodeVisible(H::SPEED_TEXT, 255);
    hud.ApplyTutorial(out, tutorial, 1.0f);
    EXPECT_FALSE(out.Shown(H::SPEED_TEXT));
    EXPECT_FALSE(out.Shown(H::ENERGY_TEXT)) << "the hidden group wins over the toggle";
}

}  // namespace
}  // namespace tavik::test
