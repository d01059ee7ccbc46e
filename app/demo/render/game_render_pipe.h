#pragma once
// The game's render pipeline: every render target of the 3D view (one
// resource heap), the fixed passes and state groups, the post-processing
// stage objects, the stages it declares to the draw-item scenes, cascaded
// sun shadows and the bloom chain. Renders each view into its targets (the
// back buffer, or the headset's two eye targets).
//
// Threads: made and initialised on the window thread; the resource heap may
// be filled on the device's job pool, whose completion builds the passes and
// then publishes the ready flag, which the frame step reads from any worker.
#include "config/game_app_config.h"
#include "render/atmosphere.h"
#include "render/env_probes.h"
#include "render/fullscreen_geo.h"
#include "render/game_render_pipe_windows.h"
#include "render/pipeline_params.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/interface.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/model_list.h"
#include "tavik/gx/pipeline.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/resource_list.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/gx/state_group.h"
#include "tavik/gx/texture_factory.h"

namespace tavik {

class AmbientOcclusionStage;
class AssetScope;
class DebugDrawContext;
class DynamicProbes;
class MarkupDrawList;
class LuaState;
class MarkupSystem;
class MotionBlurStage;
class OitStage;
class SharpenStage;
class SkyRenderer;
class SmaaStage;
class TonemapStage;
class VrDevice;
struct AofxParams;
struct AssetStorage;
struct CameraData;
struct FlatCameraStages;

// The view-options part of the frame's markup record.
struct ViewOptions {
    MarkupDrawList* lists[2] = {};  // submitted before the views; the screen interface
    bool overlayOnly = false;       // no 3D scene: cleared, then only the post chain
    // Drawn into "final" once the view's own passes have covered it, with the
    // view's unjittered camera, before "final" leaves for the back buffer:
    // the developer's draw lists. Null for none.
    void (*drawLate)(void* user, gx::GpuContext& context) = nullptr;
    void* drawLateUser = nullptr;
};

// One view's HUD record.
struct ViewHud {
    u8 composite = 0;          // the HUD texture is composited into the scene
    float constants[20] = {};  // the "hud" block
    MarkupDrawList* markup = nullptr;
};

// An allow mode of RenderConfig: 0 never, 1 unless restricted (headset,
// sub-rectangle view, low-power adapter), 2 always. Any other value is
// reported ("false") and counts as allowed.
bool Allowed(s32 mode, bool restricted);

// How the view is split into shadow cascades. Compared whole: no padding.
struct CascadeSettings {
    enum SplitType : s32 { Exponential = 0, ExponentialReverse = 1, Linear = 2, ManualFractions = 3, ManualMeters = 4 };

    s32 splitType = Exponential;  // "Split type"
    float maxDistance = 3500.0f;  // "Max shadow distance"
    float exponentNear = 1.5f;    // "Exponent Near"; "Exponent" of the reverse split
    float exponentFar = 5.5f;     // "Exponent Far"
    float offset = 3.0f;          // "Offset"
    float fractions[3] = {0.1f, 0.2f, 0.4f};
    float distances[3] = {1.0f, 10.0f, 100.0f};
    float bias[4] = {0.01f, 0.01f, 0.01f, 0.01f};
    bool autoBias = true;
    u8 pad[3] = {};

