// The scene's cameras: the split-screen layout and how viewports claim and
// slide into it, the game situation of a viewport, the camera toggle and
// look-behind inputs, camera cuts in the pose pool, pauses, spectators, the
// finish view, and the records of odd screens and fades.
#include <gtest/gtest.h>

#include <cmath>

#include "app/camera/camera_fixture.h"
#include "camera/camera_system.h"
#include "config/game_scene_config.h"
#include "gameplay/controller_task.h"
#include "scene/gameframedata.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "gameplay/reset_system.h"
#include "hud/pause_menu_model.h"
#include "records/camera_data.h"

namespace tavik::test {
namespace {

using Rect = CameraSystem::Rect;

// The arguments run x, width, y, height, not x, y, width, height, so each expectation reads as a
// horizontal span followed by a vertical one.
void ExpectRect(const Rect& r, float x, float w, float y, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.height, h);
}

// One NaN or infinity in any row fails the whole matrix.
bool FiniteMatrix(const Mat4& m) {
    for (const TVec4<float>& row : m.rows)
        if (!FiniteVec(row)) return false;
    return true;
}

TEST(CameraLayout, RectanglesAt1920x1080) {
    Rect r[4];
    ASSERT_EQ(CameraLayoutRects(1, 1920, 1080, r), 1u);
    ExpectRect(r[0], 0, 1920, 0, 1080);

    // Two pixels stay free between the halves: the left one ends at 959, the right one starts at
    // 961, and 961 + 959 = 1920 reaches the screen edge.
    ASSERT_EQ(CameraLayoutRects(2, 1920, 1080, r), 2u);
    ExpectRect(r[0], 0, 959, 0, 1080);
    ExpectRect(r[1], 961, 959, 0, 1080);

    // The gap between the rows is wider than the one between the columns: 557 - 523 = 34 pixels,
    // and 557 + 523 = 1080. The third viewport takes the full width instead of leaving a quarter
    // empty.
    ASSERT_EQ(CameraLayoutRects(3, 1920, 1080, r), 3u);
    ExpectRect(r[0], 0, 959, 0, 523);
    ExpectRect(r[1], 961, 959, 0, 523);
    ExpectRect(r[2], 0, 1920, 557, 523);

    ASSERT_EQ(CameraLayoutRects(4, 1920, 1080, r), 4u);
    ExpectRect(r[2], 0, 959, 557, 523);
    ExpectRect(r[3], 961, 959, 557, 523);
}

TEST(CameraLayout, ClaimsTheHomeQuadrantAndSlidesFromTheNearestEdge) {
    Rect layout[4];
    CameraLayoutRects(4, 1920, 1080, layout);
    bool claimed[4] = {};
    for (u32 i = 0; i < 4; ++i) {
        // The function only returns an index. Marking it as claimed is the caller's job, and
        // without that the next camera could be given the same rectangle.
        const s32 pick = ClaimCameraRect(i, ArrayView<const Rect>(layout, 4), ArrayView<const bool>(claimed, 4), 1920, 1080);
        EXPECT_EQ(pick, s32(i));
        claimed[i] = true;
    }
    // With every rectangle claimed the answer is -1, which a caller must check before using it as
    // an index.
    EXPECT_EQ(ClaimCameraRect(0, ArrayView<const Rect>(layout, 4), ArrayView<const bool>(claimed, 4), 1920, 1080), -1);
    // Camera 3's quadrant is taken by the wide bottom viewport of three.
    CameraLayoutRects(3, 1920, 1080, layout);
    // Despite its name, this array marks the two upper rectangles as claimed and leaves only the
    // wide bottom one free.
    bool none[3] = {true, true, false};
    EXPECT_EQ(ClaimCameraRect(3, ArrayView<const Rect>(layout, 3), ArrayView<const bool>(none, 3), 1920, 1080), 2);

    // A wide rectangle slides from the top or bottom edge, a tall one from the side.
    ExpectRect(CameraEdgeStrip({0, 1920, 557, 523}, 1920, 1080), 0, 1920, 1080, 0);
    // The strip keeps the rectangle's extent along the edge and has zero size across it. For the
    // right half that is x = 1920 with width 0 over the full height, so the viewport grows inwards
    // from the edge.
    ExpectRect(CameraEdgeStrip({961, 959, 0, 1080}, 1920, 1080), 1920, 0, 0, 1080);
    ExpectRect(CameraEdgeStrip({0, 959, 0, 1080}, 1920, 1080), 0, 0, 0, 1080);
}

TEST(CameraLayout, FullScreenProjectionIsTheReversedPerspective) {
    for (float fov : {0.5f, 1.2f, 2.0f})
        for (float aspect : {1.0f, 16.0f / 9.0f}) {
            const Mat4 a = CameraFullScreenProjection(fov, aspect);
            // The far distance is passed where the near one belongs and the other way round, which
            // is what reverses the depth range.
            const Mat4 b = Mat4PerspectiveFov(fov, aspect, 50000.0f, 0.1f);
            for (u32 r = 0; r < 4; ++r) {
                // The tolerance is relative to the expected entry, with a tiny absolute part so
                // that entries of zero can still match.
                EXPECT_NEAR(a[r].x, b[r].x, 1e-5f * std::fabs(b[r].x) + 1e-9f);
                EXPECT_NEAR(a[r].y, b[r].y, 1e-5f * std::fabs(b[r].y) + 1e-9f);
                EXPECT_NEAR(a[r].z, b[r].z, 1e-5f * std::fabs(b[r].z) + 1e-9f);
                EXPECT_NEAR(a[r].w, b[r].w, 1e-6f);
            }
        }
}

TEST(CameraSituation, FactsDecideTheSituation) {
    const auto make = [](auto change) {
        // The unchanged facts are the countdown case: a race in the gameplay phase, starting at 10
        // with the clock at 8.5. Every other row changes only what it needs, so its result shows
        // which fact takes precedence, for example that finished wins over raceStarted.
        CameraSituationFacts f;
        f.hasRace = true;
        f.phase = GameSceneState::Gameplay;
        f.startTime = 10.0;
        f.now = 8.5;
        change(f);
        return f;
    };
    const struct {
        const char* what;
        CameraSituationFacts facts;
        s32 state;
    } cases[] = {
        {"hub", make([](auto& f) { f.noRace = true; }), 0},
        {"hub vehicle ready", make([](auto& f) { f.noRace = f.hubVehicleReady = true; }), 1},
        {"hub vehicle streaming", make([](auto& f) { f.noRace = f.hubVehicleReady = f.vehicleStreaming = true; }), 0},
        {"finished", make([](auto& f) { f.finished = f.raceStarted = true; }), 7},
        {"no race, HUD panel", make([](auto& f) { f.hasRace = false, f.hudPanelOpen = true; }), 2},
        {"no race", make([](auto& f) { f.hasRace = false; }), 3},
        {"racing", make([](auto& f) { f.raceStarted = true; }), 5},
        {"held in air", make([](auto& f) { f.raceStarted = f.heldInAir = true; }), 6},
        {"waiting", make([](auto& f) { f.phase = GameSceneState::Waiting; }), 3},
        {"no start time", make([](auto& f) { f.startTime = 0.0; }), 3},
        {"countdown", make([](auto&) {}), 4},
    };
    for (const auto& c : cases) {
        // Starting from -1 proves that the countdown is written in every state: 10 - 8.5 = 1.5
        // while counting down and 0 otherwise.
        float countdown = -1.0f;
        EXPECT_EQ(DecideCameraSituation(c.facts, countdown), c.state) << c.what;
        EXPECT_FLOAT_EQ(countdown, c.state == 4 ? 1.5f : 0.0f) << c.what;
    }
}

TEST(CameraToggle, CyclesThroughThePlayersModes) {
    // The cycle is 0, 1, 2, 3, 9 and back to 0. Modes outside it, such as 8 and 12, return to 0,
    // so a toggle always leads into the cycle.
    const s32 cases[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 9}, {9, 0}, {8, 0}, {12, 0}};
    for (const auto& c : cases) EXPECT_EQ(NextCameraToggleMode(c[0]), c[1]) << c[0];
}

