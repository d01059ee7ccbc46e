#pragma once
// The two kinds of lesson step: an instructions screen shown until the player
// confirms it, and a driving exercise whose objective tracks run in parallel
// and decide pass or failure, with repeats, retries and a results screen.
#include <functional>

#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/typeinfo.h"
#include "tavik/lua/lua.h"
#include "tavik/rde/basic_string.h"
#include "tutorial/lesson.h"

namespace tavik {

class LuaState;

// The re-centre request of the headset: 2 asks the next render for one.
extern Atomic g_headsetRecentreRequest;

class InstructionalActivity final : public TutorialActivity, NonCopyable {
public:
    // The two numbers are the script's and unused.
    InstructionalActivity(Scope& scope, u32 id, ObjectiveUiOverlay* overlay, u32 unused0, u32 unused1,
                          bool restartPoint);

    bool IsRestartPoint() override { return m_restartPoint; }
    void Start(bool restart, GameplayData& gameplay, GameSystems* systems, const FrameTimeSample& time) override;
    void HideUi() override;
    void Abort(GameplayData&) override {}
    void End() override {}
    void Dismiss() override { m_dismissed = true; }
    s32 PollCompletion(Scope& scope, GameplayData& gameplay, GameSystems* systems, const FrameTimeSample& time,
                       const VehicleUserInput& input, const TutorialCallbacks& hooks) override;
    void BeginObjectives(Scope&, GameplayData&, GameSystems*, const FrameTimeSample&, const UserInputs*,
                         const VehicleUserInput&, const TutorialCallbacks&) override {}
    void Update(Scope&, TutorialModule&, GameplayData&, GameSystems*, const FrameTimeSample&,
                const VehicleUserInput&, const TutorialCallbacks&) override {}
    bool UpdateUi(const LessonUiPass& pass) override;
    u32 GetId() override { return m_id; }
    void DrawDebug(bool, DebugDrawContext*, ImGuiWindow&, float) override {}
    void SaveProgress(rde::vector<unsigned>&) override {}
    void LoadProgress(const rde::vector<unsigned>&) override {}
    bool IsRunning() override { return false; }

    ObjectiveUiOverlay* m_overlay;
    double m_startTime = 0.0;  // 0: not measured yet
    u32 m_id;
    bool m_brakeHeld = false;
    bool m_restartPoint;
    bool m_dismissed = false;
};

// The objectives of one parallel track of an exercise. The track owns its
// block of pointers, not the objectives (their scope or box does): a copy has
// a block of its own under the same tag, holding the same objectives.
struct ObjectiveTrack {
    ObjectiveTrack() = default;
    explicit ObjectiveTrack(ArrayView<TutorialObjective* const> list, MemoryTag tag = MemoryTag());
    // A script's list, which lives only during the call.
    explicit ObjectiveTrack(const ArrayData<TutorialObjective*>& list) : ObjectiveTrack(list.View(), list.Tag()) {}
    ObjectiveTrack(const ObjectiveTrack& rhs);
    ObjectiveTrack& operator=(const ObjectiveTrack& rhs);
    ObjectiveTrack(ObjectiveTrack&&) noexcept = default;
    ObjectiveTrack& operator=(ObjectiveTrack&&) noexcept = default;

    u32 Count() const { return objectives.Length(); }
    bool Finished() const { return done && !keepChecking; }

    ArrayData<TutorialObjective*> objectives;
    bool done = false;
    bool entered = false;       // the current objective's Enter has run
    bool keepChecking = false;  // done by TransientPass: its last objective is still checked
    u32 current = 0;
};

class SimulationActivity final : public TutorialActivity, NonCopyable {
public:
    enum State : s32 { Running = 0, Passed = 1, Failed = 2 };

    // A Lua function of the script kept by reference; empty when none.
    struct Callback {
        LuaState* lua = nullptr;
        LuaFunctionReference* function = nullptr;
        explicit operator bool() const { return lua && function && !function->Empty(); }
    };

    SimulationActivity() = default;
    // A script's activity: Init with the Lua state that runs the slots. The
    // lists live only during the call.
    SimulationActivity(Scope& scope, u32 id, const char* name, LuaStackSlot start, LuaStackSlot end, LuaStackSlot input,
                       u32 repeats, u32 attempts, const ArrayData<ObjectiveTrack>& tracks,
                       const ArrayData<TutorialHud*>& huds, ObjectiveUiOverlay* overlay, bool failureCountsAsPass);
    // The functions are taken from the Lua stack slots (an empty slot: no
    // callback) and kept in scope; the activity keeps its own copies of the
    // tracks and HUD elements.
    void Init(Scope& scope, u32 id, const char* name, LuaState* lua, const LuaStackSlot& start,
              const LuaStackSlot& end, const LuaStackSlot& input, s32 repeats, s32 attempts,
              ArrayView<const ObjectiveTrack> tracks, ArrayView<TutorialHud* const> huds,
              ObjectiveUiOverlay* overlay, bool failureCountsAsPass);
    // Replaces the developer-draw callback unless function is empty.
    void OnDeveloperDraw(Scope& scope, const LuaStackSlot& function);
    // Its script entry (tutorial_lua_methods.cpp); native code queues the method itself.
    static int LuaOnDeveloperDraw(lua_State* L);

