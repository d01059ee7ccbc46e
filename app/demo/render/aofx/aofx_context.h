#pragma once
// Multi-layer ambient occlusion on the engine's command model. AofxContext
// describes one frame's work (filled by the ambient-occlusion stage);
// AMD::AOFX_OpaqueDesc owns the GPU objects, the cached constants and the
// techniques, and records the passes.
//
// Threads: one render task uses a context and the implementation object
// at a time; nothing here is locked.
#include <cstddef>

#include "amd_aofx/amd_aofx.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_states.h"
#include "tavik/gx/shader_pack.h"

namespace AMD {
class AOFX_OpaqueDesc;
}

namespace tavik {

using gx::OptionMask;

inline constexpr u32 kAofxLayers = 3;

struct AofxContext {
    s32 m_layerProcess[kAofxLayers];  // AofxLayerProcess, -1..3
    s32 m_blurRadius[kAofxLayers];    // AofxBlurRadius, -1..3
    s32 m_sampleQuality[kAofxLayers];  // AofxSampleCount, 0..3
    s32 m_normalOption[kAofxLayers];   // 1: read the normal buffer
    s32 m_tapType[kAofxLayers];        // 1: random taps
    float m_layerScale[kAofxLayers];
    float m_power[kAofxLayers];
    float m_outerRadius[kAofxLayers];
    float m_innerRadius[kAofxLayers];
    float m_recipFadeDistance[kAofxLayers];
    float m_linearIntensity[kAofxLayers];
    float m_normalScale[kAofxLayers];
    float m_farCut[kAofxLayers];
    float m_far[kAofxLayers];
    float m_nearCut[kAofxLayers];
    float m_near[kAofxLayers];
    float m_blurThreshold[kAofxLayers];
    float m_upsampleThreshold[kAofxLayers];
    // Which version of the input processing and the occlusion runs: the
    // game keeps 21 (by compute, bits 0 and 2); with those clear, bits 1 and
    // 3 select the pixel versions of the same passes. Bit 4 is not tested.
    u32 m_implementation = kImplementation;
    float m_cameraFov = 0.0f;  // vertical, radians
    float m_cameraFar = 0.0f;
    float m_cameraNear = 0.0f;
    float m_cameraAspect = 0.0f;  // width / height
    gx::GpuDevice* m_device = nullptr;
    gx::GpuContext* m_context = nullptr;  // the recording context
    TextureId m_depth;
    TextureId m_normals;  // 0: depth only
    TextureId m_output;
    u32 m_inputWidth = 0;
    u32 m_inputHeight = 0;
    u32 m_outputChannelMask = 15;  // bit 0 R .. bit 3 A
    const gx::BlendDesc* m_outputBlend = nullptr;  // replaces the channel mask when set
    gx::ShaderPackAsset m_shaders;
    AMD::AOFX_OpaqueDesc* m_impl = nullptr;

    enum ImplementationBits : u32 {
        kOcclusionCompute = 1,
        kOcclusionPixel = 2,
        kInputCompute = 4,
        kInputPixel = 8,
        kGeometryShader = 16,
    };
    static constexpr u32 kImplementation = kOcclusionCompute | kInputCompute | kGeometryShader;   // 21
    static constexpr u32 kPixelImplementation = kOcclusionPixel | kInputPixel | kGeometryShader;  // 26

    bool InputByCompute() const { return (m_implementation & kInputCompute) != 0; }
    bool InputByPixel() const { return !InputByCompute() && (m_implementation & kInputPixel) != 0; }
    bool OcclusionByCompute() const { return (m_implementation & kOcclusionCompute) != 0; }
    bool OcclusionByPixel() const { return !OcclusionByCompute() && (m_implementation & kOcclusionPixel) != 0; }