class CameraSystems : public ::testing::Test {
protected:
    // A reset id may point into a ResetSystem that was local to the test body and is gone by now,
    // so every vehicle drops its id while the vehicle system still exists. The pointer is null if
    // the test never reached Build.
    void TearDown() override {
        if (m_vehicles)
            for (u32 i = 0; i < m_vehicles->Capacity(); ++i)
                if (GameVehicle* v = m_vehicles->Find(GameVehicleId::FromIndex(i))) v->m_reset = ResetComponentId();
    }

    // drivers local drivers, then spectators, on one machine.
    void Build(u32 drivers, u32 spectators = 0, u32 capacity = CameraSystem::kMaxCameras) {
        // Drivers come first in the player list and spectators after them, so camera indices below
        // the driver count belong to drivers. Only drivers count as racers.
        GameSceneConfig cfg;
        cfg.clients[0].numPlayers = drivers + spectators;
        for (u32 p = 0; p < drivers + spectators; ++p) cfg.clients[0].players[p] = {s32(p), p >= drivers};
        cfg.raceRules.numRacers = drivers;
        Scope& s = m_scope.Get();
        m_vehicles = s.New<GameVehicleSystem>(s, 8, nullptr, nullptr, false);
        m_players = s.New<PlayerSystem>(s, m_data, cfg, m_noClient, *m_vehicles);
        for (u32 i = 0; i < m_vehicles->Capacity(); ++i)
            if (GameVehicle* v = m_vehicles->Find(GameVehicleId::FromIndex(i))) {
                // Poses are set by hand because no physics runs here. The vehicles stand 10 units
                // apart along x, so each has its own position.
                v->m_physicsResult.valid = true;
                v->m_physicsResult.transform = Mat4Translation(TVec3<float>{10.0f * float(i), 0.0f, 0.0f});
            }
        // The camera system takes the vehicles and players built above, so it has to be created
        // last. The systems these tests do without are passed as null.
        m_system = s.New<CameraSystem>(s, capacity, nullptr, m_vehicles, m_players, nullptr, nullptr);
        // The replay mixer's shots need a length; the rest of the tuning stays zero.
        m_system->m_config->replaymixer_orbitMinShotDuration = 4.0f;
        m_system->m_config->replaymixer_orbitMaxShotDuration = 6.0f;
        m_args.race = nullptr;
        m_frame.backBufferWidth = 1920;
        m_frame.backBufferHeight = 1080;
        m_frame.phase = GameSceneState::Gameplay;
    }
    // One simulation step. The clock advances first, the pool's dirty marks are cleared before the
    // cameras write their new poses, and the interpolation comes last so that it sees those poses.
    void Tick(float dt = 1.0f / 60.0f) {
        m_time.time += dt;
        m_time.dt = dt;
        m_system->m_transforms.ClearDirty(m_time.time);
        m_system->OnPostTick(m_args, m_time, m_vehicles, m_data);
        m_system->m_transforms.Interpolate(0.0);
    }
    // One rendered frame. Each call replaces the frame scope, which releases whatever the previous
    // frame allocated from it, so a test that compares frames has to copy the values it wants to
    // keep.
    void Frame(float dt = 1.0f / 60.0f) {
        FrameTimeSample t;
        t.dt = dt;
        m_frameScope = std::make_unique<HeapScope>(4u << 20);
        m_system->OnPostUpdate(m_frameScope->Get(), m_visual, t, m_frame);
    }
    Camera& Cam(u32 i) { return *m_system->m_cameras[i]; }
    // The pool holds two step buffers. m_current names one of them, and 1 - m_current is the
    // other.
    const Mat4& Slot(u32 buffer, u32 slot) { return m_system->m_transforms.m_transforms[buffer][slot]; }

