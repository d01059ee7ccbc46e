#pragma once
// The controls HUD's icon tracker as scripts build it: its script record is
// made in one unit, where the list of input names converts from a sequence
// of texts. Include this header wherever the tracker's record is asked for.
#include "tavik/input/control_icon_tracker.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

template <>
struct LuaRecord<ControlIconTracker> {
    static const bind::TypeBinding& Get();
};

}  // namespace tavik
