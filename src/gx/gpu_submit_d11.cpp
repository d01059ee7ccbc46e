// Dispatch items on a compute or graphics context: the compute program,
// its resources and read-write lists, and the dispatch. A fault content can
// cause is logged once and skips the dispatch.
#include "gx/gpu_submit_bind_d11.h"
#include "tavik/core/log.h"
#include "tavik/gx/dispatch_item.h"

namespace tavik::gx {

using submit::FirstReport;
using submit::Site;

namespace {

// The compute cache of a context; null (reported) for copy contexts.
ComputeCache* ComputeOf(BaseContextD11& ctx) {
    // The context type picks the downcast, so ctxType must match the object's real class.
    switch (ContextType(ctx.ctxType)) {
        case ContextType::Graphics: {
            auto& g = static_cast<GpuContextD11&>(ctx);
            // Asking for the cache is enough to set this flag on a graphics context, even when the
            // caller then finds a fault and binds nothing.
            g.cache.computeBindingsActive = true;
            return &g.cache.compute;
        }
        case ContextType::Compute:
            return &static_cast<ComputeContextD11&>(ctx).cache;
        default:
            tqAssertMsg(false, "false");
            return nullptr;
    }
}

// The mark stays until the next Submit_Dispatch reads and clears it, so a fault in any earlier
// step of the item reaches the dispatch.
void Skip(ComputeCache& c) { c.skipDispatch = true; }

}  // namespace

const ShaderBinding* CurrentGraphicsShader(const GpuContextD11& ctx) { return ctx.cache.currentGraphicsShader; }

// Looks the program up without ComputeOf, so a query leaves computeBindingsActive as it was. Other
// context types give null without an assert.
const ComputeBinding* CurrentComputeShader(const BaseContextD11& ctx) {
    switch (ContextType(ctx.ctxType)) {
        case ContextType::Graphics:
            return static_cast<const GpuContextD11&>(ctx).cache.compute.currentComputeShader;
        case ContextType::Compute:
            return static_cast<const ComputeContextD11&>(ctx).cache.currentComputeShader;
        default:
            return nullptr;
    }
}

void Submit_ComputeShaderPrograms(BaseContextD11& ctx, ShaderProgramsId id) {
    ComputeCache* c = ComputeOf(ctx);
    if (!c) return;
    const ComputeBinding* b = id.Value() ? ctx.m_owner->GetComputeBinding(id) : nullptr;
    if (!b) {
        // Keyed by the id rather than by an address, so each missing program is reported once per
        // context.
        if (FirstReport(ctx, Site::Program, nullptr, id.Value()))
            tqLogError("Assert", "Dispatch names no loaded compute program (%u). Last marker: %s\n", u32(id.Value()),
                       ctx.LastMarker());
        c->currentComputeShader = nullptr;
        Skip(*c);
        return;
    }
    if (b == c->currentComputeShader) {
        tqLogWarn("Todo", "Redundant shader state change was not detected/avoided by Submit_DispatchItem?\n");
        return;
    }
    // The id caches only tell which ids were bound last, not for which slots. When a mask differs,
    // equal ids no longer prove that the new program's slots are filled, so that kind is
    // forgotten. This must happen before currentComputeShader is replaced.
    if (const ComputeBinding* old = c->currentComputeShader) {
        if (old->cbufferMask != b->cbufferMask) std::memset(c->cbIds, 0xFF, sizeof(c->cbIds));
        if (old->resListMask != b->resListMask || old->textureMask != b->textureMask)
            std::memset(c->resListIds, 0xFF, sizeof(c->resListIds));
        if (old->samplerMask != b->samplerMask) std::memset(c->samplerIds, 0xFF, sizeof(c->samplerIds));
        if (old->rwResListMask != b->rwResListMask || old->uavMask != b->uavMask) {
            std::memset(c->rwResListIds, 0xFF, sizeof(c->rwResListIds));
            std::memset(c->uavStaging, 0, sizeof(c->uavStaging));
        }
    }
    c->currentComputeShader = b;
    // Two bindings can share one native shader, so the native pointer is compared as well, and the
    // call is left out when it is equal.
    if (auto* shader = b->Program<ID3D11ComputeShader>(); shader != c->shader)
        ctx.context->CSSetShader(c->shader = shader, nullptr, 0);
}

u32 Submit_ComputeResources_(BaseContextD11& ctx, u64 header, const ResourceTable& table) {
    const DrawStateIndex h{header};
    // The size comes from the header's counts, not from the table's masks, so each exit returns
    // the same step even when the two disagree.
    const u32 size = ResourceTable::Size(h.NumSamplers(), h.NumResLists(), h.NumCBuffers());
    ComputeCache* c = ComputeOf(ctx);
    if (!c) return size;
    const submit::Table t = submit::Table::Read(&table);
    const char* failed = nullptr;
    if (!t.Matches(h, &failed)) {
        if (FirstReport(ctx, Site::Table, &table))
            tqLogError("Assert", "%s. Last marker: %s\n", failed, ctx.LastMarker());
        Skip(*c);
        return size;
    }
    // The slot masks come from the program, so without one there is nothing to bind against.
    if (!c->currentComputeShader) {
        Skip(*c);
        return size;
    }
    const submit::StageSet s = submit::StageSet::Compute(*c->currentComputeShader);
    submit::BindState b = {c->cbIds, c->samplerIds, c->resListIds, c->cbStaging, c->samplerStaging, c->srvStaging};
    u32 uncounted = 0;  // compute binds are not in the graphics statistics
    // The first kind that fails stops the others; the dispatch will not run, so their bindings are
    // not needed.
    if (!submit::BindConstantBuffers(ctx, s, b, t, &uncounted) || !submit::BindSamplers(ctx, s, b, t, &uncounted) ||
        !submit::BindResourceLists(ctx, s, b, t, &uncounted))
        Skip(*c);
    return size;
}

bool Submit_Dispatch(BaseContextD11& ctx, bool indirect, const void* args) {
    ComputeCache* c = ComputeOf(ctx);
    if (!c) return false;
    const ComputeBinding* b = c->currentComputeShader;
    bool run = !c->skipDispatch && b;
    // Cleared after it was read and before any exit below, so one fault costs one dispatch and not
    // the ones after it.
    c->skipDispatch = false;
    if (run)
        run = submit::FlushRwLists(ctx, b->rwResListMask, b->rwResListMap, b->rwResListSizes, b->uavMask,
                                   submit::ShaderName(b->name), c->rwTargets, c->rwResListIds, c->uavStaging, false);
    if (!run) return false;
    if (!indirect) {
        u32 m[3];
        std::memcpy(m, args, sizeof m);
        // One zero axis means no thread groups at all: (8, 8, 0) is reported and skipped.
        if (!(m[0] && m[1] && m[2])) {
            if (FirstReport(ctx, Site::Dispatch, args))
                tqLogError("Assert", "m.x && m.y && m.z (%u, %u, %u). Last marker: %s\n", m[0], m[1], m[2],
                           ctx.LastMarker());
            return false;
        }
        ctx.MarkWork();
        ctx.context->Dispatch(m[0], m[1], m[2]);
        return true;
    }
    u16 id;
    u32 offset;
    // The record is packed: the id fills bytes 0 and 1, the offset bytes 2 to 5. The copies avoid
    // an unaligned read.
    std::memcpy(&id, args, 2);
    std::memcpy(&offset, static_cast<const u8*>(args) + 2, 4);
    GpuDeviceD11& device = *ctx.m_owner;
    // Id 0 stands for no buffer and is ruled out before the lookup.
    const GxBuffer* buffer = id && device.m_buffers.IsValidId(id) ? &device.m_buffers[id] : nullptr;
    const bool ok = buffer && (buffer->bindFlags & BufferBindFlags::IndirectArgs) && buffer->gpu;
    if (!ok) {
        if (FirstReport(ctx, Site::Dispatch, args))
            tqLogError("Assert",
                       "data.buffer != BufferId(0) && (buffer.bindFlags & BufferBindFlags::IndirectArgs) != 0 && "
                       "buffer.gpu (buffer %u). Last marker: %s\n",
                       u32(id), ctx.LastMarker());
        return false;
    }
    // Work is marked only once nothing can skip the dispatch any more.
    ctx.MarkWork();
    ctx.context->DispatchIndirect(buffer->Native(), offset);
    return true;
}

}  // namespace tavik::gx
