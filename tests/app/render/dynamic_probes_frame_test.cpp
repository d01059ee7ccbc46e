// The probes' frame over a track cloud built by the sector barriers from
// content-tool models: culling per camera and per probe sphere, the probe
// rotation, the disabled path, the emissive buffers, the gathering
// dispatches and the constant layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "contentpack/model_writer.h"
#include "d3d9perf/d3d9perf.h"
#include "gx/gpu_device_d11.h"
#include "gx/model_group_rig.h"
#include "render/dynamic_probes.h"
#include "render/track_sector_barriers.h"
#include "support/cloud_model.h"
#include "support/harness.h"
#include "tavik/core/hash.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/gpu_device.h"

namespace tavik::test {
namespace {

// Lays the points one unit apart along x and carries x on from cluster to cluster, so sizes {3, 2}
// from 0 give 0, 1, 2 and 3, 4. The fixture picks each cloud's start so that a point's x equals
// its id in the built scene.
content::PointCloudSource ProbeCloud(const std::string& name, u32 kind, std::vector<u32> clusterSizes, float x0) {
    content::PointCloudSource c;
    c.name = name;
    c.kind = kind;
    float x = x0;
    for (u32 n : clusterSizes) {
        content::PointClusterSource k;
        for (u32 i = 0; i < n; ++i) k.points.push_back({x++, 0.0f, 0.0f});
        c.clusters.push_back(k);
    }
    return c;
}

// A camera that sees everything, one that sees nothing, one cut at x = 5.
const TVec4<float> kAll{0.0f, 0.0f, 0.0f, -1000.0f};
// A plane is a normal and an offset, and a cluster is outside once normal * centre + offset
// reaches its radius. With a zero normal the offset alone decides: 1000 is outside for everything
// in this cloud, -1000 inside.
const TVec4<float> kNone{0.0f, 0.0f, 0.0f, 1000.0f};
// The distance is x - 5. The lit clusters at 1 and 3.5 give -4 and -1.5 and stay; the tinted one
// at 9.5 gives 4.5, above its radius of 0.5, and is cut.
const TVec4<float> kBelow5{1.0f, 0.0f, 0.0f, -5.0f};

// Writes a model with four point clouds, loads it, and lets the sector barriers turn it into the
// cloud scene that the probes work on. Culling tests need just Begin; tests that draw call
// Initialize first, then Begin, then RenderProbes or ScreenToCloud, and read the result from the
// shim's journals. Barriers and probes live in m_heap, so their GPU objects must be disposed of
// before it is unwound.
class ProbesFrame : public ModelGroupRig {
protected:
    void SetUp() override {
        ModelGroupRig::SetUp();
        // Assertions in a base method or helper return from that function alone, so each such step
        // is followed by a check. TearDown still runs after an early return and tests its pointers
        // for that reason.
        if (HasFatalFailure()) return;
        // Draws carry their markers, which name the passes.
        d3d9perf::SetStatus(1);
        // Drops markers left on this thread, which would otherwise mix with those the draws
        // record.
        d3d9perf::ClearThread();
        // Point ids: lit 0-2 and 3-4, ignored 5-6, glow 7 and 8, tinted 9-10.
        Describe("clouds.mdl", {ProbeCloud("lit", 0, {3, 2}, 0.0f), ProbeCloud("ignored", 1, {2}, 5.0f),
                                ProbeCloud("glow", 2, {1, 1}, 7.0f), ProbeCloud("tinted", 0, {2}, 9.0f)});
        if (HasFatalFailure()) return;
        const std::vector<const gx::ModelAsset*> models = Load({"clouds.mdl"});
        m_cloudModel = models[0];
        m_barriers = m_heap.Get().New<TrackSectorBarriers>(m_heap.Get(), nullptr);
        gx::MdlSubmesh mesh{};
        mesh.materialIndex = 0;
        // First the model's clouds are handed to the barriers, then InitializeScene builds the
        // joint scene; m_cloudScene is read after both.
        TrackSectorBarriers::MeshInitializer(m_heap.Get(), *m_device, models[0], nullptr, &mesh, m_barriers, 0x201,
                                             false);
        m_barriers->InitializeScene(m_heap.Get(), *m_device);
        m_cloud = m_barriers->m_cloudScene;
        ASSERT_NE(m_cloud, nullptr);
        // 3 + 2 lit, 2 ignored, 1 + 1 glow and 2 tinted points make 11.
        ASSERT_EQ(m_cloud->numPoints, 11u);
        m_probes = m_heap.Get().New<DynamicProbes>(m_heap.Get());
    }
    void TearDown() override {
        // A test that just culls has made no GPU objects for the probes, so there is nothing to
        // dispose of.
        if (m_probes && m_initialized) m_probes->DisposeGraphics(*m_device);
        if (m_barriers) m_barriers->DisposeGraphics(*m_device);
        if (m_slot >= 0) m_device->GetShaderPackPool().Release(m_slot);
        if (m_device) NextFrame(m_device);
        // Gives back the memory of the barriers and probes, so it has to come after their
        // disposal.
        m_heap.Get().Unwind();
        d3d9perf::SetStatus(0);
        d3d9perf::ClearThread();
        ModelGroupRig::TearDown();
    }
    void Describe(const std::string& name, std::vector<content::PointCloudSource> clouds) {
        const content::ModelDescription d = test::CloudModel(name, {{"paint", "standard"}}, std::move(clouds));
        std::vector<content::WrittenAsset> written;
        std::string error;
        ASSERT_TRUE(content::BuildModelDescription(d, written, error)) << error;
        AddAssets(written);
    }
    // The probes' GPU objects, the splat technique standing in with the
    // pack's full-screen one when the pack lacks "pointcloudsplat".
    void Initialize() {
        m_slot = AcquireSamplePack("pipeline.fxp");
        ASSERT_GE(m_slot, 0);
        // The slot plus one is stored as a pointer value, so slot 0 is still distinct from null.
        m_storage.m_data = reinterpret_cast<void*>(uintptr_t(m_slot + 1));
        m_probes->m_shaders = gx::ShaderPackAsset(&m_storage);
        {
            ExpectAssertions missing;  // a pack without the probe techniques
            // The block limits the tolerance to this call: assertions raised later in the test are
            // not swallowed by it.
            m_probes->Initialize(m_heap.Get(), *m_device);
        }
        m_initialized = true;
        if (!m_probes->m_splatTechnique) m_probes->m_splatTechnique = Technique("fullscreen");
    }
    const gx::StateGroup* Technique(const char* name) {
        const gx::ShaderPackInfo* pack = m_device->GetShaderPackPool().Info(m_slot);
        // A missing pack and an unknown name both end as a negative index and give nullptr.
        const s32 i = pack ? pack->GraphicsTechniqueIndex(name) : -1;
        return i >= 0 ? pack->GraphicsTechniqueState(u32(i)) : nullptr;
    }
    // Starts a frame with one camera per given plane. The cameras and planes are kept in members
    // because the views passed on hold pointers into them.
    void Begin(std::vector<TVec4<float>> planesPerCamera) {
        m_cameras.clear();
        m_planes.clear();
        for (u32 c = 0; c < planesPerCamera.size(); ++c) {
            m_cameras.push_back(gx::SceneCamera{c, 0, 1.0f, 1});
            // A frustum has six planes; repeating one plane six times makes that plane alone
            // decide what is visible.
            for (u32 p = 0; p < 6; ++p) m_planes.push_back(planesPerCamera[c]);
        }
        m_probes->BeginFrame(m_heap.Get(), *m_device, *m_cloud,
                             ArrayView<const gx::SceneCamera>(m_cameras.data(), u32(m_cameras.size())),
                             ArrayView<const TVec4<float>>(m_planes.data(), u32(m_planes.size())));
    }
    // Keeps just the id ranges, begin included and end excluded, so spans can be compared with
    // plain pairs.
    static std::vector<std::pair<u32, u32>> Ranges(ArrayView<CloudSpan> spans) {
        std::vector<std::pair<u32, u32>> out;
        for (const CloudSpan& s : spans) out.push_back({s.begin, s.end});
        return out;
    }
    gx::GpuContext& Context() { return *m_device->GetImmediateContext(); }
    void* Rtv(TextureId id) { return D11().m_textures[id.Value()].rtv; }
    // The probe slots whose texture a blur draw wrote this frame, in order.
    std::vector<u32> BlurredSlots() {
        std::vector<u32> out;
        for (const d3d11shim::DrawRecord& r : d3d11shim::DrawJournal()) {
            if (r.markers.empty() || r.markers.back() != "blur") continue;
            for (u32 s = 0; s < DynamicProbes::kCapacity; ++s)
                if (r.renderTargets[0] == Rtv(m_probes->m_colorSlices[s])) out.push_back(s);
        }
        return out;
    }
    // Handle 0 means that no probe was given. Handles start at 1, so a probe's slot is its handle
    // minus one.
    u32 Add() {
        const u32 h = m_probes->AddProbe(0);
        EXPECT_NE(h, 0u);
        return h;
    }

