// The environment probes on the stand-in: one probe below feature level
// 10.1, two above; the sky drawn into six faces and prefiltered into every
// mip, face and probe; presents between the passes; no heap use of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/render/sky_fixture.h"
#include "render/env_probes.h"
#include "tavik/core/heap.h"

namespace tavik {
namespace {

TVec4<float> Project(const Mat4& m, const TVec4<float>& v) { return TransformVec4(m, v); }

TEST(ProbeCamera, EachFaceLooksDownItsAxisWithReversedDepth) {
    const Mat4 p = PerspectiveReversedLH(3.14159265f * 0.5f, 1.0f, 1.0f, 10000.0f);
    const TVec4<float> nearPoint = Project(p, {0, 0, 1, 1});
    const TVec4<float> farPoint = Project(p, {0, 0, 10000, 1});
    EXPECT_NEAR(nearPoint.z / nearPoint.w, 1.0f, 1e-6f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 0.0f, 1e-6f);
    // Edge of the 90-degree view: x = z lands on the clip edge.
    const TVec4<float> edge = Project(p, {5, 0, 5, 1});
    EXPECT_NEAR(edge.x / edge.w, 1.0f, 1e-6f);

    const TVec3<float> forward[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (u32 f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        // The centre of the face, taken back through inverse(V P), lies
        // along the face's axis.
        const Mat4 inverse = InverseMat4(MulMat4(p, LookAtRH(f)));
        const TVec4<float> w = Project(inverse, {0, 0, 0.5f, 1});
        const TVec3<float> dir = Normalize(TVec3<float>(w.x / w.w, w.y / w.w, w.z / w.w));
        EXPECT_NEAR(Dot(dir, forward[f]), 1.0f, 1e-5f);
        // A rotation: no scale, no translation.
        const Mat4 v = LookAtRH(f);
        for (u32 r = 0; r < 3; ++r) EXPECT_NEAR(Length(Vec3FromVec4(v.rows[r])), 1.0f, 1e-6f);
        EXPECT_EQ(v.rows[3].w, 1.0f);
    }
    test::ExpectAssertions expect;
    LookAtRH(6);
    EXPECT_TRUE(expect.Saw("false"));
}

// Device feature level 10.0 (one probe) or 11.1 (two probes).
class EnvProbesTest : public test::SkyFixture, public ::testing::WithParamInterface<u32> {
protected:
    gx::GpuDeviceConfig Config() const override {
        gx::GpuDeviceConfig c;
        c.maxFeatureLevel = GetParam();
        return c;
    }
    void TearDown() override {
        if (m_probes) m_probes->Release(*m_device);
        m_probes = nullptr;
        SkyFixture::TearDown();
    }
    u32 Probes() const { return GetParam() >= 0x41 ? 2 : 1; }
    void MakeProbes() {
        m_probes = GetScope().New<EnvProbes>();
        m_probes->Create(*m_device);
    }
    void Prepare() {
        ASSERT_NO_FATAL_FAILURE(MakeSky());
        MakeProbes();
        m_fullscreen = gx::CreateNullVerticesStateGroup(&GetScope(), *m_device);
        ASSERT_NE(m_fullscreen, nullptr);
        const s32 index = Info().GraphicsTechniqueIndex("bloom");
        ASSERT_GE(index, 0);
        m_cubeMip = Info().GraphicsTechniqueState(u32(index));
    }
    TVec3<float> RenderSky() {
        return m_probes->RenderSky(*m_device, *m_device->GetImmediateContext(), *m_sky, *m_fullscreen, m_cubeMip,
                                   m_camera);
    }
    void* Rtv(TextureId id) { return D11().m_textures[id.Value()].rtv; }

    EnvProbes* m_probes = nullptr;
    const gx::StateGroupRanges* m_fullscreen = nullptr;
    const gx::StateGroup* m_cubeMip = nullptr;
};

TEST_P(EnvProbesTest, CreateMakesBothCubesAndAViewPerMipFaceAndProbe) {
    const u32 before = m_device->NumLiveIds();
    MakeProbes();
    const u32 probes = Probes();
    EXPECT_EQ(u32(EnvProbes::s_maxProbes), probes);
    const gx::TextureInfo cube = m_device->GetTextureInfo(m_probes->cube);
    const gx::TextureInfo cube0 = m_device->GetTextureInfo(m_probes->cube0);
    for (const gx::TextureInfo& t : {cube, cube0}) {
        EXPECT_NE(t.flags & gx::TextureFlags::Cube, 0u);
        EXPECT_EQ((t.flags & gx::TextureFlags::Array) != 0, probes == 2);
        EXPECT_EQ(t.depth, probes);
        EXPECT_EQ(t.width, 1024u);
        EXPECT_EQ(t.format, u32(gx::TextureFormat::RGBA16F));
    }
    EXPECT_EQ(cube.mipCount, 11u);
    EXPECT_EQ(cube0.mipCount, 1u);
    EXPECT_STREQ(cube.name, "cube");

    // Views fill exactly the first 66 per probe entries, each its own mip size.
    for (u32 i = 0; i < EnvProbes::kRenderTargets; ++i)
        EXPECT_EQ(m_probes->renderTargets[i].Get().IsValid(), i < 66 * probes) << i;
    for (u32 m = 0; m < 11; ++m)
        for (u32 f = 0; f < 6; ++f)
            for (u32 p = 0; p < probes; ++p) {
                const gx::TextureInfo view =
                    m_device->GetTextureInfo(m_probes->renderTargets[(f * 11 + m) * probes + p]);
                EXPECT_EQ(view.width, 1024u >> m);
                EXPECT_STREQ(view.name, "cubeFace");
            }
    for (const OwnId<TextureId>& face : m_probes->cube0Faces) EXPECT_EQ(m_device->GetTextureInfo(face).width, 1024u);
    EXPECT_EQ(m_device->NumLiveIds(), before + 2 + 6 + 66 * probes);
    m_probes->Release(*m_device);
    EXPECT_EQ(m_device->NumLiveIds(), before);
}

TEST_P(EnvProbesTest, RenderSkyDrawsTheFacesThenFiltersEveryMipFaceAndProbe) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const u32 probes = Probes();
    g_atmosphere.sunHack = 2.0f;
    g_vehicleWetFlag = 1;
    ClearJournals();
    const u32 presents = Presents();
    test::LogCapture log;
    const TVec3<float> sun = RenderSky();

    // The wet flag reached the settings and the caches were drawn for them.
    EXPECT_EQ(g_atmosphere.wet, 1.0f);
    EXPECT_EQ(log.Count("UpdateCache"), 1);
    EXPECT_EQ(Presents() - presents, 17 + 2 + 12 * probes);
    const TVec3<float> again = m_sky->UpdateCache(*m_device->GetImmediateContext(), g_atmosphere);
    EXPECT_EQ(std::memcmp(&sun, &again, sizeof sun), 0) << "the sky's own light is handed back";

    const auto draws = d3d11shim::DrawJournal();
    ASSERT_EQ(draws.size(), 17 + 6 + 66 * probes);
    for (u32 f = 0; f < 6; ++f) {
        const d3d11shim::DrawRecord& face = draws[17 + f];
        EXPECT_EQ(face.markers.back(), "bgn-quad");
        EXPECT_EQ(face.renderTargets[0], Rtv(m_probes->cube0Faces[f]));
        EXPECT_EQ(test::SkyFixture::ConstantAt(face, 0, 400), 1.0f);
        EXPECT_EQ(test::SkyFixture::ConstantAt(face, 0, 408), -9999.0f);
        EXPECT_FLOAT_EQ(test::SkyFixture::ConstantAt(face, 0, 448), sun.x * 2.0f);
        EXPECT_EQ(test::SkyFixture::ConstantAt(face, 0, 460), 1.0f);
    }
    // Mip by mip, face by face, probe by probe, each into its own view with
    // its roughness and probe index.
    u32 k = 17 + 6;
    for (u32 m = 0; m < 11; ++m)
        for (u32 f = 0; f < 6; ++f)
            for (u32 p = 0; p < probes; ++p, ++k) {
                SCOPED_TRACE(testing::Message() << "mip " << m << " face " << f << " probe " << p);
                const d3d11shim::DrawRecord& d = draws[k];
                EXPECT_EQ(d.markers.back(), "mipQuad");
                EXPECT_EQ(d.renderTargets[0], Rtv(m_probes->renderTargets[EnvProbes::TargetIndex(m, f, p)]));
                const float x = (m + 0.5f) / 11.0f;
                EXPECT_FLOAT_EQ(test::SkyFixture::ConstantAt(d, 1, 64), x * x);
                EXPECT_EQ(test::SkyFixture::ConstantAt(d, 1, 68), float(p));
            }
    EXPECT_FLOAT_EQ(test::SkyFixture::ConstantAt(draws[23], 1, 64), (0.5f / 11) * (0.5f / 11));
    EXPECT_FLOAT_EQ(test::SkyFixture::ConstantAt(draws.back(), 1, 64), (10.5f / 11) * (10.5f / 11));

    // Unchanged settings: the faces are drawn again, the caches are not.
    ClearJournals();
    const u32 second = Presents();
    test::LogCapture quiet;
    const TVec3<float> same = RenderSky();
    EXPECT_EQ(std::memcmp(&sun, &same, sizeof sun), 0);
    EXPECT_EQ(quiet.Count("UpdateCache"), 0);
    EXPECT_EQ(Drawn().size(), 6 + 66 * probes);
    EXPECT_EQ(Presents() - second, 2 + 12 * probes);
}

// Counts the engine's own heap blocks (any tag but "Native C++", which
// operator new gives the stand-in's journals) while it lives.
class EngineBlocks {
public:
    EngineBlocks() {
        s_blocks = 0;
        s_engine = 0;
        s_previous = internal::SetRawHeapHooks({&Alloc, &Free});
    }
    ~EngineBlocks() { Stop(); }
    // Ends the count: the blocks still held are counted too.
    int Stop() {
        if (m_counting) {
            internal::SetRawHeapHooks(s_previous);
            for (u32 i = 0; i < s_blocks; ++i) Classify(s_raw[i].p, s_raw[i].size);
            m_counting = false;
        }
        return s_engine;
    }

private:
    struct Block {
        u8* p;
        u64 size;
    };
    static void* Alloc(u64 size) {
        void* p = s_previous.alloc(size);
        if (s_blocks < kMax) s_raw[s_blocks++] = {static_cast<u8*>(p), size};
        return p;
    }
    static void Free(void* p) {
        for (u32 i = 0; i < s_blocks; ++i)
            if (s_raw[i].p == p) {
                Classify(s_raw[i].p, s_raw[i].size);
                s_raw[i] = s_raw[--s_blocks];
                break;
            }
        s_previous.free(p);
    }
    // The header lies inside the block's alignment slack, just before the
    // user pointer it records the distance to.
    static void Classify(const u8* raw, u64 size) {
        for (u64 at = 0; at + sizeof(AllocationHeader) <= size && at <= 256; ++at) {
            AllocationHeader h;
            std::memcpy(&h, raw + at, sizeof h);
            const bool marked = h.signature == kHeapSignatureLive || h.signature == kHeapSignatureDead;
            if (marked && h.offset == at + sizeof h) {
                if (h.tag != NativeCppTag().id) ++s_engine;
                return;
            }
        }
    }
    static constexpr u32 kMax = 1 << 16;
    static inline Block s_raw[kMax];
    static inline u32 s_blocks = 0;
    static inline int s_engine = 0;
    static inline internal::RawHeapHooks s_previous{};
    bool m_counting = true;
};

TEST_P(EnvProbesTest, RenderSkyTakesNoHeapBlocksBeyondItsConstantBuffer) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    RenderSky();
    // What the one device object of a call costs on its own.
    EngineBlocks alone;
    const ConstantBufferId params = m_device->CreateConstantBuffer(
        {"params"}, nullptr, 80, gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);
    m_device->ReleaseConstantBuffer(params);
    const int deviceObjects = alone.Stop();
    EXPECT_GT(deviceObjects, 0) << "the count sees the device's blocks";
    EngineBlocks call;
    RenderSky();
    EXPECT_EQ(call.Stop(), deviceObjects);
}

INSTANTIATE_TEST_SUITE_P(FeatureLevels, EnvProbesTest, ::testing::Values(0x40u, 0x52u),
                         [](const ::testing::TestParamInfo<u32>& info) {
                             return info.param >= 0x41 ? std::string("TwoProbes") : std::string("OneProbe");
                         });

}  // namespace
}  // namespace tavik
