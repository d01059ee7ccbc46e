// The frame's render sequence: its small decisions on their own, and whole
// frames on the game's systems over the stand-in device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "config/race_rules.h"
#include "config/startup_options.h"
#include "scene/gameframedata.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/player_system.h"
#include "gameplay/vehicle_data.h"
#include "hud/hud_manager.h"
#include "hud/pause_menu.h"
#include "hud/race_billboards.h"
#include "hud/results_menu.h"
#include "hud/vehicle_hud.h"
#include "menu/hub_menu.h"
#include "vehicle/vehicle_export.h"
#include "loop/game_loop.h"
#include "config/game_systems.h"
#include "records/camera_data.h"
#include "app/render/frame_on_systems.h"
#include "render/game_render_pipe.h"
#include "render/render_data.h"
#include "render/render_time.h"
#include "records/game_scene_ui.h"
#include "support/gui_kit.h"
#include "support/harness.h"
#include "tavik/core/math/frustum.h"
#include "tavik/core/math/vec.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/render_pass.h"
#include "tavik/ui/gui_context.h"
#include "tavik/ui/gui_device.h"
#include "tavik/ui/gui_renderer.h"
#include "d3d11/d3d11.h"
#include "gx/gpu_device_d11.h"
#include "thread/support.h"

namespace tavik {
namespace {

using V4 = TVec4<float>;
using test::FrameOnSystems;
using test::WithFrameSystems;

// ---- Decisions --------------------------------------------------------------

struct MaskCase {
    // Printed through SCOPED_TRACE, so a failing view names its case.
    const char* what;
    // The camera count passed to SetViewMasks. It matters for a player without a usable viewport,
    // whose mask starts at the first bit past the cameras.
    u32 cameras;
    // Each entry begins with the player number and then the camera number, where -1 stands for no
    // camera.
    std::vector<PlayerVisual::Viewport> viewports;
    std::vector<s32> players;  // per view
    // The expected mask per view, in the same order as players, so both lists need the same
    // length.
    std::vector<u8> masks;
};

// A view whose player has a viewport gets the single bit of that viewport's camera: camera 1 gives
// 1 << 1 = 0x02. Without a viewport, or with camera -1, the view gets the bits from the camera
// count upwards: two cameras give 0xFF << 2, cut to the byte 0xFC, and one camera gives 0xFE. Such
// a view therefore shares no bit with a camera in use.
TEST(RenderDataFrame, ViewMasksFollowTheViewportsOfTheViewsPlayers) {
    const MaskCase cases[] = {
        {"two split-screen cameras", 2, {{0, 0, 0}, {1, 1, 1}}, {0, 1}, {0x01, 0x02}},
        {"no viewport for the player", 2, {{0, 0, 0}}, {0, 5}, {0x01, 0xFC}},
        {"a viewport without camera", 1, {{0, -1, 0}}, {0}, {0xFE}},
        // Shifts of 8 and more give 0 (the byte has no such bits).
        {"eight cameras", 8, {}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"a camera number past the byte", 1, {{0, 40, 0}}, {0}, {0x00}},
        {"the first viewport of the player wins", 2, {{3, 1, 0}, {3, 0, 0}}, {3, 3}, {0x02, 0x02}},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.what);
        // One view per listed player. Two views may belong to the same player, as in the last
        // case, and then both get the same mask.
        std::vector<CameraData> views(c.players.size());
        for (size_t i = 0; i < views.size(); ++i) views[i].player = c.players[i];
        // The case table is const while the array view takes a mutable pointer, so the viewports
        // are copied. The copy has to stay alive until SetViewMasks returns.
        std::vector<PlayerVisual::Viewport> viewports = c.viewports;
        PlayerVisual players;
        players.viewports = ArrayView<PlayerVisual::Viewport>(viewports.data(), u32(viewports.size()));
        // The masks are written in place through the array view, which is why the loop below reads
        // them from the vector.
        RenderData::SetViewMasks(ArrayView<CameraData>(views.data(), u32(views.size())), c.cameras, &players);
        for (size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i].viewMask, c.masks[i]) << "view " << i;
    }
}

