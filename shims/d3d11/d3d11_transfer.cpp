// The stand-in's CPU transfers and GPU copies: Map and Unmap, the copies,
// the multisample resolve and the structure count. Storage changes when a
// command runs: at once on the immediate context, at execution otherwise.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "d3d11/d3d11.h"
#include "d3d11/d3d11_context.h"
#include "d3d11/d3d11_gl.h"
#include "d3d11/d3d11_resources.h"

namespace d3d11shim {
namespace {

using detail::BufferImpl;
using detail::ContextImpl;
using detail::Ref;
using detail::Region;
using detail::TextureStorage;

// Only FillDiscarded writes this value. FillDiscarded returns at once when kFillDiscards is false,
// so the value then never reaches a mapping.
constexpr unsigned char kDiscardFill = 0xCD;
// A discard's fill shows code that relies on what it left behind; the kit
// hands back whatever the memory held, so a release build spends nothing on
// it (the ImGui buffers alone are 10 MiB a frame).
#ifdef NDEBUG
constexpr bool kFillDiscards = false;
#else
constexpr bool kFillDiscards = true;
#endif
// Past the first MiB one cache line a page: code that reads what it did not
// write still meets the fill within every page, and a big dynamic buffer
// mapped every frame does not cost its whole size in stores.
constexpr size_t kDiscardFillHead = size_t(1) << 20;
constexpr size_t kDiscardFillStride = 4096;
constexpr size_t kDiscardFillLine = 64;
// A mapping of 1 MiB plus 10000 bytes gets its first 1048576 bytes filled, then 64 bytes at each
// of the offsets 1048576, 1052672 and 1056768. A size up to 1 MiB is filled whole and the loop
// does not run. The last line is cut to what is left, so nothing is written past size.
void FillDiscarded(unsigned char* bytes, size_t size) {
    if (!kFillDiscards) return;
    const size_t head = size < kDiscardFillHead ? size : kDiscardFillHead;
    std::memset(bytes, kDiscardFill, head);
    for (size_t at = head; at < size; at += kDiscardFillStride)
        std::memset(bytes + at, kDiscardFill, size - at < kDiscardFillLine ? size - at : kDiscardFillLine);
}

// The kit's rules for a map type against a resource's usage and access.
bool MapAllowed(D3D11_MAP type, D3D11_USAGE usage, UINT cpu, bool deferred) {
    // Staging resources are mapped for plain reads and writes, which need the resource's own bytes
    // at the time of the call, so a deferred context is refused them. Dynamic resources take only
    // the two write types below, and those pass on deferred contexts too; Map then adds its own
    // rule that a discard comes first there.
    switch (type) {
        case D3D11_MAP_READ:
            return !deferred && usage == D3D11_USAGE_STAGING && (cpu & D3D11_CPU_ACCESS_READ);
        case D3D11_MAP_WRITE:
            return !deferred && usage == D3D11_USAGE_STAGING && (cpu & D3D11_CPU_ACCESS_WRITE);
        case D3D11_MAP_READ_WRITE:
            return !deferred && usage == D3D11_USAGE_STAGING && (cpu & D3D11_CPU_ACCESS_READ) &&
                   (cpu & D3D11_CPU_ACCESS_WRITE);
        case D3D11_MAP_WRITE_DISCARD:
        case D3D11_MAP_WRITE_NO_OVERWRITE:
            return usage == D3D11_USAGE_DYNAMIC && (cpu & D3D11_CPU_ACCESS_WRITE);
    }
    // Reached only for a type value that matches no case above, which is refused as well.
    return false;
}

// One subresource's place: a buffer's bytes, or a texture region.
struct Target {
    // After a successful Locate either buffer is set, or texture and region are set together. The
    // pointers own nothing, so a command that captures a Target must also hold a Ref to its
    // resource.
    BufferImpl* buffer = nullptr;
    TextureStorage* texture = nullptr;
    Region* region = nullptr;
    // For a buffer the whole width is one row. For a texture a row is a row of blocks, and size is
    // rowBytes * rows * slices.
    std::uint64_t rowBytes = 0, size = 0;
    UINT rows = 0, slices = 0;
};

// Its shape only: code that reads a texture's texels there syncs them first
// (SyncBytes), when the commands before it have run.
bool Locate(ID3D11Resource* resource, UINT subresource, Target* t) {
    // Leaves t untouched when it returns false. A resource that is neither a buffer nor a texture
    // fails at the storage check below.
    if (auto* b = dynamic_cast<BufferImpl*>(resource)) {
        if (subresource != 0) return false;
        t->buffer = b;
        t->rowBytes = t->size = b->desc.ByteWidth;
        t->rows = t->slices = 1;
        return true;
    }
    TextureStorage* s = detail::Storage(resource);
    if (!s || subresource >= s->mipLevels * s->arraySize) return false;
    t->texture = s;
    // Subresources count through the mips of one array slice before the next slice starts: with 4
    // mip levels, subresource 6 is mip 2 of slice 1. The region found is that of sample 0;
    // TextureTarget reaches the other samples.
    const UINT mip = subresource % s->mipLevels;
    t->region = &s->At(mip, subresource / s->mipLevels, 0);
    s->Layout(mip, &t->rowBytes, &t->rows, &t->slices);
    t->size = t->rowBytes * t->rows * t->slices;
    return true;
}

// A batched copy into a dynamic resource, which its no-overwrite maps wait for.
void NoteCopyInto(ContextImpl& c, ID3D11Resource* dst) {
    // The flag is set when the copy is recorded, not when it runs, because Map must know of copies
    // still waiting in the batch. Without it a no-overwrite map would write in place and the late
    // copy would then cover those writes.
    if (!c.batching) return;
    const BufferImpl* b = detail::BufferOf(dst);
    const TextureStorage* t = b ? nullptr : detail::Storage(dst);
    if ((b ? b->desc.Usage : t ? t->usage : D3D11_USAGE_DEFAULT) == D3D11_USAGE_DYNAMIC) c.dynamicCopies = true;
}

// Gives writable bytes for either kind, or null when a texture region's buffer cannot be
// allocated. A cleared or undefined region becomes real bytes here, even if the caller only reads.
// Materialise calls Touch itself, so only the buffer path has to call it here.
unsigned char* TargetBytes(Target& t) {
    if (!t.buffer) return t.region->Materialise(t.size, t.texture->info->blockBytes);
    t.buffer->Touch();
    return t.buffer->bytes.get();
}

// Null means a texture, whose mark is the plain flag in its region. Buffers have an atomic mark
// that Map can test and set in one step.
std::atomic<bool>* BufferMark(Target& t) { return t.buffer ? &t.buffer->mapped : nullptr; }

// A buffer has one row, so both pitches come out as its byte width.
void Fill(D3D11_MAPPED_SUBRESOURCE* out, void* data, const Target& t) {
    out->pData = data;
    out->RowPitch = UINT(t.rowBytes);
    out->DepthPitch = UINT(t.rowBytes * t.rows);
}

// Whole-texture copies need the same shape and a format of one family.
bool SameShape(const TextureStorage& a, const TextureStorage& b) {
    // Two formats also match when they share a typeless parent. A parent of UNKNOWN counts as no
    // family, so two different formats without a parent do not match each other.
    return a.dimension == b.dimension && a.width == b.width && a.height == b.height && a.depth == b.depth &&
           a.arraySize == b.arraySize && a.mipLevels == b.mipLevels && a.samples == b.samples &&
           a.info->blockBytes == b.info->blockBytes && a.info->blockSize == b.info->blockSize &&
           (a.format == b.format || (a.info->typeless != DXGI_FORMAT_UNKNOWN && a.info->typeless == b.info->typeless));
}

// A source that is cleared or undefined passes on only its kind and value, so such a copy moves no
// texel bytes. The caller syncs the source first, or bytes still on the GPU would be missed.
void CopyRegion(Region& dst, const Region& src, std::uint64_t size) {
    dst.Touch();
    dst.kind = src.kind;
    std::memcpy(dst.value, src.value, sizeof(dst.value));
    if (src.kind != RegionKind::Bytes) return;
    // The destination keeps the buffer it had (a region's size never
    // changes): a copy made every frame allocates once.
    if (!dst.bytes) dst.bytes.reset(new (std::nothrow) unsigned char[size]);
    // If the allocation fails the region must not stay marked as Bytes with no buffer behind it;
    // as Undefined it is later materialised as zeros.
    if (dst.bytes)
        std::memcpy(dst.bytes.get(), src.bytes.get(), size);
    else
        dst.kind = RegionKind::Undefined;
}

// Resolve arithmetic: a channel's value as a double, and back.
std::uint16_t FloatToHalf(float f) {
    std::uint32_t x;
    std::memcpy(&x, &f, 4);
    const std::uint16_t sign = std::uint16_t((x >> 16) & 0x8000);
    const float a = std::fabs(f);
    // NaN has to leave here: it fails both comparisons below and would reach frexp, whose exponent
    // means nothing for it.
    if (std::isnan(f)) return std::uint16_t(sign | 0x7E00);
    // 65520 lies halfway between the largest half, 65504, and the next step, 65536, so from there
    // on values round to infinity.
    if (a >= 65520.0f) return std::uint16_t(sign | 0x7C00);
    // Below 2^-14 a half counts in units of 2^-24. A value that rounds up to 1024 units sets the
    // lowest exponent bit, which is the correct encoding of 2^-14 itself.
    if (a < std::ldexp(1.0f, -14)) return std::uint16_t(sign | std::uint16_t(std::lround(a * std::ldexp(1.0f, 24))));
    int e;
    const float m = std::frexp(a, &e);            // a = m * 2^e, m in [0.5, 1)
    // For 1.0, frexp gives m = 0.5 and e = 1, so bits is 0 and the result is 15 << 10, or 0x3C00.
    long bits = std::lround(m * 2048.0f) - 1024;  // 10 mantissa bits
    // Rounding can carry out of the mantissa: 1.9999 gives 2048 - 1024 = 1024, which becomes
    // mantissa 0 with the next exponent, 0x4000 or 2.0.
    if (bits == 1024) bits = 0, ++e;
    return std::uint16_t(sign | ((e + 14) << 10) | bits);
}

// Unlike Locate it picks a sample and syncs the bytes, and it checks no range: the subresource
// must have been validated before.
Target TextureTarget(TextureStorage* s, UINT subresource, UINT sample) {
    detail::SyncBytes(*s);
    Target t;
    t.texture = s;
    const UINT mip = subresource % s->mipLevels;
    t.region = &s->At(mip, subresource / s->mipLevels, sample);
    s->Layout(mip, &t.rowBytes, &t.rows, &t.slices);
    t.size = t.rowBytes * t.rows * t.slices;
    return t;
}

}  // namespace

namespace detail {
// The leading bit of a normal half is implied, hence the 0x400: 0x3C00 has exponent 15 and
// mantissa 0, giving 1024 * 2^-10 = 1. Exponent 0 has no implied bit and counts in units of 2^-24.
float HalfToFloat(std::uint16_t h) {
    const int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    float v = exponent == 0    ? std::ldexp(float(mantissa), -24)
              : exponent == 31 ? (mantissa ? NAN : INFINITY)
                               : std::ldexp(float(mantissa | 0x400), exponent - 25);
    return (h & 0x8000) ? -v : v;
}

// Picks how one channel is read and written when samples are averaged. None makes
// ResolveSubresource do nothing, so a format reaches ReadChannel only with a channel width of 8,
// 16 or 32 bits.
Channel ChannelOf(const FormatInfo& f) {
    if (f.flags & (kCompressed | kDepth | kTypeless) || f.channels == 0 || f.bits % f.channels) return Channel::None;
    // Signedness comes from the format's name, so the table's names matter here. For 16 and 32
    // bits the float flag is tested first and overrules it.
    const bool isSigned = std::strstr(f.name, "SNORM") || std::strstr(f.name, "SINT");
    switch (f.bits / f.channels) {
        case 8:
            return isSigned ? Channel::S8 : Channel::U8;
        case 16:
            return (f.flags & kFloat) ? Channel::F16 : (isSigned ? Channel::S16 : Channel::U16);
        case 32:
            return (f.flags & kFloat) ? Channel::F32 : (isSigned ? Channel::S32 : Channel::U32);
    }
    return Channel::None;
}

// Integers come back as stored, not scaled to 0..1: a byte of 255 reads as 255.0. WriteChannel
// uses the same units, so an average needs no conversion, and a double holds every 32-bit integer
// exactly.
double ReadChannel(const unsigned char* p, Channel c) {
    switch (c) {
        case Channel::U8:
            return *p;
        case Channel::S8:
            return static_cast<signed char>(*p);
        case Channel::U16:
        case Channel::S16:
        case Channel::F16: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return c == Channel::U16 ? v : c == Channel::S16 ? static_cast<std::int16_t>(v) : HalfToFloat(v);
        }
        // Whatever is not handled above is read as 4 bytes, so Channel::None must not be passed
        // in.
        default: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            if (c == Channel::U32) return v;
            if (c == Channel::S32) return static_cast<std::int32_t>(v);
            float f;
            std::memcpy(&f, &v, 4);
            return f;
        }
    }
}

