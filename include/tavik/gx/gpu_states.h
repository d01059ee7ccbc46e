#pragma once
// Engine descriptions of blend, sampler and raster states, and the ids the
// device's state caches give them. Ids are small (1-based, 0 = none or
// failure), stable for the device's life, and any thread may ask for one.
#include "tavik/core/types.h"

namespace tavik::gx {

class GpuDevice;

// Blend factors (u32): 0 zero, 1 one, 2 source colour, 3 inverse source
// colour, 4 source alpha, 5 inverse source alpha, 6 destination alpha,
// 7 inverse destination alpha, 8 destination colour, 9 inverse destination
// colour, 10 source alpha saturated, 11 blend factor, 12 inverse blend
// factor, 13..16 the second-source forms. Operations: 0 add, 1 subtract,
// 2 reverse subtract, 3 minimum, 4 maximum.
// Blend factors as the kit numbers them (BlendDesc's src, dest and their
// alpha forms).
namespace blend_factor {
constexpr u32 kZero = 0, kOne = 1, kSrcColour = 2, kSrcAlpha = 4, kInvSrcAlpha = 5;
}  // namespace blend_factor

struct BlendDesc {
    bool writeR = true, writeG = true, writeB = true, writeA = true;
    bool blendEnable = false;
    bool separateAlpha = false;
    u32 src = 1, dest = 0, op = 0;
    u32 srcAlpha = 1, destAlpha = 0, opAlpha = 0;
    float blendFactor[4] = {};
    u32 sampleMask = 0;  // 0 counts as all samples
    u8 alphaToCoverage = 0;
};

struct TargetBlendConfig {
    bool blendEnable = false;
    bool separateAlpha = false;
    u32 src = 1, dest = 0, op = 0;
    u32 srcAlpha = 1, destAlpha = 0, opAlpha = 0;
};

struct MultiBlendDesc {
    u32 numTargets = 1;  // 1..8
    bool write[8][4] = {{true, true, true, true}, {true, true, true, true}, {true, true, true, true},
                        {true, true, true, true}, {true, true, true, true}, {true, true, true, true},
                        {true, true, true, true}, {true, true, true, true}};  // R, G, B, A per target
    TargetBlendConfig configs[8];
    float blendFactor[4] = {};
    u32 sampleMask = 0;
    u8 alphaToCoverage = 0;
};

// The serialized sampler of state-group blocks (52 bytes).
struct SamplerDesc {
    u32 minFilter = 2, magFilter = 2;              // 1 point, 2 linear, 3 Aniso
    u32 mipFilter = 2;                             // 0 none, 1 point, 2 linear
    u32 addressU = 0, addressV = 0, addressW = 0;  // 0 wrap, 1 mirror, 2 clamp, 3 border, 4 mirror once
    u8 maxAnisotropy = 1;
    u8 minLod = 0;
    u8 maxLod = 255;  // 255: no limit
    u8 pad = 0;
    float mipLodBias = 0;
    float borderColor[4] = {};
    u32 comparison = 0;  // 0 none; else a comparison function (native = value + 1)
};
static_assert(sizeof(SamplerDesc) == 52);

namespace SamplerFilter {
enum : u32 { Point = 1, Linear = 2, Aniso = 3 };
}

enum class CullMode : u32 { Back = 0, Front = 1, None = 2 };
enum class FillMode : u32 { Point = 0, Wireframe = 1, Solid = 2 };

struct RasterDesc {
    CullMode cull = CullMode::Back;
    FillMode fill = FillMode::Solid;
    float depthBias = 0;  // truncated to an integer
    float slopeScaledDepthBias = 0;
    float depthBiasClamp = 0;
};

// Both faces drawn, filled.
inline RasterDesc CullNoneDesc() {
    RasterDesc desc;
    desc.cull = CullMode::None;
    return desc;
}

// Start-up option "maxanisotropy" (0: no limit), set before the device
// exists: samplers ask for no more than this.
void SetMaxAnisotropyOption(u32 limit);
u32 GetMaxAnisotropyOption();

namespace StateDb {
// The blend id of a description; descriptions that blend nothing share one.
u32 GetStateId(GpuDevice& device, const BlendDesc& desc);
u32 GetStateId(GpuDevice& device, const MultiBlendDesc& desc);
u32 GetRasterId(GpuDevice& device, const RasterDesc& desc);
u16 GetSamplerId(GpuDevice& device, const SamplerDesc& desc);
// Whether the state of a blend id blends any target; 0 gives false, and
// an id the device never gave is reported and gives false.
bool BlendsAnyTarget(GpuDevice& device, u32 blendId);
}  // namespace StateDb

}  // namespace tavik::gx
