#pragma once
// The "Track" constant buffer of the track's hologram surfaces: the sector
// cells' look, tuned by the script's "TrackEffectsVisual" configuration, and
// the colours of teams 0 to 3, written by the renderer every frame. Its
// layout is the shaders' constant-buffer packing.
#include <cstddef>

#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

class LuaState;

struct alignas(16) CB_TrackCells {
    float cellUvScaleX = 0.8f;
    float cellUvScaleY = 1.2f;
    float cellDirectionGamma = 100.0f;
    float cellShrinkThreshold = 0.33f;
    float cellShrinkVelocity = 4.695f;
    float cellEdgeHardness = 2.0f;
    float cellEdgeShift = 0.5f;
    float cellEmissive = 100.0f;
    float cellOpacity = 0.5f;
    u32 reserved[3] = {};  // copied with the record, never written
    TVec4<float> teamColours[4] = {};
};
static_assert(sizeof(CB_TrackCells) == 112 && alignof(CB_TrackCells) == 16);
static_assert(offsetof(CB_TrackCells, cellOpacity) == 32 && offsetof(CB_TrackCells, reserved) == 36);
static_assert(offsetof(CB_TrackCells, teamColours) == 48);

// "GetConfig"("config/", "TrackEffectsVisual"): a table sets every member it
// names (a missing one is reported and keeps its default), a CB_TrackCells
// object is copied whole. No "GetConfig" or a failing call: the defaults.
CB_TrackCells LoadTrackCellsConfig(LuaState& lua);

}  // namespace tavik

tqREFLECT(tavik::CB_TrackCells, "struct tavik::CB_TrackCells", tqFIELD(cellUvScaleX), tqFIELD(cellUvScaleY),
          tqFIELD(cellDirectionGamma), tqFIELD(cellShrinkThreshold), tqFIELD(cellShrinkVelocity),
          tqFIELD(cellEdgeHardness), tqFIELD(cellEdgeShift), tqFIELD(cellEmissive), tqFIELD(cellOpacity),
          ::tavik::bind::LuaExposedWithTable());