    HeapScope m_heap{8u << 20};
    TrackSectorBarriers* m_barriers = nullptr;
    const gx::ModelAsset* m_cloudModel = nullptr;
    PointCloudScene* m_cloud = nullptr;
    DynamicProbes* m_probes = nullptr;
    bool m_initialized = false;
    // -1 until Initialize has acquired a pack; TearDown releases slots from 0 up.
    s32 m_slot = -1;
    AssetStorage m_storage;
    std::vector<gx::SceneCamera> m_cameras;
    std::vector<TVec4<float>> m_planes;
};

TEST_F(ProbesFrame, FrustumCullingMergesTouchingLitClustersPerCamera) {
    Begin({kAll, kNone, kBelow5});
    ASSERT_EQ(m_probes->m_cameraSpans.Size(), 3u);
    // The lit clusters touch and merge; ignored and emissive clouds only count.
    using R = std::vector<std::pair<u32, u32>>;
    // Ids 0-3 and 3-5 meet at 3 and become {0, 5}. The tinted cluster starts at 9, and the unlit
    // ids 5 to 8 lie between, so it stays a span of its own.
    EXPECT_EQ(Ranges(m_probes->m_cameraSpans[0]), (R{{0, 5}, {9, 11}}));
    EXPECT_TRUE(m_probes->m_cameraSpans[1].Empty());
    // The plane at x = 5 cuts off the tinted cluster, so one span is left.
    EXPECT_EQ(Ranges(m_probes->m_cameraSpans[2]), (R{{0, 5}}));
}

TEST_F(ProbesFrame, FrustumCullingMatchesAScalarReference) {
    // Planes cutting through the cloud between the clusters' bounds.
    for (float cut = -0.75f; cut <= 12.0f; cut += 0.5f) {
        SCOPED_TRACE(cut);
        // The distance to this plane is x - cut. The cuts lie on quarters such as 0.25 and 0.75,
        // while visibility changes at 0, 3 and 9, so a cut never falls exactly on a boundary.
        const TVec4<float> plane{1.0f, 0.0f, 0.0f, -cut};
        Begin({plane});
        // Reference: a lit cluster is visible when its centre minus the cut is below its radius.
        std::vector<std::pair<u32, u32>> expected;
        // Worked out by hand from the points: 0, 1, 2 have centre 1 and radius 1; 3, 4 have centre
        // 3.5 and radius 0.5; 9, 10 have centre 9.5 and radius 0.5.
        const float lit[3][3] = {{1.0f, 1.0f, 0}, {3.5f, 0.5f, 3}, {9.5f, 0.5f, 9}};  // centre, radius, first id
        const u32 counts[3] = {3, 2, 2};
        for (u32 k = 0; k < 3; ++k) {
            // With cut = 3.25 the first gives -2.25 < 1 and the second 0.25 < 0.5, both visible;
            // the third gives 6.25 and is skipped, so {0, 5} is expected.
            if (!(lit[k][0] - cut < lit[k][1])) continue;
            const u32 first = u32(lit[k][2]);
            // A visible cluster extends the last span when its first id is that span's end, as 3
            // follows {0, 3}; otherwise it opens a new one.
            if (!expected.empty() && expected.back().second == first)
                expected.back().second += counts[k];
            else
                expected.push_back({first, first + counts[k]});
        }
        EXPECT_EQ(Ranges(m_probes->m_cameraSpans[0]), expected);
    }
}

TEST_F(ProbesFrame, SphereCullingTakesTheMaterialsAndNeverMergesEmissiveSpans) {
    // Materials are found by the hash of the cloud's name. This one turns the tinted cloud,
    // written as kind 0, into kind 2 with its own colour.
    m_cloud->materials.push_back(PointCloudMaterial{Fnv32a("tinted"), {0.25f, 0.5f, 1.0f, 1.0f}, 2});
    // The first sphere reaches every point of the cloud; the second lies far out at x = 500 and
    // reaches none.
    const TVec4<float> spheres[2] = {{5.0f, 0.0f, 0.0f, 200.0f}, {500.0f, 0.0f, 0.0f, 1.0f}};
    u32 visible = 0;
    const auto spans =
        SphereCullPointClouds(m_heap.Get(), *m_cloud, ArrayView<const TVec4<float>>(spheres, 2), visible);
    ASSERT_EQ(spans.Size(), 2u);
    using R = std::vector<std::pair<u32, u32>>;
    // The glow clusters {7, 8} and {8, 9} and the tinted {9, 11} touch each other but stay
    // separate, while the lit pair still merges.
    EXPECT_EQ(Ranges(spans[0]), (R{{0, 5}, {7, 8}, {8, 9}, {9, 11}}));
    EXPECT_EQ(spans[0][1].kind, 2);
    EXPECT_EQ(spans[0][3].kind, 2) << "the material's kind";
    EXPECT_FLOAT_EQ(spans[0][3].colour.z, 1.0f);
    EXPECT_STREQ(spans[0][3].name, "tinted");
    EXPECT_TRUE(spans[1].Empty());
    // The count is of clusters, not spans: two lit, two glow and one tinted make five, though
    // there are four spans.
    EXPECT_EQ(visible, 5u) << "merged clusters count too";
}

TEST_F(ProbesFrame, CallsBeforeBeginFrameAreReportedAndDoNothing) {
    // The GPU objects exist, so the missing BeginFrame is the one thing that can stop the calls
    // below.
    Initialize();
    d3d11shim::ClearDrawJournal();
    ExpectAssertions expect;
    m_probes->RenderProbes(m_heap.Get(), Context());
    m_probes->ScreenToCloud(m_heap.Get(), Context(), 0, TextureId(), TextureId(), Mat4Identity(), Mat4Identity());
    EXPECT_TRUE(expect.Saw("Must call BeginFrame before RenderProbes"));
    EXPECT_TRUE(expect.Saw("Must call BeginFrame before ScreenToCloud"));
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
}

TEST_F(ProbesFrame, FiveProbesRotateFourAFrameAndTwoProbesRenderEveryFrame) {
    Initialize();
    for (u32 i = 0; i < 5; ++i) Add();
    std::vector<u32> counts(DynamicProbes::kCapacity, 0);
    for (u32 frame = 0; frame < 5; ++frame) {
        Begin({kAll});
        // Cleared every frame, so the slots read afterwards belong to this frame alone.
        d3d11shim::ClearDrawJournal();
        m_probes->RenderProbes(m_heap.Get(), Context());
        const std::vector<u32> slots = BlurredSlots();
        EXPECT_EQ(slots.size(), 4u * 2u) << frame;  // two blur draws into each of four probes
        for (u32 s : slots) counts[s] += 1;
    }
    // Twenty probe renders over five probes: four each.
    for (u32 s = 0; s < 5; ++s) EXPECT_EQ(counts[s], 4u * 2u) << s;
}

TEST_F(ProbesFrame, TwoProbesAreBothRenderedEveryFrame) {
    Initialize();
    Add();
    Add();
    for (u32 frame = 0; frame < 3; ++frame) {
        Begin({kAll});
        d3d11shim::ClearDrawJournal();
        m_probes->RenderProbes(m_heap.Get(), Context());
        std::vector<u32> slots = BlurredSlots();
        // The order in which the probes are rendered is not part of this test.
        std::sort(slots.begin(), slots.end());
        // Two entries for each slot are one render each: with fewer probes than the frame's four,
        // none is rendered a second time to fill up.
        EXPECT_EQ(slots, (std::vector<u32>{0, 0, 1, 1})) << frame;
    }
}

TEST_F(ProbesFrame, DisabledProbesAreClearedOnceAndNothingIsSplattedOrGathered) {
    Initialize();
    Add();
    Add();
    m_probes->m_disableProbes = true;
    for (u32 frame = 0; frame < 2; ++frame) {
        Begin({kAll});
        d3d11shim::ClearJournal();
        d3d11shim::ClearDrawJournal();
        m_probes->RenderProbes(m_heap.Get(), Context());
        m_probes->ScreenToCloud(m_heap.Get(), Context(), 0, TextureId(), TextureId(), Mat4Identity(), Mat4Identity());
        EXPECT_TRUE(d3d11shim::DrawJournal().empty()) << frame;
        // One mip generation for each of the two probes in the first frame; after that they are
        // marked as cleared and are left alone.
        EXPECT_EQ(JournalCount("GenerateMips"), frame == 0 ? 2 : 0);
    }
    // Handle 1 is the first probe that was added.
    EXPECT_TRUE(m_probes->Find(1)->cleared);
}

TEST_F(ProbesFrame, AProbeReachingNoClusterKeepsItsTextureButIsBlurredAndRemipped) {
    Initialize();
    const u32 far = Add();
    m_probes->SetAnchor(far, 0, {0, 0, 0, 1});
    // Find returns a const probe, so the test casts to place it by hand. From x = 5000 the cloud
    // is far outside the gather radius of 200.
    const_cast<DynamicProbes::Probe*>(m_probes->Find(far))->position = {5000.0f, 0.0f, 0.0f, 1.0f};
    Begin({kAll});
    d3d11shim::ClearJournal();
    d3d11shim::ClearDrawJournal();
    m_probes->RenderProbes(m_heap.Get(), Context());
    int splats = 0;
    for (const d3d11shim::DrawRecord& r : d3d11shim::DrawJournal())
        splats += !r.markers.empty() && r.markers.back() == "splat";
    EXPECT_EQ(splats, 0);
    // Two blur draws, the usual number for one rendered probe, although nothing was splatted.
    EXPECT_EQ(BlurredSlots().size(), 2u);
    EXPECT_EQ(JournalCount("GenerateMips"), 1);
}

TEST_F(ProbesFrame, TheEleventhEmissiveSpanReusesTheFirstBuffer) {
    Initialize();
    // Each probe sees the two emissive clusters: six probes' worth over two frames.
    for (u32 i = 0; i < 4; ++i) Add();
    Begin({kAll});
    m_probes->RenderProbes(m_heap.Get(), Context());
    // Four probes with two emissive spans each take 8 of the ten buffers.
    EXPECT_EQ(m_probes->m_emissiveCursor, 8u);
    Begin({kAll});
    m_probes->RenderProbes(m_heap.Get(), Context());
    // The cursor runs on across frames: 8 + 8 = 16, and 16 - 10 = 6. Had BeginFrame reset it, it
    // would read 8 again.
    EXPECT_EQ(m_probes->m_emissiveCursor, 6u) << "16 spans wrapped round ten buffers";
}

TEST_F(ProbesFrame, EachVisibleSpanDispatchesItsOwnGroupsAndConstants) {
    Initialize();
    if (!m_probes->m_copyTechnique) GTEST_SKIP() << "the pack has no gathering technique";
    struct Seen {
        std::array<UINT, 3> groups;
        u32 begin, end;
        bool writesLighting;
    };
    std::vector<Seen> seen;
    // The kernel runs in place of the shader and is called once per dispatch, with its group
    // counts and bound resources. It holds a reference to seen, so it is unregistered below before
    // seen goes away.
    d3d11shim::RegisterKernel("ScreenToCloud", [&](const d3d11shim::KernelView& view, UINT x, UINT y, UINT z) {
        Seen s{{x, y, z}, 0, 0, view.uavs[0] != nullptr};
        if (const void* bytes = d3d11shim::BufferBytes(view.constants[0])) {
            // Bytes 144 and 148 are begin and end in ScreenCopyConstants, whose layout another
            // test pins down. Both stay 0 if no constant buffer is bound.
            std::memcpy(&s.begin, static_cast<const u8*>(bytes) + 144, 4);
            std::memcpy(&s.end, static_cast<const u8*>(bytes) + 148, 4);
        }
        seen.push_back(s);
    });
    const TextureId colour =
        m_device->CreateTexture(nullptr, {"colour"}, gx::TextureFlags::GpuRead, 8, 8, 1, 1, gx::TextureFormat::RGBA16F);
    const TextureId depth =
        m_device->CreateTexture(nullptr, {"depth"}, gx::TextureFlags::GpuRead, 8, 8, 1, 1, gx::TextureFormat::RGBA16F);
    // Camera 0 sees both lit spans and camera 1 none, so the second ScreenToCloud call below adds
    // no dispatch.
    Begin({kAll, kNone});
    m_probes->ScreenToCloud(m_heap.Get(), Context(), 0, colour, depth, Mat4Identity(), Mat4Identity());
    m_probes->ScreenToCloud(m_heap.Get(), Context(), 1, colour, depth, Mat4Identity(), Mat4Identity());
    {
        ExpectAssertions expect;
        // Two cameras were given, so index 2 is out of range: it is reported and dispatches
        // nothing.
        m_probes->ScreenToCloud(m_heap.Get(), Context(), 2, colour, depth, Mat4Identity(), Mat4Identity());
        EXPECT_TRUE(expect.Saw("cameraIdx < m_cameraSpans.Size()"));
    }
    d3d11shim::RegisterKernel("ScreenToCloud", nullptr);
    m_device->ReleaseTexture(colour);
    m_device->ReleaseTexture(depth);
    // One dispatch for each of camera 0's spans, {0, 5} and {9, 11}.
    ASSERT_EQ(seen.size(), 2u);
    // Five points fit into a single thread group.
    EXPECT_EQ(seen[0].groups, (std::array<UINT, 3>{1, 1, 1}));
    EXPECT_EQ(seen[0].begin, 0u);
    EXPECT_EQ(seen[0].end, 5u);
    EXPECT_EQ(seen[1].begin, 9u);
    EXPECT_EQ(seen[1].end, 11u);
    EXPECT_TRUE(seen[0].writesLighting);
}

TEST_F(ProbesFrame, TheHundredTwentyNinthProbeGetsNoHandle) {
    LogCapture log;
    for (u32 i = 0; i < DynamicProbes::kCapacity; ++i) Add();
    // Taking the last free slot is logged once, while that probe still gets a valid handle from
    // Add.
    EXPECT_EQ(log.Count("Pool filled"), 1);
    EXPECT_EQ(m_probes->AddProbe(7), 0u);
    EXPECT_EQ(log.Count("Alloc fail - Pool full"), 1);
    // The refused probe is not counted.
    EXPECT_EQ(m_probes->ProbesAdded(), s32(DynamicProbes::kCapacity));
}

TEST_F(ProbesFrame, ProbesFollowTheirNodesAndALostNodeKeepsThePosition) {
    gx::ModelGroup& group = *NewGroup({m_cloudModel});
    const gx::NodeId node = NodeOf(group, 0, 0);
    // A quarter turn about z, then moved: rows are the axes, row 3 the place.
    Mat4 world = Mat4Identity();
    // Row vectors: an offset (0, 4, 0, 1) becomes 4 * row 1 + row 3.
    world.rows[0] = {0, 1, 0, 0};
    world.rows[1] = {-1, 0, 0, 0};
    world.rows[3] = {10, 20, 30, 1};
    ASSERT_TRUE(group.SetNodeWorld(node, world, true));

    const u32 follows = Add();
    m_probes->SetAnchor(follows, node.Value(), {0, 4, 0, 1});
    const u32 lost = Add();
    // The same node number with the layer field raised by one, so the anchor names a node that the
    // scene does not have.
    m_probes->SetAnchor(lost, node.Value() + (1u << gx::kLayerShift), {0, 4, 0, 1});
    const u32 detached = Add();
    // Node 0 means no anchor: the probe stays where it was put.
    m_probes->SetAnchor(detached, 0, {0, 0, 0, 1});
    const TVec4<float> before{7, 8, 9, 1};
    // A position unlike any computed one, so that an update which wrote zeros or the bare offset
    // would be noticed.
    const_cast<DynamicProbes::Probe*>(m_probes->Find(lost))->position = before;
    const_cast<DynamicProbes::Probe*>(m_probes->Find(detached))->position = before;

    m_probes->UpdateProbes(Scene());
    const auto at = [&](u32 h) {
        const TVec4<float>& p = m_probes->Find(h)->position;
        return std::array<float, 4>{p.x, p.y, p.z, p.w};
    };
    // 4 * (-1, 0, 0) + (10, 20, 30) = (6, 20, 30). The turn sends the offset along y to -x.
    EXPECT_EQ(at(follows), (std::array<float, 4>{6, 20, 30, 1}));
    EXPECT_EQ(at(lost), (std::array<float, 4>{7, 8, 9, 1}));
    EXPECT_EQ(at(detached), (std::array<float, 4>{7, 8, 9, 1}));
}

TEST_F(ProbesFrame, TheLightingIsClearedOnceAtStartAndAgainForANewCloud) {
    Initialize();
    Add();
    std::vector<int> clears;
    for (u32 frame = 0; frame < 4; ++frame) {
        if (frame == 2) m_cloud->resetLighting = true;  // the scene was built again
        Begin({kAll});
        // BeginFrame takes the request over and resets the flag, while the clear itself happens
        // later in RenderProbes.
        EXPECT_FALSE(m_cloud->resetLighting) << frame;
        // Emptied after Begin, so the count covers RenderProbes alone.
        d3d11shim::ClearJournal();
        m_probes->RenderProbes(m_heap.Get(), Context());
        clears.push_back(JournalCount("ClearUnorderedAccessViewUint"));
    }
    // One clear in the first frame, one in the frame of the rebuilt scene, and none in between, so
    // gathered light survives from frame to frame.
    EXPECT_EQ(clears, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(ProbesFrame, ConstantBlocksAreLaidOutByteForByte) {
    // The shaders read these blocks by byte offset, so moving a field here without changing the
    // shader would feed it wrong values.
    EXPECT_EQ(offsetof(ProbeConstants, gatherRadius), 12u);
    EXPECT_EQ(offsetof(ProbeConstants, pointRadius), 24u);
    EXPECT_EQ(offsetof(ProbeConstants, maxAlpha), 32u);
    EXPECT_EQ(offsetof(ProbeConstants, colour), 48u);
    EXPECT_EQ(offsetof(ScreenCopyConstants, begin), 144u);
    EXPECT_EQ(offsetof(ScreenCopyConstants, random), 152u);
    EXPECT_EQ(offsetof(ScreenCopyConstants, lerpSpeed), 168u);
    DynamicProbes::Probe probe;
    probe.position = {1.0f, 2.0f, 3.0f, 1.0f};
    probe.offset = {0.0f, 4.0f, 0.0f, 1.0f};
    const ProbeConstants k = m_probes->MakeProbeConstants(probe);
    // The first three floats are position plus offset: 2 + 4 = 6 in y. Twelve floats are 48 bytes,
    // which ends just where colour begins.
    const float expected[12] = {1.0f, 6.0f, 3.0f, 200.0f, 16384.0f, 1.0f / 64.0f, 35.0f, 1.0f / 40.0f, 0.99f, 0, 0, 0};
    // A bytewise comparison, so the last three floats must be plain zeros as well.
    EXPECT_EQ(std::memcmp(&k, expected, sizeof expected), 0);
    const CloudSpan span{3, 9, 0, nullptr, {}};
    const ScreenCopyConstants s = m_probes->MakeScreenCopyConstants(Mat4Identity(), Mat4Identity(), span, 0.5f);
    EXPECT_EQ(s.begin, 3u);
    EXPECT_EQ(s.end, 9u);
    EXPECT_FLOAT_EQ(s.invDepthThreshold, 2.0f);
    EXPECT_FLOAT_EQ(s.zero1, 0.0f);
}

// The same frame on the GL back end with the pipeline pack's programs.
class ProbesFrameGl : public ProbesFrame {
protected:
    void SetUp() override {
#ifdef __SANITIZE_THREAD__
        GTEST_SKIP() << "the GL back end does not run under ThreadSanitizer";
#endif
        // A device takes the back end that is set when it is created, so this comes before the
        // base SetUp. The default is put back right after, ahead of the failure check, so that a
        // failed start does not leave GL on for later tests.
        d3d11shim::SetBackEnd(d3d11shim::BackEnd::GL);
        ProbesFrame::SetUp();
        d3d11shim::SetBackEnd(d3d11shim::BackEnd::JournalOnly);
        if (HasFatalFailure()) return;
        ASSERT_EQ(d3d11shim::DeviceBackEnd(D11().m_device), d3d11shim::BackEnd::GL);
    }
    // A screen of one colour at depth 0.5 everywhere.
    TextureId Screen(gx::TextureFormat format, const std::vector<float>& texel) {
        std::vector<float> texels;
        // The texel must have as many floats as the format has channels: four for RGBA32F, one for
        // R32F.
        for (u32 i = 0; i < kScreen * kScreen; ++i) texels.insert(texels.end(), texel.begin(), texel.end());
        return m_device->CreateTexture(nullptr, {"screen"}, gx::TextureFlags::GpuRead, kScreen, kScreen, 1, 1, format,
                                       texels.data());
    }
    // The cloud's lighting words, unpacked (9-bit mantissas, a shared exponent).
    std::vector<std::array<float, 3>> Lighting() {
        const void* bytes = d3d11shim::BufferBytes(D11().m_buffers[m_cloud->pointCloudL.Get().Value()].Native());
        // Starts as zeros and stays so when the buffer has no bytes to read.
        std::vector<std::array<float, 3>> out(m_cloud->numPoints);
        for (u32 i = 0; bytes && i < m_cloud->numPoints; ++i) {
            u32 v;
            std::memcpy(&v, static_cast<const u8*>(bytes) + i * 4, 4);
            // The exponent is in the top five bits, with a bias of 15 and 9 mantissa bits: 15 + 9
            // = 24. For the colour (0.25, 0.5, 1) an exponent of 16 gives a scale of 1/256 and
            // mantissas of 64, 128 and 256.
            const float scale = std::ldexp(1.0f, int(v >> 27) - 24);
            out[i] = {float(v & 511) * scale, float((v >> 9) & 511) * scale, float((v >> 18) & 511) * scale};
        }
        return out;
    }
    static float Half(u16 h) {
        const int e = (h >> 10) & 31, m = h & 1023;
        // A normal half has a hidden bit worth 1024 and a bias of 15 + 10 = 25, so 0x3C00 is 1024
        // * 2^-10 = 1. With exponent 0 there is no hidden bit and the step is 2^-24.
        const float v = e ? std::ldexp(float(m | 1024), e - 25) : std::ldexp(float(m), -24);
        return h & 0x8000 ? -v : v;
    }
    // The texel of the first mip of a probe's slice the direction from its
    // centre maps to.
    std::array<float, 4> ProbeTexel(u32 slot, std::array<float, 3> d) {
        std::vector<u8> bytes;
        auto* resource = D11().m_textures[m_probes->m_probeColor.Get().Value()].resource;
        // Subresources count through all mips of one slice before the next, so slot * kMipCount is
        // the slice's largest mip.
        EXPECT_TRUE(d3d11shim::ReadSubresource(resource, slot * DynamicProbes::kMipCount, 0, &bytes, nullptr));
        // Octahedral mapping: dividing by the sum of the absolute components puts the direction on
        // an octahedron, whose upper half projects straight onto x and z. Lower directions would
        // need folding, so y must not be negative.
        const float l1 = std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]);
        EXPECT_GE(d[1], 0.0f) << "an upper direction";
        const u32 x = u32((d[0] / l1 * 0.5f + 0.5f) * DynamicProbes::kProbeSize);
        // Rows run towards -z. The direction (-5, 3, -2) has the sum 10 and lands at 0.25 of the
        // width and 0.6 of the height.
        const u32 y = u32((0.5f - d[2] / l1 * 0.5f) * DynamicProbes::kProbeSize);
        // Four halves make 8 bytes per texel, with the rows packed without gaps.
        const std::size_t at = (std::size_t(y) * DynamicProbes::kProbeSize + x) * 8;
        if (at + 8 > bytes.size()) return {};
        u16 h[4];
        std::memcpy(h, bytes.data() + at, 8);
        return {Half(h[0]), Half(h[1]), Half(h[2]), Half(h[3])};
    }
    static constexpr u32 kScreen = 16;
};

// A lit screen of one colour gives every point the camera sees that colour,
// and none to the clouds it does not light; the probe's splat then writes
// that colour where the points lie round it, and leaves the directions no
// point lies in clear.
TEST_F(ProbesFrameGl, TheGatheredLightOfTheScreenIsSplattedWhereThePointsLie) {
    Initialize();
    ASSERT_TRUE(m_probes->m_splatTechnique && m_probes->m_copyTechnique);
    const TextureId colour = Screen(gx::TextureFormat::RGBA32F, {0.25f, 0.5f, 1.0f, 1.0f});
    const TextureId depth = Screen(gx::TextureFormat::R32F, {0.5f});
    // The cloud's x from -1 to 12 across the screen, at the screen's depth.
    Mat4 viewProjection = Mat4Identity();
    // Gives x / 6.5 - 5.5 / 6.5, so -1 maps to -1 and 12 maps to 1. Row 2 is zero and row 3 adds
    // 0.5, so every point has the screen's depth exactly.
    viewProjection.rows[0] = {1.0f / 6.5f, 0, 0, 0};
    viewProjection.rows[2] = {0, 0, 0, 0};
    viewProjection.rows[3] = {-5.5f / 6.5f, 0, 0.5f, 1};
    // At speed 1 a single gathering pass takes on the screen's full colour, so the lighting can be
    // compared at once.
    m_probes->m_lerpSpeed = 1.0f;
    const u32 probe = Add();
    m_probes->SetAnchor(probe, 0, {0, 0, 0, 1});
    // Below the row of points, so every direction to them has a positive y, as ProbeTexel needs.
    const_cast<DynamicProbes::Probe*>(m_probes->Find(probe))->position = {5.0f, -3.0f, 2.0f, 1.0f};
    Begin({kAll});
    // Must come before the gathering: the first render clears the lighting and would wipe what
    // ScreenToCloud had written.
    m_probes->RenderProbes(m_heap.Get(), Context());  // clears the lighting
    m_probes->ScreenToCloud(m_heap.Get(), Context(), 0, colour, depth, viewProjection, Mat4Identity());
    const std::vector<std::array<float, 3>> lighting = Lighting();
    ASSERT_EQ(lighting.size(), 11u);
    for (u32 i = 0; i < 11; ++i) {
        // Ids 0-4 are lit and 9-10 tinted. Ids 5-8 belong to the ignored and glow clouds, which
        // gather nothing. The colour packs without loss, so the comparison can be exact.
        const bool lit = i < 5 || i >= 9;
        EXPECT_EQ(lighting[i], (lit ? std::array<float, 3>{0.25f, 0.5f, 1.0f} : std::array<float, 3>{}))
            << "point " << i;
    }

    // A second frame, in which the probe is drawn from the light just gathered; the clear is not
    // repeated.
    Begin({kAll});
    m_probes->RenderProbes(m_heap.Get(), Context());
    m_device->ReleaseTexture(colour);
    m_device->ReleaseTexture(depth);
    for (float x : {0.0f, 2.0f, 4.0f, 10.0f}) {
        SCOPED_TRACE(x);
        // Point minus probe: (x, 0, 0) - (5, -3, 2) = (x - 5, 3, -2). The slot is the handle minus
        // one.
        const std::array<float, 4> t = ProbeTexel(probe - 1, {x - 5.0f, 3.0f, -2.0f});
        EXPECT_NEAR(t[0], 0.25f, 0.01f);
        EXPECT_NEAR(t[1], 0.5f, 0.01f);
        EXPECT_NEAR(t[2], 1.0f, 0.01f);
        EXPECT_GT(t[3], 0.0f);
    }
    // The line straight up passes the row of points two units away in z, so this texel must be
    // exactly zero, alpha included.
    EXPECT_EQ(ProbeTexel(probe - 1, {0.0f, 1.0f, 0.0f}), (std::array<float, 4>{})) << "straight up: no point";
}

}  // namespace
}  // namespace tavik::test