    // Declared before the frame scope and so destroyed after it. The raw system pointers below
    // point into this scope and do not own anything.
    HeapScope m_scope{16u << 20};
    std::unique_ptr<HeapScope> m_frameScope;
    GameplayData m_data;
    GameClient* m_noClient = nullptr;
    GameVehicleSystem* m_vehicles = nullptr;
    PlayerSystem* m_players = nullptr;
    CameraSystem* m_system = nullptr;
    CameraTickArgs m_args;
    CameraFrameArgs m_frame;
    FrameTimeSample m_time;
    GameVisual m_visual;
};

TEST_F(CameraSystems, OneCameraPerLocalViewportFollowingItsVehicle) {
    Build(2, 1);
    ASSERT_EQ(m_system->m_numCameras, 3u);
    EXPECT_EQ(Cam(0).m_target, m_players->GetVehicle(0));
    EXPECT_EQ(Cam(1).m_target, m_players->GetVehicle(1));
    // A spectator starts without a vehicle and gets one from the first tick on.
    EXPECT_FALSE(Cam(2).m_target.IsValid());
    EXPECT_EQ(m_system->m_transformSlots[2], 2);
    EXPECT_EQ(m_system->m_transformSlots[3], -1);
    // The presence is -1 until a frame has been laid out, which keeps it apart from the 0 to 1
    // range of a slide.
    EXPECT_EQ(m_system->m_presence[0], -1.0f);
}