// The difference start - now is not simply cut off or floored: 10 - 7.5 = 2.5 gives 3, and 10 -
// 12.2 = -2.2 gives -2. A difference outside the s32 range, an infinity or a NaN gives 0, since
// converting such a double to an integer directly is undefined behaviour in C++.
TEST(RenderDataFrame, SecondsToStartIsZeroWhereNoWholeNumberFits) {
    const struct {
        double start, now;
        s32 seconds;
    } rows[] = {
        {10.0, 7.5, 3},
        {10.0, 10.0, 0},
        {10.0, 12.2, -2},
        {1e300, 0.0, 0},
        {-1e300, 0.0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, 0},
        {std::numeric_limits<double>::infinity(), 0.0, 0},
    };
    for (const auto& r : rows) EXPECT_EQ(RenderData::SecondsToStart(r.start, r.now), r.seconds) << r.start;
}

TEST(RenderDataFrame, TheClockAdvancesByTheFrameDeltaAndTheComparisonOptionHoldsItAtZero) {
    // The options are shared by the whole process, so the old value is kept and put back for the
    // tests that follow.
    StartupOptions& options = GetStartupOptions();
    const bool before = options.comparison;
    RenderData data;
    // A start other than zero lets the test tell the previous time (2.0) from the new one (2.0 +
    // 0.5 = 2.5), and later shows that the comparison option really resets the clock.
    data.m_visualTime = 2.0;
    RenderTime t = data.AdvanceClock(0.5f, 7);
    EXPECT_DOUBLE_EQ(t.previousTime, 2.0);
    EXPECT_DOUBLE_EQ(t.time, 2.5);
    EXPECT_FLOAT_EQ(t.deltaTime, 0.5f);
    EXPECT_EQ(t.frame, 7u);
    options.comparison = true;
    t = data.AdvanceClock(0.5f, 8);
    // Restored right after the call, before the checks, so the option is on for this one step
    // only.
    options.comparison = before;
    EXPECT_DOUBLE_EQ(t.time, 0.0);
    // The stored clock is zeroed too, not just the returned time, so no earlier time is left to
    // continue from.
    EXPECT_DOUBLE_EQ(data.m_visualTime, 0.0);
}

// Points inside either eye's frustum are inside the union.
TEST(RenderDataFrame, TheUnionFrustumEnclosesBothEyes) {
    const Mat4 projection = Mat4PerspectiveFov(1.6f, 0.9f, 0.1f, 100.0f);
    // The eyes differ only by a shift along x, 0.06 apart in total, so each sees a strip at the
    // side that the other does not.
    const Mat4 left = MulMat4(projection, Mat4Translation(TVec3<float>{0.03f, 0.0f, 0.0f}));
    const Mat4 right = MulMat4(projection, Mat4Translation(TVec3<float>{-0.03f, 0.0f, 0.0f}));
    V4 planes[6];
    UnionFrustumPlanes(planes, left, right);
    for (const Mat4* eye : {&left, &right}) {
        // Takes points from this eye's clip space back to the space both eyes share, which is
        // where the union planes are tested.
        const Mat4 inverse = InverseMat4(*eye);
        // The samples stay just inside the clip volume, with x and y within -1 to 1 and z within 0
        // to 1, so they probe near its corners without lying on a plane.
        for (float x : {-0.99f, 0.0f, 0.99f})
            for (float y : {-0.99f, 0.99f})
                for (float z : {0.01f, 0.5f, 0.99f}) {
                    V4 p = TransformVec4(inverse, V4{x, y, z, 1.0f});
                    // The inverse projection leaves w different from 1, so the point must be
                    // divided by it before it can be compared with the planes.
                    p = Vec4Scale(p, 1.0f / p.w);
                    // A negative value is the inner side of a plane, and a point inside has to
                    // pass all six. The small positive limit leaves room for float rounding.
                    for (const V4& plane : planes) EXPECT_LT(Dot(plane, p) + plane.w, 1e-3f) << x << " " << y << " " << z;
                }
    }
    // A point far beside both eyes is outside.
    V4 outside = TransformVec4(InverseMat4(left), V4{-3.0f, 0.0f, 0.5f, 1.0f});
    // At x = -3 the point lies three half-widths from the middle of the left eye's view, much
    // farther than the shift between the eyes can make up for.
    outside = Vec4Scale(outside, 1.0f / outside.w);
    bool out = false;
    // Being beyond a single plane is enough to be outside. Without this check, planes that enclose
    // everything would pass the loop above.
    for (const V4& plane : planes) out |= Dot(plane, outside) + plane.w > 0.0f;
    EXPECT_TRUE(out);
}

