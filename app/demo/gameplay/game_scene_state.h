#pragma once
// The gameplay's phase within a scene.
#include "tavik/core/types.h"

namespace tavik {

enum class GameSceneState : u32 { Intro = 0, Waiting = 1, Gameplay = 2, Outro = 3 };

}  // namespace tavik
