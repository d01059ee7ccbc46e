// The sky renderer on the stand-in's journals: cache updates only when a
// parameter byte changes, the fog and background variants, and the CPU sun
// light against a double-precision evaluation of the model.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "app/render/sky_fixture.h"

namespace tavik {
namespace {

using Vec = std::array<double, 3>;

// The reference works in doubles because at planet scale a float is coarse: near 6.36e6 m
// neighbouring floats lie 0.5 m apart.
double DotD(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Along(const Vec& o, const Vec& d, double t) { return {o[0] + d[0] * t, o[1] + d[1] * t, o[2] + d[2] * t}; }

// Where a ray enters and leaves a sphere about the origin; false when it
// misses or the sphere lies behind it.
bool Sphere(const Vec& o, const Vec& d, double r, double& t0, double& t1) {
    // The quadratic is solved with its leading coefficient taken as 1, so d must have unit length;
    // otherwise t0 and t1 are not distances along the ray.
    const double b = DotD(o, d);
    const double disc = b * b - (DotD(o, o) - r * r);
    // A ray that just touches the sphere counts as a miss. t0 and t1 are not written on this path,
    // so callers read them only after a true result.
    if (disc <= 0.0) return false;
    t0 = -b - std::sqrt(disc);
    t1 = -b + std::sqrt(disc);
    // From inside the sphere t0 is negative and t1 positive, which still counts as a hit; the
    // caller clamps the entry to its own start.
    return t1 >= 0.0;
}

// The sun light seen 2000 m up, written from the model's description in
// doubles: single scattering, 128 view and 64 light samples.
Vec ReferenceSunLight(double intensity, const Vec& s) {
    const double ground = 6360000.0, top = 6420000.0, hR = 7994.0, hM = 1200.0;
    const Vec betaR = {5.5e-6, 1.3e-5, 2.24e-5};
    const double betaM = 2.1e-5;
    // The fade is a ramp over the last 0.001 below level: s.y = -0.001 gives 0, -0.0005 gives 0.5,
    // and 0 or higher is capped at 1.
    double fade = s[1] * 1000.0 + 1.0;
    if (fade <= 0.0) return {0, 0, 0};
    fade = std::min(fade, 1.0);
    const Vec o = {0.0, ground + 2000.0, 0.0};
    double t0, t1, g0, g1;
    if (!Sphere(o, s, top, t0, t1)) return {intensity, intensity, intensity};
    double end = t1;
    // A ray that meets the ground ends there. From 2000 m up the true horizon dips about 0.025
    // below level, so a direction with y = -0.0005 misses the ground and runs on to the top of the
    // air.
    if (Sphere(o, s, ground, g0, g1) && g0 > 0.0 && g0 <= t1) end = g0;
    // The viewpoint lies inside the outer sphere, so t0 is negative and the march starts at the
    // viewpoint itself.
    const double start = std::max(t0, 0.0);
    const double ds = (end - start) / 128.0;
    // The view ray points straight at the sun, so the cosine between them is 1 for a unit s, and
    // phaseR comes to 3 / (8 pi), about 0.119.
    const double mu = DotD(s, s);
    const double phaseR = 3.0 / (16.0 * M_PI) * (1.0 + mu * mu);
    // The model's Mie phase: anisotropy 0.76 and its own normalising constant.
    const double g = 0.76;
    // With mu = 1 this is (1 - 0.76) squared = 0.0576, which makes phaseM about 4.28. The floor
    // keeps the division below finite if the anisotropy nears 1.
    const double f = std::max(1.0 + g * g - 2.0 * g * mu, 1e-11);
    const double phaseM = 0.05914647 / std::pow(f, 1.5);
    double odR = 0, odM = 0;
    Vec sumR{}, sumM{};
    for (int j = 0; j < 128; ++j) {
        // Samples sit in the middle of their steps; the first of the 128 lies half a step past the
        // start.
        const Vec p = Along(o, s, start + (j + 0.5) * ds);
        const double h = std::sqrt(DotD(p, p)) - ground;
        const double dR = std::exp(-h / hR) * ds, dM = std::exp(-h / hM) * ds;
        // The step's own depth is added before the attenuation is taken, so each sample is dimmed
        // by the path up to the end of its step.
        odR += dR;
        odM += dM;
        double l0, l1;
        // The light march starts at p, inside the air, so its length is the exit distance l1 and
        // the negative entry l0 goes unused.
        const double dl = Sphere(p, s, top, l0, l1) ? l1 / 64.0 : 0.0;
        double lR = 0, lM = 0;
        for (int k = 0; k < 64; ++k) {
            const Vec q = Along(p, s, (k + 0.5) * dl);
            // Heights below the ground count as 0, or the exponential would grow past 1 there. The
            // view samples need no such clamp because their ray stops at the ground.
            const double hl = std::max(std::sqrt(DotD(q, q)) - ground, 0.0);
            lR += std::exp(-hl / hR) * dl;
            lM += std::exp(-hl / hM) * dl;
        }
        for (int c = 0; c < 3; ++c) {
            // Light reaching the viewpoint from p crosses the air twice: from the top down to p
            // (lR, lM) and from p to the viewpoint (odR, odM). Mie extinction is taken as 1.1
            // times its scattering, so the factor stands here but not where the scattered light is
            // summed.
            const double a = std::exp(-(betaR[c] * (odR + lR) + 1.1 * betaM * (odM + lM)));
            sumR[c] += a * dR;
            sumM[c] += a * dM;
        }
    }
    Vec out;
    for (int c = 0; c < 3; ++c) {
        const double scattered = sumR[c] * phaseR * betaR[c] + sumM[c] * phaseM * betaM;
        // After the loop odR and odM cover the whole view path, so this is the share of direct
        // sunlight that arrives.
        const double transmitted = std::exp(-(betaR[c] * odR + 1.1 * betaM * odM));
        out[c] = intensity * (fade * scattered + transmitted);
    }
    return out;
}

// Normalised because Sphere takes unit directions, and the tests hand this same vector to both the
// reference and the CPU model.
TVec3<float> DefaultSun() {
    const float* d = kDefaultAtmosphere.sunDirection;
    return Normalize(TVec3<float>(d[0], d[1], d[2]));
}

TEST(SkyModel, DefaultSunLightMatchesADoublePrecisionEvaluation) {
    const TVec3<float> sun = DefaultSun();
    const Vec expected = ReferenceSunLight(50.0, {sun.x, sun.y, sun.z});
    const TVec3<float> light = ComputeSunLight(50.0f, sun);
    // The tolerance is relative, 0.2 % of each channel, so the weaker blue is held as tightly as
    // the red; an expected 40 allows 0.08.
    for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(light[c], expected[c], 2e-3 * expected[c]) << "channel " << c;
    // Reddened by the long path through the air, and well below the intensity.
    EXPECT_GT(light.x, light.y);
    EXPECT_GT(light.y, light.z);
    EXPECT_LT(light.x, 50.0f);
}

TEST(SkyModel, TheSunFadesOutJustBelowTheHorizon) {
    // The horizontal part (0.8, 0.6) already has length 1, so normalising barely moves a small y:
    // -0.0011 keeps a fade of about -0.1, while -0.5 becomes about -0.447.
    const auto dir = [](float y) { return Normalize(TVec3<float>(0.8f, y, 0.6f)); };
    // Below -0.001 the light is black; between it and the horizon only the
    // scattered part is scaled by the fade.
    for (float y : {-0.0011f, -0.01f, -0.5f}) {
        const TVec3<float> light = ComputeSunLight(50.0f, dir(y));
        EXPECT_EQ(light.x + light.y + light.z, 0.0f) << y;
    }
    const TVec3<float> d = dir(-0.0005f);
    const float fade = d.y * 1000.0f + 1.0f;
    // The fade is about 0.5 here. At 0 or 1 the comparison below could not tell a fade on the
    // scattered part alone from one on nothing or on everything.
    ASSERT_GT(fade, 0.0f);
    ASSERT_LT(fade, 1.0f);
    // 6362000 is the ground radius plus 2000 m, the reference's viewpoint, and d serves as both
    // view and sun direction as it does there.
    const AtmosphereSample s = IntegrateAtmosphere({0.0f, 6362000.0f, 0.0f}, d, d);
    const TVec3<float> light = ComputeSunLight(2.0f, d);
    for (u32 c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(light[c], 2.0f * (fade * s.scattered[c] + s.transmittance[c]));
    const Vec expected = ReferenceSunLight(2.0, {d.x, d.y, d.z});
    for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(light[c], expected[c], 2e-3 * expected[c]);
}

TEST(SkyModel, ARayOutsideTheAtmosphereSeesNothing) {
    // The start is 580 km above the 6420 km top and looks up, so the sphere lies behind: both
    // distances come out negative, the nearer being -580000. Nothing is scattered and nothing is
    // absorbed.
    const AtmosphereSample s =
        IntegrateAtmosphere({0.0f, 7000000.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, Normalize(TVec3<float>(0, 1, 1)));
    for (u32 c = 0; c < 3; ++c) {
        EXPECT_EQ(s.scattered[c], 0.0f);
        EXPECT_EQ(s.transmittance[c], 1.0f);
    }
}

class SkyRendererTest : public test::SkyFixture {
protected:
    TVec3<float> Update(const AtmosphereParams& p) { return m_sky->UpdateCache(*m_device->GetImmediateContext(), p); }
};

TEST_F(SkyRendererTest, IdenticalParametersDrawAndLogOnce) {
    // An ASSERT inside a helper leaves only the helper; this wrapper ends the test as well, before
    // m_sky is used.
    ASSERT_NO_FATAL_FAILURE(MakeSky());
    ClearJournals();
    // A baseline for both updates: the difference is 17 after the first and must still be 17 after
    // the second.
    const u32 presents = Presents();
    test::LogCapture log;
    const TVec3<float> first = Update(kDefaultAtmosphere);

    // The sky cache, then 16 fog slices, each followed by a present.
    std::vector<std::string> expected = {"skycache-quad"};
    expected.insert(expected.end(), 16, "fogcache-quad");
    EXPECT_EQ(Drawn(), expected);
    EXPECT_EQ(Presents() - presents, 17u);
    // The interval journal may also hold presents from before this update, so only its last 17
    // entries are judged.
    const auto intervals = d3d11shim::PresentIntervals(D11().m_swapChain);
    ASSERT_GE(intervals.size(), 17u);
    for (size_t i = intervals.size() - 17; i < intervals.size(); ++i) EXPECT_EQ(intervals[i], 0u) << "no vsync";
    EXPECT_EQ(log.Count("UpdateCache"), 1);
    EXPECT_TRUE(log.Has("Sky : 15"));
    // The mip chain is built once for the whole update, not after each of the 17 draws.
    EXPECT_EQ(JournalCount("GenerateMips"), 1);

    // Each slice went to its own alias at its own distance; the pass stays
    // on the last one.
    const auto draws = d3d11shim::DrawJournal();
    ASSERT_EQ(draws.size(), 17u);
    EXPECT_EQ(test::SkyFixture::ConstantAt(draws[0], 2, 16), 2000.0f);
    EXPECT_EQ(test::SkyFixture::ConstantAt(draws[0], 2, 20), 0.0f);
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(test::SkyFixture::ConstantAt(draws[1 + i], 2, 16), 0.0f);
        // Distances run from 125 for slice 0 to 2000 for slice 15. Multiples of 125 are exact in a
        // float, so plain equality holds.
        EXPECT_EQ(test::SkyFixture::ConstantAt(draws[1 + i], 2, 20), float(i + 1) * 125.0f);
        EXPECT_EQ(draws[1 + i].renderTargets[0], D11().m_textures[m_sky->FogSlice(i).Value()].rtv) << i;
    }
    EXPECT_EQ(m_sky->GetPass(SkyRenderer::CacheFog)->targets[0], m_sky->FogSlice(15));

    // Cleared again so that anything found in the journal below comes from the second update.
    ClearJournals();
    test::LogCapture again;
    const TVec3<float> second = Update(kDefaultAtmosphere);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(Presents() - presents, 17u);
    EXPECT_TRUE(again.Lines().empty());
    // Compared byte for byte: an update that draws nothing must still return the light of the
    // first one.
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
}

TEST_F(SkyRendererTest, AnyParameterRedrawsButOnlyTheSunDirectionAndIntensityMoveTheLight) {
    ASSERT_NO_FATAL_FAILURE(MakeSky());
    const TVec3<float> base = Update(kDefaultAtmosphere);
    struct Case {
        const char* what;
        void (*change)(AtmosphereParams&);
        bool lightChanges;
    };
    // ComputeSunLight takes just an intensity and a direction, so the other parameters alter the
    // cached textures while the returned light stays identical, even when the radii change.
    const Case cases[] = {
        {"sunHack", [](AtmosphereParams& p) { p.sunHack = 1.5f; }, false},
        {"wet", [](AtmosphereParams& p) { p.wet = 1.0f; }, false},
        {"rayleigh", [](AtmosphereParams& p) { p.rayleigh[1] = 20.0f; }, false},
        {"mie", [](AtmosphereParams& p) { p.mie[0] = 40.0f; }, false},
        {"thickness", [](AtmosphereParams& p) { p.mieThickness = 900.0f; }, false},
        {"radii", [](AtmosphereParams& p) { p.atmosphereRadius = 6500000.0f; }, false},
        {"intensity", [](AtmosphereParams& p) { p.sunIntensity = 25.0f; }, true},
        {"direction", [](AtmosphereParams& p) { p.sunDirection[1] = 0.5f; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case, so each differs from the defaults in one field alone.
        AtmosphereParams p = kDefaultAtmosphere;
        c.change(p);
        ClearJournals();
        test::LogCapture log;
        const TVec3<float> light = Update(p);
        EXPECT_EQ(Drawn().size(), 17u);
        EXPECT_EQ(log.Count("UpdateCache"), 1);
        EXPECT_EQ(std::memcmp(&light, &base, sizeof light) != 0, c.lightChanges);
        // Back to the defaults: drawn again, the light as at first.
        const TVec3<float> back = Update(kDefaultAtmosphere);
        // Going back to the defaults also prepares the next case, whose update then differs from
        // the cached parameters by its own change only.
        EXPECT_EQ(std::memcmp(&back, &base, sizeof back), 0);
    }
    // The shaders get the parameters themselves, scaled to per metre.
    AtmosphereParams p = kDefaultAtmosphere;
    p.rayleigh[1] = 20.0f;
    p.wet = 1.0f;
    ClearJournals();
    Update(p);
    const auto draws = d3d11shim::DrawJournal();
    ASSERT_FALSE(draws.empty());
    // The intensity goes out multiplied by 2 pi, 50 becoming about 314.16, and a Rayleigh value of
    // 20 becomes 20e-6; the wet value is passed unscaled.
    EXPECT_FLOAT_EQ(test::SkyFixture::ConstantAt(draws[0], 2, 12), 50.0f * 6.2831855f);
    EXPECT_FLOAT_EQ(test::SkyFixture::ConstantAt(draws[0], 2, 36), 20.0e-6f);
    EXPECT_EQ(test::SkyFixture::ConstantAt(draws[0], 2, 64), 1.0f);
}

TEST_F(SkyRendererTest, FogPicksItsItemAndDepthEntryBySamplesAndStencil) {
    ASSERT_NO_FATAL_FAILURE(MakeSky());
    // The cache is filled first, so its 17 draws are cleared from the journal before a fog draw is
    // counted.
    Update(kDefaultAtmosphere);
    const TextureId msaaDepth =
        Texture("msaa depth", gx::TextureFlags::GpuRead | gx::TextureFlags::Msaa4x, gx::TextureFormat::D24S8);
    const TextureId stencil = Texture("stencil", 0, gx::TextureFormat::D24S8);
    struct Case {
        bool msaa, masked;
        const char* item;
    };
    // All four pairings of sample count and stencil. The cases alternate between the two depth
    // textures, so a list entry left over from the previous case would be caught below.
    const Case cases[] = {{false, false, "fog-quad"},
                          {true, false, "fog-quad-msaa"},
                          {false, true, "stencil-quad"},
                          {true, true, "stencil-quad-msaa"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const TextureId depth = c.msaa ? msaaDepth : m_depth;
        ClearJournals();
        m_sky->RenderFog(*m_device->GetImmediateContext(), m_colour, depth, c.masked ? stencil : TextureId());
        EXPECT_EQ(Drawn(), std::vector<std::string>{c.item});
        // The list has one place for a single-sampled depth and one for a multisampled one.
        // Exactly one is filled and the other must be reset to the null id.
        const std::vector<ResourceId> entries = ListItems(m_sky->SkyDepthList());
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0], c.msaa ? ResourceId() : ResourceId(depth));
        EXPECT_EQ(entries[1], c.msaa ? ResourceId(depth) : ResourceId());
        const auto draws = d3d11shim::DrawJournal();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].renderTargets[0], D11().m_textures[m_colour.Value()].rtv);
        // Only the stencil variants test against a depth-stencil target,
        // passing where the stencil is 1.
        EXPECT_EQ(draws[0].depthStencil, c.masked ? D11().m_textures[stencil.Value()].dsv : nullptr);
        EXPECT_EQ(draws[0].stencilRef, c.masked ? 1u : 0u);
        D3D11_DEPTH_STENCIL_DESC ds{};
        static_cast<const ID3D11DepthStencilState*>(draws[0].depthStencilState)->GetDesc(&ds);
        EXPECT_EQ(ds.StencilEnable, c.masked ? 1 : 0);
        if (c.masked) {
            EXPECT_EQ(ds.DepthEnable, 0);
            // A write mask of 0 together with KEEP leaves the stencil as it was. Both faces are
            // checked for the comparison, since the quad's winding decides which one applies.
            EXPECT_EQ(ds.StencilWriteMask, 0);
            EXPECT_EQ(ds.FrontFace.StencilFunc, D3D11_COMPARISON_EQUAL);
            EXPECT_EQ(ds.BackFace.StencilFunc, D3D11_COMPARISON_EQUAL);
            EXPECT_EQ(ds.FrontFace.StencilPassOp, D3D11_STENCIL_OP_KEEP);
        }
        // Scene colour x transmittance + in-scattered light; alpha kept.
        D3D11_BLEND_DESC blend{};
        static_cast<const ID3D11BlendState*>(draws[0].blendState)->GetDesc(&blend);
        const auto& t = blend.RenderTarget[0];
        // The shader's alpha carries the transmittance: scene 0.8, transmittance 0.5 and
        // in-scattered 0.1 give 0.1 + 0.8 x 0.5 = 0.5. The alpha factors, 0 and 1, keep the
        // target's own alpha although its channel is writable.
        EXPECT_EQ(t.BlendEnable, 1);
        EXPECT_EQ(t.SrcBlend, D3D11_BLEND_ONE);
        EXPECT_EQ(t.DestBlend, D3D11_BLEND_SRC_ALPHA);
        EXPECT_EQ(t.SrcBlendAlpha, D3D11_BLEND_ZERO);
        EXPECT_EQ(t.DestBlendAlpha, D3D11_BLEND_ONE);
        EXPECT_EQ(t.RenderTargetWriteMask, D3D11_COLOR_WRITE_ENABLE_ALL);
    }
}

TEST_F(SkyRendererTest, DrawsFollowTheWetFlagBetweenUpdates) {
    ASSERT_NO_FATAL_FAILURE(MakeSky());
    Update(kDefaultAtmosphere);
    gx::GpuContext& context = *m_device->GetImmediateContext();
    ClearJournals();
    // The flag is a global read at draw time. It is set for the first draw and put back before the
    // second, with no update in between, so a difference between the draws can only come from the
    // flag.
    g_vehicleWetFlag = 1;
    m_sky->RenderBackground(context, m_colour, m_depth);
    g_vehicleWetFlag = 0;
    // Without a depth texture the background uses a different item and binds no depth-stencil
    // target.
    m_sky->RenderBackground(context, m_colour, TextureId());
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"bg-quad", "bgn-quad"}));
    const auto draws = d3d11shim::DrawJournal();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(test::SkyFixture::ConstantAt(draws[0], 2, 64), 1.0f);
    EXPECT_EQ(test::SkyFixture::ConstantAt(draws[1], 2, 64), 0.0f);
    // The rest stays what the last update wrote: slice 15.
    EXPECT_EQ(test::SkyFixture::ConstantAt(draws[1], 2, 20), 2000.0f);
    EXPECT_EQ(draws[0].depthStencil, D11().m_textures[m_depth.Value()].dsv);
    EXPECT_EQ(draws[1].depthStencil, nullptr);
    // Only where the scene left the far plane, and without writing depth.
    D3D11_DEPTH_STENCIL_DESC ds{};
    static_cast<const ID3D11DepthStencilState*>(draws[0].depthStencilState)->GetDesc(&ds);
    EXPECT_EQ(ds.DepthEnable, 1);
    EXPECT_EQ(ds.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ZERO);
    // With this comparison a quad at depth 0 passes where the target still holds 0 and fails
    // against a scene depth such as 0.3.
    EXPECT_EQ(ds.DepthFunc, D3D11_COMPARISON_GREATER_EQUAL);
    D3D11_RASTERIZER_DESC raster{};
    static_cast<const ID3D11RasterizerState*>(draws[0].rasterizerState)->GetDesc(&raster);
    // Without culling the winding of the quad does not matter.
    EXPECT_EQ(raster.CullMode, D3D11_CULL_NONE);
}