// Integer channels round to nearest with halves away from zero: 10.5 is stored as 11. Nothing is
// clamped, so v must lie in the channel's range, as the average of values read from that channel
// does.
void WriteChannel(unsigned char* p, Channel c, double v) {
    switch (c) {
        case Channel::U8:
            *p = static_cast<unsigned char>(std::lround(v));
            break;
        case Channel::S8:
            *p = static_cast<unsigned char>(static_cast<signed char>(std::lround(v)));
            break;
        case Channel::U16:
        case Channel::S16:
        case Channel::F16: {
            const std::uint16_t h = c == Channel::F16   ? FloatToHalf(float(v))
                                    : c == Channel::U16 ? std::uint16_t(std::lround(v))
                                                        : std::uint16_t(static_cast<std::int16_t>(std::lround(v)));
            std::memcpy(p, &h, 2);
            break;
        }
        default: {
            std::uint32_t w;
            if (c == Channel::F32) {
                const float f = float(v);
                std::memcpy(&w, &f, 4);
            } else {
                // llround is used because long may have 32 bits, too few for the upper half of the
                // unsigned range.
                w = c == Channel::U32 ? std::uint32_t(std::llround(v))
                                      : std::uint32_t(static_cast<std::int32_t>(std::llround(v)));
            }
            std::memcpy(p, &w, 4);
        }
    }
}

