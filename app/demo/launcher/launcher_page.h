#pragma once
// The launcher's one page: VR headset, VR supersampling, arcade mode and the
// "Launch" button, drawn in one pass over the whole client area.
#include "config/game_app_config.h"
#include "nuklear/nuklear.h"

namespace tavik {

// True when "Launch" was pressed in this pass.
bool DrawOptionsPage(nk_context* ctx, GameAppConfig& config, int width, int height);

}  // namespace tavik