    static CascadeSettings Normal() { return {}; }
    // Sub-rectangle (thumbnail) views.
    static CascadeSettings LowQuality();
};
static_assert(sizeof(CascadeSettings) == 64);

// The near and far fractions (0 near plane .. 1 far plane) of cascade u of
// n for a frustum of depth R.
struct CascadeSplit {
    float nearFraction, farFraction;
};
CascadeSplit ComputeCascadeSplit(const CascadeSettings& settings, u32 u, u32 n, float frustumDepth);

// The side of the "shadow" slices and the cascades of a full view, from the
// render settings; 0 (their default) takes the adapter's: 2048 texels (1024
// below 11_0) and 4 cascades, or on a low-power adapter 1024 and 2, where
// every texel is drawn and read on the processor. A value out of range is
// reported and takes the adapter's; below 11_0 the slices keep to 1024 texels.
struct ShadowLayout {
    u32 size = 1024;
    u32 cascades = 2;
};
ShadowLayout ChooseShadowLayout(const RenderConfig& settings, bool fl11, bool lowPower);

// The "shadow" constant buffer: world to shadow-texture space per cascade,
// then the cascade biases.
struct ShadowConstants {
    Mat4 cascades[4];
    float bias[4];
};
static_assert(sizeof(ShadowConstants) == 272);

// The "bloom" constant buffer.
struct BloomConstants {
    float values[28];
    static BloomConstants From(const BloomConfig& config);
};
static_assert(sizeof(BloomConstants) == 112);

// The 512-byte frame constants of one camera: 32 rows of four floats.
struct CameraConstants {
    float rows[32][4];
};
static_assert(sizeof(CameraConstants) == 512);

// A sub-rectangle of the target, in pixels.
struct Viewport {
    s32 x, y, width, height;
};

class GameRenderPipe;

// What Render decides once per view.
struct FrameDecisions {
    bool vr = false;
    bool restricted = false;
    bool temporal = false;
    bool smaa = false;
    bool sharpen = false;
    bool motionBlur = false;
    bool depthOfField = false;
    bool bloom = false;
    bool ambientOcclusion = false;
    bool depthPrePass = false;
    u32 eyes = 1;
    u32 cascades = 4;
    TextureId toneMapTarget;
};

struct ShadowInputs {
    DebugDrawContext* debugDraw = nullptr;
    GameRenderPipe* pipe = nullptr;
    double time = 0.0;
    Mat4 projection;
    Mat4 view;
    u32 cascadeCount = 4;                // 2 or 4
    CascadeSettings* settings = nullptr;  // the automatic bias writes back into it
};

class GameRenderPipe : public gx::Pipeline, public Interface<GameRenderPipe> {
public:
    static constexpr u32 kMaxTargets = 2;
    static constexpr u32 kLocalScopeBytes = 1024;
    static constexpr u32 kHudWidth = 1280, kHudHeight = 720;
    static constexpr u32 kSceneLights = 7;
    static constexpr u32 kHexBlurLists = 5;
    static constexpr u32 kBloomPasses = 11;
    static constexpr u32 kMsaaOption = 1u << 30;    // depth-read state under multisampling
    static constexpr u32 kMirrorOption = 1u << 24;  // the mirror group
    static constexpr float kLightDistance = 5000.0f;

    // targets: 1 (the back buffer) or 2 (the eye targets), copied; the
    // second is read only with a headset. markup and hmd may be null.
    // numViews and numSamples are 1 in the game. settings is copied.
    GameRenderPipe(Scope& scope, const char* name, gx::GpuDevice& device, const RenderConfig& settings,
                   MarkupSystem* markup, ArrayView<const TextureId> targets, VrDevice* hmd, ConstantBufferId cb,
                   u32 numViews, u32 numSamples);
    ~GameRenderPipe() override;

    // Pipeline.
    gx::StageMask InitStages(gx::PipelineStagesInitializer& init) override { return DeclareStages(init); }
    gx::StageMask GetDirtyStages(ArrayView<const u32>) override { return 0; }
    gx::StageMask RenderedStages() override { return GetActiveStages(); }
    gx::StageMask StageSubset(int kind) override { return GetStageMask(kind); }

    gx::StageMask DeclareStages(gx::PipelineStagesInitializer& init);
    gx::StageMask UpdateStageMasks();
    gx::StageMask GetActiveStages() const { return m_activeStages; }
    // 0: world, 1: UI, others none.
    gx::StageMask GetStageMask(int kind) const;
    void AddOitMeshInitializer(gx::MeshInitializerSet& list);

