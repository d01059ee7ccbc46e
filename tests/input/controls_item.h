#pragma once
// One item of a controls configuration, for the editing and editor tests.
#include <cstdio>

#include "tavik/input/game_control_config.h"
#include "tavik/input/input_context.h"

namespace tavik::test {

inline ControlsConfig::Item MakeControlsItem(const char* context, const char* field, s32 deviceClass, u64 key = 0,
                                             const char* model = nullptr) {
    ControlsConfig::Item item{context, field, InputMapping()};
    item.mapping.device = deviceClass;
    if (deviceClass == InputDeviceClass::Joystick) item.mapping.joystick.vidPid = key;
    if (model) snprintf(item.mapping.vr.model, sizeof item.mapping.vr.model, "%s", model);
    return item;
}

}  // namespace tavik::test
