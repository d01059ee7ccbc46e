/*
 * Runs a lesson as a list of activities with one current index, and keeps the lists that
 * objectives fill to change input and HUD. Update saves the player's raw input, applies the
 * overrides to the live record, then polls the current activity; the result code decides whether
 * to stay, advance, run again or fall back. The two fixed-update calls drive the same activity
 * around each simulation step and use the saved copy. Restarts are only flagged by a result and
 * carried out by the next Update. ExportVisualData copies the HUD lists into frame memory until
 * the lesson is finished.
 */
#include "tutorial/tutorial_module.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <imgui.h>

#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/assert_log.h"
#include "tavik/core/log.h"
#include "tavik/core/log_switch.h"
#include "tavik/imgui/imgui_lock.h"
#include "gameplay/tutorial_callbacks.h"

namespace tavik {

constinit LogSwitch g_tutorialModuleLog{"TutorialModule"};

namespace {

constexpr const char* kChannel = "TutorialModule";

// Linear search for the first match. The pointer leads into the list itself, so use it before the
// list is next changed.
template <class T, class Same>
T* FindIn(Vector<T>& list, Same&& same) {
    for (T& e : list)
        if (same(e)) return &e;
    return nullptr;
}

// Keeps the list free of duplicates, so one RemoveListed call undoes any number of earlier adds of
// the same input. There is no count of how many callers asked.
void AddMissing(Vector<VehicleInputMember>& list, ArrayView<const VehicleInputMember> inputs) {
    for (VehicleInputMember m : inputs)
        if (!FindIn(list, [m](VehicleInputMember e) { return e == m; })) list.PushBack(m);
}

// Inputs that are not listed are ignored. Erasing does not keep the order of the rest, which is
// fine because the lists are used as sets.
void RemoveListed(Vector<VehicleInputMember>& list, ArrayView<const VehicleInputMember> inputs) {
    for (VehicleInputMember m : inputs)
        if (VehicleInputMember* e = FindIn(list, [m](VehicleInputMember x) { return x == m; }))
            list.EraseUnordered(e);
}

// Handles both directions, and repeating a request changes nothing: hiding a hidden name or
// showing one that is not listed falls through both branches.
void HideNames(Vector<rde::string>& list, ArrayView<const rde::string> names, bool hide) {
    for (const rde::string& name : names) {
        rde::string* found = FindIn(list, [&](const rde::string& e) { return e == name; });
        if (hide && !found)
            list.PushBack(name);
        else if (!hide && found)
            list.EraseUnordered(found);
    }
}

// The pending delay when one is given, else the state at once.
void ApplyToggle(DelayedToggle& t, bool show, float delay) {
    // With a delay the state keeps its old value, and FixedUpdatePost flips it when the time has
    // run out. Callers must therefore ask only for the state opposite to the present one.
    if (delay != 0.0f) {
        t.delay = delay;
    } else {
        t.state = show;
        t.delay = 0.0f;
    }
}

// Copies element by element, so later edits to the member list do not reach the result. The copy
// lives as long as the scope.
template <class T>
ArrayView<T> CopyToScope(Scope& scope, const Vector<T>& from) {
    T* data = scope.New<T[]>(from.Size());
    for (u32 i = 0; i < from.Size(); ++i) data[i] = from[i];
    return ArrayView<T>(data, from.Size());
}

}  // namespace

TutorialModule::TutorialModule(Scope& scope, ArrayView<TutorialActivity* const> activities, const char* name,
                               BillboardQuads* billboardQuads, HeldInAir* heldInAir)
    : m_name(name ? name : ""),
      m_disabledActions(scope, kVehicleInputFieldCount),
      m_disabledRanges(scope, kVehicleInputFieldCount),
      m_rangeOverrides(scope, kVehicleInputFieldCount),
      m_actionOverrides(scope, kVehicleInputFieldCount),
      m_hiddenNodes(scope, kTutorialHudListCapacity),
      m_hiddenGroups(scope, kTutorialHudListCapacity),
      m_delayedToggles(scope, kTutorialHudListCapacity),
      m_heldInAir(heldInAir),
      m_billboardQuads(billboardQuads) {
    // Only the array of pointers is copied, because a script's list may end with the call. The
    // activities must outlive this module.
    TutorialActivity** list = scope.Alloc<TutorialActivity*>(activities.Size());
    for (u32 i = 0; i < activities.Size(); ++i) list[i] = activities[i];
    m_activities = ArrayView<TutorialActivity*>(list, activities.Size());
    m_window = new TutorialModuleWindow();
    m_inputCopy = new VehicleUserInput();
    m_icons = scope.New<rde::hash_map<rde::string, BillboardInstanceId>>();
    m_lastPress = ArrayView<float>(scope.New<float[]>(kVehicleInputFieldCount), kVehicleInputFieldCount);
    tqLogInfoIf(g_tutorialModuleLog, "%s", m_name.c_str());
}

// Deletes just the two objects made with plain new. The activity array, the icon map and the idle
// timers came from the constructor's scope and are left to it.
TutorialModule::~TutorialModule() {
    delete m_window.Get();
    m_window = nullptr;
    delete m_inputCopy.Get();
    m_inputCopy = nullptr;
}

// Null members are skipped throughout, since going through a null member pointer is undefined.
// Fields named in no list keep the player's values.
void TutorialModule::ApplyOverrides(VehicleUserInput& vehicle) const {
    // Later steps win: a disabled input stays off whatever forces it.
    for (const SetRangeValue& r : m_rangeOverrides)
        if (r.input) (vehicle.*r.input).value = r.value;
    for (const SetActionValue& a : m_actionOverrides)
        if (a.input) (vehicle.*a.input).presses = 255;
    for (VehicleInputMember m : m_disabledActions)
        if (m) (vehicle.*m).presses = 0;
    for (VehicleInputMember m : m_disabledRanges)
        if (m) (vehicle.*m).value = 0.0f;
}

// Adds dt to the timer of each idle field and sets it to zero for an active one. Update calls this
// after the overrides, so a forced input counts as active and a disabled one as idle.
void TutorialModule::UpdateIdleTimers(const VehicleUserInput& vehicle, float dt, float deadZone) {
    // GetBaseInput is called with a non-const record here, hence the cast; the slot is only read.
    UserInputStructure& record = const_cast<UserInputStructure&>(vehicle.header);
    for (u32 i = 0; i < kVehicleInputFieldCount && i < m_lastPress.Size(); ++i) {
        const InputField& f = VehicleUserInput::kFields[i];
        const InputSlot& slot = f.GetBaseInput(record);
        // Actions count by presses, ranges by distance from zero in either direction. With a dead
        // zone of 0.25, a value of -0.5 is active, while 0.25 itself is still idle.
        const bool active = f.kind == InputField::kAction ? slot.presses != 0 : std::fabs(slot.value) > deadZone;
        m_lastPress[i] = active ? 0.0f : m_lastPress[i] + dt;
    }
}

void TutorialModule::Update(UserInputRecord& input, Scope& frameScope, GameplayData& gameplay, GameSystems* systems,
                            const FrameTimeSample& time, const TutorialCallbacks& hooks) {
    // Covers the first frame and also a failure that found no restart point, since both leave the
    // index negative. An empty list never starts anything.
    if (m_current < 0) {
        if (m_activities.Empty()) return;
        Advance(time, gameplay, systems, 0);
    }
    const bool skipAhead = input.dev.cheatSkipAhead.presses != 0;
    // Flips on each frame that reports a press. Free drive only holds back the activity's Update
    // in FixedUpdatePost; polling and BeginObjectives go on.
    if (input.dev.cheatFreeDrive.presses != 0) m_freeDrive = !m_freeDrive;

    *m_inputCopy = input.vehicle;
    // Must come after the copy above: activities are handed what the player really pressed, while
    // the game, the idle timers and the held-in-air object get the overridden record.
    ApplyOverrides(input.vehicle);
    UpdateIdleTimers(input.vehicle, time.dt, gameplay.m_uiInputDeadzone);
    if (m_heldInAir) m_heldInAir->UpdateInput(time, input.vehicle);

    if (!tqVerifyMsg(HasCurrent(), "TutorialModule::Update")) return;
    TutorialActivity& activity = *Current();
    // The flag was set by an earlier poll. It is cleared before Start and passes true, which tells
    // a restart apart from the false that Advance passes.
    if (m_restartPending) {
        m_restartPending = false;
        activity.Start(true, gameplay, systems, time);
    }
    // Comes before the poll, so the activity can report the effect in the same frame.
    if (skipAhead) activity.Dismiss();

    s32 code;
    {
        // Temporary memory from the poll is released at the closing brace; only the code is
        // carried out.
        Scope local(frameScope, "local");
        code = activity.PollCompletion(local, gameplay, systems, time, *m_inputCopy, hooks);
    }
    const bool last = u32(m_current) + 1 == m_activities.Size();
    switch (code) {
        case TutorialCompletion_Running:
            // A restart point at the end of the list has no successor to advance to, so the lesson
            // counts as finished while it still runs. From then on RenderUi and ExportVisualData
            // give nothing.
            if (last && activity.IsRestartPoint()) m_finished = true;
            break;
        case TutorialCompletion_Completed:
            // Nothing calls End here for the last activity, because only Advance does that and
            // there is no next one.
            if (last)
                m_finished = true;
            else
                Advance(time, gameplay, systems, m_current + 1);
            break;
        case TutorialCompletion_RunAgain:
            m_restartPending = true;
            m_clock = 0.0;
            break;
        case TutorialCompletion_Failed:
            // The index is lowered before the first test, so a failed activity never restarts
            // itself, even when it is a restart point. With restart points at 0 and 2, a failure
            // at 4 rejects 3 and takes 2; a failure at 2 goes back to 0.
            activity.End();
            // Back to the latest earlier restart point; none: from the start.
            while (--m_current >= 0) {
                if (m_activities[u32(m_current)]->IsRestartPoint()) {
                    m_restartPending = true;
                    break;
                }
            }
            if (m_current < 0) m_current = -1;
            break;
        default:
            break;
    }
}

void TutorialModule::FixedUpdatePre(Scope& scope, GameplayData& gameplay, GameSystems* systems,
                                    const FrameTimeSample& time, const UserInputs* inputs,
                                    const TutorialCallbacks& hooks) {
    // Counts tick time, not frame time, so the clock moves once per simulation step.
    m_clock += time.dt;
    if (!tqVerifyMsgBreakLog(HasCurrent(), "((uint)m_current) < m_activities.length", "m_current was %d", m_current))
        return;
    Scope local(scope, "local");
    Current()->BeginObjectives(local, gameplay, systems, time, inputs, *m_inputCopy, hooks);
}

// Toggles are counted down before the activity is looked at, so they finish even in free drive.
void TutorialModule::FixedUpdatePost(Scope& scope, GameplayData& gameplay, GameSystems* systems,
                                     const FrameTimeSample& time, const TutorialCallbacks& hooks) {
    for (DelayedToggle& t : m_delayedToggles) {
        // Zero means no change is pending; without this test settled toggles would flip on each
        // tick. A delay of 0.25 with ticks of 0.125 flips the state on the second tick.
        if (t.delay <= 0.0f) continue;
        t.delay -= time.dt;
        if (t.delay <= 0.0f) t.state = !t.state;
    }
    if (!tqVerifyMsg(HasCurrent(), "TutorialModule::FixedUpdatePost")) return;
    if (!m_freeDrive) Current()->Update(scope, *this, gameplay, systems, time, *m_inputCopy, hooks);
}

bool TutorialModule::RenderUi(const LessonUiPass& pass) {
    if (m_finished) return false;
    if (!tqVerifyMsg(HasCurrent(), "TutorialModule::RenderUi")) return false;
    return Current()->UpdateUi(pass);
}

TutorialModuleVisual* TutorialModule::ExportVisualData(Scope& frameScope) {
    if (m_finished) return nullptr;
    TutorialModuleVisual* v = frameScope.New<TutorialModuleVisual>();
    // Copies rather than views, so the result stays the same when objectives change the lists
    // later in the frame. It must not be kept beyond frameScope.
    v->hiddenNodes = CopyToScope(frameScope, m_hiddenNodes);
    v->hiddenGroups = CopyToScope(frameScope, m_hiddenGroups);
    v->toggles = CopyToScope(frameScope, m_delayedToggles);
    return v;
}

// The old activity is ended before the new one starts, so the two never overlap. The index moves
// only after Start returns; code run inside Start still sees the old one.
void TutorialModule::Advance(const FrameTimeSample& time, GameplayData& gameplay, GameSystems* systems, s32 index) {
    if (TutorialActivity* current = Current()) current->End();
    const s32 next = index < 0 ? m_current + 1 : index;
    if (!tqVerifyMsg(next >= 0 && u32(next) < m_activities.Size(), "((uint)next) < m_activities.length")) return;
    m_activities[u32(next)]->Start(false, gameplay, systems, time);
    m_current = next;
    m_clock = 0.0;
    // Drops a restart that was meant for the previous activity, which would otherwise start the
    // new one a second time.
    m_restartPending = false;
}

// Takes an activity's own id, not its position. The first match wins, and an unknown id leaves the
// lesson as it is.
void TutorialModule::JumpToActivity(const FrameTimeSample& time, GameplayData& gameplay, GameSystems* systems,
                                    u32 id) {
    for (u32 i = 0; i < m_activities.Size(); ++i) {
        if (m_activities[i]->GetId() != id) continue;
        Advance(time, gameplay, systems, s32(i));
        return;
    }
}

// Reaches all activities, not just the current one, and leaves the index and flags unchanged.
void TutorialModule::AbortAll(GameplayData& gameplay) {
    for (TutorialActivity* a : m_activities) a->Abort(gameplay);
}

void TutorialModule::DrawDebug(DebugDrawContext* draw, const ImGuiLock* lock) {
    if (!m_window) return;
    // Without the caller's lock there is no GUI frame: the window stays shut.
    std::optional<ImGuiLock> none;
    if (!lock) lock = &none.emplace();
    // The window gets a local flag to clear, and a close is then passed on to m_window. The loop
    // below runs either way, because activities also draw into the debug context.
    bool open = m_window->IsOpen();
    ImGuiWindow window(*lock, m_window->GetName(), &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
    if (!open) m_window->SetOpen(false);
    for (u32 i = 0; i < m_activities.Size(); ++i)
        if (m_activities[i]) m_activities[i]->DrawDebug(s32(i) == m_current, draw, window, 0.0f);
}

bool TutorialModule::IsCurrentActivityRunning() const {
    TutorialActivity* a = Current();
    return a && a->IsRunning();
}

// Holds at most one entry per input, so a second call replaces the value instead of competing with
// the first. Forcing an input to exactly zero is not possible here; DisableInputs does that.
void TutorialModule::SetRangeInput(const SetRangeValue& value) {
    SetRangeValue* found = FindIn(m_rangeOverrides, [&](const SetRangeValue& e) { return e.input == value.input; });
    if (value.value != 0.0f) {
        if (found)
            found->value = value.value;
        else
            m_rangeOverrides.PushBack(value);
    } else if (found) {
        m_rangeOverrides.EraseUnordered(found);
    }
}

// The match is by input alone, so repeated calls with the same on value have no further effect.
void TutorialModule::SetActionInput(const SetActionValue& value, bool on) {
    SetActionValue* found =
        FindIn(m_actionOverrides, [&](const SetActionValue& e) { return e.input == value.input; });
    if (on && !found)
        m_actionOverrides.PushBack(value);
    else if (!on && found)
        m_actionOverrides.EraseUnordered(found);
}

void TutorialModule::DisableInputs(ArrayView<const VehicleInputMember> actions,
                                   ArrayView<const VehicleInputMember> ranges) {
    AddMissing(m_disabledActions, actions);
    AddMissing(m_disabledRanges, ranges);
}

void TutorialModule::EnableInputs(ArrayView<const VehicleInputMember> actions,
                                  ArrayView<const VehicleInputMember> ranges) {
    RemoveListed(m_disabledActions, actions);
    RemoveListed(m_disabledRanges, ranges);
}

void TutorialModule::HideHUDNodes(ArrayView<const rde::string> names, bool hide) {
    HideNames(m_hiddenNodes, names, hide);
}

void TutorialModule::HideHUDGroups(ArrayView<const rde::string> names, bool hide) {
    HideNames(m_hiddenGroups, names, hide);
}

// Brings a group to the wanted state now or after a delay, with one toggle per name. A new group
// starts hidden, so asking to hide an unknown one only creates its entry.
void TutorialModule::ShowHUDGroup(const rde::string& group, bool show, float delay) {
    if (!tqVerifyMsg(!group.empty(), "!group.empty()")) return;
    DelayedToggle* t = FindIn(m_delayedToggles, [&](const DelayedToggle& e) { return e.name == group; });
    if (!t) {
        t = m_delayedToggles.PushBack(DelayedToggle{group, 0.0f, false});
        // The pointer is tested because PushBack may not yield an element.
        if (t && show) ApplyToggle(*t, show, delay);
        return;
    }
    if (t->delay > 0.0f) {
        if (show == t->state) {
            t->delay = 0.0f;  // back to the state it has: the change is cancelled
            return;
        }
        // A repeated request can bring the change forward but not push it back. With 2.0 seconds
        // left, asking for 0.5 leaves 0.5, asking for 5.0 keeps 2.0, and asking for 0 switches at
        // once.
        ApplyToggle(*t, show, std::min(t->delay, delay));
        return;
    }
    if (show != t->state) ApplyToggle(*t, show, delay);
}

// The name is the key for later removal, so a second spawn under the same name is refused and the
// first icon stays. A null name is stored as the empty string.
void TutorialModule::SpawnBillboardIcon(const char* iconName, const char* iconType, const TVec4<float>& tint,
                                        const TVec3<float>& position, const TVec3<float>& facing,
                                        const TVec3<float>& up, float radius) {
    if (!tqVerifyMsg(m_billboardQuads, "m_billboardQuads")) return;
    const rde::string name(iconName ? iconName : "");
    if (m_icons->find(name) != m_icons->end()) {
        tqLogWarn(kChannel, "SpawnBillboardIcon called when the icon is already spawned: %s", name.c_str());
        return;
    }
    const BillboardInstanceId id =
        m_billboardQuads->Spawn(position, facing, up, radius, TVec3<float>{tint.x, tint.y, tint.z}, iconType);
    // The map is the only place here that keeps the id; RemoveBillboardIcon needs it to find the
    // instance.
    m_icons->insert(name, id);
}

void TutorialModule::RemoveBillboardIcon(const char* iconName) {
    if (!tqVerifyMsg(m_billboardQuads, "m_billboardQuads")) return;
    const rde::string name(iconName ? iconName : "");
    auto it = m_icons->find(name);
    if (it == m_icons->end()) {
        tqLogWarn(kChannel, "RemoveBillboardIcon called when the icon is not spawned: %s", name.c_str());
        return;
    }
    // The instance goes first, since the id is read through the iterator that erase invalidates.
    m_billboardQuads->Remove(it->second);
    m_icons->erase(it);
}

float TutorialModule::GetLastPress(u32 buttonIdx) const {
    if (!tqVerifyMsg(buttonIdx < m_lastPress.Size(), "buttonIdx < m_lastPress->Size()")) return 0.0f;
    return m_lastPress[buttonIdx];
}

}  // namespace tavik