    // Before the asset scope closes; device is the game's own device.
    // textures may be null (no fixed textures are asked for).
    void Precache(Scope& scope, gx::GpuDevice& device, AssetScope& assets, TextureFactory* textures = nullptr);
    // Once the assets have loaded: the first stages, then the resource heap;
    // ready once the heap's completion has built the passes.
    void Init(Scope& scope);
    void ResolveShaders();
    void PrepareFrame();
    // The window resizes the back buffer, not the targets made at its first
    // size: until the sizes agree again the frame lands in a target of the
    // targets' size and is rescaled onto the back buffer.
    void FollowBackBuffer();
    void ReloadLuaData(LuaState& lua);
    // In the last frame, on the GPU's thread.
    void ReleaseGpuResources(gx::GpuDevice& device);

    // target 0 means "final". viewport null: the whole target.
    void UpdateCameraConstants(gx::GpuContext& context, TextureId target, const Mat4& view, const Mat4& projection,
                               const Mat4& previousView, const Mat4& previousProjection, float nearZ, float farZ,
                               double time, const Viewport* viewport, s32 viewIndex);
    void BuildCameraConstants(CameraConstants& out, u32 width, u32 height, const Mat4& view, const Mat4& projection,
                              const Mat4& previousView, const Mat4& previousProjection, float nearZ, float farZ,
                              double time, const Viewport* viewport, s32 viewIndex) const;
    void CopyFinalToCapture(gx::GpuContext& context);
    void SetAmbientOcclusionParams(const AofxParams& params);
    void DrawDevWindow();

    // One view into the targets; camera is converted for a headset. The
    // pipeline must be ready and PrepareFrame must have run this frame.
    // viewport null: the whole target.
    void Render(Scope& scope, DynamicProbes* probes, const ViewOptions& view, const ViewHud& hud,
                ArrayView<const FlatCameraStages> cameraStages, CameraData& camera, s32 viewIndex,
                float motionBlurAmount, double time, bool jitterRequested, DebugDrawContext* debugDraw,
                const gx::RenderPassViewport* viewport, bool backgroundCovers);
    FrameDecisions Decide(bool jitterRequested, const gx::RenderPassViewport* viewport) const;

    // Cascaded sun shadows of one view; nothing without shadow items.
    void RenderCascadedShadows(const ShadowInputs& in, Scope& frame, gx::GpuContext& context,
                               gx::DrawList shadowItems);
    // The bloom chain over scene (written back into it).
    void RenderBloom(Scope& frame, gx::GpuContext& context, TextureId scene);

    bool IsReady() const { return m_ready != 0; }
    const char* Name() const { return m_name; }
    ArrayView<const TextureId> Targets() const { return {m_targets, m_numTargets}; }
    const RenderConfig& Settings() const { return m_config; }
    u32 RenderWidth() const { return m_renderWidth; }
    u32 RenderHeight() const { return m_renderHeight; }
    bool LowPower() const { return m_lowPower; }
    u32 MsaaFlag() const { return m_msaaFlag; }
    bool HdrOutput() const { return m_hdrOutput; }
    gx::RenderPass* DebugPass() const { return m_debugPass; }
    gx::RenderPass* PassByName(const char* name) const;
    const ShadowConstants& Shadows() const { return m_shadowConstants; }

    // Sample counts of the msaa setting: 8, 4 (also for 1), 2 or 0 (off).
    static u32 MsaaSamples(s32 msaa);

    gx::StageMask m_activeStages = 0;
    gx::StageMask m_worldStageMask = 0, m_uiStageMask = 0;
    gx::StageIndex m_depthStage = gx::kNoStage, m_opaqueStage = gx::kNoStage, m_opaqueMotionStage = gx::kNoStage,
                   m_translucentPreStage = gx::kNoStage, m_translucentStage = gx::kNoStage,
                   m_translucentMotionStage = gx::kNoStage, m_shadowStage = gx::kNoStage,
                   m_ldrStage = gx::kNoStage, m_ldrOnHdrStage = gx::kNoStage;
    TextureId m_capture;  // in the heap
    Scope* m_localScope = nullptr;
    Ptr<gx::GpuDevice> m_device;
    MarkupSystem* m_markup;

