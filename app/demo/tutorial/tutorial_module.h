#pragma once
// One lesson of one local player: its activities run one at a time, and the
// services its objectives use to change the game around the player (input
// overrides, hidden HUD parts, delayed HUD toggles, billboard icons, idle
// timers). The scene script's "InitModule" returns it.
#include <iterator>

#include "gameplay/user_input.h"
#include "gameplay/billboard_quads.h"
#include "gameplay/lesson_module_hooks.h"
#include "records/tutorial_hud_record.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/hash_map.h"
#include "gameplay/heldinair.h"
#include "tutorial/lesson.h"

namespace tavik {

class DebugDrawContext;
class GameSystems;
class GameplayData;
class ImGuiLock;
class Scope;
struct FrameTimeSample;
struct TutorialCallbacks;
struct UserInputs;

// One vehicle input; null designates nothing.
using VehicleInputMember = InputSlot VehicleUserInput::*;

inline constexpr u32 kVehicleInputFieldCount = u32(std::size(VehicleUserInput::kFields));
inline constexpr u32 kTutorialHudListCapacity = 308;

// A range input forced to value.
struct SetRangeValue {
    VehicleInputMember input = nullptr;
    float value = 0.0f;
};
// An action input forced pressed.
struct SetActionValue {
    VehicleInputMember input = nullptr;
};

class TutorialModuleWindow final : public ImGuiDeveloperWindow {
public:
    TutorialModuleWindow() : ImGuiDeveloperWindow("TutorialModule") {}
    ~TutorialModuleWindow() override { Unregister(); }
    const char* GetCategory(int) const override { return "Game"; }
};

class TutorialModule final : public LessonModuleHooks {
public:
    // The activity list is copied; the activities stay the script's.
    TutorialModule(Scope& scope, ArrayView<TutorialActivity* const> activities, const char* name,
                   BillboardQuads* billboardQuads, HeldInAir* heldInAir);
    // A script's list, which lives only during the call.
    TutorialModule(Scope& scope, const ArrayData<TutorialActivity*>& activities, const char* name,
                   BillboardQuads* billboardQuads, HeldInAir* heldInAir)
        : TutorialModule(scope, activities.View(), name, billboardQuads, heldInAir) {}
    ~TutorialModule();
    TutorialModule(const TutorialModule&) = delete;
    TutorialModule& operator=(const TutorialModule&) = delete;

    // --- Called by the scene ---
    // Once per frame before the ticks; input is the player's record, whose
    // vehicle context receives the overrides.
    void Update(UserInputRecord& input, Scope& frameScope, GameplayData& gameplay, GameSystems* systems,
                const FrameTimeSample& time, const TutorialCallbacks& hooks) override;
    // Around each tick's simulation step; inputs may be null.
    void FixedUpdatePre(Scope& scope, GameplayData& gameplay, GameSystems* systems, const FrameTimeSample& time,
                        const UserInputs* inputs, const TutorialCallbacks& hooks) override;
    void FixedUpdatePost(Scope& scope, GameplayData& gameplay, GameSystems* systems, const FrameTimeSample& time,
                         const TutorialCallbacks& hooks) override;
    // Null once finished.
    TutorialModuleVisual* ExportVisualData(Scope& frameScope) override;
    // True when the current activity drew an overlay.
    bool RenderUi(const LessonUiPass& pass);
    // Ends the current activity and starts index (the next one when
    // negative); an index outside the list starts nothing.
    void Advance(const FrameTimeSample& time, GameplayData& gameplay, GameSystems* systems, s32 index);
    void JumpToActivity(const FrameTimeSample& time, GameplayData& gameplay, GameSystems* systems, u32 id) override;
    void AbortAll(GameplayData& gameplay) override;
    // The developer window (lock may be null: no GUI) and every activity's
    // debug view in it; the activities draw into draw even while it is closed.
    void DrawDebug(DebugDrawContext* draw, const ImGuiLock* lock) override;
    s32 GetCurrentIndex() const override { return m_current; }
    double GetActivityClock() const override { return m_clock; }
    bool IsCurrentActivityRunning() const override;
    bool IsFinished() const override { return m_finished; }
    HeldInAir* GetHeldInAir() const override { return m_heldInAir; }
    const char* GetName() const { return m_name.c_str(); }
    // The held-in-air object while it holds the vehicle; null otherwise.
    HeldInAir* GetActiveHeldInAir() const { return m_heldInAir && m_heldInAir->IsActive() ? m_heldInAir : nullptr; }

    // --- Called by objectives ---
    // 0.0 removes the override.
    void SetRangeInput(const SetRangeValue& value);
    void SetActionInput(const SetActionValue& value, bool on);
    void DisableInputs(ArrayView<const VehicleInputMember> actions, ArrayView<const VehicleInputMember> ranges);
    void EnableInputs(ArrayView<const VehicleInputMember> actions, ArrayView<const VehicleInputMember> ranges);
    void HideHUDNodes(ArrayView<const rde::string> names, bool hide);
    void HideHUDGroups(ArrayView<const rde::string> names, bool hide);
    void ShowHUDGroup(const rde::string& group, bool show, float delay);
    void SpawnBillboardIcon(const char* iconName, const char* iconType, const TVec4<float>& tint,
                            const TVec3<float>& position, const TVec3<float>& facing, const TVec3<float>& up,
                            float radius);
    void RemoveBillboardIcon(const char* iconName);
    // Seconds since input field buttonIdx was last active; 0 out of range.
    float GetLastPress(u32 buttonIdx) const;

    ArrayView<TutorialActivity*> m_activities;
    rde::string m_name;
    s32 m_current = -1;  // negative: no current activity
    double m_clock = 0.0;  // seconds in the current activity
    bool m_restartPending = false;
    bool m_finished = false;
    bool m_freeDrive = false;
    bool m_hidden = false;  // the HUD task leaves the module out
    Owner<TutorialModuleWindow> m_window;
    Owner<VehicleUserInput> m_inputCopy;
    Vector<VehicleInputMember> m_disabledActions;
    Vector<VehicleInputMember> m_disabledRanges;
    Vector<SetRangeValue> m_rangeOverrides;
    Vector<SetActionValue> m_actionOverrides;
    Vector<rde::string> m_hiddenNodes;
    Vector<rde::string> m_hiddenGroups;
    Vector<DelayedToggle> m_delayedToggles;
    rde::hash_map<rde::string, BillboardInstanceId>* m_icons = nullptr;
    HeldInAir* m_heldInAir = nullptr;  // optional
    Mat4 m_heldTransform;  // the start pose of the current held-in-air exercise
    ArrayView<float> m_lastPress;
    BillboardQuads* m_billboardQuads = nullptr;

private:
    bool HasCurrent() const { return m_current >= 0 && u32(m_current) < m_activities.Size(); }
    TutorialActivity* Current() const { return HasCurrent() ? m_activities[u32(m_current)] : nullptr; }
    void ApplyOverrides(VehicleUserInput& vehicle) const;
    void UpdateIdleTimers(const VehicleUserInput& vehicle, float dt, float deadZone);
};

}  // namespace tavik

tqREFLECT_NAMED(tavik::TutorialModule,
                tqCONSTRUCTOR(Scope&, ArrayData<TutorialActivity*>, const char *, BillboardQuads*, HeldInAir*),
                bind::NotConstructible(), bind::ScriptName("TutorialModule"), bind::LuaExposed());
