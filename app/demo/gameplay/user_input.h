#pragma once
// The game's control contexts: one input record per context, its field
// table, and their registration for the controls editor.
#include <iterator>
#include <limits>

#include "tavik/core/bind.h"
#include "tavik/input/input_field.h"

namespace tavik {

class ControlContextRegistry;

inline constexpr float kUnbounded = std::numeric_limits<float>::infinity();

// The slots of each record, in record order; slots no field names are kept
// for their places.
#define tqVEHICLE_INPUT_SLOTS(X) \
    X(accel)                     \
    X(brake)                     \
    X(slot2)                     \
    X(hbrake)                    \
    X(steer)                     \
    X(steer_v)                   \
    X(aux_h)                     \
    X(aux_v)                     \
    X(boost)                     \
    X(fusion)                    \
    X(reset)                     \
    X(downforce)                 \
    X(slot12)                    \
    X(slot13)                    \
    X(toMenu)                    \
    X(toggleCamera)              \
    X(reverseCam)                \
    X(airMode)                   \
    X(hmdReset)                  \
    X(slot19)                    \
    X(slot20)                    \
    X(slot21)                    \
    X(slot22)                    \
    X(slot23)                    \
    X(upgrade1)                  \
    X(upgrade2)                  \
    X(upgrade3)                  \
    X(upgrade4)                  \
    X(slot28)                    \
    X(slot29)                    \
    X(gear_R)                    \
    X(gear_N)                    \
    X(gear_1)                    \
    X(gear_2)                    \
    X(gear_3)                    \
    X(gear_4)                    \
    X(gear_5)                    \
    X(gear_6)                    \
    X(gear_7)                    \
    X(gear_up)                   \
    X(gear_down)

#define tqDEV_INPUT_SLOTS(X)   \
    X(rx)                      \
    X(ry)                      \
    X(x)                       \
    X(y)                       \
    X(z)                       \
    X(fast)                    \
    X(slow)                    \
    X(doProfile)               \
    X(dbgCamToggle)            \
    X(dbgResetTrackCam)        \
    X(reloadVehicleConfig)     \
    X(cheatSkipAhead)          \
    X(cheatFreeDrive)          \
    X(jump_to_checkpoint_next) \
    X(jump_to_checkpoint_prev) \
    X(addboost)                \
    X(maxUpgrades)             \
    X(minUpgrades)             \
    X(dbgSaveHeroCam)          \
    X(timeSlow)                \
    X(timeFast)

#define tqMENU_INPUT_SLOTS(X) \
    X(look)                   \
    X(zoom)                   \
    X(moveIn)                 \
    X(left)                   \
    X(right)                  \
    X(up)                     \
    X(down)                   \
    X(ok)                     \
    X(cancel)                 \
    X(cheat)                  \
    X(unlockCell)             \
    X(customise)              \
    X(uninstall)              \
    X(toggleFilter)           \
    X(toggleSort)

// X(key, "name", kind, mode, maxValue)
#define tqVEHICLE_INPUT_FIELDS(X)                                \
    X(accel, "Accelerator", Range, Unipolar, 1.0f)               \
    X(brake, "Brake", Range, Unipolar, 1.0f)                     \
    X(hmdReset, "VR Position Reset", Action, Pressed, 0.0f)      \
    X(gear_R, "gear_R", Action, Held, 0.0f)                      \
    X(gear_N, "gear_N", Action, Held, 0.0f)                      \
    X(gear_1, "gear_1", Action, Held, 0.0f)                      \
    X(gear_2, "gear_2", Action, Held, 0.0f)                      \
    X(gear_3, "gear_3", Action, Held, 0.0f)                      \
    X(gear_4, "gear_4", Action, Held, 0.0f)                      \
    X(gear_5, "gear_5", Action, Held, 0.0f)                      \
    X(gear_6, "gear_6", Action, Held, 0.0f)                      \
    X(gear_7, "gear_7", Action, Held, 0.0f)                      \
    X(gear_up, "gear_up", Action, Pressed, 0.0f)                 \
    X(gear_down, "gear_down", Action, Pressed, 0.0f)             \
    X(hbrake, "Hand Brake", Range, Unipolar, 1.0f)               \
    X(toMenu, "Pause / Menu", Action, Pressed, 0.0f)             \
    X(reverseCam, "Look Behind", Action, Held, 0.0f)             \
    X(toggleCamera, "Toggle Camera Mode", Action, Pressed, 0.0f) \
    X(steer, "Steer / Yaw", Range, Bipolar, 1.0f)                \
    X(steer_v, "Pitch", Range, Bipolar, 1.0f)                    \
    X(reset, "Reset", Action, Held, 0.0f)                        \
    X(aux_h, "Roll", Range, Bipolar, 1.0f)                       \
    X(aux_v, "Balance", Range, Bipolar, 1.0f)                    \
    X(downforce, "Downforce Reduction", Action, Held, 0.0f)      \
    X(airMode, "Air Mode / Jump", Action, Pressed, 0.0f)         \
    X(boost, "Boost", Action, Held, 0.0f)                        \
    X(fusion, "Fusion", Action, Held, 0.0f)                      \
    X(upgrade1, "Upgrade #1", Action, Pressed, 0.0f)             \
    X(upgrade2, "Upgrade #2", Action, Pressed, 0.0f)             \
    X(upgrade3, "Upgrade #3", Action, Pressed, 0.0f)             \
    X(upgrade4, "Upgrade #4", Action, Pressed, 0.0f)

#define tqDEV_INPUT_FIELDS(X)                                             \
    X(rx, "Free-Camera Yaw", Range, Bipolar, kUnbounded)                  \
    X(ry, "Free-Camera Pitch", Range, Bipolar, kUnbounded)                \
    X(x, "Free-Camera Strafe", Range, Bipolar, kUnbounded)                \
    X(y, "Free-Camera Up", Range, Bipolar, kUnbounded)                    \
    X(z, "Free-Camera Forward", Range, Bipolar, kUnbounded)               \
    X(fast, "Free-Camera Fast", Action, Held, 0.0f)                       \
    X(slow, "Free-Camera Slow", Action, Held, 0.0f)                       \
    X(dbgCamToggle, "Free-Camera Toggle", Action, Pressed, 0.0f)          \
    X(timeFast, "Time-scale Fast", Action, Held, 0.0f)                    \
    X(timeSlow, "Time-scale Slow", Action, Held, 0.0f)                    \
    X(doProfile, "Start Profiler", Action, Pressed, 0.0f)                 \
    X(dbgSaveHeroCam, "SaveHeroCam", Action, Pressed, 0.0f)               \
    X(dbgResetTrackCam, "ResetTrackCam", Action, Pressed, 0.0f)           \
    X(reloadVehicleConfig, "Reload Configs / Lua", Action, Pressed, 0.0f) \
    X(cheatSkipAhead, "Skip Ahead", Action, Pressed, 0.0f)                \
    X(cheatFreeDrive, "Free Drive", Action, Pressed, 0.0f)                \
    X(jump_to_checkpoint_next, "Next Checkpoint", Action, Pressed, 0.0f)  \
    X(jump_to_checkpoint_prev, "Prev Checkpoint", Action, Pressed, 0.0f)  \
    X(addboost, "Add Energy", Action, Pressed, 0.0f)                      \
    X(maxUpgrades, "Max Upgrades", Action, Pressed, 0.0f)                 \
    X(minUpgrades, "Min Upgrades", Action, Pressed, 0.0f)

#define tqMENU_INPUT_FIELDS(X)                              \
    X(look, "Look", Range, Bipolar, 1.0f)                   \
    X(zoom, "Zoom", Range, Unipolar, 1.0f)                  \
    X(moveIn, "Move In", Range, Unipolar, 1.0f)             \
    X(left, "Left", Action, Pressed, 0.0f)                  \
    X(right, "Right", Action, Pressed, 0.0f)                \
    X(up, "Up", Action, Pressed, 0.0f)                      \
    X(down, "Down", Action, Pressed, 0.0f)                  \
    X(ok, "OK", Action, Pressed, 0.0f)                      \
    X(cancel, "Cancel", Action, Pressed, 0.0f)              \
    X(customise, "Customise", Action, Pressed, 0.0f)        \
    X(uninstall, "Uninstall", Action, Pressed, 0.0f)        \
    X(toggleFilter, "Toggle Filter", Action, Pressed, 0.0f) \
    X(toggleSort, "Toggle Sort", Action, Pressed, 0.0f)     \
    X(cheat, "Cheat", Action, Held, 0.0f)                   \
    X(unlockCell, "Cheat unlock", Action, Pressed, 0.0f)

// Scripts read the vehicle context through GetAxis (0 "steer", 1 "steer_v",
// 2 "aux_h", 3 "aux_v", another 0) and Downforce.
tqINPUT_RECORD(VehicleUserInput, tqVEHICLE_INPUT_SLOTS, tqVEHICLE_INPUT_FIELDS, float GetAxis(s32 axis) const;
               bool Downforce() const;);
tqINPUT_RECORD(DevUserInput, tqDEV_INPUT_SLOTS, tqDEV_INPUT_FIELDS);
tqINPUT_RECORD(MenuUserInput, tqMENU_INPUT_SLOTS, tqMENU_INPUT_FIELDS);

static_assert(std::size(VehicleUserInput::kFields) == 31);
static_assert(std::size(DevUserInput::kFields) == 21);
static_assert(std::size(MenuUserInput::kFields) == 15);

// Slot counts of the records; their layouts travel in game records only
// through the bit form, but the editor and Lua address slots by position.
constexpr u32 SlotCount(size_t recordSize) {
    return u32((recordSize - sizeof(UserInputStructure)) / sizeof(InputSlot));
}
static_assert(SlotCount(sizeof(VehicleUserInput)) == 41);
static_assert(SlotCount(sizeof(DevUserInput)) == 21);
static_assert(SlotCount(sizeof(MenuUserInput)) == 15);

// The in-game upgrade context: four slots and no fields.
struct InGameUpgradeUserInput {
    UserInputStructure header;
    InputSlot slots[4];
};

// One local user's inputs: the four contexts in the order dev, vehicle,
// menu, in-game upgrade (context indices 0..3).
struct UserInputRecord {
    static constexpr u32 kContexts = 4;
    enum Context : u32 { kDev = 0, kVehicle = 1, kMenu = 2, kInGameUpgrade = 3 };

