// Draw items on a graphics context: header diff, program, blend,
// depth-stencil, raster and scissor, input assembler, resources, then the
// draw through a 20-entry jump table. A fault content can cause (overruns,
// missing slots, writes through a read-only depth view) is logged once per
// item and skips that draw.
#include <algorithm>

#include "gpuvendor/amd_ags.h"
#include "gpuvendor/nvapi.h"
#include "gx/gpu_submit_bind_d11.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"

namespace tavik::gx {

using submit::FirstReport;
using submit::Site;

namespace {

// Five draw types, each with and without instancing, each with and without the item's own stencil
// reference: 5 * 2 * 2.
constexpr u32 kJumpTableSize = 20;

// Can be called from any report, also before a first program is set.
const char* CurrentShaderName(const GpuContextD11& ctx) {
    return ctx.cache.currentGraphicsShader ? submit::ShaderName(ctx.cache.currentGraphicsShader->name) : "";
}

// Forget marker for id arrays: no id equals it, so the next item binds.
void ForgetIds(u16* ids, u32 n) { std::memset(ids, 0xFF, 2 * n); }

// Makes the item's program current, forgets the cached ids it invalidates, sets the stage shaders
// that changed and flushes the read-write lists. On a missing program it returns before touching
// the cache, so the earlier program stays current.
bool SubmitGraphicsShaderPrograms(GpuContextD11& ctx, u32 programId, const DrawItem& item) {
    GraphicsCache& c = ctx.cache;
    u32 pack = 0, index = 0;
    const ShaderBinding* b = nullptr;
    // Id 0 and ids that do not split leave b null and so end in the same report as a program that
    // is not loaded.
    if (programId && tavik::internal::SplitShaderProgramsId(ShaderProgramsId(u16(programId)), &pack, &index))
        b = ctx.m_owner->GetShaderBinding(ShaderProgramsId(u16(programId)));
    if (!b) {
        if (FirstReport(ctx, Site::Program, &item))
            tqLogError("Assert", "Draw item \"%s\" names no loaded shader program (%u). Last marker: %s\n", item.name,
                       programId, ctx.LastMarker());
        return false;
    }
    // One of these stages is enough. The result is later passed to StageSet::Graphics as
    // allStages, so it decides which stages the resources are bound to.
    const bool tess = b->Program<void>(ShaderStage::Hull) || b->Program<void>(ShaderStage::Domain) ||
                      b->Program<void>(ShaderStage::Geometry);
    if (const ShaderBinding* old = c.currentGraphicsShader) {
        // When the set of stages changes, a stage may lack what the caches call bound, so all
        // three kinds are forgotten whatever the masks say.
        const bool flag = tess != c.hasTessOrGs;
        bool cb = flag, res = flag, smp = flag;
        // One id array serves all five stages, so a differing mask in a single stage is enough to
        // forget that kind.
        for (u32 i = 0; i < 5; ++i) {
            cb |= old->cbSlotMask[i] != b->cbSlotMask[i];
            res |= old->resListSlotMask[i] != b->resListSlotMask[i] || old->textureMask[i] != b->textureMask[i];
            smp |= old->samplerSlotMask[i] != b->samplerSlotMask[i];
        }
        if (cb) ForgetIds(c.cbIds, 16);
        if (res) ForgetIds(c.resListIds, 8);
        if (smp) ForgetIds(c.samplerIds, 8);
        // The staged views go together with the ids, since they were laid out for the old
        // program's slots.
        if (old->uavMask != b->uavMask || old->rwResListMask != b->rwResListMask) {
            ForgetIds(c.rwResListIds, 8);
            std::memset(c.uavStaging, 0, sizeof(c.uavStaging));
        }
    }
    c.currentGraphicsShader = b;
    c.hasTessOrGs = tess;
    ID3D11DeviceContext* d = ctx.context;
    // Each stage is compared by native pointer, and the cache is updated inside the call's
    // argument. A stage the program lacks yields null, which unbinds the shader an earlier program
    // left there.
    if (auto* s = b->Program<ID3D11PixelShader>(ShaderStage::Pixel); s != c.ps) d->PSSetShader(c.ps = s, nullptr, 0);
    if (auto* s = b->Program<ID3D11VertexShader>(ShaderStage::Vertex); s != c.vs) d->VSSetShader(c.vs = s, nullptr, 0);
    if (auto* s = b->Program<ID3D11HullShader>(ShaderStage::Hull); s != c.hs) d->HSSetShader(c.hs = s, nullptr, 0);
    if (auto* s = b->Program<ID3D11DomainShader>(ShaderStage::Domain); s != c.ds) d->DSSetShader(c.ds = s, nullptr, 0);
    if (auto* s = b->Program<ID3D11GeometryShader>(ShaderStage::Geometry); s != c.gs)
        d->GSSetShader(c.gs = s, nullptr, 0);
    ++ctx.counters.shaderCount;
    // Runs after the ids were forgotten, so lists that moved to other slots are bound again. Its
    // result decides whether the draw goes on.
    return submit::FlushRwLists(ctx, b->rwResListMask, b->rwResListMap, b->rwResListSizes, b->uavMask,
                                submit::ShaderName(b->name), c.rwTargets, c.rwResListIds, c.uavStaging, true);
}

// Binds state by its native object and reference; false when the draw
// must be skipped (it would write through a read-only depth view).
bool SubmitDepthStencil(GpuContextD11& ctx, ID3D11DepthStencilState* state, u32 stencilRef, const void* subject) {
    GraphicsCache& c = ctx.cache;
    tqAssertMsg((stencilRef & 0xFF) == stencilRef, "(stencilRef & 0xFF) == stencilRef");
    // The mask keeps an oversized reference from spilling into the pointer part of the key below.
    stencilRef &= 0xFF;
    // Clearing two bits and shifting by six leaves the low eight bits free for the reference: a
    // state at 0x1000 with reference 5 gives 0x40005. The state pointer is compared too, because
    // SubmitDepthStencilById can change it without binding.
    const u64 key = (u64(reinterpret_cast<uintptr_t>(state)) & ~u64(3)) << 6 | stencilRef;
    if (key == c.depthStencilKey && state == c.depthStencil) return true;
    ++ctx.counters.depthTestCount;
    // Checked before the cache is written, so a refused state is never recorded as bound. The
    // description is fetched only when the state or reference changes under a read-only view.
    if (c.readOnlyDepth && state) {
        D3D11_DEPTH_STENCIL_DESC d{};
        state->GetDesc(&d);
        if ((d.DepthEnable && d.DepthWriteMask != D3D11_DEPTH_WRITE_MASK_ZERO) ||
            (d.StencilEnable && d.StencilWriteMask != 0)) {
            if (FirstReport(ctx, Site::ReadOnlyDepth, subject))
                tqLogError("Assert",
                           "Current DSV is read-only, but the draw is attempting to write. Last marker: %s. Shader: "
                           "%s\n",
                           ctx.LastMarker(), CurrentShaderName(ctx));
            return false;
        }
    }
    c.depthStencilKey = key;
    c.depthStencil = state;
    ctx.context->OMSetDepthStencilState(state, stencilRef);
    return true;
}

// Depth bounds go to the context that records the draw.
bool SetDepthBounds(GpuContextD11& ctx, float minDepth, float maxDepth, const void* subject) {
    GraphicsCache& c = ctx.cache;
    if (minDepth == c.depthBoundsMin && maxDepth == c.depthBoundsMax) return true;
    // The range 0 to 1 covers all depths and therefore counts as the test being off.
    const bool enabled = !(minDepth == 0.0f && maxDepth == 1.0f);
    GpuDeviceD11& device = *ctx.m_owner;
    // Only turning the test on needs the capability; items with the full range pass on any device.
    // The cached range is left alone on failure, so the next item with this range is checked
    // again.
    if (enabled && !(device.m_caps.flags & GpuCapabilityFlags::depthBoundsTest)) {
        if (FirstReport(ctx, Site::DepthBounds, subject))
            tqLogError("Assert", "!dbtEnabled || output.m_owner.m_caps.depthBoundsTest. Last marker: %s. Shader: %s\n",
                       ctx.LastMarker(), CurrentShaderName(ctx));
        return false;
    }
    c.depthBoundsMin = minDepth;
    c.depthBoundsMax = maxDepth;
    // The bounds test is not part of the Direct3D 11 interface, so it goes through the vendor
    // library that is present. With neither, only switching it off can get here, and that needs no
    // call.
    if (device.m_nvidiaRegistered)
        NvAPI_D3D11_SetDepthBoundsTest(ctx.context, enabled ? 1u : 0u, minDepth, maxDepth);
    else if (device.m_amd)
        agsDriverExtensionsDX11_SetDepthBounds(device.m_amd, ctx.context, enabled, minDepth, maxDepth);
    else
        tqAssertMsg(!enabled, "!dbtEnabled");
    return true;
}

// Resolves a state id and binds it with the state's own reference, or only stages it when the item
// brings a reference. The depth bounds belong to the state and are set in both cases.
bool SubmitDepthStencilById(GpuContextD11& ctx, u32 id, bool hasStencilRef, const void* subject) {
    const NativeDepthStencil* e = id ? ctx.m_owner->GetDepthStencil(id) : nullptr;
    if (!e) {
        tqAssertMsg(id != 0, "id != 0");
        return false;
    }
    if (!hasStencilRef) {
        if (!SubmitDepthStencil(ctx, e->state, e->stencilRef, subject)) return false;
    } else if (ctx.cache.depthStencil != e->state) {
        // The draw entry binds it with the item's reference.
        ctx.cache.depthStencil = e->state;
        // Key 0 makes the comparison in SubmitDepthStencil fail, so the draw entry really binds
        // the staged state. If the state is unchanged the key is kept, and an equal reference then
        // costs no call.
        ctx.cache.depthStencilKey = 0;
    }
    return SetDepthBounds(ctx, e->depthBoundsMin, e->depthBoundsMax, subject);
}

// Binds the raster state and, when the item has one, its scissor rectangle. It returns nothing: an
// id without a state asserts and leaves the bound raster state in place.
void SubmitRaster(GpuContextD11& ctx, u32 id, const StateGroupScissor* rect) {
    const NativeRaster* e = id ? ctx.m_owner->GetRaster(id) : nullptr;
    if (!e) {
        tqAssertMsg(id != 0, "id != 0");
        return;
    }
    // Each raster id holds two native states; the second is used when the item carries a
    // rectangle.
    ID3D11RasterizerState* state = e->states[rect ? 1 : 0];
    GraphicsCache& c = ctx.cache;
    // Counted once per item, even when both the state and the rectangle are set.
    if (state != c.raster || rect) ++ctx.counters.rasterCount;
    if (state != c.raster) ctx.context->RSSetState(c.raster = state);
    if (rect) {
        // An empty rectangle, with r equal to l, is accepted. An inverted one returns before the
        // call, so the rectangle set earlier stays.
        if (!tqVerifyMsg(rect->r >= rect->l && rect->b >= rect->t,
                         "rect.right >= rect.left && rect.bottom >= rect.top"))
            return;
        const D3D11_RECT r = {s32(rect->l), s32(rect->t), s32(rect->r), s32(rect->b)};
        ctx.context->RSSetScissorRects(1, &r);
    }
}

bool SubmitPrimitiveType(GpuContextD11& ctx, u32 primitive, const void* subject) {
    tqAssertMsg((primitive & 0x7F) == primitive, "(primitive&0x7F)==primitive");
    // The mask keeps the value in seven bits, so what is cached, compared and cast is the same
    // number.
    primitive &= 0x7F;
    if (primitive == ctx.cache.topology) return true;
    if (primitive == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED) {
        if (FirstReport(ctx, Site::Topology, subject))
            tqLogError("Assert", "primitive != D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED. Last marker: %s. Shader: %s\n",
                       ctx.LastMarker(), CurrentShaderName(ctx));
        return false;
    }
    ctx.cache.topology = primitive;
    ctx.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY(primitive));
    return true;
}

// Layout, index buffer and streams of a record.
bool SubmitInputAssembler(GpuContextD11& ctx, const InputAssemblerRecord& rec, const void* subject) {
    GraphicsCache& c = ctx.cache;
    GpuDeviceD11& device = *ctx.m_owner;
    // The current program must be set first; SubmitDrawState sees to that by its order.
    if (!tqVerifyMsg(c.currentGraphicsShader, "output.currentGraphicsShader")) return false;
    // Layout.
    if (rec.InputLayout() != c.inputLayout) {
        ID3D11InputLayout* layout = rec.InputLayout() ? device.m_streams.GetInputLayout(rec.InputLayout()) : nullptr;
        ctx.context->IASetInputLayout(layout);
        ++ctx.counters.inputAssemblerCount;
        u32 first = 0, second = 0;
        if (rec.InputLayout()) device.m_streams.GetStreamCounts(rec.InputLayout() & 0x7FFFF, &first, &second);
        c.inputLayout = rec.InputLayout();
        // Remembered for the stream binding below, which must cover the slots the layout reads,
        // and clamped to the size of the cached arrays.
        c.layoutBuffers = std::min(first + second, GraphicsCache::kStreams);
    }
    // Index buffer.
    const u32 ibKey = rec.indexBuffer | u32(rec.Index32()) << 31;
    // The index width sits in bit 31 of the key, so one buffer read with another width counts as a
    // change: buffer 5 is 5 with 16-bit and 0x80000005 with 32-bit indices.
    if (ibKey != c.indexBuffer) {
        ID3D11Buffer* native = nullptr;
        // Zeroed first, so a missing or unsuitable buffer leaves no readable indices and
        // CheckDrawOverrun refuses an indexed draw that wants some.
        c.ibCount = 0;
        if (rec.indexBuffer) {
            if (device.m_buffers.IsValidId(rec.indexBuffer)) {
                const GxBuffer& b = device.m_buffers[rec.indexBuffer];
                tqAssertMsg((b.bindFlags & BufferBindFlags::IndexBufferAny) != 0,
                            "(buffer.bindFlags & BufferBindFlags::IndexBufferAny) != 0");
                tqAssertMsg(b.gpu, "buffer.gpu");
                if ((b.bindFlags & BufferBindFlags::IndexBufferAny) && b.gpu) {
                    native = b.Native();
                    // Counted in indices, not bytes: 1200 bytes hold 600 16-bit or 300 32-bit
                    // indices. CheckDrawOverrun compares in the same unit.
                    c.ibCount = b.size / (rec.Index32() ? 4 : 2);
                }
            }
        }
        ctx.context->IASetIndexBuffer(native, rec.Index32() ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT, 0);
        c.indexBuffer = ibKey;
        ++ctx.counters.indexBufferCount;
    }
    // Streams.
    const u32 total = std::min(rec.NumStreams(), GraphicsCache::kStreams);
    const u32* offsets = rec.Offsets();
    const u16* buffers = rec.Buffers();
    const u8* strides = rec.Strides();
    bool differ = false;
    for (u32 i = 0; i < total; ++i) {
        // All ones marks an offset that has not been filled in yet, so it must not be used as a
        // byte offset.
        if (offsets[i] == 0xFFFFFFFFu) {
            if (FirstReport(ctx, Site::CpuSkinned, subject))
                tqLogError("Assert",
                           "inOffsets[i] != 0xFFFFFFFFU: Did you submit a CPU-skinned object before the CPU-skinning "
                           "job finished? Last marker: %s. Shader: %s\n",
                           ctx.LastMarker(), CurrentShaderName(ctx));
            return false;
        }
        ID3D11Buffer* native = nullptr;
        // Stays 0 when the buffer cannot be used, so the overrun check refuses a draw that would
        // fetch bytes from this stream.
        u32 size = 0;
        if (buffers[i] && device.m_buffers.IsValidId(buffers[i])) {
            const GxBuffer& b = device.m_buffers[buffers[i]];
            const bool ok = (b.bindFlags & BufferBindFlags::VertexBuffer) && b.gpu;
            tqAssertMsg(ok, "(buffer.bindFlags & BufferBindFlags::VertexBuffer) && buffer.gpu");
            if (ok) {
                native = b.Native();
                size = b.size;
            }
        }
        GraphicsCache::VertexBufferCache& vb = c.vbCache;
        // Any change in buffer, stride or offset sends the whole range again in one call. The size
        // is not compared, as it is used only by the overrun check.
        differ |= vb.buffers[i] != native || vb.strides[i] != strides[i] || vb.offsets[i] != offsets[i];
        vb.buffers[i] = native;
        vb.strides[i] = strides[i];
        vb.offsets[i] = offsets[i];
        vb.sizes[i] = size;
    }
    if (differ) {
        // Covers the larger of what the layout and the record name: a layout with 4 buffers and a
        // record with 2 streams bind slots 0 to 3.
        const u32 n = std::max(c.layoutBuffers, total);
        ctx.context->IASetVertexBuffers(0, n, c.vbCache.buffers, c.vbCache.strides, c.vbCache.offsets);
        ++ctx.counters.vertexBuffersCount;
    }
    // Vertex streams come first and instance streams follow directly. Both counts are clamped so
    // that they stay inside total: with 5 streams, a record claiming 4 and 3 ends up with 4 and 1.
    c.numVertexStreams = u8(std::min(rec.NumVertexStreams(), total));
    c.numInstanceStreams = u8(std::min(rec.NumInstanceStreams(), total - c.numVertexStreams));
    tqAssertMsg(rec.Instances() != 0, "numInstances != 0");
    // A count of 0 asserts and is then treated as 1, so the draw entries find at least one
    // instance.
    c.numInstances = rec.Instances() ? rec.Instances() : 1;
    return true;
}

// Binds the item's constant buffers, samplers and resource lists for the current program, which
// must not be null here.
bool SubmitGraphicsResources(GpuContextD11& ctx, const DrawItem& item) {
    const submit::Table t = submit::Table::Read(item.Resources());
    const char* failed = nullptr;
    // The table's masks decide how many ids are read, so they are checked against the header
    // before any id is used.
    if (!t.Matches(item.header, &failed)) {
        if (FirstReport(ctx, Site::Table, &item))
            tqLogError("Assert", "%s. Last marker: %s. Shader: %s\n", failed, ctx.LastMarker(), CurrentShaderName(ctx));
        return false;
    }
    GraphicsCache& c = ctx.cache;
    const submit::StageSet s = submit::StageSet::Graphics(*c.currentGraphicsShader, c.hasTessOrGs);
    submit::BindState b = {c.cbIds, c.samplerIds, c.resListIds, c.cbStaging, c.samplerStaging, c.srvStaging};
    // Stops at the first kind that fails, which skips the draw. What was bound until then stays
    // bound and cached.
    return submit::BindConstantBuffers(ctx, s, b, t, &ctx.counters.constantsCount) &&
           submit::BindSamplers(ctx, s, b, t, &ctx.counters.samplersCount) &&
           submit::BindResourceLists(ctx, s, b, t, &ctx.counters.texturesCount);
}

// Whether the draw stays inside its buffers; reported once per item.
bool CheckDrawOverrun(GpuContextD11& ctx, bool indexed, bool instanced, u32 count, u32 vbOffset, u32 ibOffset,
                      const DrawItem& item) {
    const GraphicsCache& c = ctx.cache;
    const char* kind = indexed ? "Indexed" : "Linear";
    // An indexed draw's highest index is not known here, so only the base vertex is checked to lie
    // inside. A linear draw is checked to its last vertex: offset 4 and count 3 need 7 vertices.
    const u64 vertices = indexed ? u64(vbOffset) + 1 : u64(vbOffset) + count;
    for (u32 i = 0; i < c.numVertexStreams; ++i) {
        // Computed in 64 bits so that large offsets cannot wrap round and pass. With a stream
        // offset of 32, 7 vertices and a stride of 16, the buffer needs 144 bytes.
        const u64 end = u64(c.vbCache.offsets[i]) + vertices * c.vbCache.strides[i];
        if (end > c.vbCache.sizes[i]) {
            // The stream number is part of the report key, so two faulty streams of one item are
            // reported separately; the index buffer uses 0xFFFF instead.
            if (FirstReport(ctx, Site::Overrun, &item, i))
                tqLogError("Assert", "offset <= output.vbCache.sizes[i]: Draw%s VB overread \"%s\" Shader %s\n", kind,
                           ctx.LastMarker(), CurrentShaderName(ctx));
            return false;
        }
    }
    if (instanced) {
        // Instance streams start where the vertex streams end, as SubmitInputAssembler counted
        // them, and advance once per instance rather than per vertex.
        for (u32 k = c.numVertexStreams; k < u32(c.numVertexStreams) + c.numInstanceStreams; ++k) {
            const u64 end = u64(c.vbCache.offsets[k]) + u64(c.vbCache.strides[k]) * c.numInstances;
            if (end > c.vbCache.sizes[k]) {
                if (FirstReport(ctx, Site::Overrun, &item, k))
                    tqLogError("Assert",
                               "offset <= output.vbCache.sizes[k]: Draw%sInstanced InstanceVB overread \"%s\" Shader "
                               "%s\n",
                               kind, ctx.LastMarker(), CurrentShaderName(ctx));
                return false;
            }
        }
    }
    // All three values are in indices: offset 590 and count 12 need 602, which a buffer of 600
    // refuses.
    if (indexed && u64(ibOffset) + count > c.ibCount) {
        if (FirstReport(ctx, Site::Overrun, &item, 0xFFFF))
            tqLogError("Assert", "ibOffset + count <= output.ibCount: DrawIndexed IB overread \"%s\" Shader %s\n",
                       ctx.LastMarker(), CurrentShaderName(ctx));
        return false;
    }
    return true;
}

// Adds the draw to the frame counters, with primitives derived from the topology. Topologies not
// listed here add to the vertex count only.
void AddStatistics(GpuContextD11& ctx, u32 topology, u32 count, u32 instances) {
    GpuContextCounters& s = ctx.counters;
    s.vertCount += count * instances;
    switch (topology) {
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
            // The division comes first, so leftover vertices are dropped per instance: 7 vertices
            // in 2 instances give 2 * 2 triangles, not 14 / 3.
            s.triCount += count / 3 * instances;
            break;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
            // Each vertex after the second adds a triangle, so 5 vertices make 3. The test keeps
            // the unsigned subtraction from wrapping on shorter strips.
            s.triCount += (count > 2 ? count - 2 : 0) * instances;
            break;
        case D3D11_PRIMITIVE_TOPOLOGY_LINELIST:
            s.lineCount += count / 2 * instances;
            break;
        case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP:
            s.lineCount += (count > 1 ? count - 1 : 0) * instances;
            break;
        case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST:
            s.pointCount += count * instances;
            break;
        default:
            break;
    }
}

// The last step of an item, with one instance per supported slot of the jump table. It relies on
// SubmitDrawState having filled the stream, instance and depth-stencil caches. All checks come
// before the counters, so a skipped draw is not counted.
template <bool kIndexed, bool kInstanced, bool kStencilRef>
bool DrawEntry(GpuContextD11& ctx, const DrawItem& item) {
    // The linear form is read for indexed draws too, from the same address; the indexed form is
    // loaded only for its index offset.
    const internal::DrawLinear a = internal::DrawLinear::Load(item.DrawArgs());
    u32 ibOffset = 0;
    if constexpr (kIndexed) ibOffset = internal::DrawIndexed::Load(item.DrawArgs()).ibOffset;
    GraphicsCache& c = ctx.cache;
    // SubmitDepthStencilById has only staged the state for these items; here it is bound together
    // with the item's reference.
    if constexpr (kStencilRef)
        if (!SubmitDepthStencil(ctx, c.depthStencil, a.StencilRef(), &item)) return false;
    // The count comes from the input assembler record, while the jump table slot decides whether
    // it is used. Without instancing the statistics must count one instance as well, hence the
    // reset to 1.
    u32 instances = c.numInstances;
    if constexpr (kInstanced) {
        if (instances < 1) {
            tqAssertMsg(false, "!instanced || output.numInstances >= 1");
            return false;
        }
    } else if (instances != 1) {
        tqAssertMsg(false, "instanced || output.numInstances == 1");
        instances = 1;
    }
    if (!CheckDrawOverrun(ctx, kIndexed, kInstanced, a.Count(), a.VbOffset(), ibOffset, item)) return false;
    if (!SubmitPrimitiveType(ctx, a.Topology(), &item)) return false;
    ++ctx.counters.drawCount;
    // Reached only when the draw is certain to be issued.
    ctx.MarkWork();
    AddStatistics(ctx, a.Topology(), a.Count(), instances);
    // Base vertices are 24-bit and never negative here.
    if constexpr (kIndexed && kInstanced)
        ctx.context->DrawIndexedInstanced(a.Count(), instances, ibOffset, int(a.VbOffset()), 0);
    else if constexpr (kIndexed)
        ctx.context->DrawIndexed(a.Count(), ibOffset, int(a.VbOffset()));
    else if constexpr (kInstanced)
        ctx.context->DrawInstanced(a.Count(), instances, a.VbOffset(), 0);
    else
        ctx.context->Draw(a.Count(), a.VbOffset());
    return true;
}

// Indirect and precompiled draws have no argument format yet.
bool UnsupportedEntry(GpuContextD11& ctx, const DrawItem& item) {
    // The remainder by 5 strips instancing and stencil reference from the slot number, so slot 13
    // is reported as draw type 3.
    if (FirstReport(ctx, Site::DrawType, &item))
        tqLogError("Assert", "false && \"todo\": draw type %u of \"%s\" is not supported\n",
                   item.header.DrawFunction() % 5, item.name);
    return false;
}

using DrawFn = bool (*)(GpuContextD11&, const DrawItem&);
// The slot is the draw type plus 5 when instanced plus 10 with a stencil reference: slot 16 is 10
// + 5 + 1, an indexed, instanced draw with its own reference. The order of the entries must keep
// to this sum.
constexpr DrawFn kJumpTable[kJumpTableSize] = {
    DrawEntry<false, false, false>, DrawEntry<true, false, false>, UnsupportedEntry, UnsupportedEntry, UnsupportedEntry,
    DrawEntry<false, true, false>,  DrawEntry<true, true, false>,  UnsupportedEntry, UnsupportedEntry, UnsupportedEntry,
    DrawEntry<false, false, true>,  DrawEntry<true, false, true>,  UnsupportedEntry, UnsupportedEntry, UnsupportedEntry,
    DrawEntry<false, true, true>,   DrawEntry<true, true, true>,   UnsupportedEntry, UnsupportedEntry, UnsupportedEntry,
};

// The binding work of an item; false when the draw is skipped.
bool SubmitDrawState(GpuContextD11& ctx, const DrawItem& item) {
    GraphicsCache& c = ctx.cache;
    const DrawStateIndex h = item.header;
    // Set bits mark the header fields that differ from the last item's. The new header is stored
    // before the work is done; if a step fails, SubmitDrawItem puts it back to 0.
    const u64 diff = h.header ^ c.lastHeader;
    c.lastHeader = h.header;
    const StateGroupScissor* scissor = item.Scissor();
    // The program fills the bits from 49 up, blend bits 42 to 48, depth-stencil 35 to 41 and
    // raster 20 to 32. Bit 19 tells whether the item has its own stencil reference; losing it
    // means the state's own reference must be bound again.
    const bool program = (diff >> 49) != 0;
    const bool blend = ((diff >> 42) & 0x7F) != 0;
    // A forgotten key (a new depth view may be read-only) redoes the
    // depth-stencil work even when the item's state did not change.
    const bool depth = ((diff >> 35) & 0x7F) != 0 || ((diff >> 19 & 1) && !h.HasStencilRef()) ||
                       (c.depthStencilKey == 0 && !h.HasStencilRef());
    // The header does not hold the rectangle's coordinates, so they are compared on their own; two
    // items with equal headers can still need different scissors.
    const bool raster =
        ((diff >> 20) & 0x1FFF) != 0 || (scissor && std::memcmp(scissor, c.lastScissor, sizeof(c.lastScissor)) != 0);
    // The program goes first: the input assembler refuses to run without one, the resources take
    // their stages and masks from it, and the reports print its name.
    if (program && !SubmitGraphicsShaderPrograms(ctx, h.Program(), item)) return false;
    const ShaderBinding* b = c.currentGraphicsShader;
    if (!b) return false;
    // The pass's read-write lists may change under the same program.
    if (!program && b->uavMask &&
        !submit::FlushRwLists(ctx, b->rwResListMask, b->rwResListMap, b->rwResListSizes, b->uavMask,
                              submit::ShaderName(b->name), c.rwTargets, c.rwResListIds, c.uavStaging, true))
        return false;
    if (blend) {
        const NativeBlend* e = h.Blend() ? ctx.m_owner->GetBlend(h.Blend()) : nullptr;
        // A missing blend state asserts but does not skip the draw, which then uses the blend
        // state already bound.
        if (tqVerifyMsg(e, "item.atomicReady != 0")) {
            ++ctx.counters.blendCount;
            ctx.context->OMSetBlendState(e->state, e->blendFactor, e->sampleMask);
        }
    }
    if (depth && !SubmitDepthStencilById(ctx, h.DepthStencil(), h.HasStencilRef(), &item)) return false;
    if (raster) {
        SubmitRaster(ctx, h.Raster(), scissor);
        // Kept for the next comparison. Without a rectangle the copy is zeroed, so a later item
        // with a nonzero one sets it again.
        if (scissor)
            std::memcpy(c.lastScissor, scissor, sizeof(c.lastScissor));
        else
            std::memset(c.lastScissor, 0, sizeof(c.lastScissor));
    }
    const InputAssemblerRecord* record = item.InputAssembler();
    // No header bit covers the record, so this runs for each item and relies on its own
    // comparisons to leave out calls.
    if (!record || !SubmitInputAssembler(ctx, *record, &item)) return false;
    if (h.HasResources() && !SubmitGraphicsResources(ctx, item)) return false;
    return true;
}

// Checks that the header is consistent, binds the item's state and runs its draw entry. An item
// refused by the first check has changed nothing in the cache.
void SubmitDrawItem(GpuContextD11& ctx, const DrawItem& item) {
    const u32 jump = item.header.DrawFunction();
    const bool stencil = item.header.HasStencilRef();
    // The flag and the slot must agree: with the flag set, SubmitDepthStencilById leaves the
    // binding to the draw entry, and only slots from 10 up do it.
    if (jump >= kJumpTableSize || stencil != (jump >= 10)) {
        if (FirstReport(ctx, Site::DrawType, &item))
            tqLogError("Assert",
                       "(!hasStencilRef && jmpIdx<10) || (hasStencilRef && jmpIdx>=10 && jmpIdx<20): \"%s\" has "
                       "draw function %u\n",
                       item.name, jump);
        return;
    }
    // A skipped draw leaves the cache as bound so far; the next item
    // compares against a forgotten header and redoes its state work.
    if (!SubmitDrawState(ctx, item) || !kJumpTable[jump](ctx, item)) ctx.cache.lastHeader = 0;
}

}  // namespace

void Submit_Draw(GpuContextD11& ctx, const DrawItem& item) {
    // Without per-draw markers the item is submitted directly, with no marker or profile zone.
    if (!PerDrawMarkersEnabled()) {
        SubmitDrawItem(ctx, item);
        return;
    }
    Submit_DebugMarker_(ctx, item.name);
    {
        // The zone ends with the inner block, before the marker is popped, so the two nest
        // properly. SubmitDrawItem reports its own faults and returns nothing, so the pop also
        // follows a skipped draw.
        u32 hash = 0;
        ProfileZone zone(item.name, &hash);
        SubmitDrawItem(ctx, item);
    }
    Submit_DebugMarker_(ctx, nullptr);
}

}  // namespace tavik::gx
