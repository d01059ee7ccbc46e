#pragma once
// Subpixel morphological anti-aliasing: edge detection, blending weights
// from the precomputed area and search tables, neighbourhood blending, and
// the temporal mode that jitters the projection and resolves each frame
// against the previous one.
//
// Threads: the pipeline's render code calls the stage on the thread that
// records the frame; the developer window edits m_config between uses.
#include "render/fullscreen_geo.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/math/mat4.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/shader_pack.h"

namespace tavik {

struct SmaaParams {
    enum Mode : s32 { Smaa1X = 0, SmaaT2X = 1, SmaaS2X = 2, Smaa4X = 3 };
    enum Preset : s32 { Low = 0, Medium = 1, High = 2, Ultra = 3, Custom = 4 };
    enum EdgeInput : s32 { Luma = 0, Color = 1, Depth = 2 };
    enum TemporalFilter : s32 { VelocityOnly = 0, RgbAabb = 1, YCoCgAabb = 2 };

    bool enabled = true;       // "Enabled"
    bool predication = true;   // "Predication"
    bool accumulation = true;  // "Accumulation"
    s32 mode = SmaaT2X;        // "Mode"
    s32 preset = Low;          // "Preset"
    s32 edgeInput = Luma;      // "Input"
    s32 temporalFilter = RgbAabb;       // "Temporal Filter"
    float velocityWeight = 17.0f;       // "Velocity Weight"
    float boxClamping = 1.0f;           // "Box clamping"
    float colorWeight = 15.0f;          // "Color Weight"
    float predicationStrength = 0.4f;   // "Predication Strength"
    float accumulationStrength = 0.64f; // "Accumulation Strength"
    float threshold = 0.0f;             // "Threshold"
    float cornerRounding = 25.0f;       // "Corner Rounding"
    s32 maxSearchSteps = 32;            // "Max Search Steps"
    s32 maxSearchStepsDiagonal = 16;    // "Max Search Steps Diagonal"

    static constexpr const char* kModeNames[4] = {"Smaa1X", "SmaaT2X", "SmaaS2X", "Smaa4X"};
    static constexpr const char* kPresetNames[5] = {"Low", "Medium", "High", "Ultra", "Custom"};
    static constexpr const char* kEdgeInputNames[3] = {"Luma", "Color", "Depth"};
    static constexpr const char* kTemporalFilterNames[3] = {"Velocity Only", "RGB AABB", "YCoCg AABB"};
};

// A sub-pixel offset of the projection, in pixels.
struct SmaaJitter {
    float x, y;
};

// The "smaa" constant buffer, written whole before every run.
struct SmaaConstants {
    float subsampleIndices[4];
    float velocityWeight, boxClamping, predicationStrength, accumulationStrength;
    float threshold, maxSearchSteps, maxSearchStepsDiagonal, cornerRounding;
    float colorWeight, jitterX, jitterY, zero0;
    float zero1[4];
};
static_assert(sizeof(SmaaConstants) == 80);

// The precomputed tables the weights pass samples (generated at build time).
inline constexpr u32 kSmaaAreaWidth = 160, kSmaaAreaHeight = 560, kSmaaSearchWidth = 64, kSmaaSearchHeight = 16;
extern const u8 kSmaaAreaTable[kSmaaAreaWidth * kSmaaAreaHeight * 2];
extern const u8 kSmaaSearchTable[kSmaaSearchWidth * kSmaaSearchHeight];

class SmaaStage {
public:
    enum PassIndex : u32 { LumaEdges, ColorEdges, DepthEdges, Weights, Blending, Resolve, kNumPasses };
    enum ItemIndex : u32 {
        LumaEdgesItem,
        ColorEdgesItem,
        DepthEdgesItem,
        WeightsItem,
        BlendingItem,
        HalfBlendingItem,
        ResolveItem,
        kNumItems
    };

    SmaaStage(Scope& scope, gx::GpuDevice& device, const gx::StateGroup* postProcess, u32 width, u32 height);
    ~SmaaStage();
    SmaaStage(const SmaaStage&) = delete;
    SmaaStage& operator=(const SmaaStage&) = delete;

    void ResolveShaders(const gx::ShaderPackInfo& pack);
    Mat4 JitterProjection(const Mat4& projection, bool temporal) const;
    void GetJitter();
    void CacheDrawItems(gx::GpuDevice& device, const FullscreenGeo& geo, TextureId output, TextureId stencil);
    // viewport: x, width, y, height in pixels; null for the whole target.
    TextureId Submit(gx::GpuContext& context, const FullscreenGeo& geo, TextureId output, TextureId second,
                     TextureId colour, TextureId sceneDepth, TextureId stencil, TextureId velocity, bool temporal,
                     const float* viewport);
    void SubmitSmaa(gx::GpuContext& context, TextureId target, TextureId second, TextureId colour,
                    TextureId sceneDepth, TextureId stencil, TextureId velocity, const float* viewport);
    TVec4<float> GetSubsampleIndex() const;
    void DrawEditor();

    // The option flags of the current configuration.
    u32 OptionFlags() const;
    SmaaConstants Constants() const;

    u16 m_width, m_height;
    u16 m_parity = 0;
    u16 m_frameCounter = 0;
    u16 m_subsamplePass = 0;
    SmaaJitter m_prevJitter{0.0f, 0.0f};
    SmaaJitter m_jitter{0.0f, 0.0f};
    LocalScope<512> m_scope{"smaa"};
    u32 m_optionFlags = ~0u;  // none built yet
    const gx::StateGroup* m_postProcess;
    const gx::StateGroup* m_stateShader = nullptr;
    ConstantBufferId m_constants;
    ResourceListId m_input, m_temporal, m_precomputed;
    TextureId m_edges, m_blend, m_area, m_search, m_null;
    TextureId m_temporalImages[2];
    SmaaParams m_config;
    const gx::StateGroup* m_depthOff = nullptr;
    const gx::StateGroup* m_edgeStencil = nullptr;
    const gx::StateGroup* m_weightStencil = nullptr;
    const gx::StateGroup* m_halfBlend = nullptr;
    const gx::StateGroup* m_resources = nullptr;
    const gx::ClearCommand* m_clear = nullptr;
    gx::RenderPass* m_passes[kNumPasses] = {};
    const gx::DrawItem* m_items[kNumItems] = {};
    gx::RenderPass* m_halfBlendPass = nullptr;  // "SmaaBlending" under the half blend

private:
    gx::GpuDevice* m_device;
    void SubmitItem(gx::GpuContext& context, PassIndex pass, ItemIndex item, const gx::ClearCommand* clear);
    void Retarget(PassIndex pass, TextureId target, TextureId depth, const float* viewport);
    void Retarget(gx::RenderPass* pass, TextureId target, TextureId depth, const float* viewport);
};

}  // namespace tavik
