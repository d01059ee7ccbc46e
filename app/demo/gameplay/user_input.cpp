/*
 * Maps a context index, a field name or a path to the matching input record and field table, and
 * moves one user's fields to and from a bit stream. GetUserInputStructure and
 * GetUserInputContextFields are the two switches the rest is built on: searching, serializing and
 * resetting loop over indices 0 to 3 and pair the results of both. A new context therefore needs a
 * case in each switch as well as a name. The tables also fix the order of the bits, so writer and
 * reader must share them.
 */
#include "gameplay/user_input.h"

#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/replication/bitstream.h"
#include "tavik/input/input_context.h"

namespace tavik {

namespace {
constexpr ArrayView<const InputField> kVehicleFields(VehicleUserInput::kFields);
constexpr ArrayView<const InputField> kDevFields(DevUserInput::kFields);
constexpr ArrayView<const InputField> kMenuFields(MenuUserInput::kFields);

// Indexed by UserInputRecord::Context, so the order must follow that enum. FindUserInputPath
// compares these names with case, so "Vehicle/steer" finds nothing.
constexpr const char* kContextNames[UserInputRecord::kContexts] = {"dev", "vehicle", "menu", "ingameupgrade"};
}  // namespace

void RegisterGameControlContexts(ControlContextRegistry& registry) {
    registry.Add({"Vehicle", "Vehicle", &kVehicleFields});
    registry.Add({"Dev", "Developer", &kDevFields});
    registry.Add({"Menu", "Menu", &kMenuFields});
}

const char* GetUserInputContextName(u32 context) {
    if (!tqVerifyMsg(context < UserInputRecord::kContexts, "0")) return kContextNames[0];
    return kContextNames[context];
}

UserInputStructure& GetUserInputStructure(UserInputRecord& user, u32 context) {
    switch (context) {
        case UserInputRecord::kVehicle:
            return user.vehicle.header;
        case UserInputRecord::kMenu:
            return user.menu.header;
        case UserInputRecord::kInGameUpgrade:
            return user.inGameUpgrade.header;
        default:
            tqAssertMsg(context == UserInputRecord::kDev, "0");
            return user.dev.header;
    }
}

ArrayView<const InputField> GetUserInputContextFields(u32 context) {
    switch (context) {
        case UserInputRecord::kDev:
            return kDevFields;
        case UserInputRecord::kVehicle:
            return kVehicleFields;
        case UserInputRecord::kMenu:
            return kMenuFields;
        default:
            tqAssertMsg(context == UserInputRecord::kInGameUpgrade, "false");
            return {};
    }
}

// Compares the entry's name, such as "Hand Brake", and not its key "hbrake", which is what
// FindUserInputPath compares. When two contexts share a name, the lower index wins.
InputFieldRef FindUserInputField(UserInputRecord& user, const char* name) {
    if (!name) return {};
    for (u32 c = 0; c < UserInputRecord::kContexts; ++c) {
        const ArrayView<const InputField> fields = GetUserInputContextFields(c);
        for (u32 i = 0; i < fields.Size(); ++i)
            if (strcmp(fields[i].name, name) == 0) return {&GetUserInputStructure(user, c), &fields[i]};
    }
    return {};
}

// The cast is there only because GetUserInputStructure takes a mutable record.
void SerializeUserInput(const UserInputRecord& user, BitStream<1>& out) {
    for (u32 c = 0; c < UserInputRecord::kContexts; ++c)
        SerializeInputFields(GetUserInputContextFields(c), GetUserInputStructure(const_cast<UserInputRecord&>(user), c),
                             out);
}

bool DeserializeUserInput(UserInputRecord& user, BitStream<0>& in, bool accumulate) {
    // Past the end the reader gives zeros, which read as full left and no
    // throttle: only a complete image may reach the record.
    UserInputRecord copy = user;
    const u64 start = in.BitPosition();
    for (u32 c = 0; c < UserInputRecord::kContexts; ++c)
        DeserializeInputFields(GetUserInputContextFields(c), GetUserInputStructure(copy, c), in, accumulate);
    // Measured from the start position because the stream may already have been read from: a user
    // beginning at bit 40 must end at bit 212.
    if (in.BitPosition() - start != kUserInputBits) {
        in.SetError();
        return false;
    }
    user = copy;
    return true;
}

UserInputPathField FindUserInputPath(UserInputRecord& user, const char* path) {
    const char* slash = path ? strchr(path, '/') : nullptr;
    if (!slash) return {};
    const size_t prefix = size_t(slash - path);
    for (u32 c = 0; c < UserInputRecord::kContexts; ++c) {
        // Only the characters before the slash are compared, so "veh/steer" reaches the vehicle
        // context, and an empty prefix matches "dev". The first match ends the search:
        // "vehicle/look" returns the vehicle record with an empty field, although the menu has a
        // "look".
        if (strncmp(path, kContextNames[c], prefix) != 0) continue;
        UserInputPathField found;
        found.structure = &GetUserInputStructure(user, c);
        for (const InputField& field : GetUserInputContextFields(c)) {
            if (strcmp(field.key, slash + 1) == 0) {
                found.field = field;
                break;
            }
        }
        return found;
    }
    return {};
}

float VehicleUserInput::GetAxis(s32 axis) const {
    switch (axis) {
        case 0:
            return steer.value;
        case 1:
            return steer_v.value;
        case 2:
            return aux_h.value;
        case 3:
            return aux_v.value;
        default:
            return 0.0f;
    }
}

bool VehicleUserInput::Downforce() const { return downforce.presses != 0; }

void ResetUserInput(UserInputRecord& user) {
    for (u32 c = 0; c < UserInputRecord::kContexts; ++c)
        ResetInputEdges(GetUserInputContextFields(c), GetUserInputStructure(user, c));
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::VehicleUserInput);
