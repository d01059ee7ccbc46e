// State-object caches: ids of blend, depth-stencil, raster and sampler
// descriptions, shared native objects, full tables, failed creations and
// threads asking at once.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/gx/gpu_states.h"
#include "thread/support.h"

namespace tavik {
namespace {

using gx::StateDb::GetStateId;

// Asks a device for state ids by description and checks the ids, the native D3D11 objects behind
// them and the shim's record of calls and live objects. SetUp makes a fresh device and then clears
// the journal, so calls made while the device was created are not counted. The two Native helpers
// go from an id back to the description that the D3D11 object reports, which is how the
// conversions are checked. Id 0 means no state.
class GpuStatesTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        d3d11shim::ClearJournal();
    }
    // Returns what D3D11 holds for a blend id. An id without a state fails the expectation and
    // gives back the zeroed description, so the calling test runs on without touching a null
    // pointer.
    D3D11_BLEND_DESC NativeBlendDesc(u32 id) {
        D3D11_BLEND_DESC d{};
        const gx::NativeBlend* b = D11().GetBlend(id);
        EXPECT_TRUE(b && b->state);
        if (b && b->state) b->state->GetDesc(&d);
        return d;
    }
    D3D11_SAMPLER_DESC NativeSamplerDesc(u16 id) {
        D3D11_SAMPLER_DESC d{};
        ID3D11SamplerState* s = D11().GetSampler(id);
        EXPECT_NE(s, nullptr);
        if (s) s->GetDesc(&d);
        return d;
    }
};

// One factor fills all four channels. In the tests the pair 11, 12 reads the blend factor and the
// pair 4, 5 does not, so the same argument tells descriptions apart in one case and is ignored in
// the other.
gx::BlendDesc Blending(u32 src, u32 dest, float factor) {
    gx::BlendDesc d;
    d.blendEnable = true;
    d.src = src;
    d.dest = dest;
    d.blendFactor[0] = d.blendFactor[1] = d.blendFactor[2] = d.blendFactor[3] = factor;
    return d;
}

TEST_F(GpuStatesTest, BlendFactorsMakeIdsButShareTheNativeObject) {
    // Taken before the first request, so state objects that are already alive do not matter; the
    // two ids that follow may add just one.
    const long states = d3d11shim::LiveObjects(d3d11shim::ObjectType::State);
    const u32 half = GetStateId(*m_device, Blending(11, 12, 0.5f));
    const u32 quarter = GetStateId(*m_device, Blending(11, 12, 0.25f));
    EXPECT_NE(half, 0u);
    EXPECT_NE(quarter, 0u);
    EXPECT_NE(half, quarter);
    // D3D11 takes the blend factor as an argument of OMSetBlendState and not in D3D11_BLEND_DESC.
    // Two ids can therefore share one native object while each entry keeps its own factor beside
    // the pointer.
    EXPECT_EQ(D11().GetBlend(half)->state, D11().GetBlend(quarter)->state);
    EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::State), states + 1);
    EXPECT_EQ(D11().GetBlend(half)->blendFactor[0], 0.5f);
    EXPECT_EQ(GetStateId(*m_device, Blending(11, 12, 0.5f)), half) << "the same description again";
    // A factor that no blend reads is not part of the state.
    EXPECT_EQ(GetStateId(*m_device, Blending(4, 5, 0.5f)), GetStateId(*m_device, Blending(4, 5, 0.25f)));
    // Colour factors turn into their alpha forms for alpha.
    const D3D11_BLEND_DESC native = NativeBlendDesc(GetStateId(*m_device, Blending(2, 3, 0)));
    EXPECT_EQ(native.RenderTarget[0].SrcBlendAlpha, D3D11_BLEND_SRC_ALPHA);
    EXPECT_EQ(native.RenderTarget[0].DestBlendAlpha, D3D11_BLEND_INV_SRC_ALPHA);
}

