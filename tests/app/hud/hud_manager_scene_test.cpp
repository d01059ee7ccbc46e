// The render side of the HUD manager's widgets: which of them a frame
// updates for a local viewport, and in which view.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scene/gameframedata.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/player_system.h"
#include "gameplay/reset_system.h"
#include "config/race_rules.h"
#include "hud/hud_manager.h"
#include "records/camera_data.h"
#include "render/render_data.h"
#include "records/game_scene_ui.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"

namespace tavik {
namespace {

// Runs the HUD manager's render-side update over hand-built frames and reads from the widgets'
// scene records how often they ran and for which view. A case states what differs from a live race
// with everything shown, and the parameterised test builds the manager, its visuals, one viewport
// and the camera views from it. Two further tests call the manager directly, for the abilities
// handed to a vehicle select and for the reset prompts. They depend on the same rule that a
// viewport, a HUD and a vehicle are separate numbers.
struct WidgetCase {
    const char* name;
    bool started = true;
    double finishTime = 0.0;
    bool finished = false;
    s32 camera = 0;
    s32 vehicle = 0;
    std::vector<s32> viewPlayers = {0};
    u32 localPlayers = 1;
    bool teamOpen = true;
    bool selectVisuals = true;
    bool resetExists = true;
    bool managerVisual = true;
    // Scene steps of popups, notifications, reset prompt, team-select quad,
    // vehicle select; and the view they ran in (-1: none ran).
    std::vector<u32> counts = {1, 1, 1, 1, 1};
    s32 view = 0;
};

// Designated initialisers must follow the order in which WidgetCase declares its members. The
// counts show two groups: notifications and the reset prompt need a running race and an unfinished
// vehicle with a checkpoint record, while popups and the selects run without them.
std::vector<WidgetCase> WidgetCases() {
    std::vector<WidgetCase> cases;
    cases.push_back({.name = "LiveRaceEveryWidget"});
    cases.push_back({.name = "BeforeTheStart", .started = false, .counts = {1, 0, 0, 1, 1}});
    cases.push_back({.name = "RaceFinished", .finishTime = 30.0, .counts = {1, 0, 0, 1, 1}});
    cases.push_back({.name = "VehicleFinished", .finished = true, .counts = {1, 0, 0, 1, 1}});
    cases.push_back({.name = "VehicleWithoutCheckpointRecord", .vehicle = 3, .counts = {1, 0, 0, 1, 1}});
    cases.push_back({.name = "TeamSelectClosed", .teamOpen = false, .counts = {1, 1, 1, 0, 1}});
    cases.push_back({.name = "NoSelectVisuals", .selectVisuals = false, .counts = {1, 1, 1, 0, 0}});
    cases.push_back({.name = "NoResetPrompt", .resetExists = false, .counts = {1, 1, 0, 1, 1}});
    // The view whose player number is the viewport's camera number.
    cases.push_back({.name = "ViewOfTheCameraNumber", .camera = 1, .viewPlayers = {0, 1}, .view = 1});
    cases.push_back({.name = "FirstOfTwoMatchingViews", .camera = 1, .viewPlayers = {1, 1}, .view = 0});
    cases.push_back({.name = "CameraFour", .camera = 4, .viewPlayers = {0, 4}, .view = 1});
    cases.push_back({.name = "NoViewOfTheCamera", .camera = 2, .viewPlayers = {0, 1}, .counts = {0, 0, 0, 0, 0}, .view = -1});
    cases.push_back({.name = "CameraPastFour", .camera = 5, .viewPlayers = {5}, .counts = {0, 0, 0, 0, 0}, .view = -1});
    cases.push_back({.name = "NegativeCamera", .camera = -1, .viewPlayers = {-1}, .counts = {0, 0, 0, 0, 0}, .view = -1});
    cases.push_back({.name = "NoVehicle", .vehicle = -1, .counts = {0, 0, 0, 0, 0}, .view = -1});
    cases.push_back({.name = "NoLocalHud", .localPlayers = 0, .counts = {0, 0, 0, 0, 0}, .view = -1});
    cases.push_back({.name = "NoManagerVisual", .managerVisual = false, .counts = {0, 0, 0, 0, 0}, .view = -1});
    return cases;
}

class HudManagerWidgets : public ::testing::TestWithParam<WidgetCase> {};

TEST_P(HudManagerWidgets, RunForTheViewportsViewWhenPresentAndShown) {
    const WidgetCase& c = GetParam();
    LocalScope<1 << 16> local;
    // A manager for no players is reported, and has no HUDs.
    std::optional<test::ExpectAssertions> noPlayers;
    // Put in place for the zero-player case and removed right after the construction, so this
    // expected report stays apart from the count that the update is held to below.
    if (c.localPlayers == 0) noPlayers.emplace();
    HudManager hud(local, {}, {}, {}, nullptr, nullptr, c.localPlayers, RaceRules(), nullptr, nullptr, nullptr);
    noPlayers.reset();
    // Existence and visibility are set by hand, so the outcome depends on the case and not on what
    // default race rules give a HUD.
    hud.m_teamSelect[0].exists = true;
    hud.m_teamSelect[0].visible = c.teamOpen;
    hud.m_resetHud[0].m_exists = c.resetExists;
    TeamSelectVisual team;
    InGameVehicleSelectVisual select;
    HudManagerVisual widgets;
    // Left null, both select visuals are missing, and then neither the team-select quad nor the
    // vehicle select may run.
    if (c.selectVisuals) {
        widgets.teamSelect[0] = &team;
        widgets.vehicleSelect[0] = &select;
    }
    // Two records: the case with vehicle 3 lies past their end, and the one with vehicle -1 before
    // their start.
    CheckpointData checkpoints[2];
    checkpoints[0].finished = c.finished;
    PlayerVisual::Viewport viewport{0, c.camera, c.vehicle};
    PlayerVisual players;
    players.viewports = ArrayView<PlayerVisual::Viewport>(&viewport, 1);
    std::vector<CameraData> views(c.viewPlayers.size());
    for (u32 j = 0; j < views.size(); ++j) {
        views[j].player = c.viewPlayers[j];
        // A different bit for each view, 0x10 for the first and 0x20 for the second, so the mask
        // found in a record tells which view was used.
        views[j].viewMask = u8(0x10u << j);
    }
    GameVisual visual;
    visual.players = &players;
    visual.hudManager = c.managerVisual ? &widgets : nullptr;
    visual.checkpoints = ArrayView<CheckpointData>(checkpoints, 2);
    visual.raceStarted = c.started;
    visual.raceFinishTime = c.finishTime;
    GameSceneUi ui;
    ui.m_hudManager = &hud;
    RenderData data;
    test::ExpectAssertions expect;
    data.UpdateHudManager(visual, ArrayView<CameraData>(views.data(), u32(views.size())), ui);

    // Stands in for the record of a popup or notification widget that was not built, as with no
    // local players; its count is taken as zero.
    const SceneUpdateRecord none;
    // The order has to match the order of WidgetCase::counts.
    const SceneUpdateRecord* records[] = {hud.m_popups[0] ? &hud.m_popups[0]->m_sceneUpdates : &none,
                                          hud.m_notifications[0] ? &hud.m_notifications[0]->m_sceneUpdates : &none,
                                          &hud.m_resetHud[0].m_sceneUpdates, &hud.m_teamSelect[0].quad.m_sceneUpdates,
                                          &hud.m_vehicleSelect[0].m_sceneUpdates};
    std::vector<u32> counts;
    for (const SceneUpdateRecord* r : records) counts.push_back(r->count);
    EXPECT_EQ(counts, c.counts);
    const u8 mask = c.view < 0 ? u8(0) : u8(0x10u << c.view);
    for (const SceneUpdateRecord* r : records) {
        // A record that did not run has no mask to compare.
        if (r->count) {
            EXPECT_EQ(r->viewMask, mask);
        }
    }
    // Cameras, views and vehicles that match nothing are ordinary input: the update skips them
    // without an assertion.
    EXPECT_EQ(expect.Count(), 0);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// the case names are written without spaces.
INSTANTIATE_TEST_SUITE_P(Frames, HudManagerWidgets, ::testing::ValuesIn(WidgetCases()),
                         [](const ::testing::TestParamInfo<WidgetCase>& info) { return std::string(info.param.name); });

// The open vehicle select draws its three panels; a closed one only notes
// the call. A HUD without a vehicle select ignores abilities.
TEST(HudManagerAbilities, GoToTheVehicleSelectOfALocalHudOnly) {
    HudManager hud(2);
    HudAbilities a;
    a.vehicle = 3;
    a.infoRML = "LoadoutInfo_Sector.rml";
    a.slotsRML = "LoadoutSlots_Team.rml";
    // Distinct textures show that the order is kept: index 4 must arrive as 14.
    for (u32 i = 0; i < HudAbilities::kSlots; ++i) a.iconTextures[i] = 10 + i;
    hud.SetHudAbilities(1, a);
    const HudManager::InGameVehicleSelect& select = hud.m_vehicleSelect[1];
    EXPECT_EQ(select.m_abilities.vehicle, 3u);
    EXPECT_EQ(select.abilityTextures[4], 14u);
    EXPECT_STREQ(select.quads[0].Document(), "InGameVehicleSelect.rml");
    EXPECT_STREQ(select.quads[1].Document(), "LoadoutInfo_Sector.rml");
    EXPECT_STREQ(select.quads[2].Document(), "LoadoutSlots_Team.rml");
    EXPECT_TRUE(select.quads[1].m_reloadRequested);
    EXPECT_TRUE(select.quads[2].m_reloadRequested);
    // The first panel keeps its own document whatever the abilities name, so it has nothing to
    // reload.
    EXPECT_FALSE(select.quads[0].m_reloadRequested);

    // Beyond the local HUDs, beyond four, or without a vehicle select:
    // nothing changes.
    hud.m_vehicleSelect[0].exists = false;
    // HUD 0 has lost its vehicle select, 2 is past the two local HUDs, and 4 and 126 are past the
    // arrays.
    for (u32 h : {0u, 2u, 4u, 126u}) hud.SetHudAbilities(h, a);
    EXPECT_EQ(hud.m_vehicleSelect[0].m_abilities.vehicle, 0u);
    EXPECT_STREQ(hud.m_vehicleSelect[0].quads[1].Document(), "LoadoutInfo_Track.rml");
    // Slot 2 exists in the array although only two HUDs are in use, so a write to it would show
    // here.
    EXPECT_EQ(hud.m_vehicleSelect[2].m_abilities.vehicle, 0u);
}

// The post-update gives HUD h the reset prompt of viewport h's vehicle's
// hold; a HUD whose vehicle has no reset record gets none.
TEST(HudManagerResetPrompts, FollowTheirViewportsVehicle) {
    HudManager hud(2);
    // The last number is the vehicle: viewport 0 shows vehicle 1, which has a reset record, and
    // viewport 1 shows vehicle 5, past the two records.
    PlayerVisual::Viewport viewports[2] = {{0, 0, 1}, {1, 1, 5}};
    PlayerVisual players;
    players.viewports = ArrayView<PlayerVisual::Viewport>(viewports, 2);
    ResetData resets[2] = {{0.0f, 2.0f}, {1.0f, 2.0f}};
    GameVisual visual;
    visual.resets = ArrayView<ResetData>(resets, 2);
    visual.visualTime.dt = 0.1f;
    std::vector<u8> block(16 * 1024);
    StackAlloc alloc(block.data(), block.size());
    Scope scope(alloc, "frame");
    hud.UpdateResetHuds(scope, visual, &players, hud.m_visual);  // no delay: sliding from the next frame
    hud.UpdateResetHuds(scope, visual, &players, hud.m_visual);
    ASSERT_NE(hud.m_visual.resetHud[0], nullptr);
    // Fully slid in, the prompt's left edge is 332 from the right of a screen 1920 wide, at 1588.
    EXPECT_EQ(hud.m_visual.resetHud[0]->quad.x0, 1920.0f - 332.0f);
    EXPECT_EQ(hud.m_resetHud[0].m_progress, 1.0f);
    EXPECT_EQ(hud.m_visual.resetHud[1], nullptr);
    EXPECT_EQ(hud.m_resetHud[1].m_state, ResetHud::kHidden);

    resets[1].resetRequestedTimer = 0.0f;  // released
    hud.UpdateResetHuds(scope, visual, &players, hud.m_visual);
    // Releasing takes the prompt away in the same update, without a slide back out.
    EXPECT_EQ(hud.m_visual.resetHud[0], nullptr);
    scope.Unwind();
}

}  // namespace
}  // namespace tavik
