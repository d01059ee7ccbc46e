#pragma once
// What a lesson's module, activities and objectives hand each other: the
// step's time (FrameTimeSample: game time and dt), the input copy (the
// player's VehicleUserInput before the module's overrides), the event hooks
// (TutorialCallbacks: fail, success, countdown) and the markup pass of the
// HUD; the activity and objective interfaces with their result codes.
#include "tavik/core/typeinfo.h"
#include "tavik/core/bind.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class DebugDrawContext;
class GameSystems;
class GameplayData;
class ImGuiWindow;
class MarkupDrawList;
class ObjectiveUiOverlay;
class Scope;
class TutorialModule;
struct AspectFitRect;
struct FrameTime;
struct FrameTimeSample;
struct TutorialCallbacks;
struct UserInputs;
struct VehicleUserInput;

// Second base of the activities and objectives: they live in the script's
// scope and are never copied.
class NonCopyable {
public:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;

protected:
    NonCopyable() = default;
    ~NonCopyable() = default;
};

// The HUD markup pass as the lesson overlays draw into it: its scope, its
// list, the frame, the target and canvas, the force flag and the fitted
// rectangle of the canvas on the target.
struct LessonUiPass {
    Scope* scope = nullptr;
    MarkupDrawList* list = nullptr;
    const FrameTime* time = nullptr;
    u32 target = 0;
    u32 width = 0;
    u32 height = 0;
    bool force = false;
    const AspectFitRect* rect = nullptr;

    LessonUiPass WithForce(bool f) const {
        LessonUiPass p = *this;
        p.force = f;
        return p;
    }
};

// An activity's record shared by its objectives; no objective of the game
// reads it yet, the activity resets it at each start.
struct ObjectiveContext {
    rde::vector<rde::string> names;
    rde::vector<u32> values;
    rde::vector<u32> lists[5];
    s32 index[2] = {-1, -1};
    u32 counters[2] = {};

    void Reset() {
        names.clear();
        values.clear();
        for (rde::vector<u32>& l : lists) l.clear();
        index[0] = index[1] = -1;
        counters[0] = counters[1] = 0;
    }
};

// What PollCompletion answers the module.
enum TutorialCompletion : s32 {
    TutorialCompletion_Running = 0,
    TutorialCompletion_Completed = 1,
    TutorialCompletion_RunAgain = 2,
    TutorialCompletion_Failed = 3,
};

// One step of a lesson; the module holds it by a plain pointer and the
// script's scope owns it.
class TutorialActivity {
public:
    virtual bool IsRestartPoint() = 0;
    virtual void Start(bool restart, GameplayData& gameplay, GameSystems* systems, const FrameTimeSample& time) = 0;
    virtual void HideUi() = 0;
    virtual void Abort(GameplayData& gameplay) = 0;
    virtual void End() = 0;
    virtual void Dismiss() = 0;
    virtual s32 PollCompletion(Scope& scope, GameplayData& gameplay, GameSystems* systems,
                               const FrameTimeSample& time, const VehicleUserInput& input,
                               const TutorialCallbacks& hooks) = 0;
    // inputs: the frame's, may be null.
    virtual void BeginObjectives(Scope& scope, GameplayData& gameplay, GameSystems* systems,
                                 const FrameTimeSample& time, const UserInputs* inputs,
                                 const VehicleUserInput& input, const TutorialCallbacks& hooks) = 0;
    virtual void Update(Scope& scope, TutorialModule& module, GameplayData& gameplay, GameSystems* systems,
                        const FrameTimeSample& time, const VehicleUserInput& input,
                        const TutorialCallbacks& hooks) = 0;
    // True when an overlay was drawn.
    virtual bool UpdateUi(const LessonUiPass& pass) = 0;
    virtual u32 GetId() = 0;
    virtual void DrawDebug(bool framed, DebugDrawContext* draw, ImGuiWindow& window, float value) = 0;
    virtual void SaveProgress(rde::vector<unsigned>& out) = 0;
    virtual void LoadProgress(const rde::vector<unsigned>& in) = 0;
    virtual bool IsRunning() = 0;

protected:
    ~TutorialActivity() = default;
};

// One step of an exercise, asked once per tick whether it is satisfied.
class TutorialObjective {
public:
    enum Result : s32 { None = 0, TransientPass = 1, Pass = 2, Fail = 3 };

    virtual const char* GetTypeName() = 0;
    virtual void Abort(GameplayData& gameplay) { (void)gameplay; }
    virtual void Enter(Scope& scope, ObjectiveContext& context, GameplayData& gameplay, GameSystems* systems,
                       const FrameTimeSample& time, const VehicleUserInput& input) {
        (void)scope, (void)context, (void)gameplay, (void)systems, (void)time, (void)input;
    }
    virtual Result Check(Scope& scope, TutorialModule& module, ObjectiveContext& context, GameplayData& gameplay,
                         GameSystems* systems, const FrameTimeSample& time, const VehicleUserInput& input,
                         const TutorialCallbacks& hooks) = 0;
    virtual void UpdateProgressUi(const LessonUiPass& pass) { (void)pass; }
    virtual void UpdateFailureUi(const LessonUiPass& pass, s32 retriesLeft) { (void)pass, (void)retriesLeft; }
    virtual void DisplayResults(ObjectiveUiOverlay* overlay) { (void)overlay; }
    virtual void Initialize(ObjectiveContext& context, GameplayData& gameplay) { (void)context, (void)gameplay; }
    virtual void Shutdown() {}
    virtual rde::string GetDescription() { return rde::string(GetTypeName()); }

protected:
    ~TutorialObjective() = default;
};

// A HUD element an exercise draws while it runs.
class TutorialHud {
public:
    virtual void FirstFrame(ObjectiveContext& context) = 0;
    virtual void Update(const FrameTime* time, ObjectiveContext& context) = 0;
    virtual void Draw(const LessonUiPass& pass) = 0;
    virtual void Hide() = 0;

protected:
    ~TutorialHud() = default;
};

}  // namespace tavik

// Written out: tqTYPE_NAME passes its type as a function parameter, which
// clang 14 refuses for an abstract class.
template <>
struct tavik::TypeNameText<tavik::TutorialActivity> {
    static constexpr const char* text = "class tavik::TutorialActivity";
};
template <>
struct tavik::TypeNameText<tavik::TutorialObjective> {
    static constexpr const char* text = "class tavik::TutorialObjective";
};
template <>
struct tavik::TypeNameText<tavik::TutorialHud> {
    static constexpr const char* text = "class tavik::TutorialHud";
};


// Scripts hold the two bases only as handles to objects a scope owns.
tqREFLECT_ABSTRACT(tavik::TutorialActivity, bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_ABSTRACT(tavik::TutorialObjective, tqMETHOD(DisplayResults), tqENUMERATOR(None), tqENUMERATOR(Pass),
                   tqENUMERATOR(TransientPass), tqENUMERATOR(Fail), bind::NotConstructible(), bind::LuaStrictSelf(),
                   bind::LuaExposed());
