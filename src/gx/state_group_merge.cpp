// Merging stacks of state groups: the first-wins rules, shared by item
// compilation (MergeStates) and compiled groups (CompileMergedStateGroup).
#include <bit>

#include "gx/gpu_device_d11.h"
#include "tavik/core/log.h"
#include "tavik/gx/shader_ids.h"
#include "tavik/gx/state_group.h"

namespace tavik::gx {

namespace H = StateGroupHeader;

namespace {

// One bit per slot: for n slots, (1 << n) - 1 sets the n lowest bits, so n = 4 would give 0xF.
constexpr u32 kAllCBuffers = (1u << StateGroupResources::kCBuffers) - 1;
constexpr u32 kAllResLists = (1u << StateGroupResources::kResourceLists) - 1;
constexpr u32 kAllSamplers = (1u << StateGroupResources::kSamplers) - 1;

// The states of a stack: for each, the first visited group that sets it.
struct FirstWins {
    // Zero stands for not yet set, so a group holding zero in one of these fields leaves the
    // decision to a later group.
    u32 blend = 0, depthStencil = 0, raster = 0;
    u32 technique = 0;  // without its compute bit
    bool compute = false;
    // Points into the group that supplied it, so that group must stay alive while the result is
    // used.
    const StateGroupScissor* scissor = nullptr;
    u32 optionValue = 0, optionMask = 0;

