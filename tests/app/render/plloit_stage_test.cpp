// The per-pixel list transparency stage on the stand-in, on NVIDIA and AMD
// machine models: the resources each mode makes, the order of its steps,
// the thread groups, where the composite writes, what a CPU kernel in place
// of the allocation program sees, and the views it leaves alone.
#include <cstring>

#include "gx/gpu_device_d11.h"
#include "oit_fixture.h"
#include "render/plloit_stage.h"

namespace tavik::test {
namespace {

class PllOitStageTest : public OitFixture {
protected:
    void TearDown() override {
        // The registered kernel outlives a test body, and the allocation test's lambda captures
        // that test's locals by reference. Registering an empty one here keeps a later dispatch
        // from calling into a dead stack frame.
        d3d11shim::RegisterKernel("OitAllocate", {});
        OitFixture::TearDown();
    }
    PllOitStage& Stage() { return *m_stage->pll; }
    // The pipeline's stage declaration (each only when its pass exists),
    // and one transparent item in each stage.
    void DeclareWithItems() {
        // Needs a stage from Create. Indices are handed out in order, so collection gets stage 1
        // when a counting pass exists and stage 0 when none does; tests must read them from the
        // stage instead of assuming a number.
        PllOitStage& s = Stage();
        gx::StageIndex next = 0;
        if (s.m_countingPass) {
            s.layerCountStage = next++;
            // The stand-in counting program (the technique's fifth pass, the
            // composite with motion) reads slots 0, 1 and 6; any texture does.
            gx::StateGroupWriter w;
            w.Begin(*m_device, &GetScope());
            for (u32 slot : {0u, 1u, 6u}) w.SetResourceList(slot, m_motion);
            Items(s.layerCountStage, *s.m_countingPass, "plloit", 1, w.End());
        }
        s.collectionStage = next++;
        Items(s.collectionStage, *s.m_collectionPass, "plloit", 2);
    }
    // The id's value indexes the device's table directly, so it has to belong to a live buffer;
    // tests check IsValid first where a mode may lack one.
    const gx::GxBuffer& Buffer(BufferId id) { return D11().m_buffers[id.Value()]; }
};

// One row of the table of machine and node count. The node buffer must hold nodesPerPixel * width
// * height * stride bytes: 48 bytes a pixel for three nodes of 16 bytes, 36 for three of 12.
struct ModeCase {
    u32 vendor;
    bool variant3;
    bool layers;  // "OitLayers", "OitCount" and the counting pass exist
    u32 stride;
    u32 nodesPerPixel;
    u32 options;
};

TEST_F(PllOitStageTest, TheAdapterChoosesTheResourcesAndTheNodeLayout) {
    const ModeCase cases[] = {
        {kNvidia, false, false, 16, 3, 1},
        {kNvidia, true, false, 16, 5, 1},
        {0x1002, false, true, 12, 3, 0},
        {0x1002, true, true, 12, 5, 0},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << (c.variant3 ? " five nodes" : " three nodes"));
        Start({c.vendor});
        // A fatal assertion inside Start returns from Start alone, so the test has to look for it
        // before it uses the device.
        ASSERT_FALSE(HasFatalFailure());
        Create(true, c.variant3);
        PllOitStage& s = Stage();
        EXPECT_EQ(s.m_layerCount, c.layers);
        EXPECT_EQ(FindTexture("OitLayers").IsValid(), c.layers);
        EXPECT_EQ(s.m_counter.Get().IsValid(), c.layers);
        EXPECT_EQ(s.m_countingPass != nullptr, c.layers);
        EXPECT_TRUE(FindTexture("OitIndex").IsValid());
        EXPECT_EQ(m_device->GetTextureInfo(FindTexture("OitIndex")).format, u32(gx::TextureFormat::R32UI));
        ASSERT_TRUE(s.m_nodes.Get().IsValid());
        EXPECT_EQ(Buffer(s.m_nodes.Get()).size, c.nodesPerPixel * kW * kH * c.stride);
        EXPECT_EQ(Buffer(s.m_nodes.Get()).format.stride, c.stride);
        // The flag is expected exactly where the separate counter buffer is absent, so each mode
        // counts its nodes in one place and never in both.
        EXPECT_EQ((Buffer(s.m_nodes.Get()).bindFlags & 0x200) != 0, !c.layers) << "hidden counter";
        EXPECT_EQ(Buffer(s.m_countCopy.Get()).size, 4u);
        u32 value = 0, mask = 0;
        ASSERT_TRUE(s.m_optionsGroup->GetOptions(&value, &mask));
        EXPECT_EQ(value, c.options);
        // 0xD is binary 1101: the stage owns option bits 0, 2 and 3 and leaves bit 1 to others.
        // Between the two modes the value differs in bit 0 alone.
        EXPECT_EQ(mask, 0xDu);
        // An NVIDIA stage keeps its counting stage 0, which the mask carries.
        DeclareWithItems();
        // With layer counts the stages are 0 and 1, giving 1 | 2 = 3. Without them collection
        // itself takes index 0, so both indices name the same bit and the mask is 1.
        EXPECT_EQ(s.GetStageMask(), c.layers ? 0x3u : 0x1u);
    }
}

TEST_F(PllOitStageTest, EachModeRunsItsStepsInOrderAndBlendsIntoTheScene) {
    struct OrderCase {
        u32 vendor;
        std::vector<std::string> calls;
        std::vector<std::string> passes;
    };
    // The draws follow from the items declared: one counted, two collected and one composite make
    // four draws in the first row. The second row has no counting draw, hence three. The passes
    // add the dispatch but not the clears and copies.
    const OrderCase cases[] = {
        {0x1002,
         {"ClearUnorderedAccessViewUint", "ClearRenderTargetView", "Draw", "Dispatch", "CopyResource", "Draw", "Draw",
          "Draw"},
         {"OitCounting", "OitAllocate", "OitCollection", "OitCollection", "OitCompositeR"}},
        {kNvidia,
         {"ClearUnorderedAccessViewUint", "CopyStructureCount", "Draw", "Draw", "Draw"},
         {"OitCollection", "OitCollection", "OitCompositeR"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.vendor);
        Start({c.vendor});
        ASSERT_FALSE(HasFatalFailure());
        Create(true);
        DeclareWithItems();
        // Getting the input texture back means the composite blended in place; a different id
        // would mean the scene had moved to another target.
        EXPECT_EQ(Submit(), m_a);
        // The filter names the calls of both modes, so a copy or dispatch belonging to the other
        // mode would show up here as an extra entry and fail the comparison.
        EXPECT_EQ(Calls({"ClearUnorderedAccessViewUint", "ClearRenderTargetView", "Draw", "Dispatch", "CopyResource",
                         "CopyStructureCount"}),
                  c.calls);
        EXPECT_EQ(Passes(), c.passes);
        const d3d11shim::DrawRecord composite = d3d11shim::DrawJournal().back();
        EXPECT_EQ(Viewed(composite.renderTargets[0]), Native(m_a));
        // Markers run from the outermost to the innermost: the first is the group around the whole
        // stage, the last the name of the pass.
        EXPECT_EQ(composite.markers.front(), "Oit");
    }
}

// Group counts are the size divided by 8 and rounded up: 1920 gives 240, 1921 gives 241 so that
// the last column is covered, and 1 by 9 gives 1 by 2.
TEST_F(PllOitStageTest, ComputeWorkRunsInTilesOfEightPixels) {
    Start({});
    Create(true);
    DeclareWithItems();
    struct SizeCase {
        u16 width, height;
        u32 groupsX, groupsY;
    };
    for (const SizeCase c : {SizeCase{1920, 1080, 240, 135}, SizeCase{1921, 1080, 241, 135}, SizeCase{1, 9, 1, 2}}) {
        SCOPED_TRACE(c.width);
        // The view stores a pointer to this local, so Submit must run in the same iteration. The
        // offsets 3 and 5 are not multiples of 8, which shows that the group count depends on the
        // size and not on the position.
        const gx::RenderPassViewport viewport{3, c.width, 5, c.height, 0, 0};
        m_view.viewport = &viewport;
        Submit();
        const std::vector<d3d11shim::DrawRecord> records = d3d11shim::DrawJournal();
        ASSERT_EQ(records.size(), 5u);  // counting, allocate, two collected items, composite
        const d3d11shim::DrawRecord& allocate = records[1];
        EXPECT_EQ(allocate.call, "Dispatch");
        EXPECT_EQ(allocate.args[0], c.groupsX);
        EXPECT_EQ(allocate.args[1], c.groupsY);
        EXPECT_EQ(allocate.args[2], 1u);
        // "Oit" holds the rectangle the programs work in.
        ASSERT_FALSE(allocate.constants.empty());
        u32 rect[4];
        std::memcpy(rect, allocate.constants[0].bytes.data(), sizeof(rect));
        // The constants hold x, y, width, height, while the viewport's initializer above runs x,
        // width, y, height; the two orders must not be mixed up.
        EXPECT_EQ(rect[0], 3u);
        EXPECT_EQ(rect[1], 5u);
        EXPECT_EQ(rect[2], c.width);
        EXPECT_EQ(rect[3], c.height);
    }
}

// Compute wins whenever typed loads exist, with or without motion, and works in A. The pixel path
// blends into A without motion, but with motion it samples A and therefore has to write B.
TEST_F(PllOitStageTest, TheCompositeTargetDependsOnMotionAndOnCompute) {
    struct CompositeCase {
        bool typedUavLoads;
        bool motion;
        const char* pass;
        bool second;  // writes B, else blends into A
    };
    const CompositeCase cases[] = {
        {false, false, "OitCompositeR", false},
        {false, true, "OitCompositeM", true},
        {true, false, "OitCompositeC", false},
        {true, true, "OitCompositeC", false},
    };
    for (const CompositeCase& c : cases) {
        SCOPED_TRACE(std::string(c.pass) + (c.motion ? " with motion" : ""));
        Start({0x1002, D3D_FEATURE_LEVEL_11_0, c.typedUavLoads});
        ASSERT_FALSE(HasFatalFailure());
        Create(true, false, c.motion);
        DeclareWithItems();
        m_view.motion = c.motion ? m_motion : TextureId();
        EXPECT_EQ(Submit(), c.second ? m_b : m_a);
        const d3d11shim::DrawRecord composite = d3d11shim::DrawJournal().back();
        EXPECT_EQ(composite.markers.back(), c.pass);
        // The pass is a const char*, so it is wrapped in a string to compare the text and not the
        // pointers. A dispatch has no render targets or blend state, which is why the remaining
        // checks are skipped.
        if (std::string(c.pass) == "OitCompositeC") {
            EXPECT_EQ(composite.call, "Dispatch");
            continue;
        }
        EXPECT_EQ(Viewed(composite.renderTargets[0]), Native(c.second ? m_b : m_a));
        D3D11_BLEND_DESC blend{};
        ASSERT_NE(composite.blendState, nullptr);
        static_cast<const ID3D11BlendState*>(composite.blendState)->GetDesc(&blend);
        if (!c.motion) {
            // In place: the scene times the transmittance, plus the colour.
            EXPECT_TRUE(blend.RenderTarget[0].BlendEnable);
            EXPECT_EQ(blend.RenderTarget[0].SrcBlend, D3D11_BLEND_ONE);
            // The second shader output supplies the factor. With a scene of 0.8, a transmittance
            // of 0.5 and a colour of 0.1 the target ends at 0.1 + 0.8 * 0.5 = 0.5.
            EXPECT_EQ(blend.RenderTarget[0].DestBlend, D3D11_BLEND_SRC1_COLOR);
            continue;
        }
        EXPECT_EQ(Viewed(composite.renderTargets[1]), Native(m_motion));
        // The motion target keeps what the opaque scene wrote there.
        EXPECT_TRUE(blend.IndependentBlendEnable);
        EXPECT_EQ(blend.RenderTarget[1].RenderTargetWriteMask, 0);
        EXPECT_EQ(blend.RenderTarget[0].RenderTargetWriteMask, D3D11_COLOR_WRITE_ENABLE_ALL);
        // The opaque scene comes in through "oitLightingData".
        bool readsA = false;
        // The whole list is searched because the test does not fix the slot at which the scene is
        // bound.
        for (const d3d11shim::BoundObject& o : composite.resources) readsA |= Viewed(o.object) == Native(m_a);
        EXPECT_TRUE(readsA);
    }
}

TEST_F(PllOitStageTest, TheAllocationKernelSeesItsListsWithTheCounterReset) {
    Start({});
    Create(true);
    DeclareWithItems();
    PllOitStage& s = Stage();
    int runs = 0;
    std::vector<u32> seenCounts;
    const void* views[2] = {};
    d3d11shim::RegisterKernel("OitAllocate", [&](const d3d11shim::KernelView& view, UINT, UINT, UINT) {
        ++runs;
        for (int i = 0; i < 2; ++i) views[i] = view.uavs[i];
        std::size_t size = 0;
        unsigned char* counter = d3d11shim::ViewBufferBytes(view.uavs[0], &size);
        // Returning without recording a count still fails the test, since seenCounts then ends up
        // shorter than the two entries expected below.
        if (!counter || size < 4) return;
        u32 count;
        std::memcpy(&count, counter, 4);
        seenCounts.push_back(count);
        const u32 allocated = 42;  // nodes handed out this view
        // Leaves a value other than zero behind for the second view. Were the counter not cleared
        // again, the second run would see 42 and seenCounts would be {0, 42}.
        std::memcpy(counter, &allocated, 4);
    });
    Submit();
    Submit();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(seenCounts, (std::vector<u32>{0, 0})) << "cleared before every allocation";
    EXPECT_EQ(views[0], D11().m_buffers[s.m_counter.Get().Value()].uav);
    EXPECT_EQ(Viewed(views[1]), Native(s.m_index.Get()));
    // The count copied for the collection and composite is the allocation's.
    const void* copy = d3d11shim::BufferBytes(static_cast<ID3D11Buffer*>(Buffer(s.m_countCopy.Get()).gpu));
    ASSERT_NE(copy, nullptr);
    u32 copied;
    std::memcpy(&copied, copy, 4);
    // 42 exists only after the kernel has run, so this also proves that the copy comes after the
    // dispatch; an earlier copy would have taken the cleared 0.
    EXPECT_EQ(copied, 42u);
}

TEST_F(PllOitStageTest, LinkedListsCopyTheLastCountThenTheCollectionStartsTheCounterAtZero) {
    Start({kNvidia});
    Create(true);
    DeclareWithItems();
    PllOitStage& s = Stage();
    // As if the previous view's collection had appended 9 nodes.
    ID3D11UnorderedAccessView* nodes = Buffer(s.m_nodes.Get()).uav;
    const UINT nine = 9;
    // Binding a view with an initial count sets its hidden counter, so this stands for nine
    // appended nodes without running a shader.
    D11().m_immediate.context->CSSetUnorderedAccessViews(0, 1, &nodes, &nine);
    auto copied = [&] {
        u32 count;
        std::memcpy(&count, d3d11shim::BufferBytes(static_cast<ID3D11Buffer*>(Buffer(s.m_countCopy.Get()).gpu)), 4);
        return count;
    };
    // The copy runs before the collection binds the nodes, so the first view copies 9. That
    // binding then sets the counter to 0, and as nothing is appended here, the second view copies
    // 0.
    Submit();
    EXPECT_EQ(copied(), 9u);
    Submit();
    EXPECT_EQ(copied(), 0u) << "the collection's binding reset the counter";
}

TEST_F(PllOitStageTest, AViewWithoutItsListsReturnsTheSceneUntouched) {
    Start({});
    Create(true);
    DeclareWithItems();
    PllOitStage& s = Stage();
    // No collection list: nothing at all.
    m_lists.stages[s.collectionStage] = nullptr;
    EXPECT_EQ(Submit(), m_a);
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
    EXPECT_TRUE(Calls({"ClearUnorderedAccessViewUint", "CopyResource"}).empty());
    // A collection list without the layer counts it needs: skipped, said once.
    m_lists.stages[s.collectionStage] = &m_keys[s.collectionStage];
    m_lists.stages[s.layerCountStage] = nullptr;
    LogCapture log;
    // Submitted twice so that the count below can tell a message given once from one repeated for
    // each view.
    EXPECT_EQ(Submit(), m_a);
    EXPECT_EQ(Submit(), m_a);
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
    EXPECT_EQ(log.Count("no layer-count list"), 1);
}

TEST_F(PllOitStageTest, WithoutItsTechniquesTheSceneIsReturnedUntouched) {
    m_without = {"plloit_compute"};
    Start({});
    // Has to exist before Create, because the missing technique is reported while the stage is
    // being created, and again later by Submit.
    ExpectAssertions expect;
    Create(true);
    EXPECT_TRUE(expect.Saw("idx >= 0"));
    DeclareWithItems();
    EXPECT_EQ(Submit(), m_a);
    EXPECT_TRUE(expect.Saw("m_computeShader && m_graphicsShader"));
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
}

TEST_F(PllOitStageTest, TheHolderHandsOutTheListStagesMeshInitializer) {
    Start({kNvidia});
    OitStage* stage = Create(true);
    const gx::MeshInitializer init = stage->GetMeshInitializer();
    EXPECT_EQ(init.function, &PllOitStage::MeshInitializer);
    // The function is shared by all stages of this type and finds its own through userData, so the
    // two values have to be handed out as a pair.
    EXPECT_EQ(init.userData, stage->pll.Get());
    const gx::Technique* on = m_info->GraphicsTechniques(u32(m_info->GraphicsTechniqueIndex("tag_on")));
    EXPECT_EQ(SoftAlphaMeshGroup(*m_device, on, nullptr, Stage().m_meshGroup), Stage().m_meshGroup);
}

}  // namespace
}  // namespace tavik::test
