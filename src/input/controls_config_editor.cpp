/*
 * Draws the controls page and carries its edits to the player and to disk. Editing works on
 * m_config, with m_backup holding the state to return to; changes are applied to the player as
 * they are made, so Cancel has to apply the backup. Most operations only set m_changed, and
 * DrawPage then rebuilds the device list before the filters and the item list after them, so the
 * table below sees both up to date. Device choices are indexes into m_devices, and pointers into
 * that list end with the next rebuild. Changes that would disturb a list being walked wait until
 * the walk is over.
 */
#include "tavik/input/controls_config_editor.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_renderer.h"
#include "tavik/imgui/imgui_widgets.h"
#include "tavik/input/force_feedback_tuning_page.h"
#include "tavik/input/game_input_devices.h"
#include "tavik/input/gamepad_devices.h"
#include "tavik/input/input_context.h"
#include "tavik/input/input_device_states.h"
#include "tavik/input/input_field.h"
#include "tavik/input/joystick_database.h"
#include "tavik/input/joystick_devices.h"
#include "tavik/input/mapping_widgets.h"
#include "tavik/input/serial_devices.h"
#include "tavik/input/vr_hands_devices.h"

namespace tavik {

namespace {

// Static, so AnyOpen can answer without an editor at hand; each Draw writes it anew.
constinit Atomic s_editorOpen{0};

// The community guide to the game's controls, in the platform's browser.
constexpr const char* kControlsGuide = "https://steamcommunity.com/app/0/guides/";

const char* ClassIcon(s32 deviceClass) {
    switch (deviceClass) {
        case InputDeviceClass::Keyboard:
            return ImGuiIcon::kKeyboard;
        case InputDeviceClass::Mouse:
            return ImGuiIcon::kMouse;
        case InputDeviceClass::Gamepad:
            return ImGuiIcon::kGamepad;
        case InputDeviceClass::Joystick:
            return ImGuiIcon::kJoystick;
        case InputDeviceClass::VrHands:
            return ImGuiIcon::kHand;
        default:
            return "";
    }
}

bool DeviceListed(const rde::vector<ControlsConfigDevice>& list, InputDeviceClass::Type deviceClass, u64 key,
                  const char* name) {
    for (const ControlsConfigDevice& d : list) {
        if (d.deviceClass != deviceClass) continue;
        // Joysticks are told apart by key, since two may share a name, and callers may then pass a
        // null name. Every other class is compared by name, which must not be null.
        if (deviceClass == InputDeviceClass::Joystick ? d.key == key : strcmp(d.name.c_str(), name) == 0) return true;
    }
    return false;
}

void Push(rde::vector<ControlsConfigDevice>& list, const char* name, u64 key, InputDeviceClass::Type deviceClass) {
    ControlsConfigDevice d;
    d.name = name ? name : "";
    d.key = key;
    d.deviceClass = deviceClass;
    list.push_back(d);
}

// The tick of a built-in configuration in the GUI's storage; names come from
// files, so they are hashed as bytes, never read as ids.
ImGuiID TickId(const ControlsConfig& config) {
    const char* name = config.name ? config.name : "";
    return ImHashData(name, strlen(name), ImGui::GetID("##ticks"));
}

// Fields the table leaves out. Their items stay in the configuration, so applying and saving still
// include them if they are registered.
bool IsHiddenField(const char* field) {
    return IgnoreCaseText::Equal(field, "cheat") || IgnoreCaseText::Equal(field, "unlockCell") ||
           IgnoreCaseText::Equal(field, "debugPause");
}

// Tooltip text from data: never a format.
void Tooltip(const char* format, const char* a, const char* b = nullptr) {
    // Tests the widget submitted last, so the call must directly follow the one it describes.
    if (!ImGui::IsItemHovered()) return;
    char text[512];
    if (b)
        snprintf(text, sizeof text, format, a ? a : "", b);
    else
        snprintf(text, sizeof text, format, a ? a : "");
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text);
    ImGui::EndTooltip();
}

}  // namespace

// --- InputMapping helpers -------------------------------------------------

bool InputMapping::IsDevicePresent(GameInputDevices& devices) const {
    switch (device) {
        case InputDeviceClass::Keyboard:
        case InputDeviceClass::Mouse:
            return true;
        case InputDeviceClass::Gamepad: {
            GamepadDevices& pads = devices.Gamepads();
            // One connected pad is enough, because a gamepad mapping names no particular pad.
            for (u32 i = 0; i < GamepadDevices::kMaxPads; ++i)
                if (pads.Connected(i)) return true;
            return false;
        }
        case InputDeviceClass::Joystick:
            // The key holds the vendor id in the high 32 bits and the product id in the low ones:
            // 0x0000123400005678 is vendor 0x1234, product 0x5678.
            return devices.FindJoystickState(u32(joystick.vidPid >> 32), u32(joystick.vidPid)) != nullptr;
        case InputDeviceClass::VrHands:
            return devices.FindVrHandsByKey(VidPid()) != nullptr;
        default:
            return false;
    }
}