// ---- Whole frames ---------------------------------------------------------------

TEST(RenderDataFrameOnSystems, TheThreeWaysAFrameEnds) {
    // The blocks share one RenderData and one set of systems, so their order matters: the frame
    // without a camera comes first, and the warm-up has to precede the frames whose presents and
    // passes are checked.
    WithFrameSystems([](Scope& scratch, FrameOnSystems& f) {
        test::ExpectAssertions asserts;
        RenderData data;
        {
            SCOPED_TRACE("no camera");
            GameFrameData frame;
            Futex guiLock;
            // The test takes the lock and hands it over with the GUI data, so the frame is what
            // has to release it, even when it draws nothing.
            guiLock.Lock();
            frame.physicsTask.value.gui = LockedView<GuiData>(GuiData{}, guiLock);
            const std::vector<std::string> passes = f.Render(scratch, data, 0, frame);
            EXPECT_EQ(f.Presents(), 0u);
            // With no camera there is neither a pass nor a present, yet the frame's markup is
            // still consumed once and the GUI lock is released.
            EXPECT_FALSE(f.m_systems.m_framePresented);
            EXPECT_TRUE(passes.empty());
            EXPECT_EQ(int(frame.markup.dbgConsumed), 1);
            // The next frame's GUI export can take the lock again.
            EXPECT_FALSE(guiLock.dbg_IsLocked());
        }
        {
            // The pipeline's first frame bakes its sky and probes, presenting each face.
            GameFrameData warm;
            f.Render(scratch, data, 1, warm);
            // The flag stays set after a presented frame, so it is cleared by hand here. Otherwise
            // the check after the next frame would pass without that frame presenting.
            f.m_systems.m_framePresented = false;
        }
        {
            SCOPED_TRACE("one camera");
            GameFrameData frame;
            const std::vector<std::string> passes = f.Render(scratch, data, 1, frame);
            // One present is expected here and again for two cameras, so the count covers the
            // latest Render call and the warm-up's presents do not add to it.
            EXPECT_EQ(f.Presents(), 1u);
            EXPECT_TRUE(f.m_systems.m_framePresented);
            EXPECT_EQ(int(frame.markup.dbgConsumed), 1);
            ASSERT_FALSE(passes.empty());
            // A single camera starts directly with its own passes. The clear up front belongs to
            // the split screen checked below.
            EXPECT_NE(passes.front(), "clear");
            f.m_systems.m_framePresented = false;
        }
        {
            SCOPED_TRACE("two cameras");
            GameFrameData frame;
            const std::vector<std::string> passes = f.Render(scratch, data, 2, frame);
            EXPECT_EQ(f.Presents(), 1u);
            ASSERT_FALSE(passes.empty());
            // "final" is cleared before any view renders.
            EXPECT_EQ(passes.front(), "clear");
            f.m_systems.m_framePresented = false;
        }
        // The first expression is read only when something was recorded, because the list is empty
        // in a passing run.
        EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
    });
}