TEST_F(CameraSystems, ViewportsPastTheSlotsGetNoCamera) {
    // This has to exist before Build, since the assertion it looks for is raised while the camera
    // system is being constructed. The camera count is then cut to the capacity, and later ticks
    // and frames must cope with a player who has no camera.
    ExpectAssertions expect;
    Build(3, 0, 2);
    EXPECT_TRUE(expect.Saw("capacity >= numLocalViewports"));
    EXPECT_EQ(m_system->m_numCameras, 2u);
    Tick();
    Frame();
    EXPECT_EQ(m_visual.cameraData.Size(), 2u);
}

TEST_F(CameraSystems, ToggleAndLookBehindFollowTheDriversInputs) {
    Build(2);
    UserInputs inputs(2);
    inputs.users[1].vehicle.toggleCamera.presses = 1;
    inputs.users[0].vehicle.reverseCam.presses = 1;
    // Camera 1 starts from the orbit mode, so the press has to move it on to the cockpit, while
    // camera 0 shows that another user's press does not reach it.
    Cam(1).m_mode = Camera::Mode_Orbit;
    m_system->OnPreUpdate(inputs, m_visual, nullptr, nullptr);
    EXPECT_EQ(Cam(0).m_mode, Camera::Mode_ThirdPerson);
    EXPECT_EQ(Cam(1).m_mode, Camera::Mode_Cockpit);
    EXPECT_TRUE(m_system->m_lookBehind[0]);
    EXPECT_FALSE(m_system->m_lookBehind[1]);

    // The developer toggle comes from player row 0's controller.
    inputs.users[0].dev.dbgCamToggle.presses = 1;
    inputs.users[0].vehicle.hmdReset.presses = 1;
    // The earlier presses are still set, so this call handles them a second time. Only the flags
    // of the new presses are checked afterwards.
    m_system->OnPreUpdate(inputs, m_visual, nullptr, nullptr);
    EXPECT_TRUE(m_system->m_cameraToggle);
    EXPECT_TRUE(m_visual.freeCamera);
    EXPECT_TRUE(m_visual.hmdRecenter);
}

TEST_F(CameraSystems, CameraCutSnapsThePoolSlot) {
    Build(1);
    m_args.menuScene = false;
    m_time.time = 0.0;
    // Half a second of ticks lets the camera settle, so the jump that follows is the only large
    // movement between the two buffers.
    for (int i = 0; i < 30; ++i) Tick();
    GameVehicle& car = *m_vehicles->Find(m_players->GetVehicle(0));
    car.m_physicsResult.transform = Mat4Translation(TVec3<float>{0.0f, 0.0f, 50.0f});
    // Without a cut the two step buffers differ across the jump.
    Tick();
    const u32 cur = u32(m_system->m_transforms.m_current);
    EXPECT_NE(Slot(cur, 0)[3].z, Slot(1 - cur, 0)[3].z);

    ResetSystem resets(m_scope.Get(), 4);
    car.m_reset = resets.Allocate();
    // The cut is read through the vehicle's reset id, so the id, the flag and the pointer in the
    // tick arguments must all be set before the tick.
    resets.Find(car.m_reset.Get())->cameraCut = true;
    m_args.resets = &resets;
    car.m_physicsResult.transform = Mat4Translation(TVec3<float>{0.0f, 0.0f, 100.0f});
    Tick();
    // Both buffers must hold the same pose after a cut. Otherwise frames interpolated between them
    // would sweep the camera across the jump.
    for (u32 r = 0; r < 4; ++r) ExpectNearVec(Slot(0, 0)[r], Slot(1, 0)[r]);
    // The reset system ends with this test body, so neither the vehicle nor the arguments may keep
    // referring to it.
    car.m_reset = ResetComponentId();
    m_args.resets = nullptr;
}

