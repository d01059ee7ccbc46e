// State groups over shader packs written by the content tool: a technique's
// serialized group round-trips, and merged stacks select the technique's
// program and bind only the slots it reads.
#include <vector>

#include "contentpack/shader_pack_writer.h"
#include "gx/gx_fixture.h"
#include "gx/sample_stream_formats.h"
#include "support/harness.h"
#include "tavik/core/hash.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/gx/state_group.h"

namespace tavik {
namespace {

using D = gx::StateGroupDescriptor;

// "lit" reads constant buffers 0 and 2, sampler 1 and resource list 0;
// with option bit 0 ("fog") its program set reads constant buffer 5 too.
// "blur" is a compute technique reading constant buffer 3 and needing
// read/write list 0.
content::ShaderPackSource LitPack() {
    // Programs, buffers, samplers and bindings refer to one another by index within the pack, so
    // the order of the push_backs below matters. Inserting an entry ahead of another shifts the
    // indices the techniques use.
    content::ShaderPackSource p;
    p.name = "lit.fxp";
    p.programs[0] = {{}};  // pixel
    p.programs[1] = {{{{"POSITION", 0, d3d11shim::ComponentType::Float, 3}}, "", false}};
    p.programs[5] = {{}};  // compute
    // Index 0 gets mask 0b101 (slots 0 and 2), index 1 gets 0b100101 (slot 5 as well). The name
    // follows from bit 5 of the mask.
    for (u16 cbuffers : {u16(1u << 0 | 1u << 2), u16(1u << 0 | 1u << 2 | 1u << 5)}) {
        content::ShaderBindingSource b;
        b.name = cbuffers & (1u << 5) ? "lit_fog" : "lit";
        b.vertexFormat = "pos3";
        b.stages[0] = {0, 1, 1u << 1, cbuffers, 1};
        // The vertex stage only names its program, so the slots these tests expect to be read come
        // from stage 0.
        b.stages[1].program = 0;
        p.graphicsPrograms.push_back(b);
    }
    content::ComputeBindingSource blur;
    blur.name = "blur";
    blur.program = 0;
    blur.cbufferMask = 1u << 3;
    blur.rwResListMask = 1;
    p.computePrograms.push_back(blur);

    content::TechniqueSource lit;
    lit.name = "lit";
    // Option word 1 has to lead to graphicsPrograms[1], which reads slot 5, and option word 0 to
    // graphicsPrograms[0]. The draw test checks both.
    lit.passes = {{"main", {{1, 1}, {0, 0}}}};
    lit.options = {{"fog", 1, 0, 0, 1}};
    lit.state.technique = content::TechniqueRefSource{"", "lit", 0, false};
    lit.state.optionValue = 0;
    // With a zero mask the technique's own group fixes no option bits, which leaves the fog choice
    // to another group in the stack.
    lit.state.optionMask = 0;
    // Resolves to the pack's only vertex binding, "pos3".
    lit.state.vertexBinding = 1;
    // Pairs of slot and index into the pack: buffer 0 goes to slot 0, and sampler 0 goes to slot 1
    // below. Slot 2 is left out on purpose of the group, so a draw must get it from elsewhere in
    // the stack.
    lit.state.cbuffers = {{0, 0}};
    lit.state.samplers = {{1, 0}};
    p.graphicsTechniques.push_back(lit);
    content::TechniqueSource compute;
    compute.name = "blur";
    compute.passes = {{"main", {{0, 0}}}};
    compute.state.technique = content::TechniqueRefSource{"", "blur", 0, true};
    p.computeTechniques.push_back(compute);

    p.constantBuffers = {{16, 0x4 | 0x8, {}}};
    p.samplers = {gx::SamplerDesc()};
    p.vertexBindings = {{"pos3", 1, 0, {}}};
    return p;
}

class StateGroupPackTest : public test::SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the code below would go on with an incomplete fixture.
        if (HasFatalFailure()) return;
        m_slot = AcquireBuiltPack(LitPack(), "lit.fxp");
        ASSERT_EQ(m_slot, 0);
        m_info = m_device->GetShaderPackPool().Info(m_slot);
        ASSERT_NE(m_info, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed fatally. The initial -1 then marks that there is no
        // pack to release. The release goes through m_device, so it comes before the base
        // teardown.
        if (m_slot >= 0) m_device->GetShaderPackPool().Release(m_slot);
        D11().m_streams.Release(0);
        GxFixture::TearDown();
    }
    const gx::StateGroup* LitState() const {
        return m_info->GraphicsTechniqueState(u32(m_info->GraphicsTechniqueIndex("lit")));
    }
    // A group binding constant buffers {slot, id}, with option words when mask is set.
    gx::StateGroup* Bindings(std::initializer_list<std::pair<u32, u16>> cbuffers, u32 value = 0, u32 mask = 0) {
        gx::StateGroupWriter w;
        w.Begin(*m_device, &GetScope());
        for (auto [slot, id] : cbuffers) w.SetConstantBuffer(slot, ConstantBufferId(id));
        w.SetShaderOptions(value, mask);
        return w.End();
    }