// Every HUD and menu object of the UI record gets its scene step with the
// frame's clock, which the comparison option holds at zero.
TEST(RenderDataFrameOnSystems, TheHudAndMenuStepsRunWithTheFramesClock) {
    WithFrameSystems([](Scope& scratch, FrameOnSystems& f) {
        test::ExpectAssertions asserts;
        const TaskSection& window = f.m_systems.m_windowThread;
        HubMenu hub;
        HubMenuVisual hubVisual;
        HubMenu::MenuItem* const hubPath[] = {&hub.m_rootItem};
        // The menu location is a path of items, here just the root. The array view refers to the
        // local array, which therefore has to outlive the frames.
        hubVisual.menuLocation = ArrayView<HubMenu::MenuItem* const>(hubPath, 1);
        PauseMenu pause(scratch, window, window, window, nullptr, nullptr);
        PauseMenuVisual pauseVisual;
        pauseVisual.exposureScale = 0.5f;
        ResultsMenu results(window, window, window, nullptr, nullptr, nullptr, GameRules::TimeTrial);
        PlayerNameBillboards names(nullptr, nullptr);
        PlayerNameBillboardsVisual namesVisual;
        test::OneHud hud(VehicleHud::TRAILING);
        VehicleHud& trailing = hud.hud;
        // The UI record takes plain pointers to these locals, so the objects must stay alive for
        // every frame rendered below.
        f.m_ui.m_hubMenu = &hub;
        f.m_ui.m_pauseMenu = &pause;
        f.m_ui.m_resultsMenu[0] = &results;
        f.m_ui.m_playerNameBillboards = &names;
        f.m_ui.m_vehicleHud[0] = &hud.huds;
        test::OneCar vehicle;
        VehicleData& car = vehicle.car;
        VehicleVisuals& vehicles = vehicle.vehicles;
        // Index 0 is the one car in the vehicle list, and the trailing HUD is expected to report
        // this number as its last scene vehicle.
        f.m_vehicle = 0;

        RenderData data;
        auto frame = [&](GameFrameData& frame) {
            // Each frame brings fresh frame data, so the visuals have to be attached again before
            // every render.
            GameVisual& visual = frame.physicsTask.value;
            visual.hubMenu = &hubVisual;
            visual.pauseMenu = &pauseVisual;
            visual.playerNameBillboards = &namesVisual;
            visual.vehicleVisual = &vehicles;
            f.Render(scratch, data, 1, frame);
            f.m_systems.m_framePresented = false;
        };
        {
            GameFrameData warm;
            frame(warm);
        }
        // Read after the frame, when the clock has already advanced, so it equals the time the
        // steps were given.
        const double seen = data.m_visualTime;
        // The time must be above zero here, or the comparison frame below could not show that the
        // clock was reset.
        EXPECT_GT(seen, 0.0);
        for (const SceneUpdateRecord* r : {&hub.m_sceneUpdates, &names.m_sceneUpdates, &trailing.m_sceneUpdates}) {
            // A count of exactly 1 after one frame catches a step that is missed as well as one
            // that runs twice.
            EXPECT_EQ(r->count, 1u);
            EXPECT_DOUBLE_EQ(r->time.time, seen);
        }
        EXPECT_EQ(pause.m_view->m_sceneUpdates.count, 1u);
        EXPECT_EQ(results.m_view.m_sceneUpdates.count, 1u);
        EXPECT_EQ(trailing.m_lastSceneVehicle, 0u);
        EXPECT_EQ(names.m_lastScenePlayer, 0);

        StartupOptions& options = GetStartupOptions();
        const bool before = options.comparison;
        options.comparison = true;
        {
            GameFrameData held;
            frame(held);
        }
        options.comparison = before;
        for (const SceneUpdateRecord* r : {&hub.m_sceneUpdates, &names.m_sceneUpdates, &trailing.m_sceneUpdates}) {
            // The steps still run in the comparison frame. Only the time they receive is held, so
            // the count goes from 1 to 2.
            EXPECT_EQ(r->count, 2u);
            EXPECT_DOUBLE_EQ(r->time.time, 0.0);
        }

        // A car the HUD is hidden for gets no HUD step.
        car.hideVisuals = true;
        {
            GameFrameData hidden;
            frame(hidden);
        }
        // The HUD stays at 2 while the hub menu reaches 3, which shows that the third frame did
        // run and only the hidden car's HUD was skipped.
        EXPECT_EQ(trailing.m_sceneUpdates.count, 2u);
        EXPECT_EQ(hub.m_sceneUpdates.count, 3u);
        EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
    });
}