TEST_F(CameraSystems, OnePlayerGetsTheWholeScreen) {
    Build(1);
    Tick();
    Frame();
    ASSERT_EQ(m_visual.cameraData.Size(), 1u);
    const CameraData& d = m_visual.cameraData[0];
    // A lone camera sets no viewport of its own and takes its aspect from the whole back buffer.
    EXPECT_FALSE(d.hasViewport);
    EXPECT_FLOAT_EQ(d.aspect, 1920.0f / 1080.0f);
    EXPECT_EQ(d.player, 0);
    EXPECT_EQ(d.nearZ, 0.1f);
    EXPECT_EQ(d.farZ, 50000.0f);
    ASSERT_EQ(m_visual.frustums.Size(), 1u);
}

TEST_F(CameraSystems, TwoPlayersSplitTheScreenWithAGap) {
    Build(2);
    Tick();
    // A slide closes 1 - 2^(-4 dt) of the remaining distance per frame, so 400 frames of 1/60 s
    // leave about 2^-26.7 of it, far less than a pixel. The tolerance of one pixel below leaves
    // room for rounding.
    for (int i = 0; i < 400; ++i) Frame();
    ASSERT_EQ(m_visual.cameraData.Size(), 2u);
    const gx::RenderPassViewport& left = m_visual.cameraData[0].viewport;
    const gx::RenderPassViewport& right = m_visual.cameraData[1].viewport;
    EXPECT_TRUE(m_visual.cameraData[0].hasViewport);
    EXPECT_EQ(left.x, 0);
    EXPECT_NEAR(left.width, 959, 1);
    EXPECT_NEAR(right.x, 961, 1);
    EXPECT_EQ(left.height, 1080);
    EXPECT_NEAR(m_visual.cameraData[1].aspect, 959.0f / 1080.0f, 0.01f);
}

TEST_F(CameraSystems, TheOneCameraOverrideSetsItsProjectionAndFollowsOnce) {
    Build(2);
    Tick();
    for (int i = 0; i < 400; ++i) Frame();
    ASSERT_TRUE(m_visual.cameraData[1].hasViewport);

    // Full screen for camera 1 alone; camera 0 keeps its half.
    m_system->m_override.camera = 1;
    m_system->m_override.projection = 0;
    m_system->m_override.vehicle = m_players->GetVehicle(0);
    Frame();
    ASSERT_EQ(m_visual.cameraData.Size(), 2u);
    EXPECT_TRUE(m_visual.cameraData[0].hasViewport);
    EXPECT_FALSE(m_visual.cameraData[1].hasViewport);
    // This is the depth term of the reversed projection: -0.1 / (50000 - 0.1), with the near and
    // far distances that the records carry.
    EXPECT_FLOAT_EQ(m_visual.cameraData[1].projection[0][2].z, -0.0000020000041f);
    EXPECT_FLOAT_EQ(m_visual.cameraData[1].aspect, 1920.0f / 1080.0f);
    // The vehicle is sent once, then cleared.
    EXPECT_EQ(Cam(1).m_target, m_players->GetVehicle(0));
    EXPECT_FALSE(m_system->m_override.vehicle.IsValid());

    // A kind outside the layouts leaves the default record.
    m_system->m_override.projection = 7;
    Frame();
    // Comparing with a freshly made record avoids repeating its defaults here. Camera 0 shows that
    // the unknown kind affects only the overridden camera.
    EXPECT_EQ(m_visual.cameraData[1].nearZ, CameraData().nearZ);
    EXPECT_EQ(m_visual.cameraData[1].aspect, CameraData().aspect);
    EXPECT_EQ(m_visual.cameraData[0].nearZ, 0.1f);
}

