/*
 * Keeps one input record per user and moves those records between devices, bit streams and other
 * UserInputs. Update takes the quit and escape keys from the keyboard state, has DecodeUserInputs
 * fill the records through the players' mappings, then refreshes the configuration's device list.
 * The serializing methods and ResetUserInput go through CheckUser first, so an index past the
 * count is reported instead of reaching the array. Small counts use the records already in the
 * object, larger ones an array from the caller's scope, which must then outlive this object.
 */
#include "gameplay/user_inputs.h"

#include <algorithm>
#include <cstring>

#include "gameplay/user_input_config.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/buffered_input_layer.h"
#include "tavik/core/keys.h"
#include "tavik/input/game_input_devices.h"

namespace tavik {

namespace {
// Relies on the function keys having consecutive codes: F1 + 3 is F4.
constexpr int kUserInputsF4 = Key::F1 + 3;

// The offset is in bytes from the start of the context's structure and must be that of an
// InputSlot, since nothing here checks it.
InputSlot& UserInputsSlotAt(UserInputStructure& record, u32 offset) {
    return *reinterpret_cast<InputSlot*>(reinterpret_cast<u8*>(&record) + offset);
}
}  // namespace

UserInputs::UserInputs(u32 count) {
    tqAssertMsg(count <= kDefaultUsers, "count <= kDefaultUsers");
    numUsers = std::min(count, kDefaultUsers);
}

UserInputs::UserInputs(Scope& scope, u32 count) {
    tqAssertMsg(count <= kMaxUsers, "count <= kMaxUsers");
    count = std::min(count, kMaxUsers);
    // Only a count above kDefaultUsers needs the scope; otherwise users and the capacity keep
    // their initial values.
    if (count > kDefaultUsers) {
        users = scope.New<UserInputRecord[]>(count);
        m_capacity = count;
    }
    numUsers = count;
}

// Without a scope there is nowhere to put more than kDefaultUsers records, so a larger source is
// reported and cut to that many.
UserInputs::UserInputs(const UserInputs& o) : allocatorName(o.allocatorName), config(o.config) {
    tqAssertMsg(o.Count() <= kDefaultUsers, "o.Count() <= kDefaultUsers");
    numUsers = std::min(o.Count(), kDefaultUsers);
    std::copy_n(o.users, numUsers, users);
}

// The delegated constructor sizes the storage first, so the copy below has room for numUsers
// records.
UserInputs::UserInputs(Scope& scope, const UserInputs& o) : UserInputs(scope, o.Count()) {
    allocatorName = o.allocatorName;
    config = o.config;
    std::copy_n(o.users, numUsers, users);
}

bool UserInputs::CheckUser(u32 i) const { return tqVerifyMsg(i < Count(), "i<size"); }

bool UserInputs::SerializeUserInput(u32 i, BitStream<1>& out) const {
    if (!CheckUser(i)) {
        // A default record is written in place of the missing user, which keeps the stream's
        // layout in step with a reader that expects one here.
        tavik::SerializeUserInput(UserInputRecord{}, out);
        return false;
    }
    tavik::SerializeUserInput(users[i], out);
    return true;
}

bool UserInputs::DeserializeUserInput(u32 i, BitStream<0>& in, bool accumulate) {
    if (!CheckUser(i)) {
        // Read into a scratch record so the stream advances as for a user.
        UserInputRecord scratch{};
        tavik::DeserializeUserInput(scratch, in, false);
        return false;
    }
    return tavik::DeserializeUserInput(users[i], in, accumulate);
}

void UserInputs::ResetUserInput(u32 i) {
    if (CheckUser(i)) tavik::ResetUserInput(users[i]);
}

void UserInputs::ResetAll() {
    for (u32 i = 0; i < Count(); ++i) {
        UserInputRecord& user = users[i];
        user.flags = 0;
        user.vehicle = {};
        user.menu = {};
        user.inGameUpgrade = {};
    }
}

void UserInputs::CopyMappedFields(const UserInputs& other, const UserInputConfig& configuration) {
    // The configuration has just kMaxPlayers players, so users beyond that are left as they are,
    // even when both sides have them.
    const u32 count = std::min({Count(), other.Count(), UserInputConfig::kMaxPlayers});
    for (u32 i = 0; i < count; ++i) {
        const UserInputConfig::Player& player = configuration.GetPlayer(i);
        UserInputRecord& to = users[i];
        // The cast only serves GetUserInputStructure, which is handed a mutable record; the source
        // is read and not written.
        UserInputRecord& from = const_cast<UserInputRecord&>(other.users[i]);
        for (u32 c = 0; c < kContexts; ++c) {
            UserInputStructure& dst = tavik::GetUserInputStructure(to, c);
            UserInputStructure& src = tavik::GetUserInputStructure(from, c);
            // Device classes count from 1, so the last one, kClasses, is included. A field mapped
            // in two classes is copied twice with the same result.
            for (s32 cls = 1; cls <= s32(InputContext::kClasses); ++cls) {
                for (const InputContext::Mapping& m : player.contexts[c].Mappings(cls)) {
                    // The union's bytes: a range's value or an action's count.
                    memcpy(&UserInputsSlotAt(dst, m.field.offset).value, &UserInputsSlotAt(src, m.field.offset).value,
                           sizeof(float));
                }
            }
        }
    }
}

void UserInputs::Update(GameInputDevices* devices, const InputDeviceView& view, const ControllerFeedback& feedback,
                        UserInputConfig& configuration, JoystickDatabase* database, u8 flags) {
    // Read before the decode, which may consume the keys.
    if (const BufferedInput* keys = view.basic) {
        const bool alt = keys->keys[Key::LeftAlt] || keys->keys[Key::RightAlt];
        // Alt counts while held but F4 only when pressed. The request is set here and not cleared,
        // whereas escapePressed is rewritten on each update that has a keyboard state.
        if (alt && keys->keyPresses[kUserInputsF4]) quitRequested = 1;
        escapePressed = keys->keyPresses[Key::Escape] != 0 ? 1 : 0;
    }
    DecodeUserInputs(*this, configuration, view, feedback, flags);
    configuration.RefreshConnectedDeviceIds(devices, database);
}

}  // namespace tavik