// In a frame the HUD manager gets the driven vehicle's abilities for the
// viewport's camera, and its widgets their scene steps.
TEST(RenderDataFrameOnSystems, TheHudManagerGetsItsAbilitiesAndWidgetSteps) {
    WithFrameSystems([](Scope& scratch, FrameOnSystems& f) {
        test::ExpectAssertions asserts;
        HudManager hud(scratch, {}, {}, {}, nullptr, nullptr, 1, RaceRules(), nullptr, nullptr, nullptr);
        HudManagerVisual widgets;
        f.m_ui.m_hudManager = &hud;
        VehicleData car;
        car.activeVisual = true;
        VehicleVisuals vehicles;
        // The list is a view of the single local car, so index 0 of the driven vehicle refers to
        // it.
        vehicles.vehicles = ArrayView<VehicleData>(&car, 1);
        CheckpointData checkpoint;
        f.m_vehicle = 0;
        HudAbilities abilities[2];
        abilities[0].vehicle = 2;  // another vehicle's
        // The entry numbered 1 is the one expected for the driven vehicle at index 0. It stands
        // second, so code that just took the first entry would fail the checks at the end.
        abilities[1].vehicle = 1;
        abilities[1].infoRML = "LoadoutInfo_Sector.rml";
        // An arbitrary texture number in one slot, found again in the same slot of the vehicle
        // select widget after the frames.
        abilities[1].iconTextures[4] = 9;
        RenderData data;
        // The loop counter doubles as the expected step count: each widget has had one step after
        // the first frame and two after the second.
        for (u32 n = 1; n <= 2; ++n) {  // the first frame warms the pipeline up
            GameFrameData frame;
            GameVisual& visual = frame.physicsTask.value;
            visual.vehicleVisual = &vehicles;
            visual.hudManager = &widgets;
            visual.checkpoints = ArrayView<CheckpointData>(&checkpoint, 1);
            visual.raceStarted = true;
            visual.hudAbilities = ArrayView<HudAbilities>(abilities, 2);
            f.Render(scratch, data, 1, frame);
            f.m_systems.m_framePresented = false;
            EXPECT_EQ(hud.m_popups[0]->m_sceneUpdates.count, n);
            EXPECT_EQ(hud.m_notifications[0]->m_sceneUpdates.count, n);
            EXPECT_EQ(hud.m_resetHud[0].m_sceneUpdates.count, n);
        }
        EXPECT_EQ(hud.m_vehicleSelect[0].m_abilities.vehicle, 1u);
        EXPECT_EQ(hud.m_vehicleSelect[0].abilityTextures[4], 9u);
        // The info document of the chosen entry ends up in the second quad of the widget.
        EXPECT_STREQ(hud.m_vehicleSelect[0].quads[1].Document(), "LoadoutInfo_Sector.rml");
        EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
    });
}

