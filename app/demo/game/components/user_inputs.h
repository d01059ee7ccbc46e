#pragma once
// The user-input layer's contexts as the input code sees them: their names
// and field tables by context index, and the reader the controls HUD's icon
// trackers get.
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/input/control_icon_tracker.h"

namespace tavik {

struct UserInputs {
    static constexpr u32 kContexts = 4;
    enum Context : u32 { kDev = 0, kVehicle = 1, kMenu = 2, kInGameUpgrade = 3 };

    // "dev", "vehicle", "menu", "ingameupgrade"; another index asserts and gives "dev".
    static const char* GetUserInputContextName(u32 index);
    // The context's field table; InGameUpgrade has none, another index asserts and has none.
    static ArrayView<const InputField> GetUserInputFields(u32 context);
};
static_assert(UserInputs::kContexts == UserInputIconSource::kContexts);

// Context names and fields from UserInputs; a player's records and configured
// mappings from the user-input configuration that derives from it.
class UserInputIcons : public UserInputIconSource {
public:
    const char* GetUserInputContextName(u32 context) const override {
        return UserInputs::GetUserInputContextName(context);
    }
    ArrayView<const InputField> GetUserInputFields(u32 context) const override {
        return UserInputs::GetUserInputFields(context);
    }

protected:
    ~UserInputIcons() = default;
};

}  // namespace tavik