TEST_F(GpuStatesTest, EveryDescriptionThatBlendsNothingSharesOneId) {
    gx::BlendDesc plain;
    const u32 id = GetStateId(*m_device, plain);
    ASSERT_NE(id, 0u);
    // Each variant changes something that has no effect while blending is off, so all three have
    // to fold into the id of the plain description.
    gx::BlendDesc variants[3];
    variants[0].src = 7;
    variants[0].op = 3;
    variants[1].blendFactor[2] = 9.0f;
    variants[2].sampleMask = 0xFFFFFFFFu;  // the same as 0
    for (const gx::BlendDesc& v : variants) EXPECT_EQ(GetStateId(*m_device, v), id);
    // Write masks and sample masks still apply when blending is off. These two descriptions must
    // keep ids of their own, or a draw would write channels or samples it was told to leave alone.
    gx::BlendDesc masked;
    masked.writeA = false;
    EXPECT_NE(GetStateId(*m_device, masked), id);
    gx::BlendDesc otherSamples;
    otherSamples.sampleMask = 1;
    EXPECT_NE(GetStateId(*m_device, otherSamples), id);
}

TEST_F(GpuStatesTest, MultiTargetBlendingIsIndependentOnlyWhenTargetsDiffer) {
    gx::MultiBlendDesc d;
    d.numTargets = 2;
    // Every config gets the same blending, including those past numTargets. The unused ones must
    // not reach the native description, which the loop over targets 2 to 7 checks further down.
    for (auto& c : d.configs) c = {true, false, 4, 5, 0, 1, 0, 0};
    D3D11_BLEND_DESC same = NativeBlendDesc(GetStateId(*m_device, d));
    EXPECT_FALSE(same.IndependentBlendEnable);
    EXPECT_TRUE(same.RenderTarget[0].BlendEnable);
    EXPECT_FALSE(same.RenderTarget[1].BlendEnable) << "only entry 0 is filled";

    // Takes the alpha channel away from target 1. Red, green, blue and alpha weigh 1, 2, 4 and 8,
    // so its mask becomes 7 instead of 15, and this one difference turns independent blending on.
    d.write[1][3] = false;
    D3D11_BLEND_DESC differ = NativeBlendDesc(GetStateId(*m_device, d));
    EXPECT_TRUE(differ.IndependentBlendEnable);
    EXPECT_TRUE(differ.RenderTarget[1].BlendEnable);
    EXPECT_EQ(differ.RenderTarget[1].RenderTargetWriteMask, 7);
    for (int i = 2; i < 8; ++i) {
        EXPECT_FALSE(differ.RenderTarget[i].BlendEnable);
        EXPECT_EQ(differ.RenderTarget[i].SrcBlend, D3D11_BLEND_ONE);
        EXPECT_EQ(differ.RenderTarget[i].RenderTargetWriteMask, 0);
    }
    // Source colour without separate alpha: source alpha for alpha.
    d.configs[0].src = 2;
    EXPECT_EQ(NativeBlendDesc(GetStateId(*m_device, d)).RenderTarget[0].SrcBlendAlpha, D3D11_BLEND_SRC_ALPHA);
}

TEST_F(GpuStatesTest, ABlendIdTellsWhetherAnyTargetBlends) {
    using gx::StateDb::BlendsAnyTarget;
    EXPECT_FALSE(BlendsAnyTarget(*m_device, 0));
    EXPECT_FALSE(BlendsAnyTarget(*m_device, GetStateId(*m_device, gx::BlendDesc())));
    EXPECT_TRUE(BlendsAnyTarget(*m_device, GetStateId(*m_device, Blending(4, 5, 0))));
    // Only the second of two targets blends.
    gx::MultiBlendDesc second;
    second.numTargets = 2;
    second.configs[1] = {true, false, 1, 1, 0, 1, 0, 0};
    EXPECT_TRUE(BlendsAnyTarget(*m_device, GetStateId(*m_device, second)));
    test::ExpectAssertions expect;
    EXPECT_FALSE(BlendsAnyTarget(*m_device, 127)) << "an id never given";
    EXPECT_TRUE(expect.Saw("item.atomicReady != 0"));
}

