// The VR controller models' layer: when it rebuilds its items, which stages
// get them, and which camera queue each lands in.
#include <vector>

#include "gx/sample_stream_formats.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_root.h"
#include "tavik/core/hash.h"
#include "tavik/rendering/vr_model_renderer.h"

namespace tavik {
namespace {

// Six stages whose passes have the shader passes 0, 2, 1, 2, 2, 0: "flat_shaded"
// draws in layers 0 and 1, so in stages 0, 2 and 5.
constexpr u8 kStagePasses[6] = {0, 2, 1, 2, 2, 0};
// Bit i stands for stage i, so 0b100101 names stages 0, 2 and 5. Those are the entries of
// kStagePasses that hold 0 or 1; the three entries that hold 2 leave their bits clear. Change both
// constants together.
constexpr gx::StageMask kDrawnStages = 0b100101;

// Sets up a renderer over a six-stage pipeline, with two hand models that share one triangle and
// differ in their vertex buffer offset. The tests drive it in the order UpdateModels, Cache,
// Collect, and read the layer's members directly between those steps.
class VrModelRendererTest : public test::SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        // A fatal failure inside the base SetUp returns from that function alone, so it has to be
        // checked here before the device is used.
        if (HasFatalFailure()) return;
        for (const content::ShaderPackSource& source : content::SampleShaderPacks())
            if (source.name == "material.fxp") m_slot = AcquireBuiltPack(source, "material.fxp");
        // m_slot is still -1 when no sample pack is named material.fxp. Slot 0 is a valid result.
        ASSERT_GE(m_slot, 0);
        // The data pointer carries the slot number plus one, so slot 0 becomes address 1 and is
        // not mistaken for null. It is a number in pointer form, not memory to read.
        m_storage.m_data = reinterpret_cast<void*>(uintptr_t(m_slot + 1));
        m_cb = m_device->CreateConstantBuffer({"cb"}, nullptr, 512, gx::UsageFlags::GpuRead);
        // Three corners of three floats each, so one vertex takes 12 bytes, which is the stride
        // set below.
        const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        m_vertices = m_device->CreateBuffer({"vr model"}, triangle, sizeof triangle, gx::BufferBindFlags::VertexBuffer,
                                            gx::UsageFlags::GpuRead);
        for (u32 hand = 0; hand < 2; ++hand) {
            gx::StateGroupWriter w;
            w.Begin(*m_device, &GetScope());
            gx::VertexStreamsDesc streams;
            streams.streamFormat = m_device->FindStreamFormat(Fnv32a("pos3"));
            streams.numBuffers = 1;
            streams.buffers[0] = m_vertices.Value();
            streams.strides[0] = 12;
            w.SetVertices(streams);
            m_hands[hand].stateGroup = w.End();
            m_hands[hand].draw.count = 1;
            m_hands[hand].draw.vbOffset = s32(hand);  // tells the hands' items apart
        }
        // Stage i gets bit i, so the loop ends with a stageMask of 0b111111. The pipeline keeps
        // pointers into m_passes, which is a fixture member so that the addresses hold for the
        // whole test.
        for (u32 i = 0; i < 6; ++i) {
            m_passes[i].name = "stage";
            m_passes[i].shaderPassIdx = kStagePasses[i];
            m_passes[i].format = {1, gx::RenderPass::kNoDepthFormat, {gx::Format::RGBA8}};
            m_pipe.stages.push_back({kStagePasses[i], &m_passes[i], 0});
            m_pipe.stageMask |= gx::StageMask(1) << i;
        }
        m_layer = GetScope().New<VrModelRenderer>();
        m_layer->m_shaderPack = gx::ShaderPackAsset(&m_storage);
        m_layer->Initialize(GetScope(), *m_device, m_cb);
        ASSERT_NE(m_layer->m_stateGroup, nullptr);
    }
    // googletest runs TearDown even when SetUp stopped at a fatal failure, so each handle is
    // tested before its release. The layer's cached items go first, before the buffers they were
    // built with.
    void TearDown() override {
        if (m_layer) m_layer->ClearCache();
        if (m_cb.IsValid()) m_device->ReleaseConstantBuffer(m_cb);
        if (m_vertices.IsValid()) m_device->ReleaseBuffer(m_vertices);
        if (m_slot >= 0) m_device->GetShaderPackPool().Release(m_slot);
        D11().m_streams.Release(0);
        GxFixture::TearDown();
    }

