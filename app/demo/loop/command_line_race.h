#pragma once
// A race named on the command line starts the way a race from the hub does:
// the script table named by the scene (a track entry such as "ring" or a
// race entry such as "ring_lap_records") sets the race's rules and names the
// scene to load.
#include "config/game_scene_config.h"
#include "tavik/lua/lua.h"

namespace tavik {

// On the Lua thread, before the scene is made. A scene that names no script
// table with both functions is left as it is when the scripts' Scene.Has
// knows it; otherwise a warning names it and the hub's scene is loaded. The table's "ModifyRaceRules"(rules) changes the
// rules in place; a number as its second result is the count of local
// drivers, and 0 leaves the local client watching an all-AI race. Its
// "Scene"() names the scene to load (kept when empty).
void ApplyCommandLineRaceTable(LuaState* lua, GameSceneConfig& config);

}  // namespace tavik