// Turns a region of any kind into plain bytes and is cheap to repeat: once the kind is Bytes the
// same buffer comes back. A failed allocation returns null and leaves the kind as it was, so a
// clear value is not lost and a later call can try again.
unsigned char* Region::Materialise(std::uint64_t size, UINT texelBytes) {
    Touch();
    if (kind == RegionKind::Bytes) return bytes.get();
    // A cleared region keeps the buffer it had (a region's size never changes).
    if (!bytes) bytes.reset(new (std::nothrow) unsigned char[size]);
    if (!bytes) return nullptr;
    // Repeats the clear value texel by texel. The test for a nonzero texelBytes keeps the loop
    // moving, and the one against sizeof(value) keeps the copy inside value. Anything else becomes
    // zeros.
    if (kind == RegionKind::Cleared && texelBytes && texelBytes <= sizeof(value))
        for (std::uint64_t at = 0; at + texelBytes <= size; at += texelBytes)
            std::memcpy(bytes.get() + at, value, texelBytes);
    else
        std::memset(bytes.get(), 0, size);
    kind = RegionKind::Bytes;
    return bytes.get();
}
}  // namespace detail

}  // namespace d3d11shim

using d3d11shim::detail::Channel;
using d3d11shim::detail::ChannelOf;
using d3d11shim::detail::ContextImpl;
using d3d11shim::detail::ReadChannel;
using d3d11shim::detail::WriteChannel;