    // Every layer off at scale 1; the stage overwrites the layers each frame.
    AofxContext();
};

// The constant-buffer layouts, rows of four 32-bit fields.
struct AofxInputConstants {  // "AOInputData" and "BilateralBlurData"
    u32 size0[2];
    float invSize0[2];
    u32 size1[2];
    float invSize1[2];
    float farPlane, nearPlane, depthScale, depthBias;
    float tanHalfFovX, tanHalfFovY, blurThreshold, normalScale;
    float scale, invScale, zero[2];
};
static_assert(sizeof(AofxInputConstants) == 80 && offsetof(AofxInputConstants, scale) == 64);

struct AofxOcclusionConstants {  // "AOData"
    u32 size[2];
    float invSize[2];
    u32 layerSize[2];
    float twoOverLayerSize[2];
    float depthScale, depthBias, tanHalfFovX, tanHalfFovY;
    float outerRadius, innerRadius, recipFadeDistance, linearIntensity;
    float normalScale, layerScale, far, farCut;
    float recipFarBand, near, recipNearBand, zero;
};
static_assert(sizeof(AofxOcclusionConstants) == 96 && offsetof(AofxOcclusionConstants, recipFarBand) == 80);

struct AofxDilateConstants {  // "DilateData"
    float power[4];
    float upsampleThreshold[4];
    float layer[kAofxLayers][4];  // W s, H s, 1 / (W s), 1 / (H s)
    float depthScale, depthBias, zero[2];
};
static_assert(sizeof(AofxDilateConstants) == 96);

// Sizes of one layer of a context.
struct AofxLayerSize {
    u32 factor;      // deinterleave factor d
    u32 lw, lh;      // layer size
    u32 dw, dh;      // deinterleaved size
};
AofxLayerSize AofxSizeOfLayer(const AofxContext& context, u32 layer);

// The tap patterns: 64 patterns of 32 taps, as four integers (block A, the
// constant buffer) and as a signed byte pair (block B, the typed buffer).
inline constexpr u32 kAofxPatterns = 64, kAofxTaps = 32;
struct AofxSamplePatterns {
    s32 taps[kAofxPatterns][kAofxTaps][4];
    s8 pairs[kAofxPatterns][kAofxTaps][2];
};
static_assert(sizeof(AofxSamplePatterns::taps) == 32768 && sizeof(AofxSamplePatterns::pairs) == 4096);
void GenerateAofxSamplePatterns(AofxSamplePatterns& out);

AofxInputConstants AofxInputData(const AofxContext& context, u32 layer);
AofxInputConstants AofxBilateralBlurData(const AofxContext& context, u32 layer);
AofxOcclusionConstants AofxOcclusionData(const AofxContext& context, u32 layer);
AofxDilateConstants AofxDilateData(const AofxContext& context);

}  // namespace tavik

namespace AMD {

using tavik::s32;
using tavik::u32;
using tavik::u8;

class AOFX_OpaqueDesc {
public:
    enum ShaderSlot : u32 {
        DeinterleaveCompute,
        AofxCompute,
        AofxDeinterleaveCompute,
        BilateralFilter,
        Dilate,
        OutputRed,
        DeinterleavePixel,
        AofxPixel,
        AofxDeinterleavePixel,
        Upsample,
        BilateralBlur,
        BilateralBlurUpsampling,
        kNumShaders
    };
    struct Shader {
        const tavik::gx::Technique* technique = nullptr;
        const tavik::gx::StateGroup* state = nullptr;

        // Asserts "index >= 0" and stays empty when the pack lacks name.
        static Shader Compute(const tavik::gx::ShaderPackInfo& pack, const char* name);
        static Shader Graphics(const tavik::gx::ShaderPackInfo& pack, const char* name);
    };

    AOFX_OpaqueDesc() = default;
    // At exit the device may be gone: the last stage has released
    // everything by then, so this only checks that it did.
    ~AOFX_OpaqueDesc();
    AOFX_OpaqueDesc(const AOFX_OpaqueDesc&) = delete;
    AOFX_OpaqueDesc& operator=(const AOFX_OpaqueDesc&) = delete;