void InputMapping::SetVrModel(const char* name) {
    if (!tqVerifyMsg(device == InputDeviceClass::VrHands, "Device()==InputDeviceClass::VrHands")) return;
    // The model is kept in a fixed array: a longer name is cut to fit and always ends in a
    // terminator.
    snprintf(vr.model, sizeof vr.model, "%s", name ? name : "");
}

void InputMapping::SetVidPid(u64 key) {
    // The key belongs to joystick mappings only, so the device class must be set before this call;
    // otherwise the mapping is left alone.
    if (!tqVerifyMsg(device == InputDeviceClass::Joystick, "Device()==InputDeviceClass::Joystick")) return;
    joystick.vidPid = key;
}

// --- Editor -----------------------------------------------------------------

ControlsConfigEditor::ControlsConfigEditor(ImGuiDeveloperWindow& window, JoystickDatabase& database,
                                           const PlayerCallbacks& player, const ControlsConfig* builtIn,
                                           ArrayView<const ControlContextInfo> contexts)
    : m_window(&window),
      m_database(&database),
      m_callbacks(player),
      m_builtIn(builtIn),
      m_contexts(contexts),
      m_index(contexts) {
    m_devices.reserve(16);
    m_newMapping.mapping = InputMapping();
}

bool ControlsConfigEditor::AnyOpen() { return int(s_editorOpen) != 0; }

// Turns an index into a list entry. Null stands for no choice, which covers -1 as well as an index
// past the end of a shortened list. The pointer is good only until RefreshDeviceNames clears the
// list.
const ControlsConfigEditor::DeviceName* ControlsConfigEditor::Device(s32 index) const {
    return index >= 0 && u32(index) < m_devices.size() ? &m_devices[u32(index)] : nullptr;
}

void ControlsConfigEditor::Apply() {
    if (m_callbacks.applyConfig) m_callbacks.applyConfig(m_callbacks.user, 0, m_config);
}

// Begins a session for player 0. The configuration is emptied first, so without a getConfig
// callback editing starts from nothing. The backup is taken before any refresh adds placeholders,
// and m_changed makes the page build its lists in the same frame.
void ControlsConfigEditor::StartEditing() {
    m_player = 0;
    m_config = EditableControlsConfig();
    if (m_callbacks.getConfig) m_callbacks.getConfig(m_callbacks.user, 0, m_config);
    m_backup = m_config;
    m_changed = true;
    m_setColumns = true;
    m_saveError = nullptr;
}

bool ControlsConfigEditor::Save() {
    // Pruning has to come first: it drops the placeholders of unbound fields, which would
    // otherwise count as mapped and keep the built-in items out. A field left unbound is therefore
    // saved with its built-in mappings, if there are any.
    m_config.PruneUnregisteredItems(m_index);
    if (m_builtIn) m_config.AddMissingDefaultItems(*m_builtIn);
    Apply();
    if (!SaveControlsConfig(m_config.GetConfig(), m_database)) {
        // Nothing was written: the player keeps editing, the page says why.
        m_saveError = "The controls could not be saved.";
        return false;
    }
    m_saveError = nullptr;
    // A player of -1 marks that no session is running. It is set only after a successful save, so
    // a failed one keeps the session and its edits.
    m_player = -1;
    return true;
}

void ControlsConfigEditor::Cancel() {
    // Edits have already reached the player through Apply, so dropping them here is not enough:
    // the backup must be applied too.
    m_config = m_backup;
    Apply();
    m_player = -1;
    m_saveError = nullptr;
}

void ControlsConfigEditor::Clear() {
    m_config.items.clear();
    m_changed = true;
}

// Decides whether a built-in configuration is offered. With connectedOnly, its first item speaks
// for the whole: if that maps a gamepad and no pad is connected, the configuration is left out,
// whatever its other items use. An empty one is left out too, as is any when devices is null.
bool ControlsConfigEditor::ListsDefault(const ControlsConfig& config, GameInputDevices* devices, bool connectedOnly) {
    if (!connectedOnly) return true;
    if (config.items.Empty()) return false;
    return devices && config.items[0].mapping.IsDevicePresent(*devices);
}

