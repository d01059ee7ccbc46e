// Whole frames of the render sequence along its other paths: split screens,
// overlays, screenshot mode, the headset's frame, the mirrors' clock and the
// per-player lookups past their tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/render/frame_on_systems.h"
#include "app/render/mirror_layer.h"
#include "app/tutorial/lesson_fixture.h"
#include "render/smaa_stage.h"
#include "gameplay/vehicle_data.h"
#include "hud/race_billboards.h"
#include "hud/results_menu.h"
#include "hud/vehicle_hud.h"
#include "menu/hub_menu.h"
#include "render/menu_renderer.h"
#include "render/primitive_ring_buffer.h"
#include "render/vehicle_mirrors.h"
#include "support/gui_kit.h"
#include "support/profile_trace.h"
#include "tavik/core/profiler.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/pipeline.h"
#include "tavik/gx/render_pass.h"
#include "tavik/imgui/imgui_dev_tools.h"
#include "tavik/ui/gui_context.h"
#include "tavik/ui/gui_device.h"
#include "tavik/ui/gui_renderer.h"
#include "tavik/ui/markup_draw_list.h"
#include "tavik/vr/vr_system.h"
#include "vehicle/vehicle_export.h"

namespace tavik {

// The count of mirror updates outlives a single frame. The blend test sets it before each case,
// reads it after the frame and puts the earlier value back when it is done.
u32 GetMirrorUpdateCounter();
void SetMirrorUpdateCounter(u32 count);

namespace {

using test::FrameOnSystems;
using test::WithFrameSystems;

// The pipeline's first frame bakes its sky and probes, presenting each face.
void Warm(Scope& scratch, FrameOnSystems& f, RenderData& data, u32 cameras) {
    // The frame record and the returned pass list are thrown away. The presented flag is lowered
    // again so that the first frame a test measures does not start out marked as presented by this
    // one.
    GameFrameData warm;
    f.Render(scratch, data, cameras, warm);
    f.m_systems.m_framePresented = false;
}

// std::count returns a signed difference; the cast lets callers compare with unsigned literals
// such as 1u. An item that is missing gives 0.
u32 CountOf(const std::vector<std::string>& list, const std::string& item) {
    return u32(std::count(list.begin(), list.end(), item));
}

// Feeds the failure messages, which gtest builds only when a check fails. An empty list gives an
// empty string.
std::string Joined(const std::vector<std::string>& list) {
    std::string s;
    for (const std::string& item : list) s += item + " ";
    return s;
}

// Runs probe as each stand-in call of that name starts, while on; armed
// anew by every call it sees.
struct CallHook {
    std::function<void()> probe;
    // Read before the probe runs, so lowering it ends the chain: the next call that is seen
    // returns early and arms nothing more.
    bool on = true;
};
// BeforeNext serves one call, so the callback arms its successor itself. The shared pointer is
// captured by value and keeps the hook alive inside a callback that is still armed after the
// frame. The probes capture test locals by reference, though, so a test has to lower the flag
// before those locals go. The name is kept as a bare pointer, which suits the string literals
// passed here.
void ArmEach(const char* call, const std::shared_ptr<CallHook>& hook) {
    d3d11shim::BeforeNext(call, [call, hook] {
        if (!hook->on) return;
        // The flag is not read again after the probe. A probe that lowers it still leaves one more
        // callback armed, and that one returns at once when it is called.
        hook->probe();
        ArmEach(call, hook);
    });
}

// The results menus are per camera and note the mask of the view they get.
// Jitter shows as the temporal anti-aliasing's resolve, which only a
// jittered view runs.
TEST(RenderDataFrameOnSystems, SplitScreenViewsCarryTheirViewportsBitAndNoJitter) {
    WithFrameSystems([](Scope& scratch, FrameOnSystems& f) {
        test::ExpectAssertions asserts;
        GameRenderPipe& pipe = *f.m_systems.m_renderPipe;
        // A fatal check leaves just this lambda. It stands ahead of the changes to the
        // anti-aliasing configuration, so an early return here leaves nothing to restore.
        ASSERT_TRUE(pipe.m_smaa && pipe.m_smaa->m_stateShader);
        const SmaaParams saved = pipe.m_smaa->m_config;
        pipe.m_smaa->m_config.enabled = true;
        // T2X is the temporal variant of SMAA. It needs jittered views and a resolve against the
        // previous frame, which is what makes jitter visible in the pass list.
        pipe.m_smaa->m_config.mode = SmaaParams::SmaaT2X;
        const TaskSection& window = f.m_systems.m_windowThread;
        ResultsMenu left(window, window, window, nullptr, nullptr, nullptr, GameRules::TimeTrial);
        ResultsMenu right(window, window, window, nullptr, nullptr, nullptr, GameRules::TimeTrial);
        // The UI record keeps the addresses of these two locals, so it has to be emptied before
        // the lambda ends.
        f.m_ui.m_resultsMenu[0] = &left;
        f.m_ui.m_resultsMenu[1] = &right;
        RenderData data;
        // Warmed with two cameras, the larger of the two counts rendered below.
        Warm(scratch, f, data, 2);
        {
            SCOPED_TRACE("one camera");
            GameFrameData frame;
            const std::vector<std::string> passes = f.Render(scratch, data, 1, frame);
            // With one camera the view is jittered, so the resolve runs once. The menu of camera 0
            // gets mask 1 << 0 = 0x01.
            EXPECT_EQ(CountOf(passes, "SmaaResolve"), 1u) << Joined(passes);
            EXPECT_EQ(left.m_view.m_sceneUpdates.viewMask, 0x01);
        }
        {
            SCOPED_TRACE("two cameras");
            GameFrameData frame;
            const std::vector<std::string> passes = f.Render(scratch, data, 2, frame);
            EXPECT_EQ(CountOf(passes, "SmaaResolve"), 0u) << Joined(passes);
            // The blending pass shows that the anti-aliasing still ran. The missing resolve
            // therefore comes from the absent jitter and not from the whole stage being off.
            EXPECT_GT(CountOf(passes, "SmaaBlending"), 0u) << Joined(passes);
            EXPECT_EQ(left.m_view.m_sceneUpdates.viewMask, 0x01);
            // Camera 1 has the bit 1 << 1 = 0x02. A view that carried the mask of both viewports
            // would show 0x03 here.
            EXPECT_EQ(right.m_view.m_sceneUpdates.viewMask, 0x02);
        }
        // Puts back what the test changed: first the anti-aliasing settings, then the UI record
        // that points at the two menus.
        pipe.m_smaa->m_config = saved;
        f.m_ui = GameSceneUi();
        EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
    });
}

TEST(RenderDataFrameOnSystems, TheOverlayLoopEndsAtTheFirstViewportPastTheCameras) {
    struct Case {
        const char* what;
        u32 cameras;
        // The second number of a viewport is its camera and the third its vehicle, with -1 for
        // none.
        std::vector<PlayerVisual::Viewport> viewports;
        u32 names, second;  // name-billboard steps; steps of camera 1's results menu
    };
    // In the second case camera 2 is not below the count of 2, so the loop ends after one name
    // step and never reaches the viewport of camera 1. In the fourth, camera -1 is passed over and
    // the loop goes on to camera 1. In the last, camera 5 is below 6 and steps the names, but has
    // no results menu; camera 1 then steps both, which gives 2 and 1.
    const Case cases[] = {
        {"one viewport per camera", 2, {{0, 0, -1}, {1, 1, -1}}, 2, 1},
        {"a camera past the views ends the loop", 2, {{0, 0, -1}, {1, 2, -1}, {2, 1, -1}}, 1, 0},
        {"a camera far past the views", 2, {{0, 300, -1}, {1, 1, -1}}, 0, 0},
        {"a viewport without camera is only skipped", 2, {{0, -1, -1}, {1, 1, -1}}, 1, 1},
        // The UI record and the visual hold four results menus.
        {"a camera past the results menus", 6, {{5, 5, -1}, {1, 1, -1}}, 2, 1},
    };
    WithFrameSystems([&](Scope& scratch, FrameOnSystems& f) {
        test::ExpectAssertions asserts;
        const TaskSection& window = f.m_systems.m_windowThread;
        RenderData data;
        Warm(scratch, f, data, 2);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Built anew for every case, so the step counts start at zero and belong to one frame.
            PlayerNameBillboards names(nullptr, nullptr);
            PlayerNameBillboardsVisual namesVisual;
            ResultsMenu second(window, window, window, nullptr, nullptr, nullptr, GameRules::TimeTrial);
            f.m_ui.m_playerNameBillboards = &names;
            // Only slot 1 is filled. Its step count thus tells whether the loop got as far as
            // camera 1.
            f.m_ui.m_resultsMenu[1] = &second;
            f.m_viewports = c.viewports;
            GameFrameData frame;
            frame.physicsTask.value.playerNameBillboards = &namesVisual;
            f.Render(scratch, data, c.cameras, frame);
            // The names are stepped once for every viewport the loop serves, so this count is the
            // number of viewports it got through before it ended.
            EXPECT_EQ(names.m_sceneUpdates.count, c.names);
            EXPECT_EQ(second.m_view.m_sceneUpdates.count, c.second);
            // Ending the overlay loop early must not cost the frame its present.
            EXPECT_EQ(f.Presents(), 1u);
        }
        // The billboards and menus of the cases were locals of the loop body; the record is
        // emptied before another frame could reach them.
        f.m_ui = GameSceneUi();
        f.m_viewports.clear();
        EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
    });
}

// The script GUI of the frame: an off-screen-free set of one full-screen
// context (group 1) and one on camera 0 (group 2, which draws more).
struct ScreenGui {
    // Members are built in the order they are declared, not in the order of this list. The parent
    // scope therefore has to stay declared ahead of the renderer, which takes it as an argument.
    ScreenGui(GameSystems& systems)
        : device(*systems.m_gpuDevice), renderer(parent.Get(), *systems.m_gui, device), full(systems.m_gui.Get()),
          camera(systems.m_gui.Get()) {
        // This window stays empty while the camera's holds a label, so the two contexts draw
        // different amounts.
        fullKit.Window(0, 0, 100, 50, [](nk_context*) {});
        cameraKit.Window(10, 10, 300, 200, [](nk_context* ctx) {
            nk_layout_row_dynamic(ctx, 30, 1);
            nk_label(ctx, "ab", NK_TEXT_LEFT);
        });
        // The contexts use the Nuklear contexts owned by the kits. The kits are declared first and
        // so are destroyed after them.
        full.m_kit = fullKit.Context();
        camera.m_kit = cameraKit.Context();
        // The camera's target comes first and the full-screen one second; -1 stands for no camera.
        targets[0] = {&camera, 0, true};
        targets[1] = {&full, -1, true};
    }
    // The destructor body runs before the members are destroyed, so the renderer can still hand
    // its graphics back to the device.
    ~ScreenGui() { renderer.DisposeGraphics(device); }
    // Hands the GUI export, locked as the physics task leaves it, to frame.
    void Export(GameFrameData& frame) {
        // The lock is taken here and released by the frame that consumes the view, so an export
        // has to be followed by a frame before the next export. The view refers to the targets
        // member, which means this object must outlive that frame.
        lock.Lock();
        frame.physicsTask.value.gui = LockedView<GuiData>(GuiData{{}, ArrayView<GuiScreenTarget>(targets, 2)}, lock);
    }

