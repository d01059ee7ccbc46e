#pragma once
// A lesson module, as the scene script's "InitModule" returns it, and the
// lesson object that holds a vehicle in the air.
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

class GameSystems;
class GameplayData;
class MarkupDrawList;
class Scope;
struct FrameTime;
struct FrameTimeSample;
struct AspectFitRect;
struct TutorialCallbacks;
struct UserInputs;
struct TutorialModuleVisual;
struct UserInputRecord;

// Holds its module's vehicle at a fixed pose while active.
class HeldInAir {
public:
    // Wheel points of the held vehicle; the first value of a wheel record
    // lowers its wheel point.
    struct Config {
        TVec4<float> wheelPositions[4] = {};
        float wheelRecords[2][4] = {};
    };

    bool IsActive() const { return m_active; }
    const Mat4& GetHeldPose() const { return m_heldPose; }

    bool m_active = false;
    Mat4 m_heldPose;
    Config* m_config = nullptr;
};

// One step of a lesson. Least form: the on-screen interface hook.
class TutorialActivity {
public:
    virtual ~TutorialActivity() = default;
    // Lays the activity's on-screen interface out into list on a canvas of
    // width x height fitted into rect of target (texture id); true when it
    // drew anything.
    virtual bool UpdateUi(Scope& frameScope, MarkupDrawList& list, const FrameTime& time, u32 target, u32 width,
                          u32 height, bool overlay, const AspectFitRect& rect) {
        (void)frameScope, (void)list, (void)time, (void)target, (void)width, (void)height, (void)overlay, (void)rect;
        return false;
    }
};

class TutorialModule {
public:
    virtual ~TutorialModule() = default;

    // The held-in-air object while one holds the vehicle; null otherwise.
    HeldInAir* GetActiveHeldInAir() const { return m_heldInAir && m_heldInAir->IsActive() ? m_heldInAir : nullptr; }

    HeldInAir* m_heldInAir = nullptr;  // optional
    bool m_finished = false;

    // --- The fixed tick ---
    bool IsFinished() const { return m_finished; }
    // Before the vehicles' step: the clock advances by dt and the current
    // activity begins its objectives. Least form: the clock; the activities
    // come with the lesson unit. inputs may be null.
    virtual void FixedUpdatePre(Scope& scope, GameplayData& data, const FrameTimeSample& time,
                                const UserInputs* inputs, const TutorialCallbacks& callbacks);
    // After the vehicles' step: the current activity judges its objectives.
    // Least form: nothing.
    virtual void FixedUpdatePost(Scope& scope, GameplayData& data, const FrameTimeSample& time,
                                 const TutorialCallbacks& callbacks);
    double m_clock = 0.0;  // seconds the module has run
    // --- The frame pre-update's calls ---
    // The per-frame update with the player's inputs; the activities' own
    // work lands with them.
    virtual void Update(const UserInputRecord& input, Scope& local, GameplayData& data, GameSystems* systems,
                        const FrameTimeSample& time, const TutorialCallbacks& callbacks) {
        (void)input, (void)local, (void)data, (void)systems, (void)time, (void)callbacks;
    }
    // Starts activity index; an index outside the activities is refused.
    virtual void Advance(s32 index) {
        if (index >= 0 && u32(index) < m_numActivities) m_current = index;
    }
    // Advances to the activity of that id; activity ids are their index + 1 for now.
    virtual void JumpToActivity(s32 id) { Advance(id - 1); }
    // The presentation side's snapshot of the module, in frameScope; none
    // until the activities land.
    virtual TutorialModuleVisual* ExportVisualData(Scope& frameScope) {
        (void)frameScope;
        return nullptr;
    }
    // Aborts every activity.
    virtual void AbortAll() { m_current = -1; }

    s32 m_current = -1;  // the running activity; -1 before the first
    u32 m_numActivities = 0;
    // --- The HUD task's reads ---
    bool m_hidden = false;
    ArrayView<TutorialActivity*> m_activities;
};

}  // namespace tavik
