#pragma once
// The per-frame hand-over of user inputs and controller feedback. Every frame
// owns one ControllerTask in its frame scope: its input task publishes the
// inputs read this frame, and the game writes the feedback the next frame
// applies to the devices.
#include "gameplay/user_input.h"
#include "gameplay/controller_feedback.h"
#include "tavik/core/thread/shared.h"
#include "tavik/input/input_device_states.h"
#include "tavik/rde/vector.h"

namespace tavik {

class DebugDrawContext;
class GameInputDevices;
class GameSystems;
class JoystickDatabase;
class Scope;
class UserInputConfig;
struct InputDeviceView;

struct UserInputs {
    // The room a record holds itself: the frame's device inputs. A scene's
    // record has one row per player, from its scope.
    static constexpr u32 kDefaultUsers = 4;
    // Records, snapshots and backups carry the user count in 8 bits.
    static constexpr u32 kMaxUsers = 255;
    using UserInput = UserInputRecord;
    static constexpr u32 kContexts = UserInputRecord::kContexts;
    static constexpr u32 kDev = UserInputRecord::kDev, kVehicle = UserInputRecord::kVehicle,
                         kMenu = UserInputRecord::kMenu, kInGameUpgrade = UserInputRecord::kInGameUpgrade;

    // "dev", "vehicle", "menu", "ingameupgrade"; another index asserts and gives "dev".
    static const char* GetUserInputContextName(u32 context) { return tavik::GetUserInputContextName(context); }
    // The context's field table; InGameUpgrade has none, another index asserts and has none.
    static ArrayView<const InputField> GetUserInputFields(u32 context) { return GetUserInputContextFields(context); }
    // A field by a path such as "vehicle/accel".
    static UserInputPathField GetUserInputFields(UserInput& user, const char* path) {
        return FindUserInputPath(user, path);
    }
    // Another index asserts and gives the developer context.
    static UserInputStructure& GetUserInputStructure(UserInput& user, u32 context) {
        return tavik::GetUserInputStructure(user, context);
    }

    // The feedback's lookup: a field by name in the first user's inputs.
    static InputFieldRef FindInputField(UserInputs& inputs, const char* name) {
        return FindUserInputField(inputs.users[0], name);
    }

    // The user a controller id names, or null when it names none this frame.
    const UserInput* FindUser(s64 controllerId) const {
        return controllerId >= 0 && u64(controllerId) < Count() ? &users[controllerId] : nullptr;
    }

    UserInputs() = default;
    // count zeroed users, at most kDefaultUsers.
    explicit UserInputs(u32 count);
    // count zeroed users, at most kMaxUsers; rows past kDefaultUsers come
    // from scope, which must outlive the record.
    UserInputs(Scope& scope, u32 count);
    // A copy for another frame: the same users and configuration, no
    // devices listed and no readers yet. The first form keeps at most
    // kDefaultUsers users; the second copies them all, into scope.
    UserInputs(const UserInputs& o);
    UserInputs(Scope& scope, const UserInputs& o);
    UserInputs& operator=(const UserInputs&) = delete;

    // The rows held; numUsers never reaches past them.
    u32 Capacity() const { return m_capacity; }
    // The users that have a row.
    u32 Count() const { return numUsers < m_capacity ? numUsers : m_capacity; }

    // One user's fields in their bit form (kUserInputBits). A user index
    // outside the users asserts "i<size"; writing then gives a neutral image
    // so the stream keeps its shape, reading changes nothing; both false.
    bool SerializeUserInput(u32 i, BitStream<1>& out) const;
    // False, and the user unchanged, unless all bits were read.
    bool DeserializeUserInput(u32 i, BitStream<0>& in, bool accumulate);
    // Momentary buttons of the user's four contexts back to 0.
    void ResetUserInput(u32 i);
    // Every user's vehicle, menu and in-game upgrade contexts and flags to
    // zero; the developer context stays.
    void ResetAll();
    // For each user below both counts, the value of every field the user's
    // player mappings name, from other.
    void CopyMappedFields(const UserInputs& other, const UserInputConfig& configuration);
    // The frame's decode, under the lock of the basic inputs: quit (Alt+F4)
    // and Esc from the keyboard, every user's contexts by the players'
    // mappings and enables (flags: DecodeFlags), then the configuration's
    // list of connected devices. devices may be null (nothing listed).
    void Update(GameInputDevices* devices, const InputDeviceView& view, const ControllerFeedback& feedback,
                UserInputConfig& configuration, JoystickDatabase* database, u8 flags);

private:
    UserInputRecord m_room[kDefaultUsers] = {};
    u32 m_capacity = kDefaultUsers;

public:
    UserInputRecord* users = m_room;  // Capacity() rows
    u32 numUsers = 0;
    const char* allocatorName = "DEFAULT";
    // Readers still using the published inputs; the frame ends at 0.
    Atomic useCount{0};
    // Set, and left set, by Alt+F4; Esc pressed in this frame.
    u8 quitRequested = 0;
    u8 escapePressed = 0;
    // The players' configuration in use, stored by the input task.
    UserInputConfig* config = nullptr;
    // Force-feedback jobs of the input task still running.
    Atomic feedbackWork{0};

private:
    bool CheckUser(u32 i) const;
};

class ControllerTask {
public:
    ControllerTask() = default;
    ControllerTask(const ControllerTask&) = delete;
    ControllerTask& operator=(const ControllerTask&) = delete;

    // Every main worker, every frame: the input task drains the window's
    // queued events through the game's layers and publishes this frame's
    // inputs. feedback is what the devices receive this frame.
    void UpdateControllers(Scope& scratch, GameSystems& systems, const ControllerFeedback& feedback,
                           DebugDrawContext* debugDraw, float delta, internal::ThreadId& t);

    Shared<UserInputs, TaskList> m_inputs;
    Shared<ControllerFeedback, TaskList> m_controlFeedback;
};

// The input task's process-wide state.
struct ControllerTaskState {
    // Set at program start: the first run raises the profile request once.
    Atomic profilePending{1};
    // The "Enable mouse" of the developer window "Force feedback" (player
    // 0's tuning): the mouse reaches the contexts even while the
    // developer tools show.
    Atomic enableMouse{0};
};
ControllerTaskState& GetControllerTaskState();

// Writes the neutral feedback into the frame's slot, on whichever worker
// takes the slot (the others pass by).
void WriteNeutralFeedback(ControllerTask& control, internal::ThreadId& t);

}  // namespace tavik
