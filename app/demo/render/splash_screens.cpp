/*
 * Shows a run of start-up images with fades and holds the last one until loading is done.
 * SplashScreens requests textures and shaders in its constructor, a callback raises m_loaded, and
 * the first Draw after that builds the pass and one draw item per image. Until the flag is up Draw
 * only clears, so the sequence's clock stands still. SplashSequence does the timing without
 * touching the GPU: Step turns elapsed time into fade values, and Params packs them with the image
 * placement for the constant buffer. The function at the end requests the same shader assets for
 * the physics debug renderer.
 */
#include "render/splash_screens.h"

#include <algorithm>
#include <cmath>

#include "records/profile_capture.h"
#include "tavik/core/assert.h"
#include "tavik/core/hash.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/timer/timer.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/gpu_loading.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/state_group.h"
#include "tavik/rendering/physics_debug_renderer.h"
#include "tavik/rendering/pipeline_assets.h"

namespace tavik {

namespace {

constexpr const char* kChannel = "GameLoop";
// Four floats a corner, two of position and two of uv, make the stride of 16 bytes; four corners
// make 64.
constexpr u32 kQuadBytes = 64;
constexpr u32 kQuadStride = 16;
constexpr u32 kSplashShaderPass = 1;
// GPU read, CPU written, one write a frame.
constexpr u32 kParamsUsage = gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently | (1u << 7);

// Position x, y and uv of the strip's four corners.
constexpr float kQuad[16] = {0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 1, 1};
static_assert(sizeof(kQuad) == kQuadBytes);

// The hold line is written once per process, however many sequences run.
constinit Atomic s_splashHoldLogged{0};

// A kind the script should not give is drawn as a fade from black.
bool SplashFadesWhite(SplashEffect::Transition kind) {
    if (kind == SplashEffect::WhiteFade) return true;
    tqAssertMsg(kind == SplashEffect::BlackFade, "false");
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sequence

SplashSequence::SplashSequence(u32 count, const SplashEffect* effects)
    : m_count(effects ? count : 0), m_effects(effects) {
    // An empty sequence is finished from the start: Step returns before it could reach EndSplash,
    // so nothing else would raise the flag.
    if (m_count == 0) m_finished = 1;
}

// Grey level behind the image, 1 for a fade from white and 0 for one from black, so that a bare
// cleared screen matches the start of the fade-in. The fade-out kind plays no part.
float SplashSequence::Grey() const {
    if (m_current >= m_count) return 0.0f;
    return SplashFadesWhite(m_effects[m_current].in) ? 1.0f : 0.0f;
}

// Moves on to the next image or, after the last, raises m_finished. m_current then stays on the
// last index, so Draw still finds an item. Time beyond the end of the fade-out is dropped, not
// carried over.
void SplashSequence::EndSplash() {
    if (m_current + 1 >= m_count) {
        // Said before it is seen: the start-up state moves on as soon as it
        // reads the flag, and its line must come after this one.
        tqLogInfo(kChannel, "Splash finished");
        m_finished = 1;
        return;
    }
    m_time = 0.0f;
    ++m_current;
    tqLogInfo(kChannel, "...next splash...");
    g_profileCapture.startupRequest = 1;
}

// Advances the clock by one frame and derives the fade from it. With inDuration 1, holdDuration 2
// and outDuration 1, holdEnd is 3: black fades give visible 0.25 at t = 0.25, 1 during the hold
// and 0.5 at t = 3.5, and the first step past t = 4 ends the image.
void SplashSequence::Step(bool done, float step) {
    // The last image stays faded out while it is still drawn.
    if (int(m_finished) || m_current >= m_count) return;
    // Both clocks take the clamped step, so a long stall skips at most kMaxStep of a fade.
    step = std::clamp(step, kMinStep, kMaxStep);
    m_time += step;
    m_totalTime += step;
    const SplashEffect& e = m_effects[m_current];
    const float holdEnd = e.inDuration + e.holdDuration;
    // Only the last image waits for done; earlier ones run out their times regardless.
    const bool holding = m_current + 1 == m_count && !done;
    if (holding) {
        // Stopping the clock at holdEnd lets the fade-out begin at its start once done is true,
        // however long the hold took. m_totalTime runs on, so the pulse in fade[2] continues.
        m_time = std::min(m_time, holdEnd);
        if (s_splashHoldLogged.Swap(1) == 0) tqLogInfo(kChannel, "Splash being held for loading tasks...");
    }
    float white = 0.0f, visible = 1.0f;
    const float t = m_time;
    // A zero inDuration skips the fade-in, which also keeps the division below away from zero.
    if (t <= e.inDuration && e.inDuration != 0.0f) {
        const float s = t / e.inDuration;
        if (SplashFadesWhite(e.in))
            white = 1.0f - s;
        else
            visible = s;
    } else if (t > holdEnd && !holding) {
        // Without a fade-out the image ends with its hold: otherwise the
        // sequence could never leave it.
        const float q = t - holdEnd;
        const bool ends = e.outDuration == 0.0f || q > e.outDuration;
        // q is capped so that the frame passing the end stops at s = 1: q = 1.1 with outDuration 1
        // gives visible 0, not -0.1.
        const float s = e.outDuration == 0.0f ? 1.0f : std::min(q, e.outDuration) / e.outDuration;
        if (SplashFadesWhite(e.out))
            white = s;
        else
            visible = 1.0f - s;
        if (ends) EndSplash();
    }
    // These values belong to e even if EndSplash has just moved m_current on. The next image is
    // then first submitted fully faded, and its own fade-in starts with the following step.
    m_white = white;
    m_visible = visible;
}

SplashParams SplashSequence::MakeParams(float grey, float white, float visible, float totalTime, u32 width,
                                        u32 height, u32 imageWidth, u32 imageHeight, u32 loadingWidth,
                                        u32 loadingHeight) {
    SplashParams p{};
    // A zero size would end up as a divisor below, so the caller gets zeroed params instead.
    if (!tqVerifyMsg(width && height && imageWidth && imageHeight, "width && height && imageWidth && imageHeight"))
        return p;
    if (!loadingWidth || !loadingHeight) {
        loadingWidth = imageWidth;
        loadingHeight = imageHeight;
    }
    float rx = float(imageWidth) / float(width), ry = float(imageHeight) / float(height);
    // One texel per pixel, unless the image is larger than the screen: then
    // it shrinks to fit, keeping its aspect.
    if (rx > 1.0f || ry > 1.0f) {
        // Dividing both ratios by the larger keeps the aspect: 3840x1080 on 1920x1080 gives 2 and
        // 1, then 1 and 0.5, so the image spans the width and half the height.
        const float larger = std::max(rx, ry);
        rx /= larger;
        ry /= larger;
    }
    const float lx = float(loadingWidth) / float(width), ly = float(loadingHeight) / float(height);
    for (float& g : p.background) g = grey;
    // Read as uv * scale + offset, this centres the image. At 960 pixels on a 1920 screen, rx is
    // 0.5, the scale 2 and the offset -0.5, so 0.25 across the screen maps to 0 and 0.75 to 1.
    p.scaleOffset[0] = 1.0f / rx;
    p.scaleOffset[1] = 1.0f / ry;
    p.scaleOffset[2] = -0.5f * (1.0f - rx) / rx;
    p.scaleOffset[3] = -0.5f * (1.0f - ry) / ry;
    p.fade[0] = white;
    p.fade[1] = visible;
    p.fade[2] = std::fabs(std::sin(totalTime));
    p.fade[3] = 0.0f;
    p.loading[0] = 1.0f / lx;
    p.loading[1] = 1.0f / ly;
    p.loading[2] = 0.0f;
    // Sets the loading image against u = 0 and v = 1: with ly = 0.1 the scale is 10 and the offset
    // -9, so v = 0.9 maps to 0 and v = 1 to 1.
    p.loading[3] = (ly - 1.0f) / ly;
    return p;
}

SplashParams SplashSequence::Params(u32 width, u32 height, u32 imageWidth, u32 imageHeight, u32 loadingWidth,
                                    u32 loadingHeight) const {
    return MakeParams(Grey(), m_white, m_visible, m_totalTime, width, height, imageWidth, imageHeight, loadingWidth,
                      loadingHeight);
}

// ---------------------------------------------------------------------------
// Screens

SplashScreens::SplashScreens(Scope& parent, u32 count, const SplashConfig* configs, AssetName loading,
                             AssetScope& assets, TextureFactory& textures, gx::GpuDevice& device)
    : m_device(device),
      m_count(configs ? count : 0),
      m_arenaAlloc(parent.Alloc(kArenaBytes), kArenaBytes),
      m_scope(m_arenaAlloc, "local"),
      m_effects(m_scope.Alloc<SplashEffect>(m_count)),
      m_sequence(m_count, m_effects) {
    // The callback below needs just one of these users, and users & (~users + 1) keeps the lowest
    // set bit: 0b1100 gives 0b0100.
    const u32 users = assets.UserMask();
    m_assets = m_scope.New<AssetScope>(m_scope, TaskSection::FromMask(users), kAssetCapacity, kFactoryCapacity,
                                       assets, "Splash");
    // Only a flag: one worker runs it.
    auto* loaded = m_scope.New<AssetsLoadedCallback>("OnSplashLoaded", &SplashScreens::OnSplashLoaded, this,
                                                     users & (~users + 1));
    // The callback holds this, so the object must stay at its address while loading is under way.
    m_assets->OnLoaded(loaded);

    m_shaders = device.GetShaderPackPool().Load(*m_assets, kPipelineEffectAsset);
    gx::LoadStreamFormats(device, *m_assets, kTestShaderFormatAsset);
    // The loading image is optional: CreateGraphics and Draw check Storage() before they use it.
    if (loading.name != Fnv32a("")) m_loadingTexture = textures.Load(*m_assets, loading);
    m_textures = m_scope.Alloc<TextureAsset>(m_count);
    m_items = m_scope.Alloc<const gx::DrawItem*>(m_count);
    for (u32 i = 0; i < m_count; ++i) {
        // Fills the array that m_sequence already points to. The sequence keeps no copy, so the
        // effects must be in place before the first Step.
        m_effects[i] = configs[i].effect;
        new (&m_textures[i]) TextureAsset(textures.Load(*m_assets, configs[i].texture));
        m_items[i] = nullptr;
    }
    m_assets->Close();
}

SplashScreens::~SplashScreens() = default;

void SplashScreens::OnSplashLoaded(void* self) {
    tqLogInfo(kChannel, "Splash screen loaded");
    static_cast<SplashScreens*>(self)->m_loaded = 1;
}

// Call after the last Draw: m_graphicsReady stays set, so the buffers would not be made again.
// Resetting the ids keeps a second call from releasing them twice.
void SplashScreens::ReleaseGpuResources(gx::GpuDevice& device) {
    if (m_quad.Get().IsValid()) device.ReleaseBuffer(m_quad);
    if (m_params.Get().IsValid()) device.ReleaseConstantBuffer(m_params);
    m_quad = BufferId();
    m_params = ConstantBufferId();
}

void SplashScreens::Clear(Scope& temp, gx::GpuContext& context, TextureId backBuffer, float grey) {
    gx::RenderPassWriter passes;
    passes.Begin(m_device, temp);
    gx::RenderPass* pass = passes.Create("Clear backbuffer", 0, nullptr, backBuffer, TextureId());
    passes.End();
    gx::ClearSettings clear{};
    clear.colorMode = gx::ClearMode::Clear;
    clear.color.rgba[0] = clear.color.rgba[1] = clear.color.rgba[2] = grey;
    clear.color.rgba[3] = 1.0f;
    clear.depthMode = gx::ClearMode::Restore;
    clear.stencilMode = gx::ClearMode::Restore;
    const gx::ClearCommand* command = gx::MakeClearCommand(temp, clear);
    if (pass && command) context.SubmitClear(*pass, *command);
}

// Runs once, from the first Draw after loading. m_pass keeps the back buffer given here; later
// Draws use their argument only for its size and for clears.
void SplashScreens::CreateGraphics(TextureId backBuffer) {
    gx::GpuDevice& device = m_device;
    const gx::ShaderPackInfo* info = m_shaders.Slot() >= 0 ? m_shaders.Reflect(device) : nullptr;
    const s32 utils = info ? info->GraphicsTechniqueIndex("utils") : -1;
    // utils is -1 whenever info is null, so this check also guards the dereference.
    const gx::StateGroup* technique =
        tqVerifyMsg(utils >= 0, "utilsIndex >= 0") ? info->GraphicsTechniqueState(u32(utils)) : nullptr;
    const u32 streamFormat = device.FindStreamFormat(Fnv32a("basicPostStream"));

    m_quad = device.CreateBuffer({"SplashScreens-quad"}, kQuad, kQuadBytes, gx::BufferBindFlags::VertexBuffer,
                                 gx::UsageFlags::GpuRead);
    m_params = device.CreateConstantBuffer({"params"}, nullptr, sizeof(SplashParams), kParamsUsage);

    gx::StateGroupWriter writer;
    writer.Begin(device, &m_scope);
    gx::VertexStreamsDesc streams;
    streams.streamFormat = streamFormat;
    streams.buffers[0] = m_quad.Get().Value();
    streams.strides[0] = kQuadStride;
    streams.numBuffers = 1;
    writer.SetVertices(streams);
    const gx::StateGroup* quad = writer.End();

    gx::RenderPassWriter passes;
    passes.Begin(device, m_scope);
    m_pass = passes.Create("Splash", kSplashShaderPass, nullptr, backBuffer, TextureId());
    passes.End();
    // Leaves the items null. Draw then clears the screen but still steps the sequence, so start-up
    // can get past the splash without its graphics.
    if (!m_pass || !technique || !quad) return;

    const TextureId loading = m_loadingTexture.Storage() ? m_loadingTexture.Id() : TextureId();
    gx::DrawItemWriter items;
    items.Begin(device, &m_scope);
    items.BeginPass(*m_pass);
    // The items differ only in their image. They can share m_params because Draw updates it and
    // submits a single item per call.
    for (u32 i = 0; i < m_count; ++i) {
        writer.Begin(device, &m_scope);
        const TextureId image = m_textures[i].Id();
        if (image.IsValid()) writer.SetResourceList(1, image);
        if (loading.IsValid()) writer.SetResourceList(2, loading);
        writer.SetConstantBuffer(0, m_params);
        writer.SetDepthStencil(gx::NoDepthDesc());
        writer.SetRaster(gx::CullNoneDesc());
        const gx::StateGroup* own = writer.End();
        const gx::StateGroup* groups[3] = {own, quad, technique};
        gx::DrawDesc draw;
        draw.type = gx::DrawType::Linear;
        draw.primitive = gx::Primitive::TriangleStrip;
        draw.count = 2;
        draw.vbOffset = 0;
        m_items[i] = items.Add("splash", draw, 3, groups);
    }
    items.EndPass();
    items.End();
}

void SplashScreens::Draw(Scope& parent, gx::GpuContext& context, TextureId backBuffer, bool done, float step) {
    Scope temp(parent, "temp");
    if (!tqVerifyMsg(backBuffer.IsValid(), "target != TextureId(0) || depthStencil != TextureId(0)")) return;
    if (!int(m_loaded)) {
        Clear(temp, context, backBuffer, m_sequence.Grey());
        return;
    }
    if (!m_graphicsReady) {
        m_graphicsReady = true;
        CreateGraphics(backBuffer);
    }

    // The wait leaves step as it is; Step raises it to kMinStep if it is smaller.
    if (step < kPacingStep) {
        // Frames this short would spin the sequence: give the pool the time.
        const Timer* timer = Timer::New(temp);
        tqPROFILE_ZONE("Yield");
        BusyWait<0> wait(GetCurrentThreadInfo());
        while (timer->Seconds() < kPacingSeconds) wait.Wait();
    }
    // Must come before Current() is read, since it may move on to the next image.
    m_sequence.Step(done, step);

    const u32 current = m_sequence.Current();
    const gx::DrawItem* item = current < m_count ? m_items[current] : nullptr;
    if (!m_pass || !item) {
        Clear(temp, context, backBuffer, m_sequence.Grey());
        return;
    }
    const gx::TextureInfo screen = m_device.GetTextureInfo(backBuffer);
    const gx::TextureInfo image = m_device.GetTextureInfo(m_textures[current].Id());
    // Stays zeroed without a loading image; MakeParams then takes the splash image's size.
    gx::TextureInfo loading{};
    if (m_loadingTexture.Storage()) loading = m_device.GetTextureInfo(m_loadingTexture.Id());
    const SplashParams params =
        m_sequence.Params(screen.width, screen.height, image.width, image.height, loading.width, loading.height);
    context.Update(m_params, &params, sizeof params);
    context.Submit(*m_pass, gx::DrawList{1, sizeof(item), &item});
}

// ---------------------------------------------------------------------------
// Physics debug renderer

void RequestPhysicsDebugAssets(PhysicsDebugRenderer& renderer, AssetScope& assets, gx::GpuDevice& device) {
    renderer.SetShaders(device.GetShaderPackPool().Load(assets, kPipelineEffectAsset));
    gx::LoadStreamFormats(device, assets, kTestShaderFormatAsset);
}

}  // namespace tavik
