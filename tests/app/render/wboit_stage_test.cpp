// The weighted blended transparency stage on the stand-in: its targets, the
// collection passes and clears per feature level, the composite into the
// second target, the views it leaves alone, and the mesh groups it hands
// out by the material's "SoftAlpha" tag.
#include "render/wboit_stage.h"
#include "gx/gx_fixture.h"
#include "oit_fixture.h"

namespace tavik::test {
namespace {

// Gives the tests short access to the transparency stage inside the shared fixture and declares
// its collection stages the way a pipeline would.
class WbOitStageTest : public OitFixture {
protected:
    WbOitStage& Stage() { return *m_stage->wb; }
    // The pipeline's stage declaration: collection stage 0, the second one 1.
    void Declare() {
        // Until this is set collectionA is StageIndex(-1), and Submit reports that and returns the
        // scene. The second stage is declared only where the feature level made a second
        // collection pass.
        Stage().collectionA = 0;
        if (Stage().collectionPass_B) Stage().collectionB = 1;
    }
};

struct LevelCase {
    D3D_FEATURE_LEVEL level;
    std::vector<std::string> passes;  // of the journalled draws
    gx::TextureFormat delta;
    int targetClears;
};

// Runs the same items at three feature levels and checks the draws in order, the clears, the
// target formats and the composite's bindings.
TEST_F(WbOitStageTest, EachFeatureLevelCollectsWithItsPassesAndClearsRevealageToOne) {
    // Level 10.0 splits collection into two passes, so its two items of A and one of B plus the
    // composite make four draws. The other levels need one pass and make three. The clears stay at
    // three even with two passes, so the second pass adds to the first one's targets.
    const LevelCase cases[] = {
        {D3D_FEATURE_LEVEL_10_0,
         {"OitCollection_A", "OitCollection_A", "OitCollection_B", "OitComposite"},
         gx::TextureFormat::RG16F,
         3},
        {D3D_FEATURE_LEVEL_10_1, {"OitCollection", "OitCollection", "OitComposite"}, gx::TextureFormat::RG16F, 3},
        {D3D_FEATURE_LEVEL_11_0, {"OitCollection", "OitCollection", "OitComposite"}, gx::TextureFormat::RG8SN, 3},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(int(c.level));
        Start({0x1002, c.level});
        // A fatal failure inside Start returns only from Start, so it has to be checked before the
        // device is used.
        ASSERT_FALSE(HasFatalFailure());
        Create(false);
        Declare();
        Items(0, *Stage().collectionPass_A, "wboit", 2);
        if (Stage().collectionPass_B) Items(1, *Stage().collectionPass_B, "wboit", 1);

        // Submit returns the texture that now holds the finished scene: the second target after a
        // composite, the opaque one when there was nothing to blend.
        EXPECT_EQ(Submit(), m_b);
        EXPECT_EQ(Passes(), c.passes);
        EXPECT_EQ(Calls({"ClearRenderTargetView"}).size(), size_t(c.targetClears));
        for (const d3d11shim::DrawRecord& r : d3d11shim::DrawJournal())
            EXPECT_EQ(r.markers.front(), "Oit") << "the whole call is under one marker";

        const TextureId revealage = FindTexture("OitBD"), delta = FindTexture("OitDelta");
        // Revealage is multiplied down by each layer, so it has to start at one, while the
        // accumulation target below is summed and starts at zero.
        EXPECT_EQ(FirstTexel(revealage, 4), (std::vector<u8>{255, 255, 255, 0}));
        EXPECT_EQ(FirstTexel(FindTexture("OitA"), 8), std::vector<u8>(8, 0));
        EXPECT_EQ(m_device->GetTextureInfo(delta).format, u32(c.delta));
        EXPECT_EQ(m_device->GetTextureInfo(FindTexture("OitA")).format, u32(gx::TextureFormat::RGBA16F));
        EXPECT_EQ(m_device->GetTextureInfo(revealage).flags & 0x800000u, 0x800000u) << "kept, not interpreted";

        // The composite reads the opaque scene and writes the second target.
        const d3d11shim::DrawRecord composite = d3d11shim::DrawJournal().back();
        EXPECT_EQ(Viewed(composite.renderTargets[0]), Native(m_b));
        EXPECT_EQ(composite.depthStencil, nullptr);
        bool readsA = false;
        for (const d3d11shim::BoundObject& o : composite.resources) readsA |= Viewed(o.object) == Native(m_a);
        EXPECT_TRUE(readsA);
    }
}

TEST_F(WbOitStageTest, AViewWithoutTransparentItemsReturnsTheSceneAndSubmitsNothing) {
    Start({});
    Create(false);
    Declare();
    rde::vector<gx::DrawItemKey> empty;
    // No list, an empty one, and a stage past the 64 a view can have.
    m_lists.stages[0] = nullptr;
    EXPECT_EQ(Submit(), m_a);
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
    m_lists.stages[0] = &empty;
    EXPECT_EQ(Submit(), m_a);
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
    // Not even a clear or a target change is made, so an empty view costs no device work.
    EXPECT_TRUE(Calls({"ClearRenderTargetView", "OMSetRenderTargets"}).empty());
    // The list has an item again, so the early return below can only come from the stage number:
    // 64 is one past the last valid stage, 63.
    Items(0, *Stage().collectionPass_A, "wboit", 1);
    Stage().collectionA = 64;
    EXPECT_EQ(Submit(), m_a);
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
}

TEST_F(WbOitStageTest, TheSameTextureAsSourceAndTargetIsReported) {
    Start({});
    Create(false);
    Declare();
    Items(0, *Stage().collectionPass_A, "wboit", 1);
    // The composite would then read the texture it writes, which is what the stage reports.
    m_view.second = m_a;
    ExpectAssertions expect;
    Submit();
    EXPECT_TRUE(expect.Saw("opaqueLighting != lightingTarget"));
}

TEST_F(WbOitStageTest, WithoutItsTechniqueTheSceneIsReturnedUntouched) {
    m_without = {"wboit"};
    Start({});
    ExpectAssertions expect;
    Create(false);
    EXPECT_TRUE(expect.Saw("idx >= 0"));
    EXPECT_EQ(Stage().stateShader, nullptr);
    Declare();
    // The items use another technique because "wboit" is left out here. With an item waiting, the
    // return of the untouched scene comes from the missing state shader and not from an empty
    // list.
    Items(0, *Stage().collectionPass_A, "tag_on", 1);
    EXPECT_EQ(Submit(), m_a);
    EXPECT_TRUE(expect.Saw("stateShader"));
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
}

TEST_F(WbOitStageTest, SubmitBeforeTheStagesAreDeclaredIsReported) {
    Start({});
    Create(false);
    // Created after Create, so that it catches the assertion of Submit alone.
    ExpectAssertions expect;
    EXPECT_EQ(Submit(), m_a);
    EXPECT_TRUE(expect.Saw("collectionA != StageIndex(-1)"));
}

// --- mesh groups ---

struct TagCase {
    const char* technique;
    bool blends;  // the material's state group blends
    bool meshGroup;
    bool reported;
};

// Covers the ways the tag and the material's blending combine. A mesh that gets no group is
// returned as null, and one that does gets the stage's own m_meshGroup.
TEST_F(WbOitStageTest, TheSoftAlphaTagDecidesWhichMeshesGetTheMeshGroup) {
    Start({});
    Create(false);
    gx::BlendDesc blending;
    blending.blendEnable = true;
    blending.src = 4;
    blending.dest = 5;
    gx::StateGroupWriter w;
    w.Begin(*m_device, &GetScope());
    w.SetBlend(blending);
    const gx::StateGroup* blended = w.End();
    w.Begin(*m_device, &GetScope());
    w.SetBlend(gx::BlendDesc());
    const gx::StateGroup* opaque = w.End();

    // An "on" tag gives the group even to an opaque material, in capitals too. An optional tag
    // follows the material's blending. An odd tag gives no group and is reported, while "wboit"
    // gives none silently although its material blends.
    const TagCase cases[] = {
        {"tag_on", false, true, false},        {"tag_on_caps", false, true, false}, {"tag_optional", true, true, false},
        {"tag_optional", false, false, false}, {"tag_odd", true, false, true},      {"wboit", true, false, false},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(std::string(c.technique) + (c.blends ? " blending" : " opaque"));
        const gx::Technique* technique = m_info->GraphicsTechniques(u32(m_info->GraphicsTechniqueIndex(c.technique)));
        // Made anew for each case, so a report from one does not count for the next.
        ExpectAssertions expect;
        const gx::StateGroup* got =
            SoftAlphaMeshGroup(*m_device, technique, c.blends ? blended : opaque, Stage().m_meshGroup);
        EXPECT_EQ(got, c.meshGroup ? Stage().m_meshGroup : nullptr);
        // The odd tag ends in an assertion whose condition is the literal false, so that is the
        // text to look for.
        EXPECT_EQ(expect.Saw("false"), c.reported);
    }
    EXPECT_EQ(
        SoftAlphaMeshGroup(*m_device, m_info->GraphicsTechniques(u32(m_info->GraphicsTechniqueIndex("tag_optional"))),
                           nullptr, Stage().m_meshGroup),
        nullptr)
        << "a material without a state group does not blend";

    // The group the meshes get turns depth testing and writing off.
    gx::DepthStencilDesc off;
    off.depthTest = 0;
    off.depthWrite = 0;
    w.Begin(*m_device, &GetScope());
    w.SetDepthStencil(off);
    // Compared with the depth state of a group built from the same description, so the two
    // settings are checked together.
    EXPECT_EQ(Stage().m_meshGroup->DepthStencil(), w.End()->DepthStencil());
}

}  // namespace
}  // namespace tavik::test