TEST_F(SkyRendererTest, WithoutItsTechniqueTheSkyIsSkippedAndReportedOnce) {
    ASSERT_NO_FATAL_FAILURE(MakeSky(false));
    ClearJournals();
    const u32 presents = Presents();
    test::LogCapture log;
    gx::GpuContext& context = *m_device->GetImmediateContext();
    const TVec3<float> light = Update(kDefaultAtmosphere);
    m_sky->RenderBackground(context, m_colour, TextureId());
    m_sky->RenderFog(context, m_colour, m_depth, TextureId());
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(Presents(), presents);
    // One capture spans the update, the background and the fog, so a report from each call would
    // count three.
    EXPECT_EQ(log.Count("atmos_scattering"), 1);
    // The sun light needs no shader.
    const TVec3<float> expected = ComputeSunLight(50.0f, DefaultSun());
    // Equal to the last bit, because the update must return what the CPU model gives for the
    // default sun and its intensity of 50.
    EXPECT_EQ(std::memcmp(&light, &expected, sizeof light), 0);
}

TEST_F(SkyRendererTest, EveryDeviceObjectGoesWithThePipelineScope) {
    ASSERT_NO_FATAL_FAILURE(AcquirePipeline(true));
    // Counted after the pipeline is acquired, so the ids that creates are part of the baseline and
    // only the renderer's own are measured.
    const u32 before = m_device->NumLiveIds();
    {
        Scope pipeline(GetScope(), "pipeline");
        // The inner scope owns the renderer, so the pointer is valid only up to the closing brace,
        // where the scope destroys it and its ids must go too.
        SkyRenderer* sky = pipeline.New<SkyRenderer>(pipeline, *m_device, Pack(), m_camera, m_depth);
        // The 18 textures are the sky cache, the fog cache and its 16 slice aliases.
        EXPECT_EQ(m_device->NumLiveIds(), before + 18 + 1 + 2) << "textures, constants, lists";
        const gx::TextureInfo slice = m_device->GetTextureInfo(sky->FogSlice(3));
        // The name is the literal text, the same whatever the index: slice 3 is not called
        // FogCache[3].
        EXPECT_STREQ(slice.name, "FogCache[i]");
        EXPECT_EQ(slice.width, 256u);
        // Eleven levels make a full chain down to one texel for a largest side of 1024.
        EXPECT_EQ(m_device->GetTextureInfo(sky->SkyCache()).mipCount, 11u);
        EXPECT_EQ(m_device->GetTextureInfo(sky->FogCache()).depth, 16u);
        EXPECT_EQ(ListItems(sky->FogCacheList()),
                  (std::vector<ResourceId>{sky->SkyCache(), sky->FogCache(), ResourceId()}));
        // Both depth places stay empty until a fog draw fills one of them.
        EXPECT_EQ(ListItems(sky->SkyDepthList()), (std::vector<ResourceId>{ResourceId(), ResourceId()}));
    }
    EXPECT_EQ(m_device->NumLiveIds(), before);
}

}  // namespace
}  // namespace tavik