    gx::GpuDevice& device;
    LocalScope<1024> parent{"screen gui"};
    GuiRenderer renderer;
    test::GuiKit fullKit, cameraKit;
    GuiContext full, camera;
    GuiScreenTarget targets[2];
    Futex lock;
};

TEST(RenderDataFrameOnSystems, ScreenshotModeHidesNamesAndTheScreenGuiOnly) {
    struct Case {
        bool screenshot;
        u32 names, gui;  // name-billboard steps; GUI passes
    };
    // Outside screenshot mode there is one name step for the one viewport and one GUI pass for
    // each of the two targets. In screenshot mode both counts drop to zero.
    const Case cases[] = {{false, 1, 2}, {true, 0, 0}};
    WithFrameSystems([&](Scope& scratch, FrameOnSystems& f) {
        // Checked ahead of ScreenGui, whose constructor dereferences the GUI system.
        ASSERT_TRUE(f.m_systems.m_gui);
        test::ExpectAssertions asserts;
        RenderData data;
        ScreenGui gui(f.m_systems);
        data.m_guiRenderer = &gui.renderer;
        Warm(scratch, f, data, 1);
        // The mode is global state. It is set just around the render call and put back before the
        // checks, so a failing one cannot leave it switched on.
        const bool before = ImGuiScreenshotModeActive();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.screenshot ? "screenshot" : "normal");
            HubMenu hub;
            HubMenuVisual hubVisual;
            // The path to the open menu consists of the root item alone.
            HubMenu::MenuItem* const hubPath[] = {&hub.m_rootItem};
            hubVisual.menuLocation = ArrayView<HubMenu::MenuItem* const>(hubPath, 1);
            PlayerNameBillboards names(nullptr, nullptr);
            PlayerNameBillboardsVisual namesVisual;
            test::OneHud trailing(VehicleHud::TRAILING);
            f.m_ui.m_hubMenu = &hub;
            f.m_ui.m_playerNameBillboards = &names;
            f.m_ui.m_vehicleHud[0] = &trailing.huds;
            test::OneCar car;
            f.m_vehicle = 0;
            GameFrameData frame;
            GameVisual& visual = frame.physicsTask.value;
            visual.hubMenu = &hubVisual;
            visual.playerNameBillboards = &namesVisual;
            visual.vehicleVisual = &car.vehicles;
            gui.Export(frame);
            SetImGuiScreenshotMode(c.screenshot);
            const std::vector<std::string> passes = f.Render(scratch, data, 1, frame);
            SetImGuiScreenshotMode(before);
            EXPECT_EQ(names.m_sceneUpdates.count, c.names);
            // Each exported target draws in a pass of its own, hence 2 for the pair.
            EXPECT_EQ(CountOf(passes, "Nuklear"), c.gui) << Joined(passes);
            // The HUDs and menus still draw.
            EXPECT_EQ(trailing.hud.m_sceneUpdates.count, 1u);
            EXPECT_EQ(hub.m_sceneUpdates.count, 1u);
            // The frame has to let go of the export in screenshot mode too, where it draws none of
            // it. A lock still held would block the next export.
            EXPECT_FALSE(gui.lock.dbg_IsLocked());
            EXPECT_EQ(f.Presents(), 1u);
            // Emptied within the loop because the menu, the names and the HUD it points at end
            // with this iteration.
            f.m_ui = GameSceneUi();
        }
        // The renderer belongs to gui, which is destroyed before data, so the pointer is dropped
        // first.
        data.m_guiRenderer = nullptr;
        EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
    });
}

