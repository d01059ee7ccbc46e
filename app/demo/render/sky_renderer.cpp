/*
 * Draws a sky and its fog from two cached images, and computes the sun light on the CPU. The
 * constructor builds textures, then passes, then the draw items compiled against those passes.
 * UpdateCache compares the parameters with the last ones; on a change it computes the sun light
 * and redraws the sky cache, its mips and the fog slices. RenderBackground and RenderFog then draw
 * from the caches into the caller's targets, each through a clone of a stored pass. The draws
 * share one constant buffer, so UpdateCache has to rewrite it before each cache draw.
 */
#include "render/sky_renderer.h"

#include <cmath>
#include <cstring>

#include "vehicle/wet_flag.h"
#include "tavik/core/log.h"
#include "tavik/gx/state_group.h"

namespace tavik {

namespace {

// The fixed constants of the CPU model; the shaders take theirs from the
// parameters instead.
constexpr float kGroundRadius = 6360000.0f;
// The air ends 60 km above the ground sphere.
constexpr float kAtmosphereRadius = 6420000.0f;
constexpr float kRayleighBeta[3] = {5.5e-6f, 1.3e-5f, 2.24e-5f};
constexpr float kMieBeta = 2.1e-5f;
// Extinction over scattering for Mie: light is lost at 1.1 x 2.1e-5 = 2.31e-5 per metre, but only
// 2.1e-5 of that is scattered.
constexpr float kMieExtinction = 1.1f;
constexpr float kInvRayleighHeight = 0.00012509382f;  // 1 / 7994 m
constexpr float kInvMieHeight = 0.00083333335f;       // 1 / 1200 m
// With the light samples below, one integration that hits the atmosphere evaluates 128 x 64 = 8192
// points towards the sun, which is why the result is kept until the parameters change.
constexpr u32 kViewSamples = 128;
constexpr u32 kLightSamples = 64;
constexpr float kObserverHeight = 2000.0f;

// Distances along the ray to the entry and exit points. From inside the sphere t0 is negative and
// t1 positive; on a miss both are 0 and must not be used.
struct SphereHit {
    bool hit;
    float t0, t1;
};

// A ray against a sphere centred at the origin; only hits ahead (t1 >= 0) count.
SphereHit IntersectSphere(const TVec3<float>& origin, const TVec3<float>& dir, float radius) {
    const TVec3<float> l = Vec3Scale(origin, -1.0f);
    // The distance to the point of the ray nearest the centre. It is a true distance only for a
    // unit direction.
    const float tca = Dot(l, dir);
    const float d2 = Dot(l, l) - tca * tca;
    const float r2 = radius * radius;
    // Written as a negated test so that a NaN counts as a miss too, as does a ray that just
    // touches the sphere. The square root below therefore gets a positive argument.
    if (!(d2 < r2)) return {false, 0.0f, 0.0f};
    const float thc = std::sqrt(r2 - d2);
    const float t1 = tca + thc;
    return {t1 >= 0.0f, tca - thc, t1};
}

float Height(const TVec3<float>& p) { return Length(p) - kGroundRadius; }

SkyConstants MakeConstants(const AtmosphereParams& p, const TVec3<float>& sun) {
    // The struct has no initialisers, so each of its 17 floats must be set here; a field added
    // without a line below would be uploaded with an undefined value.
    SkyConstants c;
    c.sunDirection[0] = sun.x;
    c.sunDirection[1] = sun.y;
    c.sunDirection[2] = sun.z;
    c.sunIntensity = p.sunIntensity * 6.2831855f;
    c.cacheHeight = SkyRenderer::kSkyCacheHeight;
    c.cacheDistance = 0.0f;
    c.planetRadius = p.planetRadius;
    c.atmosphereRadius = p.atmosphereRadius;
    for (u32 i = 0; i < 3; ++i) {
        // The parameters hold the coefficients in millionths per metre: 5.5 becomes 5.5e-6.
        c.rayleigh[i] = p.rayleigh[i] * 1e-6f;
        c.mie[i] = p.mie[i] * 1e-6f;
    }
    c.rayleighThickness = p.rayleighThickness;
    c.mieThickness = p.mieThickness;
    c.wet = p.wet;
    return c;
}

}  // namespace

// Steps along the view ray with samples at the middle of each segment. At each one it measures the
// air between the sample and the sun, dims the sunlight by both path lengths and adds what the
// local density scatters. The phase and scattering factors are constant along the ray, so they are
// applied once at the end.
AtmosphereSample IntegrateAtmosphere(const TVec3<float>& origin, const TVec3<float>& view, const TVec3<float>& sun) {
    const SphereHit atmosphere = IntersectSphere(origin, view, kAtmosphereRadius);
    // A ray that misses the air picks up no light and loses none.
    if (!atmosphere.hit) return {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    float end = atmosphere.t1;
    const SphereHit ground = IntersectSphere(origin, view, kGroundRadius);
    // Stop at the ground when it is ahead. An origin on or below the surface has t0 <= 0, and the
    // ground is then ignored.
    if (ground.hit && ground.t0 > 0.0f && ground.t0 <= end) end = ground.t0;
    const float start = atmosphere.t0 > 0.0f ? atmosphere.t0 : 0.0f;
    // From 2000 m looking straight up, the exit is 58000 m away and each step is about 453 m.
    const float ds = (end - start) / float(kViewSamples);

    const float mu = Dot(view, sun);
    // The Rayleigh phase function, 3 / (16 pi) x (1 + mu^2): about 0.119 towards the sun and half
    // that at a right angle to it.
    const float phaseR = 0.059683103f * (1.0f + mu * mu);
    // This equals 1 + g^2 - 2 g mu for g = 0.76, and the next line raises it to the power 3/2. For
    // unit vectors it does not fall below about 0.0576, at mu = 1; the floor guards the division
    // against directions that are not normalised.
    const float f = std::fmax(1.5776f - 1.52f * mu, 1e-11f);
    const float phaseM = 0.05914647f / (f * std::sqrt(f));

    float odR = 0.0f, odM = 0.0f;
    float sumR[3] = {}, sumM[3] = {};
    for (u32 j = 0; j < kViewSamples; ++j) {
        const TVec3<float> p = Vec3Add(origin, Vec3Scale(view, start + (float(j) + 0.5f) * ds));
        const float h = Height(p);
        // Density relative to the ground times the step length, so the sums odR and odM are metres
        // of ground-level air. They are increased before use and thus include the whole of the
        // current step.
        const float hr = std::exp(-h * kInvRayleighHeight) * ds;
        const float hm = std::exp(-h * kInvMieHeight) * ds;
        odR += hr;
        odM += hm;

        const SphereHit light = IntersectSphere(p, sun, kAtmosphereRadius);
        // The sample lies inside the atmosphere, so only the exit distance t1 matters. On a miss
        // the step is 0 and the sun path adds no depth.
        const float dsL = light.hit ? light.t1 / float(kLightSamples) : 0.0f;
        float odLR = 0.0f, odLM = 0.0f;
        for (u32 k = 0; k < kLightSamples; ++k) {
            // A sun ray may pass through the planet, where the height is negative. Without the
            // clamp the exponential would grow without bound: 1000 km down, exp(125) overflows a
            // float. Clamped, that stretch counts as ground-level air, and its great depth is what
            // darkens the sample.
            const float hl = std::fmax(Height(Vec3Add(p, Vec3Scale(sun, (float(k) + 0.5f) * dsL))), 0.0f);
            odLR += std::exp(-hl * kInvRayleighHeight) * dsL;
            odLM += std::exp(-hl * kInvMieHeight) * dsL;
        }
        for (u32 c = 0; c < 3; ++c) {
            // The depth from the sun to the sample plus the depth from the sample back to the
            // origin, for one colour channel.
            const float tau = kRayleighBeta[c] * (odR + odLR) + kMieExtinction * kMieBeta * (odM + odLM);
            const float attenuation = std::exp(-tau);
            sumR[c] += attenuation * hr;
            sumM[c] += attenuation * hm;
        }
    }
    AtmosphereSample out;
    for (u32 c = 0; c < 3; ++c) {
        out.scattered[c] = sumR[c] * phaseR * kRayleighBeta[c] + sumM[c] * phaseM * kMieBeta;
        // Only the view path counts here: this is how much of the light behind the ray's end
        // reaches the origin.
        out.transmittance[c] = std::exp(-(kRayleighBeta[c] * odR + kMieExtinction * kMieBeta * odM));
    }
    return out;
}

TVec3<float> ComputeSunLight(float intensity, const TVec3<float>& d) {
    // Fades over a thousandth below the horizon: d.y = 0 gives 1, -0.0005 gives 0.5 and -0.001
    // gives about 0.
    float fade = d.y * 1000.0f + 1.0f;
    if (fade < 0.0f) return {};
    if (fade > 1.0f) fade = 1.0f;
    // Needed for black: the fade does not touch the transmittance, which would still add light at
    // a fade of zero.
    if (fade == 0.0f) return {};
    const AtmosphereSample s = IntegrateAtmosphere({0.0f, kGroundRadius + kObserverHeight, 0.0f}, d, d);
    // The fade dims the scattered part only.
    return Vec3Scale(Vec3Add(Vec3Scale(s.scattered, fade), s.transmittance), intensity);
}

SkyRenderer::SkyRenderer(Scope& scope, gx::GpuDevice& device, gx::ShaderPackAsset shaders, ConstantBufferId camera,
                         TextureId sceneDepth)
    : m_device(&device), m_shaders(shaders) {
    // No parameters match all-ones bytes, so the first update always draws.
    m_key = kDefaultAtmosphere;
    std::memset(static_cast<void*>(&m_key), 0xFF, sizeof m_key);

    if (const gx::ShaderPackInfo* info = shaders.Reflect(device)) {
        // A null reflection and an absent technique both leave m_technique null. The caches and
        // passes are still made, but no items are, and CanDraw then stops the draws.
        const s32 index = info->GraphicsTechniqueIndex("atmos_scattering");
        if (index >= 0) m_technique = info->GraphicsTechniqueState(u32(index));
    }

    using namespace gx::TextureFlags;
    const auto format = gx::TextureFormat::RGBA16F;
    m_skyCache = device.CreateTexture(nullptr, {"SkyCache"}, RenderTarget | GpuRead | MipMapped | GenerateMips,
                                      kSkyCacheSize, kSkyCacheSize, 1, 0, format);
    // One volume of 256 x 256 x 16. The aliases below present each depth slice as a target of its
    // own, which UpdateCache draws one after the other.
    m_fogCache = device.CreateTexture(nullptr, {"FogCache"}, RenderTarget | GpuRead | Volume, kFogCacheSize,
                                      kFogCacheSize, kFogSlices, 1, format);
    if (m_fogCache.Get().IsValid())
        for (u32 i = 0; i < kFogSlices; ++i)
            m_fogSlices[i] =
                device.CreateTextureAlias(nullptr, {"FogCache[i]"}, m_fogCache, i, 0, RenderTarget | Volume,
                                          kFogCacheSize, kFogCacheSize, 1, 1, format);

    const ResourceId caches[3] = {TextureId(m_skyCache), TextureId(m_fogCache), ResourceId()};
    m_fogCacheList = device.CreateResourceList({"FogCache"}, 3, 3, caches);
    // Left empty here: RenderFog puts a plain depth texture in entry 0 or a multisampled one in
    // entry 1.
    m_skyDepthList = device.CreateResourceList({"SkyDepth"}, 2);
    m_constants = device.CreateConstantBuffer({"sky"}, nullptr, sizeof(SkyConstants),
                                              gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);

    // Must follow the textures, which the passes take as targets, and precede CompileItems, which
    // skips any item whose pass is null.
    CreatePasses(scope, sceneDepth);
    if (m_technique) CompileItems(scope, camera);
}

void SkyRenderer::CreatePasses(Scope& scope, TextureId sceneDepth) {
    // The colour targets only fix the formats (any RGBA16F texture would do);
    // every draw puts its own targets in.
    const TextureId colour = m_skyCache;
    gx::RenderPassWriter writer;
    writer.Begin(*m_device, scope);
    // A pass state's groups come before an item's, and the device's default
    // one sets depth, blend and raster: the items' depth tests, stencil and
    // fog blending would be overruled. An empty pass state leaves them to
    // the items, the device's defaults filling in the rest.
    const gx::PassState* state = writer.CreatePassState(nullptr, nullptr);
    m_passes[CacheSky] = writer.Create("CacheSky", 0, state, m_skyCache, TextureId());
    // Background and fog each get a variant with a depth target and one without; the render
    // methods choose by whether the caller passed a depth texture.
    m_passes[BackgroundDepth] = writer.Create("SkyBackground", 1, state, colour, sceneDepth);
    m_passes[Background] = writer.Create("SkyBackground", 1, state, colour, TextureId());
    m_passes[CacheFog] = writer.Create("CacheFog", 0, state, m_fogCache, TextureId());
    m_passes[Fog] = writer.Create("SkyFog", 2, state, colour, TextureId());
    m_passes[FogDepth] = writer.Create("SkyFog", 2, state, colour, sceneDepth);
    writer.End();
}

void SkyRenderer::CompileItems(Scope& scope, ConstantBufferId camera) {
    gx::GpuDevice& device = *m_device;
    const gx::StateGroupRanges* fullscreen = gx::CreateNullVerticesStateGroup(&scope, device);
    const gx::StateGroup* geometry = fullscreen ? fullscreen->groups[0] : nullptr;

    gx::StateGroupWriter w;
    w.Begin(device, &scope);
    // The camera and sky constants go into one group that all the items share. The group names the
    // buffers, so later updates of their contents need no new items.
    w.SetConstantBuffer(0, camera);
    w.SetConstantBuffer(2, m_constants);
    const gx::StateGroup* constants = w.End();

    gx::DepthStencilDesc off;
    off.depthTest = 0;
    off.depthWrite = 0;
    w.Begin(device, &scope);
    w.SetDepthStencil(off);
    const gx::StateGroup* noDepth = w.End();

    // Behind the scene: where the reversed depth is still the far plane.
    gx::DepthStencilDesc behind;
    behind.depthWrite = 0;
    behind.depthFunc = 6;  // greater-or-equal
    w.Begin(device, &scope);
    w.SetResourceList(3, m_fogCacheList.Get());
    w.SetDepthStencil(behind);
    const gx::StateGroup* background = w.End();

    // In-scattered light in RGB, transmittance in alpha:
    // colour = src + dst * src alpha, alpha kept.
    gx::BlendDesc blend;
    blend.blendEnable = true;
    blend.separateAlpha = true;
    // With in-scattered 0.2, transmittance 0.6 and a scene value of 0.5, the result is 0.2 + 0.5 x
    // 0.6 = 0.5.
    blend.src = 1;
    blend.dest = 4;
    blend.srcAlpha = 0;
    blend.destAlpha = 1;
    w.Begin(device, &scope);
    w.SetResourceList(1, m_skyDepthList.Get());
    w.SetResourceList(3, m_fogCacheList.Get());
    w.SetBlend(blend);
    const gx::StateGroup* fog = w.End();

    w.Begin(device, &scope);
    w.SetShaderOptions(2, 2);
    const gx::StateGroup* msaa = w.End();

    gx::DepthStencilDesc masked;
    masked.depthTest = 0;
    masked.depthWrite = 0;
    masked.stencilTest = 1;
    masked.stencilRef = 1;
    masked.stencilReadMask = 0xFF;
    // The mask is only read, so the stencil values are still there for later passes.
    masked.stencilWriteMask = 0;
    masked.front = {2, 0, 0, 0};  // equal; keep on every outcome
    w.Begin(device, &scope);
    w.SetDepthStencil(masked);
    const gx::StateGroup* stencil = w.End();

    struct Recipe {
        Item item;
        const char* name;
        Pass pass;
        const gx::StateGroup* first;
        const gx::StateGroup* second;
    };
    const Recipe recipes[kNumItems] = {
        {SkyCacheQuad, "skycache-quad", CacheSky, noDepth, nullptr},
        {FogCacheQuad, "fogcache-quad", CacheFog, noDepth, nullptr},
        {BgQuad, "bg-quad", BackgroundDepth, background, nullptr},
        {BgnQuad, "bgn-quad", Background, background, nullptr},
        {FogQuad, "fog-quad", Fog, fog, nullptr},
        {FogQuadMsaa, "fog-quad-msaa", Fog, msaa, fog},
        {StencilQuad, "stencil-quad", FogDepth, stencil, fog},
        {StencilQuadMsaa, "stencil-quad-msaa", FogDepth, stencil, fog},
    };
    gx::DrawItemWriter items;
    items.Begin(device, &scope);
    for (const Recipe& r : recipes) {
        // The item stays null when its pass could not be made, and Submit skips it.
        if (!m_passes[r.pass]) continue;
        const gx::StateGroup* stack[5];
        u32 n = 0;
        // Order matters: earlier groups overrule later ones, so an item's own states come before
        // the technique. Five entries is the longest stack possible here.
        for (const gx::StateGroup* g : {r.first, r.second, constants, geometry, m_technique})
            if (g) stack[n++] = g;
        items.BeginPass(*m_passes[r.pass]);
        m_items[r.item] = items.Add(r.name, FullscreenTriangle(), n, stack);
        items.EndPass();
    }
    items.End();
}

SkyRenderer::~SkyRenderer() {
    gx::GpuDevice& device = *m_device;
    // The slices go before the fog volume they alias. Each field is emptied before its texture is
    // released, so no member still holds an id that has been given back.
    for (OwnId<TextureId>& slice : m_fogSlices) {
        const TextureId id = slice;
        slice = TextureId();
        device.ReleaseTexture(id);
    }
    const TextureId fog = m_fogCache, sky = m_skyCache;
    m_fogCache = TextureId();
    device.ReleaseTexture(fog);
    m_skyCache = TextureId();
    device.ReleaseTexture(sky);
    const ConstantBufferId constants = m_constants;
    m_constants = ConstantBufferId();
    if (constants.IsValid()) device.ReleaseConstantBuffer(constants);
    const ResourceListId skyDepth = m_skyDepthList, fogCache = m_fogCacheList;
    m_skyDepthList = ResourceListId();
    if (skyDepth.IsValid()) device.ReleaseResourceList(skyDepth);
    m_fogCacheList = ResourceListId();
    if (fogCache.IsValid()) device.ReleaseResourceList(fogCache);
}

bool SkyRenderer::CanDraw() {
    if (m_technique) return true;
    if (!m_reportedMissing) {
        m_reportedMissing = true;
        tqLogWarn("Sky", "The shader pack has no \"atmos_scattering\": the sky is not drawn\n");
    }
    return false;
}

void SkyRenderer::Submit(gx::GpuContext& context, const gx::RenderPass* pass, Item item) {
    const gx::DrawItem* entries[1] = {m_items[item]};
    // An item the writer refused is skipped like a missing technique.
    if (!pass || !entries[0]) return;
    context.Submit(*pass, gx::DrawList{1, sizeof(entries[0]), entries});
}

TVec3<float> SkyRenderer::UpdateCache(gx::GpuContext& context, const AtmosphereParams& params) {
    // A byte comparison is stricter than comparing values: 0.0 and -0.0 differ, and so would any
    // padding. A false difference costs a redraw, not a wrong image.
    if (std::memcmp(&params, &m_key, sizeof m_key) == 0) return m_sunLight;
    tqLogInfo("Sky", "UpdateCache");
    // Stored before the CanDraw test, so that without the technique the CPU integration still runs
    // only once for each set of parameters.
    m_key = params;
    const TVec3<float> sun =
        Normalize(TVec3<float>(params.sunDirection[0], params.sunDirection[1], params.sunDirection[2]));
    // The model has its own radii and coefficients, so only the intensity and direction of params
    // affect the sun light.
    m_sunLight = ComputeSunLight(params.sunIntensity, sun);
    if (!CanDraw()) return m_sunLight;

    // Present after each pass: the driver gets 17 small submissions, not one
    // long one.
    const bool noVsync = false;
    SkyConstants constants = MakeConstants(params, sun);
    context.Update(m_constants, &constants, sizeof constants);
    Submit(context, m_passes[CacheSky], SkyCacheQuad);
    m_device->Present(&noVsync);
    // The smaller mips are made from the top level, so this has to follow the draw.
    context.GenerateMips(m_skyCache);

    gx::RenderPass* slices = m_passes[CacheFog];
    for (u32 i = 0; i < kFogSlices; ++i) {
        constants.cacheHeight = 0.0f;
        constants.cacheDistance = float(i + 1) * kFogSliceDistance;
        // The slices share one buffer, so its new distance must be uploaded before each draw.
        // Slice 0 stands for 125 m and slice 15 for 2000 m.
        context.Update(m_constants, &constants, sizeof constants);
        const TextureId slice = m_fogSlices[i];
        // This changes the stored pass itself, which stays aimed at the last slice after the loop.
        // That is harmless because each iteration sets the target again.
        if (slices) slices->ReplaceTargets(*m_device, 1, &slice, TextureId());
        Submit(context, slices, FogCacheQuad);
        tqLogInfo("Sky", "%d", int(i));
        m_device->Present(&noVsync);
    }
    return m_sunLight;
}

void SkyRenderer::RefreshWet(gx::GpuContext& context) {
    gx::ResourceLock lock;
    context.Map(lock, gx::MapMode::WriteDiscard, m_constants.Get());
    if (lock.data && lock.size >= sizeof(SkyConstants)) static_cast<SkyConstants*>(lock.data)->wet = GlobalWetness();
    context.Unmap(lock, m_constants.Get());
}

void SkyRenderer::RenderBackground(gx::GpuContext& context, TextureId target, TextureId depth,
                                   const gx::RenderPassViewport* viewport) {
    if (!CanDraw()) return;
    RefreshWet(context);
    const Pass which = depth.IsValid() ? BackgroundDepth : Background;
    if (!m_passes[which]) return;
    // The clone lives in this small local scope until the method returns. Retargeting it leaves
    // the stored pass, and the formats it was created with, unchanged.
    LocalScope<512> local("sky");
    gx::RenderPass* pass = gx::RenderPass_Clone(*m_passes[which], &local.Get());
    pass->ReplaceTargets(*m_device, 1, &target, depth);
    if (viewport) pass->SetViewport(viewport);
    Submit(context, pass, depth.IsValid() ? BgQuad : BgnQuad);
}

void SkyRenderer::RenderFog(gx::GpuContext& context, TextureId target, TextureId sceneDepth, TextureId stencilDepth,
                            const gx::RenderPassViewport* viewport) {
    if (!CanDraw()) return;
    RefreshWet(context);
    constexpr u32 kSampleBits = gx::TextureFlags::Msaa8x;
    const bool msaa = (m_device->GetTextureInfo(sceneDepth).flags & kSampleBits) != 0;
    // The depth goes into entry 0 when plain and entry 1 when multisampled; the other is emptied
    // so that no texture of an earlier call stays bound.
    const ResourceId depthEntries[2] = {msaa ? ResourceId() : ResourceId(sceneDepth),
                                        msaa ? ResourceId(sceneDepth) : ResourceId()};
    context.Update(m_skyDepthList, 2, depthEntries);

    const bool masked = stencilDepth.IsValid();
    const Pass which = masked ? FogDepth : Fog;
    if (!m_passes[which]) return;
    LocalScope<512> local("sky");
    gx::RenderPass* pass = gx::RenderPass_Clone(*m_passes[which], &local.Get());
    // Only stencilDepth is bound as a depth target. sceneDepth is read as a texture through
    // m_skyDepthList.
    pass->ReplaceTargets(*m_device, 1, &target, stencilDepth);
    if (viewport) pass->SetViewport(viewport);
    const Item item = masked ? (msaa ? StencilQuadMsaa : StencilQuad) : (msaa ? FogQuadMsaa : FogQuad);
    Submit(context, pass, item);
}

}  // namespace tavik
