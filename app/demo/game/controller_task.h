#pragma once
// The per-frame hand-over of user inputs and controller feedback. Every frame
// owns one ControllerTask in its frame scope: its input task publishes the
// inputs read this frame, and the game writes the feedback the next frame
// applies to the devices.
#include "game/components/user_input.h"
#include "game/controller_feedback.h"
#include "tavik/core/thread/shared.h"

namespace tavik {

class DebugDrawContext;
class GameSystems;
class Scope;

struct UserInputs {
    static constexpr u32 kMaxUsers = 4;
    using UserInput = UserInputRecord;
    static constexpr u32 kContexts = UserInputRecord::kContexts;
    static constexpr u32 kDev = UserInputRecord::kDev, kVehicle = UserInputRecord::kVehicle,
                         kMenu = UserInputRecord::kMenu, kInGameUpgrade = UserInputRecord::kInGameUpgrade;

    // "dev", "vehicle", "menu", "ingameupgrade"; another index asserts and gives "dev".
    static const char* GetUserInputContextName(u32 context) { return tavik::GetUserInputContextName(context); }
    // The context's field table; InGameUpgrade has none, another index asserts and has none.
    static ArrayView<const InputField> GetUserInputFields(u32 context) { return GetUserInputContextFields(context); }

    // The feedback's lookup: a field by name in the first user's inputs.
    static InputFieldRef FindInputField(UserInputs& inputs, const char* name) {
        return FindUserInputField(inputs.users[0], name);
    }

    UserInputs() = default;
    // A copy for another frame: the same users, no readers yet.
    UserInputs(const UserInputs& o) : numUsers(o.numUsers), allocatorName(o.allocatorName) {
        for (u32 i = 0; i < kMaxUsers; ++i) users[i] = o.users[i];
    }
    UserInputs& operator=(const UserInputs&) = delete;

    UserInputRecord users[kMaxUsers] = {};
    u32 numUsers = 0;
    const char* allocatorName = "DEFAULT";
    // Readers still using the published inputs; the frame ends at 0.
    Atomic useCount{0};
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

// Writes the neutral feedback into the frame's slot, on whichever worker
// takes the slot (the others pass by).
void WriteNeutralFeedback(ControllerTask& control, internal::ThreadId& t);

}  // namespace tavik