TEST_F(CameraSystems, AJoiningPlayerSlidesInFromTheEdge) {
    Build(2);
    // The player has to be absent for one frame first, so that the return counts as joining and
    // starts a slide.
    m_players->GetPlayer(1)->active = false;
    Tick();
    Frame();
    ExpectRect(m_system->m_rects[1], 0, 0, 0, 0);
    m_players->GetPlayer(1)->active = true;
    const float dt = 0.1f;
    Frame(dt);
    const float k = 1.0f - std::exp2(-4.0f * dt);
    // From the right edge strip towards the right half.
    ExpectRect(m_system->m_rects[1], 1920 + (961 - 1920) * k, 959 * k, 0, 1080);
    EXPECT_GT(m_system->m_presence[1], 0.0f);
    EXPECT_LT(m_system->m_presence[1], 1.0f);
}

TEST_F(CameraSystems, PausedFramesKeepTheLastRecordsUnlessTheFreeCameraIsOn) {
    Build(1);
    Tick();
    Frame();
    const Mat4 before = m_visual.cameraData[0].world;
    m_vehicles->Find(m_players->GetVehicle(0))->m_physicsResult.transform =
        Mat4Translation(TVec3<float>{0.0f, 0.0f, 300.0f});
    // The ticks go on and carry the camera towards the moved car, so an unchanged record shows
    // that the paused frame did not pick up the new pose.
    for (int i = 0; i < 20; ++i) Tick();
    m_frame.paused = true;
    Frame();
    for (u32 r = 0; r < 4; ++r) ExpectNearVec(m_visual.cameraData[0].world[r], before[r]);

    // The free camera has to keep working during a pause, so its pose and its 45 degree view
    // replace the held record.
    m_system->m_cameraToggle = true;
    m_system->m_cameraPosition = {1.0f, 2.0f, 3.0f};
    Frame();
    ExpectNearVec(m_visual.cameraData[0].world[3], {1.0f, 2.0f, 3.0f, 1.0f});
    EXPECT_NEAR(m_visual.cameraData[0].fovY, DegToRad(45.0f), 1e-5f);
}

TEST_F(CameraSystems, PauseMenuFirstPageShowsTheIdentityView) {
    Build(2);
    Tick();
    PauseMenuM pause;
    pause.PushMenu(PauseMenuM::Tutorial);
    m_frame.pauseMenu = &pause;
    Frame();
    // Both players are still active, so the single record comes from the menu and not from the
    // player count.
    ASSERT_EQ(m_visual.cameraData.Size(), 1u);  // one camera while the menu is open
    for (u32 r = 0; r < 4; ++r) ExpectNearVec(m_visual.cameraData[0].world[r], Mat4Identity()[r]);
    EXPECT_NEAR(m_visual.cameraData[0].fovY, DegToRad(70.0f), 1e-5f);
}

TEST_F(CameraSystems, SpectatorChangesVehicleOnlyAfterASecondWhileBlack) {
    Build(2, 1);
    Tick();
    Camera& spectator = Cam(2);
    ASSERT_EQ(spectator.m_target, GameVehicleId::FromIndex(0));
    // The spectator's replay shots fade out and in at each cut: over twenty
    // seconds it moves on at such a cut, and only once its second has passed.
    u32 changes = 0;
    // The shots last 4 to 6 seconds by the tuning set in Build, so twenty seconds contain several
    // cuts and at least one change of vehicle has to happen.
    for (int i = 0; i < 60 * 20; ++i) {
        const u32 before = m_system->m_spectatorIndex;
        // Both values are read before the tick because the change restarts the timer: the old
        // value must exceed a second, and the new one is at most a single tick.
        const float timer = m_system->m_spectatorTimer;
        Tick();
        if (m_system->m_spectatorIndex == before) continue;
        ++changes;
        SCOPED_TRACE(i);
        EXPECT_GT(timer, 1.0f);
        // m_blackout works as a brightness factor here, so a value near 0 means black. Below 1/255
        // the picture is less than one step of an 8-bit channel, which hides the switch.
        EXPECT_LT(spectator.m_blackout, 1.0f / 255.0f);
        EXPECT_LE(m_system->m_spectatorTimer, 1.0f / 60.0f) << "the second starts again";
        // The new index reaches the camera's target only with the following tick.
        Tick();
        EXPECT_EQ(spectator.m_target, GameVehicleId::FromIndex(m_system->m_spectatorIndex));
    }
    EXPECT_GE(changes, 1u);
}

