#include "gameplay/user_input.h"

#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/replication/bitstream.h"
#include "tavik/input/input_context.h"
#include "tavik/lua/bindlua.h"

namespace tavik {

namespace {
constexpr ArrayView<const InputField> kVehicleFields(VehicleUserInput::kFields);
constexpr ArrayView<const InputField> kDevFields(DevUserInput::kFields);
constexpr ArrayView<const InputField> kMenuFields(MenuUserInput::kFields);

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

InputFieldRef FindUserInputField(UserInputRecord& user, const char* name) {
    if (!name) return {};
    for (u32 c = 0; c < UserInputRecord::kContexts; ++c) {
        const ArrayView<const InputField> fields = GetUserInputContextFields(c);
        for (u32 i = 0; i < fields.Size(); ++i)
            if (strcmp(fields[i].name, name) == 0) return {&GetUserInputStructure(user, c), &fields[i]};
    }
    return {};
}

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

float GetVehicleInputAxis(const VehicleUserInput& input, s32 axis) {
    switch (axis) {
        case 0:
            return input.steer.value;
        case 1:
            return input.steer_v.value;
        case 2:
            return input.aux_h.value;
        case 3:
            return input.aux_v.value;
        default:
            return 0.0f;
    }
}

bool GetVehicleInputDownforce(const VehicleUserInput& input) { return input.downforce.presses != 0; }

namespace {
const VehicleUserInput& CheckVehicleInputSelf(lua_State* L, int args) {
    LuaCheckArgCount(L, args);
    const VehicleUserInput* self = FetchLuaPointer<VehicleUserInput>(L, 1, lua_type(L, 1));
    if (!self) luaL_argerror(L, 1, lua_texts::kNullSelf);
    return *self;
}
}  // namespace

int LuaVehicleInputGetAxis(lua_State* L) {
    const VehicleUserInput& self = CheckVehicleInputSelf(L, 2);
    lua_pushnumber(L, GetVehicleInputAxis(self, s32(luaL_checkinteger(L, 2))));
    return 1;
}

int LuaVehicleInputDownforce(lua_State* L) {
    lua_pushboolean(L, GetVehicleInputDownforce(CheckVehicleInputSelf(L, 1)));
    return 1;
}

void ResetUserInput(UserInputRecord& user) {
    for (u32 c = 0; c < UserInputRecord::kContexts; ++c)
        ResetInputEdges(GetUserInputContextFields(c), GetUserInputStructure(user, c));
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::VehicleUserInput);