void ControlsConfigEditor::LoadDefaults(ArrayView<const ControlsConfig> configs, ArrayView<const u8> ticked,
                                        GameInputDevices* devices, bool connectedOnly) {
    // Replaces the mappings rather than merging them. Several ticked configurations add up, in the
    // order given, and a missing entry in ticked counts as not ticked.
    m_config.items.clear();
    for (u32 i = 0; i < configs.Size(); ++i) {
        if (i < ticked.Size() && ticked[i] && ListsDefault(configs[i], devices, connectedOnly))
            m_config.AddItems(configs[i].items);
    }
    m_changed = true;
}

// The dialog edits this copy, so closing it without OK leaves the configuration's own tuning
// untouched.
void ControlsConfigEditor::OpenForceFeedback() { m_feedback = m_config.forceFeedback; }

void ControlsConfigEditor::AcceptForceFeedback() {
    m_config.forceFeedback = m_feedback;
    m_changed = true;
}

// The key DrawTable compares mappings with. A joystick has its own; any other class gets its class
// vendor id in the high half and 0 in the low half. Without a filter the result is 0, and
// DrawTable then does not use it.
u64 ControlsConfigEditor::DeviceFilterKey() const {
    const DeviceName* d = Device(m_deviceFilter);
    if (!d) return 0;
    if (d->deviceClass == InputDeviceClass::Joystick) return d->key;
    return u64(DeviceClassVid(d->deviceClass)) << 32;
}

void ControlsConfigEditor::Refresh() {
    // Old placeholders go before new ones are made, since the fields that need one depend on the
    // device filter. Switching from all devices to the gamepad, for instance, adds a row for every
    // field without a gamepad mapping. Sorting by field then brings the items of one field
    // together, which DrawTable relies on for its groups.
    m_config.PruneUnregisteredItems(m_index);
    m_config.AddUnboundItems(Device(m_deviceFilter), m_contexts);
    m_config.SortItems(false);
    Apply();
    m_changed = false;
}