// Two ways lead to memory for the caller. On a recording context a discard, and the no-overwrite
// maps after it, use scratch bytes that Unmap turns into a command. Otherwise the resource's own
// bytes are handed out and marked as mapped.
HRESULT ID3D11DeviceContext::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                                 D3D11_MAPPED_SUBRESOURCE* mapped) {
    auto* self = static_cast<ContextImpl*>(this);
    // Cleared before any check, so a failed map leaves a null pData.
    if (mapped) *mapped = {};
    d3d11shim::Target t;
    if (!resource || !mapped || flags != 0 || !d3d11shim::Locate(resource, subresource, &t)) return E_INVALIDARG;
    const D3D11_USAGE usage = t.buffer ? t.buffer->desc.Usage : t.texture->usage;
    const UINT cpu = t.buffer ? t.buffer->desc.CPUAccessFlags : t.texture->cpuFlags;
    // Multisampled textures are refused whatever their usage. All argument checks come before any
    // state changes, so these failures need no undoing.
    if ((t.texture && t.texture->samples != 1) || !d3d11shim::MapAllowed(type, usage, cpu, self->deferred))
        return E_INVALIDARG;
    if (HRESULT hr = d3d11shim::detail::Call("Map")) return hr;

    if (self->recording) {
        // The list's or the batch's own copy; a no-overwrite continues the
        // discard before it. A batch maps anything else in place once the
        // commands before the map have run.
        std::unique_lock<std::mutex> lock(self->recordLock, std::defer_lock);
        // Only a batch takes the lock; with defer_lock a deferred list's lock object stays
        // unlocked.
        if (self->batching) lock.lock();
        ContextImpl::Scratch* scratch = nullptr;
        for (ContextImpl::Scratch& k : self->scratch)
            if (k.resource == resource && k.subresource == subresource) scratch = &k;
        // A subresource whose scratch is still open counts as mapped, so a second map of it fails
        // until Unmap.
        if (scratch && scratch->open) return E_INVALIDARG;
        if (type == D3D11_MAP_WRITE_DISCARD) {
            // A batch's discard bytes live apart from its commands: a drain
            // may come while the map is open.
            d3d11shim::detail::CommandArena& from = self->batching ? self->mapped : self->recorded;
            // Each discard takes a new block instead of reusing the last one, and the scratch
            // entry then points at the newest.
            auto* bytes = static_cast<unsigned char*>(from.Alloc(t.size, 16));
            if (!bytes) return E_OUTOFMEMORY;
            d3d11shim::FillDiscarded(bytes, t.size);
            if (!scratch) scratch = &self->scratch.emplace_back(ContextImpl::Scratch{resource, subresource, nullptr, false});
            // The entry is reused if there was one, so each subresource has at most one entry and
            // the search above finds a single match.
            scratch->bytes = bytes;
        } else if (!scratch) {
            // On a deferred list a no-overwrite has nothing to continue unless a discard came
            // first, so it fails.
            if (!self->batching) return E_INVALIDARG;
            // A no-overwrite map promises not to touch what the commands
            // before it read, and only a copy among them writes a dynamic
            // resource: without one it writes in place now.
            lock.unlock();
            // Staging maps drain, since they must see the results of the commands before them. A
            // no-overwrite drains only if a copy into a dynamic resource is waiting. The lock is
            // released first, so Drain runs without it held here.
            if (type != D3D11_MAP_WRITE_NO_OVERWRITE || self->dynamicCopies) self->Drain();
        }
        if (scratch) {
            scratch->open = true;
            d3d11shim::Fill(mapped, scratch->bytes, t);
            return S_OK;
        }
    }
    // From here on the resource's own bytes are used, so what the GPU drew must be brought back
    // before they are handed out.
    if (t.texture) d3d11shim::detail::SyncBytes(*t.texture);
    std::atomic<bool>* bufferMark = d3d11shim::BufferMark(t);
    // The exchange tests and sets the buffer's mark in one step, so of two threads mapping it at
    // once only one gets through.
    if (bufferMark ? bufferMark->exchange(true) : t.region->mapped) return E_INVALIDARG;
    unsigned char* bytes = d3d11shim::TargetBytes(t);
    if (!bytes) {
        // The mark was set before the bytes were known to exist, so it is taken back; otherwise
        // later maps would all fail. A texture's flag is set only after success and needs no
        // undoing.
        if (bufferMark) *bufferMark = false;
        return E_OUTOFMEMORY;
    }
    if (!bufferMark) t.region->mapped = true;
    // Code that relies on what a discard left behind sees garbage.
    if (type == D3D11_MAP_WRITE_DISCARD) d3d11shim::FillDiscarded(bytes, t.size);
    d3d11shim::Fill(mapped, bytes, t);
    return S_OK;
}