    // Must be called in priority order, since a value once taken is not replaced. Each state is
    // decided separately, so blend may come from one group and raster from another.
    void Visit(const StateGroup& g) {
        if (!blend) blend = g.Blend();
        if (!depthStencil) depthStencil = g.DepthStencil();
        if (!raster) raster = g.Raster();
        // The compute flag is taken together with the technique, so it describes the winning group
        // and not a later one.
        if (!technique && g.Technique()) {
            technique = g.Technique();
            compute = (g.header & H::Compute) != 0;
        }
        if (!scissor) scissor = g.GetScissor();
        u32 value = 0, mask = 0;
        if (g.GetOptions(&value, &mask)) {
            tqAssertMsg((value & mask) == value, "(o_options->value & o_options->mask) == o_options->value");
            // Each option bit is decided by the first group whose mask covers it.
            optionValue |= value & mask & ~optionMask;
            // Grows only after the value was merged, as the old mask decides which bits are still
            // open. Value 0b01 with mask 0b11, followed by value 0b110 with mask 0b110, gives
            // value 0b101 and mask 0b111.
            optionMask |= mask;
        }
    }
};

// What the selected program reads.
struct Program {
    u32 id = 0;
    u32 cbufferMask = 0, resourceListMask = 0, samplerMask = 0;
    u32 vertexFormatName = 0;
    u32 rwResListMask = 0;
};

// The technique's program for the pass and the merged options, and the
// slots it reads; nothing without a technique.
Program SelectProgram(GpuDevice& gpu, const FirstWins& states, u32 passIndex, bool dispatch) {
    Program p;
    if (!states.technique) return p;
    // The mask goes along with the value so that an option set to 0 differs from one no group
    // decided.
    const OptionMask options{states.optionValue, states.optionMask};
    u16 cbuffers = 0;
    u8 resLists = 0, samplers = 0;
    if (dispatch) {
        u8 rw = 0;
        p.id = gpu.GetComputeProgram(ComputeTechniqueId(states.technique), passIndex, options, &cbuffers, &resLists,
                                     &samplers, &rw)
                   .Value();
        p.rwResListMask = rw;
    } else {
        p.id = gpu.GetGraphicsProgram(GraphicsTechniqueId(states.technique), passIndex, options, &cbuffers, &resLists,
                                      &samplers, &p.vertexFormatName)
                   .Value();
    }
    // Without a program the slot masks are dropped too, so the later binding merge takes no ids.
    if (!p.id) return Program();
    p.cbufferMask = cbuffers;
    p.resourceListMask = resLists;
    p.samplerMask = samplers;
    return p;
}

// Runs over the stack twice: the first pass settles states and options, which select the program,
// and the second gathers only the slots that program reads. The passes cannot be joined, because a
// late group may still change the options. The caller passes program in its zero state, which
// stands if no program is selected.
IntermediateDrawState Merge(GpuDevice& gpu, u32 passIndex, u32 count, const StateGroup* const* groups,
                            const StateGroup* passGroup, const StateGroup* defaultGroup, bool dispatch,
                            const StateGroupScissor** outScissor, StateGroupResources& outResources, Program& program) {
    outResources = StateGroupResources();
    *outScissor = nullptr;
    // Bounds the visit array, whose two extra places are for the pass group and the default group.
    // Beyond the limit the result is an empty header with no scissor or resources.
    if (!tqVerifyMsg(count < kMaxStackGroups + 1, "count < 16")) return {};
    if (!groups) count = 0;
    // The cast requires gpu to be a GpuDeviceD11. The device's own default may be null as well,
    // hence the second test before it is added.
    if (!defaultGroup) defaultGroup = static_cast<GpuDeviceD11&>(gpu).m_defaultStateGroup;

    const StateGroup* visit[kMaxStackGroups + 2];
    u32 n = 0;
    // The array order is the priority: the pass group overrides the stack, and the default group
    // fills what is still open. Null entries in the stack are skipped.
    if (passGroup) visit[n++] = passGroup;
    for (u32 i = 0; i < count; ++i)
        if (groups[i]) visit[n++] = groups[i];
    if (defaultGroup) visit[n++] = defaultGroup;

    FirstWins states;
    for (u32 i = 0; i < n; ++i) states.Visit(*visit[i]);

    // A stack without a technique is not a mismatch; SelectProgram then returns the empty program.
    // On a real mismatch the program stays 0 while the other states are still merged.
    bool kindOk = true;
    if (states.technique) {
        if (dispatch)
            kindOk = tqVerifyMsg(states.compute, "isCompute");
        else
            kindOk = tqVerifyMsg(!states.compute, "!isCompute");
        if (!kindOk)
            tqLogError("GpuDevice", dispatch ? "A non-compute shader was selected for a dispatch-item!\n"
                                             : "A compute shader was selected for a draw-item!\n");
    }
    if (kindOk) program = SelectProgram(gpu, states, passIndex, dispatch);

    // Visits in the same order as the first pass so that bindings follow the same priority. With
    // zero slot masks the stream records are still picked up.
    for (u32 i = 0; i < n; ++i)
        if (visit[i]->HasResources())
            MergeResourceBindings(outResources, *visit[i], program.cbufferMask, program.resourceListMask,
                                  program.samplerMask);

    // The program id takes the place of the technique in the resulting header. An id too wide for
    // the field becomes 0, so it cannot alter the neighbouring fields.
    u32 programs = program.id;
    if (!tqVerifyMsg((programs & H::kTechniqueMask) == programs, "(program & shader_mask)==program")) programs = 0;
    IntermediateDrawState out;
    out.header = u64(states.raster & H::kRasterMask) << H::kRasterShift |
                 u64(states.depthStencil & H::kDepthStencilMask) << H::kDepthStencilShift |
                 u64(states.blend & H::kBlendMask) << H::kBlendShift | u64(programs) << H::kTechniqueShift |
                 u64(std::popcount(u32(outResources.samplerMask))) << H::kSamplerShift |
                 u64(std::popcount(u32(outResources.cbufferMask))) << H::kCBufferShift |
                 u64(std::popcount(u32(outResources.resourceListMask))) << H::kResListShift;
    if (states.scissor) out.header |= H::Scissor;
    *outScissor = states.scissor;
    return out;
}

}  // namespace

// Draw variant: the scissor and stream pointers in out refer into the input groups, which must
// live as long as out is used. The header is both stored in out and returned.
IntermediateDrawState MergeStates(GpuDevice& gpu, u32 passIndex, u32 count, const StateGroup* const* groups,
                                  const StateGroup* passGroup, const StateGroup* defaultGroup,
                                  FlattenedDrawState& out) {
    Program program;
    out.header =
        Merge(gpu, passIndex, count, groups, passGroup, defaultGroup, false, &out.scissor, out.resources, program);
    out.vertexFormatName = program.vertexFormatName;
    return out.header;
}

// Dispatch variant: it demands a compute technique, and the scissor pointer ends in a local
// because this overload does not hand it on.
IntermediateDrawState MergeStates(GpuDevice& gpu, u32 passIndex, u32 count, const StateGroup* const* groups,
                                  const StateGroup* passGroup, const StateGroup* defaultGroup,
                                  FlattenedComputeState& out) {
    Program program;
    const StateGroupScissor* scissor = nullptr;
    out.header = Merge(gpu, passIndex, count, groups, passGroup, defaultGroup, true, &scissor, out.resources, program);
    // Dispatches bind no streams.
    out.resources.vertexStreams = nullptr;
    out.resources.instanceStreams = nullptr;
    out.shaderRequirements = program.rwResListMask;
    return out.header;
}

// Flattens a stack without pass or default group, so states no group sets stay unset in the
// result. Null entries are skipped, and a null array acts like an empty one. There is no stack
// limit, as the groups are visited directly.
StateGroup* CompileMergedStateGroup(GpuDevice&, Scope* scope, u32 count, const StateGroup* const* groups) {
    using D = StateGroupDescriptor;
    D merged;
    FirstWins states;
    for (u32 i = 0; groups && i < count; ++i) {
        if (!groups[i]) continue;
        states.Visit(*groups[i]);
        // No program is known yet, so each slot counts as required. The stream pointers gathered
        // here refer to the inputs until BuildStateGroup copies the records into the new block.
        MergeResourceBindings(merged.resources, *groups[i], kAllCBuffers, kAllResLists, kAllSamplers);
    }
    merged.blend = states.blend;
    merged.depthStencil = states.depthStencil;
    merged.raster = states.raster;
    merged.technique = states.technique;
    merged.optionValue = states.optionValue;
    merged.optionMask = states.optionMask;
    // A zero state gets no flag, because zero means that no group decided it.
    if (states.blend) merged.flags |= D::Blend;
    if (states.depthStencil) merged.flags |= D::DepthStencil;
    if (states.raster) merged.flags |= D::Raster;
    if (states.technique) merged.flags |= D::Technique;
    // Tests the mask and not the value: mask 0b10 with value 0 is a decision to switch that option
    // off and must be kept.
    if (states.optionMask) merged.flags |= D::ShaderOptions;
    if (states.scissor) {
        merged.scissor = *states.scissor;
        merged.flags |= D::Scissor;
    }
    const StateGroupResources& m = merged.resources;
    // BuildStateGroup asserts that flagged resources are not empty, so the flag is set only when
    // something was bound.
    if (m.vertexStreams || m.instanceStreams || m.samplerMask || m.resourceListMask || m.cbufferMask)
        merged.flags |= D::Resources;
    return BuildStateGroup(scope, merged);
}

}  // namespace tavik::gx