    bool IsRestartPoint() override { return false; }
    void Start(bool restart, GameplayData& gameplay, GameSystems* systems, const FrameTimeSample& time) override;
    void HideUi() override;
    void Abort(GameplayData& gameplay) override;
    void End() override;
    void Dismiss() override;
    s32 PollCompletion(Scope& scope, GameplayData& gameplay, GameSystems* systems, const FrameTimeSample& time,
                       const VehicleUserInput& input, const TutorialCallbacks& hooks) override;
    void BeginObjectives(Scope& scope, GameplayData& gameplay, GameSystems* systems, const FrameTimeSample& time,
                         const UserInputs* inputs, const VehicleUserInput& input,
                         const TutorialCallbacks& hooks) override;
    void Update(Scope& scope, TutorialModule& module, GameplayData& gameplay, GameSystems* systems,
                const FrameTimeSample& time, const VehicleUserInput& input, const TutorialCallbacks& hooks) override;
    bool UpdateUi(const LessonUiPass& pass) override;
    u32 GetId() override { return m_id; }
    void DrawDebug(bool framed, DebugDrawContext* draw, ImGuiWindow& window, float value) override;
    void SaveProgress(rde::vector<unsigned>& out) override;
    void LoadProgress(const rde::vector<unsigned>& in) override;
    bool IsRunning() override { return m_state == Running; }

    s32 m_state = Running;
    ArrayData<ObjectiveTrack> m_tracks;
    ObjectiveUiOverlay* m_overlay = nullptr;
    TutorialObjective* m_failedObjective = nullptr;
    bool m_brakeHeld = false;
    bool m_confirmRequested = false;
    bool m_failureCountsAsPass = false;
    s32 m_repeats = 1;
    s32 m_attempts = 0;
    s32 m_repeatsLeft = 0;
    s32 m_attemptsLeft = 0;
    double m_startTime = 0.0;
    double m_endTime = 0.0;
    u32 m_id = 0;
    rde::string m_name;
    Callback m_onStart, m_onEnd, m_onInput, m_onDeveloperDraw;
    ArrayData<TutorialHud*> m_huds;
    ObjectiveContext m_context;
    bool m_firstUiFrame = false;

private:
    void Finish(const TutorialModule& module, const FrameTimeSample& time);
};

}  // namespace tavik

tqTYPE_NAME(tavik::UserInputs, "struct tavik::UserInputs");
tqTYPE_NAME(tavik::ImGuiWindow, "class tavik::ImGuiWindow");

tqTYPE_NAME(tavik::InstructionalActivity, "class tavik::InstructionalActivity");
tqBASE_TYPE_LIST(tavik::InstructionalActivity, tavik::TutorialActivity);
tqTYPE_NAME(tavik::SimulationActivity, "class tavik::SimulationActivity");
tqBASE_TYPE_LIST(tavik::SimulationActivity, tavik::TutorialActivity);
tqTYPE_NAME(tavik::ObjectiveTrack, "struct tavik::ObjectiveTrack");

// The argument-list texts are the scripts' own spelling of the types.
tqREFLECT_NAMED(tavik::ObjectiveTrack, tqNAMED_CONSTRUCTOR("Init", ArrayData<TutorialObjective*>), bind::LuaExposed());
tqREFLECT_NAMED(tavik::InstructionalActivity,
                (::tavik::bind::ConstructorItem<Self, Scope&, u32, ObjectiveUiOverlay*, u32, u32, bool>{
                    "Scope&, uint, ObjectiveUiOverlay*, uint, uint, bool"}),
                bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::SimulationActivity,
                (::tavik::bind::ConstructorItem<Self, Scope&, u32, const char*, LuaStackSlot, LuaStackSlot,
                                                LuaStackSlot, u32, u32, ArrayData<ObjectiveTrack>,
                                                ArrayData<TutorialHud*>, ObjectiveUiOverlay*, bool>{
                    "Scope&, uint, const char*, LuaFunctionTemporary, LuaFunctionTemporary, LuaFunctionTemporary, "
                    "uint, uint, ArrayData<ObjectiveTrack>, ArrayData<TutorialHud*>, ObjectiveUiOverlay*, bool"}),
                tqMETHOD_LUA(OnDeveloperDraw, &Self::LuaOnDeveloperDraw), bind::NotConstructible(), bind::LuaExposed());
