#pragma once
// Fixed assets of the render pipeline. The constants have internal linkage:
// each unit that includes this keeps its own copy, all with the same hash.
#include "tavik/core/asset_name.h"

namespace tavik {

constexpr AssetName kPipelineEffectAsset{"pipeline.fxp"};
constexpr AssetName kTestShaderFormatAsset{"test.sfmt"};
constexpr AssetName kMaterialEffectAsset{"material.fxp"};

static_assert(kPipelineEffectAsset.name == 0xF1D06823u);
static_assert(kTestShaderFormatAsset.name == 0xB9B5EB39u);
static_assert(kMaterialEffectAsset.name == 0x7EBF80CCu);

}  // namespace tavik
