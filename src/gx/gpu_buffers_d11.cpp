// Buffers and constant buffers over the kit. Buffers are released at once
// (a context that still needs one queues it as a pending release); a
// constant buffer's CPU copy is its contents, which contexts upload.
#include <cstring>

#include "gx/dxgi_common.h"
#include "gx/gpu_device_d11.h"
#include "tavik/core/heap.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"

namespace tavik::gx {

namespace {

// Creates, recycles and releases buffers and constant buffers, each known by an id into a device
// table. For a buffer, the usage is filled in, a record is taken, the native description is built
// from usage and binds, and views are made once the native object exists. Memory the GPU does not
// use is a plain heap block instead, and the record's bindFlags tell the two kinds apart at
// release. A constant buffer is a header with its CPU copy, plus a native buffer if the GPU reads
// it. What creation adds to the device's memory estimate, release must subtract.
constexpr const char* kRecycleWarning =
    "Recycling a buffer without UsageFlags::Recyclable requires recreating affected DrawItems\n";
// What one constant-buffer id counts in the usage estimate, whatever its size.
constexpr s64 kConstantBufferCharge = 65536;


// True only when every bit of the mask is set: flags 0b001 against bits 0b011 gives false, where a
// plain & would give true.
bool HasAll(u32 flags, u32 bits) { return (flags & bits) == bits; }

// Acts only when the caller asked for nothing beyond Recyclable; an explicit usage passes through
// untouched. A vertex buffer with data gets GpuRead alone and becomes IMMUTABLE in NativeUsage;
// without data it also gets CpuWriteRarely and becomes DEFAULT, so it can be filled later.
u32 BufferUsageDefaults(u32 usage, u32 bindFlags, bool hasData) {
    if ((usage & ~u32(UsageFlags::Recyclable)) == 0) {
        usage |= bindFlags == 0 ? u32(UsageFlags::CpuRead) : u32(UsageFlags::GpuRead);
        if (bindFlags & (BufferBindFlags::StreamOutput | BufferBindFlags::UnorderedAccess))
            usage |= UsageFlags::GpuWrite;
        else if (!hasData)
            usage |= UsageFlags::CpuWriteRarely;
    }
    return usage;
}

// The native description's usage, binds and CPU access. DEFAULT usage gets
// no CPU access: the kit refuses the pair, which an empty buffer written
// now and then would otherwise ask for.
void NativeUsage(u32 usage, u32 bindFlags, D3D11_BUFFER_DESC& desc) {
    const bool frequent = (usage & UsageFlags::IsCpuWriteFrequent) != 0;
    // The order of the tests decides: CpuRead wins over the write flags, then frequent CPU writes,
    // then GPU or rare CPU writes. IMMUTABLE is what remains, and Direct3D needs initial data for
    // it.
    if (usage & UsageFlags::CpuRead) {
        desc.Usage = D3D11_USAGE_STAGING;
    } else if (frequent) {
        tqAssertMsg(!(usage & UsageFlags::GpuWrite), "!gpuWrite");
        desc.Usage = D3D11_USAGE_DYNAMIC;
    } else if (usage & (UsageFlags::GpuWrite | UsageFlags::CpuWriteRarely)) {
        desc.Usage = D3D11_USAGE_DEFAULT;
    } else {
        desc.Usage = D3D11_USAGE_IMMUTABLE;
    }
    UINT binds = 0;
    if (bindFlags & BufferBindFlags::VertexBuffer) binds |= D3D11_BIND_VERTEX_BUFFER;
    if (bindFlags & BufferBindFlags::IndexBufferAny) binds |= D3D11_BIND_INDEX_BUFFER;
    if (bindFlags & BufferBindFlags::ShaderResource) binds |= D3D11_BIND_SHADER_RESOURCE;
    if (bindFlags & BufferBindFlags::StreamOutput) binds |= D3D11_BIND_STREAM_OUTPUT;
    if (bindFlags & BufferBindFlags::UnorderedAccess) binds |= D3D11_BIND_UNORDERED_ACCESS;
    desc.BindFlags = binds;
    desc.CPUAccessFlags = 0;
    if (desc.Usage == D3D11_USAGE_DYNAMIC) desc.CPUAccessFlags |= D3D11_CPU_ACCESS_WRITE;
    if (desc.Usage == D3D11_USAGE_STAGING) {
        if (usage & (UsageFlags::IsCpuWriteFrequent | UsageFlags::CpuWriteRarely))
            desc.CPUAccessFlags |= D3D11_CPU_ACCESS_WRITE;
        desc.CPUAccessFlags |= D3D11_CPU_ACCESS_READ;
    }
}

// Bytes of one view element of a format (kind 1); 0, logged, for formats
// that are not whole bytes (asset data may name one).
u32 FormatElementBytes(u32 format, const char* name) {
    const u32 bpp = BitsPerPixel(TextureFormat(format));
    // A size of 0 bits passes the modulo test, so the second test catches it. A 32-bit format
    // gives 4; a 4-bit one gives 0, which ViewLayout treats as failure.
    if (!tqVerifyMsg(bpp % 8 == 0, "bpp % 8 == 0") || bpp < 8) {
        tqLogError("GpuDevice", "Buffer %s: view format %u is not a whole number of bytes\n", name, format);
        return 0;
    }
    return bpp / 8;
}

// The view format, element count and native options; false (logged) when
// the views cannot be described.
bool ViewLayout(u32 size, u32 bindFlags, const BufferViewFormat& format, const char* name, D3D11_BUFFER_DESC& desc,
                DXGI_FORMAT* viewFormat, u32* elements) {
    *viewFormat = DXGI_FORMAT_UNKNOWN;
    *elements = size;
    // Tested first, so Structured wins if Raw is set too. The view format stays UNKNOWN, as
    // Direct3D requires for structured views, and the stride carries the layout. With stride 48,
    // 4096 bytes give 85 elements, and the last 16 bytes lie outside the views.
    if (bindFlags & BufferBindFlags::Structured) {
        u32 stride = 0;
        if (format.kind == 1)
            stride = FormatElementBytes(format.format, name);
        else if (format.kind == 2)
            stride = format.stride;
        else
            tqAssertMsg(false, "Structured Buffers must declare a format");
        if (stride == 0) {
            tqLogError("GpuDevice", "Buffer %s: structured buffer without an element stride\n", name);
            return false;
        }
        desc.MiscFlags |= D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
        desc.StructureByteStride = stride;
        *elements = size / stride;
    } else if (bindFlags & BufferBindFlags::Raw) {
        desc.MiscFlags |= D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
        *viewFormat = DXGI_FORMAT_R32_TYPELESS;
        *elements = size / 4;
    } else if (bindFlags & (BufferBindFlags::ShaderResource | BufferBindFlags::UnorderedAccess)) {
        if (!tqVerifyMsg(format.kind == 1, "Non-Structured/Non-Raw Buffers must declare a texture format")) {
            tqLogError("GpuDevice", "Buffer %s: typed views need a texture format\n", name);
            return false;
        }
        const u32 bytes = FormatElementBytes(format.format, name);
        if (bytes == 0) return false;
        *viewFormat = ToD3D(TextureFormat(format.format), true, false);
        *elements = size / bytes;
    }
    // Without the flag the kit refuses the buffer as dispatch arguments.
    if (bindFlags & BufferBindFlags::IndirectArgs) desc.MiscFlags |= D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS;
    return true;
}

// Reads b.gpu and b.bindFlags, so both must be set before the call, and the format and count must
// come from ViewLayout for the same binds. A view that fails is logged and left null while the
// buffer itself is kept.
void MakeViews(ID3D11Device* device, GxBuffer& b, DXGI_FORMAT viewFormat, u32 elements) {
    auto* native = static_cast<ID3D11Buffer*>(b.gpu);
    if (b.bindFlags & BufferBindFlags::ShaderResource) {
        D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
        desc.Format = viewFormat;
        if (b.bindFlags & BufferBindFlags::Raw) {
            // The raw flag exists only in the BUFFEREX form of the description; typed and
            // structured buffers use the plain form below.
            desc.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
            desc.BufferEx = {0, elements, D3D11_BUFFEREX_SRV_FLAG_RAW};
        } else {
            desc.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
            desc.Buffer = {0, elements};
        }
        const HRESULT hr = device->CreateShaderResourceView(native, &desc, &b.srv);
        if (!tqVerifyMsg(hr == S_OK, "((HRESULT)0L) == hr")) {
            tqLogError("GpuDevice", "CreateShaderResourceView failed for %s: %s\n", b.info.name, HResultText(hr));
            b.srv = nullptr;
        }
    }
    if (b.bindFlags & BufferBindFlags::UnorderedAccess) {
        D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
        desc.Format = viewFormat;
        desc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        UINT flags = 0;
        if (b.bindFlags & BufferBindFlags::Raw) flags |= D3D11_BUFFER_UAV_FLAG_RAW;
        if (HasAll(b.bindFlags, BufferBindFlags::AppendConsume)) flags |= D3D11_BUFFER_UAV_FLAG_APPEND;
        if (HasAll(b.bindFlags, BufferBindFlags::StructuredBufferCounter)) flags |= D3D11_BUFFER_UAV_FLAG_COUNTER;
        desc.Buffer = {0, elements, flags};
        const HRESULT hr = device->CreateUnorderedAccessView(native, &desc, &b.uav);
        if (!tqVerifyMsg(hr == S_OK, "((HRESULT)0L) == hr")) {
            tqLogError("GpuDevice", "CreateUnorderedAccessView failed for %s: %s\n", b.info.name, HResultText(hr));
            b.uav = nullptr;
        }
    }
}

}  // namespace

// Frees what the record owns, not its table slot. The size and pointers are cleared as they are
// given up, so a second call finds nothing left to do. A null device skips just the accounting.
void GxBuffer::ImmediateRelease(GxBuffer& b, GpuDeviceD11* device) {
    if (device && b.memorySize != 0) {
        device->CountMemory(-s64(b.memorySize), b.info.tag);
        tqAssertMsg(s64(device->m_memoryUsage) >= 0, "device->m_memoryUsage >= 0");
        b.memorySize = 0;
    }
    if (!b.gpu) return;
    tqAssert(b.mapFlags != 0);
    // Non-zero bindFlags mean gpu is an ID3D11Buffer, zero means a heap block. CreateBuffer
    // upholds this by giving a native buffer without binds the Unbound flag; otherwise the wrong
    // kind of free would run.
    if (b.bindFlags) {
        static_cast<ID3D11Buffer*>(b.gpu)->Release();
        if (b.srv) b.srv->Release();
        if (b.uav) b.uav->Release();
        b.srv = nullptr;
        b.uav = nullptr;
    } else {
        AlignedFree(b.gpu);
        tqAssert(b.srv == nullptr);
        tqAssert(b.uav == nullptr);
    }
    b.gpu = nullptr;
}

// A record for a new buffer: the recycled one, emptied, or a new slot.
static GxBuffer* TakeRecord(GpuDeviceD11& self, BufferId recycle, const char* name) {
    // Recycling keeps the slot, so the id that callers hold stays the same while its contents
    // change. The record's info survives the release, and CreateBuffer may take it over.
    if (recycle.IsValid()) {
        if (!tqVerifyMsg(self.m_buffers.IsValidId(recycle.Value()), "recycle id is live")) return nullptr;
        GxBuffer& record = self.m_buffers[recycle.Value()];
        if (!(record.mapFlags & UsageFlags::Recyclable)) tqLogWarn("GpuDevice", "%s", kRecycleWarning);
        GxBuffer::ImmediateRelease(record, &self);
        return &record;
    }
    GxBuffer* record = self.m_buffers.Alloc();
    if (!tqVerifyMsg(record, "storage != 0")) {
        tqLogError("GpuDevice", "Dx11DeviceConfig.maxBuffers was set too low! (%s)\n", name);
        return nullptr;
    }
    return record;
}

// If native creation fails, the result is an empty id and the record returns to the table, even a
// recycled one, whose id is then dead too.
BufferId GpuDevice::CreateBuffer(const GpuResourceInfo& infoIn, const void* data, u32 size, u32 bindFlags, u32 usage,
                                 const BufferViewFormat* format, bool useExistingAllocation, BufferId recycle,
                                 const BufferCreatedCallback* callback) {
    tqPROFILE_ZONE("CreateBuffer");
    auto& self = Impl(this);
    tqAssertMsg(!useExistingAllocation, "!useExistingAllocation");
    GpuResourceInfo info = infoIn;
    const char* shown = info.name && info.name[0] ? info.name : "Unnamed";
    const BufferViewFormat viewFormat = format ? *format : BufferViewFormat();

    usage = BufferUsageDefaults(usage, bindFlags, data != nullptr);
    // Has to follow the defaults: no binds and usage 0 have become CpuRead, which makes this true.
    // With no binds but GpuRead requested it is false, and Unbound then marks the record as
    // native.
    const bool cpuOnly = bindFlags == 0 && !(usage & (UsageFlags::GpuWrite | UsageFlags::GpuRead));
    if (bindFlags == 0 && !cpuOnly) bindFlags = BufferBindFlags::Unbound;

    GxBuffer* b = TakeRecord(self, recycle, shown);
    if (!b) return BufferId();
    // A nameless recreation inherits the old info, tag included, so its memory is counted under
    // the same tag as before.
    if (recycle.IsValid() && !(info.name && info.name[0])) info = b->info;
    b->srv = nullptr;
    b->uav = nullptr;
    if (!cpuOnly && !(usage & (UsageFlags::GpuRead | UsageFlags::GpuWrite))) {
        tqLogWarn("GpuDevice", "GPU buffers must set UsageFlags::GpuRead/GpuWrite\n");
        usage |= UsageFlags::GpuRead;
    }
    if ((usage & ~0x25u) == 0 && !data)
        tqAssertMsg(false, "no point making an immutable resource without any data in it!");

    u32 memorySize = 0;
    DXGI_FORMAT viewDxgi = DXGI_FORMAT_UNKNOWN;
    u32 elements = size;
    if (cpuOnly) {
        // At least one byte is requested, so an empty buffer does not depend on how the heap
        // treats size 0. Heap blocks are left out of the memory estimate.
        b->gpu = AlignedMalloc(size ? size : 1, 16, memory_tags::kGX);
        if (data) std::memcpy(b->gpu, data, size);
    } else {
        D3D11_BUFFER_DESC desc{};
        desc.ByteWidth = size;
        NativeUsage(usage, bindFlags, desc);
        bool ok = ViewLayout(size, bindFlags, viewFormat, shown, desc, &viewDxgi, &elements);
        const D3D11_SUBRESOURCE_DATA init{data, 0, 0};
        ID3D11Buffer* native = nullptr;
        // Starts as a failure, so a layout that ViewLayout refuses shares the cleanup below
        // without a call to the device.
        HRESULT hr = E_INVALIDARG;
        if (ok) hr = self.m_device->CreateBuffer(&desc, data ? &init : nullptr, &native);
        if (hr != S_OK) {
            tqLogInfo("GpuDevice", "Failed to create buffer %s\n", shown);
            *b = GxBuffer();
            self.m_buffers.Release(b);
            return BufferId();
        }
        b->gpu = native;
        memorySize = EstimateTextureMemory(size, 1, 1, 1, 8, false);
    }
    b->bindFlags = cpuOnly ? 0u : bindFlags;
    b->mapFlags = usage;
    b->format = viewFormat;
    b->size = size;
    if (!cpuOnly) MakeViews(self.m_device, *b, viewDxgi, elements);

    // The tag has to match the one stored in b->info, because ImmediateRelease subtracts under
    // that one.
    self.CountMemory(memorySize, info.tag);
    tqAssertMsg(s64(self.m_memoryUsage) >= 0, "self.m_memoryUsage >= 0");
    b->memorySize = memorySize;
    info.name = info.name && info.name[0] ? InternName(info.name) : "Unnamed";
    b->info = info;

    const BufferId id(static_cast<u16>(self.m_buffers.Index(b) + 1));
    // Comes last, so the callback finds a complete record behind the id.
    if (callback && callback->function) callback->function(callback->userData, id);
    return id;
}

// Makes a live id with no memory behind it: gpu stays null, so releasing it frees nothing.
// Recyclable keeps a later CreateBuffer on this id from logging the recycle warning.
BufferId GpuDevice::CreateNullBuffer(BufferId recycle) {
    auto& self = Impl(this);
    GxBuffer* b = TakeRecord(self, recycle, "NULL");
    if (!b) return BufferId();
    *b = GxBuffer();
    b->mapFlags = UsageFlags::Recyclable;
    b->info = {"NULL", {}};
    return BufferId(static_cast<u16>(self.m_buffers.Index(b) + 1));
}

void GpuDevice::ReleaseBuffer(BufferId id) {
    if (!id.IsValid()) return;
    auto& self = Impl(this);
    GxBuffer b;
    if (!tqVerifyMsg(self.m_buffers.Take(id.Value(), &b), "buffer id is live")) return;
    GxBuffer::ImmediateRelease(b, &self);
}

ConstantBufferId GpuDevice::CreateConstantBuffer(const GpuResourceInfo&, const void* data, u32 size, u32 usage,
                                                 ConstantBufferId recycle) {
    auto& self = Impl(this);
    if ((usage & ~u32(UsageFlags::Recyclable)) == 0) {
        usage |= UsageFlags::GpuRead;
        if (!data) usage |= UsageFlags::CpuWriteRarely;
    }
    if (!tqVerifyMsg(size != 0, "size != 0")) return ConstantBufferId();
    // Direct3D wants constant buffers in multiples of 16 bytes: 20 becomes 32, and 16 stays 16.
    const u32 length = (size + 15) & ~15u;

    ConstantBufferD11* cb = nullptr;
    u32 id = 0;
    if (recycle.IsValid() && self.m_constantBuffers.IsValidId(recycle.Value())) {
        id = recycle.Value();
        ConstantBufferD11* old = self.m_constantBuffers[id];
        if (old) {
            if (!(old->mapFlags & UsageFlags::Recyclable)) tqLogWarn("GpuDevice", "%s", kRecycleWarning);
            // Nothing would change, so the block and its contents stay. usage is compared with its
            // defaults added, the form in which mapFlags was stored.
            if (!data && old->mapFlags == usage && old->bytes == length) return recycle;
            if (old->buffer) old->buffer->Release();
            old->buffer = nullptr;
            // A record with the in-place flag is not this code's to free, so it is neither reused
            // nor freed, just replaced in the slot. Of the others, one of equal length is reused
            // and a different length is freed, leaving cb null so that a new block is made.
            if (old->bytes == length && !(old->mapFlags & UsageFlags::magicFlag_InPlaceHeader))
                cb = old;
            else if (!(old->mapFlags & UsageFlags::magicFlag_InPlaceHeader))
                AlignedFree(old);
        }
    } else if (!tqVerifyMsg(!recycle.IsValid(), "recycle id is live")) {
        return ConstantBufferId();
    }
    if (!cb) {
        // One block holds header and CPU copy, so a single AlignedFree drops both. The sum is
        // widened to 64 bits so that it cannot wrap.
        cb = static_cast<ConstantBufferD11*>(AlignedMalloc(u64(length) + 16, 16, memory_tags::kGX));
        // A fresh record's tail past size is zeroed; a reused one keeps its bytes.
        std::memset(cb->Shadow(), 0, length);
        // Id 0 means nothing was recycled. A recycled id already carries its charge, so only a new
        // one adds it.
        if (id == 0) {
            id = self.m_constantBuffers.Alloc(cb);
            if (id == 0) {
                tqLogError("GpuDevice", "Out of constant buffer ids\n");
                AlignedFree(cb);
                return ConstantBufferId();
            }
            self.m_memoryUsage += kConstantBufferCharge;
        } else {
            self.m_constantBuffers[id] = cb;
        }
    }
    cb->mapFlags = usage;
    cb->bytes = length;
    // The memset covers just the CPU copy, so the header's pointer must be cleared here; without
    // GpuRead it stays null.
    cb->buffer = nullptr;
    tqAssertMsg(!(usage & UsageFlags::GpuWrite), "!gpuWrite");
    if (data) std::memcpy(cb->Shadow(), data, size);

    if (usage & UsageFlags::GpuRead) {
        D3D11_BUFFER_DESC desc{};
        desc.ByteWidth = length;
        const bool cpuWrite = (usage & UsageFlags::IsCpuWriteAny) != 0;
        desc.Usage = (usage & UsageFlags::GpuWrite) || cpuWrite || !data ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_IMMUTABLE;
        desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        desc.CPUAccessFlags = desc.Usage == D3D11_USAGE_DYNAMIC ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u;
        // Points at the CPU copy, not at data: the device reads length bytes, and for size 20 the
        // caller supplies just 20 of the 32.
        const D3D11_SUBRESOURCE_DATA init{cb->Shadow(), 0, 0};
        const HRESULT hr = self.m_device->CreateBuffer(&desc, data ? &init : nullptr, &cb->buffer);
        if (!tqVerifyMsg(hr == S_OK, "((HRESULT)0L) == hr")) {
            tqLogError("GpuDevice", "CreateBuffer failed for a constant buffer: %s\n", HResultText(hr));
            cb->buffer = nullptr;
            // Gives back id, block and charge together, for a recycled id as well.
            ReleaseConstantBuffer(ConstantBufferId(static_cast<u16>(id)));
            return ConstantBufferId();
        }
    }
    return ConstantBufferId(static_cast<u16>(id));
}

// Registers a record the caller has already filled. mapFlags and bytes are taken as they are,
// without defaults or rounding, so bytes must already be a multiple of 16. Unless
// magicFlag_InPlaceHeader is set, release passes the record to AlignedFree, so it must come from
// the matching allocator. If no id is free, it stays the caller's.
ConstantBufferId GpuDevice::CreateConstantBuffer(ConstantBufferNative* record) {
    auto& self = Impl(this);
    if (!tqVerifyMsg(record, "record")) return ConstantBufferId();
    auto* cb = reinterpret_cast<ConstantBufferD11*>(record);
    tqAssertMsg(!cb->buffer, "!buffer->buffer");
    const u32 id = self.m_constantBuffers.Alloc(cb);
    if (id == 0) {
        tqLogError("GpuDevice", "Out of constant buffer ids\n");
        return ConstantBufferId();
    }
    cb->buffer = nullptr;
    tqAssertMsg(!(cb->mapFlags & UsageFlags::GpuWrite), "!gpuWrite");
    if (cb->mapFlags & UsageFlags::GpuRead) {
        D3D11_BUFFER_DESC desc{};
        desc.ByteWidth = cb->bytes;
        const bool dynamic = (cb->mapFlags & (UsageFlags::GpuWrite | UsageFlags::IsCpuWriteAny)) != 0;
        desc.Usage = dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_IMMUTABLE;
        desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        desc.CPUAccessFlags = dynamic ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u;
        const D3D11_SUBRESOURCE_DATA init{cb->Shadow(), 0, 0};
        const HRESULT hr = self.m_device->CreateBuffer(&desc, &init, &cb->buffer);
        if (!tqVerifyMsg(hr == S_OK, "((HRESULT)0L) == hr")) {
            tqLogError("GpuDevice", "CreateBuffer failed for a constant buffer: %s\n", HResultText(hr));
            cb->buffer = nullptr;
        }
    }
    self.m_memoryUsage += kConstantBufferCharge;
    return ConstantBufferId(static_cast<u16>(id));
}

// Expects a record already taken out of the table. With an in-place header the memory stays with
// its owner; otherwise it is freed, and cb must not be used afterwards. The flat charge goes back
// in both cases.
void GpuDeviceD11::ReleaseConstantBufferRecord(ConstantBufferD11* cb) {
    if (cb->buffer) cb->buffer->Release();
    cb->buffer = nullptr;
    if (!(cb->mapFlags & UsageFlags::magicFlag_InPlaceHeader)) AlignedFree(cb);
    m_memoryUsage += -kConstantBufferCharge;
    tqAssertMsg(s64(m_memoryUsage) >= 0, "self.m_memoryUsage >= 0");
}

void GpuDevice::ReleaseConstantBuffer(ConstantBufferId id) {
    if (!id.IsValid()) return;
    auto& self = Impl(this);
    ConstantBufferD11* cb = nullptr;
    if (!tqVerifyMsg(self.m_constantBuffers.Take(id.Value(), &cb), "constant buffer id is live")) return;
    self.ReleaseConstantBufferRecord(cb);
}

// Returns the CPU copy itself, without lock or wait, so the caller has to keep its writes apart
// from a context's upload. The pointer dies with the block: on release, or on recycling to another
// length.
void* GpuDevice::MapPersistentUnsynchronized(ConstantBufferId id) {
    ConstantBufferD11* cb = Impl(this).m_constantBuffers[id.Value()];
    if (!cb) return nullptr;
    tqAssertMsg(cb->mapFlags & UsageFlags::IsCpu, "(buffer.mapFlags & UsageFlags::IsCpu)");
    return cb->Shadow();
}

u32 GpuDevice::GetConstantBufferSize(ConstantBufferId id) {
    const ConstantBufferD11* cb = Impl(this).m_constantBuffers[id.Value()];
    return cb ? cb->Bytes() : 0;
}

}  // namespace tavik::gx
