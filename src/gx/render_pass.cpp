// Render passes: the writer, pass states, clones, target replacement and
// viewports.
#include "tavik/gx/render_pass.h"

#include <cstring>

#include "gx/gpu_device_d11.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/state_group.h"

namespace tavik::gx {

namespace {

void ApplyViewport(RenderPass& pass, const RenderPassViewport& vp) {
    pass.viewport = vp;
    // A depth range of 0 to 0, as in a zero-filled viewport, becomes 0 to 1. Other ranges, such as
    // 0 to 0.5, are kept.
    if (vp.minDepth == 0.0f && vp.maxDepth == 0.0f) pass.viewport.maxDepth = 1.0f;
}

// A null scope means the heap, and such a block has to be freed individually.
void* AllocateLikeAPass(Scope* scope, u32 size) {
    if (scope) {
        tqAssertMsg(!scope->Sealed(), "!Sealed()");
        return scope->Alloc(size, 8, memory_tags::kGX);
    }
    return AlignedMalloc(size, 8, memory_tags::kGX);
}

}  // namespace

RenderPass* AllocRenderPass(Scope& scope, MemoryTag tag) {
    tqAssertMsg(!scope.Sealed(), "!Sealed()");
    return static_cast<RenderPass*>(scope.Alloc(sizeof(RenderPass), 8, tag));
}

RenderPass* RenderPass_Clone(const RenderPass& self, Scope* scope) {
    auto* pass = scope ? AllocRenderPass(*scope, memory_tags::kGX)
                       : static_cast<RenderPass*>(AlignedMalloc(sizeof(RenderPass), 8, memory_tags::kGX));
    tqAssertMsg(self.format.numRenderTargets == self.numTargets, "self.format.numRenderTargets == self.numTargets");
    // A byte copy, so the clone shares its name and pass state with the original, and both must
    // outlive it.
    std::memcpy(static_cast<void*>(pass), &self, sizeof(RenderPass));
    // Read-write targets travel only when the pass has them.
    if (!self.hasRwTargets) pass->rwTargets = {};
    return pass;
}

// Swaps targets in place without touching the pass's format, which is why the asserts demand the
// same formats and a depth target exactly where there was one before. With n = 0 only the depth
// target is replaced. A refused call returns before anything has changed.
void RenderPass::ReplaceTargets(GpuDevice& gpu, u32 n, const TextureId* newTargets, TextureId depthStencil) {
    // A count other than the pass's would leave formats and targets apart,
    // and more than 8 would write past the array: refused.
    if (n != 0 && !tqVerifyMsg(n == numTargets && n <= kMaxTargets && newTargets,
                               "numTargets == 0 || self.numTargets == numTargets && numTargets <= 8"))
        return;
    tqAssertMsg(!depthStencil.IsValid() == !depth.IsValid(), "(!depthStencil) == (!self.depth)");
    depth = depthStencil;
    for (u32 i = 0; i < n; ++i) {
        tqAssertMsg(gpu.GetTextureInfo(newTargets[i]).format == u32(format.renderTargets[i]),
                    "gpu.GetTextureInfo(targets[i]).format == self.format.renderTargets[i]");
        targets[i] = newTargets[i];
    }
}

void RenderPass::SetViewport(const RenderPassViewport* vp) {
    // A null viewport only clears the flag; the old values stay in the pass, unused as long as
    // hasViewport is honoured.
    hasViewport = vp != nullptr;
    if (vp) ApplyViewport(*this, *vp);
}

// ---------------------------------------------------------------------------
// Writer

RenderPassWriter::~RenderPassWriter() {
    // Each Begin needs its End before the writer is destroyed.
    tqAssertMsg(m_alloc == NoScope(), "m_alloc == ((Scope*)9223372036854775807i64)");
    tqAssertMsg(m_gpu == nullptr, "m_gpu == 0");
}

void RenderPassWriter::Begin(GpuDevice& gpu, Scope& scope) {
    tqAssertMsg(m_alloc == NoScope(), "m_alloc == ((Scope*)9223372036854775807i64)");
    m_gpu = &gpu;
    // m_alloc has three states: NoScope while the writer is not begun, null for the heap, and
    // otherwise the scope to allocate from. A null m_alloc therefore does not mean that Begin is
    // still due.
    m_alloc = &scope;
}

void RenderPassWriter::Begin(GpuDevice& gpu) {
    tqAssertMsg(m_alloc == NoScope(), "m_alloc == ((Scope*)9223372036854775807i64)");
    m_gpu = &gpu;
    m_alloc = nullptr;
}

void RenderPassWriter::End() {
    tqAssertMsg(m_alloc != NoScope(), "m_alloc != ((Scope*)9223372036854775807i64)");
    m_gpu = nullptr;
    // Back to NoScope rather than null, which would read as a writer begun on the heap.
    m_alloc = NoScope();
}

void* RenderPassWriter::Allocate(u32 size) { return AllocateLikeAPass(m_alloc, size); }

const PassState* RenderPassWriter::CreatePassState(ArrayView<const StateGroup* const> drawGroups,
                                                   ArrayView<const StateGroup* const> computeGroups) {
    if (!tqVerifyMsg(m_gpu && m_alloc != NoScope(), "m_gpu && m_alloc != NoScope")) return nullptr;
    auto& device = *static_cast<GpuDeviceD11*>(m_gpu);
    auto* state = static_cast<PassState*>(Allocate(sizeof(PassState)));
    *state = {};
    if (drawGroups.Size()) {
        // The given groups, then the device's default one.
        constexpr u32 kMaxGroups = 16;
        const StateGroup* groups[kMaxGroups + 1];
        u32 n = drawGroups.Size();
        // Cut to 16 so that the default group still has its place: of 20 given groups the first 16
        // are used and the default goes to index 16.
        if (!tqVerifyMsg(n <= kMaxGroups, "count < 16")) n = kMaxGroups;
        for (u32 i = 0; i < n; ++i) groups[i] = drawGroups[i];
        groups[n] = device.m_defaultStateGroup;
        state->draw = CompileMergedStateGroup(*m_gpu, m_alloc, n + 1, groups);
    }
    // Compute groups get no default added. Two or more are merged, while a single one is cloned
    // into the writer's own memory, so the pass state does not depend on the caller's group. With
    // none, or a single null one, compute stays null.
    if (computeGroups.Size() >= 2)
        state->compute = CompileMergedStateGroup(*m_gpu, m_alloc, computeGroups.Size(), computeGroups.Data());
    else if (computeGroups.Size() == 1 && computeGroups[0])
        state->compute = computeGroups[0]->Clone(m_alloc);
    return state;
}

const PassState* RenderPassWriter::CreatePassState(const StateGroup* drawGroup, const StateGroup* computeGroup) {
    const StateGroup* draw[] = {drawGroup};
    const StateGroup* compute[] = {computeGroup};
    // A null group becomes an empty view, not a view of one null, so its half of the pass state
    // stays null.
    return CreatePassState(ArrayView<const StateGroup* const>(draw, drawGroup ? 1 : 0),
                           ArrayView<const StateGroup* const>(compute, computeGroup ? 1 : 0));
}

RenderPass* RenderPassWriter::Create(const char* name, u32 shaderPassIdx, const PassState* passState, u32 numTargets,
                                     const TextureId* targets, TextureId depth, const RenderPassViewport* viewport,
                                     const RwTargetList* rwTargets) {
    if (!tqVerifyMsg(m_gpu && m_alloc != NoScope(), "m_gpu && m_alloc != NoScope")) return nullptr;
    // The pass has room for 8 targets; more is refused rather than cut.
    if (!tqVerifyMsg(numTargets <= RenderPass::kMaxTargets && (numTargets == 0 || targets), "numTargets <= 8"))
        return nullptr;
    // The index is stored in 8 bits below, where 300 would turn into 44.
    tqAssertMsg((shaderPassIdx & 0xFF) == shaderPassIdx, "(shaderPassIdx&0xFF) == shaderPassIdx");

    auto& device = *static_cast<GpuDeviceD11*>(m_gpu);
    auto* pass = m_alloc ? AllocRenderPass(*m_alloc, memory_tags::kGX)
                         : static_cast<RenderPass*>(AlignedMalloc(sizeof(RenderPass), 8, memory_tags::kGX));
    // The read-write lists below rely on this: their mask and count must start at zero.
    std::memset(static_cast<void*>(pass), 0, sizeof(RenderPass));
    pass->name = name;
    // A pass without a state of its own uses the device's default one.
    pass->passState = passState ? passState : device.m_defaultPassState;
    pass->shaderPassIdx = u8(shaderPassIdx);
    pass->numTargets = u8(numTargets);
    pass->hasViewport = viewport != nullptr;
    pass->hasRwTargets = rwTargets != nullptr;
    pass->depth = depth;
    pass->format.numRenderTargets = u8(numTargets);
    pass->format.depth = depth.IsValid() ? u8(m_gpu->GetTextureInfo(depth).format) : RenderPass::kNoDepthFormat;
    for (u32 i = 0; i < numTargets; ++i) {
        pass->targets[i] = targets[i];
        // Formats are recorded next to the targets so that both arrays agree index by index;
        // RenderPass_Clone and ReplaceTargets check against them.
        pass->format.renderTargets[i] = u8(m_gpu->GetTextureInfo(targets[i]).format);
    }
    if (viewport) ApplyViewport(*pass, *viewport);
    if (rwTargets) {
        RenderPass::RwTargets& rw = pass->rwTargets;
        // Valid lists are packed to the front and the mask remembers their slots: lists in slots 1
        // and 4 give mask 0b10010, a count of 2, and entries 0 and 1. The list of a slot is found
        // by counting the mask bits below it.
        for (u32 slot = 0; slot < 8; ++slot) {
            if (!rwTargets->lists[slot].IsValid()) continue;
            tqAssertMsg((rw.rwResListMask & (1u << slot)) == 0, "(mask & i_mask)==0");
            rw.rwResListMask = u16(rw.rwResListMask | (1u << slot));
            rw.lists[rw.rwResListCount++] = rwTargets->lists[slot];
        }
        rw.resetCounters = rwTargets->resetCounters;
    }
    pass->ignorePassState = m_ignorePassState;
    return pass;
}

RenderPass* RenderPassWriter::Create(const char* name, u32 shaderPassIdx, const PassState* passState, TextureId target,
                                     TextureId depth, const RenderPassViewport* viewport) {
    tqAssertMsg(target.IsValid() || depth.IsValid(), "target != TextureId(0) || depthStencil != TextureId(0)");
    // An invalid target makes a depth-only pass with a count of 0. The address of the parameter is
    // good enough, since the target is copied into the pass during the call.
    return Create(name, shaderPassIdx, passState, target.IsValid() ? 1 : 0, &target, depth, viewport, nullptr);
}

}  // namespace tavik::gx
