#pragma once
// What a model group's drawing shares with renderers and tests: the LODs a
// collection reports per camera, the sort keys of depth-sorted stages and
// the LOD choice by coverage.
#include "tavik/gx/model_group.h"

namespace tavik::gx {

// The LOD byte of a model for a camera when nothing was chosen: a hidden
// model, or one not drawn for that camera.
inline constexpr u8 kNoLod = 0xFF;

// What a collection stored in `selection` for model `model` of layer
// `layerId` and camera k; kNoLod when it stored nothing there.
u8 SelectedLod(const LodSelection& selection, u32 layerId, u32 camera, u32 model);

// The even bits 0, 2, ..., 62 of key packed into 32 bits (bit 2b to bit b).
u32 PackEvenBits(u64 key);

// The sort key a queued copy carries in a stage of `sortMode`; depthBits is
// the bit pattern of the camera depth (a non-negative float, so it orders
// like the value). Modes 0, 1 and above 4 keep the key.
//  2: NOT depth high, the packed even bits low (farther sorts first);
//  3: depth high, the packed even bits low (nearer sorts first);
//  4: key >> 4 XOR its low 4 bits, depth bits 24, 26, 28, 30 in bits 60-63.
u64 StageSortKey(u64 key, u32 sortMode, u32 depthBits);

// A LOD's value times size must exceed this to be chosen.
inline constexpr float kLodThreshold = 4.0f;
// The screen height the projected size is measured against.
inline constexpr float kLodScreenHeight = 1080.0f;

// The LOD a camera draws of a model whose sphere has this coverage and
// radius: the first whose value x (coverage x 1080 / radius) exceeds 4, the
// last when none does. A model without LODs gives 0.
u32 SelectLod(const ModelInstance& instance, float coverage, float radius);

// A node's bounding sphere (in its own space) through its world matrix: the
// centre transformed, the radius scaled by the longest row of the 3x3.
TVec4<float> NodeWorldSphere(const Mat4& world, const TVec4<float>& bsphere);

}  // namespace tavik::gx