// A headset of a runtime this platform lacks cannot begin its frame.
TEST(RenderDataFrameOnSystems, AHeadsetFrameThatCannotBeginIsDroppedButPresented) {
    WithFrameSystems([](Scope& scratch, FrameOnSystems& f) {
        gx::GpuDevice& gpu = *f.m_systems.m_gpuDevice;
        // The dropped frame closes the ring and the menu materials. Having both present lets the
        // second block show that they open again.
        PrimitiveRingBuffer ring;
        ring.Initialize(scratch, gpu);
        MenuRenderer menu(&ring);
        RenderData data;
        data.m_primitives = &ring;
        data.m_menuRenderer = &menu;
        // Runs before the headset is put in place, so the first-frame work is done by a frame that
        // can begin.
        Warm(scratch, f, data, 1);
        {
            // Each block has a collector of its own: assertions are expected from the dropped
            // frame and none from the one after it.
            test::ExpectAssertions asserts;
            VrDeviceImpl absent(VrBackEnd::OpenVr, nullptr);
            f.m_systems.m_hmd = &absent;
            GameFrameData frame;
            // A HUD slot the dropped frame leaves unconsumed: the abort reports it.
            int pending = 0;
            // The slot holds the address of an int, good for a null test and nothing else. Drawing
            // these commands would read it as a draw list, so the frame has to be dropped before
            // it gets that far.
            frame.markup.value.hudCommands[0].commands = reinterpret_cast<MarkupDrawList*>(&pending);
            const std::vector<std::string> passes = f.Render(scratch, data, 1, frame);
            // The headset is a local of this block and must be detached before it ends.
            f.m_systems.m_hmd = nullptr;
            // No pass is recorded, yet the window still gets its one present.
            EXPECT_TRUE(passes.empty()) << Joined(passes);
            EXPECT_EQ(f.Presents(), 1u);
            // The markup counts as consumed although none of it was drawn.
            EXPECT_EQ(int(frame.markup.dbgConsumed), 1);
            EXPECT_TRUE(asserts.Saw("!hudCommands[idxCamera].commands"));
            // The slot check has to appear, as tested above, and a bare false is tolerated beside
            // it. An assertion with another expression fails the test.
            for (const std::string& e : asserts.Expressions())
                EXPECT_TRUE(e == "false" || e == "!hudCommands[idxCamera].commands") << e;
            // Emptied again while pending still exists, before the frame record is destroyed.
            frame.markup.value.hudCommands[0].commands = nullptr;
        }
        {
            // The ring and the menu materials were closed: the next frame opens them again.
            test::ExpectAssertions asserts;
            GameFrameData frame;
            // Runs without a headset and with an empty frame record. Present and assertion counts
            // show that the drop left nothing behind that hinders the next frame.
            f.Render(scratch, data, 1, frame);
            EXPECT_EQ(f.Presents(), 1u);
            EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
        }
        // The ring was opened again by the second frame, so its graphics have to be released while
        // the device is at hand.
        ring.DisposeGraphics(gpu);
    });
}

