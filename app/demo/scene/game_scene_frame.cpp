// The scene's frame: the tasks every worker runs once per frame and the
// physics task's own steps.
#include <lua.hpp>

#include "gameplay/controller_task.h"
#include "online/leaderboards.h"
#include "scene/sim_paused_window.h"
#include "gameplay/gameplay_data.h"
#include "loop/game_loop.h"
#include "menu/hub_menu.h"
#include "config/game_systems.h"
#include "scene/game_scene.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/lua/lua_call.h"
#include "tavik/phys/physx_scene.h"
#include "tavik/rendering/streaming_model_pool.h"

namespace tavik {

constinit Atomic g_unwatchedDrawInterval{1};

void SetUnwatchedDrawInterval(s32 every, bool onDisplay) {
    if (every <= 1) return;
    if (onDisplay) {
        g_unwatchedDrawInterval = 1;
        tqLogInfo("GameScene", "drawevery %d ignored: a display shows this run, so every frame is drawn", every);
        return;
    }
    g_unwatchedDrawInterval = every;
    tqLogInfo("GameScene", "No display shows this run: it draws one frame in %d", every);
}

namespace {

// False for the frames an unwatched run leaves undrawn.
bool DrawsFrame(u32 frameIndex) {
    const int every = int(g_unwatchedDrawInterval);
    return every <= 1 || frameIndex % u32(every) == 0;
}

constexpr float kHdrUiNitsScale = 0.0125f;

// The developer GUI renderer as a reference userdata; nil without one.
void CallSceneGlobalHooks(LuaState& lua, GameSystems& systems, bool devTools) {
    lua_State* L = lua.L;
    const int top = lua_gettop(L);
    lua_getglobal(L, "SetImGuiState");
    if (lua_isfunction(L, -1)) {
        if (systems.m_imgui)
            lua_pushlightuserdata(L, systems.m_imgui.Get());
        else
            lua_pushnil(L);
        lua_pushboolean(L, devTools ? 1 : 0);
        if (LuaProtectedCall(lua, 2, 0) != 0) tqLogError("Lua", "Lua: %s\n", lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
    }
    lua_settop(L, top);
    lua_getglobal(L, "update");
    if (lua_isfunction(L, -1) && LuaProtectedCall(lua, 0, 0) != 0)
        tqLogError("Lua", "Lua: %s\n", lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
    lua_settop(L, top);
}

}  // namespace

float GameScene::ReadHdrUiFactor(LuaState* lua) {
    if (!lua || !lua->L) return 0.0f;
    lua_State* L = lua->L;
    const int top = lua_gettop(L);
    lua_getglobal(L, "uidata");
    const bool callable = lua_istable(L, -1) && (lua_getfield(L, -1, "HdrUiNits"), lua_isfunction(L, -1));
    if (!callable) {
        lua_settop(L, top);
        return 0.0f;
    }
    lua_pop(L, 1);
    LuaTableReference uidata;
    uidata.Acquire(L, LuaStackSlot{L, lua_gettop(L), 0});
    lua_settop(L, top);
    const float nits = LuaPCallFloat<0>(*lua, LuaTableKey(&uidata, "HdrUiNits"));
    uidata.Release(L);
    return nits * kHdrUiNitsScale;
}

bool GameScene::IsQuitRequested(GameSystems& systems, const UserInputs& inputs) const {
    // The player confirmed quitting in the hub.
    if (m_ui.m_hubMenu && m_ui.m_hubMenu->m_quitRequest) return true;
    // "Quit" in the paused simulator's popup.
    if (m_simPausedWindow && m_simPausedWindow->QuitRequested()) return true;
    // The window's close counts as the user inputs' quit.
    if (inputs.quitRequested || int(systems.m_windowMessages.Quit()) != 0) return true;
    return int(systems.m_quit) != 0;
}

ArrayView<LeaderboardScore> GameScene::ExportLeaderboard(Scope& frameScope, const LeaderboardsUpload* boards) {
    if (!boards) return {};
    const LeaderboardsDownload& d = boards->download;
    if (d.state != LeaderboardsDownload::kFinished || d.finished != d.requested || !d.entries || !d.numEntries)
        return {};
    LeaderboardScore* pairs = frameScope.Alloc<LeaderboardScore>(d.numEntries);
    if (!pairs) return {};
    for (u32 i = 0; i < d.numEntries; ++i) {
        pairs[i].name = d.entries[i].nickname.c_str();
        pairs[i].score = float(d.entries[i].score) * 0.001f;
    }
    return ArrayView<LeaderboardScore>(pairs, d.numEntries);
}

void GameScene::Update_SPMD(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                            ControllerTask& control, GameFrameData& frameData, bool devTools) {
    const internal::ThreadId* own = GetCurrentThreadInfo();
    tqAssertMsg(!own || own->mask == t.mask, "thread == GetCurrentThreadInfo()");

    // One full collection a frame, on the Lua thread: the collector never
    // runs inside gameplay code.
    tqTHREAD_BEGIN(Lua, systems.m_luaThread, t)
        if (systems.m_lua && systems.m_lua->L) {
            tqPROFILE_ZONE("LuaGC");
            lua_State* L = systems.m_lua->L;
            lua_gc(L, LUA_GCRESTART, 0);
            lua_gc(L, LUA_GCCOLLECT, 0);
            lua_gc(L, LUA_GCSTOP, 0);
        }
    tqTHREAD_END

    tqTASK_BEGIN(Physics, frameData.physicsTask.Task(), t)
        Update(scratch, systems, t, time, control, frameData, devTools, false);
        tqAssertMsg(internal::IsTaskSectionDone(frameData.allowSceneSwitch.Task()),
                    "frameData.allowSceneSwitch.IsDone()");
    tqTASK_END

    if (StreamingModelPool* pool = m_renderData.m_streamingModelPool)
        pool->SPMD_Update(t, systems.m_gpuDevice.Get());

    tqTASK_BEGIN(, frameData.quitRequest.Task(), t)
        const UserInputs& inputs = control.m_inputs.Read();
        if (IsQuitRequested(systems, inputs)) frameData.quitRequest.Write() = 1;
    tqTASK_END

    const bool drawn = DrawsFrame(time.frameIndex);
    tqTASK_BEGIN(HUD, frameData.markup.Task(), t)
        if (drawn) {
            Markup(scratch, systems, time, control, frameData);
        } else {
            // An empty markup, once the frame's inputs and visual are there.
            frameData.markup.Write();
            (void)control.m_inputs.Read();
            (void)frameData.physicsTask.Read();
        }
    tqTASK_END

    tqTHREAD_BEGIN(Audio, systems.m_luaThread, t)
        frameData.physicsTask.AssertTaskDone();
        Audio(systems, time, frameData);
    tqTHREAD_END

    // Everything this worker does before rendering is done.
    tqTASK_BEGIN(, frameData.everythingButRender, t)
    tqTASK_END

    tqTHREAD_BEGIN(Render, systems.m_windowThread, t)
        ArrayView<const Ptr<LessonModuleHooks>> tutorials;
        if (m_gameplay) {
            const ArrayView<Ptr<LessonModuleHooks>>& modules = m_gameplay->m_tutorialModules;
            tutorials = ArrayView<const Ptr<LessonModuleHooks>>(modules.Begin(), modules.Size());
        }
        m_renderData.m_upgrades = m_gameplay ? m_gameplay->m_upgradesSystem : nullptr;
        if (drawn)
            m_renderData.Render(scratch, systems, t, time, frameData, m_ui, tutorials, Rules());
        else
            m_renderData.SkipFrame(frameData, systems.m_gpuDevice.Get());
    tqTHREAD_END

    // The scene being left shuts down before the one being entered loads.
    const UserInputs& inputs = control.m_inputs.Read();
    if (const SceneTransitionData* transition = frameData.sceneTransition.Get()) {
        if (transition->prevScene && !transition->done)
            transition->prevScene->ShutdownScene_SPMD(systems, t, time.frameIndex);
        if (transition->nextScene && !transition->ready)
            transition->nextScene->UpdateLoading_SPMD(scratch, systems, t, inputs);
    }
}

void GameScene::Update(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                       ControllerTask& control, GameFrameData& frameData, bool devTools, bool hostPause) {
    // a. Script hooks and the HDR UI factor.
    if (systems.m_lua && systems.m_lua->L) {
        CallSceneGlobalHooks(*systems.m_lua, systems, devTools);
        SetHdrUiFactor(ReadHdrUiFactor(systems.m_lua.Get()));
    }
    // b.
    const SceneTransitionData* transition = frameData.sceneTransition.Get();
    const bool transitionPending = transition && transition->nextScene;
    // c.
    GameVisual& visual = frameData.physicsTask.Write();
    visual.transitionPending = transitionPending;
    // d.
    {
        tqPROFILE_ZONE("Task_Leaderboards");
        visual.leaderboard = ExportLeaderboard(frameScope, systems.m_leaderboards.Get());
    }
    // e. In the frame scope: the record is too large for a worker's stack.
    ControllerFeedback& feedback = *frameScope.New<ControllerFeedback>();
    // f. The physics step: the fixed steps with the scene's callbacks.
    DrawDeveloperWindows(systems, t, time, frameScope);
    Physics(frameScope, systems, t, time, control, visual, feedback, hostPause, transitionPending);
    // g. The feedback and this frame's inputs to the next frame's input task.
    tqTASKLIST_BEGIN(, control.m_controlFeedback.Task(), t)
        tqPROFILE_ZONE("Task_ControllerFeedback");
        ControllerFeedback& slot = control.m_controlFeedback.Write();
        slot.~ControllerFeedback();
        new (&slot) ControllerFeedback(feedback);
        if (m_userInputs) slot.inputs = frameScope.New<UserInputs>(frameScope, *m_userInputs);
    tqTASKLIST_END
    // h. The fade-out and the switch decisions.
    UpdateSceneSwitch(systems, t, time, control.m_inputs.Read(), frameData, visual);
}

}  // namespace tavik