    // Debug toggles of the developer window.
    s32 skymode = 0, timeofday = 1;
    u8 ssr = 0, fxaa = 0, dof = 0, bloom = 1, wet = 0, deferred = 0, doSky = 1, dbgGeo = 0;

    BloomConfig m_bloom;
    u32 m_renderWidth = 0, m_renderHeight = 0;
    OwnId<ResourceHeapId> m_resourceHeap;

    // Targets of the heap; "final" may be the back buffer itself.
    TextureId m_final, m_finalSrgb, m_hud, m_gui, m_toneMapped[2], m_toneMappedSrgb[2], m_msaa, m_msaaDepth,
        m_motionMsaa, m_accumulators[2], m_halfAccumulators[4], m_quarterAccumulators[4], m_motion, m_depth,
        m_roDepth, m_roDepthMsaa, m_mirrorDepth, m_white, m_ao, m_shadow, m_shadowSlices[4], m_lightCounts,
        m_lightOffsets, m_lightData;
    bool m_finalIsBackBuffer = false;
    // While a resized back buffer differs from the targets' size, "final"
    // is this texture of theirs, rescaled onto the back buffer at the end.
    OwnId<TextureId> m_scaledFinal;
    // Initial contents the heap reads, possibly on a worker after Init returns.
    float m_postInit[3][8] = {};
    u8 m_whitePixel[4] = {255, 255, 255, 255};

    // Best-fit normals, GGX lookup, noise, noise normals, dirty lens, noise again.
    TextureAsset m_textures[6];
    gx::ShaderPackAsset m_shaderPack;
    AssetStorage* m_testFormat = nullptr;
    VrDevice* m_hmd;
    ConstantBufferId m_frameConstants;
    ConstantBufferId m_postConstants[3];  // full, half, quarter; in the heap

    // Programs of the pack.
    const gx::StateGroup* m_oculusProgram = nullptr;
    const gx::StateGroup* m_resolveProgram = nullptr;
    const gx::StateGroup* m_fxaaProgram = nullptr;
    const gx::StateGroup* m_utilsProgram = nullptr;
    const gx::StateGroup* m_hexBlurProgram = nullptr;
    const gx::StateGroup* m_bloomProgram = nullptr;
    const gx::StateGroup* m_hudProgram = nullptr;
    const gx::StateGroup* m_vrguiProgram = nullptr;
    const gx::StateGroup* m_cubeMipProgram = nullptr;

    // Groups of the passes.
    const gx::StateGroup* m_alphaBlend = nullptr;
    const gx::StateGroup* m_premultipliedBlend = nullptr;
    const gx::StateGroup* m_noDepth = nullptr;
    const gx::StateGroup* m_postGroups[3] = {};
    const gx::StateGroup* m_lightClusters = nullptr;
    const gx::StateGroup* m_finalSource = nullptr;
    const gx::StateGroup* m_toneMappedSource = nullptr;
    const gx::StateGroup* m_lightsGroup = nullptr;
    const gx::StateGroup* m_sceneLightsGroup = nullptr;
    const gx::StateGroup* m_frameGroup = nullptr;
    const gx::StateGroup* m_mirrorGroup = nullptr;
    const gx::StateGroup* m_hexBlurGroups[kHexBlurLists] = {};
    const gx::StateGroup* m_bloomGroups[kBloomPasses] = {};
    const gx::StateGroup* m_bloomSceneGroup = nullptr;  // built per frame for "Bloom D"
    const gx::StateGroup* m_hudGroup = nullptr;
    const gx::StateGroup* m_vrguiGroup = nullptr;
    const gx::PassState* m_defaultState = nullptr;
    const gx::PassState* m_depthReadState = nullptr;
    const gx::PassState* m_translucentState = nullptr;
    const gx::PassState* m_ldrState = nullptr;
    const gx::PassState* m_shadowState = nullptr;

