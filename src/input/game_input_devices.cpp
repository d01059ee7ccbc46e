/*
 * Polls gamepads, joysticks, VR hands and serial devices, publishes their state, sends feedback to
 * them and answers lookups about what is connected. Poll and SendFeedback split their work by
 * device class into jobs, or run the classes in turn on a thread without a pool; Poll waits for
 * its jobs, while SendFeedback returns early and leaves the caller a counter to watch. Keyboard
 * and mouse input takes another path: AddLayer replays window events into m_basicInputs, whose
 * lock the caller must hold for UpdatePublicState and StatePollReset. The lists, keys, signature
 * and finders read the device objects' slots directly.
 */
#include "tavik/input/game_input_devices.h"

#include <cmath>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/hash.h"
#include "tavik/core/service_life.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/input/game_control_config.h"
#include "tavik/input/game_input_devices_debug_gui.h"
#include "tavik/input/gamepad_devices.h"
#include "tavik/input/joystick_database.h"
#include "tavik/input/joystick_devices.h"
#include "tavik/input/serial_devices.h"

namespace tavik {

namespace {

// These values are job indices: each job list runs its function for the indices below kJobs, and
// PollClass and FeedbackClass both switch on them. A new class goes before kJobs and needs a case
// in both switches, since an index without one is silently ignored.
enum DeviceClassJob : u32 { kGamepadJob = 0, kJoystickJob = 1, kVrHandsJob = 2, kSerialJob = 3, kJobs = 4 };

// Lives on Poll's stack. The completion sets done, and Poll must not return before that, because
// the jobs read this object.
struct PollJob {
    GameInputDevices* self;
    float x;
    void* jobContext;
    Atomic done{0};
};

// Outlives the SendFeedback call that fills it, so what feedback and working point to must stay
// valid until *working reads 0.
struct FeedbackJob {
    GameInputDevices* self;
    float x;
    const ControllerFeedback* feedback;
    Atomic* working;
};

UserInputDeviceId MakeId(const char* name, InputDeviceClass::Type deviceClass) {
    UserInputDeviceId id;
    id.name = name;
    id.productId = 0;
    id.vendorId = 0;
    id.deviceClass = deviceClass;
    return id;
}

// A model name as a terminated text, whatever its field holds.
struct ModelText {
    explicit ModelText(const VrHandsState& s) {
        memcpy(text, s.modelName, sizeof s.modelName);
        text[sizeof s.modelName] = 0;
    }
    // One byte longer than the field, which leaves room for the terminator when a name fills the
    // field completely.
    char text[sizeof(VrHandsState::modelName) + 1];
};

// Folds only A to Z; other bytes must match exactly. The terminators are compared like characters,
// so "abc" and "abcd" differ at the fourth step. Neither pointer may be null.
bool SameTextIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const char x = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? char(*b - 'A' + 'a') : *b;
        if (x != y) return false;
        if (!x) return true;
    }
}

// Vendor in the upper half, product in the lower: vendor 1 and product 2 give 0x100000002. Two
// devices of the same model share one key.
u64 JoystickKey(const JoystickState& s) { return (u64(s.vendorId) << 32) | s.productId; }

void ListJoystick(rde::vector<UserInputDeviceId>& list, const JoystickState& s, JoystickDatabase* database) {
    UserInputDeviceId id;
    const char* name = nullptr;
    if (database) {
        // The name is copied while the database cannot replace it.
        FutexLock lock(database->GetLock());
        name = database->FindDeviceName(JoystickKey(s));
        if (name) id.name = name;
    }
    // The lock is gone by now, so the database's pointer is only tested for null here and not read
    // through.
    if (!name) id.name = s.name ? s.name : "";
    id.productId = s.productId;
    id.vendorId = s.vendorId;
    id.deviceClass = InputDeviceClass::Joystick;
    list.push_back(id);
}

}  // namespace

const UserInputDeviceId& KeyboardDeviceId() {
    // Built on the first call, once even if several threads arrive together, so the returned
    // reference stays valid for later callers.
    static const UserInputDeviceId id = MakeId("Keyboard", InputDeviceClass::Keyboard);
    return id;
}