// The fake headset: the headset GUI pass is cleared, draws the screen GUI
// groups of camera 0 and then the full-screen one, gets its mips, and the
// frame ends in the headset's frame end.
TEST(RenderDataFrameOnSystems, TheHeadsetGuiIsClearedDrawnAndMippedBeforeTheFrameEnds) {
    WithFrameSystems(
        [](Scope& scratch, FrameOnSystems& f) {
            ASSERT_TRUE(f.m_systems.m_hmd);
            ASSERT_TRUE(f.m_systems.m_gui);
            test::ExpectAssertions asserts;
            RenderData data;
            ScreenGui gui(f.m_systems);
            // Another layout width: the two groups' "GuiC" constants differ.
            gui.camera.m_virtualWidth = 777.0f;
            data.m_guiRenderer = &gui.renderer;
            Warm(scratch, f, data, 1);
            auto& d11 = static_cast<gx::GpuDeviceD11&>(*f.m_systems.m_gpuDevice);
            // Looks up the device buffer behind the renderer's constants, so that its bytes can be
            // read directly during the frame.
            ID3D11Buffer* const guiConstants = d11.m_constantBuffers[gui.renderer.Constants().Value()]->buffer;
            using Constants = std::vector<float>;
            // Takes the first four floats of the buffer, or an empty list if it has no bytes.
            auto readConstants = [&] {
                const auto* bytes = static_cast<const float*>(d3d11shim::BufferBytes(guiConstants));
                return bytes ? Constants(bytes, bytes + 4) : Constants();
            };
            const bool before = ImGuiScreenshotModeActive();
            for (bool screenshot : {false, true}) {
                SCOPED_TRACE(screenshot ? "screenshot" : "normal");
                // The values "GuiC" holds through the frame, seen as each
                // upload starts and once the frame is done.
                std::vector<Constants> uploaded;
                Constants last;
                auto hook = std::make_shared<CallHook>();
                // The hook fires as an upload starts, before the new values are written, so it
                // sees what the previous upload left. With uploads A then B, the start of A shows
                // the old values and notes nothing, the start of B notes A, and B is noted by a
                // later call or by the probe after the frame.
                hook->probe = [&] {
                    const Constants now = readConstants();
                    if (now != last) uploaded.push_back(now);
                    last = now;
                };
                // The starting value is read and the hook armed once the journals are cleared.
                // Values left by the warm-up or the previous round are thus not taken for an
                // upload of this frame.
                f.m_onJournalsCleared = [&] {
                    last = readConstants();
                    ArmEach("Map", hook);
                };
                GameFrameData frame;
                gui.Export(frame);
                SetImGuiScreenshotMode(screenshot);
                const std::vector<std::string> passes = f.Render(scratch, data, 1, frame);
                SetImGuiScreenshotMode(before);
                // Ends the chain before the locals it refers to go out of scope. The direct call
                // to the probe two lines on ignores the flag and picks up the last upload, which
                // no further call would have shown.
                hook->on = false;
                f.m_onJournalsCleared = nullptr;
                hook->probe();
                const std::vector<std::string> calls = d3d11shim::Journal();
                // Guards the access to the first pass below.
                ASSERT_FALSE(passes.empty());
                // The headset GUI pass also in screenshot mode, only without the GUI.
                EXPECT_EQ(passes.front(), "HmdGui") << Joined(passes);
                const u32 nuklear = CountOf(passes, "Nuklear");
                EXPECT_EQ(nuklear, screenshot ? 0u : 2u) << Joined(passes);
                // The headset GUI pass is at index 0, so the two GUI passes must follow at 1 and 2
                // without another pass between them.
                if (!screenshot) {
                    // Both screen groups into the headset's GUI target, before the view.
                    EXPECT_EQ(passes[1], "Nuklear");
                    EXPECT_EQ(passes[2], "Nuklear");
                    // Group 2 (camera 0's), then group 1 (full screen).
                    ASSERT_EQ(gui.renderer.DrawGroup(2).size(), 1u);
                    ASSERT_EQ(gui.renderer.DrawGroup(1).size(), 1u);
                    const float* cameraGroup = gui.renderer.DrawGroup(2)[0].constants;
                    const float* fullGroup = gui.renderer.DrawGroup(1)[0].constants;
                    const std::vector<Constants> order = {Constants(cameraGroup, cameraGroup + 4),
                                                          Constants(fullGroup, fullGroup + 4)};
                    // Without a difference here the comparison of the upload order would prove
                    // nothing.
                    ASSERT_NE(order[0], order[1]);
                    EXPECT_EQ(uploaded, order);
                } else {
                    // The buffer still holds the values of the previous round, which were taken as
                    // the starting value. An empty list means that they did not change during this
                    // frame.
                    EXPECT_TRUE(uploaded.empty());
                }
                const auto mips = std::find(calls.begin(), calls.end(), "GenerateMips");
                EXPECT_NE(mips, calls.end());
                // The frame end presents, once.
                EXPECT_EQ(f.Presents(), 1u);
                // Both sides are positions in the call journal, so the first mip generation has to
                // come before the first present.
                EXPECT_LT(mips - calls.begin(), std::find(calls.begin(), calls.end(), "Present") - calls.begin());
                EXPECT_FALSE(gui.lock.dbg_IsLocked());
            }
            data.m_guiRenderer = nullptr;
            EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
        },
        VrBackEnd::FakeVr);
}

// The zones of the window thread's capture, in the order they open.
struct ZoneJournal {
    // Event takes the lock, so it may be called from more than one thread. The test reads the list
    // without it, after the capture has ended.
    std::mutex lock;
    std::vector<std::string> zones;
    // The capture calls three outputs. The order of the zones can be told from the events alone,
    // so this one and the next do nothing.
    static void Begin(void*, int) {}
    static void End(void*) {}
    // Keeps the opening event of a zone and passes over the other phases, so a zone counts once
    // and stands where it opened. Events without a name are skipped. The user pointer is the
    // journal that the test set in ProfilerOutput.
    static void Event(void* user, int, int, const char* name, double, int phase) {
        if (phase != kProfilePhaseBegin || !name) return;
        auto* self = static_cast<ZoneJournal*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->zones.push_back(name);
    }
};

