// The HUD task's markup: written only in Waiting and Gameplay, the vehicle
// HUD chosen by camera with its fallback, the simple HUD slots and their
// scale, the controller-indexed walks and the tutorial's on-screen flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "app/ui/markup_fixture.h"
#include "hud/results_menu.h"
#include "hud/vehicle_hud.h"
#include "loop/game_loop.h"
#include "records/camera_data.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/ui/markup_draw_list.h"
#include "tutorial/tutorial_module.h"
#include "app/tutorial/lesson_fixture.h"
#include "vehicle/vehicle_export.h"

namespace tavik::test {
namespace {

using MarkupRow = GameScene::MarkupPlayer;

// libRocket over a "hud.rml" held in memory, for the simple HUDs; the
// first of several living rigs starts it, the last one stops it.
struct SimpleHudKit {
    // Fills this kit's own file table even when another kit is already running, but only the first
    // kit registers its interfaces. libRocket keeps those pointers, so the first kit has to
    // outlive the others, as locals of one test do by being destroyed in reverse order.
    SimpleHudKit() {
        files.files["hud.rml"] = "<rml><body><div id=\"wait_prompt\"/><div id=\"spectator\"/></body></rml>";
        if (Users()++) return;
        // The three interfaces go in before Initialise, which needs the system interface and would
        // put its own default file interface in place of a missing one.
        Rocket::Core::SetSystemInterface(&system);
        Rocket::Core::SetRenderInterface(&render);
        Rocket::Core::SetFileInterface(&files);
        EXPECT_TRUE(Rocket::Core::Initialise());
    }
    ~SimpleHudKit() {
        // Shutdown runs in the destructor's body, when this kit's interface members are still
        // alive for libRocket to call.
        if (--Users() == 0) Rocket::Core::Shutdown();
    }
    static int& Users() {
        static int users = 0;
        return users;
    }
    QuietMarkupSystem system;
    QuietMarkupRender render;
    MemoryMarkupFiles files;
};

// Two local drivers in vehicles 0 and 1 on cameras 0 and 1, each with
// three vehicle HUDs and a simple HUD.
struct MarkupRig {
    // Stores the addresses of the rig's own members in ui, visual and in, so a rig has to stay
    // where it was built. Tests change the members afterwards and Write picks the changes up.
    MarkupRig() {
        for (auto& s : simple) s = std::make_unique<SimpleVehicleHud>(owners, 0.0f, 0.0f);
        for (u32 p = 0; p < 2; ++p) {
            for (u32 k = 0; k < VehicleHuds::kNumHuds; ++k) {
                huds[p][k] = std::make_unique<VehicleHud>(s32(k), p);
                sets[p].m_huds[k] = huds[p][k].get();
            }
            ui.m_vehicleHud[p] = &sets[p];
            ui.m_simpleVehicleHud[p] = simple[p].get();
            vehicleData[p].activeVisual = true;
        }
        vehicleVisuals.vehicles = ArrayView<VehicleData>(vehicleData, 2);
        visual.vehicleVisual = &vehicleVisuals;
        // The array has four cameras, but the view covers two. Controller 2 is therefore out of
        // range for the walks, though there is a camera object at that index.
        visual.cameraData = ArrayView<CameraData>(cameras, 2);
        visual.m_state = GameSceneState::Gameplay;
        rules.winCondition = GameRules::FreeForAll;
        rules.numLaps = 5;
        // Each row starts with the controller and ends with the vehicle's index; the two flags
        // between them are set for a local driver with a vehicle.
        players = {{0, true, true, 0}, {1, true, true, 1}};
        in.frameScope = &static_cast<Scope&>(scope);
        in.time = &time;
        in.ui = &ui;
        in.rules = &rules;
        in.numLocalPlayers = 2;
        markup = std::make_unique<GameFrameData::Markup>();
    }
    void Write() {
        // The view is made anew on each call because tests assign new rows to the vector, which
        // can move its storage.
        in.players = ArrayView<const MarkupRow>(players.data(), u32(players.size()));
        GameScene::WriteMarkup(in, visual, *markup);
    }
    // Adds up the steps from the rig's own HUDs and not from the set given to the scene, so a HUD
    // that a test has removed from the set would still be counted if it were drawn.
    u32 Steps(u32 player) const {
        u32 n = 0;
        for (const auto& h : huds[player]) n += h->m_markupSteps;
        return n;
    }