const UserInputDeviceId& MouseDeviceId() {
    static const UserInputDeviceId id = MakeId("Mouse", InputDeviceClass::Mouse);
    return id;
}

const UserInputDeviceId& GamepadDeviceId() {
    static const UserInputDeviceId id = MakeId("Gamepad", InputDeviceClass::Gamepad);
    return id;
}

// The share of an old value that survives a step of x; it halves for each unit: x = 0 keeps 1, x =
// 1 keeps 0.5, x = 2 keeps 0.25. A negative x would give more than 1 and make values grow, so it
// is clamped to 1.
float SmoothingFactor(float x) {
    const float e = std::exp2(-x);
    if (!(e == e)) return 1.0f;  // a NaN argument smooths as 0 does
    return std::min(std::max(e, 0.0f), 1.0f);
}

// Returns -1 for "leave the pulse as it is", which differs from 0, a pulse of zero. Otherwise the
// sum is clamped to 0..1 and scaled to 0..12, rounding down: abs 0.5 and skid 0.25 give 9. A
// non-finite sum is caught first, because converting a NaN to an integer is undefined.
s32 VrHapticPulse(const VehicleFeedbackEffects& record) {
    if (!record.active) return -1;
    const float v = record.abs + record.skid;
    if (!std::isfinite(v)) return 0;
    return static_cast<s32>(std::min(std::max(v, 0.0f), 1.0f) * 12.0f);
}

GameInputDevices::GameInputDevices(Scope& scope, OsWindow& window, VrHandsShared& vrHands) : m_window(&window) {
    internal::ReportServiceLife("GameInputDevices", this, true);
    m_gamepads = GamepadDevices::New(scope);
    m_joysticks = JoystickDevices::New(scope, window);
    m_vrHands = scope.New<VrHandsDevicesImpl>(vrHands);
    m_serial = SerialDevices::New(scope);
    m_debugGui = GameInputDevicesDebugGui::New(scope);
    // StatePollReset asserts that this lock is held, even during construction.
    FutexLock lock(m_basicInputs.GetFutex());
    StatePollReset();
}

GameInputDevices::~GameInputDevices() { internal::ReportServiceLife("GameInputDevices", this, false); }

GamepadDevices& GameInputDevices::Gamepads() { return *m_gamepads; }
JoystickDevices& GameInputDevices::Joysticks() { return *m_joysticks; }
SerialDevices& GameInputDevices::Serial() { return *m_serial; }
const WebsocketHandlerType& GameInputDevices::GetInputSocketHandler() const {
    return m_serial->GetInputSocketHandler();
}
GameInputDevicesDebugGui& GameInputDevices::DebugGui() { return *m_debugGui; }

// The layer is on the caller's list just for the replay and is popped afterwards, so the list ends
// as it began. wantsInput may be null; its answer is read after the replay. Returns whether a quit
// was among the queue's results.
bool GameInputDevices::AddLayer(LayeredInputHandler::Layers& layers, WindowMessageQueue& events, bool* wantsInput) {
    // The list is at its final size once the first frame has run, so the
    // push allocates only then.
    layers.push_back(MakeInputLayer(m_basicInputs));
    events.Replay(layers);
    if (wantsInput) *wantsInput = events.QueryAnswer();
    if (tqVerifyMsg(!layers.empty(), "!empty()")) layers.pop_back();
    return events.Quit() != 0;
}

// Runs one class's poll, possibly at the same time as the other classes on other threads, so a
// case should touch only its own device object. Only the serial devices use x and jobContext.
void GameInputDevices::PollClass(u32 deviceClass, float x, void* jobContext) {
    switch (deviceClass) {
        case kGamepadJob:
            m_gamepads->Poll();
            break;
        case kJoystickJob:
            m_joysticks->Poll();
            break;
        case kVrHandsJob:
            m_vrHands->Poll();
            break;
        case kSerialJob:
            m_serial->Poll(x, jobContext);
            break;
        default:
            break;
    }
}