    // One camera per stage mask; the items each of its queues received.
    std::vector<std::vector<std::vector<gx::DrawItemKey>>> Collect(std::vector<gx::StageMask> cameras,
                                                                   u32* added = nullptr) {
        std::vector<std::vector<rde::vector<gx::DrawItemKey>>> queues(cameras.size());
        std::vector<gx::SceneQueues::CameraStages> stages(cameras.size());
        for (size_t c = 0; c < cameras.size(); ++c) {
            // One queue for each stage the camera has: mask 0b100101 has three bits set and gets
            // three queues. The resize must come before data() is taken, since growing the vector
            // later would leave the stored pointer dangling.
            queues[c].resize(size_t(__builtin_popcountll(cameras[c])));
            stages[c].queues = queues[c].data();
            stages[c].numStages = u32(queues[c].size());
            stages[c].stageMask = cameras[c];
        }
        // The last value has one bit per camera: two cameras give (1 << 2) - 1 = 0b11.
        gx::SceneQueues scene{stages.data(), u32(stages.size()), (u64(1) << cameras.size()) - 1};
        const u32 n = m_layer->Collect(scene, gx::BoundsVisibility{}, m_pipe, m_pipe.stageMask, nullptr);
        if (added) *added = n;
        // The queues are copied into standard vectors for the tests. The keys still point at the
        // layer's cached items, so compare them before the next rebuild.
        std::vector<std::vector<std::vector<gx::DrawItemKey>>> out(cameras.size());
        for (size_t c = 0; c < cameras.size(); ++c)
            for (const rde::vector<gx::DrawItemKey>& q : queues[c]) out[c].emplace_back(q.begin(), q.end());
        return out;
    }
    // With the default of 0 no stage is forced dirty, so a rebuild has to come from the layer's
    // own m_changed.
    void Cache(gx::StageMask dirty = 0) { m_layer->CacheDrawItems(*m_device, m_pipe, dirty); }

    s32 m_slot = -1;
    AssetStorage m_storage;
    ConstantBufferId m_cb;
    BufferId m_vertices;
    VrModel m_hands[2];
    gx::RenderPass m_passes[6]{};
    gx::PipelineStages m_pipe;
    VrModelRenderer* m_layer = nullptr;
};

TEST_F(VrModelRendererTest, WithoutModelsNothingIsDrawn) {
    VrModel loading = m_hands[0];
    loading.stateGroup = nullptr;  // not ready yet
    m_layer->UpdateModels(nullptr, &loading);
    Cache(m_pipe.stageMask);
    // Starts at 1 so that the check for 0 proves Collect's count was stored.
    u32 added = 1;
    const auto queues = Collect({m_pipe.stageMask}, &added);
    EXPECT_EQ(added, 0u);
    for (const auto& q : queues[0]) EXPECT_TRUE(q.empty());
    EXPECT_EQ(m_layer->Bounds().stageMask, 0u);
    EXPECT_EQ(m_layer->Bounds().spheres.numSpheres, 0u);
}

// The first Cache runs while the model has no state group. Filling in the state group alone must
// then mark the list as changed, although the same hand is reported both times.
TEST_F(VrModelRendererTest, AModelThatBecomesReadyRebuildsTheItemsOfTheTechniquesStagesOnly) {
    VrModel left = m_hands[0];
    left.stateGroup = nullptr;
    m_layer->UpdateModels(&left, nullptr);
    Cache();
    left.stateGroup = m_hands[0].stateGroup;
    m_layer->UpdateModels(&left, nullptr);
    EXPECT_TRUE(m_layer->m_changed);
    Cache();
    EXPECT_FALSE(m_layer->m_changed);
    EXPECT_EQ(m_layer->Bounds().stageMask, kDrawnStages);
    // All six stages are checked, so an item built for a stage outside kDrawnStages fails the test
    // just as a missing one does.
    for (u32 i = 0; i < 6; ++i) {
        const bool drawn = (kDrawnStages >> i) & 1;
        ASSERT_EQ(m_layer->m_cache[i].size(), drawn ? 1u : 0u) << i;
        if (drawn) EXPECT_STREQ(m_layer->m_cache[i][0]->name, "VrModel");
    }
}

