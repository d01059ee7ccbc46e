/*
 * Maps a context index to its name and field table, with a fallback for indices out of range.
 */
#include "game/components/user_inputs.h"

#include "game/components/user_input.h"
#include "tavik/core/assert.h"

namespace tavik {

const char* UserInputs::GetUserInputContextName(u32 index) {
    // Listed in the order of the Context enum, which differs from the registry's: index 0 is dev
    // here but Vehicle there.
    static constexpr const char* kNames[kContexts] = {"dev", "vehicle", "menu", "ingameupgrade"};
    if (!tqVerifyMsg(index < kContexts, "index < UserInputs::NUM_CONTEXTS")) return kNames[kDev];
    return kNames[index];
}

ArrayView<const InputField> UserInputs::GetUserInputFields(u32 context) {
    switch (context) {
        case kDev:
            return DevInputs::kFields;
        case kVehicle:
            return VehicleInputs::kFields;
        case kMenu:
            return MenuInputs::kFields;
        case kInGameUpgrade:
            return {};
        default:
            tqAssertMsg(false, "false");
            return {};
    }
}

}  // namespace tavik
