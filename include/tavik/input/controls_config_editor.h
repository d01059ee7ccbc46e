#pragma once
// The controls editor: shows and changes the first player's controls
// configuration while the game runs. Every change is applied to the player
// at once; Save also writes the user's file, Cancel re-applies the copy taken
// when editing started. The controller task draws it once per frame after
// the input evaluation, holding the lock of the basic inputs.
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/input/controls_config_editing.h"
#include "tavik/input/force_feedback_tuning.h"
#include "tavik/rde/vector.h"

namespace tavik {

class GameInputDevices;
class JoystickDatabase;
struct UserInputStructure;

class ControlsConfigEditor {
public:
    using DeviceName = ControlsConfigDevice;
    using ContextKey = ControlContextIndex::ContextKey;
    using InputFieldKey = ControlContextIndex::InputFieldKey;

    // The player's side: its current configuration, and applying an edited
    // one so that its input evaluation uses it at once.
    struct PlayerCallbacks {
        void (*getConfig)(void* user, s32 player, EditableControlsConfig& out);
        void (*applyConfig)(void* user, s32 player, const EditableControlsConfig& config);
        void* user;
    };
    // (player, context short name) → the player's current record, or null.
    using LiveRecord = UserInputStructure* (*)(void* user, s32 player, const char* context);

    // window: the open flag; builtIn: the default items Save completes the
    // configuration with; contexts: the registry's.
    ControlsConfigEditor(ImGuiDeveloperWindow& window, JoystickDatabase& database, const PlayerCallbacks& player,
                         const ControlsConfig* builtIn, ArrayView<const ControlContextInfo> contexts);
    ControlsConfigEditor(const ControlsConfigEditor&) = delete;
    ControlsConfigEditor& operator=(const ControlsConfigEditor&) = delete;

    // True when the editing page was shown this frame.
    bool Draw(GameInputDevices& devices, LiveRecord live, void* liveUser, ArrayView<const ControlsConfig> defaults);
    void RefreshDeviceNames(GameInputDevices* devices);
    const char* GetContextLabel(const char* shortName) const { return m_index.GetContextLabel(shortName); }

    // Whether any controls editor window is open (set by every Draw).
    static bool AnyOpen();
    // The Help button's browser (the platform overlay); none hides it.
    void SetHelpBrowser(void (*show)(const char* address)) { m_showBrowser = show; }

    // What the page's buttons do.
    void StartEditing();
    // False: the file could not be written; editing goes on with the error shown.
    bool Save();
    void Cancel();
    void Clear();
    // Replaces the items with those of the listed, ticked configurations.
    void LoadDefaults(ArrayView<const ControlsConfig> configs, ArrayView<const u8> ticked, GameInputDevices* devices,
                      bool connectedOnly);
    // Whether Load Defaults lists a configuration.
    static bool ListsDefault(const ControlsConfig& config, GameInputDevices* devices, bool connectedOnly);
    // The new-mapping template for a device of the list and a kind.
    void SetNewMappingDevice(s32 device, s32 kind);
    void AddNewMapping();
    // The force-feedback dialog on its working copy.
    void OpenForceFeedback();
    ForceFeedbackTuning& ForceFeedbackWorkingCopy() { return m_feedback; }
    void AcceptForceFeedback();
    // The pruned, completed, sorted configuration applied to the player.
    void Refresh();
    // The device filter's key: a joystick's own, else its class's.
    u64 DeviceFilterKey() const;

    bool IsEditing() const { return m_player >= 0; }
    EditableControlsConfig& Config() { return m_config; }
    const EditableControlsConfig& Backup() const { return m_backup; }
    ArrayView<const DeviceName> Devices() const { return {m_devices.data(), m_devices.size()}; }
    const ControlsConfig::Item& NewMapping() const { return m_newMapping; }
    const char* SaveError() const { return m_saveError; }

    s32 m_categoryFilter = -1;
    s32 m_deviceFilter = -1;
    bool m_filterJoystickInputs = true;
    bool m_showConnectedOnly = true;

protected:
    ~ControlsConfigEditor() = default;

private:
    const DeviceName* Device(s32 index) const;
    void Apply();
    void DrawPage(GameInputDevices& devices, LiveRecord live, void* liveUser, ArrayView<const ControlsConfig> defaults,
                  bool minimal);
    void DrawLoadDefaults(GameInputDevices& devices, ArrayView<const ControlsConfig> defaults);
    void DrawForceFeedbackDialog();
    void DrawTable(GameInputDevices& devices, LiveRecord live, void* liveUser);
    void DrawNewMapping(GameInputDevices& devices);
    bool DrawMapping(InputMapping& mapping, GameInputDevices& devices);

    ImGuiDeveloperWindow* m_window;
    JoystickDatabase* m_database;
    PlayerCallbacks m_callbacks;
    const ControlsConfig* m_builtIn;
    ArrayView<const ControlContextInfo> m_contexts;
    ControlContextIndex m_index;
    void (*m_showBrowser)(const char*) = nullptr;

    s32 m_player = -1;
    EditableControlsConfig m_config;
    EditableControlsConfig m_backup;
    rde::vector<DeviceName> m_devices;
    ControlsConfig::Item m_newMapping{};
    s32 m_newMappingDevice = -1;
    s32 m_newMappingKind = InputMapping::Action;
    ForceFeedbackTuning m_feedback;
    rde::vector<u8> m_highlight;
    char m_nickname[256] = {};
    bool m_changed = false;
    bool m_loadDefaultsArmed = false;
    bool m_setColumns = false;
    const char* m_saveError = nullptr;
};

// The developer window "Controls" (menu "Hardware"); the controller task
// draws the editor, so its own Draw does nothing.
class ControlsConfigDevWindow final : public ImGuiDeveloperWindow, public ControlsConfigEditor {
public:
    ControlsConfigDevWindow(JoystickDatabase& database, const PlayerCallbacks& player, const ControlsConfig* builtIn,
                            ArrayView<const ControlContextInfo> contexts);
    ~ControlsConfigDevWindow() override { Unregister(); }

    const char* GetName() const override { return "Controls"; }
    const char* GetCategory(int) const override { return "Hardware"; }
    using ControlsConfigEditor::Draw;
    void Draw() override {}
};

}  // namespace tavik