// The markup record's overlay-only flag reaches view 0 alone: it clears in
// place of its scene and still runs the post chain.
TEST(RenderDataFrameOnSystems, TheMarkupsOverlayOnlyFlagReachesTheFirstViewOnly) {
    WithFrameSystems([](Scope& scratch, FrameOnSystems& f) {
        RenderData data;
        Warm(scratch, f, data, 2);
        // The two frames differ in the flag alone, so the first serves as the measure for the
        // second.
        GameFrameData normal;
        const std::vector<std::string> scene = f.Render(scratch, data, 2, normal);
        GameFrameData overlay;
        overlay.markup.value.overlayOnly = true;
        const std::vector<std::string> cleared = f.Render(scratch, data, 2, overlay);
        // An "Opaque" pass shows up just where a view is cleared in place of its scene: none in
        // the normal frame, one in the frame with the flag, although that has two views as well.
        EXPECT_EQ(CountOf(scene, "Opaque"), 0u) << Joined(scene);
        EXPECT_EQ(CountOf(cleared, "Opaque"), 1u) << Joined(cleared);
        // Each of these passes must occur exactly once less than in the normal frame, which is the
        // share of view 0. Were the flag to reach view 1 too, more would be missing.
        for (const char* sceneOnly : {"Depth", "SkyFog", "TranslucentMotion"})
            EXPECT_EQ(CountOf(cleared, sceneOnly) + 1, CountOf(scene, sceneOnly)) << sceneOnly << ": " << Joined(cleared);
        // The post chain runs for the cleared view as well, so this count does not change.
        EXPECT_EQ(CountOf(cleared, "Tonemap"), CountOf(scene, "Tonemap")) << Joined(cleared);
    });
}

TEST(RenderDataFrameOnSystems, AFullFrameOpensItsZonesInOrder) {
    WithFrameSystems([](Scope& scratch, FrameOnSystems& f) {
        test::ExpectAssertions asserts;
        gx::GpuDevice& gpu = *f.m_systems.m_gpuDevice;
        // The ring, the menus, the GUI, a HUD and a car are all supplied so that the steps whose
        // zones are listed below have something to work on.
        PrimitiveRingBuffer ring;
        ring.Initialize(scratch, gpu);
        MenuRenderer menu(&ring);
        RenderData data;
        data.m_primitives = &ring;
        data.m_menuRenderer = &menu;
        ScreenGui gui(f.m_systems);
        data.m_guiRenderer = &gui.renderer;
        test::OneHud trailing(VehicleHud::TRAILING);
        f.m_ui.m_vehicleHud[0] = &trailing.huds;
        test::OneCar car;
        f.m_vehicle = 0;
        // Warmed before the capture begins, so the zones of the first frame's baking are not in
        // the journal.
        Warm(scratch, f, data, 1);

        // Declared outside the profiler's block: the outputs point at it while the capture runs,
        // and it is read after that block has ended.
        ZoneJournal journal;
        {
            test::ProfilerSetup profiler;
            ProfilerOutput::begin = &ZoneJournal::Begin;
            ProfilerOutput::end = &ZoneJournal::End;
            ProfilerOutput::event = &ZoneJournal::Event;
            ProfilerOutput::user = &journal;
            GameFrameData frame;
            frame.physicsTask.value.vehicleVisual = &car.vehicles;
            gui.Export(frame);
            ASSERT_TRUE(ProfileBegin());
            f.Render(scratch, data, 1, frame);
            ProfileEnd(scratch);
        }
        // The zones must occur in this order, but others may open between them.
        const char* const order[] = {"Gui",
                                     "PrimitiveRingBuffer_BeginFrame",
                                     "UpdateNodes",
                                     "VehicleUpdateScene",
                                     "GameVehicleSystem",
                                     "RenderData_UpdateScene",
                                     "nodeMovements",
                                     "HUD",
                                     "PrimitiveRingBuffer_EndFrame",
                                     "PerCamera",
                                     "RenderPipe",
                                     "UI",
                                     "Present"};
        // The search for a zone starts one past the previous match; a match at index 4 makes the
        // next search start at 5. A zone that opened too early is not accepted. A missing one
        // leaves the position as it is, so the remaining zones are still checked against the last
        // good match.
        size_t at = 0;
        for (const char* zone : order) {
            const auto found = std::find(journal.zones.begin() + at, journal.zones.end(), zone);
            EXPECT_NE(found, journal.zones.end()) << zone << " after " << at << ": " << Joined(journal.zones);
            if (found != journal.zones.end()) at = size_t(found - journal.zones.begin()) + 1;
        }
        // The present is the frame's last zone but its own submissions.
        EXPECT_EQ(CountOf(journal.zones, "Present"), 1u);
        EXPECT_EQ(CountOf(journal.zones, "Gui"), 1u);
        // There is no headset in these systems, so the frame must not begin one.
        EXPECT_EQ(CountOf(journal.zones, "hmd_BeginFrame"), 0u);
        data.m_guiRenderer = nullptr;
        ring.DisposeGraphics(gpu);
        f.m_ui = GameSceneUi();
        EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
    });
}

