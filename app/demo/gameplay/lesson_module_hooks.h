#pragma once
// What the race, the stepping and the render data ask of one player's lesson
// module: run it around the frame and the ticks, take its HUD record, and
// read its progress and its held-in-air exercise. The lesson's module
// answers it; the scene script makes the modules, so the simulation holds
// only this and never reaches the lesson's own code.
//
// Threads: the gameplay's, as the module's own calls; the render data reads
// under the lock the frame's visuals hold.
#include "tavik/core/types.h"

namespace tavik {

class DebugDrawContext;
class GameSystems;
class GameplayData;
class HeldInAir;
class ImGuiLock;
class Scope;
struct FrameTimeSample;
struct TutorialCallbacks;
struct TutorialModuleVisual;
struct UserInputRecord;
struct UserInputs;

class LessonModuleHooks {
public:
    // Once per frame before the ticks; input is the player's record, whose
    // vehicle context receives the overrides.
    virtual void Update(UserInputRecord& input, Scope& frameScope, GameplayData& gameplay, GameSystems* systems,
                        const FrameTimeSample& time, const TutorialCallbacks& hooks) = 0;
    // Around each tick's simulation step; inputs may be null.
    virtual void FixedUpdatePre(Scope& scope, GameplayData& gameplay, GameSystems* systems,
                                const FrameTimeSample& time, const UserInputs* inputs,
                                const TutorialCallbacks& hooks) = 0;
    virtual void FixedUpdatePost(Scope& scope, GameplayData& gameplay, GameSystems* systems,
                                 const FrameTimeSample& time, const TutorialCallbacks& hooks) = 0;
    // The HUD's record in frameScope; null once finished.
    virtual TutorialModuleVisual* ExportVisualData(Scope& frameScope) = 0;
    virtual void JumpToActivity(const FrameTimeSample& time, GameplayData& gameplay, GameSystems* systems,
                                u32 id) = 0;
    virtual void AbortAll(GameplayData& gameplay) = 0;
    // lock may be null: no GUI.
    virtual void DrawDebug(DebugDrawContext* draw, const ImGuiLock* lock) = 0;

    // The current activity's index, negative when there is none.
    virtual s32 GetCurrentIndex() const = 0;
    // Seconds in the current activity.
    virtual double GetActivityClock() const = 0;
    virtual bool IsCurrentActivityRunning() const = 0;
    virtual bool IsFinished() const = 0;
    // The held-in-air exercise, active or not; null when the lesson has none.
    virtual HeldInAir* GetHeldInAir() const = 0;

protected:
    ~LessonModuleHooks() = default;
};

}  // namespace tavik