// Ids stay within the 7 bits state groups hold them in: the 128th
// description is refused instead of wrapping to 0 later.
TEST_F(GpuStatesTest, AFullDepthStencilTableGivesIdZero) {
    gx::GxD3D11_DEPTH_STENCIL_DESC key;
    // memset clears the padding as well as the fields, so no stray stack bytes get into the key.
    std::memset(&key, 0, sizeof(key));
    key.desc.DepthEnable = 1;
    key.desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    key.desc.DepthFunc = D3D11_COMPARISON_LESS;
    key.desc.FrontFace = key.desc.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                              D3D11_COMPARISON_ALWAYS};
    key.depthBoundsMax = 1.0f;
    std::vector<u32> ids;
    // The device's default state group holds id 1.
    for (u32 ref = 0; ref < 126; ++ref) {
        // Only the stencil reference changes, which makes a new description each round. References
        // 0 to 125 get ids 2 to 127; with id 1 already taken, all 127 nonzero values of 7 bits are
        // then in use.
        key.stencilRef = ref;
        ids.push_back(D11().GetDepthStencilId(key));
        ASSERT_EQ(ids.back(), ref + 2);
    }
    test::LogCapture log;
    {
        test::ExpectAssertions expected;
        // The loop stopped at 125, so reference 127 is a new description and needs an entry that
        // the table no longer has.
        key.stencilRef = 127;
        EXPECT_EQ(D11().GetDepthStencilId(key), 0u);
        EXPECT_TRUE(expected.Saw("index >= 0"));
    }
    EXPECT_TRUE(log.Has("ERROR : THashSetBase : Hash table filled up!!!"));
    // Reference 5 was the sixth request and got id 7. A full table must still answer for
    // descriptions it already holds.
    key.stencilRef = 5;
    EXPECT_EQ(D11().GetDepthStencilId(key), ids[5]) << "the first ones keep their ids";
}

TEST_F(GpuStatesTest, ThreadsAskingForOneNewSamplerCreateItOnce) {
    test::Watchdog watchdog;
    gx::SamplerDesc d;
    d.mipLodBias = 0.75f;
    constexpr int kThreads = 8;
    std::atomic<int> waiting{kThreads};
    std::vector<u16> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread counts itself in and spins until the counter reaches zero, so all eight
            // ask at nearly the same moment and race for one entry that does not exist yet.
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            ids[t] = gx::StateDb::GetSamplerId(*m_device, d);
        });
    for (auto& t : threads) t.join();
    EXPECT_NE(ids[0], 0);
    for (u16 id : ids) EXPECT_EQ(id, ids[0]);
    // Equal ids alone would not show a native object that was created twice, so the creation calls
    // are counted too.
    EXPECT_EQ(JournalCount("CreateSamplerState"), 1);
}

TEST_F(GpuStatesTest, AFailedCreationGivesIdZeroWithoutHangingTheNextRequest) {
    test::Watchdog watchdog;
    gx::SamplerDesc d;
    d.mipLodBias = -1.0f;
    d3d11shim::FailNext("CreateSamplerState", E_OUTOFMEMORY);
    {
        test::ExpectAssertions expected;
        EXPECT_EQ(gx::StateDb::GetSamplerId(*m_device, d), 0);
        EXPECT_TRUE(expected.Saw("((HRESULT)0L) == hr"));
    }
    // The failure was set up for one call, yet the second request also gives 0: the failed entry
    // stays in the table and creation is not tried again.
    EXPECT_EQ(gx::StateDb::GetSamplerId(*m_device, d), 0) << "answered, not waited for";
    // Id 0 is nothing, never the entry before the first.
    test::ExpectAssertions expected;
    EXPECT_EQ(D11().GetSampler(0), nullptr);
    EXPECT_EQ(D11().GetBlend(0), nullptr);
    EXPECT_TRUE(expected.Saw("id != 0"));
}

