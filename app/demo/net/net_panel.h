#pragma once
// Pieces the client and server panels share; inside an open ImGui window.
#include "yojimbo/yojimbo.h"

namespace tavik {

struct GameSceneConfig;

// "Game time now: mm:ss:hh" of a game time in seconds (0 when negative).
void DrawGameTime(float gameTime);
// The kit's measures of one connection.
void DrawNetworkInfo(const yojimbo::NetworkInfo& info);
// The property-grid object "SceneConfig" of config, read only.
void DrawSceneConfigGrid(const GameSceneConfig& config);

}  // namespace tavik
