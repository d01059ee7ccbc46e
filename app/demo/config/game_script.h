#pragma once
// The name the game's main script is required by: the loop runs it at
// start-up, and the physics step runs it again when the scripts reload.
namespace tavik {

inline constexpr const char kGameScriptName[] = "game.lua";

}  // namespace tavik