// Returns once all classes are polled, whichever path is taken.
void GameInputDevices::Poll(float x, void* jobContext) {
    PollJob job{this, x, jobContext};
    internal::ThreadId* thread = GetCurrentThreadInfo();
    // A thread without a pool cannot push jobs, so it polls the classes itself in index order.
    if (!thread || !thread->pool) {
        for (u32 i = 0; i < kJobs; ++i) PollClass(i, x, jobContext);
        return;
    }
    JobPool::JobList list;
    list.fn = [](void* data, u32 index, internal::ThreadId*) {
        auto* j = static_cast<PollJob*>(data);
        j->self->PollClass(index, j->x, j->jobContext);
    };
    list.completion = [](void* data, internal::ThreadId*) { static_cast<PollJob*>(data)->done = 1; };
    list.data = &job;
    list.numJobs = kJobs;
    thread->pool->PushJob(list, thread);
    // The wait is given the current thread's info. Leaving before done is set would destroy job
    // while the pool still uses it.
    BusyWait<0> wait(thread);
    while (job.done == 0) wait.Wait();
}

// Publishes each device class, then smooths the mouse deltas and the wheel. It reads the current
// raw deltas, so it has to run before the frame reset moves them aside.
void GameInputDevices::UpdatePublicState(float x) {
    tqAssertMsg(m_basicInputs.GetFutex().dbg_IsLocked(), "m_basicInputs.lock.dbg_IsLocked()");
    m_gamepads->CopyPublicState(x);
    m_joysticks->CopyPublicState(x);
    SmoothVrHandsAxes(*m_vrHands, x);
    m_serial->CopyPublicState(x);

    BufferedInput& in = m_basicInputs.Input();
    const float e = SmoothingFactor(x);
    const float k = 1.0f - e;
    const bool enabled = in.mouseLocked;
    const int raws[3] = {in.mouseDx, in.mouseDy, in.wheelDelta};
    float* smoothed[3] = {&in.smoothedMouseDx, &in.smoothedMouseDy, &in.smoothedWheelDelta};
    for (u32 i = 0; i < 3; ++i) {
        const float r = static_cast<float>(raws[i]);
        const float s = *smoothed[i];
        float n;
        if (enabled) {
            // Blends raw and old values: with x = 1 both weights are 0.5, so a steady raw 10
            // starting from 0 gives 5, then 7.5, then 8.75.
            n = r * k + s * e;
            // With x = 0 the old value has weight 1 and the blend would never move, so the raw
            // value is taken directly.
            if (n == s) n = r;
        } else {
            n = s * e;
        }
        // Ends the long tail of a decay: with a weight of 0.5 and no movement, 0.0015 becomes
        // 0.00075 and is cut to 0. The second test limits this to shrinking values, so a small one
        // that is still growing survives.
        if (std::fabs(n) < 0.001f && std::fabs(n) < std::fabs(s)) n = 0.0f;
        if (n == s) n = r;
        *smoothed[i] = n;
    }
}

void GameInputDevices::StatePollReset() {
    tqAssertMsg(m_basicInputs.GetFutex().dbg_IsLocked(), "m_basicInputs.lock.dbg_IsLocked()");
    m_basicInputs.ResetFrame();
}

void GameInputDevices::DrawDebugGui(DebugDrawContext* debugDraw, JoystickDatabase* database) {
    if (!m_debugGui) return;
    const ImGuiLock gui;
    // Without the GUI lock there can still be world drawing through debugDraw, so this returns
    // only when both are missing.
    if (!gui && !debugDraw) return;
    m_debugGui->Draw(debugDraw, gui ? &gui : nullptr, database, *m_gamepads, *m_joysticks, *m_vrHands, *m_serial,
                     m_basicInputs);
}

// The counterpart of PollClass for output, under the same rule: cases may run at the same time.
void GameInputDevices::FeedbackClass(u32 deviceClass, float, const ControllerFeedback& feedback) {
    switch (deviceClass) {
        case kGamepadJob:
            m_gamepads->SendFeedback(feedback);
            break;
        case kJoystickJob:
            m_joysticks->SendFeedback(feedback);
            break;
        case kVrHandsJob:
            // Both hands get the pulse; an inactive record leaves the values alone.
            if (const s32 pulse = VrHapticPulse(feedback.effects[0]); pulse >= 0)
                m_vrHands->SetHapticPulses(u16(pulse), u16(pulse));
            break;
        case kSerialJob:
            m_serial->SendFeedback(feedback);
            break;
        default:
            break;
    }
}

