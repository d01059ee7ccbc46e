/*
 * Renders ambient occlusion through the AOFX library, or clears the target to 1 when the effect
 * cannot run. All stages share one AofxContext, created by the first counted stage and freed by
 * the last, with an atomic count of live ones. Submit copies the frame's parameters into that
 * context, so its settings last only until the next call writes them.
 */
#include "render/ambient_occlusion_stage.h"

#include <algorithm>
#include <new>

#include "tavik/core/heap.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/gpu_marker.h"
#include "tavik/gx/render_pass.h"

namespace tavik {

namespace {

AofxContext* g_aofxContext = nullptr;
constinit Atomic g_aofxLiveStages;

bool AofxFeatureLevelOk(gx::GpuDevice& device) {
    return device.GetCapabilities().featureLevel >= u32(gx::GpuFeatureLevel::Model5_0);
}

}  // namespace

// A static member, because Submit stores its address in the shared context, which outlives the
// call.
const gx::BlendDesc AmbientOcclusionStage::kOutputBlend = {};

AofxContext* AmbientOcclusionStage::SharedContext() { return g_aofxContext; }
int AmbientOcclusionStage::LiveStages() { return g_aofxLiveStages; }

AmbientOcclusionStage::AmbientOcclusionStage(Scope&, gx::GpuDevice& device, u32 width, u32 height,
                                             gx::ShaderPackAsset shaders)
    : m_device(&device) {
    // Such a stage stays uncounted, so its destructor leaves the shared context alone; Submit can
    // still use m_device for the clear.
    if (!AofxFeatureLevelOk(device)) return;
    if (!g_aofxContext) {
        void* memory = AlignedMalloc(sizeof(AofxContext), 8, MemoryTag());
        g_aofxContext = new (memory) AofxContext();
        g_aofxContext->m_impl = &AMD::AOFX_OpaqueDesc::Instance();
    }
    ++g_aofxLiveStages;
    m_counted = true;
    AofxContext& context = *g_aofxContext;
    // Written by every counted stage, so the newest one sets the device, size and shaders the
    // shared context works with.
    context.m_device = &device;
    context.m_context = device.GetImmediateContext();
    context.m_inputWidth = width;
    context.m_inputHeight = height;
    context.m_shaders = shaders;
    // The shaders are resolved only after cbInitialize reports 0.
    if (context.m_impl->cbInitialize(context) == 0) context.m_impl->ResolveShaders(context);
}

AmbientOcclusionStage::~AmbientOcclusionStage() {
    if (!m_counted) return;
    // Only the stage that brings the count to 0 goes on to free the context.
    if (--g_aofxLiveStages != 0) return;
    AofxContext* context = g_aofxContext;
    g_aofxContext = nullptr;
    if (!context) return;
    if (context->m_impl) context->m_impl->Release();
    // The context was built by placement new in AlignedMalloc memory, so it needs an explicit
    // destructor call and AlignedFree in place of delete.
    context->~AofxContext();
    AlignedFree(context);
}

void AmbientOcclusionStage::Submit(Scope& frame, gx::GpuContext& gpu, const CameraData& camera, TextureId normals,
                                   TextureId target, TextureId depth, const AofxParams& params) {
    gx::GpuMarkerScope marker(gpu, "AmbientOcclusion");
    tqPROFILE_ZONE("AmbientOcclusion");

    AofxContext* context = g_aofxContext;
    // The first of two decisions: without these conditions the layers are not even translated, and
    // the clear below runs.
    bool runs = params.m_enabled && context && context->m_device && AofxFeatureLevelOk(*context->m_device);
    if (runs) {
        AofxContext& c = *context;
        bool any = false;
        for (u32 i = 0; i < kAofxLayers; ++i) {
            const AofxLayer& layer = params.m_layers[i];
            // Out-of-range settings are pulled to the nearest limit: 7 becomes 3 and -5 becomes
            // -1. If every layer ends at -1, nothing is rendered and the target is cleared.
            c.m_layerProcess[i] = std::clamp<s32>(layer.layerProcess, -1, 3);
            c.m_blurRadius[i] = std::clamp<s32>(layer.bilateralBlurRadius, -1, 3);
            c.m_sampleQuality[i] = std::clamp<s32>(layer.sampleCount, 0, 3);
            // Asking for normals has no effect without a valid normals texture.
            c.m_normalOption[i] = layer.useNormals && normals.IsValid() ? 1 : 0;
            c.m_tapType[i] = layer.randomTaps ? 1 : 0;
            c.m_layerScale[i] = std::clamp(layer.pixelScale, 0.00390625f, 2.0f);
            c.m_power[i] = layer.curve;
            c.m_outerRadius[i] = layer.maxRadius;
            c.m_innerRadius[i] = layer.minRadius;
            // The fade distance is given in multiples of the outer radius: distanceFade 4 with
            // maxRadius 2.5 makes a distance of 10, stored as 0.1.
            c.m_recipFadeDistance[i] = 1.0f / (layer.distanceFade * layer.maxRadius);
            c.m_linearIntensity[i] = layer.intensity;
            c.m_normalScale[i] = layer.normalScale;
            c.m_farCut[i] = layer.farCut;
            c.m_far[i] = layer.far;
            c.m_nearCut[i] = layer.nearCut;
            c.m_near[i] = layer.near;
            c.m_blurThreshold[i] = layer.blurThreshold;
            c.m_upsampleThreshold[i] = layer.upsampleThreshold;
            any = any || c.m_layerProcess[i] != -1;
        }
        // A pack without the AOFX techniques would leave the target as it was.
        runs = any && c.m_impl && c.m_impl->HasPassShaders();
    }
    if (runs) {
        AofxContext& c = *context;
        // Recording goes to the caller's context for this call; afterwards the shared context is
        // pointed back at the immediate one, so it keeps no reference to gpu.
        c.m_context = &gpu;
        c.m_cameraFar = camera.farZ;
        c.m_cameraNear = camera.nearZ;
        c.m_cameraFov = camera.fovY;
        c.m_cameraAspect = camera.aspect;
        c.m_depth = depth;
        c.m_normals = normals;
        c.m_output = target;
        c.m_outputChannelMask = 8;
        c.m_outputBlend = &kOutputBlend;
        // Comes after the texture ids are set and before Render, which works on them.
        if (c.m_device) c.m_impl->UpdateTextures(c);
        c.m_impl->Render(c);
        c.m_context = c.m_device ? c.m_device->GetImmediateContext() : nullptr;
        return;
    }

    gx::GpuDevice& device = *m_device;
    gx::RenderPassWriter passes;
    passes.Begin(device, frame);
    // The pass has the target as its colour texture and no depth texture. If it cannot be made,
    // the target keeps its old content.
    gx::RenderPass* pass = passes.Create("NO AO", 0, nullptr, target, TextureId());
    passes.End();
    if (!pass) return;
    gx::ClearSettings clear{};
    clear.colorMode = gx::ClearMode::Clear;
    // Fills all four channels with 1, so the target does not carry over an earlier frame's
    // occlusion.
    for (float& v : clear.color.rgba) v = 1.0f;
    clear.depthMode = gx::ClearMode::Restore;
    clear.stencilMode = gx::ClearMode::Restore;
    if (const gx::ClearCommand* command = gx::MakeClearCommand(frame, clear)) gpu.SubmitClear(*pass, *command);
}

}  // namespace tavik
