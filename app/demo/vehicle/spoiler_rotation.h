#pragma once
// How far the inner aero and the rear spoiler turn towards the ground, each
// 0..1; shared by every vehicle of a scene.
namespace tavik {

struct SpoilerRotation {
    float innerAeroGroundRotation = 0.25f;
    float rearSpoilerGroundRotation = 0.25f;
};

}  // namespace tavik