// Ends whichever kind of map is open: scratch bytes become a command that writes them to the
// resource, while an in-place map only has its mark cleared.
void ID3D11DeviceContext::Unmap(ID3D11Resource* resource, UINT subresource) {
    auto* self = static_cast<ContextImpl*>(this);
    d3d11shim::Target t;
    if (!resource || !d3d11shim::Locate(resource, subresource, &t)) return;
    if (self->recording) {
        std::unique_lock<std::mutex> lock(self->recordLock, std::defer_lock);
        if (self->batching) lock.lock();
        ContextImpl::Scratch* scratch = nullptr;
        for (ContextImpl::Scratch& k : self->scratch)
            if (k.resource == resource && k.subresource == subresource) scratch = &k;
        if (scratch && scratch->open) {
            scratch->open = false;
            // What was written so far reaches the resource when the commands run.
            auto* snapshot = static_cast<unsigned char*>(self->recorded.Alloc(t.size, 16));
            // The command may run after the caller has released the resource, so it carries its
            // own reference.
            const d3d11shim::detail::Ref<ID3D11Resource> held(resource);
            auto write = [held, subresource, snapshot](ContextImpl& c) {
                d3d11shim::Target r;
                if (c.recording || !d3d11shim::Locate(held.Get(), subresource, &r)) return;
                if (r.texture) d3d11shim::detail::SyncBytes(*r.texture);
                if (unsigned char* bytes = d3d11shim::TargetBytes(r)) std::memcpy(bytes, snapshot, r.size);
            };
            // The bytes must be in place before the command is recorded, since a recorded command
            // may run at any drain.
            if (snapshot) std::memcpy(snapshot, scratch->bytes, t.size);
            if (!self->batching) {
                if (snapshot) self->Run(true, write);  // else the list fails to finish
                return;
            }
            if (snapshot && self->recorded.Record(true, write)) return;
            // No room in the batch: the commands before run, then the bytes
            // go in place (kept open over the drain, which keeps them).
            scratch->open = true;
            // The lock is let go for the drain and the scratch list may change meanwhile, so the
            // entry is searched for again below and the old pointer is not used.
            lock.unlock();
            self->Drain();
            lock.lock();
            for (ContextImpl::Scratch& k : self->scratch)
                if (k.resource == resource && k.subresource == subresource && k.open) {
                    if (unsigned char* bytes = d3d11shim::TargetBytes(t)) std::memcpy(bytes, k.bytes, t.size);
                    k.open = false;
                }
            return;
        }
        // A deferred list has no in-place maps, so without open scratch there is nothing to end. A
        // batch goes on to the in-place case.
        if (!self->batching) return;
    }
    if (std::atomic<bool>* mark = d3d11shim::BufferMark(t)) {
        *mark = false;
        t.buffer->Touch();  // written while mapped
    } else {
        t.region->mapped = false;
    }
}