void ControlsConfigEditor::RefreshDeviceNames(GameInputDevices* devices) {
    // Rebuilds the list that m_deviceFilter and m_newMappingDevice index. Keyboard, mouse and
    // gamepad always take 0, 1 and 2; VR models follow, sorted by name, then joysticks, sorted by
    // key.
    m_devices.clear();
    Push(m_devices, "Keyboard", 0, InputDeviceClass::Keyboard);
    Push(m_devices, "Mouse", 0, InputDeviceClass::Mouse);
    Push(m_devices, "Gamepad", 0, InputDeviceClass::Gamepad);

    // VR models: the configuration's, then the valid devices'.
    rde::vector<ControlsConfigDevice> vr;
    const char* previous = nullptr;
    for (const ControlsConfig::Item& item : m_config.items) {
        if (item.mapping.device != InputDeviceClass::VrHands) continue;
        const char* model = item.mapping.vr.model;
        if (previous && strcmp(previous, model) == 0) continue;
        previous = model;
        Push(vr, model, 0, InputDeviceClass::VrHands);
    }
    if (devices) {
        VrHandsDevicesImpl& hands = devices->VrHands();
        for (u32 i = 0; i < VrHandsDevicesImpl::MAX_VRHANDS; ++i) {
            if (!hands.IsValid(i)) continue;
            const char* model = hands.m_states[i].modelName;
            if (!DeviceListed(vr, InputDeviceClass::VrHands, 0, model)) Push(vr, model, 0, InputDeviceClass::VrHands);
        }
    }
    std::sort(vr.begin(), vr.end(), [](const ControlsConfigDevice& a, const ControlsConfigDevice& b) {
        return strcmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    for (const ControlsConfigDevice& d : vr) m_devices.push_back(d);

    // Joysticks: the configuration's, the connected ones and the OIS devices.
    rde::vector<ControlsConfigDevice> sticks;
    const LiveDeviceNames* live = devices ? devices->LiveDevices() : nullptr;
    u64 previousKey = 0;
    bool any = false;
    for (const ControlsConfig::Item& item : m_config.items) {
        if (item.mapping.device != InputDeviceClass::Joystick) continue;
        const u64 key = item.mapping.VidPid();
        if (any && key == previousKey) continue;
        any = true;
        previousKey = key;
        Push(sticks, m_database->GetDeviceName(key, live), key, InputDeviceClass::Joystick);
    }
    if (devices) {
        // Adds a live device unless its key is listed already. Ordinary joysticks prefer the
        // database's name and fall back to their own when that is missing or empty; with ownName
        // the device's own name is used at once. A name taken from the device is also added to the
        // database.
        auto addLive = [&](const JoystickState& state, bool ownName) {
            const u64 key = u64(state.vendorId) << 32 | state.productId;
            if (DeviceListed(sticks, InputDeviceClass::Joystick, key, nullptr)) return;
            const char* name = ownName ? nullptr : m_database->GetDeviceName(key, live);
            if (!name || !name[0]) {
                name = state.name ? state.name : "";
                m_database->AddName(key, name);
            }
            Push(sticks, name, key, InputDeviceClass::Joystick);
        };
        JoystickDevices& joysticks = devices->Joysticks();
        for (u32 i = 0; i < JoystickDevices::kMaxJoysticks; ++i)
            if (joysticks.m_valid[i]) addLive(joysticks.m_states[i], false);
        SerialDevices& serial = devices->Serial();
        for (u32 i = 0; i < SerialDevices::kMaxSlots; ++i)
            if (serial.m_valid[i]) addLive(serial.m_states[i], true);
    }
    // Keys decide the order, not names, so renaming a joystick does not move its entry.
    std::stable_sort(sticks.begin(), sticks.end(),
                     [](const ControlsConfigDevice& a, const ControlsConfigDevice& b) { return a.key < b.key; });
    for (const ControlsConfigDevice& d : sticks) m_devices.push_back(d);
}

void ControlsConfigEditor::SetNewMappingDevice(s32 device, s32 kind) {
    m_newMappingDevice = device;
    m_newMappingKind = kind;
    const DeviceName* d = Device(device);
    // The choice is remembered even when the index matches no entry, but the draft mapping is then
    // left as it was.
    if (!d) return;
    InputMapping& m = m_newMapping.mapping;
    // Starts from a blank mapping, so nothing entered for the previous device or kind carries
    // over.
    m = InputMapping();
    m.kind = kind;
    // Must precede SetVidPid and SetVrModel below, which refuse a mapping of another class.
    m.device = d->deviceClass;
    const bool axis = kind == InputMapping::Range;
    switch (d->deviceClass) {
        case InputDeviceClass::Keyboard:
            if (axis)
                m.keyRange = {0, 0};
            else
                m.keyAction.key = 32;
            break;
        case InputDeviceClass::Mouse:
            if (axis) m.mouse.sensitivity = m.mouse.exponent = 1.0f;
            break;
        case InputDeviceClass::Gamepad:
        case InputDeviceClass::Joystick:
        case InputDeviceClass::VrHands: {
            // These three classes keep their input in the same Axis type, so one reference lets
            // them share the setup below.
            InputMapping::Axis& a = d->deviceClass == InputDeviceClass::Gamepad    ? m.gamepad
                                    : d->deviceClass == InputDeviceClass::Joystick ? m.joystick.input
                                                                                   : m.vr.input;
            if (axis) {
                a.sensitivity = a.exponent = 1.0f;
                a.deadzone = 0.0f;
                a.extraAxisMode = 0;
            }
            break;
        }
        default:
            break;
    }
    // The device entry carries the joystick's key: two devices may share a name.
    if (d->deviceClass == InputDeviceClass::Joystick) m.SetVidPid(d->key);
    if (d->deviceClass == InputDeviceClass::VrHands) m.SetVrModel(d->name.c_str());
}

void ControlsConfigEditor::AddNewMapping() {
    // Without a device the draft is not a usable mapping, so nothing is added.
    if (!Device(m_newMappingDevice)) return;
    m_config.AddItems({&m_newMapping, 1});
}

// --- Drawing ----------------------------------------------------------------

bool ControlsConfigEditor::Draw(GameInputDevices& devices, LiveRecord live, void* liveUser,
                                ArrayView<const ControlsConfig> defaults) {
    // Written before the early return, so that closing the window also clears the flag.
    s_editorOpen = m_window->IsOpen() ? 1 : 0;
    if (!m_window->IsOpen()) return false;
    ImGuiLock lock(ImGuiLockMode::ShowsMinimalGui, true);
    const bool minimal = lock && lock.MinimalGui();
    bool shown = false;
    {
        // The inner block ends this window object before the full-screen one below is created.
        ImGuiWindow window(lock, *m_window, 1, 900, 600);
        if (window.visible) {
            DrawPage(devices, live, liveUser, defaults, false);
            shown = IsEditing();
        }
    }
    // The window is tested again because drawing it may have closed it.
    if (!minimal || !m_window->IsOpen()) return shown;
    // In place of the developer tools: the whole screen.
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    const int flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse;
    ImGuiWindow window(lock, "Configure Controls", nullptr, flags, 1, 0, 0, true);
    if (!window.visible) return shown;
    DrawPage(devices, live, liveUser, defaults, true);
    return IsEditing();
}

void ControlsConfigEditor::DrawPage(GameInputDevices& devices, LiveRecord live, void* liveUser,
                                    ArrayView<const ControlsConfig> defaults, bool minimal) {
    if (!IsEditing()) {
        // In the full-screen page there is no Edit button: editing starts as soon as the page is
        // drawn.
        if (!minimal && !ImGui::Button("Edit")) return;
        StartEditing();
    }
    // Set before Save can run, whatever name the player's configuration came with.
    m_config.name = "userConfig";

    if (ImGui::Button("Save")) {
        if (Save() && minimal) m_window->SetOpen(false);
        // After a successful save there is no session left to draw. After a failed one the page
        // goes on and shows m_saveError below.
        if (!IsEditing()) return;
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) {
        Cancel();
        if (minimal) m_window->SetOpen(false);
        return;
    }
    ImGui::SameLine();
    if (ImGui::Button("Load Defaults")) ImGui::OpenPopup("Load Defaults");
    ImGui::SameLine();
    if (ImGui::Button("Clear")) Clear();
    if (m_saveError) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.3f, 0.3f, 1));
        ImGui::TextUnformatted(m_saveError);
        ImGui::PopStyleColor();
    }
    DrawLoadDefaults(devices, defaults);
    // Comes after the Clear button and the loading of defaults, which both replace the items, and
    // before the device combo, which lists the result. m_changed stays set here; Refresh clears it
    // further down.
    if (m_changed) RefreshDeviceNames(&devices);

    // Filters.
    const float fifth = ImGui::GetContentRegionAvail().x / 5;
    const ArrayView<const ControlContextInfo> contexts = m_contexts;
    ImGui::SetNextItemWidth(fifth);
    const bool category = m_categoryFilter >= 0 && u32(m_categoryFilter) < contexts.Size();
    if (ImGui::BeginCombo("##Category", category ? contexts[u32(m_categoryFilter)].name : "All Categories")) {
        // A category only hides rows while the table is drawn, so unlike a device choice it does
        // not set m_changed.
        if (ImGui::Selectable("All", m_categoryFilter < 0)) m_categoryFilter = -1;
        for (u32 i = 0; i < contexts.Size(); ++i) {
            ImGui::PushID(int(i));
            if (ImGui::Selectable(contexts[i].name ? contexts[i].name : "", m_categoryFilter == s32(i)))
                m_categoryFilter = s32(i);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(fifth);
    const DeviceName* chosen = Device(m_deviceFilter);
    if (ImGui::BeginCombo("##Device", chosen ? chosen->name.c_str() : "All Devices")) {
        if (ImGui::Selectable("All", !chosen)) {
            m_deviceFilter = -1;
            // The device filter decides which fields need a placeholder row, so the items must be
            // rebuilt.
            m_changed = true;
        }
        for (u32 i = 0; i < m_devices.size(); ++i) {
            ImGui::PushID(int(i));
            if (ImGui::Selectable(m_devices[i].name.c_str(), m_deviceFilter == s32(i))) {
                m_deviceFilter = s32(i);
                m_changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    if (ImGui::Button("Force Feedback")) {
        OpenForceFeedback();
        ImGui::OpenPopup("Force Feedback");
    }
    ImGui::SameLine();
    ImGui::Checkbox("Filter joystick inputs", &m_filterJoystickInputs);
    if (m_showBrowser) {
        ImGui::SameLine();
        if (ImGui::Button("Help")) m_showBrowser(kControlsGuide);
    }
    DrawForceFeedbackDialog();

    // Placed after all the controls that can set m_changed, so a new filter or accepted tuning
    // takes effect in this frame's table.
    if (m_changed) Refresh();
    DrawTable(devices, live, liveUser);
    DrawNewMapping(devices);
}

void ControlsConfigEditor::DrawLoadDefaults(GameInputDevices& devices, ArrayView<const ControlsConfig> defaults) {
    if (m_loadDefaultsArmed) {
        // Armed by OK in the previous frame.
        ImGuiStorage* storage = ImGui::GetStateStorage();
        rde::vector<u8> ticked;
        for (const ControlsConfig& c : defaults)
            ticked.push_back(storage->GetBool(TickId(c), !c.alternative) ? 1 : 0);
        LoadDefaults(defaults, {ticked.data(), ticked.size()}, &devices, m_showConnectedOnly);
        m_loadDefaultsArmed = false;
    }
    if (!ImGui::BeginPopupModal("Load Defaults", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Checkbox("Show connected devices only", &m_showConnectedOnly);
    ImGui::Separator();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    for (u32 i = 0; i < defaults.Size(); ++i) {
        const ControlsConfig& c = defaults[i];
        // LoadDefaults applies the same test, so a configuration hidden here is not loaded even if
        // it is ticked.
        if (!ListsDefault(c, &devices, m_showConnectedOnly)) continue;
        bool* ticked = storage->GetBoolRef(TickId(c), !c.alternative);
        ImGui::PushID(int(i));
        ImGui::Checkbox("##ticked", ticked);
        ImGui::SameLine();
        ImGui::TextUnformatted(c.name ? c.name : "");
        ImGui::PopID();
    }
    if (ImGui::Button("OK", ImVec2(120, 0))) {
        m_loadDefaultsArmed = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void ControlsConfigEditor::DrawForceFeedbackDialog() {
    if (!ImGui::BeginPopupModal("Force Feedback", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("Force Feedback");
    DrawForceFeedbackTuning(m_feedback);
    if (ImGui::Button("OK", ImVec2(120, 0))) {
        AcceptForceFeedback();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SetItemDefaultFocus();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Draws the widget that fits the mapping's kind and device and returns that widget's result, which
// DrawTable takes as an edit to apply. Unbound mappings have no widget and give false. The
// joystick filter is passed on inverted: all is true when the box is not ticked.
bool ControlsConfigEditor::DrawMapping(InputMapping& m, GameInputDevices& devices) {
    const bool all = !m_filterJoystickInputs;
    if (m.kind == InputMapping::Action) {
        switch (m.device) {
            case InputDeviceClass::Keyboard:
                return DrawKeyCombo("##key", m.keyAction.key);
            case InputDeviceClass::Mouse:
                return DrawMouseButtonCombo(m.mouse.index);
            case InputDeviceClass::Gamepad:
                return DrawGamepadButtonCombo(m.gamepad.index, devices, m_player);
            case InputDeviceClass::Joystick:
                return DrawJoystickButtonMapping(m.joystick, devices, *m_database, all);
            case InputDeviceClass::VrHands:
                return DrawVrButtonMapping(m.vr, devices);
            default:
                return false;
        }
    }
    switch (m.device) {
        case InputDeviceClass::Keyboard:
            return DrawKeyPairMapping(m.keyRange);
        case InputDeviceClass::Mouse:
            return DrawMouseAxisMapping(m.mouse);
        case InputDeviceClass::Gamepad:
            return DrawGamepadAxisMapping(m.gamepad, devices, m_player);
        case InputDeviceClass::Joystick:
            return DrawJoystickAxisMapping(m.joystick, devices, *m_database, all);
        case InputDeviceClass::VrHands:
            return DrawVrAxisMapping(m.vr, devices);
        default:
            return false;
    }
}

void ControlsConfigEditor::DrawTable(GameInputDevices& devices, LiveRecord live, void* liveUser) {
    bool structural = false, edited = false, renamed = false;
    const DeviceName* filter = Device(m_deviceFilter);
    const u64 filterKey = DeviceFilterKey();
    const char* category = m_categoryFilter >= 0 && u32(m_categoryFilter) < m_contexts.Size()
                               ? m_contexts[u32(m_categoryFilter)].shortName
                               : nullptr;
    m_highlight.resize(m_config.items.size());
    // Fades the press lights by 10 a frame: 255, 245 and so on down to 5, then 0, which takes 26
    // frames. Values of 10 or less go straight to 0, so the byte never wraps.
    for (u8& h : m_highlight) h = h > 10 ? u8(h - 10) : 0;

    ImGui::BeginChild("##mappings");
    ImGui::Columns(4, "##columns");
    if (m_setColumns) {
        const float w = ImGui::GetWindowContentRegionWidth();
        // The first three columns take 10, 20 and 20 percent, leaving about half the width for the
        // mapping widgets. This is done once per session, so widths the player drags are kept.
        ImGui::SetColumnWidth(0, w * 0.1f);
        ImGui::SetColumnWidth(1, w * 0.2f);
        ImGui::SetColumnWidth(2, w * 0.2f);
        m_setColumns = false;
    }
    const char* groupContext = nullptr;
    const char* groupField = nullptr;
    for (u32 i = 0; i < m_config.items.size(); ++i) {
        ControlsConfig::Item& item = m_config.items[i];
        if (IgnoreCaseText::Equal(item.context, "Dev") || IsHiddenField(item.name)) continue;
        if (category && !IgnoreCaseText::Equal(category, item.context)) continue;
        UserInputStructure* record = live ? live(liveUser, m_player, item.context) : nullptr;
        const InputField* field = m_index.FindField(item.context, item.name);
        // A row needs both the player's live record for its context and a registered field, as the
        // value shown is read through the two. With no live callback the table stays empty.
        if (!record || !field) continue;
        const s32 cls = item.mapping.device;
        if (filter && cls != InputDeviceClass::None) {
            // VR hands are matched by model name, the other classes by key, so a joystick filter
            // passes one joystick and a keyboard filter every keyboard mapping. Unbound items skip
            // this test, since their placeholders were made for the current filter.
            if (cls == InputDeviceClass::VrHands ? !IgnoreCaseText::Equal(item.mapping.vr.model, filter->name.c_str())
                                                 : item.mapping.VidPid() != filterKey)
                continue;
        }
        ImGui::PushID(int(i));
        // Items of one field are adjacent after sorting, so comparing with the last drawn group is
        // enough to find where the next one starts.
        const bool first = !(groupContext && IgnoreCaseText::Equal(groupContext, item.context) &&
                             IgnoreCaseText::Equal(groupField, item.name));
        if (first) {
            ImGui::Separator();
            ImGui::TextUnformatted(GetContextLabel(item.context));
            groupContext = item.context;
            groupField = item.name;
        }
        // Each row must call NextColumn four times, even where a cell stays blank; one call fewer
        // would shift every later row.
        ImGui::NextColumn();
        if (first) {
            // The slot belongs to the field, not to a single mapping, so its value is drawn once
            // per group.
            InputSlot& slot = field->GetBaseInput(*record);
            if (field->kind == InputField::kAction) {
                if (slot.presses != 0) m_highlight[i] = 255;
                ImGui::ColorButton("##value", ImVec4(m_highlight[i] / 255.0f, 0, 0, 1), ImGuiColorEditFlags_NoTooltip,
                                   ImVec2(ImGui::GetFrameHeight(), ImGui::GetFrameHeight()));
            } else {
                ImGui::SetNextItemWidth(ImGui::GetColumnWidth() / 4);
                float shown = slot.value * 100.0f;  // a copy: changes are not kept
                if (field->maxValue == __builtin_inff()) {
                    float value = slot.value;
                    ImGui::InputFloat("##value", &value, 0, 0, "%.3f");
                } else {
                    // The slider works in percent. A maximum of 2 gives -200 to 200, or 0 to 200
                    // for a unipolar field, and a slot value of 0.5 reads 50%. A maximum of 0 or
                    // less is taken as 1, while an infinite one has no range to slide over and
                    // gets the plain number above.
                    const float max = (field->maxValue > 0 ? field->maxValue : 1.0f) * 100.0f;
                    ImGui::SliderFloat("##value", &shown, field->mode == InputField::kUnipolar ? 0.0f : -max, max,
                                       "%.0f%%");
                }
            }
            ImGui::SameLine();
            if (ImGui::Button(ImGuiIcon::kAdd)) {
                // The draft begins as a copy of this item. If a device filter is set, the next
                // call replaces the mapping with a blank one for that device and the same kind; if
                // not, the copied mapping stays until a device is chosen.
                m_newMapping = item;
                SetNewMappingDevice(m_deviceFilter, m_newMappingKind = item.mapping.kind);
                m_newMapping.context = item.context;
                m_newMapping.name = item.name;
                ImGui::OpenPopup("NewMapping");
            }
            Tooltip("Add new mapping for %s", field->name);
            ImGui::SameLine();
            ImGui::TextUnformatted(field->name ? field->name : "");
        }
        ImGui::NextColumn();
        bool deleted = false;
        if (cls != InputDeviceClass::None) {
            const char* deviceName = "";
            switch (cls) {
                case InputDeviceClass::Keyboard:
                    deviceName = "Keyboard";
                    break;
                case InputDeviceClass::Mouse:
                    deviceName = "Mouse";
                    break;
                case InputDeviceClass::Gamepad:
                    deviceName = "Gamepad";
                    break;
                case InputDeviceClass::Joystick:
                    deviceName = m_database->GetDeviceName(item.mapping.joystick.vidPid, devices.LiveDevices());
                    break;
                case InputDeviceClass::VrHands:
                    deviceName = item.mapping.vr.model;
                    break;
            }
            if (!deviceName) deviceName = "";
            // Only noted here: item is still used for the rest of the row, so the removal waits
            // until its columns and its ID are finished.
            if (ImGui::Button(ImGuiIcon::kDelete)) deleted = true;
            Tooltip("Delete this %s mapping for %s", deviceName, field->name);
            if (cls == InputDeviceClass::Joystick) {
                ImGui::SameLine();
                const char* name = deviceName;
                if (ImGui::RenamableText(name, m_nickname, "Joystick %d", int(i))) {
                    m_database->SetDeviceName(item.mapping.joystick.vidPid, name);
                    // The device list is rebuilt after the loop, because filter points into it and
                    // later rows still read it.
                    renamed = true;
                }
            }
            ImGui::SameLine();
            ImGui::TextUnformatted(ClassIcon(cls));
            ImGui::SameLine();
            ImGui::TextUnformatted(deviceName);
        }
        ImGui::NextColumn();
        if (!deleted && cls != InputDeviceClass::None) {
            ImGui::SetNextItemWidth(-1);
            edited |= DrawMapping(item.mapping, devices);
        }
        ImGui::NextColumn();
        ImGui::PopID();
        // The last item moves into this place, and stepping i back makes the loop draw it next. At
        // i = 0 the unsigned index wraps and the loop's increment brings it back to 0. Sorting
        // below restores the order.
        if (deleted) {
            m_config.items[i] = m_config.items.back();
            m_config.items.pop_back();
            structural = true;
            --i;
        }
    }
    ImGui::Columns(1);
    ImGui::EndChild();

    if (renamed) RefreshDeviceNames(&devices);
    if (structural) {
        m_config.PruneUnregisteredItems(m_index);
        // The device is looked up afresh, since a rename may just have rebuilt the list filter
        // pointed into; filter itself is only tested for null. A field that lost its last fitting
        // mapping gets its placeholder row back here.
        m_config.AddUnboundItems(filter ? Device(m_deviceFilter) : nullptr, m_contexts);
        m_config.SortItems(false);
        Apply();
    } else if (edited) {
        // Changing a mapping's values alters neither the set of rows nor their order, so pruning
        // and sorting are skipped.
        Apply();
    }
}

void ControlsConfigEditor::DrawNewMapping(GameInputDevices& devices) {
    if (!ImGui::BeginPopup("NewMapping")) return;
    bool added = false;
    const InputField* field = m_index.FindField(m_newMapping.context, m_newMapping.name);
    ImGui::TextUnformatted(GetContextLabel(m_newMapping.context));
    ImGui::SameLine();
    ImGui::TextUnformatted(field && field->name ? field->name : "");
    const DeviceName* device = Device(m_newMappingDevice);
    if (ImGui::BeginCombo("##Device", device ? device->name.c_str() : "Select Device")) {
        for (u32 i = 0; i < m_devices.size(); ++i) {
            ImGui::PushID(int(i));
            if (ImGui::Selectable(m_devices[i].name.c_str(), m_newMappingDevice == s32(i)))
                SetNewMappingDevice(s32(i), m_newMappingKind);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Looked up again, as the combo above may have changed the choice. Until a device is chosen
    // there is no OK button, so an unfinished draft cannot be added.
    device = Device(m_newMappingDevice);
    if (device) {
        // Picking a kind rebuilds the draft for the same device, which discards the input chosen
        // so far.
        if (ImGui::RadioButton("Button", m_newMappingKind == InputMapping::Action))
            SetNewMappingDevice(m_newMappingDevice, InputMapping::Action);
        ImGui::SameLine();
        if (ImGui::RadioButton("Axis", m_newMappingKind != InputMapping::Action))
            SetNewMappingDevice(m_newMappingDevice, InputMapping::Range);
        // The result is ignored: the draft is not part of the configuration, so there is nothing
        // to apply before OK.
        DrawMapping(m_newMapping.mapping, devices);
        if (ImGui::Button("OK", ImVec2(120, 0))) {
            AddNewMapping();
            added = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
    }
    if (ImGui::Button("Cancel", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    if (added) {
        // The same steps as after a deletion. Pruning drops the placeholder the new mapping makes
        // needless; with a filter on another device, AddUnboundItems puts one back for that
        // device.
        m_config.PruneUnregisteredItems(m_index);
        m_config.AddUnboundItems(Device(m_deviceFilter), m_contexts);
        m_config.SortItems(false);
        Apply();
    }
}

// One object is both the window and its editor. It passes itself to the editor's constructor,
// which only stores the address; the window is first used when Draw runs.
ControlsConfigDevWindow::ControlsConfigDevWindow(JoystickDatabase& database, const PlayerCallbacks& player,
                                                 const ControlsConfig* builtIn,
                                                 ArrayView<const ControlContextInfo> contexts)
    : ImGuiDeveloperWindow("Controls"), ControlsConfigEditor(*this, database, player, builtIn, contexts) {}

}  // namespace tavik
