// The frame post-update and the GUI export: the countdown and race start,
// force feedback, what a re-predicted frame leaves out, the locks handed to
// the frame's record, and the GUI contexts fitted to their viewports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/gameplay/frame_hook_fixture.h"
#include "app/net/net_peers.h"
#include "gameplay/area_of_effect_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/gameplay_backup.h"
#include "gameplay/sector_cells_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "hud/hud_manager.h"
#include "net/game_client.h"
#include "records/camera_data.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/ui/gui_context.h"
#include "thread/support.h"
#include "tutorial/tutorial_module.h"

namespace tavik::test {
namespace {

class PostUpdateTest : public FrameHookTest {};

TEST_F(PostUpdateTest, ACountdownFromTwoAndAHalfSecondsPlaysThreeTwoOneThenTheStart) {
    AddPlayers(0);
    HudManager hud(1);
    hud.m_pinEntry[0].visible = true;
    Data().m_hudManager = &hud;
    Data().m_state = GameSceneState::Gameplay;
    m_race->m_raceStartTime = 12.5;
    struct Step {
        double time;
        const char* events;  // sent by this frame
    };
    const Step steps[] = {
        {10.0, "countdown"}, {10.4, ""}, {10.5, "countdown"}, {11.2, ""},
        {11.5, "countdown"}, {12.4, ""}, {12.5, "racestarted"}, {13.0, ""},
    };
    for (const Step& s : steps) {
        ClearEvents();
        Scope frame(m_scope, "frame");
        GameVisual visual;
        Frame(frame, visual, s.time);
        EXPECT_EQ(Events(), s.events) << s.time;
        GameFrameData::ReleaseFrameViews(visual);
    }
    EXPECT_TRUE(m_race->m_raceStarted);
    EXPECT_TRUE(hud.m_raceHudsShown);
    EXPECT_TRUE(hud.m_pinEntry[0].visible);  // a PIN still to enter stays
    Data().m_hudManager = nullptr;
}

// A network client's view of the start: the server's states correct its
// own start time, and states from before the start, taken while its clock
// is past it, rewind the race (the start flag clear again; the frames run
// again are re-predicted). The countdown, the start and the music each
// play once, as on the server.
TEST_F(PostUpdateTest, CorrectionsAcrossTheStartPlayEachCueOnce) {
    AddPlayers(0);
    m_vehicles->m_gameplay = &Data();  // the restore's row check reads the tables' sizes here
    GameClient* client = m_scope.New<GameClient>(m_scope, LoopbackNetConfig(), 0.0);
    m_players->m_networked = true;
    m_players->m_client = &client;
    ASSERT_NE(m_players->LocalClientId(), 0u);
    HudManager hud(1);
    Data().m_hudManager = &hud;
    Data().m_state = GameSceneState::Gameplay;
    std::vector<u64> words(GameplayBackup::kWords);
    GameplayBackup before{words.data()};
    std::vector<u8> scratchBlock(4u << 20);
    StackAlloc scratchAlloc(scratchBlock.data(), scratchBlock.size());
    Scope scratch(scratchAlloc, "scratch");
    auto frame = [&](double time, bool repredict) {
        Scope f(m_scope, "frame");
        GameVisual visual;
        Frame(f, visual, time, repredict);
        GameFrameData::ReleaseFrameViews(visual);
    };
    for (int step = 0; step <= 40; ++step) {
        const double time = 10.0 + 0.1 * step;
        // The client's own start first, then the server's, then the client's again.
        m_race->m_raceStartTime = step < 5 ? 12.6 : step % 7 == 3 ? 12.55 : 12.5;
        if (step == 20) {
            ASSERT_TRUE(WriteGameplayBackup(before, scratch, Inputs(m_numUsers), Data(), 12.0));
        }
        if (step > 26 && step % 3 == 0) {
            // A state from 12.0 s taken: the race is put back there and run again.
            ASSERT_TRUE(ReadGameplayBackup(before, scratch, Inputs(m_numUsers), Data(), nullptr));
            EXPECT_FALSE(m_race->m_raceStarted);
            for (double t = 12.1; t < time - 0.05; t += 0.1) frame(t, true);
        }
        frame(time, false);
    }
    EXPECT_TRUE(m_race->m_raceStarted);
    EXPECT_EQ(Events(), "countdown countdown countdown racestarted");
    const std::string music = m_recorder.Music();
    EXPECT_TRUE(music == "Gameplay" || music == "MainTitle") << music;  // one piece, picked at random
    Data().m_hudManager = nullptr;
}

// A slow client whose clock jumped past the start takes the server's state
// from after it: its own frames never ran the moment the race started, yet
// the start plays, once, with its HUDs.
TEST_F(PostUpdateTest, AStartFirstSeenInTheServersStatePlaysOnce) {
    AddPlayers(0);
    HudManager hud(1);
    Data().m_hudManager = &hud;
    Data().m_state = GameSceneState::Gameplay;
    m_race->m_raceStartTime = 12.5;
    for (double t : {11.0, 11.5, 13.0, 13.1}) {
        // The server's state, its race started, restored before this frame.
        if (t == 13.0) m_race->m_raceStarted = true;
        Scope frame(m_scope, "frame");
        GameVisual visual;
        Frame(frame, visual, t);
        GameFrameData::ReleaseFrameViews(visual);
    }
    EXPECT_EQ(Events(), "countdown countdown racestarted");
    EXPECT_TRUE(hud.m_raceHudsShown);
    Data().m_hudManager = nullptr;
}

TEST_F(PostUpdateTest, NoCountdownOrStartInTheMainMenuOrWhileRePredicting) {
    struct Case {
        const char* name;
        GameRules rules;
        bool repredict;
    };
    for (const Case& c : {Case{"main menu", GameRules::MainMenu, false},
                          Case{"re-predicted", GameRules::FreeForAll, true}}) {
        SCOPED_TRACE(c.name);
        Data().m_raceRules.winCondition = c.rules;
        Data().m_state = GameSceneState::Gameplay;
        m_race->m_raceStarted = false;
        m_race->m_raceStartTime = 2.0;
        for (double t : {0.5, 1.5, 2.5}) {
            Scope frame(m_scope, "frame");
            GameVisual visual;
            Frame(frame, visual, t, c.repredict);
            GameFrameData::ReleaseFrameViews(visual);
        }
        EXPECT_EQ(Events(), "");
        EXPECT_FALSE(m_race->m_raceStarted);
    }
}

TEST_F(PostUpdateTest, ForceFeedbackGoesToTheLocalDriversSlotAndNeverPastTheFeedback) {
    AddPlayers(0);
    StartedRace();
    Vehicle(VehicleOf(0)).m_forceFeedback.power = 0.75f;
    struct Case {
        s32 inputIndex;
        bool written;
    };
    for (const Case c : {Case{0, true}, Case{-1, false}, Case{s32(ControllerFeedback::kEntries), false}}) {
        m_players->GetPlayer(0)->inputIndex = c.inputIndex;
        m_feedback = ControllerFeedback();
        Scope frame(m_scope, "frame");
        GameVisual visual;
        // The viewport export reports a driver without an input.
        ExpectAssertions expect;
        Frame(frame, visual, 1.0);
        EXPECT_EQ(m_feedback.effects[0].tuning.power == 0.75f, c.written) << c.inputIndex;
        GameFrameData::ReleaseFrameViews(visual);
    }
}

TEST_F(PostUpdateTest, ARePredictedFrameExportsNothingButHandsOverTheCellsLock) {
    AddPlayers(0);
    StartedRace();
    for (bool repredict : {true, false}) {
        SCOPED_TRACE(repredict);
        Scope frame(m_scope, "frame");
        GameVisual visual;
        PreUpdate(frame, visual, 1.0, 1.0f / 60.0f, repredict);
        ASSERT_TRUE(m_tables->sectorCells.CellsLock().dbg_IsLocked());
        PostUpdate(frame, visual, 1.0, repredict);
        EXPECT_TRUE(visual.sectorCellEnergies.IsLocked());
        EXPECT_EQ(visual.sectorData == nullptr, repredict);
        EXPECT_EQ(visual.energies.Size(), repredict ? 0u : m_capacity);
        EXPECT_EQ(visual.raceStarted, !repredict);
        GameFrameData::ReleaseFrameViews(visual);
        EXPECT_FALSE(m_tables->sectorCells.CellsLock().dbg_IsLocked());
    }
}

// Re-prediction runs the frame hooks several times with one record: every
// lock the hooks take must be free once that record is gone.
TEST_F(PostUpdateTest, SeveralRoundsWithOneRecordLeaveEveryLockFreeWhenItDies) {
    Watchdog watchdog;
    AddPlayers(0);
    StartedRace();
    TutorialModule module(m_scope, ArrayView<TutorialActivity* const>(), "Lesson", nullptr, nullptr);
    Ptr<LessonModuleHooks> modules[1] = {&module};
    Data().m_tutorialModules = ArrayView<Ptr<LessonModuleHooks>>(modules, 1);
    AreaOfEffectSystem areas(m_scope, 4);
    Data().m_areaOfEffectSystem = &areas;
    GuiContext context(nullptr);
    Ptr<GuiContext> contexts[1] = {&context};
    Data().m_guiContexts = ArrayView<Ptr<GuiContext>>(contexts, 1);
    const Futex* locks[] = {&Data().m_moduleLock, &m_tables->sectorCells.CellsLock(), &areas.RenderLock(),
                            &Data().m_guiLock};

    for (u32 frameIndex = 0; frameIndex < 2; ++frameIndex) {
        Scope frame(m_scope, "frame");
        {
            GameVisual visual;
            // A painting of an earlier round left its lock with the record.
            areas.RenderLock().Lock();
            visual.areaOfEffect = LockedView<AreaOfEffectVisual*>(nullptr, areas.RenderLock());
            for (u32 round = 0; round < 2; ++round) {
                PreUpdate(frame, visual, 1.0, 1.0f / 60.0f, true);
                PostUpdate(frame, visual, 1.0, true);
            }
            PreUpdate(frame, visual, 1.0);
            PostUpdate(frame, visual, 1.0);
            // The context the HUD's pass would draw into.
            const u32 begun = Data().BeginGuiFrames(GameplayData::GuiScreen{1280, 720}, visual);
            context.MarkDrawn();
            Data().ExportGuiTargets(begun, visual);
            EXPECT_TRUE(visual.tutorialModules.IsLocked());
            EXPECT_TRUE(visual.sectorCellEnergies.IsLocked());
            EXPECT_TRUE(visual.gui.IsLocked());
            EXPECT_FALSE(visual.areaOfEffect.IsLocked());  // nothing repainted
            GameFrameData::ReleaseFrameViews(visual);
        }
        for (const Futex* l : locks) EXPECT_FALSE(l->dbg_IsLocked()) << frameIndex;
    }
    Data().m_areaOfEffectSystem = nullptr;
}

TEST_F(PostUpdateTest, AScriptWithoutGetAofxRunsFramesWithoutAReport) {
    m_services.lua = m_recorder.lua.get();  // its script defines no "GetAofx"
    // Every search of the globals for it is counted: the frames make none.
    ASSERT_TRUE(LuaDoString(*m_services.lua,
                            "aofxLookups = 0; setmetatable(_G, {__index = function(t, k) if k == 'GetAofx' then "
                            "rawset(t, 'aofxLookups', rawget(t, 'aofxLookups') + 1) end end})",
                            "count"));
    for (int i = 0; i < 3; ++i) {
        Scope frame(m_scope, "frame");
        GameVisual visual;
        Frame(frame, visual, 1.0 + i / 60.0);
        EXPECT_EQ(visual.aofx, nullptr);
        GameFrameData::ReleaseFrameViews(visual);
    }
    lua_getglobal(m_services.lua->L, "aofxLookups");
    EXPECT_EQ(lua_tointeger(m_services.lua->L, -1), 0);
    lua_pop(m_services.lua->L, 1);
    ASSERT_TRUE(LuaDoString(*m_services.lua, "setmetatable(_G, nil)", "count"));
}

class GuiExportTest : public FrameHookTest {
protected:
    // n contexts, and n cameras with viewports of w x h side by side.
    void Contexts(u32 n, u32 cameras, u16 w = 640, u16 h = 720) {
        m_contexts.clear();
        m_ptrs.clear();
        for (u32 i = 0; i < n; ++i) m_contexts.push_back(std::make_unique<GuiContext>(nullptr));
        for (auto& c : m_contexts) m_ptrs.push_back(c.get());
        Data().m_guiContexts = ArrayView<Ptr<GuiContext>>(m_ptrs.data(), n);
        m_cameras.assign(cameras, CameraData());
        for (u32 i = 0; i < cameras; ++i) {
            m_cameras[i].hasViewport = true;
            m_cameras[i].viewport = gx::RenderPassViewport{u16(i * w), w, 0, h, 0.0f, 0.0f};
        }
    }
    // The frame's targets as camera indices; drawn: which contexts the HUD draws into.
    std::vector<s32> Export(std::vector<bool> drawn, GameplayData::GuiScreen screen = {1280, 720}) {
        GameVisual visual;
        visual.cameraData = ArrayView<CameraData>(m_cameras.data(), u32(m_cameras.size()));
        // What the HUD's pass would draw between the two halves.
        const u32 begun = Data().BeginGuiFrames(screen, visual);
        for (u32 i = 0; i < m_contexts.size() && i < drawn.size(); ++i)
            if (drawn[i]) m_contexts[i]->MarkDrawn();
        Data().ExportGuiTargets(begun, visual);
        std::vector<s32> out;
        for (const GuiScreenTarget& t : visual.gui.Get().targets) out.push_back(t.camera);
        return out;
    }

