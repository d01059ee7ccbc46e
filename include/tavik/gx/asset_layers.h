#pragma once
// The manifest layers a GPU device of a given feature level can use, best
// first: "d11" needs level 0x50, "d10_1" 0x41, "d10" anything.
#include <span>

#include "tavik/core/assert.h"
#include "tavik/core/types.h"

namespace tavik::gx {

inline std::span<const char* const> AssetLayersForFeatureLevel(u32 featureLevel) {
    static constexpr const char* kLayers[] = {"d11", "d10_1", "d10"};
    if (featureLevel >= 0x50) return {kLayers, 3};
    if (featureLevel >= 0x41) return {kLayers + 1, 2};
    tqAssertMsg(featureLevel == 0x40, "false");
    return {kLayers + 2, 1};
}

}  // namespace tavik::gx
