#pragma once
// The local players' controls configurations and the input contexts built
// from them. Built once by the game systems after the first poll of the
// input devices, from the saved user configuration, the joystick database's
// controller files and the devices connected then, and again for player 0
// whenever the connected devices change. Each frame the input task
// decodes the devices through them into the frame's user inputs; the players'
// records of the last decode stay here for the controls HUD's icon trackers.
//
// Threads: the decode, the editor's apply and the icon trackers' reads all
// run under the lock of the basic inputs.
#include "gameplay/user_inputs.h"
#include "tavik/core/array.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/input/controls_config_editor.h"
#include "tavik/input/game_control_config.h"
#include "tavik/input/input_context.h"
#include "tavik/rde/vector.h"

namespace tavik {

class JoystickDatabase;
class Scope;
struct ControllerFeedback;

class UserInputConfig final : public UserInputIcons {
public:
    static constexpr u32 kMaxPlayers = 4;
    // Used devices collected over all players, each once.
    static constexpr u32 kMaxUsedDevices = 50;

    // One local player: four contexts in the order Dev, Vehicle, Menu,
    // InGameUpgrade (the context indices of UserInputRecord), and the
    // configuration they are built from.
    struct Player {
        Player();
        Player(const Player&) = delete;
        Player& operator=(const Player&) = delete;

        // Rebuilds the four contexts' mappings from config; the kept
        // records lose their sources, which pointed into the old mappings.
        void SetUpMappings();

        InputContext contexts[4];
        ControlsConfig config;
        // The editor's working copy; config views its items.
        EditableControlsConfig editable;
        // The contexts' records of the last decode.
        UserInputRecord lastInputs{};
        // The user's controls file, when it loaded: its contexts replace the
        // defaults' each time the configuration is composed.
        ControlsConfig userFile;
        bool hasUserFile = false;
    };

    // unassigned: receives the connected devices no player's configuration
    // takes; the caller applies them when the list is not empty.
    UserInputConfig(Scope& scope, u32 players, JoystickDatabase& database, ArrayView<const u64> connected,
                    rde::vector<u64>& unassigned);
    ~UserInputConfig();
    UserInputConfig(const UserInputConfig&) = delete;
    UserInputConfig& operator=(const UserInputConfig&) = delete;

    // Notes the devices now connected; the input task's next run chooses
    // player 0's configuration again for them (ApplyDeviceChange), so no
    // decode ever runs on mappings being rebuilt.
    void SelectForDevices(ArrayView<const u64> connected);
    // In the input task, under the lock of the basic inputs: applies the
    // last noted device change; true when one was noted.
    bool ApplyDeviceChange();
    // The controls editor's apply: the player's configuration becomes a copy
    // of editable and its contexts are rebuilt.
    void ApplyConfig(u32 player, const EditableControlsConfig& editable);

    u32 NumPlayers() const { return m_players; }
    // Always kMaxPlayers of them.
    Player& GetPlayer(u32 i);
    const Player& GetPlayer(u32 i) const;
    // The choice list: the built-in configuration, then every listed
    // controls file that loaded, in list order.
    ArrayView<const ControlsConfig> Configs() const { return {m_configs.Data(), m_configs.Size()}; }
    ArrayView<const u64> ConnectedDevices() const { return {m_connected.data(), m_connected.size()}; }
    JoystickDatabase& Database() const { return *m_database; }
    // The devices connected at the input task's last decode, named; read
    // under the lock of the basic inputs, which the task holds to refill it.
    const rde::vector<UserInputDeviceId>& ConnectedDeviceIds() const { return m_connectedIds; }
    // Lists the devices again only when they changed: listing copies every
    // name, and steady frames take nothing from the heap. devices null
    // lists none.
    void RefreshConnectedDeviceIds(GameInputDevices* devices, JoystickDatabase* database);

    // The icon trackers' reads: a player's record of the last decode, and
    // the player's mappings of one context and device class with their
    // fields' configuration keys. A player or context out of range has none.
    ArrayView<const u8> GetContextRecord(u32 player, u32 context) const override;
    void VisitMappings(u32 player, u32 context, InputDeviceClass::Type deviceClass, MappingVisitor visit,
                       void* user) const override;

private:
    void SetUpPlayer(Scope& scope, Player& player, rde::vector<u64>& used);
    // The player's configuration for the connected devices: the user's file
    // over the defaults, which are what the choice list holds for those
    // devices; tuning starts the force feedback without a file.
    void Compose(const Player& player, const ForceFeedbackTuning& tuning, EditableControlsConfig& out) const;

    u32 m_players;
    JoystickDatabase* m_database;
    rde::vector<u64> m_connected;
    ArrayView<ControlsConfig> m_configs;
    ArrayView<Player> m_player;  // from the building scope
    // A device change noted by SelectForDevices for the input task.
    Futex m_pendingLock;
    rde::vector<u64> m_pendingDevices;
    bool m_devicesChanged = false;
    rde::vector<UserInputDeviceId> m_connectedIds;
    u64 m_connectedIdsSignature = 0;
};

// The program's default bindings, also the controls editor's "Load
// Defaults": "idiot", the keyboard for the menus and the vehicle, listing
// the keyboard as its device, default force feedback; built on first use.
// The gamepad's come from the joystick database's controller files.
const ControlsConfig& GetBuiltInControlsConfig();
// Adds the defaults of every context editable's items do not name: a
// controls file overrides only the contexts it names.
void AddDefaultControls(EditableControlsConfig& editable, ArrayView<const ControlsConfig::Item> defaults);

// The controls editor's side of the players: a player's configuration, and
// applying an edited one (user: the UserInputConfig).
ControlsConfigEditor::PlayerCallbacks ControlsEditorCallbacks(UserInputConfig& config);
// A player's record of the last decode for a context short name (any case);
// null for another name or player.
UserInputStructure* ControlsEditorLiveRecord(void* userInputConfig, s32 player, const char* context);

// The editor's lookup in the frame's inputs (userInputs: the UserInputs): a
// user's context by name ("dev", "vehicle", "menu", "ingameupgrade", any
// case); null for another name or user.
UserInputStructure* FrameInputsLiveRecord(void* userInputs, s32 user, const char* context);

// Bits of DecodeUserInputs' flags.
enum DecodeFlags : u8 {
    kDecodeAllContexts = 1,  // whatever the players' enables
    kDecodeNoConsume = 2,    // mapped inputs stay in the device states
    kDecodeClearAll = 4,     // every context is only cleared
    kDecodeNoMouse = 8,
};

// The players' contexts from the devices, for every user below both the
// user and the player count: per player the contexts Dev, InGameUpgrade,
// Menu and Vehicle in turn, each decoded or, when the player's enable byte
// in the feedback's flag word (bytes dev, menu, vehicle, in-game upgrade)
// is 0, only cleared. Under the lock of the basic inputs; takes no memory.
void DecodeUserInputs(UserInputs& inputs, UserInputConfig& config, const InputDeviceView& devices,
                      const ControllerFeedback& feedback, u8 flags);

}  // namespace tavik