void ID3D11DeviceContext::CopyResource(ID3D11Resource* dst, ID3D11Resource* src) {
    using namespace d3d11shim;
    // The method returns nothing, so a copy that breaks a rule is dropped without a sign to the
    // caller. The checks run at the call, while the bytes move when the command runs.
    if (!dst || !src || dst == src) return;
    auto* bd = dynamic_cast<detail::BufferImpl*>(dst);
    auto* bs = dynamic_cast<detail::BufferImpl*>(src);
    detail::TextureStorage* td = detail::Storage(dst);
    detail::TextureStorage* ts = detail::Storage(src);
    if (bd && bs) {
        if (bd->desc.ByteWidth != bs->desc.ByteWidth || bd->desc.Usage == D3D11_USAGE_IMMUTABLE) return;
    } else if (td && ts) {
        if (!SameShape(*td, *ts) || td->usage == D3D11_USAGE_IMMUTABLE) return;
    } else {
        return;
    }
    if (detail::Call("CopyResource")) return;
    NoteCopyInto(*static_cast<ContextImpl*>(this), dst);
    detail::Ref<ID3D11Resource> heldDst(dst), heldSrc(src);
    static_cast<ContextImpl*>(this)->Run(true, [heldDst, heldSrc](ContextImpl& c) {
        if (c.recording) return;
        auto* d = dynamic_cast<detail::BufferImpl*>(heldDst.Get());
        if (d) {
            const auto* s = static_cast<detail::BufferImpl*>(heldSrc.Get());
            std::memcpy(d->bytes.get(), s->bytes.get(), d->desc.ByteWidth);
            d->Touch();
            return;
        }
        detail::TextureStorage& to = *detail::Storage(heldDst.Get());
        detail::TextureStorage& from = *detail::Storage(heldSrc.Get());
        detail::GlDevice* gl = detail::GlOf(c.device);
        for (std::size_t i = 0; i < to.regions.size(); ++i) {
            // The samples of one subresource lie next to each other in regions: with 4 samples,
            // regions 4 to 7 belong to subresource 1.
            const UINT sub = UINT(i / to.samples);
            if (gl && detail::GlCopy(*gl, heldDst.Get(), sub, 0, 0, heldSrc.Get(), sub, nullptr)) continue;
            // Overwritten whole: what the GPU drew there is not read back.
            if (to.regions[i].onGpu) detail::ForgetGpu(to, &to.regions[i]);
            // Needed only once the GPU copy has declined, because CopyRegion reads CPU bytes.
            detail::SyncBytes(from);
            CopyRegion(to.regions[i], from.regions[i], to.MipBytes(sub % to.mipLevels));
        }
    });
}