    u32 flags;  // the union of the four contexts' flags of this frame
    DevUserInput dev;
    VehicleUserInput vehicle;
    MenuUserInput menu;
    InGameUpgradeUserInput inGameUpgrade;
};

// "dev", "vehicle", "menu", "ingameupgrade"; another index asserts and gives "dev".
const char* GetUserInputContextName(u32 context);
// Another index asserts and gives the developer context.
UserInputStructure& GetUserInputStructure(UserInputRecord& user, u32 context);
// The field table of a context index; the in-game upgrade context has none.
ArrayView<const InputField> GetUserInputContextFields(u32 context);

// A field by its name, in the contexts in index order; empty when no
// context has it.
InputFieldRef FindUserInputField(UserInputRecord& user, const char* name);

// Bits of one user's fields: an action 1, a range 8.
template <size_t N>
constexpr u32 CountInputFieldBits(const InputField (&fields)[N]) {
    u32 bits = 0;
    for (const InputField& f : fields) bits += f.kind == InputField::kAction ? 1 : 8;
    return bits;
}
inline constexpr u32 kUserInputBits = CountInputFieldBits(DevUserInput::kFields) +
                                      CountInputFieldBits(VehicleUserInput::kFields) +
                                      CountInputFieldBits(MenuUserInput::kFields);
static_assert(kUserInputBits == 172);

// One user's fields as bits, the four contexts in order (172 bits).
void SerializeUserInput(const UserInputRecord& user, BitStream<1>& out);
// Decodes into a copy and commits it only when all 172 bits were there: a
// truncated packet or record changes nothing and reports false.
bool DeserializeUserInput(UserInputRecord& user, BitStream<0>& in, bool accumulate);
// Clears the Pressed and Released actions of the four contexts.
void ResetUserInput(UserInputRecord& user);

// A field reached by a path "context/field": the context's record (null
// when no context matches) and a copy of the field's entry (empty when the
// context has no such field).
struct UserInputPathField {
    UserInputStructure* structure = nullptr;
    InputField field{};
};
// The part before "/" selects the first context whose name starts with it.
UserInputPathField FindUserInputPath(UserInputRecord& user, const char* path);

// Adds "Vehicle", "Dev" and "Menu", in this order (indices 0, 1, 2).
void RegisterGameControlContexts(ControlContextRegistry& registry);

}  // namespace tavik

tqREFLECT(tavik::VehicleUserInput, "struct tavik::VehicleUserInput", tqMETHOD(GetAxis), tqMETHOD(Downforce),
          bind::LuaStrictSelf(), bind::LuaExposed());