TEST_F(VrModelRendererTest, TheSameModelsAgainKeepTheCachedItems) {
    m_layer->UpdateModels(&m_hands[0], &m_hands[1]);
    Cache();
    // The right hand's item in the last drawn stage. Comparing its address after the second Cache
    // shows that the item was kept and not built again.
    const gx::DrawItem* first = m_layer->m_cache[5][1];
    m_layer->UpdateModels(&m_hands[0], &m_hands[1]);
    EXPECT_FALSE(m_layer->m_changed);
    Cache();
    EXPECT_EQ(m_layer->m_cache[5][1], first);
    // Swapped hands are another list.
    m_layer->UpdateModels(&m_hands[1], &m_hands[0]);
    EXPECT_TRUE(m_layer->m_changed);
}

TEST_F(VrModelRendererTest, AHandNoLongerReportedIsDroppedAtOnce) {
    m_layer->UpdateModels(&m_hands[0], &m_hands[1]);
    Cache();
    ASSERT_EQ(m_layer->m_cache[0].size(), 2u);
    m_layer->UpdateModels(&m_hands[0], nullptr);
    EXPECT_TRUE(m_layer->m_changed);
    Cache();
    ASSERT_EQ(m_layer->m_models.size(), 1u);
    ASSERT_EQ(m_layer->m_cache[0].size(), 1u);
    // Offset 0 marks the left hand's item and offset 1 the right hand's, as set in SetUp.
    EXPECT_EQ(m_layer->m_cache[0][0]->Linear().VbOffset(), 0u);
    // The right hand alone moves to the front.
    m_layer->UpdateModels(nullptr, &m_hands[1]);
    Cache();
    ASSERT_EQ(m_layer->m_cache[0].size(), 1u);
    EXPECT_EQ(m_layer->m_cache[0][0]->Linear().VbOffset(), 1u);
}

TEST_F(VrModelRendererTest, EachCameraGetsEveryStagesItemsInItsOwnQueues) {
    m_layer->UpdateModels(&m_hands[0], &m_hands[1]);
    Cache();
    u32 added = 0;
    // A camera of stages 0, 2 and 5, and one that lacks stage 2.
    const auto queues = Collect({0b100101, 0b100001}, &added);
    // Two hands in three stages for the first camera and in two stages for the second: 6 + 4 = 10
    // items.
    EXPECT_EQ(added, 3u * 2u + 2u * 2u);
    ASSERT_EQ(queues[0].size(), 3u);
    for (u32 q = 0; q < 3; ++q) {
        // Queues are packed by the camera's set bits, lowest first, so queue 1 belongs to stage 2
        // and queue 2 to stage 5. For the second camera, which lacks stage 2, queue 1 is already
        // stage 5.
        const u32 stage = q == 0 ? 0 : q == 1 ? 2 : 5;
        ASSERT_EQ(queues[0][q].size(), 2u) << q;
        for (u32 hand = 0; hand < 2; ++hand) {
            EXPECT_EQ(queues[0][q][hand].item, m_layer->m_cache[stage][hand]);
            EXPECT_EQ(queues[0][q][hand].key, gx::DrawItemSortKey(*m_layer->m_cache[stage][hand]));
        }
    }
    ASSERT_EQ(queues[1].size(), 2u);
    ASSERT_EQ(queues[1][0].size(), 2u);
    ASSERT_EQ(queues[1][1].size(), 2u);  // stage 5's items only, not stage 2's as well
    EXPECT_EQ(queues[1][0][0].item, m_layer->m_cache[0][0]);
    EXPECT_EQ(queues[1][1][0].item, m_layer->m_cache[5][0]);
}

TEST_F(VrModelRendererTest, TheLayerIdIsSetOnceAndNeverZero) {
    test::ExpectAssertions expect;
    m_layer->SetLayerId(0);
    EXPECT_EQ(m_layer->Id(), 0u);
    m_layer->SetLayerId(5u << 21);
    m_layer->SetLayerId(6u << 21);
    EXPECT_EQ(m_layer->Id(), 5u << 21);
    // Two of the three calls assert: the one with 0 and the one that tries to replace an id
    // already set. Neither changes the stored id.
    EXPECT_EQ(expect.Count(), 2);
}

}  // namespace
}  // namespace tavik