TEST(RenderDataFrameOnSystems, TheScriptGuiDrawsOffscreenFirstThenEachViewportsInItsUiStageAndTheFullScreenLast) {
    WithFrameSystems([](Scope& scratch, FrameOnSystems& f) {
        // The GUI system is dereferenced further down, so the test stops here if there is none.
        ASSERT_TRUE(f.m_systems.m_gui);
        gx::GpuDevice& gpu = *f.m_systems.m_gpuDevice;
        test::ExpectAssertions asserts;
        RenderData data;
        LocalScope<1024> parent("gui");
        GuiRenderer renderer(parent.Get(), *f.m_systems.m_gui, gpu);
        // RenderData keeps a plain pointer to a renderer that is destroyed before it, so the
        // pointer is taken out again at the end.
        data.m_guiRenderer = &renderer;
        {
            GameFrameData warm;
            // Two cameras, as in the measured frame, so that one-time work does not add passes to
            // the list whose positions are checked.
            f.Render(scratch, data, 2, warm);
        }
        test::GuiKit full, first, second, offscreen;
        // Each of these kits gets a window, so its context has something to draw. The offscreen
        // kit stays empty on purpose.
        for (test::GuiKit* kit : {&full, &first, &second}) kit->Window(0, 0, 100, 50, [](nk_context*) {});
        offscreen.Empty();
        GuiContext fullContext(f.m_systems.m_gui.Get()), firstContext(f.m_systems.m_gui.Get()),
            secondContext(f.m_systems.m_gui.Get()), offscreenContext(f.m_systems.m_gui.Get());
        // The contexts are pointed at the prepared kits, so the test decides what each one draws.
        fullContext.m_kit = full.Context();
        firstContext.m_kit = first.Context();
        secondContext.m_kit = second.Context();
        offscreenContext.m_kit = offscreen.Context();
        // The texture is both a render target and readable, as a GUI drawn offscreen needs if it
        // is to be shown elsewhere.
        const TextureId texture = gpu.CreateTexture(nullptr, {"script gui"},
                                                    gx::TextureFlags::RenderTarget | gx::TextureFlags::GpuRead, 64,
                                                    32, 1, 1, gx::TextureFormat::RGBA8);
        ASSERT_TRUE(texture.IsValid());
        // An offscreen GUI that drew nothing still clears its texture.
        const gx::ClearCommand clear{};
        const GuiTarget off{&offscreenContext, texture, nullptr, &clear, false};
        // Listed out of camera order: the camera picks the group.
        GuiScreenTarget screens[] = {{&secondContext, 1, true}, {&fullContext, -1, true}, {&firstContext, 0, true}};
        GameFrameData frame;
        Futex lock;
        lock.Lock();
        // The lock travels with the GUI data, so the frame has to release it once it has taken the
        // draws over.
        frame.physicsTask.value.gui =
            LockedView<GuiData>(GuiData{ArrayView<const GuiTarget>(&off, 1), ArrayView<GuiScreenTarget>(screens, 3)}, lock);
        const std::vector<std::string> passes = f.Render(scratch, data, 2, frame);
        EXPECT_FALSE(lock.dbg_IsLocked());

        // At least four groups must exist before they are indexed below.
        ASSERT_GE(renderer.NumDrawGroups(), 4u);
        // Group 0 is for offscreen targets, and a screen target goes to group camera + 2: the
        // full-screen one with -1 lands in 1, camera 0 in 2 and camera 1 in 3. Groups are thus not
        // numbered in drawing order, since the full-screen group 1 is drawn last.
        const GuiContext* groups[] = {&offscreenContext, &fullContext, &firstContext, &secondContext};
        for (u32 g = 0; g < 4; ++g) {
            ASSERT_EQ(renderer.DrawGroup(g).size(), 1u) << "group " << g;
            EXPECT_EQ(renderer.DrawGroup(g)[0].context, groups[g]) << "group " << g;
        }
        // Collects the positions of the GUI passes in the frame's pass list, so the order can be
        // checked against the passes in between.
        std::vector<size_t> gui;
        for (size_t i = 0; i < passes.size(); ++i)
            if (passes[i] == "Nuklear") gui.push_back(i);
        // One pass each for the offscreen target, the two viewports and the full screen.
        ASSERT_EQ(gui.size(), 4u);
        // Group 0 before anything else, even the split screen's clear.
        EXPECT_EQ(gui[0], 0u);
        EXPECT_EQ(passes[1], "clear");
        // Each viewport's group after its view's pipeline passes ...
        EXPECT_GT(gui[1], 2u);
        // A gap of more than one means that passes of the second view lie between the two viewport
        // GUIs.
        EXPECT_GT(gui[2], gui[1] + 1);
        // ... and the full-screen group right after the last view's.
        EXPECT_EQ(gui[3], gui[2] + 1);
        EXPECT_EQ(f.Presents(), 1u);

        // The pointer is cleared first, then the renderer gives up its graphics objects while the
        // device still exists, and the texture it drew into goes last.
        data.m_guiRenderer = nullptr;
        renderer.DisposeGraphics(gpu);
        gpu.ReleaseTexture(texture);
        EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
    });
}

}  // namespace
}  // namespace tavik
