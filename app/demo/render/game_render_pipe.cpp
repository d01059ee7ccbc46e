/*
 * Sets up the game's render pipeline, readies it for each frame and takes it apart again. The
 * constructor settles sizes and the shadow layout, Precache loads the shader pack, and Init makes
 * the first stages, resolves the programs and queues one resource heap. The heap's completion
 * builds the passes and raises m_ready, possibly on a worker, so code that touches passes has to
 * wait for that. PrepareFrame then runs ahead of the frame's draws, and the camera constants are
 * written per view. At the end ReleaseGpuResources lets the heap take its own textures along and
 * releases the other ids one by one.
 */
#include "render/game_render_pipe.h"

#include <cmath>
#include <cstring>

#include "render/ambient_occlusion_stage.h"
#include "render/smaa_stage.h"
#include "render/aofx.h"
#include "render/motion_blur_stage.h"
#include "render/oit_stage.h"
#include "render/render_data.h"
#include "render/sharpen_stage.h"
#include "render/sky_renderer.h"
#include "render/tonemap_stage.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profiler.h"
#include "tavik/core/service_life.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/gx/gpu_adapters.h"
#include "tavik/gx/gpu_loading.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/lua/lua.h"
#include "tavik/rendering/pipeline_assets.h"

namespace tavik {

namespace {

constexpr u32 kPipeIntelVendor = 0x8086;
// Name i is loaded into m_textures[i], so the order is part of the contract with the readers of
// that array. Slots 2 and 5 both get noise.tga.
constexpr AssetName kPipeTextureNames[6] = {
    AssetName("rgba=bestfitnormals.dds.rgba.tex"), AssetName("rgba=ggx_lut.dds.rgba.tex"),
    AssetName("rgba=noise.tga.rgba.tex"),          AssetName("rgba=noise_normals.tga.rgba.tex"),
    AssetName("rgba=dirty_lens.tga.rgba.tex"),     AssetName("rgba=noise.tga.rgba.tex")};

// Empties the slot before releasing, so it never holds a dead id. An empty slot is skipped, which
// makes a second call do nothing.
template <class Id>
void PipeReleaseOwned(OwnId<Id>& held, void (gx::GpuDevice::*release)(Id), gx::GpuDevice& device) {
    const Id id = held;
    held = Id();
    if (id.IsValid()) (device.*release)(id);
}

}  // namespace

// Mode 0 is off, 1 is on unless restricted, 2 is on regardless: Allowed(1, true) is false,
// Allowed(2, true) is true. Any other mode is reported and counts as on.
bool Allowed(s32 mode, bool restricted) {
    switch (mode) {
        case 0:
            return false;
        case 1:
            return !restricted;
        case 2:
            return true;
        default:
            tqAssertMsg(false, "false");
            return true;
    }
}

// Only the split type, the distance and the near exponent change; the other fields keep their
// defaults.
CascadeSettings CascadeSettings::LowQuality() {
    CascadeSettings s;
    s.splitType = ExponentialReverse;
    s.maxDistance = 187.0f;
    s.exponentNear = 2.1f;
    return s;
}

// Rounds a setting down to 8, 4 or 2 samples, with one exception: 1 means 4. So 3 gives 2, 6 gives
// 4, 16 gives 8, and 0 or a negative value gives 0, no multisampling.
u32 GameRenderPipe::MsaaSamples(s32 msaa) {
    if (msaa >= 8) return 8;
    if (msaa >= 4 || msaa == 1) return 4;
    if (msaa >= 2) return 2;
    return 0;
}

GameRenderPipe::GameRenderPipe(Scope& scope, const char* name, gx::GpuDevice& device, const RenderConfig& settings,
                               MarkupSystem* markup, ArrayView<const TextureId> targets, VrDevice* hmd,
                               ConstantBufferId cb, u32 numViews, u32 numSamples)
    : m_device(&device),
      m_markup(markup),
      m_hmd(hmd),
      m_frameConstants(cb),
      m_config(settings),
      m_name(name ? name : ""),
      m_numViews(numViews),
      m_numSamples(numSamples) {
    m_localScope = &scope.New<LocalScope<kLocalScopeBytes>>("local")->Get();
    // Extra targets are reported and left out; none is read past the array.
    tqAssertMsg(targets.Size() >= 1 && targets.Size() <= kMaxTargets, "numTargets == 1 || numTargets == 2");
    m_numTargets = targets.Size() < kMaxTargets ? targets.Size() : kMaxTargets;
    for (u32 i = 0; i < m_numTargets; ++i) m_targets[i] = targets[i];

    tqPROFILE_ZONE("GameRenderPipe");
    m_window = scope.New<ImGuiGameRenderPipeWindow>(m_name);
    m_viewWindow = scope.New<ImGuiGameViewWindow>(this);

    const gx::GpuCapabilities& caps = device.GetCapabilities();
    // The adapter record says: Intel's, a software rasteriser, or as the option "integrated" asks.
    const gx::AdapterInfo* adapter = gx::GetAdapterInfo(device);
    // The shadow layout and the output size below both depend on this flag, so it is settled
    // first. The vendor id decides only when there is no adapter record.
    m_lowPower = adapter ? adapter->integrated : caps.vendorId == kPipeIntelVendor;
    m_shadowLayout =
        ChooseShadowLayout(m_config, caps.featureLevel >= u32(gx::GpuFeatureLevel::Model5_0), m_lowPower);
    // Only reserves an id, so that others can hold it before the heap makes the texture behind it.
    m_hud = device.CreateNullTexture();

    const gx::TextureInfo output = device.GetTextureInfo(m_numTargets ? m_targets[0] : TextureId());
    u32 width = output.width, height = output.height;
    // Without a headset the normal path draws straight into the first target. The low-power path
    // halves each side, 1920 x 1080 becoming 960 x 540, and leaves m_final empty so that
    // BuildResourceHeap makes a texture of that size. With a headset the heap makes "final" too,
    // at full size.
    if (!m_hmd) {
        if (!m_lowPower) {
            m_final = m_numTargets ? m_targets[0] : TextureId();
            m_finalIsBackBuffer = true;
        } else {
            width >>= 1;
            height >>= 1;
        }
    }
    // The heap's textures are made at this size, and FollowBackBuffer compares the back buffer
    // with it.
    m_renderWidth = width;
    m_renderHeight = height;
    internal::ReportServiceLife("GameRenderPipe", this, true);
}

// Starts from defaults that suit the hardware and lets the settings override them. A 0 in the
// settings keeps the default silently; an unusable value keeps it with a warning.
ShadowLayout ChooseShadowLayout(const RenderConfig& settings, bool fl11, bool lowPower) {
    ShadowLayout layout;
    layout.size = lowPower || !fl11 ? 1024u : 2048u;
    layout.cascades = lowPower ? 2u : 4u;
    const s32 size = settings.shadowSize;
    // size & (size - 1) is 0 only for powers of two. 1536 & 1535 is 1024, so 1536 is refused,
    // while 512 passes.
    if (size >= 256 && size <= 4096 && (size & (size - 1)) == 0)
        layout.size = u32(size);
    else if (size != 0)
        tqLogWarn("GameRenderPipe", "Shadow slices of %d texels are not drawn: %u instead\n", size, layout.size);
    // Comes after the override, so it limits the requested size as well: 4096 below feature level
    // 11 ends up as 1024.
    if (!fl11 && layout.size > 1024) layout.size = 1024;
    if (settings.cascades == 2 || settings.cascades == 4)
        layout.cascades = u32(settings.cascades);
    else if (settings.cascades != 0)
        tqLogWarn("GameRenderPipe", "A view has 2 or 4 shadow cascades, not %d: %u\n", settings.cascades,
                  layout.cascades);
    return layout;
}

// Releases no GPU object itself; ReleaseGpuResources has to have done that.
GameRenderPipe::~GameRenderPipe() { internal::ReportServiceLife("GameRenderPipe", this, false); }

void GameRenderPipe::Precache(Scope&, gx::GpuDevice& device, AssetScope& assets, TextureFactory* textures) {
    // A foreign device is reported and nothing is asked of it.
    if (!tqVerifyMsg(&device == m_device.Get(), "&m_gpu == sys.m_gpuDevice")) return;
    // ResolveShaders, called from Init, reflects this pack, so Precache has to come before Init.
    m_shaderPack = device.GetShaderPackPool().Load(assets, kPipelineEffectAsset);
    gx::LoadStreamFormats(device, assets, kTestShaderFormatAsset);
    m_testFormat = assets.Find(kTestShaderFormatAsset);
    // Without a factory the texture slots are left as they are.
    if (textures)
        for (u32 i = 0; i < 6; ++i) m_textures[i] = textures->Load(assets, kPipeTextureNames[i]);
}

void GameRenderPipe::Init(Scope& scope) {
    gx::GpuDevice& device = *m_device;
    // The stages live in a scope of their own, so ReleaseGpuResources can unwind them without
    // touching the rest of the caller's scope. They are made before ResolveShaders, which passes
    // the pack on only to stages that exist.
    m_initScope = &scope.New<LocalScope<kLocalScopeBytes>>("local")->Get();
    m_tonemap = m_initScope->New<TonemapStage>(device);
    m_sharpen = m_initScope->New<SharpenStage>(device);
    m_motionBlur = m_initScope->New<MotionBlurStage>(device);
    // Resolved first: once the heap is queued, its completion may be
    // building the passes and stages on a worker.
    ResolveShaders();
    BuildResourceHeap();
}

// self is the pipeline that BuildResourceHeap put into userData. The flag is raised last, so a
// thread that sees it set finds the passes already built.
void GameRenderPipe::OnResourceHeapCreated(void* self, ResourceHeapId) {
    auto* pipe = static_cast<GameRenderPipe*>(self);
    pipe->InitPasses();
    pipe->m_ready.Swap(1);
}

// Describes the pipeline's textures and constants in one array and queues them as a single heap.
// The heap may still be filling after this returns, so initial data such as m_whitePixel and
// m_postInit sits in members, not in locals.
void GameRenderPipe::BuildResourceHeap() {
    using Desc = gx::CreateResourceDesc;
    using gx::TextureFlags::Alias;
    gx::GpuDevice& device = *m_device;
    const gx::GpuCapabilities& caps = device.GetCapabilities();
    const u32 W = m_renderWidth, H = m_renderHeight;
    const auto BB = gx::TextureFormat(caps.displayFormat);
    // Only an RGBA8 display format gets sRGB views. For other formats the sRGB ids below are plain
    // copies of the linear ones, so readers can use either without a check.
    const bool rgba8 = BB == gx::TextureFormat::RGBA8;
    const bool fl11 = caps.featureLevel >= u32(gx::GpuFeatureLevel::Model5_0);
    const u32 samples = MsaaSamples(m_config.msaa);
    m_msaaFlag = samples == 8 ? gx::TextureFlags::Msaa8x
                 : samples == 4 ? gx::TextureFlags::Msaa4x
                 : samples == 2 ? gx::TextureFlags::Msaa2x
                                : 0u;
    const bool msaa = m_msaaFlag != 0;
    const u32 target = gx::TextureFlags::RenderTarget, read = gx::TextureFlags::GpuRead,
              depth = gx::TextureFlags::DepthStencil, uav = fl11 ? gx::TextureFlags::UnorderedAccess : 0u;
    const u32 shadowSize = m_shadowLayout.size;
    const GpuMemoryTag tag = memory_tags::gpu::kRenderingPipeline;

    // Alias sources and ids others hold early are reserved first.
    for (TextureId* id : {&m_final, &m_gui, &m_toneMapped[0], &m_toneMapped[1], &m_msaa, &m_msaaDepth, &m_depth,
                          &m_mirrorDepth, &m_shadow}) {
        // A back buffer already in m_final must not be replaced. The other ids need a value now,
        // because alias() copies the source's value into its entry and the sRGB fallbacks copy the
        // id itself.
        if (id == &m_final && m_final.IsValid()) continue;
        if ((id == &m_msaa || id == &m_msaaDepth) && !msaa) continue;
        if (id == &m_gui && !m_hmd) continue;
        *id = device.CreateNullTexture();
    }

    static constexpr u32 kMaxDescs = 48;
    Desc descs[kMaxDescs] = {};
    u32 n = 0;
    auto texture = [&](TextureId& out, const char* name, u32 flags, u32 w, u32 h, u32 d, u32 mips,
                       gx::TextureFormat format, const void* data = nullptr) {
        // An entry past the limit is reported and dropped, and its id keeps the value it had.
        if (!tqVerifyMsg(n < kMaxDescs, "n < kMaxDescs")) return;
        Desc& desc = descs[n++];
        desc = Desc{};
        desc.type = Desc::Texture;
        // The entry points at the id itself, so out has to be something that outlives the build,
        // here a member of the pipeline. A local id would be gone by the time the heap fills it.
        desc.result = reinterpret_cast<u16*>(&out);
        desc.info = gx::GpuResourceInfo(name, tag);
        desc.texture = {flags, w, h, d, mips, format, data, nullptr, nullptr, 0};
    };
    auto alias = [&](TextureId& out, const char* name, TextureId source, u32 firstSlice, u32 flags, u32 w, u32 h,
                     u32 slices, u32 mips, gx::TextureFormat format) {
        if (!tqVerifyMsg(n < kMaxDescs, "n < kMaxDescs")) return;
        Desc& desc = descs[n++];
        desc = Desc{};
        desc.type = Desc::TextureAlias;
        desc.result = reinterpret_cast<u16*>(&out);
        desc.info = gx::GpuResourceInfo(name, tag);
        desc.alias = {source.Value(), firstSlice, 0, flags | Alias, w, h, slices, mips, format};
    };
    auto constants = [&](ConstantBufferId& out, const char* name, const void* data) {
        if (!tqVerifyMsg(n < kMaxDescs, "n < kMaxDescs")) return;
        Desc& desc = descs[n++];
        desc = Desc{};
        desc.type = Desc::ConstantBuffer;
        desc.result = reinterpret_cast<u16*>(&out);
        desc.info = gx::GpuResourceInfo(name, tag);
        desc.constantBuffer = {data, 32, gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently | (8u << 7)};
    };

    if (!m_finalIsBackBuffer) texture(m_final, "final", target | read, W, H, 1, 1, BB);
    // The swap chain's buffer takes no view of another format.
    if (rgba8 && !m_finalIsBackBuffer)
        alias(m_finalSrgb, "final", m_final, 0, target, W, H, 1, 1, gx::TextureFormat::RGBA8_Srgb);
    else
        m_finalSrgb = m_final;
    texture(m_capture, "capture", target | read, W, H, 1, 1, BB);
    const u32 hudMips = 11;  // 1280 x 720 down to 1 x 1
    const u32 hudFlags = target | read | gx::TextureFlags::MipMapped | gx::TextureFlags::GenerateMips;
    texture(m_hud, "hud", hudFlags, kHudWidth, kHudHeight, 1, hudMips, gx::TextureFormat::RGBA8);
    if (m_hmd) texture(m_gui, "gui", hudFlags, kHudWidth, kHudHeight, 1, hudMips, gx::TextureFormat::RGBA8);
    for (u32 i = 0; i < 2; ++i) {
        texture(m_toneMapped[i], "toneMapped", target | read | uav, W, H, 1, 1, BB);
        if (rgba8)
            alias(m_toneMappedSrgb[i], "toneMapped", m_toneMapped[i], 0, target | read, W, H, 1, 1,
                  gx::TextureFormat::RGBA8_Srgb);
        else
            m_toneMappedSrgb[i] = m_toneMapped[i];
    }
    // The multisampled colour, depth and motion targets exist only with multisampling on.
    // Otherwise their ids are not set here, so users have to check for that.
    if (msaa) {
        texture(m_msaa, "msaa", m_msaaFlag | target | read, W, H, 1, 1, gx::TextureFormat::RGBA16F);
        texture(m_msaaDepth, "msaaD", m_msaaFlag | depth | read, W, H, 1, 1, gx::TextureFormat::D32F);
        texture(m_motionMsaa, "motionMsaa", m_msaaFlag | target | read, W, H, 1, 1, gx::TextureFormat::RG16F);
    }
    texture(m_accumulators[0], "accumulators[0]", target | read | uav, W, H, 1, 1, gx::TextureFormat::RGBA16F);
    texture(m_accumulators[1], "accumulators[1]", target | read | uav, W, H, 1, 1, gx::TextureFormat::RGBA16F);
    // Integer division rounds down: a width of 1366 gives 683 and then 341 texels.
    for (TextureId& half : m_halfAccumulators)
        texture(half, "halfAccumulators", target | read | uav, W / 2, H / 2, 1, 1, gx::TextureFormat::RGBA16F);
    for (TextureId& quarter : m_quarterAccumulators)
        texture(quarter, "quarterAccumulators", target | read, W / 4, H / 4, 1, 1, gx::TextureFormat::RGBA16F);
    texture(m_motion, "motion", target | read | uav, W, H, 1, 1, gx::TextureFormat::RG16F);
    texture(m_depth, "depth", depth | read, W, H, 1, 1, gx::TextureFormat::D32F);
    // A read-only depth view can be bound for depth testing while the same texture is sampled.
    // Direct3D offers it from feature level 11, so below that no such view is made.
    if (fl11) {
        const u32 roFlags = depth | read | gx::TextureFlags::ReadOnly;
        alias(m_roDepth, "roDepth", m_depth, 0, roFlags, W, H, 1, 1, gx::TextureFormat::D32F);
        if (msaa)
            alias(m_roDepthMsaa, "roDepth", m_msaaDepth, 0, m_msaaFlag | roFlags, W, H, 1, 1,
                  gx::TextureFormat::D32F);
    }
    // The only depth target here with stencil bits; the main depth is D32F.
    texture(m_mirrorDepth, "mirrorDepth", depth | read, W, H, 1, 1, gx::TextureFormat::D24S8);
    texture(m_white, "white", read, 1, 1, 1, 1, gx::TextureFormat::RGBA8, m_whitePixel);
    // The cubes are made directly on the device rather than as heap entries, which is why they
    // have their own Release at shutdown.
    m_envProbes.Create(device);
    texture(m_ao, "AO", target | read, W, H, 1, 1, gx::TextureFormat::RGBA8);
    // The array has 4 slices even when the layout uses 2 cascades, and each slice gets a view of
    // its own to render into.
    texture(m_shadow, "shadow", depth | read | gx::TextureFlags::Array, shadowSize, shadowSize, 4, 1,
            gx::TextureFormat::D_PCF);
    static constexpr const char* kSliceNames[4] = {"shadow[0]", "shadow[1]", "shadow[2]", "shadow[3]"};
    for (u32 i = 0; i < 4; ++i)
        alias(m_shadowSlices[i], kSliceNames[i], m_shadow, i, depth | gx::TextureFlags::Array, shadowSize,
              shadowSize, 1, 1, gx::TextureFormat::D_PCF);
    // Texel size and dimensions for full, half and quarter resolution. At 1920 x 1080, r = 1 gives
    // {2 / 1920, 2 / 1080, 960, 540} and r = 2 gives {4 / 1920, 4 / 1080, 480, 270}. A zero side
    // divides by 1 instead.
    for (u32 r = 0; r < 3; ++r) {
        const float scale = float(1u << r);
        m_postInit[r][0] = scale / float(W ? W : 1);
        m_postInit[r][1] = scale / float(H ? H : 1);
        m_postInit[r][2] = float(W >> r);
        m_postInit[r][3] = float(H >> r);
        constants(m_postConstants[r], "commonPost", m_postInit[r]);
    }
    texture(m_lightCounts, "lightCounts", read, 1, 1, 1, 1, gx::TextureFormat::RGBA8);
    texture(m_lightOffsets, "lightOffsets", read, 1, 1, 1, 1, gx::TextureFormat::RGBA16);
    texture(m_lightData, "lightData", read, 256, 1, 1, 1, gx::TextureFormat::RGBA16F);

    // The completion gets a raw pointer to this pipeline, so the object must neither move nor die
    // before it has run. ReleaseGpuResources waits on the heap's building flag for that reason.
    gx::ResourceHeapCompletion completion;
    completion.callback = &GameRenderPipe::OnResourceHeapCreated;
    completion.userData = this;
    const ResourceHeapId heap =
        device.CreateResourceHeap({"Render pipe", tag}, ArrayView<const Desc>(descs, n), &completion);
    m_resourceHeap = heap;
}

// Looks up each technique by name. Programs that are not found stay null, and their users have to
// cope with that.
void GameRenderPipe::ResolveShaders() {
    gx::GpuDevice& device = *m_device;
    // A pack the device refused leaves every program and stage unresolved.
    const gx::ShaderPackInfo* pack =
        m_shaderPack.Storage() && m_shaderPack.Slot() >= 0 ? m_shaderPack.Reflect(device) : nullptr;
    if (!pack) return;
    // The assertion text names the missing program in the report; the lookup goes on with the next
    // one.
    auto find = [&](const char* name, const char* assertion) -> const gx::StateGroup* {
        const s32 index = pack->GraphicsTechniqueIndex(name);
        return tqVerifyMsg(index >= 0, assertion) ? pack->GraphicsTechniqueState(u32(index)) : nullptr;
    };
    m_oculusProgram = find("oculus", "oculusIndex >= 0");
    m_resolveProgram = find("resolve", "resolveIndex >= 0");
    m_fxaaProgram = find("fxaa", "fxaaIndex >= 0");
    m_utilsProgram = find("utils", "utilsIndex >= 0");
    m_hexBlurProgram = find("hexblur", "hexBlurIndex >= 0");
    m_bloomProgram = find("bloom", "bloomIndex >= 0");
    m_hudProgram = find("hud", "hudIndex >= 0");
    m_vrguiProgram = find("vrgui", "vrguiIndex >= 0");
    // The cube filter takes the state of the same "utils" technique as m_utilsProgram.
    m_cubeMipProgram = find("utils", "cubeMipIndex >= 0");
    // Stages that do not exist yet are skipped, so one made later has to be given the pack
    // separately.
    if (m_tonemap) m_tonemap->ResolveShaders(*pack);
    if (m_sharpen) m_sharpen->ResolveShaders(*pack);
    if (m_motionBlur) m_motionBlur->ResolveShaders(*pack);
    if (m_oit) m_oit->ResolveShaders(*pack);
    if (m_smaa) m_smaa->ResolveShaders(*pack);
}

// Kind 0 is the world view and 1 the interface. Any other kind gets an empty mask and so collects
// no stage.
gx::StageMask GameRenderPipe::GetStageMask(int kind) const {
    if (kind == 0) return m_worldStageMask;
    if (kind == 1) return m_uiStageMask;
    return 0;
}

// Adds nothing while the stage does not exist.
void GameRenderPipe::AddOitMeshInitializer(gx::MeshInitializerSet& list) {
    if (m_oit) list.Append(m_oit->GetMeshInitializer(), 0);
}

// Keeps m_final usable when the back buffer changes size. Say the pipeline renders at 1920 x 1080
// and the window shrinks to 1280 x 720: drawing moves to a texture of 1920 x 1080. Once the sizes
// agree again, it moves back to the back buffer.
void GameRenderPipe::FollowBackBuffer() {
    if (!m_finalIsBackBuffer || !m_numTargets || !IsReady()) return;
    gx::GpuDevice& device = *m_device;
    const TextureId backBuffer = m_targets[0];
    const gx::TextureInfo output = device.GetTextureInfo(backBuffer);
    const bool agree = output.width == m_renderWidth && output.height == m_renderHeight;
    // Made at the first mismatch and kept, so going back and forth does not allocate again.
    if (!agree && !m_scaledFinal.Get().IsValid()) {
        m_scaledFinal = device.CreateTexture(nullptr, {"final", memory_tags::gpu::kRenderingPipeline},
                                             gx::TextureFlags::RenderTarget | gx::TextureFlags::GpuRead,
                                             m_renderWidth, m_renderHeight, 1, 1, gx::TextureFormat(output.format));
    }
    const TextureId wanted = agree ? backBuffer : m_scaledFinal.Get();
    // If the texture could not be made, the current target stays. An unchanged target returns here
    // too, which keeps the pass updates below to actual switches.
    if (!wanted.IsValid() || wanted == m_final) return;
    m_final = m_finalSrgb = wanted;
    // The passes built on "final" (the frame's own passes take it anew).
    for (gx::RenderPass* pass : {m_ldrPass, m_debugPass})
        if (pass) pass->ReplaceTargets(device, 1, &m_final, m_depth);
}

// FollowBackBuffer goes first, so what comes later in the frame sees the target it chose.
void GameRenderPipe::PrepareFrame() {
    FollowBackBuffer();
    // doSky is a one-time request. While the sky renderer or the full-screen geometry is absent it
    // stays set, so the sky is drawn in the first frame that has both.
    if (doSky && m_sky && m_fullscreen) {
        doSky = 0;
        gx::GpuDevice& device = *m_device;
        // This overwrites m_frameConstants with the probe's cameras, so UpdateCameraConstants has
        // to run after PrepareFrame and before the views are drawn.
        m_sunColour = m_envProbes.RenderSky(device, *device.GetImmediateContext(), *m_sky, *m_fullscreen,
                                            m_cubeMipProgram, m_frameConstants);
    }
    UpdateStageMasks();
}

// Replaces the parameter records as a whole. Stages get theirs only if they exist, so a reload
// before Init reaches the bloom record alone.
void GameRenderPipe::ReloadLuaData(LuaState& lua) {
    if (!lua.L) return;
    LuaTableReference renderPipe;
    TryGetGlobal(renderPipe, lua.L, LuaGlobalKey(render_pipe_script::kRenderPipe, true));
    // Without the table every record keeps its fallback.
    m_bloom = ScriptGetBloom(lua, renderPipe);
    if (m_tonemap) m_tonemap->m_params = ScriptGetTonemap(lua, renderPipe);
    if (m_motionBlur) m_motionBlur->m_params = ScriptGetMotionBlur(lua, renderPipe);
    // Giving up the reference needs the Lua state, so it happens here while the state is at hand.
    if (!renderPipe.Empty()) renderPipe.Release(lua.L);
}

// Fills 32 rows of four floats, 512 bytes. The row numbers are fixed by the shaders' camera block,
// and ProbeCamera in env_probes.cpp mirrors them, so a row moved here has to move there too.
void GameRenderPipe::BuildCameraConstants(CameraConstants& out, u32 width, u32 height, const Mat4& view,
                                          const Mat4& projection, const Mat4& previousView,
                                          const Mat4& previousProjection, float nearZ, float farZ, double time,
                                          const Viewport* viewport, s32 viewIndex) const {
    auto put = [&](u32 row, const Mat4& m) {
        for (u32 r = 0; r < 4; ++r) {
            out.rows[row + r][0] = m.rows[r].x;
            out.rows[row + r][1] = m.rows[r].y;
            out.rows[row + r][2] = m.rows[r].z;
            out.rows[row + r][3] = m.rows[r].w;
        }
    };
    auto row4 = [&](u32 row, float a, float b, float c, float d) {
        out.rows[row][0] = a;
        out.rows[row][1] = b;
        out.rows[row][2] = c;
        out.rows[row][3] = d;
    };
    const Mat4 viewProjection = MulMat4(projection, view);
    put(0, viewProjection);
    put(4, InverseMat4(viewProjection));
    put(8, MulMat4(previousProjection, previousView));
    put(12, projection);
    put(16, InverseMat4(projection));
    put(20, view);
    // The fourth vector of the inverse view is the camera's position in the world.
    const Mat4 world = InverseMat4(view);
    row4(24, world.rows[3].x, world.rows[3].y, world.rows[3].z, world.rows[3].w);
    // For near 1 and far 10000 this is {1, 10000, -9999, 10001}, the same values ProbeCamera gets
    // from near, far, near - far and near + far. The two formulas agree only because its near
    // plane is 1.
    row4(25, nearZ, nearZ * farZ, nearZ - farZ, (farZ + 1.0f) * nearZ);
    const float w = float(width ? width : 1), h = float(height ? height : 1);
    // Size and offset as fractions of the target. The right half of 1920 x 1080, a viewport of 960
    // x 1080 at x = 960, gives {0.5, 1, 0.5, 0}. No viewport means the whole target.
    if (viewport)
        row4(26, float(viewport->width) / w, float(viewport->height) / h, float(viewport->x) / w,
             float(viewport->y) / h);
    else
        row4(26, 1.0f, 1.0f, 0.0f, 0.0f);
    const AtmosphereParams& sky = g_atmosphere;
    row4(27, sky.sunDirection[0], sky.sunDirection[1], sky.sunDirection[2], 0.0f);
    // m_sunColour is kept unscaled, so a changed sunHack takes effect at the next update without
    // redrawing the sky.
    row4(28, m_sunColour.x * sky.sunHack, m_sunColour.y * sky.sunHack, m_sunColour.z * sky.sunHack, 1024.0f);
    // The cosines are taken in double and only then narrowed. A float time loses its fine steps as
    // it grows, and the waves would start to jump.
    row4(29, 10.0f, 1.0f, float(time), float(std::cos(time)));
    row4(30, float(std::cos(5.0 * time)), float(std::cos(20.0 * time)), GetHdrUiFactor(), 0.0f);
    // Stores the integer's bits over the 0.0f written above, not its value as a float, so the
    // shader has to read this component as an integer.
    std::memcpy(&out.rows[30][3], &viewIndex, sizeof viewIndex);
    // The pixel rectangle is stored as integer bits as well, in the order x, y, width, height.
    const s32 rect[4] = {viewport ? viewport->x : 0, viewport ? viewport->y : 0,
                         viewport ? viewport->width : s32(width), viewport ? viewport->height : s32(height)};
    std::memcpy(out.rows[31], rect, sizeof rect);
}

void GameRenderPipe::UpdateCameraConstants(gx::GpuContext& context, TextureId target, const Mat4& view,
                                           const Mat4& projection, const Mat4& previousView,
                                           const Mat4& previousProjection, float nearZ, float farZ, double time,
                                           const Viewport* viewport, s32 viewIndex) {
    // Without a valid target the size of "final" is used.
    const gx::TextureInfo info = m_device->GetTextureInfo(target.IsValid() ? target : m_final);
    CameraConstants constants;
    BuildCameraConstants(constants, info.width, info.height, view, projection, previousView, previousProjection,
                         nearZ, farZ, time, viewport, viewIndex);
    context.Update(m_frameConstants, &constants, sizeof constants);
}

void GameRenderPipe::CopyFinalToCapture(gx::GpuContext& context) {
    // A whole-resource copy needs equal sizes. The capture has the render size, and
    // FollowBackBuffer keeps "final" at that size.
    context.Copy(ResourceId(m_capture), ResourceId(m_final));
}

// Dropped without a report while there is no record to write to, so the caller has to set the
// values again later.
void GameRenderPipe::SetAmbientOcclusionParams(const AofxParams& params) {
    if (m_aofx) *m_aofx = params;
}

void GameRenderPipe::DrawDevWindow() {
    // If the lock is not granted, the window is left out this time rather than waited for.
    ImGuiLock lock(ImGuiLockMode::FullOnly);
    if (!lock || !m_window) return;
    m_window->Draw(lock, *this);
}

// Each step can run on a pipeline that was only partly set up: empty ids and null stages are
// skipped. Pointers and ids are cleared along the way, so nothing is released twice.
void GameRenderPipe::ReleaseGpuResources(gx::GpuDevice& device) {
    tqAssertMsg(&device == m_device.Get(), "device == m_device");
    // A heap still being filled finishes first: its completion writes the
    // ids released below.
    if (ResourceHeapId heap = m_resourceHeap.Get(); heap && int(heap->building) != 0) {
        BusyWait<0> wait(GetCurrentThreadInfo());
        while (int(heap->building) != 0) wait.Wait();
    }
    // Lowered only after the wait, because a completion still running would raise it again.
    m_ready.Swap(0);
    PipeReleaseOwned(m_clusterTextures, &gx::GpuDevice::ReleaseResourceList, device);
    if (ResourceHeapId heap = m_resourceHeap.Get()) {
        // Textures made by the heap go with it, so they need no release of their own.
        m_resourceHeap = ResourceHeapId();
        device.ReleaseResourceHeap(heap);
    } else if (m_hud.IsValid()) {
        device.ReleaseTexture(m_hud);  // only reserved: no heap made it
    }
    m_hud = TextureId();
    m_capture = TextureId();  // went with the heap
    // "final" is the back buffer again, or nothing now that the heap's is gone.
    m_final = m_finalSrgb = m_finalIsBackBuffer && m_numTargets ? m_targets[0] : TextureId();
    PipeReleaseOwned(m_scaledFinal, &gx::GpuDevice::ReleaseTexture, device);
    m_envProbes.Release(device);
    PipeReleaseOwned(m_shadowBuffer, &gx::GpuDevice::ReleaseConstantBuffer, device);
    for (OwnId<ResourceListId>& list : m_hexBlurLists) PipeReleaseOwned(list, &gx::GpuDevice::ReleaseResourceList, device);
    // Not in the old list, so every pipeline leaked it.
    PipeReleaseOwned(m_dirtyLensList, &gx::GpuDevice::ReleaseResourceList, device);
    PipeReleaseOwned(m_hudBuffer, &gx::GpuDevice::ReleaseConstantBuffer, device);
    PipeReleaseOwned(m_vrguiBuffer, &gx::GpuDevice::ReleaseConstantBuffer, device);
    PipeReleaseOwned(m_bloomBuffer, &gx::GpuDevice::ReleaseConstantBuffer, device);
    PipeReleaseOwned(m_sceneLights, &gx::GpuDevice::ReleaseResourceList, device);
    PipeReleaseOwned(m_clippingPlanes, &gx::GpuDevice::ReleaseConstantBuffer, device);
    // The stages' buffers have to go before the unwind below, after which the stage objects can no
    // longer be reached.
    if (m_motionBlur) PipeReleaseOwned(m_motionBlur->m_constants, &gx::GpuDevice::ReleaseConstantBuffer, device);
    // The tonemap and sharpen buffers go with the pipeline's resources too.
    if (m_tonemap) PipeReleaseOwned(m_tonemap->m_constants, &gx::GpuDevice::ReleaseConstantBuffer, device);
    if (m_sharpen) PipeReleaseOwned(m_sharpen->m_constants, &gx::GpuDevice::ReleaseConstantBuffer, device);
    if (m_smaa) {
        // These ids are not OwnId slots, so PipeReleaseOwned cannot take them. The same order is
        // kept by hand: copy the id, clear the slot, then release if valid.
        SmaaStage& smaa = *m_smaa;
        const ConstantBufferId cb = smaa.m_constants;
        smaa.m_constants = ConstantBufferId();
        if (cb.IsValid()) device.ReleaseConstantBuffer(cb);
        // The resource lists go before the stage's textures.
        for (ResourceListId* id : {&smaa.m_input, &smaa.m_temporal, &smaa.m_precomputed}) {
            const ResourceListId held = *id;
            *id = ResourceListId();
            if (held.IsValid()) device.ReleaseResourceList(held);
        }
        for (TextureId* id : {&smaa.m_edges, &smaa.m_blend, &smaa.m_area, &smaa.m_search, &smaa.m_null,
                              &smaa.m_temporalImages[0], &smaa.m_temporalImages[1]}) {
            const TextureId held = *id;
            *id = TextureId();
            if (held.IsValid()) device.ReleaseTexture(held);
        }
    }
    // The stages and passes made after the assets loaded live in the scope
    // Init was given, which may outlast the device: their own GPU objects go now.
    if (m_initScope) m_initScope->Unwind();
    // The unwind destroyed these objects. Null pointers make later calls such as ReloadLuaData,
    // AddOitMeshInitializer and SetAmbientOcclusionParams skip them, and a null m_fullscreen stops
    // PrepareFrame from drawing the sky.
    m_oit = nullptr;
    m_sharpen = nullptr;
    m_tonemap = nullptr;
    m_motionBlur = nullptr;
    m_ambientOcclusion = nullptr;
    m_smaa = nullptr;
    m_aofx = nullptr;
    m_fullscreenGeo = nullptr;
    m_fullscreen = nullptr;
    // The pass records are gone as well, and FollowBackBuffer tests two of these pointers before
    // use.
    for (gx::RenderPass** pass : {&m_depthPass, &m_opaquePass, &m_opaqueMotionPass, &m_translucentPrePass,
                                  &m_translucentPass, &m_translucentMotionPass, &m_ldrPass, &m_debugPass,
                                  &m_shadowPass, &m_hudPass, &m_vrguiPass})
        *pass = nullptr;
    for (gx::RenderPass*& pass : m_hexBlurPasses) pass = nullptr;
    for (gx::RenderPass*& pass : m_bloomPasses) pass = nullptr;
}

}  // namespace tavik