    ~MarkupRig() {
        // The simple HUDs go first, while libRocket and the scope they were built from are still
        // there. The member order keeps the same rule: kit and owners are declared ahead of them
        // and so are destroyed later.
        for (auto& s : simple) s.reset();
    }

    SimpleHudKit kit;
    LocalScope<16384> owners{"owners"};
    LocalScope<65536> scope{"Scratch"};
    FrameTime time;
    GameScene::Ui ui;
    std::unique_ptr<VehicleHud> huds[2][VehicleHuds::kNumHuds];
    VehicleHuds sets[2];
    std::unique_ptr<SimpleVehicleHud> simple[2];
    VehicleData vehicleData[2];
    VehicleVisuals vehicleVisuals;
    CameraData cameras[4];
    GameVisual visual;
    RaceRules rules;
    std::vector<MarkupRow> players;
    GameScene::MarkupInputs in;
    std::unique_ptr<GameFrameData::Markup> markup;
};

TEST(SceneMarkup, OnlyWaitingAndGameplayWriteMarkup) {
    const struct {
        GameSceneState state;
        bool written;
    } cases[] = {{GameSceneState::Intro, false},
                 {GameSceneState::Waiting, true},
                 {GameSceneState::Gameplay, true},
                 {GameSceneState::Outro, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.state));
        MarkupRig rig;
        rig.players[0].localDriver = false;  // a spectator banner would count a camera
        rig.players[0].hasVehicle = false;
        rig.visual.m_state = c.state;
        rig.Write();
        EXPECT_EQ(rig.markup->offScreen != nullptr, c.written);
        // Player 1 keeps its vehicle in all four states, so exactly one of its HUDs takes a step
        // when markup is written and none does otherwise.
        EXPECT_EQ(rig.Steps(1), c.written ? 1u : 0u);
        if (!c.written) {
            EXPECT_EQ(rig.markup->hudCameraCount, 0u);
            EXPECT_EQ(rig.markup->onScreen, nullptr);
            EXPECT_EQ(rig.simple[0]->m_renders, 0u);
        }
    }
}

TEST(SceneMarkup, VehicleHudByCameraWithOneFallback) {
    struct Case {
        s32 mode;
        bool inside;
        bool present[3];
        int chosen;  // -1: none drawn
    };
    // Mode 0 asks for HUD 1, inside or not, and falls back to 2. Mode 1 asks for 0 when inside,
    // with 1 as the fallback, and for 2 when outside. There is one fallback and no further search:
    // mode 0 with only HUD 0 present draws nothing, and so does mode 1 inside with only HUD 2.
    const Case cases[] = {
        {0, false, {true, true, true}, 1},    {0, true, {true, true, true}, 1},  {0, false, {true, false, true}, 2},
        {0, false, {true, false, false}, -1}, {1, true, {true, true, true}, 0},  {1, true, {false, true, true}, 1},
        {1, true, {false, false, true}, -1},  {1, false, {true, true, true}, 2}, {7, false, {true, true, false}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " inside " << c.inside << " chosen " << c.chosen);
        MarkupRig rig;
        rig.cameras[0].viewMode = c.mode;
        rig.cameras[0].inside = c.inside;
        for (u32 k = 0; k < 3; ++k)
            if (!c.present[k]) rig.sets[0].m_huds[k] = nullptr;
        rig.Write();
        // The rig still owns the HUDs taken out of the set, so their counters can be read, and a
        // second HUD drawn beside the chosen one would show up here.
        for (u32 k = 0; k < 3; ++k)
            EXPECT_EQ(rig.huds[0][k]->m_markupSteps, int(k) == c.chosen ? 1u : 0u) << "HUD " << k;
        if (c.chosen >= 0) {
            EXPECT_EQ(rig.huds[0][c.chosen]->m_lastVehicle, 0u);
            EXPECT_EQ(rig.huds[0][c.chosen]->m_lastLaps, 5u) << "the race rules' first value";
        }
    }
}

TEST(SceneMarkup, SimpleHudSlotScaleAndCameraCount) {
    MarkupRig rig;
    rig.cameras[1].aspect = 16.0f / 9.0f;
    rig.cameras[1].fovY = 1.2f;
    rig.cameras[1].world = Mat4Translation(TVec3<float>{7.0f, 8.0f, 9.0f});
    rig.visual.waiting.waiting[1] = true;  // only camera 1's HUD shows anything
    rig.Write();

    EXPECT_EQ(rig.simple[0]->m_renders, 1u);
    EXPECT_EQ(rig.simple[1]->m_renders, 1u);
    // The slots are indexed by camera and the count reaches up to the last camera that drew.
    // Camera 1 alone gives 2, with slot 0 left empty in between, so whoever walks the slots has to
    // accept null commands.
    EXPECT_EQ(rig.markup->hudCameraCount, 2u);
    const GameFrameData::Markup::Slot& empty = rig.markup->hudCommands[0];
    EXPECT_EQ(empty.commands, nullptr);
    EXPECT_EQ(empty.flags, 0u);

    const GameFrameData::Markup::Slot& slot = rig.markup->hudCommands[1];
    ASSERT_NE(slot.commands, nullptr);
    EXPECT_EQ(slot.constants[0], 7.0f);
    EXPECT_EQ(slot.constants[2], 9.0f);
    // The half width stands in place of its own: (w / aspect) k = 2.5 k
    // equals h k, so the scale is 2.5 / tan(0.6) in single precision.
    const float k = 1.0f / tanf(1.2f * 0.5f);
    EXPECT_FLOAT_EQ(slot.constants[3], std::max((4.4444447f / (16.0f / 9.0f)) * k, 2.5f * k));
    // About 3.654, that is 2.5 times 1.462. The tangent is taken in double precision here, hence a
    // tolerance in place of the near-exact comparison above.
    EXPECT_NEAR(slot.constants[3], 2.5 / std::tan(0.6), 1e-5);
    EXPECT_EQ(slot.constants[15], 0.0f);
    EXPECT_EQ(slot.constants[16], 0.0f) << "the last field is cleared";

    // A narrow view: the width decides.
    EXPECT_NEAR(GameScene::HudScale(4.0f, 1.0f, 1.0f, float(M_PI / 2)), 4.0f, 1e-5f);
    // At a view angle of 90 degrees the tangent term is 1. The width gives 1 / 0.5 = 2 and the
    // height gives 3, so here the height decides.
    EXPECT_NEAR(GameScene::HudScale(1.0f, 3.0f, 0.5f, float(M_PI / 2)), 3.0f, 1e-5f);
}

TEST(SceneMarkup, SimpleHudOnlyForShownVehiclesInRaces) {
    struct Case {
        const char* what;
        void (*edit)(MarkupRig&);
        u32 renders;
    };
    const Case cases[] = {
        {"shown", [](MarkupRig&) {}, 1},
        {"hidden vehicle", [](MarkupRig& r) { r.vehicleData[0].activeVisual = false; }, 0},
        {"suppressed HUD", [](MarkupRig& r) { r.vehicleData[0].hideVisuals = true; }, 0},
        {"main menu", [](MarkupRig& r) { r.rules.winCondition = GameRules::MainMenu; }, 0},
        {"no simple HUD", [](MarkupRig& r) { r.ui.m_simpleVehicleHud[0] = nullptr; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkupRig rig;
        rig.visual.waiting.waiting[0] = true;
        rig.rules.winCondition = GameRules::TeamRace;
        // Runs after the win condition is set to TeamRace, so that the main menu case can replace
        // it. Set in the other order, that case would be an ordinary race.
        c.edit(rig);
        rig.Write();
        EXPECT_EQ(rig.simple[0]->m_renders, c.renders);
        EXPECT_EQ(rig.markup->hudCameraCount, 0u) << "in a race with team select the waiting prompts stay hidden";
        // The last-call values mean something only if the HUD was called, so they are read only in
        // the case that renders.
        if (c.renders) {
            EXPECT_TRUE(rig.simple[0]->m_lastTeamSelectGame);
            EXPECT_FALSE(rig.simple[0]->m_lastSpectator);
        }
    }
}

TEST(SceneMarkup, SpectatorsGetTheBannerOnlyWhenItDraws) {
    MarkupRig rig;
    rig.players = {{0, true, true, 0}, {1, false, false, 0}};
    rig.Write();
    EXPECT_TRUE(rig.simple[1]->m_lastSpectator);
    EXPECT_EQ(rig.simple[1]->m_recorded, 1u);
    // The banner is drawn for camera 1, so the count is 2 again. Slot 0 is counted whether or not
    // the driver's HUD recorded anything.
    EXPECT_EQ(rig.markup->hudCameraCount, 2u);
    EXPECT_GT(rig.markup->hudCommands[1].constants[3], 0.0f);

    MarkupRig none;
    none.players = {{1, false, false, 0}};
    none.in.numLocalPlayers = 0;  // nobody local: no second pass
    none.Write();
    EXPECT_EQ(none.simple[1]->m_renders, 0u);
    EXPECT_EQ(none.markup->hudCameraCount, 0u);
}

TEST(SceneMarkup, ControllerWalksStopBeyondTheCamerasAndServeFourSlots) {
    MarkupRig rig;
    // Both menus start with FreeForAll while the records below say TimeTrial, so a view's rules
    // tell whether it has been given its record.
    ResultsMenu results(TaskSection(), TaskSection(), TaskSection(), nullptr, nullptr, nullptr, GameRules::FreeForAll);
    ResultsMenu second(TaskSection(), TaskSection(), TaskSection(), nullptr, nullptr, nullptr, GameRules::FreeForAll);
    rig.ui.m_resultsMenu[0] = &results;
    rig.ui.m_resultsMenu[1] = &second;
    ResultsMenuVisual records[2];
    records[0].rules = s32(GameRules::TimeTrial);
    records[1].rules = s32(GameRules::TimeTrial);
    rig.visual.resultsMenu[0] = &records[0];
    rig.visual.resultsMenu[1] = &records[1];
    // Controller 2 is beyond the two cameras: player 1 behind it gets nothing.
    rig.players = {{0, true, true, 0}, {2, true, true, 1}, {1, true, true, 1}};
    rig.Write();
    EXPECT_EQ(rig.Steps(0), 1u);
    // Slot 1 has HUDs, a camera and a row of its own, the third one. It stays at zero because the
    // walk ends at the row for controller 2 and does not merely skip it.
    EXPECT_EQ(rig.Steps(1), 0u);
    EXPECT_EQ(rig.simple[1]->m_renders, 0u);
    // Only controller 0's results saw the frame's record.
    EXPECT_EQ(results.m_view.m_rules, s32(GameRules::TimeTrial));
    EXPECT_EQ(second.m_view.m_rules, s32(GameRules::FreeForAll));

    // Eight cameras and a controller of 5: no slot array is indexed past four.
    MarkupRig wide;
    CameraData cameras[8];
    wide.visual.cameraData = ArrayView<CameraData>(cameras, 8);
    // With eight cameras, controller 5 is within the camera range, so the walk goes on. It has no
    // slot among the four and is passed over, and the next row, for controller 1, is still served.
    wide.players = {{5, true, true, 0}, {1, true, true, 1}};
    wide.Write();
    EXPECT_EQ(wide.Steps(0), 0u);
    EXPECT_EQ(wide.Steps(1), 1u);
}

TEST(SceneMarkup, HudTypeOutsideTheGeometryListHasNoGeometry) {
    // The type itself is the index, provided it is below the number of geometries. TRAILING is 2,
    // so it needs a list of three and gives -1 for a list of two. A negative type gives -1 as
    // well.
    const struct {
        s32 hudType;
        u32 geoCount;
        s32 index;
    } cases[] = {{VehicleHud::COCKPIT, 3, 0},
                 {VehicleHud::TRAILING, 3, 2},
                 {VehicleHud::TRAILING, 2, -1},
                 {VehicleHud::COCKPIT, 0, -1},
                 {-1, 3, -1},
                 {7, 3, -1}};
    for (const auto& c : cases) {
        const VehicleHud hud(c.hudType, 0);
        EXPECT_EQ(hud.GeometryIndex(c.geoCount), c.index) << c.hudType << " of " << c.geoCount;
    }
}

TEST(SceneMarkup, TutorialFlagFromTheActivitiesThatDrew) {
    struct Case {
        const char* what;
        bool hidden;
        // An index into the module's activities. With a single activity, 0 is the one valid value;
        // -1 means none and passes silently, while 1 is past the end, is reported by one assertion
        // and then draws nothing.
        s32 current;
        bool draws;
        bool flag;
        int assertions;
    };
    const Case cases[] = {
        {"drew", false, 0, true, true, 0},
        {"drew nothing", false, 0, false, false, 0},
        {"hidden", true, 0, true, false, 0},
        {"no activity", false, -1, true, false, 0},
        {"index past the activities", false, 1, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkupRig rig;
        rig.in.targetWidth = 1920;
        rig.in.targetHeight = 1200;  // 16:10, letterboxed
        ScriptedActivity activity;
        activity.draws = c.draws;
        TutorialActivity* activities[1] = {&activity};
        LessonScope lesson;
        const ArrayView<TutorialActivity* const> list(activities, 1);
        TutorialModule module(lesson.Get(), list, "Lesson", nullptr, nullptr);
        module.m_hidden = c.hidden;
        module.m_current = c.current;
        TutorialModule hidden(lesson.Get(), list, "Hidden", nullptr, nullptr);  // a hidden module is never asked
        hidden.m_hidden = true;
        hidden.m_current = 0;
        Ptr<LessonModuleHooks> modules[2] = {&module, &hidden};
        Futex lock;
        // The lock is taken by hand because the LockedView stands for a lock already held. Writing
        // the markup has to release it, in the cases where no activity is asked too.
        lock.Lock();
        rig.visual.tutorialModules =
            LockedView<ArrayView<Ptr<LessonModuleHooks>>>(ArrayView<Ptr<LessonModuleHooks>>(modules, 2), lock);
        ExpectAssertions asserts;
        rig.Write();
        EXPECT_EQ(asserts.Count(), c.assertions);
        EXPECT_EQ(rig.markup->tutorialUi, c.flag);
        EXPECT_FALSE(lock.dbg_IsLocked()) << "the view's lock is released";
        // Being asked and having drawn are different things: in "drew nothing" the activity gets
        // its one call and the flag still stays false.
        const bool asked = !c.hidden && c.current == 0;
        EXPECT_EQ(activity.uiCalls, asked ? 1 : 0);
        ASSERT_NE(rig.markup->onScreen, nullptr);
        // The on-screen list is made in every case here and is merely empty when nothing was
        // drawn, so the flag, not the pointer, tells whether there is a tutorial to show.
        EXPECT_EQ(rig.markup->onScreen->Count(), c.flag ? 1u : 0u);
        if (asked) {
            EXPECT_EQ(activity.lastPass.width, 1280u);
            EXPECT_EQ(activity.lastPass.height, 720u);
            ASSERT_NE(activity.lastPass.rect, nullptr);
            // The activity lays out for 1280 by 720 whatever the target is, and the rectangle
            // places that on the screen. At 1920 wide, 16:9 is 1080 high, which leaves (1200 -
            // 1080) / 2 = 60 above and below. The tolerance of 1 allows for rounding to whole
            // pixels.
            EXPECT_EQ(activity.lastRect.width, 1920u);
            EXPECT_NEAR(activity.lastRect.height, 1080, 1);
            EXPECT_NEAR(activity.lastRect.y, 60, 1);
        }
    }
}

}  // namespace
}  // namespace tavik::test