// The blend time of the mirrors' turn: the frame delta times 100 for the
// first ten updates after a reset, 1 after, 0.1 once a tutorial activity has
// run for more than 5 s; read back from how far the mirror moved.
TEST(RenderDataFrameOnSystems, TheMirrorsBlendFasterAfterAResetAndSlowerLateInALesson) {
    struct Case {
        const char* what;
        u32 counter;
        bool recentre = false, resetCut = false, mirrorsOff = false, lesson = false, running = true;
        double clock = 0.0;
        float mirrorTest = 0.0f;
        // The factor that multiplies the frame delta to give the blend time; it is worked out
        // again below from the movement of the mirror.
        float factor;  // 0: no update
        u32 counterAfter;
        // Without a car the frame gets no vehicle record at all.
        bool car = true;
    };
    // A count of 9 is still below ten and gives 100, while 10 gives 1. A reset from 50 goes to 0
    // and the update then makes it 1. With the mirrors off the reset still happens but no update
    // follows, so it stays 0. Without a vehicle not even the reset takes place and 50 remains, in
    // spite of the recentre request.
    const Case cases[] = {
        {"the first update after a reset", 0, false, false, false, false, true, 0.0, 0.0f, 100.0f, 1, true},
        {"the tenth update", 9, false, false, false, false, true, 0.0, 0.0f, 100.0f, 10, true},
        {"the eleventh update", 10, false, false, false, false, true, 0.0, 0.0f, 1.0f, 11, true},
        {"a recentre request resets the count", 50, true, false, false, false, true, 0.0, 0.0f, 100.0f, 1, true},
        {"a vehicle reset resets the count", 50, false, true, false, false, true, 0.0, 0.0f, 100.0f, 1, true},
        {"mirrors off", 50, false, false, true, false, true, 0.0, 0.0f, 0.0f, 50, true},
        {"mirrors off still reset", 50, true, false, true, false, true, 0.0, 0.0f, 0.0f, 0, true},
        {"a lesson's activity past 5 s", 50, false, false, false, true, true, 6.0, 0.0f, 0.1f, 51, true},
        {"a lesson's activity at 2 s", 50, false, false, false, true, true, 2.0, 0.0f, 1.0f, 51, true},
        {"a lesson's activity just begun", 50, false, false, false, true, true, 0.0005, 0.0f, 0.0f, 50, true},
        {"a lesson testing the mirrors", 50, false, false, false, true, true, 2.0, 0.8f, 0.0f, 50, true},
        {"a lesson whose activity is not running", 50, false, false, false, true, false, 2.0, 0.0f, 0.0f, 50, true},
        {"a recentre overrides the lesson", 50, true, false, false, true, false, 6.0, 0.8f, 100.0f, 1, true},
        // No vehicle record: nothing to place the mirrors in.
        {"no vehicle", 50, true, false, false, false, true, 0.0, 0.0f, 0.0f, 50, false},
    };
    WithFrameSystems([&](Scope& scratch, FrameOnSystems& f) {
        test::ExpectAssertions asserts;
        const u32 counterBefore = GetMirrorUpdateCounter();
        const TVec4<float> p0{0.5f, 1.0f, 0.2f, 1.0f};
        VehicleMirrors mirrors;
        VehicleMirror& mirror = mirrors.m_mirrors[0];
        mirror.flags = VehicleMirror::HasCalibration;
        mirror.calibration = Mat4Identity();
        // Row 3 is the position. With the identity as the car's transform, the calibrated place is
        // also where the mirror ends up, so the distance can be measured from p0.
        mirror.calibration.rows[3] = p0;
        RenderData data;
        data.m_playerVehicleMirrors = &mirrors;
        test::OneCar vehicle;
        VehicleData& car = vehicle.car;
        car.bodyTransform = Mat4Identity();
        Warm(scratch, f, data, 1);

        test::ScriptedActivity activity;
        TutorialActivity* activities[1] = {&activity};
        test::LessonScope lesson;
        TutorialModule module(lesson.Get(), ArrayView<TutorialActivity* const>(activities, 1), "Lesson", nullptr,
                              nullptr);
        // Selects the one activity as the current one, whose running state and clock the lesson
        // cases vary.
        module.m_current = 0;
        const Ptr<LessonModuleHooks> modules[1] = {&module};
        constexpr float kOffset = 10.0f;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Count, position and flags are set afresh for every case, so no case depends on the
            // one before it.
            SetMirrorUpdateCounter(c.counter);
            // The mirror stands off its place by kOffset along x; the update
            // moves it back by the blended share 1 - 2^(-2 blend).
            mirror.current = mirror.calibration;
            mirror.current.rows[3].x += kOffset;
            car.resetCut = c.resetCut;
            car.mirrorTest = c.mirrorTest;
            activity.running = c.running;
            module.m_clock = c.clock;
            // Without a lesson the frame gets an empty list. The activity and the clock are set in
            // any case, but then have no way to reach the frame.
            f.m_tutorials = c.lesson ? ArrayView<const Ptr<LessonModuleHooks>>(modules, 1)
                                     : ArrayView<const Ptr<LessonModuleHooks>>();
            GameFrameData frame;
            GameVisual& visual = frame.physicsTask.value;
            if (c.car) visual.vehicleVisual = &vehicle.vehicles;
            visual.hmdRecenter = c.recentre;
            visual.mirrorsOff = c.mirrorsOff;
            f.Render(scratch, data, 1, frame);
            EXPECT_EQ(GetMirrorUpdateCounter(), c.counterAfter);
            // The share of the offset that is left: 1 if the mirror did not move, near 0 if it is
            // almost back in place.
            const float keep = (mirror.current.rows[3].x - p0.x) / kOffset;
            if (c.factor == 0.0f) {
                EXPECT_FLOAT_EQ(keep, 1.0f);
            } else {
                // Solves keep = 2^(-2 * factor * delta) for the factor. With a delta of 0.01 s and
                // a factor of 100 the blend time is 1 and a quarter of the offset is left;
                // -log2(0.25) = 2, and 2 / (2 * 0.01) gives 100 again.
                const float factor = -std::log2(keep) / (2.0f * f.m_delta);
                // The tolerance is one percent of the expected factor, so that 0.1 is held as
                // strictly as 100.
                EXPECT_NEAR(factor, c.factor, c.factor * 0.01f);
            }
        }
        // The tutorial list refers to the local module; it is emptied and the global count
        // restored before they go.
        f.m_tutorials = {};
        SetMirrorUpdateCounter(counterBefore);
        EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
    });
}