    s32 m_slot = -1;
    const gx::ShaderPackInfo* m_info = nullptr;
};

TEST_F(StateGroupPackTest, AToolSerializedGroupRoundTrips) {
    const gx::StateGroup* g = LitState();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Technique(), m_device->GetTechnqiue(Fnv32a("lit.fxp"), 0).Value());
    EXPECT_FALSE(g->header & gx::StateGroupHeader::Compute);
    gx::StateGroupResources r;
    g->GetResources(&r);
    ASSERT_NE(r.vertexStreams, nullptr);
    EXPECT_EQ(r.vertexStreams->streamFormat, m_device->FindStreamFormat(Fnv32a("pos3")));
    EXPECT_EQ(r.vertexStreams->numBuffers, 0);
    EXPECT_EQ(r.vertexStreams->index32, 1);
    // The group's mask tells what it binds, not what its program reads: slot 0 alone, although
    // "lit" also reads slot 2.
    EXPECT_EQ(r.cbufferMask, 1u);
    EXPECT_EQ(r.cbuffers[0], m_info->ConstantBuffers(0).Value());
    EXPECT_EQ(r.samplerMask, 1u << 1);
    EXPECT_EQ(r.samplers[1], gx::StateDb::GetSamplerId(*m_device, gx::SamplerDesc()));

    const gx::StateGroup* blur = m_info->ComputeTechniqueState(0);
    ASSERT_NE(blur, nullptr);
    EXPECT_TRUE(blur->header & gx::StateGroupHeader::Compute);
}

TEST_F(StateGroupPackTest, DrawsSelectTheProgramAndBindOnlyWhatItReads) {
    // Both groups bind slot 2, with 20 and 21, to show which one wins. Slot 5 is read by just one
    // permutation and slot 7 by neither.
    const gx::StateGroup* material = Bindings({{2, 20}, {5, 50}});
    const gx::StateGroup* object = Bindings({{2, 21}, {7, 70}});
    struct Row {
        const char* what;
        u32 fog;  // the object's option word
        u16 cbufferMask;
        u16 slot5;
    };
    const Row rows[] = {
        {"without fog slot 5 is not read", 0, 1u << 0 | 1u << 2, 0},
        {"with fog the other permutation reads it", 1, 1u << 0 | 1u << 2 | 1u << 5, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Mask 1 is passed for both rows, so fog 0 is an explicit choice of "off" rather than an
        // option left unset.
        const gx::StateGroup* options = Bindings({}, row.fog, 1);
        // Order is priority: for a slot bound twice the earlier group wins, so material's 20 beats
        // object's 21.
        const gx::StateGroup* stack[] = {LitState(), material, object, options};
        gx::FlattenedDrawState out;
        // The 4 is the length of stack and must change with it.
        const gx::IntermediateDrawState h = gx::MergeStates(*m_device, 0, 4, stack, nullptr, nullptr, out);
        ASSERT_NE(h.Programs(), 0u);
        const gx::ShaderBinding* set = m_device->GetShaderBinding(gx::ShaderProgramsId(u16(h.Programs())));
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->allCbSlotsValid, row.cbufferMask);
        EXPECT_EQ(out.vertexFormatName, Fnv32a("pos3"));
        EXPECT_EQ(out.resources.cbufferMask, row.cbufferMask);
        EXPECT_EQ(out.resources.cbuffers[0], m_info->ConstantBuffers(0).Value()) << "the technique's own";
        EXPECT_EQ(out.resources.cbuffers[2], 20) << "the earlier group's";
        EXPECT_EQ(out.resources.cbuffers[5], row.slot5);
        EXPECT_EQ(out.resources.cbuffers[7], 0) << "no program reads slot 7";
        // Two buffers without fog (0b101) and three with it (0b100101), although the stack binds
        // slots 0, 2, 5 and 7 in both rows.
        EXPECT_EQ(h.NumCBuffers(), u32(std::popcount(u32(row.cbufferMask))));
        EXPECT_EQ(out.resources.samplerMask, 1u << 1);
        ASSERT_NE(out.resources.vertexStreams, nullptr);
        // One zero id makes the whole product zero, so a single check covers all three states.
        EXPECT_NE(h.Blend() * h.DepthStencil() * h.Raster(), 0u) << "from the device's default group";
        const u32 layout = m_device->FindInputAssemblerLayout(
            out.resources.vertexStreams->streamFormat, out.vertexFormatName, gx::ShaderProgramsId(u16(h.Programs())));
        EXPECT_NE(layout, 0u);
    }
}

TEST_F(StateGroupPackTest, DispatchesNeedAComputeTechnique) {
    // Slot 4 is bound but not read by "blur", so the merged mask must keep bit 3 alone.
    const gx::StateGroup* bindings = Bindings({{3, 30}, {4, 40}});
    const gx::StateGroup* compute[] = {m_info->ComputeTechniqueState(0), bindings};
    gx::FlattenedComputeState out;
    const gx::IntermediateDrawState h = gx::MergeStates(*m_device, 0, 2, compute, nullptr, nullptr, out);
    EXPECT_NE(h.Programs(), 0u);
    EXPECT_EQ(out.resources.cbufferMask, 1u << 3);
    EXPECT_EQ(out.resources.cbuffers[3], 30);
    // Matches the rwResListMask of 1 given to "blur" in LitPack.
    EXPECT_EQ(out.shaderRequirements, 1u);

    const gx::StateGroup* graphics[] = {LitState()};
    // Both objects must exist before the merge below, which is expected to log and assert. The
    // type of out selects the dispatch form of MergeStates, and a graphics technique there yields
    // program id 0.
    test::LogCapture log;
    test::ExpectAssertions expect;
    EXPECT_EQ(gx::MergeStates(*m_device, 0, 1, graphics, nullptr, nullptr, out).Programs(), 0u);
    EXPECT_TRUE(expect.Saw("isCompute"));
    EXPECT_TRUE(log.Has("A non-compute shader was selected for a dispatch-item!"));
}

}  // namespace
}  // namespace tavik