void ID3D11DeviceContext::CopySubresourceRegion(ID3D11Resource* dst, UINT dstSubresource, UINT dstX, UINT dstY,
                                                UINT dstZ, ID3D11Resource* src, UINT srcSubresource,
                                                const D3D11_BOX* box) {
    using namespace d3d11shim;
    Target d, s;
    if (!dst || !src || !Locate(dst, dstSubresource, &d) || !Locate(src, srcSubresource, &s)) return;
    // A buffer copies only to a buffer and a texture only to a texture.
    if (bool(d.buffer) != bool(s.buffer)) return;
    if ((d.buffer ? d.buffer->desc.Usage : d.texture->usage) == D3D11_USAGE_IMMUTABLE) return;

    // Everything in blocks (bytes for buffers) from here on.
    UINT block = 1, texel = 1;
    // A buffer is treated as one row of single-byte texels, so the same bounds checks and copy
    // loop serve both kinds.
    std::uint64_t srcW = s.rowBytes, srcH = 1, srcD = 1, dstW = d.rowBytes, dstH = 1, dstD = 1;
    if (d.texture) {
        if (d.texture->samples != s.texture->samples || d.texture->info->blockBytes != s.texture->info->blockBytes ||
            d.texture->info->blockSize != s.texture->info->blockSize)
            return;
        block = s.texture->info->blockSize;
        texel = s.texture->info->blockBytes;
        srcW = s.rowBytes / texel, srcH = s.rows, srcD = s.slices;
        dstW = d.rowBytes / texel, dstH = d.rows, dstD = d.slices;
    }
    std::uint64_t left = 0, top = 0, front = 0, right = srcW, bottom = srcH, back = srcD;
    if (box) {
        // An empty or reversed box copies nothing. This also guarantees that the subtractions
        // below do not wrap.
        if (box->left >= box->right || box->top >= box->bottom || box->front >= box->back) return;
        if (box->left % block || box->top % block || (box->right % block && d.texture) ||
            (box->bottom % block && d.texture))
            return;
        // With 4-texel blocks, a box from 8 to 24 becomes blocks 2 to 6, a width of 4.
        left = box->left / block, right = (std::uint64_t(box->right) + block - 1) / block;
        top = box->top / block, bottom = (std::uint64_t(box->bottom) + block - 1) / block;
        front = box->front, back = box->back;
        // Only left and right matter for a buffer; the other edges are replaced by a single row
        // and slice.
        if (!d.texture) top = front = 0, bottom = back = 1;
    }
    if (dstX % block || dstY % block) return;
    const std::uint64_t x = dstX / block, y = d.texture ? dstY / block : 0, z = d.texture ? dstZ : 0;
    const std::uint64_t w = right - left, h = bottom - top, depth = back - front;
    // A region that does not fit is dropped whole, not clipped. The sums have 64 bits, so large
    // UINT offsets cannot wrap round and pass.
    if (right > srcW || bottom > srcH || back > srcD || x + w > dstW || y + h > dstH || z + depth > dstD) return;
    // Multisampled subresources are copied whole only.
    if (d.texture && d.texture->samples > 1 && (w != srcW || h != srcH || w != dstW || h != dstH)) return;
    if (detail::Call("CopySubresourceRegion")) return;
    NoteCopyInto(*static_cast<ContextImpl*>(this), dst);

    // The command captures d and s with their raw pointers; these references keep the resources
    // behind them alive until it has run.
    detail::Ref<ID3D11Resource> heldDst(dst), heldSrc(src);
    static_cast<ContextImpl*>(this)->Run(true, [=](ContextImpl& c) {
        if (c.recording) return;
        // The GPU path is tried only for a single slice at depth 0 on both sides; everything else,
        // or a copy GlCopy declines, goes through CPU bytes.
        if (detail::GlDevice* gl = detail::GlOf(c.device); gl && d.texture && depth == 1 && z == 0 && front == 0) {
            const D3D11_BOX texels{UINT(left), UINT(top), 0, UINT(right), UINT(bottom), 1};
            if (detail::GlCopy(*gl, heldDst.Get(), dstSubresource, UINT(x), UINT(y), heldSrc.Get(), srcSubresource,
                               &texels))
                return;
        }
        if (d.texture) {
            detail::SyncBytes(*s.texture);
            // The destination is synced as well, because a partial copy must keep the texels
            // around the written area.
            detail::SyncBytes(*d.texture);
        }
        const UINT samples = d.texture ? d.texture->samples : 1;
        for (UINT sample = 0; sample < samples; ++sample) {
            Target to = d, from = s;
            if (d.texture) {
                to = TextureTarget(d.texture, dstSubresource, sample);
                from = TextureTarget(s.texture, srcSubresource, sample);
            }
            const unsigned char* in = TargetBytes(from);
            if (!in) return;
            // Through a copy: source and destination may be one subresource.
            // Kept by the thread, so steady copies allocate nothing.
            thread_local std::vector<unsigned char> rows;
            // clear keeps the vector's capacity, which is what lets later copies of the same size
            // reuse the memory.
            rows.clear();
            for (std::uint64_t k = 0; k < depth; ++k)
                for (std::uint64_t j = 0; j < h; ++j) {
                    // With 256-byte rows, 4-byte texels, top + j = 2 and left = 3 in the first
                    // slice, the row starts at 2 * 256 + 3 * 4 = 524.
                    const unsigned char* row =
                        in + (front + k) * from.rowBytes * from.rows + (top + j) * from.rowBytes + left * texel;
                    rows.insert(rows.end(), row, row + w * texel);
                }
            // Asked for only after all source rows are in the vector, so overlapping areas of one
            // subresource cannot overwrite rows still to be read.
            unsigned char* out = TargetBytes(to);
            if (!out) return;
            const unsigned char* next = rows.data();
            for (std::uint64_t k = 0; k < depth; ++k)
                for (std::uint64_t j = 0; j < h; ++j, next += w * texel)
                    std::memcpy(out + (z + k) * to.rowBytes * to.rows + (y + j) * to.rowBytes + x * texel, next,
                                w * texel);
        }
    });
}