// Does not wait for pooled jobs. The caller must keep scope's memory, feedback and working alive
// until *working is 0, which the completion stores after the last job. On the in-turn path the
// work is already done on return.
void GameInputDevices::SendFeedback(Scope& scope, float x, const ControllerFeedback& feedback, Atomic* working) {
    const bool counted = tqVerifyMsg(working, "working");
    internal::ThreadId* thread = GetCurrentThreadInfo();
    if (!counted || !thread || !thread->pool) {
        // Without a counter nobody could tell when jobs end: run in turn.
        if (counted) *working = kJobs;
        for (u32 i = 0; i < kJobs; ++i) FeedbackClass(i, x, feedback);
        if (counted) *working = 0;
        return;
    }
    *working = kJobs;
    // Comes from the scope and not the stack, because this function returns while jobs may still
    // be reading it.
    auto* job = static_cast<FeedbackJob*>(scope.Alloc(sizeof(FeedbackJob), alignof(FeedbackJob)));
    *job = FeedbackJob{this, x, &feedback, working};
    JobPool::JobList list;
    list.fn = [](void* data, u32 index, internal::ThreadId*) {
        auto* j = static_cast<FeedbackJob*>(data);
        j->self->FeedbackClass(index, j->x, *j->feedback);
    };
    list.completion = [](void* data, internal::ThreadId*) { *static_cast<FeedbackJob*>(data)->working = 0; };
    list.data = job;
    list.numJobs = kJobs;
    thread->pool->PushJob(list, thread);
}

// Appends without clearing the list. All gamepads together give one entry, while VR hands,
// joysticks and serial devices give one per valid slot, so two equal sticks appear twice.
void GameInputDevices::GetConnectedDevices(rde::vector<UserInputDeviceId>& list, bool withKeyboard, bool withMouse,
                                           JoystickDatabase* database) {
    if (withKeyboard) list.push_back(KeyboardDeviceId());
    if (withMouse) list.push_back(MouseDeviceId());
    if (m_gamepads->AnyConnected()) list.push_back(GamepadDeviceId());
    for (u32 i = 0; i < MAX_VRHANDS; ++i) {
        const VrHandsState* vr = VrHandsSlot(i);
        if (!vr) continue;
        UserInputDeviceId id;
        id.name = ModelText(*vr).text;
        id.productId = static_cast<u32>(vr->model);
        id.vendorId = 0;
        id.deviceClass = InputDeviceClass::VrHands;
        list.push_back(id);
    }
    for (u32 i = 0; i < MAX_JOYSTICKS; ++i)
        if (m_joysticks->m_valid[i]) ListJoystick(list, m_joysticks->m_states[i], database);
    for (u32 i = 0; i < MAX_SERIAL; ++i)
        if (m_serial->m_valid[i]) ListJoystick(list, m_serial->m_states[i], database);
}

// An FNV-1a hash that lets a caller notice a changed device set without building the list. It
// covers slot order, so a device that moves to another slot changes the result, but it leaves out
// names.
u64 GameInputDevices::ConnectedDevicesSignature(bool withKeyboard, bool withMouse) const {
    u64 h = kFnv64aOffsetBasis;
    auto mix = [&h](u64 v) {
        for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * kFnv64aPrime;
    };
    // One bit each: keyboard and gamepad without a mouse give 1 + 4 = 5. A second gamepad does not
    // change the value.
    mix(u64(withKeyboard) | u64(withMouse) << 1 | u64(m_gamepads->AnyConnected()) << 2);
    for (u32 i = 0; i < MAX_VRHANDS; ++i) {
        const VrHandsState* vr = VrHandsSlot(i);
        // The + 1 keeps a valid slot with model 0 apart from an empty slot, which mixes 0. The
        // joystick and serial loops do the same with their ids.
        mix(vr ? u64(vr->model) + 1 : 0);
    }
    for (u32 i = 0; i < MAX_JOYSTICKS; ++i) {
        const JoystickState& s = m_joysticks->m_states[i];
        mix(m_joysticks->m_valid[i] ? (u64(s.vendorId) << 32 | s.productId) + 1 : 0);
    }
    for (u32 i = 0; i < MAX_SERIAL; ++i) {
        const JoystickState& s = m_serial->m_states[i];
        mix(m_serial->m_valid[i] ? (u64(s.vendorId) << 32 | s.productId) + 1 : 0);
    }
    return h;
}

