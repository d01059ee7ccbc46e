// The sample materials' vertex and constant layouts as the GL pass tests
// fill them: camera.hlsli's view constants, as far as the materials read
// them, and an object's.
#pragma once

#include <array>

namespace tavik::test {

struct MaterialVertex {
    float x, y, z, u, v;
};

// Rows of four floats, as the programs' row-major matrices take them.
using Matrix = std::array<float, 16>;

struct Camera {
    Matrix viewProjection{}, rest[5]{};
    float cameraPosition[4], depthParams[4], viewportScaleOffset[4], sunDirection[4], sunColour[4], time[4],
        pulse[4];
    float pad[4];
};
static_assert(sizeof(Camera) == 512);

struct Object {
    Matrix world, normalMatrix, previousWorld;
    float params[4];
};

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace tavik::test