// The side mirrors 5 m ahead of the one camera: two mirror views after it,
// rendered as views 1 and 2 without jitter (seen as the temporal
// anti-aliasing's resolve, which only a jittered view runs) and without the
// view options (seen as the screen interface's markup, drawn once, after
// view 0).
TEST(RenderDataFrameOnSystems, OneCameraAndTwoMirrorsRenderThreeViewsOnlyTheFirstJittered) {
    WithFrameSystems([](Scope& scratch, FrameOnSystems& f) {
        test::ExpectAssertions asserts;
        gx::GpuDevice& gpu = *f.m_systems.m_gpuDevice;
        GameRenderPipe& pipe = *f.m_systems.m_renderPipe;
        ASSERT_TRUE(pipe.m_smaa && pipe.m_smaa->m_stateShader);
        // Kept so that the settings can be restored at the end; the temporal mode is needed to
        // tell jittered views from the others.
        const SmaaParams saved = pipe.m_smaa->m_config;
        pipe.m_smaa->m_config.enabled = true;
        pipe.m_smaa->m_config.mode = SmaaParams::SmaaT2X;
        gx::Pipeline* const base = &pipe;
        auto* pipelines = scratch.New<gx::PipelineCollection>(scratch, base);
        auto* scene = scratch.New<gx::DrawItemScene>(scratch, gpu, *pipelines);
        test::MirrorLayer layer;
        // The layer needs its id before it is added, and the node ids below are built from it as
        // well.
        layer.m_id = scene->AllocLayer();
        gx::DrawLayer* layers[1] = {&layer};
        scene->AddScenes(1, layers);
        VehicleMirrors mirrors;
        for (u32 i = 0; i < 2; ++i) {
            Mat4 calibration = Mat4Identity();
            // Shrinks the x axis to 0.2. The two mirrors differ in the sign of their x position
            // alone, -0.9 for the first and 0.9 for the second.
            calibration.rows[0] = {0.2f, 0.0f, 0.0f, 0.0f};
            calibration.rows[3] = {i ? 0.9f : -0.9f, 1.0f, 5.0f, 1.0f};
            // The inner id joins the layer with 0 and the outer one adds 1 or 2, so the mirrors
            // get different nodes of the same layer. The same value is the key of the sphere
            // below; with another key the layer would have no bounds for the mirror's node.
            const u32 node = gx::EncodeId(1 + i, gx::EncodeId(0, layer.m_id)).Value();
            mirrors.OnModelNode(VehicleMirrors::kNames[i].calibration, calibration, node);
            // A sphere of radius 0.2 around the mirror's position, given as x, y, z and radius.
            layer.m_spheres[node] = {calibration.rows[3].x, 1.0f, 5.0f, 0.2f};
        }
        test::OneCar car;
        car.car.bodyTransform = Mat4Identity();
        RenderData data;
        data.m_pipelines = pipelines;
        data.m_drawItemScene = scene;
        data.m_playerVehicleMirrors = &mirrors;
        Warm(scratch, f, data, 1);
        // The screen interface: one render in a pass of its own.
        const TextureId output = pipe.Targets().Size() ? pipe.Targets()[0] : TextureId();
        ASSERT_TRUE(output.IsValid());
        gx::RenderPassWriter writer;
        // The pass is created between Begin and End and used after End.
        writer.Begin(gpu, scratch);
        const gx::RenderPass* screenPass = writer.Create("ScreenMarkup", 0, nullptr, output, TextureId());
        writer.End();
        ASSERT_NE(screenPass, nullptr);
        // One slot without an item. The pass has nothing to draw but still appears by name in the
        // list, which is enough to place it in the frame.
        const gx::DrawItem* const noItems[1] = {nullptr};
        MarkupDrawData screenRender{};
        screenRender.items = noItems;
        screenRender.numItems = 1;
        screenRender.target = output;
        screenRender.stage = screenPass;
        MarkupDrawList screen(&gpu);
        // The list, the draw data and the item array are locals of the test and have to live until
        // the frame that draws them is done.
        screen.PushDrawData(&screenRender);
        {
            SCOPED_TRACE("mirrors");
            GameFrameData frame;
            frame.physicsTask.value.vehicleVisual = &car.vehicles;
            frame.markup.value.onScreen = &screen;
            const std::vector<std::string> passes = f.Render(scratch, data, 1, frame);
            // Three views, the camera's and two mirrors', are blended, while a single resolve and
            // a single markup pass belong to the first of them.
            EXPECT_EQ(CountOf(passes, "SmaaBlending"), 3u) << Joined(passes);
            EXPECT_EQ(CountOf(passes, "SmaaResolve"), 1u) << Joined(passes);
            EXPECT_EQ(CountOf(passes, "ScreenMarkup"), 1u) << Joined(passes);
            const auto view0 = std::find(passes.begin(), passes.end(), "SmaaBlending");
            const auto ui = std::find(passes.begin(), passes.end(), "ScreenMarkup");
            EXPECT_LT(view0, ui) << Joined(passes);
            // Searching on from one past the end would be invalid, so a missing first view yields
            // the end here as well.
            const auto view1 = view0 == passes.end() ? view0 : std::find(view0 + 1, passes.end(), "SmaaBlending");
            EXPECT_LT(ui, view1) << Joined(passes);
            EXPECT_EQ(f.Presents(), 1u);
        }
        {
            SCOPED_TRACE("mirrors off");
            GameFrameData frame;
            frame.physicsTask.value.vehicleVisual = &car.vehicles;
            // The car and its calibrated mirrors are still there; the flag alone brings the frame
            // back to one view.
            frame.physicsTask.value.mirrorsOff = true;
            const std::vector<std::string> passes = f.Render(scratch, data, 1, frame);
            EXPECT_EQ(CountOf(passes, "SmaaBlending"), 1u) << Joined(passes);
            EXPECT_EQ(CountOf(passes, "SmaaResolve"), 1u) << Joined(passes);
        }
        // The layer is a local, so the scene has to let go of it first.
        scene->RemoveScenes(1, layers);
        pipe.m_smaa->m_config = saved;
        EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
    });
}

// Queues the keys 3, 1, 2 (of no item) into camera 0's lists of the stages
// it is given, and notes each list with its stage's sort flag.
class OutOfOrderLayer final : public gx::DrawLayer {
public:
    // The list pointer leads into the queues of the frame that collected it and is no longer valid
    // once that frame has returned.
    struct Queued {
        u32 sortMode;
        rde::vector<gx::DrawItemKey>* list;
    };
    void CacheDrawItems(gx::GpuDevice&, const gx::PipelineStages&, gx::StageMask) override {}
    // Forgets the lists of the previous collection first, since they belong to an earlier frame.
    // It returns the number of keys queued, three for each stage that has a list; with four stages
    // that is at most 12.
    u32 Collect(gx::SceneQueues& queues, const gx::BoundsVisibility&, const gx::PipelineStages& stages, gx::StageMask,
                void*) override {
        m_queued.clear();
        if (!queues.numCameras) return 0;
        u32 n = 0;
        for (gx::StageIndex s : m_stages) {
            rde::vector<gx::DrawItemKey>* list = queues.cameras[0].Queue(s);
            // A stage may have no list for this camera, or lie past the stage table that its sort
            // flag is read from; both are passed over.
            if (!list || s >= stages.stages.size()) continue;
            // The order 3, 1, 2 is neither ascending nor descending, so a list left alone can be
            // told from one sorted either way.
            for (u64 key : {3u, 1u, 2u}) list->push_back({key, nullptr});
            m_queued.push_back({stages.stages[s].sortMode, list});
            n += 3;
        }
        return n;
    }
    gx::BoundsCollection Bounds() override { return {}; }
    u32 Id() const override { return m_id; }