// Appends keys in the same device order as GetConnectedDevices, so with equal flags and no change
// in between, entry n of both lists is the same device.
void GameInputDevices::GetDeviceKeys(rde::vector<u64>& list, bool withKeyboard, bool withMouse) {
    if (withKeyboard) list.push_back(DeviceClassKey(InputDeviceClass::Keyboard));
    if (withMouse) list.push_back(DeviceClassKey(InputDeviceClass::Mouse));
    if (m_gamepads->AnyConnected()) list.push_back(DeviceClassKey(InputDeviceClass::Gamepad));
    for (u32 i = 0; i < MAX_VRHANDS; ++i)
        if (const VrHandsState* vr = VrHandsSlot(i)) list.push_back(VrHandsDeviceKey(ModelText(*vr).text));
    for (u32 i = 0; i < MAX_JOYSTICKS; ++i)
        if (m_joysticks->m_valid[i]) list.push_back(JoystickKey(m_joysticks->m_states[i]));
    for (u32 i = 0; i < MAX_SERIAL; ++i)
        if (m_serial->m_valid[i]) list.push_back(JoystickKey(m_serial->m_states[i]));
}

// Joysticks are searched before serial devices and the first match wins. The pointer leads into
// the live slot, so its contents change with later updates; null means no valid slot matches.
const JoystickState* GameInputDevices::FindJoystickState(u32 vendorId, u32 productId) const {
    for (u32 i = 0; i < MAX_JOYSTICKS; ++i) {
        const JoystickState& s = m_joysticks->m_states[i];
        if (m_joysticks->m_valid[i] && s.vendorId == vendorId && s.productId == productId) return &s;
    }
    for (u32 i = 0; i < MAX_SERIAL; ++i) {
        const JoystickState& s = m_serial->m_states[i];
        if (m_serial->m_valid[i] && s.vendorId == vendorId && s.productId == productId) return &s;
    }
    return nullptr;
}

const VrHandsState* GameInputDevices::VrHandsSlot(u32 i) const {
    return m_vrHands->IsValid(i) ? &m_vrHands->m_states[i] : nullptr;
}

// Hashes the terminated copy of each name, as GetDeviceKeys does, so keys from that list can be
// found again while the device stays valid.
const VrHandsState* GameInputDevices::FindVrHandsByKey(u64 key) const {
    for (u32 i = 0; i < MAX_VRHANDS; ++i)
        if (const VrHandsState* vr = VrHandsSlot(i); vr && VrHandsDeviceKey(ModelText(*vr).text) == key) return vr;
    return nullptr;
}

const char* GameInputDevices::Live::FindJoystickName(u32 vendorId, u32 productId) const {
    const JoystickState* s = m_owner.FindJoystickState(vendorId, productId);
    return s ? s->name : nullptr;
}

// Returns a pointer into the live slot. A name that fills its field can match by key, since the
// search uses a terminated copy, yet still gives null here because the field itself has no end
// mark.
const char* GameInputDevices::Live::FindVrHandsModel(u64 key) const {
    const VrHandsState* vr = m_owner.FindVrHandsByKey(key);
    // Only a name that ends inside its field.
    return vr && memchr(vr->modelName, 0, sizeof vr->modelName) ? vr->modelName : nullptr;
}

// A null name finds nothing. Case is ignored here, whereas the key search hashes the name as it
// stands.
const VrHandsState* GameInputDevices::FindVrHandsByName(const char* name) const {
    if (!name) return nullptr;
    for (u32 i = 0; i < MAX_VRHANDS; ++i)
        if (const VrHandsState* vr = VrHandsSlot(i); vr && SameTextIgnoringCase(ModelText(*vr).text, name)) return vr;
    return nullptr;
}

}  // namespace tavik
