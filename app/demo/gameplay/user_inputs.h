#pragma once
// The reader the controls HUD's icon trackers get: context names and fields
// by context index from UserInputs.
#include "gameplay/controller_task.h"
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/input/control_icon_tracker.h"

namespace tavik {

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
