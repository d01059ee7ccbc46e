#pragma once
// One vehicle with a player, built by the scene's stepping each frame for
// the name billboards over the vehicles.
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

struct PlayerNamePos {
    const char* name = "";
    const char* imageName = "";  // the tag's picture; empty for none
    Mat4 transform;              // rows right, up, forward, position
    TVec4<float> colour{};       // the team's, RGBA
    u32 player = 0;              // the player's slot
};

}  // namespace tavik