TEST_F(GpuStatesTest, SamplerDescriptionsConvertAsTheEngineDescribes) {
    gx::SamplerDesc noMips;
    noMips.mipFilter = 0;
    noMips.minLod = 3;
    noMips.maxLod = 9;
    noMips.mipLodBias = 2.0f;
    // With mipFilter 0 the sampler stays on the top mip level. The requested range of 3 to 9 and
    // the bias of 2 are dropped, and all three native values become 0.
    const D3D11_SAMPLER_DESC flat = NativeSamplerDesc(gx::StateDb::GetSamplerId(*m_device, noMips));
    EXPECT_EQ(flat.Filter, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT);
    EXPECT_EQ(flat.MinLOD, 0.0f);
    EXPECT_EQ(flat.MaxLOD, 0.0f);
    EXPECT_EQ(flat.MipLODBias, 0.0f);

    gx::SamplerDesc aniso;
    aniso.minFilter = gx::SamplerFilter::Aniso;
    aniso.maxAnisotropy = 16;
    test::LogCapture log;
    D3D11_SAMPLER_DESC native = NativeSamplerDesc(gx::StateDb::GetSamplerId(*m_device, aniso));
    EXPECT_EQ(native.Filter, D3D11_FILTER_ANISOTROPIC);
    EXPECT_EQ(native.MaxAnisotropy, 16u);
    EXPECT_EQ(native.MaxLOD, D3D11_FLOAT32_MAX);
    EXPECT_EQ(log.Count("Aniso"), 0) << "min Aniso with mag linear is fine";
    // With the option at 8, a description asking for 16 gets 8. The changed bias is needed because
    // the earlier description already has its sampler. The setter takes no device, so the option
    // goes back to 0 at once and does not reach later tests.
    gx::SetMaxAnisotropyOption(8);
    aniso.mipLodBias = 1.0f;  // a new description
    native = NativeSamplerDesc(gx::StateDb::GetSamplerId(*m_device, aniso));
    gx::SetMaxAnisotropyOption(0);
    EXPECT_EQ(native.MaxAnisotropy, 8u);

    gx::SamplerDesc magOnly;
    magOnly.minFilter = gx::SamplerFilter::Point;
    magOnly.magFilter = gx::SamplerFilter::Aniso;
    magOnly.comparison = 1;
    // Anisotropic filtering on one side alone logs a warning and is then used for both; comparison
    // picks the comparison form of the filter.
    native = NativeSamplerDesc(gx::StateDb::GetSamplerId(*m_device, magOnly));
    EXPECT_TRUE(log.Has("WARN : Todo : If min or mag are Aniso, they both must be"));
    EXPECT_EQ(native.Filter, D3D11_FILTER_COMPARISON_ANISOTROPIC);
}

TEST_F(GpuStatesTest, ARasterIdHoldsItsScissorAndMultisampleVariants) {
    const gx::RasterDesc d{gx::CullMode::None, gx::FillMode::Wireframe, 3.7f, 1.0f, 0.5f};
    const u32 id = gx::StateDb::GetRasterId(*m_device, d);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(gx::StateDb::GetRasterId(*m_device, d), id);
    const gx::NativeRaster* r = D11().GetRaster(id);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(r->states[i], nullptr);
        D3D11_RASTERIZER_DESC n{};
        r->states[i]->GetDesc(&n);
        // The variant index is two bits: bit 0 is scissor and bit 1 is multisampling. State 2, for
        // example, has multisampling on and scissor off.
        EXPECT_EQ(n.ScissorEnable, i & 1);
        EXPECT_EQ(n.MultisampleEnable, i >> 1);
        EXPECT_EQ(n.CullMode, D3D11_CULL_NONE);
        EXPECT_EQ(n.FillMode, D3D11_FILL_WIREFRAME);
        // The float bias of 3.7 loses its fraction, since D3D11 takes DepthBias as an integer.
        EXPECT_EQ(n.DepthBias, 3);
        EXPECT_TRUE(n.FrontCounterClockwise && n.DepthClipEnable);
    }
    EXPECT_EQ(gx::StateDb::GetRasterId(*m_device, {gx::CullMode::Back, gx::FillMode::Solid, 1e30f, 0, 0}) != 0, true)
        << "a bias past int's range is clamped, not undefined";
}

}  // namespace
}  // namespace tavik
