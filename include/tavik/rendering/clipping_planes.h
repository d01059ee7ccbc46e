#pragma once
// The vehicle dissolve effect's constant-buffer record. Its 192-byte layout
// is the disintegration shader's, so every offset is fixed.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik {

struct alignas(16) CB_ClippingPlanes {
    float planes[6][4];  // xyz normal, w offset
    u32 numPlanes;
    u32 reserved[3];
    float viewFade[8];  // one value per view; the first is the effect's blend value
    float disintegrate_end;
    float disintegrate_scale;  // the shader's; the vehicle model uploads 1.0
    float disintegrate_grid;
    float disintegrate_gridInv;  // 1 / disintegrate_grid
    float disintegrate_normal_detail;
    float disintegrate_speedA;
    float disintegrate_speedB;
    float disintegrate_speedC;
    float disintegrate_noise;
    float cameraDistance;
    u32 padding[2];

    // Zero everywhere but the ten tuning floats.
    CB_ClippingPlanes()
        : planes{},
          numPlanes(0),
          reserved{},
          viewFade{},
          disintegrate_end(3.0f),
          disintegrate_scale(1.5f),
          disintegrate_grid(2.0f),
          disintegrate_gridInv(0.5f),
          disintegrate_normal_detail(3.0f),
          disintegrate_speedA(0.25f),
          disintegrate_speedB(0.25f),
          disintegrate_speedC(0.25f),
          disintegrate_noise(1.0f),
          cameraDistance(4.0f),
          padding{} {}
};

static_assert(sizeof(CB_ClippingPlanes) == 192 && alignof(CB_ClippingPlanes) == 16);
static_assert(offsetof(CB_ClippingPlanes, planes) == 0);
static_assert(offsetof(CB_ClippingPlanes, numPlanes) == 96);
static_assert(offsetof(CB_ClippingPlanes, reserved) == 100);
static_assert(offsetof(CB_ClippingPlanes, viewFade) == 112);
static_assert(offsetof(CB_ClippingPlanes, disintegrate_end) == 144);
static_assert(offsetof(CB_ClippingPlanes, disintegrate_scale) == 148);
static_assert(offsetof(CB_ClippingPlanes, disintegrate_grid) == 152);
static_assert(offsetof(CB_ClippingPlanes, disintegrate_gridInv) == 156);
static_assert(offsetof(CB_ClippingPlanes, disintegrate_normal_detail) == 160);
static_assert(offsetof(CB_ClippingPlanes, disintegrate_speedA) == 164);
static_assert(offsetof(CB_ClippingPlanes, disintegrate_speedB) == 168);
static_assert(offsetof(CB_ClippingPlanes, disintegrate_speedC) == 172);
static_assert(offsetof(CB_ClippingPlanes, disintegrate_noise) == 176);
static_assert(offsetof(CB_ClippingPlanes, cameraDistance) == 180);
static_assert(offsetof(CB_ClippingPlanes, padding) == 184);

}  // namespace tavik