    std::vector<std::unique_ptr<GuiContext>> m_contexts;
    std::vector<Ptr<GuiContext>> m_ptrs;
    std::vector<CameraData> m_cameras;
};

TEST_F(GuiExportTest, ViewportContextsFollowTheirCamerasAndTheSplitScreensLastIsFullScreen) {
    Contexts(1, 1);
    EXPECT_EQ(Export({true}), std::vector<s32>{0});
    Contexts(3, 2);
    EXPECT_EQ(Export({true, true, true}), (std::vector<s32>{0, 1, -1}));
    EXPECT_EQ(m_contexts[1]->m_x, 640);
    EXPECT_EQ(m_contexts[2]->m_w, 1280);  // the whole back buffer
    // A context that drew nothing is no target.
    EXPECT_EQ(Export({true, false, true}), (std::vector<s32>{0, -1}));
    // Nothing drawn: the lock comes free at once.
    EXPECT_TRUE(Export({false, false, false}).empty());
    EXPECT_FALSE(Data().m_guiLock.dbg_IsLocked());
}

TEST_F(GuiExportTest, TheVirtualWidthKeepsTheAspectAtAHeightOf1080) {
    struct Case {
        u32 w, h;
        float virtualWidth;
    };
    for (const Case c : {Case{1280, 1024, 1350.0f}, Case{1920, 1080, 1920.0f}, Case{1280, 720, 1920.0f}}) {
        Contexts(1, 0);
        Export({true}, GameplayData::GuiScreen{c.w, c.h});
        EXPECT_EQ(m_contexts[0]->m_virtualWidth, c.virtualWidth) << c.w << "x" << c.h;
        EXPECT_EQ(m_contexts[0]->m_virtualHeight, 1080.0f);
    }
}

TEST_F(GuiExportTest, ABackBufferOfHeightZeroSkipsTheContext) {
    Contexts(1, 0);
    EXPECT_TRUE(Export({true}, GameplayData::GuiScreen{1280, 0}).empty());
    EXPECT_EQ(m_contexts[0]->m_inputFrame, 0u);
    EXPECT_FALSE(Data().m_guiLock.dbg_IsLocked());
}

}  // namespace
}  // namespace tavik::test