    gx::RenderPass* m_depthPass = nullptr;
    gx::RenderPass* m_opaquePass = nullptr;
    gx::RenderPass* m_opaqueMotionPass = nullptr;
    gx::RenderPass* m_translucentPrePass = nullptr;
    gx::RenderPass* m_translucentPass = nullptr;
    gx::RenderPass* m_translucentMotionPass = nullptr;
    gx::RenderPass* m_ldrPass = nullptr;  // "LDRonHDR" or "LDR"
    gx::RenderPass* m_debugPass = nullptr;
    gx::RenderPass* m_shadowPass = nullptr;
    gx::RenderPass* m_hexBlurPasses[kHexBlurLists] = {};
    gx::RenderPass* m_bloomPasses[kBloomPasses] = {};
    gx::RenderPass* m_hudPass = nullptr;
    gx::RenderPass* m_vrguiPass = nullptr;

    OwnId<ResourceListId> m_clusterTextures;
    OwnId<ResourceListId> m_sceneLights;
    OwnId<ResourceListId> m_hexBlurLists[kHexBlurLists];
    OwnId<ResourceListId> m_dirtyLensList;
    OwnId<ConstantBufferId> m_shadowBuffer;
    OwnId<ConstantBufferId> m_bloomBuffer;
    OwnId<ConstantBufferId> m_hudBuffer;
    OwnId<ConstantBufferId> m_vrguiBuffer;
    OwnId<ConstantBufferId> m_clippingPlanes;

    EnvProbes m_envProbes;
    RenderConfig m_config;
    bool m_hdrOutput = false;
    bool m_lowPower = false;
    ShadowLayout m_shadowLayout;
    u32 m_msaaFlag = 0;  // TextureFlags::Msaa*x, 0 when off
    Atomic m_ready{0};

    OitStage* m_oit = nullptr;
    SharpenStage* m_sharpen = nullptr;
    TonemapStage* m_tonemap = nullptr;
    MotionBlurStage* m_motionBlur = nullptr;
    AmbientOcclusionStage* m_ambientOcclusion = nullptr;
    SmaaStage* m_smaa = nullptr;
    AofxParams* m_aofx = nullptr;

    FullscreenGeo* m_fullscreenGeo = nullptr;
    gx::StateGroupRanges* m_fullscreen = nullptr;
    SkyRenderer* m_sky = nullptr;
    TVec3<float> m_sunColour{0.0f, 0.0f, 0.0f};

    CascadeSettings m_cascades = CascadeSettings::Normal();
    CascadeSettings m_cascadesLowQuality = CascadeSettings::LowQuality();
    ShadowConstants m_shadowConstants = {};

    // The headset GUI quad ("VR GUI").
    float m_vrGuiSize = 2.85f;
    float m_vrGuiDepth = 1.25f;

    Scope* m_initScope = nullptr;
    ImGuiGameRenderPipeWindow* m_window = nullptr;
    ImGuiGameViewWindow* m_viewWindow = nullptr;

private:
    static void OnResourceHeapCreated(void* self, ResourceHeapId heap);
    void BuildResourceHeap();
    void InitPasses();
    // The cascade of a light-box extent that is zero or not finite keeps
    // its last matrix and bias; reported once.
    bool m_reportedBadLightBox = false;
    // A step whose program the pack lacks is skipped; reported once each.
    bool HasProgram(const gx::StateGroup* program, u32 step, const char* name);
    u32 m_reportedMissingPrograms = 0;

    const char* m_name;
    TextureId m_targets[kMaxTargets] = {};
    u32 m_numTargets = 0;
    u32 m_numViews;
    u32 m_numSamples;
};

}  // namespace tavik