// Averages the samples of one subresource into a single-sampled one, on the GPU if GlResolve takes
// it and otherwise channel by channel on CPU bytes.
void ID3D11DeviceContext::ResolveSubresource(ID3D11Resource* dst, UINT dstSubresource, ID3D11Resource* src,
                                             UINT srcSubresource, DXGI_FORMAT format) {
    using namespace d3d11shim;
    detail::TextureStorage* td = detail::Storage(dst);
    detail::TextureStorage* ts = detail::Storage(src);
    const FormatInfo* f = FindFormat(format);
    if (!td || !ts || !f || ts->samples < 2 || td->samples != 1) return;
    if (dstSubresource >= td->mipLevels * td->arraySize || srcSubresource >= ts->mipLevels * ts->arraySize) return;
    const Target d0 = TextureTarget(td, dstSubresource, 0), s0 = TextureTarget(ts, srcSubresource, 0);
    // Equal layouts let one byte offset address the same channel in each sample and in the
    // destination.
    if (d0.rowBytes != s0.rowBytes || d0.rows != s0.rows || d0.slices != s0.slices) return;
    // The format given says how to read the bits, so both textures must have that format or share
    // its typeless parent.
    auto ofFamily = [f](const detail::TextureStorage& t) {
        return t.format == f->format || (f->typeless != DXGI_FORMAT_UNKNOWN && t.info->typeless == f->typeless);
    };
    const Channel channel = ChannelOf(*f);
    if (!ofFamily(*td) || !ofFamily(*ts) || channel == Channel::None || td->usage == D3D11_USAGE_IMMUTABLE) return;
    if (detail::Call("ResolveSubresource")) return;

    detail::Ref<ID3D11Resource> heldDst(dst), heldSrc(src);
    static_cast<ContextImpl*>(this)->Run(true, [=](ContextImpl& c) {
        if (c.recording) return;
        if (detail::GlDevice* gl = detail::GlOf(c.device);
            gl && detail::GlResolve(*gl, heldDst.Get(), dstSubresource, heldSrc.Get(), srcSubresource, format))
            return;
        const UINT samples = ts->samples;
        const UINT width = f->bits / f->channels / 8;
        // Textures take at most 8 samples.
        const unsigned char* in[8];
        // Guards the fixed array above, which has room for 8 pointers.
        if (samples > 8) return;
        for (UINT i = 0; i < samples; ++i) {
            Target t = TextureTarget(ts, srcSubresource, i);
            // All sample pointers are gathered before anything is written, so a failed allocation
            // leaves the destination as it was.
            if (!(in[i] = TargetBytes(t))) return;
        }
        Target out = TextureTarget(td, dstSubresource, 0);
        unsigned char* bytes = TargetBytes(out);
        if (!bytes) return;
        // Steps by channel, not by texel, so each colour channel is averaged on its own. Four
        // 8-bit samples of 0, 0, 255 and 255 give 127.5, stored as 128.
        for (std::uint64_t at = 0; at + width <= out.size; at += width) {
            double sum = 0;
            for (UINT i = 0; i < samples; ++i) sum += ReadChannel(in[i] + at, channel);
            WriteChannel(bytes + at, channel, sum / samples);
        }
    });
}

void ID3D11DeviceContext::CopyStructureCount(ID3D11Buffer* dst, UINT dstOffset, ID3D11UnorderedAccessView* src) {
    using namespace d3d11shim;
    auto* buffer = dynamic_cast<detail::BufferImpl*>(dst);
    auto* view = dynamic_cast<detail::UnorderedAccessViewImpl*>(src);
    // The count takes 4 bytes at an aligned offset. The sum is made in 64 bits, so an offset near
    // the top of the UINT range cannot wrap and pass.
    if (!buffer || !view || dstOffset % 4 || std::uint64_t(dstOffset) + 4 > buffer->desc.ByteWidth) return;
    // Only a buffer view with the append or counter flag is accepted as a source.
    if (view->desc.ViewDimension != D3D11_UAV_DIMENSION_BUFFER ||
        !(view->desc.Buffer.Flags & (D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER)))
        return;
    if (detail::Call("CopyStructureCount")) return;
    NoteCopyInto(*static_cast<ContextImpl*>(this), dst);
    detail::Ref<ID3D11Buffer> heldDst(dst);
    detail::Ref<ID3D11UnorderedAccessView> heldSrc(src);
    static_cast<ContextImpl*>(this)->Run(true, [heldDst, heldSrc, dstOffset](ContextImpl& c) {
        if (c.recording) return;
        // Read when the command runs, so the count includes what the commands before it did to the
        // counter.
        const UINT count = static_cast<detail::UnorderedAccessViewImpl*>(heldSrc.Get())->counter;
        auto* to = static_cast<detail::BufferImpl*>(heldDst.Get());
        std::memcpy(to->bytes.get() + dstOffset, &count, 4);
        to->Touch();
    });
}
