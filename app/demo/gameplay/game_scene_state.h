#pragma once
// The gameplay's phase within a scene.
#include "tavik/core/bind.h"
#include "tavik/core/types.h"

namespace tavik {

enum class GameSceneState : u32 { Intro = 0, Waiting = 1, Gameplay = 2, Outro = 3 };

}  // namespace tavik

tqREFLECT(tavik::GameSceneState, "enum tavik::GameSceneState", tqENUMERATOR(Intro), tqENUMERATOR(Waiting),
          tqENUMERATOR(Gameplay), tqENUMERATOR(Outro));
