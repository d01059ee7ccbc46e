// CPU transfers on a context: buffer and constant-buffer mappings, texture
// read-back, copies with multisample resolve, and append counters.
#include <cstring>

#include "gx/dxgi_common.h"
#include "gx/gpu_device_d11.h"
#include "tavik/core/log.h"

namespace tavik::gx {

namespace {

// Moves data between CPU memory and GPU resources for a context, and between GPU resources. Buffer
// maps are counted per buffer and context, so nested maps share one D3D mapping that ends with the
// last Unmap. Constant buffers are written through a CPU copy, which goes to the GPU as a whole on
// Unmap, Update or Synchronize. Textures are mapped for reading only, and texture copies choose
// between a plain copy and a multisample resolve by the source's flags. A ResourceLock carries the
// state from a Map to its matching Unmap and must be cleared by then.
constexpr u32 kMsaaBits = TextureFlags::Msaa8x | TextureFlags::Msaa4x | TextureFlags::Msaa2x;

BaseContextD11& Base(DmaContext* c) { return *static_cast<BaseContextD11*>(c); }

// Only reports a wrong context type; the caller carries on regardless.
void CheckGraphics(const BaseContextD11& ctx) {
    if (!tqVerifyMsg(ctx.ctxType == u16(ContextType::Graphics), "ctx.ctxType == ContextType::Graphics") &&
        DebuggerAttached())
        tqLogError("Assert", "todo");
}

// The downcast is valid only for graphics contexts, so the type tag is tested first and other
// contexts give null.
GpuContextD11* Graphics(BaseContextD11& ctx) {
    return ctx.ctxType == u16(ContextType::Graphics) ? static_cast<GpuContextD11*>(&ctx) : nullptr;
}

void CountUpdate(BaseContextD11& ctx) {
    if (GpuContextD11* g = Graphics(ctx)) ++g->counters.cbUpdateCount;
}

// Mode, info and dbg keep their old values; the next Map of a buffer or constant buffer sets the
// mode again.
void ClearLock(ResourceLock& lock) {
    tqAssertMsg(lock.mapped, "mapped");
    lock.data = nullptr;
    lock.size = 0;
    lock.offset = 0;
    lock.mapped = false;
}

void ReportFailure(HRESULT hr, const char* call) {
    tqLogError("GpuDevice", "%s\n", HResultText(hr));
    if (!tqVerifyMsg(hr == S_OK, "((HRESULT)0L) == hr") && DebuggerAttached()) tqLogError("Assert", "%s", call);
}

// The whole CPU copy through one write-discard mapping: a discard leaves
// the rest of the buffer undefined, so nothing less than all of it goes.
void UploadShadow(BaseContextD11& ctx, ConstantBufferD11& cb, const char* call) {
    D3D11_MAPPED_SUBRESOURCE m{};
    const HRESULT hr = ctx.context->Map(cb.buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &m);
    if (FAILED(hr) || !m.pData) {
        // Map can also be judged failed because of a null pointer although its result says
        // success. E_FAIL stands in then, as S_OK would pass the check in ReportFailure.
        ReportFailure(FAILED(hr) ? hr : E_FAIL, call);
        return;
    }
    std::memcpy(m.pData, cb.Shadow(), cb.Bytes());
    ctx.context->Unmap(cb.buffer, 0);
}

bool IsMsaa(u32 flags) { return (flags & kMsaaBits) != 0; }

// A resolve has to name a concrete format, and it is derived from the source texture.
DXGI_FORMAT ResolveFormat(const NativeTextureStore& t) { return ToD3D(TextureFormat(t.format), true, false); }

// "Not implemented yet" for a buffer where only textures are copied.
bool TexturesOnly(ResourceId dst, ResourceId src) {
    if (dst.IsTexture() && src.IsTexture()) return true;
    if (DebuggerAttached()) tqLogError("Assert", "Not implemented yet");
    tqAssertMsg(false, "false");
    return false;
}

// The two textures of a texture copy; false (nothing to copy) for a buffer
// on either side or a texture without a resource.
bool TexturePair(BaseContextD11& ctx, ResourceId dst, ResourceId src, NativeTextureStore** to,
                 NativeTextureStore** from) {
    // The kinds are checked before the ids are turned into texture slots, since a buffer id would
    // index the wrong table.
    if (!TexturesOnly(dst, src)) return false;
    *to = &ctx.m_owner->m_textures[TextureId(dst).Value()];
    *from = &ctx.m_owner->m_textures[TextureId(src).Value()];
    return (*to)->resource && (*from)->resource;
}

}  // namespace

// A lock has to be unmapped before it goes out of scope; the destructor only asserts this and does
// not unmap.
ResourceLock::~ResourceLock() { tqAssertMsg(mapped == false, "m==false"); }

// ---------------------------------------------------------------------------
// Buffers

void DmaContext::Map(ResourceLock& lock, MapMode mode, BufferId id, u32 size) {
    BaseContextD11& ctx = Base(this);
    CheckGraphics(ctx);
    ctx.ValidateThread();
    GpuDeviceD11& device = *ctx.m_owner;
    if (!tqVerifyMsg(device.m_buffers.IsValidId(id.Value()), "buffer id is live")) return;
    GxBuffer& buffer = device.m_buffers[id.Value()];
    if (size == 0) size = buffer.size;
    const u32 offset = 0;
    // Too large a size is cut to the buffer: 300 bytes asked of a 256-byte buffer gives 256. The
    // sum is taken in 64 bits so it cannot wrap.
    if (!tqVerifyMsg(u64(offset) + size <= buffer.size, "offset + size <= buffer.size")) size = buffer.size;
    tqAssertMsg(mode == MapMode::Read || (buffer.mapFlags & UsageFlags::IsCpuWriteFrequent),
                "mode == MapMode::Read || (buffer.mapFlags & UsageFlags::IsCpuWriteFrequent)");

    lock.mapped = true;
    lock.offset = offset;
    lock.mode = mode;
    lock.info = buffer.info;
    lock.dbg = 0;

    BufferContextState& state = buffer.ctxState[ctx.id];
    const bool first = state.mapReferenceCount == 0;
    if (first) {
        tqAssertMsg(state.mapped == nullptr, "ctxState.mapped == 0");
    } else {
        tqAssertMsg(state.mapped, "ctxState.mapped");
        // A differing mode is reported, but the lock still gets the first mapping with the access
        // that one was made with.
        if (state.mapMode != s32(mode)) {
            if (DebuggerAttached())
                tqLogError("Assert",
                           "Buffer is being mapped more than once concurrently (%d), but the mapMode differs (%d vs "
                           "%d)\n",
                           int(state.mapReferenceCount + 1), int(state.mapMode), int(mode));
            tqAssertMsg(false, "ctxState.mapMode == mode");
        }
    }
    ++state.mapReferenceCount;

    // D3D11 does not allow a subresource to be mapped twice at once, so a nested map must not
    // reach the context again.
    if (!first) {
        tqAssertMsg(buffer.size >= offset + size, "buffer.size >= offset + size");
        lock.size = size < buffer.size ? size : buffer.size;
        lock.data = state.mapped;
        return;
    }
    // Bind flags tell the two kinds of buffer apart: with any set there is a D3D buffer to map,
    // with none the memory is a plain CPU block. Unmap makes the same test.
    if (buffer.bindFlags) {
        tqAssertMsg(buffer.gpu, "buffer.gpu");
        D3D11_MAPPED_SUBRESOURCE m{};
        // A missing GPU buffer is given an error code here, so it takes the same failure path as a
        // refused Map.
        const HRESULT hr =
            buffer.gpu ? ctx.context->Map(buffer.Native(), 0, ToD3D(mode), 0, &m) : HRESULT(E_INVALIDARG);
        if (FAILED(hr) || !m.pData) {
            if (hr == E_OUTOFMEMORY)
                tqLogError("todo", "Map failed due to out of memory\n");
            else
                ReportFailure(FAILED(hr) ? hr : E_FAIL, "ctx.context->Map(buffer.buffer, 0, mode, 0, &results)");
            // Nothing is mapped: neither the count nor the lock says otherwise.
            --state.mapReferenceCount;
            state.mapped = nullptr;
            state.mapMode = -1;
            lock.mapped = false;
            lock.data = nullptr;
            lock.size = 0;
            return;
        }
        // A pitch of 0 is taken as no size given. Otherwise the lock promises no more bytes than
        // the mapping reports.
        if (m.RowPitch != 0) {
            tqAssertMsg(m.RowPitch >= offset + size, "results.RowPitch >= offset + size");
            if (size > m.RowPitch) size = m.RowPitch;
        }
        lock.data = m.pData;
        lock.size = size;
        state.mapped = m.pData;
        state.mapMode = s32(mode);
        return;
    }
    // A CPU-only buffer is its own block.
    if (mode == MapMode::Read) tqAssertMsg(false, "false");
    lock.data = mode == MapMode::Read ? nullptr : buffer.gpu;
    lock.size = size;
    // The context state is filled in for a CPU block as well, because Unmap turns away a buffer
    // whose mapped pointer is null.
    state.mapped = buffer.gpu;
    state.mapMode = s32(mode);
}

void DmaContext::Unmap(ResourceLock& lock, BufferId id) {
    BaseContextD11& ctx = Base(this);
    CheckGraphics(ctx);
    ctx.MarkWork();
    GpuDeviceD11& device = *ctx.m_owner;
    if (!tqVerifyMsg(device.m_buffers.IsValidId(id.Value()), "buffer id is live")) return;
    GxBuffer& buffer = device.m_buffers[id.Value()];
    BufferContextState& state = buffer.ctxState[ctx.id];
    // Returns before the count is touched, so a lock whose Map failed cannot end a mapping that
    // another lock still uses.
    if (!tqVerifyMsg(state.mapped && state.mapReferenceCount, "ctxState.mapped && ctxState.mapReferenceCount") ||
        !lock.mapped)
        return;
    tqAssertMsg(state.mapMode == s32(lock.mode), "ctxState.mapMode == lock->mode");
    --state.mapReferenceCount;
    tqAssertMsg(lock.offset < buffer.size, "lock->offset < buffer.size");
    if (buffer.bindFlags) {
        // Only the last user ends the D3D mapping. After two maps the count is 2: the first Unmap
        // lowers it to 1 and the pointer stays valid, the second reaches 0 and unmaps.
        if (state.mapReferenceCount == 0) ctx.context->Unmap(buffer.Native(), 0);
    } else if (u32(lock.mode) > 4) {
        tqAssertMsg(false, "false");
    }
    // The state returns to unmapped, which the next first Map asserts.
    if (state.mapReferenceCount == 0) {
        state.mapped = nullptr;
        state.mapMode = -1;
    }
    ClearLock(lock);
}

// ---------------------------------------------------------------------------
// Constant buffers

void DmaContext::Map(ResourceLock& lock, MapMode mode, ConstantBufferId id) {
    BaseContextD11& ctx = Base(this);
    CheckGraphics(ctx);
    ConstantBufferD11* cb = ctx.m_owner->m_constantBuffers[id.Value()];
    if (!tqVerifyMsg(cb, "cbuffer")) return;
    tqAssertMsg(mode == MapMode::Read || (cb->mapFlags & UsageFlags::IsCpuWriteAny),
                "mode == MapMode::Read || (buffer.mapFlags & UsageFlags::IsCpuWriteAny)");
    tqAssertMsg(0 < cb->bytes, "offset < buffer.bytes");
    lock.data = cb->Shadow();
    lock.size = cb->bytes;
    lock.offset = 0;
    lock.mode = mode;
    // Marks the lock as one of a constant buffer. Buffer locks carry 0, so the assert in Unmap
    // notices a lock passed to the wrong overload.
    lock.dbg = 1;
    lock.mapped = true;
}

void DmaContext::Unmap(ResourceLock& lock, ConstantBufferId id) {
    BaseContextD11& ctx = Base(this);
    CheckGraphics(ctx);
    ctx.MarkWork();
    ConstantBufferD11* cb = ctx.m_owner->m_constantBuffers[id.Value()];
    if (!tqVerifyMsg(cb, "cbuffer")) return;
    tqAssertMsg((cb->mapFlags & UsageFlags::IsCpu) != 0, "(buffer.mapFlags & UsageFlags::IsCpu) != 0");
    tqAssertMsg(lock.dbg == 1, "lock->dbg == 1");
    // A read lock changed nothing, so the upload is skipped for it.
    if (lock.mode != MapMode::Read) {
        if (tqVerifyMsg(cb->buffer, "buffer.buffer"))
            UploadShadow(ctx, *cb, "ctx.context->Map(buffer.buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &results)");
    }
    if (lock.mapped) ClearLock(lock);
    CountUpdate(ctx);
}

// Replaces the start of the CPU copy and uploads all of it. With null data the copy is left alone
// and its present contents are uploaded.
void DmaContext::Update(ConstantBufferId id, const void* data, u32 size) {
    BaseContextD11& ctx = Base(this);
    CheckGraphics(ctx);
    ctx.MarkWork();
    ConstantBufferD11* cb = ctx.m_owner->m_constantBuffers[id.Value()];
    if (!tqVerifyMsg(cb, "cbuffer")) return;
    // Constant buffers are sized in 16-byte steps: a size of 20 needs a buffer of 32. Just 20
    // bytes are then copied, and the last 12 sent to the GPU are what the CPU copy held before.
    // The sum is 64-bit so that a size near the top of u32 does not wrap.
    tqAssertMsg(cb->Bytes() == ((u64(size) + 15) / 16) * 16, "cbuffer->Bytes() == ((size+15)/16)*16");
    tqAssertMsg((cb->mapFlags & UsageFlags::IsCpuWriteAny) != 0,
                "(cbuffer->mapFlags & UsageFlags::IsCpuWriteAny) != 0");
    tqAssertMsg((cb->mapFlags & UsageFlags::GpuRead) != 0, "(cbuffer->mapFlags & UsageFlags::GpuRead) != 0");
    // Never past the CPU copy, whatever the caller says.
    if (size > cb->Bytes()) size = cb->Bytes();
    if (data) std::memcpy(cb->Shadow(), data, size);
    if (!tqVerifyMsg(cb->buffer, "cbuffer->buffer")) return;
    UploadShadow(ctx, *cb, "ctx.context->Map(cbuffer->buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &results)");
    CountUpdate(ctx);
}

// Sends the CPU copy as it stands, without a lock and without changing it.
void DmaContext::Synchronize(ConstantBufferId id) {
    BaseContextD11& ctx = Base(this);
    CheckGraphics(ctx);
    ConstantBufferD11* cb = ctx.m_owner->m_constantBuffers[id.Value()];
    if (!tqVerifyMsg(cb, "cbuffer")) return;
    tqAssertMsg((cb->mapFlags & UsageFlags::IsCpuWriteAny) != 0, "(buffer.mapFlags & UsageFlags::IsCpuWriteAny) != 0");
    if (!tqVerifyMsg(cb->buffer, "buffer.buffer")) return;
    UploadShadow(ctx, *cb, "ctx.context->Map(buffer.buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &results)");
    CountUpdate(ctx);
}

// ---------------------------------------------------------------------------
// Texture read-back

void DmaContext::Map(ResourceLock& lock, TextureId id, void** data, u32* width, u32* height, u32* rowPitch) {
    BaseContextD11& ctx = Base(this);
    CheckGraphics(ctx);
    *data = nullptr;
    *width = *height = *rowPitch = 0;
    // An id of no texture is a quiet no-op, whereas one that is set but no longer valid is
    // reported below.
    if (!id.IsValid()) return;
    GpuDeviceD11& device = *ctx.m_owner;
    if (!device.m_textures.IsValidId(id.Value())) {
        if (DebuggerAttached()) tqLogError("Assert", "Map passed invalid texture ID");
        tqAssertMsg(false, "ctx.m_owner.m_textures.IsValidId(id)");
        return;
    }
    ID3D11Resource* resource = device.m_textures[id.Value()].resource;
    if (!resource) return;
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    resource->GetType(&dimension);
    // The height starts at 1 because a 1D texture has none to read.
    u32 w = 0, h = 1;
    if (dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D) {
        D3D11_TEXTURE1D_DESC d{};
        static_cast<ID3D11Texture1D*>(resource)->GetDesc(&d);
        w = d.Width;
    } else if (dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D) {
        D3D11_TEXTURE2D_DESC d{};
        static_cast<ID3D11Texture2D*>(resource)->GetDesc(&d);
        w = d.Width, h = d.Height;
    } else if (dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D) {
        D3D11_TEXTURE3D_DESC d{};
        static_cast<ID3D11Texture3D*>(resource)->GetDesc(&d);
        // The depth is not passed out, so a caller that reads more than the first slice has to
        // know the layout itself.
        w = d.Width, h = d.Height;
    } else {
        return;
    }
    D3D11_MAPPED_SUBRESOURCE m{};
    // D3D11 accepts a read map just for resources made with CPU read access. With flags of 0 the
    // call waits until the GPU has finished with the texture, which can stall the CPU. A failure
    // is not logged; it shows as null data.
    if (FAILED(ctx.context->Map(resource, 0, D3D11_MAP_READ, 0, &m)) || !m.pData) return;
    *data = m.pData;
    *rowPitch = m.RowPitch;
    *width = w ? w : 1;
    *height = h ? h : 1;
    // Only these two fields are set; a texture lock's size, offset and mode say nothing about the
    // mapping.
    lock.data = m.pData;
    lock.mapped = true;
}

void DmaContext::Unmap(ResourceLock& lock, TextureId id) {
    BaseContextD11& ctx = Base(this);
    CheckGraphics(ctx);
    if (!tqVerifyMsg(id.IsValid(), "id != TextureId(0)")) return;
    ctx.MarkWork();
    ID3D11Resource* resource = ctx.m_owner->m_textures[id.Value()].resource;
    if (!tqVerifyMsg(resource, "tex.resource")) return;
    ctx.context->Unmap(resource, 0);
    // ClearLock asserts that the lock is mapped, hence the test.
    if (lock.mapped) ClearLock(lock);
}

// ---------------------------------------------------------------------------
// Copies

void DmaContext::Copy(ResourceId dst, ResourceId src) {
    BaseContextD11& ctx = Base(this);
    CheckGraphics(ctx);
    ctx.MarkWork();
    GpuDeviceD11& device = *ctx.m_owner;
    if (dst.IsBuffer() && src.IsBuffer()) {
        GxBuffer& to = device.m_buffers[BufferId(dst).Value()];
        GxBuffer& from = device.m_buffers[BufferId(src).Value()];
        if (!tqVerifyMsg(to.gpu && from.gpu, "bufDst.gpu && bufSrc.gpu") || !to.Native() || !from.Native()) return;
        ctx.context->CopyResource(to.Native(), from.Native());
        return;
    }
    NativeTextureStore *to, *from;
    if (!TexturePair(ctx, dst, src, &to, &from)) return;
    // A multisampled source is resolved, which touches subresource 0 on both sides. The plain copy
    // takes every subresource and, by D3D11's rules, needs matching dimensions and compatible
    // formats.
    if (IsMsaa(from->flags))
        ctx.context->ResolveSubresource(to->resource, 0, from->resource, 0, ResolveFormat(*from));
    else
        ctx.context->CopyResource(to->resource, from->resource);
}

// Copies one chosen source subresource, such as a mip level, to subresource 0 of the destination
// at its origin. Buffers are turned away here, even as a pair.
void DmaContext::Copy(ResourceId dst, ResourceId src, u32 srcSubresource) {
    BaseContextD11& ctx = Base(this);
    CheckGraphics(ctx);
    ctx.MarkWork();
    NativeTextureStore *to, *from;
    if (!TexturePair(ctx, dst, src, &to, &from)) return;
    if (IsMsaa(from->flags))
        ctx.context->ResolveSubresource(to->resource, 0, from->resource, srcSubresource, ResolveFormat(*from));
    else
        ctx.context->CopySubresourceRegion(to->resource, 0, 0, 0, 0, from->resource, srcSubresource, nullptr);
}

void DmaContext::Copy(ResourceId dst, const CopyPoint& origin, ResourceId src, const CopyArea* area) {
    BaseContextD11& ctx = Base(this);
    CheckGraphics(ctx);
    ctx.MarkWork();
    NativeTextureStore *to, *from;
    if (!TexturePair(ctx, dst, src, &to, &from)) return;
    D3D11_BOX box{};
    if (area) {
        // Signed: an origin past the destination, or an area turned inside
        // out, gives an extent below 1 rather than a huge one.
        auto extent = [](u32 lo, u32 hi, u32 srcSize, u32 dstSize, u32 at) {
            // The extent starts as max - min and can only shrink, to the source size and to the
            // room left in the destination. With min 10, max 100, a source of 64 and a destination
            // of 128 written at 100, it goes 90, 64, 28.
            s64 e = s64(hi) - s64(lo);
            if (s64(srcSize) < e) e = srcSize;
            if (s64(dstSize) - s64(at) < e) e = s64(dstSize) - s64(at);
            return e;
        };
        const s64 w = extent(area->min.x, area->max.x, from->width, to->width, origin.x);
        const s64 h = extent(area->min.y, area->max.y, from->height, to->height, origin.y);
        const s64 d = extent(area->min.z, area->max.z, from->depth, to->depth, origin.z);
        // An extent of 0 or less on any axis means there is nothing to copy, and the call ends
        // before a box is built.
        if (!tqVerifyMsg(w >= 1 && h >= 1 && d >= 1, "width && height && depth")) return;
        const u64 right = u64(area->min.x) + u64(w), bottom = u64(area->min.y) + u64(h),
                  back = u64(area->min.z) + u64(d);
        // These report an area that had to be cut; the copy still goes ahead with the smaller box.
        // In the example above right is 38 and not 100.
        tqAssertMsg(right == area->max.x, "srcBoxData.right == srcArea->max.x");
        tqAssertMsg(bottom == area->max.y, "srcBoxData.bottom == srcArea->max.y");
        tqAssertMsg(back == area->max.z, "srcBoxData.back == srcArea->max.z");
        // A D3D box excludes its right, bottom and back edges, like the area's max. The casts lose
        // nothing, since an extent is at most max - min and each edge therefore stays at or below
        // the area's u32 max.
        box = {area->min.x, area->min.y, area->min.z, u32(right), u32(bottom), u32(back)};
    }
    // This overload does not resolve, so both textures need the same sample flags.
    if (!tqVerifyMsg((from->flags & kMsaaBits) == (to->flags & kMsaaBits),
                     "(texSrc.flags & (TextureFlags::Msaa8x|TextureFlags::Msaa4x|TextureFlags::Msaa2x)) == "
                     "(texDst.flags & (TextureFlags::Msaa8x|TextureFlags::Msaa4x|TextureFlags::Msaa2x))"))
        return;
    // Without an area the null box selects the whole of source subresource 0, placed at the given
    // origin.
    ctx.context->CopySubresourceRegion(to->resource, 0, origin.x, origin.y, origin.z, from->resource, 0,
                                       area ? &box : nullptr);
}

// Copies the hidden element counter of an append or counter buffer, not its contents. The GPU
// writes it as a 32-bit value at byte 0 of the destination, for example to feed a later indirect
// draw.
void DmaContext::CopyCounter(BufferId dst, BufferId src) {
    BaseContextD11& ctx = Base(this);
    GpuDeviceD11& device = *ctx.m_owner;
    GxBuffer& to = device.m_buffers[dst.Value()];
    GxBuffer& from = device.m_buffers[src.Value()];
    // The counter belongs to the source's unordered access view, so the view must exist and the
    // buffer must have been given one of the two counter kinds.
    if (!tqVerifyMsg(to.gpu && from.uav &&
                         (from.bindFlags & (BufferBindFlags::AppendConsume | BufferBindFlags::StructuredBufferCounter)),
                     "bufDst.gpu && bufSrc.uav && (bufSrc.bindFlags & (BufferBindFlags::AppendConsume | "
                     "BufferBindFlags::StructuredBufferCounter))") ||
        !to.Native())
        return;
    ctx.context->CopyStructureCount(to.Native(), 0, from.uav);
}

}  // namespace tavik::gx
