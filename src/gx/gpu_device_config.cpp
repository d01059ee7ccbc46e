// The device configuration's limits, the feature-level and capability
// names, and the texture-memory estimate: the API-neutral side of creation.
#include <iterator>

#include "tavik/core/assert.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_loading.h"

namespace tavik::gx {
namespace {

constinit Atomic s_maxTextureSize{0};
constinit Atomic s_maxTextureSizeOption{0};
constinit Atomic s_integrated{-1};

// Reports a value outside lo..hi and brings it inside.
void Clamp(u32& value, u32 lo, u32 hi, const char* expression) {
    if (tqVerifyMsg(value >= lo && value <= hi, expression)) return;
    value = value < lo ? lo : hi;
}

u64 NextPowerOfTwo(u64 v) {
    u64 p = 1;
    while (p < v) p <<= 1;
    return p;
}

u64 SaturatingMul(u64 a, u64 b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return p > ~u64(0) ? ~u64(0) : u64(p);
}

}  // namespace

void GpuDeviceConfig::Validate() {
    Clamp(maxShaderPacks, 1, 1u << 2, "maxShaderPacks <= (1<<2)");
    Clamp(maxStreamFormatPacks, 1, (1u << 3) - 1, "maxStreamFormatPacks <= ((1<<3)-1)");
    // The context counts are clamped, with their warnings, at creation.
    tqAssertMsg(numDeferredContexts <= 8 - 1, "numDeferredContexts <= 8-1");
    tqAssertMsg(numComputeContexts <= 1, "numComputeContexts <= 1");
    constexpr u32 kMin = u32(GpuFeatureLevel::Min), kMax = u32(GpuFeatureLevel::Max);
    Clamp(minFeatureLevel, kMin, kMax,
          "minFeatureLevel >= GpuFeatureLevel::Min && minFeatureLevel <= GpuFeatureLevel::Max");
    Clamp(maxFeatureLevel, kMin, kMax,
          "maxFeatureLevel >= GpuFeatureLevel::Min && maxFeatureLevel <= GpuFeatureLevel::Max");
    // Never ask for less than the least that is acceptable.
    Clamp(maxFeatureLevel, minFeatureLevel, kMax, "maxFeatureLevel >= minFeatureLevel");
    Clamp(frameLatency, 0, 3, "frameLatency >= 0 && frameLatency <= 3");
    Clamp(multiGpuFrameLatency, 0, 3, "multiGpuFrameLatency >= 0 && multiGpuFrameLatency <= 3");
    // Ids keep 14 bits; the texture pool holds the back buffer and two placeholders.
    Clamp(maxTextures, 4, 0x3FFF, "maxTextures >= 4 && maxTextures <= 0x3FFF");
    Clamp(maxBuffers, 1, 0x3FFF, "maxBuffers >= 1 && maxBuffers <= 0x3FFF");
    // GPU events keep 16 bits, less the null id; the profiler takes two.
    Clamp(maxGpuEvents, 3, 0xFFFE, "maxGpuEvents >= 3 && maxGpuEvents <= 0xFFFE");
    Clamp(maxDeferredResourceTasks, 2, ~u32(0), "maxDeferredResourceTasks >= 2");
}

const char* GpuFeatureLevelName(u32 level) {
    switch (GpuFeatureLevel(level)) {
        case GpuFeatureLevel::Model2_0:
            return "Model 2_0";
        case GpuFeatureLevel::Model2_1:
            return "Model 2_1";
        case GpuFeatureLevel::Model2_2:
            return "Model 2_2";
        case GpuFeatureLevel::Model3_0:
            return "Model 3_0";
        case GpuFeatureLevel::Model3_1:
            return "Model 3_1";
        case GpuFeatureLevel::Model4_0:
            return "Model 4_0";
        case GpuFeatureLevel::Model4_1:
            return "Model 4_1";
        case GpuFeatureLevel::Model5_0:
            return "Model 5_0";
        case GpuFeatureLevel::Model5_1:
            return "Model 5_1";
        case GpuFeatureLevel::Model5_2:
            return "Model 5_2";
    }
    return "<unknown>";
}

const char* GpuCapabilityFlags::Name(u32 bit) {
    static constexpr const char* kNames[] = {
        "Multicore resources",   "Multicore commands",  "CPU->GPU signals",   "GPU<-CPU waiting",
        "Typed UAV formats",     "Logic blend modes",   "PS stencil-ref out", "Raster-ordered views",
        "Depth bounds test",     "Multi-draw indirect", "UAV overlap",        "Low-priority compute",
        "High-priority compute", "DMA hardware",
    };
    static_assert(std::size(kNames) == 14 && (1u << 13) == dmaHardware);
    return bit < std::size(kNames) ? kNames[bit] : nullptr;
}

u32 EstimateTextureMemory(u32 width, u32 height, u32 depth, u32 mips, u32 bitsPerPixel, bool withMetadata) {
    u64 w = width, h = height;
    if (w == 0 || h == 0) w = h = 1024;
    // Drivers keep power-of-two sizes, except for plain rows.
    const bool row = h == 1 && depth == 1 && mips == 1;
    const u64 roundedW = (row || (w & (w - 1)) == 0) ? w : NextPowerOfTwo(w);
    const u64 roundedH = (row || (h & (h - 1)) == 0) ? h : NextPowerOfTwo(h);
    const u64 topH = h >= 1024 ? h : roundedH;
    const u64 perRow = SaturatingMul(SaturatingMul(roundedW, depth), bitsPerPixel);
    u64 top = (SaturatingMul(topH, perRow) >> 19) << 16;
    u64 level = (SaturatingMul(roundedH, perRow) >> 19) << 16;
    if (withMetadata) {
        const u64 metadata = ((SaturatingMul(roundedW >> 3, roundedH) >> 3) + 255) & ~u64(255);
        top += metadata * 8;
        level += metadata * 8;
    }
    // Every further mip a quarter of the last, at least 4096; once at the
    // floor the rest add up without a loop.
    for (u32 left = mips > 1 ? mips - 1 : 0; left; --left) {
        if (level / 4 <= 4096) {
            top += u64(left) * 4096;
            break;
        }
        level /= 4;
        top += level;
    }
    const u64 result = top >> 3 > 65536 ? top >> 3 : 65536;
    return result > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(result);
}

void SetMaxTextureSize(u32 size) { s_maxTextureSize = int(size); }
u32 GetMaxTextureSize() { return u32(int(s_maxTextureSize)); }
void SetMaxTextureSizeOption(u32 size) { s_maxTextureSizeOption = int(size); }
u32 GetMaxTextureSizeOption() { return u32(int(s_maxTextureSizeOption)); }
void SetIntegratedGpuOption(s32 choice) { s_integrated = choice < 0 ? -1 : choice ? 1 : 0; }
s32 GetIntegratedGpuOption() { return int(s_integrated); }

}  // namespace tavik::gx