    u32 m_id = 0;
    std::vector<gx::StageIndex> m_stages;
    std::vector<Queued> m_queued;
};

// The lists the views are rendered from, read as the frame presents (they
// live in the frame's scope until it returns): the opaque stages are flagged
// for sorting, the LDR ones keep the order they were collected in.
TEST(RenderDataFrameOnSystems, OnlyTheStagesFlaggedForSortingAreSorted) {
    WithFrameSystems([](Scope& scratch, FrameOnSystems& f) {
        test::ExpectAssertions asserts;
        gx::GpuDevice& gpu = *f.m_systems.m_gpuDevice;
        GameRenderPipe& pipe = *f.m_systems.m_renderPipe;
        gx::Pipeline* const base = &pipe;
        auto* pipelines = scratch.New<gx::PipelineCollection>(scratch, base);
        auto* scene = scratch.New<gx::DrawItemScene>(scratch, gpu, *pipelines);
        OutOfOrderLayer layer;
        layer.m_id = scene->AllocLayer();
        // Two stages that should be sorted and two that should keep their order, so both outcomes
        // are covered in one frame.
        layer.m_stages = {pipe.m_opaqueStage, pipe.m_opaqueMotionStage, pipe.m_ldrStage, pipe.m_ldrOnHdrStage};
        gx::DrawLayer* layers[1] = {&layer};
        scene->AddScenes(1, layers);
        RenderData data;
        data.m_pipelines = pipelines;
        data.m_drawItemScene = scene;
        Warm(scratch, f, data, 1);

        // Holds copies of the keys, because the lists themselves end with the frame.
        struct Seen {
            u32 sortMode;
            std::vector<u64> keys;
        };
        std::vector<Seen> seen;
        auto hook = std::make_shared<CallHook>();
        hook->probe = [&] {
            // The lists are read at the first present only; a second reading would add each of
            // them again.
            hook->on = false;
            for (const OutOfOrderLayer::Queued& q : layer.m_queued) {
                Seen s{q.sortMode, {}};
                for (const gx::DrawItemKey& k : *q.list) s.keys.push_back(k.key);
                seen.push_back(s);
            }
        };
        // Armed once the journals are cleared, so it is this frame's present that is caught. By
        // then the views have been rendered and any sorting is done.
        f.m_onJournalsCleared = [&] { ArmEach("Present", hook); };
        GameFrameData frame;
        f.Render(scratch, data, 1, frame);
        f.m_onJournalsCleared = nullptr;
        // The probe lowers the flag itself when it runs. This covers a frame without a present,
        // where the hook would stay armed with references to locals.
        hook->on = false;
        EXPECT_EQ(f.Presents(), 1u);

        u32 sorted = 0, kept = 0;
        for (const Seen& s : seen) {
            SCOPED_TRACE(testing::Message() << "sort flag " << s.sortMode);
            const std::vector<u64> expected = s.sortMode ? std::vector<u64>{1, 2, 3} : std::vector<u64>{3, 1, 2};
            EXPECT_EQ(s.keys, expected);
            ++(s.sortMode ? sorted : kept);
        }
        // With nothing recorded the loop above would pass without checking a thing, so both kinds
        // must have occurred.
        EXPECT_GT(sorted, 0u);
        EXPECT_GT(kept, 0u);
        scene->RemoveScenes(1, layers);
        EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
    });
}

// Per-player lookups past their tables find nothing and skip their steps.
TEST(RenderDataFrameOnSystems, IndicesPastThePerPlayerTablesSkipTheirSteps) {
    struct Case {
        const char* what;
        std::vector<PlayerVisual::Viewport> viewports;
        u32 hudSteps;  // each viewport's HUD looks at view i: only viewport 0 has one
    };
    // In the first case viewports 1 and 2 look for views 1 and 2, which one camera does not
    // provide, so viewport 0 makes the single step. Vehicle 5 has no record and gives no step.
    // Camera 7 does not exist, but the HUD goes by the viewport's own index, so viewport 0 still
    // makes its step. In the last case, six viewports again leave just that one.
    const Case cases[] = {
        // N viewpoints and cockpit masks have room for N views only.
        {"three viewports sharing the one camera", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1},
        {"a vehicle past the records", {{0, 0, 5}}, 0},
        {"a camera past the views", {{0, 7, 0}}, 1},
        {"more viewports than HUD slots", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}, 1},
    };
    WithFrameSystems([&](Scope& scratch, FrameOnSystems& f) {
        test::ExpectAssertions asserts;
        RenderData data;
        Warm(scratch, f, data, 1);
        // The one camera sits in the car, as a cockpit view.
        f.m_shapeView = [](CameraData& c, u32) {
            c.inside = true;
            c.viewMode = 0;
        };
        test::OneCar car;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            test::OneHud cockpit(VehicleHud::COCKPIT_VR);
            // The same HUD goes into every slot, so a step made for any viewport adds to one count
            // and a wrong lookup shows up as a number that is too high.
            for (u32 i = 0; i < GameSceneUi::kMaxLocalPlayers; ++i) f.m_ui.m_vehicleHud[i] = &cockpit.huds;
            f.m_viewports = c.viewports;
            GameFrameData frame;
            frame.physicsTask.value.vehicleVisual = &car.vehicles;
            f.Render(scratch, data, 1, frame);
            EXPECT_EQ(cockpit.hud.m_sceneUpdates.count, c.hudSteps);
            EXPECT_EQ(f.Presents(), 1u);
        }
        f.m_ui = GameSceneUi();
        f.m_viewports.clear();
        // The view hook, the viewports and the UI record are all reset, the last because it still
        // points at the HUD of the final case.
        f.m_shapeView = nullptr;
        EXPECT_EQ(asserts.Count(), 0) << (asserts.Count() ? asserts.Expressions()[0] : "");
    });
}

}  // namespace
}  // namespace tavik