TEST_F(CameraSystems, AfterTheFinishOneFullScreenCameraFollowsTheWinner) {
    Build(2);
    CheckpointSystem checkpoints(m_scope.Get(), 4);
    const CheckpointComponentId id = checkpoints.Allocate();
    // The winner is the second player's vehicle, so camera 0 must leave its own target to follow
    // it. Had player 0 won, the test could not tell the two apart.
    checkpoints.Find(id)->vehicle = m_players->GetVehicle(1);
    checkpoints.Find(id)->finishRacePos = 1;
    m_frame.checkpoints = &checkpoints;
    m_frame.raceFinishTime = 12.0;
    Tick();
    Frame();
    ASSERT_EQ(m_visual.cameraData.Size(), 1u);
    EXPECT_EQ(Cam(0).m_target, m_players->GetVehicle(1));
    EXPECT_FALSE(m_visual.cameraData[0].hasViewport);
    EXPECT_FLOAT_EQ(m_visual.cameraData[0].aspect, 1920.0f / 1080.0f);
}

TEST_F(CameraSystems, EmptyBackBufferAndStrayFadesStayFinite) {
    Build(1);
    Tick();
    // Zero by zero would make the aspect 0 / 0. The record uses 1 instead, which keeps NaN out of
    // the projection.
    m_frame.backBufferWidth = m_frame.backBufferHeight = 0;
    // Index 40 lies beyond the eight vehicle slots, and its fade would turn the picture to scale 0
    // and offset 1 if it were applied. Vehicle 0's fade scales the camera's own blackout by 0.5
    // and adds 0.25.
    const VehicleFadeFlash fades[] = {{GameVehicleId::FromIndex(40), 0.0f, 1.0f},
                                      {GameVehicleId::FromIndex(0), 0.5f, 0.25f}};
    m_frame.fadeFlashes = ArrayView<const VehicleFadeFlash>(fades, 2);
    Frame();
    ASSERT_EQ(m_visual.cameraData.Size(), 1u);
    const CameraData& d = m_visual.cameraData[0];
    EXPECT_EQ(d.aspect, 1.0f);
    EXPECT_TRUE(FiniteMatrix(d.projection[0]));
    EXPECT_TRUE(FiniteMatrix(d.view[0]));
    EXPECT_FLOAT_EQ(d.toneScale, 0.5f * Cam(0).m_blackout);
    EXPECT_FLOAT_EQ(d.toneOffset, 0.25f);
}

TEST_F(CameraSystems, TheFirstCameraIsPublishedForTheDeveloperView) {
    Build(2);
    Tick();
    Frame();
    // Get hands back a value that does not follow later frames, so it is fetched again after each
    // one.
    PublishedCamera::Value published = g_publishedCamera.Get();
    EXPECT_EQ(published.fovDegrees, Cam(0).m_fov);
    for (u32 r = 0; r < 4; ++r) ExpectNearVec(published.transform[r], m_visual.cameraData[0].world[r]);

    PauseMenuM pause;
    pause.PushMenu(PauseMenuM::Tutorial);
    m_frame.pauseMenu = &pause;
    // What is published is the view actually shown, so the menu's identity pose and 70 degrees
    // replace camera 0's own.
    Frame();
    published = g_publishedCamera.Get();
    EXPECT_EQ(published.fovDegrees, 70.0f);
    for (u32 r = 0; r < 4; ++r) ExpectNearVec(published.transform[r], Mat4Identity()[r]);

    // The free camera takes the view's drag, and shows at 45 degrees.
    m_frame.pauseMenu = nullptr;
    m_system->m_cameraToggle = true;
    g_freeCameraMouse.Add(3.5f, -2.0f);
    Frame();
    float x, y;
    // Take returns the drag that is still waiting. Zero on both axes shows that the frame has
    // already consumed the 3.5 and -2.
    g_freeCameraMouse.Take(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(g_publishedCamera.Get().fovDegrees, 45.0f);
    // The published camera is global and outlives the fixture, so it is reset to keep this pose
    // from reaching later tests in the same process.
    g_publishedCamera.Set(Mat4(), 0.0f);
}

}  // namespace
}  // namespace tavik::test
