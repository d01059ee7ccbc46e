/*
 * Builds each player's control bindings from a saved user file, the controller files and the
 * built-in keys, then uses them to turn device state into input records. Setup and device changes
 * both go through Compose; the outcome lands in editable, from which config and then the four
 * contexts' mappings are derived. DecodeUserInputs runs those contexts and leaves a copy of the
 * inputs in lastInputs, which the byte views and the editor's live lookup read. SelectForDevices
 * only queues a device list under a lock, and nothing changes until ApplyDeviceChange is called.
 */
#include "gameplay/user_input_config.h"

#include <algorithm>

#include "gameplay/user_input.h"
#include "gameplay/controller_feedback.h"
#include "gameplay/controller_task.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/service_life.h"
#include "tavik/input/game_input_devices.h"
#include "tavik/input/input_device_states.h"
#include "tavik/core/keys.h"
#include "tavik/input/joystick_database.h"

namespace tavik {

namespace {
constexpr const char* kUserControls = "userControls";
// The user's file must carry a version; controller files need none.
constexpr u32 kUserControlsMinVersion = 1;
constexpr u32 kControllerFileMinVersion = 0;

bool Contains(const rde::vector<u64>& list, u64 id) {
    for (u64 d : list)
        if (d == id) return true;
    return false;
}

// Context indices in the order they are decoded.
constexpr u32 kDecodeOrder[UserInputRecord::kContexts] = {UserInputRecord::kDev, UserInputRecord::kInGameUpgrade,
                                                          UserInputRecord::kMenu, UserInputRecord::kVehicle};
// The byte of each context index in a player's feedback flag word.
constexpr u32 kEnableByte[UserInputRecord::kContexts] = {0, 2, 1, 3};

// The view points into the record itself, so it is valid only as long as the record is, and it
// covers the header as well as the slots.
template <class T>
ArrayView<const u8> Bytes(const T& record) {
    return {reinterpret_cast<const u8*>(&record), u32(sizeof record)};
}
}  // namespace

// Listed in context index order, because contexts[c] is used together with
// GetUserInputStructure(..., c). The in-game upgrade context gets an empty field table.
UserInputConfig::Player::Player()
    : contexts{{"Dev", GetUserInputContextFields(UserInputRecord::kDev)},
               {"Vehicle", GetUserInputContextFields(UserInputRecord::kVehicle)},
               {"Menu", GetUserInputContextFields(UserInputRecord::kMenu)},
               {"InGameUpgrade", GetUserInputContextFields(UserInputRecord::kInGameUpgrade)}} {}

// Must run after config has been rebuilt, since the mappings come from config.items. The contexts'
// state in lastInputs is reset too, so that values decoded under the old mappings do not linger.
void UserInputConfig::Player::SetUpMappings() {
    for (u32 c = 0; c < UserInputRecord::kContexts; ++c) {
        contexts[c].SetMappings(config.items);
        contexts[c].ResetState(GetUserInputStructure(lastInputs, c));
    }
}

// The scope must outlive this object, because m_configs and m_player point to memory allocated
// from it. The connected devices and the choice list are filled in before the players are set up,
// since Compose selects the defaults from both.
UserInputConfig::UserInputConfig(Scope& scope, u32 players, JoystickDatabase& database, ArrayView<const u64> connected,
                                 rde::vector<u64>& unassigned)
    : m_players(players), m_database(&database) {
    internal::ReportServiceLife("UserInputConfig", this, true);
    // A count of 0 or one above the limit falls back to kMaxPlayers.
    if (!tqVerifyMsg(players >= 1 && players <= kMaxPlayers, "players >= 1 && players <= kMaxPlayers"))
        m_players = kMaxPlayers;
    for (u64 id : connected) m_connected.push_back(id);

    // The choice list: the built-in keys, then the controller files; a file
    // that does not load leaves its entry free for the next one.
    const ArrayView<const JoystickDatabase::JsonFile> files = database.JsonFiles();
    // One entry more than there are files, for the built-in keys at index 0. With three files of
    // which the second fails, the first and third land at 1 and 2, loaded ends at 3 and the last
    // entry stays outside m_configs.
    ControlsConfig* configs = scope.New<ControlsConfig[]>(files.Size() + 1);
    configs[0] = GetBuiltInControlsConfig();
    u32 loaded = 1;
    for (const JoystickDatabase::JsonFile& file : files) {
        if (LoadControlsConfig(scope, configs[loaded], &database, file.name, kControllerFileMinVersion, file.path))
            ++loaded;
    }
    m_configs = {configs, loaded};

    // All kMaxPlayers entries are set up, whatever count was asked for, so GetPlayer and
    // ApplyConfig can check against that constant alone.
    m_player = {scope.New<Player[]>(kMaxPlayers), kMaxPlayers};
    rde::vector<u64> used;
    for (Player& player : m_player) SetUpPlayer(scope, player, used);
    // Reports the connected devices that no player's bindings mention. The list belongs to the
    // caller and may already hold ids, so these are appended without duplicates.
    for (u64 id : connected) {
        if (!Contains(used, id) && !Contains(unassigned, id)) unassigned.push_back(id);
    }
}

UserInputConfig::~UserInputConfig() { internal::ReportServiceLife("UserInputConfig", this, false); }

// Loads the user's file, composes the bindings and notes which devices they refer to. The list in
// used is shared by all players, so the kMaxUsedDevices cap applies to them together; once it is
// reached, further devices are not recorded, though their bindings still work from config.
void UserInputConfig::SetUpPlayer(Scope& scope, Player& player, rde::vector<u64>& used) {
    player.hasUserFile =
        LoadControlsConfig(scope, player.userFile, m_database, kUserControls, kUserControlsMinVersion, nullptr);
    Compose(player, ForceFeedbackTuning(), player.editable);
    player.config = player.editable.GetConfig();
    player.SetUpMappings();
    for (const ControlsConfig::Item& item : player.config.items) {
        if (used.size() >= kMaxUsedDevices) break;
        const u64 id = item.mapping.VidPid();
        if (!Contains(used, id)) used.push_back(id);
    }
}

// Without a user file the result is the defaults alone. With one, the file's items come first and
// defaults are added only for contexts the file does not mention. The tuning argument reaches the
// result only in the first case, as a user file brings its own force feedback.
void UserInputConfig::Compose(const Player& player, const ForceFeedbackTuning& tuning,
                              EditableControlsConfig& out) const {
    // The defaults: whatever the choice list holds for the connected
    // devices (the built-in keys for the keyboard, the gamepad's file).
    EditableControlsConfig defaults;
    defaults.forceFeedback = tuning;
    SelectControlsConfig(defaults, Configs(), ConnectedDevices());
    out.items.clear();
    if (!player.hasUserFile) {
        out.name = "";
        out.AddItems({defaults.items.data(), u32(defaults.items.size())});
        out.forceFeedback = defaults.forceFeedback;
        return;
    }
    out.name = player.userFile.name ? player.userFile.name : "";
    out.AddItems(player.userFile.items);
    out.forceFeedback = player.userFile.forceFeedback;
    AddDefaultControls(out, {defaults.items.data(), u32(defaults.items.size())});
}

// Replaces any list still waiting, so after two calls in a row only the second is applied. The ids
// are copied, and the lock guards the list and its flag together.
void UserInputConfig::SelectForDevices(ArrayView<const u64> connected) {
    FutexLock lock(m_pendingLock);
    m_pendingDevices.clear();
    for (u64 id : connected) m_pendingDevices.push_back(id);
    m_devicesChanged = true;
}

// The signature spares a new enumeration while the devices stay the same. It is asked for with the
// same two flags as the list, and they must stay equal or a change in the list could go unnoticed.
// Null devices count as signature 0 and leave the list empty.
void UserInputConfig::RefreshConnectedDeviceIds(GameInputDevices* devices, JoystickDatabase* database) {
    const u64 signature = devices ? devices->ConnectedDevicesSignature(true, true) : 0;
    if (signature == m_connectedIdsSignature) return;
    m_connectedIdsSignature = signature;
    m_connectedIds.clear();
    if (devices) devices->GetConnectedDevices(m_connectedIds, true, true, database);
}

// Returns true only when a queued change was taken. The lock covers just the swap, so
// SelectForDevices does not wait while the bindings are composed.
bool UserInputConfig::ApplyDeviceChange() {
    {
        FutexLock lock(m_pendingLock);
        if (!m_devicesChanged) return false;
        m_devicesChanged = false;
        m_connected.swap(m_pendingDevices);
        m_pendingDevices.clear();
    }
    // Composed afresh as a start with these devices would: the user's file
    // keeps its contexts, a pad gone takes its bindings with it.
    EditableControlsConfig chosen;
    // Only player 0 is composed again. Its current force feedback is passed in, so that without a
    // user file the selection starts from the present tuning and not from the default one.
    Compose(m_player[0], m_player[0].editable.forceFeedback, chosen);
    ApplyConfig(0, chosen);
    return true;
}

// Must not be given the player's own editable: its items are cleared before the source is copied,
// which would leave none. The mappings are rebuilt last, from the new config.
void UserInputConfig::ApplyConfig(u32 player, const EditableControlsConfig& editable) {
    if (!tqVerifyMsg(player < kMaxPlayers, "player < kMaxPlayers")) return;
    Player& p = m_player[player];
    p.editable.name = editable.name;
    p.editable.items.clear();
    p.editable.AddItems({editable.items.data(), static_cast<u32>(editable.items.size())});
    p.editable.forceFeedback = editable.forceFeedback;
    p.config = p.editable.GetConfig();
    p.SetUpMappings();
}

// An index out of range gives player 0, where ApplyConfig and GetContextRecord refuse it.
UserInputConfig::Player& UserInputConfig::GetPlayer(u32 i) { return m_player[i < kMaxPlayers ? i : 0]; }
const UserInputConfig::Player& UserInputConfig::GetPlayer(u32 i) const { return m_player[i < kMaxPlayers ? i : 0]; }

// The view points into lastInputs, so the next decode for this player changes the bytes under it;
// copy them to keep them. A bad player or context gives an empty view.
ArrayView<const u8> UserInputConfig::GetContextRecord(u32 player, u32 context) const {
    if (player >= kMaxPlayers) return {};
    const UserInputRecord& inputs = m_player[player].lastInputs;
    switch (context) {
        case UserInputRecord::kDev:
            return Bytes(inputs.dev);
        case UserInputRecord::kVehicle:
            return Bytes(inputs.vehicle);
        case UserInputRecord::kMenu:
            return Bytes(inputs.menu);
        case UserInputRecord::kInGameUpgrade:
            return Bytes(inputs.inGameUpgrade);
        default:
            return {};
    }
}

// Calls visit once for each mapping of the device class, so a field bound to two keys is reported
// twice under the same key name.
void UserInputConfig::VisitMappings(u32 player, u32 context, InputDeviceClass::Type deviceClass, MappingVisitor visit,
                                    void* user) const {
    if (!visit || player >= kMaxPlayers || context >= UserInputRecord::kContexts) return;
    for (const InputContext::Mapping& m : m_player[player].contexts[context].Mappings(deviceClass))
        visit(user, m.field.key, m.mapping);
}

// Fills one record per user, up to the smaller of the two counts; records past that are left as
// they were. Keyboard and mouse both come from devices.basic, and kDecodeNoMouse takes away the
// mouse alone.
void DecodeUserInputs(UserInputs& inputs, UserInputConfig& config, const InputDeviceView& devices,
                      const ControllerFeedback& feedback, u8 flags) {
    BufferedInput* keyboard = devices.basic;
    BufferedInput* mouse = (flags & kDecodeNoMouse) ? nullptr : devices.basic;
    const u32 users = std::min(inputs.Count(), config.NumPlayers());
    for (u32 i = 0; i < users; ++i) {
        UserInputRecord& user = inputs.users[i];
        UserInputConfig::Player& player = config.GetPlayer(i);
        user.flags = 0;
        // Contexts are updated one after another, dev first and vehicle last. Since Update is told
        // whether to consume input, changing this order can change which context gets a shared
        // key.
        for (u32 c : kDecodeOrder) {
            const InputContext& context = player.contexts[c];
            UserInputStructure& record = GetUserInputStructure(user, c);
            // Each context has one byte of the flag word, and any nonzero value enables it. For
            // example 0x00010100 has bytes 1 and 2 set, which enables menu and vehicle and leaves
            // dev and in-game upgrade off.
            const bool enabled = ((feedback.flags[i] >> (8 * kEnableByte[c])) & 0xFF) != 0;
            // kDecodeClearAll wins over kDecodeAllContexts. A context skipped here is reset, so it
            // does not keep a held key from before, and it adds nothing to user.flags.
            if ((!(flags & kDecodeAllContexts) && !enabled) || (flags & kDecodeClearAll)) {
                context.ResetState(record);
                continue;
            }
            context.Update(record, devices, keyboard, mouse, i, !(flags & kDecodeNoConsume));
            user.flags |= record.flags;
        }
        // Copied after all four contexts are done, so readers of lastInputs get a complete set,
        // including contexts that were reset.
        player.lastInputs = user;
    }
}

namespace {

// Leaves the key itself unset; the callers fill in keyAction or keyRange, and that choice must
// agree with the kind passed here.
ControlsConfig::Item Binding(const char* context, const char* field, s32 device, s32 kind) {
    ControlsConfig::Item item{context, field, InputMapping()};
    item.mapping.device = device;
    item.mapping.kind = kind;
    return item;
}

ControlsConfig::Item KeyAction(const char* context, const char* field, s32 key) {
    ControlsConfig::Item item = Binding(context, field, InputDeviceClass::Keyboard, InputMapping::Action);
    item.mapping.keyAction.key = key;
    return item;
}

// A two-way range: hi drives it towards +1, lo towards -1.
ControlsConfig::Item KeyRange(const char* context, const char* field, s32 hi, s32 lo) {
    ControlsConfig::Item item = Binding(context, field, InputDeviceClass::Keyboard, InputMapping::Range);
    item.mapping.keyRange.keyHi = hi;
    item.mapping.keyRange.keyLo = lo;
    return item;
}

}  // namespace

// The tables are static because the returned config only views them. A field may appear several
// times, as "ok" does for both Enter keys. One key may also serve two contexts: Up is the menu's
// "up" and the vehicle's "accel". One-way ranges such as "accel" take a plain key action, while
// "steer" needs a pair of keys, with Right driving it towards +1 and Left towards -1.
const ControlsConfig& GetBuiltInControlsConfig() {
    // The race's "accept" prompt takes the menu's OK or the accelerator
    // held down, so both start a race. The gamepad's set is the sample
    // content's controller file "Controllers/Gamepad/gamepad.json".
    static const ControlsConfig::Item items[] = {
        KeyAction("Menu", "left", Key::Left),
        KeyAction("Menu", "right", Key::Right),
        KeyAction("Menu", "up", Key::Up),
        KeyAction("Menu", "down", Key::Down),
        KeyAction("Menu", "ok", Key::Enter),
        KeyAction("Menu", "ok", Key::NumpadEnter),
        KeyAction("Menu", "cancel", Key::Escape),
        KeyAction("Menu", "customise", 'C'),
        KeyAction("Vehicle", "toMenu", Key::Escape),
        KeyAction("Vehicle", "accel", Key::Up),
        KeyAction("Vehicle", "accel", 'W'),
        KeyAction("Vehicle", "brake", Key::Down),
        KeyAction("Vehicle", "brake", 'S'),
        KeyRange("Vehicle", "steer", Key::Right, Key::Left),
        KeyRange("Vehicle", "steer", 'D', 'A'),
        KeyAction("Vehicle", "hbrake", Key::Space),
        KeyAction("Vehicle", "boost", Key::LeftShift),
        KeyAction("Vehicle", "fusion", 'F'),
        KeyAction("Vehicle", "airMode", 'G'),
        KeyAction("Vehicle", "upgrade1", '1'),
        KeyAction("Vehicle", "upgrade2", '2'),
        KeyAction("Vehicle", "upgrade3", '3'),
        KeyAction("Vehicle", "upgrade4", '4'),
        KeyAction("Vehicle", "reset", 'R'),
        KeyAction("Vehicle", "toggleCamera", 'V'),
        KeyAction("Vehicle", "reverseCam", 'B'),
    };
    // Chosen for a connected keyboard, as a controller file is for its device.
    static const u64 devices[] = {DeviceClassKey(InputDeviceClass::Keyboard)};
    static const ControlsConfig config = [] {
        ControlsConfig c;
        c.name = "idiot";
        c.items = {items, u32(sizeof items / sizeof items[0])};
        c.devices = {devices, 1};
        c.forceFeedback = ForceFeedbackTuning();
        return c;
    }();
    return config;
}

// Works by whole contexts, not by fields: if the file binds only "left" in "Menu", no other menu
// default is added, while every "Vehicle" default is. The context names are gathered before
// anything is appended; testing against the growing list would let the first default of a context
// shut out the rest. Names are compared without case.
void AddDefaultControls(EditableControlsConfig& editable, ArrayView<const ControlsConfig::Item> defaults) {
    rde::vector<const char*> named;
    for (const ControlsConfig::Item& item : editable.items) {
        bool seen = false;
        for (const char* c : named) seen = seen || IgnoreCaseText::Equal(c, item.context);
        if (!seen) named.push_back(item.context);
    }
    for (const ControlsConfig::Item& item : defaults) {
        bool overridden = false;
        for (const char* c : named) overridden = overridden || IgnoreCaseText::Equal(c, item.context);
        if (!overridden) editable.items.push_back(item);
    }
}

// The config travels through callbacks.user as a plain pointer, so it must outlive the callbacks.
// A negative player turns into a huge unsigned index: getConfig then reads player 0, while
// applyConfig is refused by the check in ApplyConfig.
ControlsConfigEditor::PlayerCallbacks ControlsEditorCallbacks(UserInputConfig& config) {
    ControlsConfigEditor::PlayerCallbacks callbacks;
    callbacks.getConfig = [](void* user, s32 player, EditableControlsConfig& out) {
        const EditableControlsConfig& editable = static_cast<UserInputConfig*>(user)->GetPlayer(u32(player)).editable;
        out.name = editable.name;
        out.items.clear();
        out.AddItems({editable.items.data(), u32(editable.items.size())});
        out.forceFeedback = editable.forceFeedback;
    };
    callbacks.applyConfig = [](void* user, s32 player, const EditableControlsConfig& edited) {
        static_cast<UserInputConfig*>(user)->ApplyConfig(u32(player), edited);
    };
    callbacks.user = &config;
    return callbacks;
}

// The pointer must really be a UserInputConfig, since the cast cannot check it. The result points
// into lastInputs, the copy made by the last decode, and not into the frame's own records. Null
// arguments, a player out of range or an unknown context give null.
UserInputStructure* ControlsEditorLiveRecord(void* userInputConfig, s32 player, const char* context) {
    if (!userInputConfig || player < 0 || u32(player) >= UserInputConfig::kMaxPlayers || !context) return nullptr;
    UserInputConfig::Player& p = static_cast<UserInputConfig*>(userInputConfig)->GetPlayer(u32(player));
    for (u32 c = 0; c < UserInputRecord::kContexts; ++c) {
        if (IgnoreCaseText::Equal(p.contexts[c].Name(), context)) return &GetUserInputStructure(p.lastInputs, c);
    }
    return nullptr;
}

// The counterpart of ControlsEditorLiveRecord for a UserInputs pointer, giving the record itself
// and not a copy. It matches the lower-case names of GetUserInputContextName, but as case is
// ignored, "InGameUpgrade" works with either function. The sign is tested before the cast to u32,
// so a negative user is rejected.
UserInputStructure* FrameInputsLiveRecord(void* userInputs, s32 user, const char* context) {
    UserInputs* inputs = static_cast<UserInputs*>(userInputs);
    if (!inputs || user < 0 || u32(user) >= inputs->Count() || !context)
        return nullptr;
    for (u32 c = 0; c < UserInputRecord::kContexts; ++c) {
        if (IgnoreCaseText::Equal(GetUserInputContextName(c), context))
            return &GetUserInputStructure(inputs->users[user], c);
    }
    return nullptr;
}

}  // namespace tavik