    // The process-wide object, made on first use.
    static AOFX_OpaqueDesc& Instance();

    s32 cbInitialize(tavik::AofxContext& context);
    s32 ResolveShaders(tavik::AofxContext& context);
    s32 UpdateTextures(tavik::AofxContext& context);
    void ReleaseTextures();
    void Release();

    s32 Render(tavik::AofxContext& context);
    s32 csProcessInput(u32 layer, tavik::AofxContext& context);
    s32 csAmbientOcclusion(u32 layer, tavik::AofxContext& context);
    s32 csBilateralBlur(u32 layer, tavik::AofxContext& context);
    s32 psDilate(tavik::AofxContext& context);
    // The pixel versions of the input processing and the occlusion.
    s32 psProcessInput(u32 layer, tavik::AofxContext& context);
    s32 psAmbientOcclusion(u32 layer, tavik::AofxContext& context);

    // Every technique the passes record with was found.
    bool HasPassShaders() const;
    // The option words of the combination and occlusion passes.
    tavik::gx::OptionMask DilateOptions(const tavik::AofxContext& context) const;
    tavik::gx::OptionMask OcclusionOptions(const tavik::AofxContext& context, u32 layer) const;
    const Shader& GetShader(ShaderSlot slot) const { return m_shaders[slot]; }

    u32 m_inputWidth = 0, m_inputHeight = 0;
    tavik::AofxOcclusionConstants m_cacheAOData[tavik::kAofxLayers] = {};
    tavik::AofxInputConstants m_cacheAOInputData[tavik::kAofxLayers] = {};
    tavik::AofxInputConstants m_cacheBilateralBlurData[tavik::kAofxLayers] = {};
    s32 m_builtProcess[tavik::kAofxLayers] = {-1, -1, -1};
    s32 m_builtNormalOption[tavik::kAofxLayers] = {};
    u32 m_builtLayerWidth[tavik::kAofxLayers] = {1, 1, 1};
    u32 m_builtLayerHeight[tavik::kAofxLayers] = {1, 1, 1};
    tavik::TextureId m_dilateAO;
    tavik::TextureId m_AO[tavik::kAofxLayers];
    tavik::TextureId m_resultAO[tavik::kAofxLayers];
    tavik::TextureId m_inputAO[tavik::kAofxLayers];
    tavik::gx::TextureFormat m_aoFormat = tavik::gx::TextureFormat::R8;
    tavik::gx::TextureFormat m_depthNormalFormat = tavik::gx::TextureFormat::RGBA16F;
    tavik::gx::TextureFormat m_depthFormat = tavik::gx::TextureFormat::R16F;
    Shader m_shaders[kNumShaders];
    tavik::ConstantBufferId m_cbSamplePatterns;
    tavik::BufferId m_samplePatterns;
    tavik::ConstantBufferId m_cbAOData[tavik::kAofxLayers];
    tavik::ConstantBufferId m_cbAOInputData[tavik::kAofxLayers];
    tavik::ConstantBufferId m_cbBilateralBlurData[tavik::kAofxLayers];
    tavik::ConstantBufferId m_cbDilateData;
    tavik::ResourceListId m_depthNormal;
    tavik::ResourceListId m_dilate;
    // The command model binds buffers and read-write targets through lists:
    // the typed pattern buffer, and a pass's one or two written textures.
    tavik::ResourceListId m_samplePatternList;
    tavik::ResourceListId m_rwTargets[2];
    tavik::gx::RasterDesc m_raster;
    tavik::gx::BlendDesc m_blend[16];  // by channel mask, blending off
    tavik::gx::GpuDevice* m_device = nullptr;

private:
    // A pass by its compute or its pixel program: the same bindings.
    s32 ProcessInputPass(u32 layer, tavik::AofxContext& context, bool pixel);
    s32 OcclusionPass(u32 layer, tavik::AofxContext& context, bool pixel);
};

}  // namespace AMD
