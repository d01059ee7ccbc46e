// The stand-in's textures of every dimension, their views, read-back and
// the storage side of clears.
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "d3d11/d3d11.h"
#include "d3d11/d3d11_gl.h"
#include "d3d11/d3d11_resources.h"

namespace d3d11shim::detail {
namespace {

// Build picks one of these side limits by the texture's dimension and holds width, height and
// depth to it alike. kMaxArray bounds the slice count and, divided by 6, the number of cubes in a
// cube array view.
constexpr UINT kMax1D = 16384;
constexpr UINT kMax2D = D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;
constexpr UINT kMax3D = 2048;
constexpr UINT kMaxArray = D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION;
constexpr UINT kAll = ~0u;  // "every mip / slice from the first on" in view descriptions


// Counts how often the largest side can be halved before it reaches 1, plus the top level itself.
// 256 gives 9 levels; 5 goes 5, 2, 1 and gives 3. A side of 0 also gives 1, so Build rejects empty
// sizes before asking.
UINT FullMipCount(UINT largest) {
    UINT n = 1;
    for (; largest > 1; largest >>= 1) ++n;
    return n;
}

// Whether the format (or, when typeless, a member of its family) may have
// the binds asked for, as the kit decides.
bool BindsAllowed(const FormatInfo& f, UINT bindFlags) {
    const UINT targets = D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_UNORDERED_ACCESS;
    // Block-compressed texels can be sampled and copied but not drawn to, so any output bind rules
    // the format out.
    if ((f.flags & kCompressed) && (bindFlags & targets)) return false;
    if (bindFlags & D3D11_BIND_DEPTH_STENCIL) {
        if (bindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_UNORDERED_ACCESS)) return false;
        bool depthFamily = (f.flags & kDepth) != 0;
        UINT count = 0;
        const FormatInfo* all = Formats(&count);
        // A typeless format has no depth meaning of its own. It passes when the table holds at
        // least one depth format whose typeless parent it is. The loop does not run for a typed
        // format, which must carry kDepth itself.
        for (UINT i = 0; i < count && !depthFamily && (f.flags & kTypeless); ++i)
            depthFamily = all[i].typeless == f.format && (all[i].flags & kDepth);
        if (!depthFamily) return false;
    }
    // A depth format is read through a view of its typeless family only.
    const UINT notDepth = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET | D3D11_BIND_UNORDERED_ACCESS;
    return !((f.flags & kDepth) && (bindFlags & notDepth));
}

// Checks the description in t (mipLevels 0: the full chain, filled in) and
// the initial data; on success t's storage is made and filled when make is set.
HRESULT Build(TextureStorage& t, const D3D11_SUBRESOURCE_DATA* initialData, bool make) {
    // Make runs this twice, first on a loose description and then on the new object, so the checks
    // must give the same answer once mipLevels has been filled in. Everything later that calls
    // Layout relies on info being set here.
    t.info = FindFormat(t.format);
    if (!t.info) return E_INVALIDARG;
    const FormatInfo& f = *t.info;
    const bool volume = t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    const UINT maxSide = t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D ? kMax1D : volume ? kMax3D : kMax2D;
    // Zero is refused for all three sides, so a 1D or 2D shape depends on the unused sides holding
    // a nonzero default in TextureStorage.
    if (t.width == 0 || t.height == 0 || t.depth == 0 || t.width > maxSide || t.height > maxSide || t.depth > maxSide)
        return E_INVALIDARG;
    if (t.arraySize == 0 || t.arraySize > kMaxArray) return E_INVALIDARG;
    // mipLevels still holds the caller's number here, so a multisampled texture asked for with 0
    // levels is refused instead of being given a chain. Refusing initial data also lets the fill
    // loop below index regions by subresource alone.
    if (t.samples > 1 && (t.mipLevels != 1 || t.usage != D3D11_USAGE_DEFAULT ||
                          (t.bindFlags & D3D11_BIND_UNORDERED_ACCESS) || initialData))
        return E_INVALIDARG;
    if (t.miscFlags & ~UINT(D3D11_RESOURCE_MISC_GENERATE_MIPS | D3D11_RESOURCE_MISC_TEXTURECUBE)) return E_INVALIDARG;
    const UINT mipTargets = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    // Mips are generated by sampling one level and drawing into the next, so both binds are
    // needed.
    if ((t.miscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS) && (t.bindFlags & mipTargets) != mipTargets)
        return E_INVALIDARG;
    // A cube is six square faces stored as consecutive array slices, hence the multiple of 6: an
    // arraySize of 12 holds two cubes.
    if ((t.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) &&
        (t.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || t.arraySize % 6 || t.width != t.height))
        return E_INVALIDARG;
    if ((f.flags & kCompressed) && t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D) return E_INVALIDARG;
    // Only the top level has to be a whole number of blocks. Smaller mips may fall below a block,
    // and Layout rounds those up.
    if ((t.width % f.blockSize) || (t.height % f.blockSize)) return E_INVALIDARG;
    if ((t.bindFlags & ~kAllBindFlags) || !BindsAllowed(f, t.bindFlags)) return E_INVALIDARG;
    if (t.bindFlags &
        (D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER | D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_STREAM_OUTPUT))
        return E_INVALIDARG;
    if (volume && (t.bindFlags & D3D11_BIND_DEPTH_STENCIL)) return E_INVALIDARG;
    if (!UsageAllowed(t.usage, t.bindFlags, t.cpuFlags, initialData != nullptr)) return E_INVALIDARG;
    // Depth counts towards the chain as well: a volume of 4x4x16 has a largest side of 16 and so 5
    // levels, the last ones shrinking in depth alone. Array slices do not shrink and are left out.
    const UINT largest =
        t.width > t.height ? (t.width > t.depth ? t.width : t.depth) : (t.height > t.depth ? t.height : t.depth);
    const UINT fullChain = FullMipCount(largest);
    if (t.mipLevels == 0) t.mipLevels = fullChain;
    if (t.mipLevels > fullChain) return E_INVALIDARG;

    std::uint64_t total = 0;
    // Summed in 64 bits, and the sides and array size are already bounded, so the total cannot
    // wrap before it is compared with the limit.
    for (UINT mip = 0; mip < t.mipLevels; ++mip) total += t.MipBytes(mip);
    total *= t.arraySize;
    if (total > kMaxResourceBytes) return E_INVALIDARG;
    const UINT subresources = t.mipLevels * t.arraySize;
    if (initialData) {
        for (UINT i = 0; i < subresources; ++i) {
            std::uint64_t rowBytes;
            UINT rows, slices;
            // Subresources run through all mips of slice 0, then all mips of slice 1, and so on.
            // With 4 mips, index 6 is mip 2 of slice 1, so the remainder gives the mip.
            t.Layout(i % t.mipLevels, &rowBytes, &rows, &slices);
            const D3D11_SUBRESOURCE_DATA& d = initialData[i];
            // A pitch matters only when there is a second row or slice to step to, so a single-row
            // texture may pass 0. The last row of a slice needs no padding: with 4 rows of 16
            // bytes at a pitch of 20, a slice pitch of 3 * 20 + 16 = 76 is enough.
            if (!d.pSysMem || (rows > 1 && d.SysMemPitch < rowBytes) ||
                (slices > 1 && d.SysMemSlicePitch < std::uint64_t(rows - 1) * d.SysMemPitch + rowBytes))
                return E_INVALIDARG;
        }
    }
    // S_FALSE is the answer for "valid, but nothing made". Make hands it on when the caller gave
    // no place for the result.
    if (!make) return S_FALSE;

    t.size = total;
    // One region per sample of each subresource, with the samples of a subresource side by side.
    // Without initial data the regions stay in their default state and own no bytes yet.
    t.regions.resize(std::size_t(subresources) * t.samples);
    if (!initialData) return S_OK;
    for (UINT i = 0; i < subresources; ++i) {
        std::uint64_t rowBytes;
        UINT rows, slices;
        const UINT mip = i % t.mipLevels;
        t.Layout(mip, &rowBytes, &rows, &slices);
        Region& region = t.regions[i];
        // Stored rows are packed tightly with no pitch. RegionBytes copies MipBytes(mip) from this
        // block, so the allocation must keep exactly this size.
        region.bytes.reset(new (std::nothrow) unsigned char[rowBytes * rows * slices]);
        if (!region.bytes) return E_OUTOFMEMORY;
        region.Touch();
        region.kind = RegionKind::Bytes;
        const auto* src = static_cast<const unsigned char*>(initialData[i].pSysMem);
        unsigned char* dst = region.bytes.get();
        // The source moves by the caller's pitches and the destination by rowBytes, which drops
        // any padding between rows and slices.
        for (UINT z = 0; z < slices; ++z)
            for (UINT r = 0; r < rows; ++r, dst += rowBytes)
                std::memcpy(dst,
                            src + std::uint64_t(z) * initialData[i].SysMemSlicePitch +
                                std::uint64_t(r) * initialData[i].SysMemPitch,
                            rowBytes);
    }
    return S_OK;
}

// Creates the texture object around a description; out null only validates.
template <class Impl, class Desc>
HRESULT Make(const Desc& desc, TextureStorage shape, const D3D11_SUBRESOURCE_DATA* initialData, Impl** out) {
    // The first pass works on the loose description, so a bad request or a validation-only call
    // never allocates an object. It also replaces a mipLevels of 0 in shape, which the second pass
    // then sees as an explicit count.
    HRESULT hr = Build(shape, initialData, false);
    if (FAILED(hr) || !out) return hr;
    auto* t = new (std::nothrow) Impl(desc);
    if (!t) return E_OUTOFMEMORY;
    // Moves the description into the storage part of the new object; shape must not be read after
    // this.
    static_cast<TextureStorage&>(*t) = static_cast<TextureStorage&&>(shape);
    hr = Build(*t, initialData, true);
    // Past this point the object exists, so it has to be released on failure. Anything but S_OK
    // counts, and a success code other than S_OK is turned into E_FAIL so the caller never sees
    // success without a texture. *out stays untouched.
    if (hr != S_OK) {
        t->Release();
        return FAILED(hr) ? hr : E_FAIL;
    }
    // The stored description came from the caller and may still say 0 mips. GetDesc hands this
    // copy out, so it has to carry the real count, such as 9 for a 256x256 texture.
    t->desc.MipLevels = t->mipLevels;
    *out = t;
    return S_OK;
}

// Fills the fields that the three texture descriptions have in common. Sides, array size, mips and
// samples keep TextureStorage's defaults until the caller sets those its dimension has.
TextureStorage Shape(D3D11_RESOURCE_DIMENSION dimension, DXGI_FORMAT format, D3D11_USAGE usage, UINT bind, UINT cpu,
                     UINT misc) {
    TextureStorage t;
    t.dimension = dimension;
    t.format = format;
    t.usage = usage;
    t.bindFlags = bind;
    t.cpuFlags = cpu;
    t.miscFlags = misc;
    return t;
}

// Whether a view's format may view a resource's: the same format, or a
// member of the resource's typeless family.
bool SameFamily(const TextureStorage& t, DXGI_FORMAT view) {
    // An equal format passes even when it is typeless. The view functions refuse typeless formats
    // afterwards, so a typeless resource needs a description that names a concrete format.
    if (view == t.format) return true;
    const FormatInfo* f = FindFormat(view);
    return f && (t.info->flags & kTypeless) && f->typeless == t.format;
}

// The view's format, UNKNOWN taking the resource's; UNKNOWN when the pair
// cannot be a view.
DXGI_FORMAT ViewFormat(const TextureStorage& t, DXGI_FORMAT asked) {
    const DXGI_FORMAT format = asked == DXGI_FORMAT_UNKNOWN ? t.format : asked;
    return SameFamily(t, format) ? format : DXGI_FORMAT_UNKNOWN;
}

// First + count inside total; count kAll means "the rest".
bool RangeFits(UINT first, UINT* count, UINT total) {
    // Testing first before the subtraction keeps total - first from wrapping. With first 3 and
    // total 10, kAll becomes 7. The count is written back, so the view's range holds a real
    // number, and the 64-bit sum stops a huge count from wrapping into range.
    if (first >= total) return false;
    if (*count == kAll) *count = total - first;
    return *count != 0 && std::uint64_t(first) + *count <= total;
}

// Writes into r before checking, so r is meaningful only when this returns true. On success
// r->mips no longer holds kAll, which ClearView needs for its loop bounds.
bool MipsFit(const TextureStorage& t, UINT first, UINT count, ViewRange* r) {
    r->firstMip = first;
    r->mips = count;
    return RangeFits(first, &r->mips, t.mipLevels);
}

// The same as MipsFit, for array slices: the range is resolved in place and r counts only on
// success.
bool SlicesFit(const TextureStorage& t, UINT first, UINT count, ViewRange* r) {
    r->firstSlice = first;
    r->slices = count;
    return RangeFits(first, &r->slices, t.arraySize);
}

bool OneMip(const TextureStorage& t, UINT mip, ViewRange* r) { return MipsFit(t, mip, 1, r); }

// Depth slices shrink with the mip, so the range is measured against the depth of the chosen
// level: a volume 16 deep has 4 slices at mip 2, and FirstWSlice 1 with kAll gives 3. The mip is
// checked first so that MipSize is asked only about a level that exists.
bool WSlices(const TextureStorage& t, const D3D11_TEX3D_TARGET_VIEW& v, ViewRange* r) {
    if (!OneMip(t, v.MipSlice, r)) return false;
    UINT size = v.WSize;
    if (!RangeFits(v.FirstWSlice, &size, MipSize(t.depth, v.MipSlice))) return false;
    r->firstW = v.FirstWSlice;
    r->wSize = size;
    return true;
}

bool Is1D(const TextureStorage& t) { return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D; }
// A multisampled texture is not Is2D, so the plain and the multisampled view dimensions exclude
// each other.
bool Is2D(const TextureStorage& t) { return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D && t.samples == 1; }
bool Is2DMS(const TextureStorage& t) { return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D && t.samples > 1; }
bool Is3D(const TextureStorage& t) { return t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D; }

// Shared by render-target, depth-stencil and unordered-access views: one
// mip of a 1D or 2D texture, with or without a slice range.
bool TargetRange(const TextureStorage& t, UINT dimension, const void* args, ViewRange* r, bool dsv) {
    // The three view kinds number their dimensions alike from 1D on, but the
    // render-target and UAV numbers are one above the depth-stencil ones.
    const UINT d = dsv ? dimension + 1 : dimension;
    // args points at the union in the view description. The three pointers read the same bytes in
    // different layouts, and each case below uses just the ones that fit its dimension. The 1D and
    // 2D views begin alike with the mip, so the 1D structs serve both.
    const auto* one = static_cast<const D3D11_TEX1D_VIEW*>(args);
    const auto* array = static_cast<const D3D11_TEX1D_ARRAY_VIEW*>(args);
    const auto* ms = static_cast<const D3D11_TEX2DMS_ARRAY_VIEW*>(args);
    switch (d) {
        case 2:  // 1D
            return Is1D(t) && OneMip(t, one->MipSlice, r);
        case 3:  // 1D array
            return Is1D(t) && OneMip(t, array->MipSlice, r) &&
                   SlicesFit(t, array->FirstArraySlice, array->ArraySize, r);
        case 4:  // 2D
            return Is2D(t) && OneMip(t, one->MipSlice, r);
        case 5:  // 2D array
            return Is2D(t) && OneMip(t, array->MipSlice, r) &&
                   SlicesFit(t, array->FirstArraySlice, array->ArraySize, r);
        // There is one mip and nothing to choose, so r keeps the defaults it was constructed with.
        case 6:  // 2D multisampled
            return Is2DMS(t);
        case 7:  // 2D multisampled array
            // The multisampled array description has no mip field and starts with the first slice,
            // so it needs its own layout.
            return Is2DMS(t) && SlicesFit(t, ms->FirstArraySlice, ms->ArraySize, r);
        default:
            return false;
    }
}

// The whole texture as a view of the dimension the kit picks without a description.
D3D11_SRV_DIMENSION DefaultSrvDimension(const TextureStorage& t) {
    // An array of one slice gets the plain dimension, not the array one. The cube flag is not
    // consulted: a cube texture has at least 6 slices and gets a 2D array view here, while cube
    // views come from an explicit description.
    if (Is1D(t)) return t.arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE1DARRAY : D3D11_SRV_DIMENSION_TEXTURE1D;
    if (Is3D(t)) return D3D11_SRV_DIMENSION_TEXTURE3D;
    if (Is2DMS(t)) return t.arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY : D3D11_SRV_DIMENSION_TEXTURE2DMS;
    return t.arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DARRAY : D3D11_SRV_DIMENSION_TEXTURE2D;
}

D3D11_SHADER_RESOURCE_VIEW_DESC WholeSrv(const TextureStorage& t) {
    D3D11_SHADER_RESOURCE_VIEW_DESC d{};
    d.Format = t.format;
    d.ViewDimension = DefaultSrvDimension(t);
    switch (d.ViewDimension) {
        case D3D11_SRV_DIMENSION_TEXTURE1DARRAY:
        case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
            // The 1D and 2D array descriptions share one layout inside the union, so writing the
            // 2D member fills either.
            d.Texture2DArray = {0, t.mipLevels, 0, t.arraySize};
            break;
        case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
            d.Texture2DMSArray = {0, t.arraySize};
            break;
        default:
            // Serves 1D, 2D and 3D, whose descriptions all begin with the first mip and the mip
            // count. The multisampled 2D view reads neither.
            d.Texture2D = {0, t.mipLevels};
            break;
    }
    return d;
}

// A render target's or depth stencil's view of the whole 1D or 2D texture, as
// the kit makes it without a description: mip 0, every array slice. The two
// kinds number their dimensions apart; `k` names them in this order: 1D, 1D
// array, 2D, 2D array, 2D multisampled, 2D multisampled array.
template <class Desc, class Dimension>
void DefaultTargetView(const TextureStorage& t, const Dimension (&k)[6], Desc& d) {
    const bool array = t.arraySize > 1;
    d.ViewDimension = Is1D(t) ? k[array ? 1 : 0] : Is2DMS(t) ? k[array ? 5 : 4] : k[array ? 3 : 2];
    // The multisampled array layout has no mip in front, so it is written apart. In the other
    // cases the leading 0 is the mip for plain and array views alike, and the slice fields are
    // ignored by TargetRange when the dimension is not an array.
    if (d.ViewDimension == k[5])
        d.Texture2DMSArray = {0, t.arraySize};
    else
        d.Texture2DArray = {0, 0, t.arraySize};
}

// Both tables are indexed by DefaultTargetView, so their order must stay the one described there:
// an array entry directly after its plain one.
constexpr D3D11_RTV_DIMENSION kRenderTargetDimensions[6] = {
    D3D11_RTV_DIMENSION_TEXTURE1D,   D3D11_RTV_DIMENSION_TEXTURE1DARRAY,  D3D11_RTV_DIMENSION_TEXTURE2D,
    D3D11_RTV_DIMENSION_TEXTURE2DARRAY, D3D11_RTV_DIMENSION_TEXTURE2DMS, D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY};
constexpr D3D11_DSV_DIMENSION kDepthStencilDimensions[6] = {
    D3D11_DSV_DIMENSION_TEXTURE1D,   D3D11_DSV_DIMENSION_TEXTURE1DARRAY,  D3D11_DSV_DIMENSION_TEXTURE2D,
    D3D11_DSV_DIMENSION_TEXTURE2DARRAY, D3D11_DSV_DIMENSION_TEXTURE2DMS, D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY};

template <class Impl, class Interface, class Desc>
HRESULT NewView(ID3D11Resource* resource, const Desc& desc, const ViewRange& range, Interface** view) {
    // Callers get here after all checks have passed, so a null view turns the call into a pure
    // validation that answers S_FALSE.
    if (!view) return S_FALSE;
    *view = new (std::nothrow) Impl(resource, desc, range);
    return *view ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// Sizes are counted in blocks, rounded up; uncompressed formats have a block size of 1. A level 10
// texels wide with 4x4 blocks of 8 bytes has (10 + 3) / 4 = 3 blocks, so 24 bytes per row. Needs
// info, which Build sets.
void TextureStorage::Layout(UINT mip, std::uint64_t* rowBytes, UINT* rows, UINT* slices) const {
    const UINT w = MipSize(width, mip), h = MipSize(height, mip);
    *rowBytes = std::uint64_t((w + info->blockSize - 1) / info->blockSize) * info->blockBytes;
    *rows = (h + info->blockSize - 1) / info->blockSize;
    *slices = MipSize(depth, mip);
}

// The size of one sample of one array slice at this mip, with all its depth slices. Every region
// buffer is allocated and copied at this size.
std::uint64_t TextureStorage::MipBytes(UINT mip) const {
    std::uint64_t rowBytes;
    UINT rows, slices;
    Layout(mip, &rowBytes, &rows, &slices);
    return rowBytes * rows * slices;
}

// Hands out increasing numbers that are unique across threads and start at 1, which leaves 0 free
// to mean "no stamp yet".
std::uint64_t NewStamp() {
    static std::atomic<std::uint64_t> s_stamps{0};
    return ++s_stamps;
}

// Finds the storage part of a texture object. The type tag picks the concrete class, because the
// cast from the interface to TextureStorage has to go through the class that derives from both.
// Null and non-texture resources give null, which callers take as "not a texture".
TextureStorage* Storage(ID3D11Resource* resource) {
    if (!resource) return nullptr;
    switch (resource->ShimType()) {
        case ObjectType::Texture1D:
            return static_cast<Texture1DImpl*>(resource);
        case ObjectType::Texture2D:
            return static_cast<TextureImpl*>(resource);
        case ObjectType::Texture3D:
            return static_cast<Texture3DImpl*>(resource);
        default:
            return nullptr;
    }
}
const TextureStorage* Storage(const ID3D11Resource* resource) { return Storage(const_cast<ID3D11Resource*>(resource)); }
void RegionBytes(const TextureStorage& t, const Region& region, UINT mip, std::vector<unsigned char>* out) {
    // Zeroed first, so a region that was never written reads as zeros and the output always has
    // the full size of the mip.
    out->assign(t.MipBytes(mip), 0);
    if (region.kind == RegionKind::Bytes) {
        // The kind is tested, not the pointer: a cleared region may still own an old buffer whose
        // contents no longer count.
        std::memcpy(out->data(), region.bytes.get(), out->size());
    } else if (region.kind == RegionKind::Cleared) {
        const UINT n = t.info->blockBytes;
        // A clear is stored as a single texel value and spread out here only when someone asks for
        // the bytes.
        for (std::size_t at = 0; at + n <= out->size(); at += n) std::memcpy(out->data() + at, region.value, n);
    }
}

TextureStorage* Texels(const ID3D11Resource* resource) {
    // The order matters: batched commands have to run before the bytes are synchronised, or their
    // writes would be missing from the result.
    DrainAll();  // commands still in a batch may write it
    // The bytes catching up with the GPU change no state a caller sees.
    auto* t = const_cast<TextureStorage*>(Storage(resource));
    if (t) SyncBytes(*t);
    return t;
}

HRESULT MakeTexture2D(const D3D11_TEXTURE2D_DESC& d, const D3D11_SUBRESOURCE_DATA* initialData, TextureImpl** out) {
    // The count is tested here and not in Build, since the 1D and 3D descriptions have no sample
    // field.
    if (d.SampleDesc.Count != 1 && d.SampleDesc.Count != 2 && d.SampleDesc.Count != 4 && d.SampleDesc.Count != 8)
        return E_INVALIDARG;
    if (d.SampleDesc.Quality != 0) return E_INVALIDARG;
    TextureStorage shape =
        Shape(D3D11_RESOURCE_DIMENSION_TEXTURE2D, d.Format, d.Usage, d.BindFlags, d.CPUAccessFlags, d.MiscFlags);
    shape.width = d.Width;
    shape.height = d.Height;
    shape.arraySize = d.ArraySize;
    shape.mipLevels = d.MipLevels;
    shape.samples = d.SampleDesc.Count;
    return Make(d, static_cast<TextureStorage&&>(shape), initialData, out);
}

HRESULT TextureShaderResourceView(TextureStorage& t, ID3D11Resource* resource,
                                  const D3D11_SHADER_RESOURCE_VIEW_DESC* in, ID3D11ShaderResourceView** view) {
    if (!(t.bindFlags & D3D11_BIND_SHADER_RESOURCE)) return E_INVALIDARG;
    // Works on a copy, so the format can be resolved without touching the caller's struct. The
    // view keeps this copy and GetDesc returns it with the real format. A mip or slice count of
    // kAll stays as asked in the description, while r holds the resolved number.
    D3D11_SHADER_RESOURCE_VIEW_DESC d = in ? *in : WholeSrv(t);
    d.Format = ViewFormat(t, d.Format);
    const FormatInfo* f = FindFormat(d.Format);
    // A shader cannot read a typeless format, and a depth format is read through a colour member
    // of its typeless family, so both are refused as the view's own format.
    if (!f || (f->flags & (kTypeless | kDepth))) return E_INVALIDARG;
    ViewRange r;
    bool ok = false;
    switch (d.ViewDimension) {
        case D3D11_SRV_DIMENSION_TEXTURE1D:
            ok = Is1D(t) && MipsFit(t, d.Texture1D.MostDetailedMip, d.Texture1D.MipLevels, &r);
            break;
        case D3D11_SRV_DIMENSION_TEXTURE1DARRAY:
        case D3D11_SRV_DIMENSION_TEXTURE2DARRAY: {
            // One branch can serve both array dimensions because the 1D and 2D array descriptions
            // have the same layout; only the check of the texture's own dimension differs.
            const D3D11_MIPS_ARRAY_VIEW& a = d.Texture2DArray;
            const bool dimension = d.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE1DARRAY ? Is1D(t) : Is2D(t);
            ok = dimension && MipsFit(t, a.MostDetailedMip, a.MipLevels, &r) &&
                 SlicesFit(t, a.FirstArraySlice, a.ArraySize, &r);
            break;
        }
        case D3D11_SRV_DIMENSION_TEXTURE2D:
            ok = Is2D(t) && MipsFit(t, d.Texture2D.MostDetailedMip, d.Texture2D.MipLevels, &r);
            break;
        case D3D11_SRV_DIMENSION_TEXTURE2DMS:
            ok = Is2DMS(t);
            break;
        case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
            ok = Is2DMS(t) && SlicesFit(t, d.Texture2DMSArray.FirstArraySlice, d.Texture2DMSArray.ArraySize, &r);
            break;
        case D3D11_SRV_DIMENSION_TEXTURE3D:
            ok = Is3D(t) && MipsFit(t, d.Texture3D.MostDetailedMip, d.Texture3D.MipLevels, &r);
            break;
        case D3D11_SRV_DIMENSION_TEXTURECUBE:
            // A cube view covers the first six slices, even when the texture holds more cubes. The
            // texture must have been created with the cube flag, which is also what made Build
            // check for square faces.
            ok = Is2D(t) && (t.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) &&
                 MipsFit(t, d.TextureCube.MostDetailedMip, d.TextureCube.MipLevels, &r) && SlicesFit(t, 0, 6, &r);
            break;
        case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY: {
            const D3D11_CUBE_ARRAY_VIEW& c = d.TextureCubeArray;
            // NumCubes is bounded before it is multiplied: at most 2048 / 6 = 341 cubes, or 2046
            // faces, so NumCubes * 6 cannot wrap round to a small count that would pass SlicesFit.
            ok = Is2D(t) && (t.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) && c.NumCubes != 0 &&
                 c.NumCubes <= kMaxArray / 6 && MipsFit(t, c.MostDetailedMip, c.MipLevels, &r) &&
                 SlicesFit(t, c.First2DArrayFace, c.NumCubes * 6, &r);
            break;
        }
        default:
            break;
    }
    if (!ok) return E_INVALIDARG;
    return NewView<ShaderResourceViewImpl>(resource, d, r, view);
}

HRESULT TextureUnorderedAccessView(TextureStorage& t, ID3D11Resource* resource,
                                   const D3D11_UNORDERED_ACCESS_VIEW_DESC* in, ID3D11UnorderedAccessView** view) {
    // The bind flag is checked before the description, so a texture made without it is refused
    // whatever the view asks for.
    if (!(t.bindFlags & D3D11_BIND_UNORDERED_ACCESS)) return E_INVALIDARG;
    D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
    if (in) {
        d = *in;
    } else {
        // Without a description the view covers mip 0 with all its slices, or all its depth slices
        // for a volume. d.Format stays UNKNOWN from the zeroed struct, and ViewFormat turns that
        // into the texture's format.
        d.ViewDimension =
            Is1D(t)   ? (t.arraySize > 1 ? D3D11_UAV_DIMENSION_TEXTURE1DARRAY : D3D11_UAV_DIMENSION_TEXTURE1D)
            : Is3D(t) ? D3D11_UAV_DIMENSION_TEXTURE3D
                      : (t.arraySize > 1 ? D3D11_UAV_DIMENSION_TEXTURE2DARRAY : D3D11_UAV_DIMENSION_TEXTURE2D);
        if (d.ViewDimension == D3D11_UAV_DIMENSION_TEXTURE3D)
            d.Texture3D = {0, 0, kAll};
        else
            d.Texture2DArray = {0, 0, t.arraySize};
    }
    d.Format = ViewFormat(t, d.Format);
    const FormatInfo* f = FindFormat(d.Format);
    if (!f || (f->flags & (kTypeless | kDepth | kCompressed))) return E_INVALIDARG;
    ViewRange r;
    // The dimension is bounded before TargetRange sees it, because TargetRange also accepts the
    // two multisampled numbers, 6 and 7, which unordered-access views do not have.
    const bool ok = d.ViewDimension == D3D11_UAV_DIMENSION_TEXTURE3D
                        ? Is3D(t) && WSlices(t, d.Texture3D, &r)
                        : d.ViewDimension >= D3D11_UAV_DIMENSION_TEXTURE1D &&
                              d.ViewDimension <= D3D11_UAV_DIMENSION_TEXTURE2DARRAY &&
                              TargetRange(t, d.ViewDimension, &d.Texture1D, &r, false);
    if (!ok) return E_INVALIDARG;
    return NewView<UnorderedAccessViewImpl>(resource, d, r, view);
}

}  // namespace d3d11shim::detail

using d3d11shim::detail::Storage;
using d3d11shim::detail::TextureStorage;
using d3d11shim::detail::ViewRange;

void ID3D11Resource::GetType(D3D11_RESOURCE_DIMENSION* dimension) const {
    if (!dimension) return;
    // Storage knows the three texture types; any other resource gives null and is reported as a
    // buffer.
    const TextureStorage* t = Storage(this);
    *dimension = t ? t->dimension : D3D11_RESOURCE_DIMENSION_BUFFER;
}

void ID3D11Texture1D::GetDesc(D3D11_TEXTURE1D_DESC* desc) const {
    if (desc) *desc = static_cast<const d3d11shim::detail::Texture1DImpl*>(this)->desc;
}
void ID3D11Texture2D::GetDesc(D3D11_TEXTURE2D_DESC* desc) const {
    if (desc) *desc = static_cast<const d3d11shim::detail::TextureImpl*>(this)->desc;
}
void ID3D11Texture3D::GetDesc(D3D11_TEXTURE3D_DESC* desc) const {
    if (desc) *desc = static_cast<const d3d11shim::detail::Texture3DImpl*>(this)->desc;
}

HRESULT ID3D11Device::CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                      ID3D11Texture1D** texture) {
    using namespace d3d11shim::detail;
    // The output is cleared before anything can fail, so a caller never finds an old pointer in it
    // after an error.
    if (texture) *texture = nullptr;
    if (!desc) return E_INVALIDARG;
    const D3D11_TEXTURE1D_DESC& d = *desc;
    TextureStorage shape =
        Shape(D3D11_RESOURCE_DIMENSION_TEXTURE1D, d.Format, d.Usage, d.BindFlags, d.CPUAccessFlags, d.MiscFlags);
    shape.width = d.Width;
    shape.arraySize = d.ArraySize;
    shape.mipLevels = d.MipLevels;
    Texture1DImpl* t = nullptr;
    // Creation goes ahead only when Call answers S_OK; any other answer skips it and is returned
    // as the result. Note runs either way, so it sees failures too, except for the null
    // description refused above.
    HRESULT hr = Call("CreateTexture1D");
    if (hr == S_OK) hr = Make(d, static_cast<TextureStorage&&>(shape), initialData, texture ? &t : nullptr);
    // S_OK implies that texture is not null: with a null texture Make gets a null out and answers
    // S_FALSE, so this line is not reached. The other create functions rely on the same rule.
    if (hr == S_OK) *texture = t;
    Note(this, "CreateTexture1D", hr);
    return hr;
}

HRESULT ID3D11Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                      ID3D11Texture2D** texture) {
    using namespace d3d11shim::detail;
    if (texture) *texture = nullptr;
    if (!desc) return E_INVALIDARG;
    TextureImpl* t = nullptr;
    HRESULT hr = Call("CreateTexture2D");
    // The description checks and the object itself come from MakeTexture2D; this function adds the
    // call bookkeeping and hands out the interface pointer.
    if (hr == S_OK) hr = MakeTexture2D(*desc, initialData, texture ? &t : nullptr);
    if (hr == S_OK) *texture = t;
    Note(this, "CreateTexture2D", hr);
    return hr;
}

HRESULT ID3D11Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                      ID3D11Texture3D** texture) {
    using namespace d3d11shim::detail;
    if (texture) *texture = nullptr;
    if (!desc) return E_INVALIDARG;
    const D3D11_TEXTURE3D_DESC& d = *desc;
    TextureStorage shape =
        Shape(D3D11_RESOURCE_DIMENSION_TEXTURE3D, d.Format, d.Usage, d.BindFlags, d.CPUAccessFlags, d.MiscFlags);
    // arraySize and samples keep their defaults, as a volume has neither.
    shape.width = d.Width;
    shape.height = d.Height;
    shape.depth = d.Depth;
    shape.mipLevels = d.MipLevels;
    Texture3DImpl* t = nullptr;
    HRESULT hr = Call("CreateTexture3D");
    if (hr == S_OK && (d.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE)) hr = E_INVALIDARG;
    if (hr == S_OK) hr = Make(d, static_cast<TextureStorage&&>(shape), initialData, texture ? &t : nullptr);
    if (hr == S_OK) *texture = t;
    Note(this, "CreateTexture3D", hr);
    return hr;
}

HRESULT ID3D11Device::CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* in,
                                             ID3D11RenderTargetView** view) {
    using namespace d3d11shim;
    using namespace d3d11shim::detail;
    if (view) *view = nullptr;
    HRESULT hr = Call("CreateRenderTargetView");
    TextureStorage* t = Storage(resource);
    // Storage gives null for a missing resource and for a buffer, so both end here as an invalid
    // argument.
    if (hr == S_OK && (!t || !(t->bindFlags & D3D11_BIND_RENDER_TARGET))) hr = E_INVALIDARG;
    D3D11_RENDER_TARGET_VIEW_DESC d{};
    ViewRange r;
    if (hr == S_OK) {
        if (in) {
            d = *in;
        } else if (Is3D(*t)) {
            d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
            // kAll is resolved by WSlices to the depth of mip 0, so the default view of a volume
            // covers all its depth slices.
            d.Texture3D = {0, 0, kAll};
        } else {
            DefaultTargetView(*t, kRenderTargetDimensions, d);
        }
        d.Format = ViewFormat(*t, d.Format);
        const FormatInfo* f = FindFormat(d.Format);
        // f is tested first because ViewFormat answers UNKNOWN for a format that does not belong
        // to the texture. r is filled by the same expression that checks it, so it is used only
        // when ok is true.
        const bool ok = f && !(f->flags & (kTypeless | kDepth | kCompressed)) &&
                        (d.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE3D
                             ? Is3D(*t) && WSlices(*t, d.Texture3D, &r)
                             : TargetRange(*t, d.ViewDimension, &d.Texture2D, &r, false));
        if (!ok) hr = E_INVALIDARG;
    }
    if (hr == S_OK) hr = NewView<RenderTargetViewImpl>(resource, d, r, view);
    Note(this, "CreateRenderTargetView", hr);
    return hr;
}

HRESULT ID3D11Device::CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* in,
                                             ID3D11DepthStencilView** view) {
    using namespace d3d11shim;
    using namespace d3d11shim::detail;
    if (view) *view = nullptr;
    HRESULT hr = Call("CreateDepthStencilView");
    TextureStorage* t = Storage(resource);
    if (hr == S_OK && (!t || !(t->bindFlags & D3D11_BIND_DEPTH_STENCIL))) hr = E_INVALIDARG;
    D3D11_DEPTH_STENCIL_VIEW_DESC d{};
    ViewRange r;
    if (hr == S_OK) {
        if (in) {
            d = *in;
        } else {
            // There is no volume case as in CreateRenderTargetView, since Build refuses the
            // depth-stencil bind on volumes.
            DefaultTargetView(*t, kDepthStencilDimensions, d);
        }
        d.Format = ViewFormat(*t, d.Format);
        const FormatInfo* f = FindFormat(d.Format);
        const UINT known = D3D11_DSV_READ_ONLY_DEPTH | D3D11_DSV_READ_ONLY_STENCIL;
        // Read-only stencil is accepted only for formats that have a stencil part, and flag bits
        // outside the two known ones are refused. The last argument tells TargetRange to shift the
        // depth-stencil dimension numbers by one.
        const bool ok = f && (f->flags & kDepth) && !(d.Flags & ~known) &&
                        (!(d.Flags & D3D11_DSV_READ_ONLY_STENCIL) || (f->flags & kStencil)) &&
                        d.ViewDimension != D3D11_DSV_DIMENSION_UNKNOWN &&
                        TargetRange(*t, d.ViewDimension, &d.Texture2D, &r, true);
        if (!ok) hr = E_INVALIDARG;
    }
    if (hr == S_OK) hr = NewView<DepthStencilViewImpl>(resource, d, r, view);
    Note(this, "CreateDepthStencilView", hr);
    return hr;
}

void ID3D11View::GetResource(ID3D11Resource** resource) {
    // The resource is handed out with a reference of its own, which the caller must release. The
    // record sits beside the interface in the view object and not above it, so a dynamic_cast is
    // needed to get across.
    if (!resource) return;
    *resource = dynamic_cast<d3d11shim::detail::ViewRecord*>(this)->resource;
    (*resource)->AddRef();
}
void ID3D11ShaderResourceView::GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) const {
    if (desc) *desc = static_cast<const d3d11shim::detail::ShaderResourceViewImpl*>(this)->desc;
}
void ID3D11UnorderedAccessView::GetDesc(D3D11_UNORDERED_ACCESS_VIEW_DESC* desc) const {
    if (desc) *desc = static_cast<const d3d11shim::detail::UnorderedAccessViewImpl*>(this)->desc;
}
void ID3D11RenderTargetView::GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* desc) const {
    if (desc) *desc = static_cast<const d3d11shim::detail::RenderTargetViewImpl*>(this)->desc;
}
void ID3D11DepthStencilView::GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* desc) const {
    if (desc) *desc = static_cast<const d3d11shim::detail::DepthStencilViewImpl*>(this)->desc;
}

namespace d3d11shim {

// Points at the first region: mip 0, slice 0, sample 0. Gives null when that region is only
// cleared or was never written, since then no current bytes exist; ReadSubresource covers those
// cases. The texture still owns the memory, so the pointer must not outlive it.
const void* TextureBytes(const ID3D11Texture2D* texture) {
    const detail::TextureStorage* t = detail::Texels(texture);
    if (!t || t->regions.empty()) return nullptr;
    const detail::Region& first = t->regions.front();
    return first.kind == RegionKind::Bytes ? first.bytes.get() : nullptr;
}

bool ReadSubresource(const ID3D11Resource* texture, UINT subresource, UINT sample, std::vector<unsigned char>* bytes,
                     RegionKind* kind) {
    const detail::TextureStorage* t = detail::Texels(texture);
    if (!t || subresource >= t->mipLevels * t->arraySize || sample >= t->samples) return false;
    // Samples of one subresource lie side by side: with 4 samples, sample 1 of subresource 2 is
    // region 2 * 4 + 1 = 9. At the same index kind tells apart zeros that were cleared from zeros
    // that were never written.
    const detail::Region& region = t->regions[std::size_t(subresource) * t->samples + sample];
    if (kind) *kind = region.kind;
    if (bytes) detail::RegionBytes(*t, region, subresource % t->mipLevels, bytes);
    return true;
}

bool ClearView(ID3D11View* view, const void* texel, UINT texelBytes) {
    // Commands recorded earlier have to take effect first, or they would later draw over the
    // clear. The bytes are not synchronised here as in Texels, because a region that is
    // overwritten whole has no need of them.
    detail::DrainAll();
    auto* record = dynamic_cast<detail::ViewRecord*>(view);
    detail::TextureStorage* t = record ? detail::Storage(record->resource) : nullptr;
    // texel is one texel, or one block, already encoded in the texture's format, as EncodeColour
    // and EncodeDepthStencil produce it. Both write 16 bytes, which is also the largest size
    // accepted here.
    if (!t || !texel || texelBytes < t->info->blockBytes || t->info->blockBytes > 16) return false;
    const ViewRange& r = record->range;
    const UINT n = t->info->blockBytes;
    for (UINT mip = r.firstMip; mip < r.firstMip + r.mips; ++mip) {
        std::uint64_t rowBytes;
        UINT rows, slices;
        t->Layout(mip, &rowBytes, &rows, &slices);
        // Only a view with a range of depth slices can be partial. A wSize of 0 means the view has
        // no such range and covers the mip whole; 3 of 8 slices is partial, 8 of 8 is not.
        const bool partial = r.wSize != 0 && r.wSize != slices;
        for (UINT slice = r.firstSlice; slice < r.firstSlice + r.slices; ++slice) {
            for (UINT sample = 0; sample < t->samples; ++sample) {
                detail::Region& region = t->At(mip, slice, sample);
                if (region.onGpu) {
                    // Overwritten whole: what the GPU drew is not read back.
                    if (partial)
                        detail::PullFromGpu(*t);
                    else
                        detail::ForgetGpu(*t, &region);
                }
                // Marks the region as changed, and comes after the GPU side has been dealt with,
                // so that the pull above still belongs to the old contents.
                region.Touch();
                // A whole clear just stores the texel and the new kind, whatever the size of the
                // mip. RegionBytes spreads the value out later if the bytes are wanted.
                if (!partial) {
                    // The bytes stay for the next write that needs them:
                    // a target cleared and filtered every frame allocates once.
                    region.kind = RegionKind::Cleared;
                    std::memcpy(region.value, texel, n);
                    continue;
                }
                // Some depth slices of a volume mip: the rest keep what they hold.
                const std::uint64_t sliceBytes = rowBytes * rows;
                // The partial write below needs real bytes under it. A cleared region may own a
                // buffer from before the clear, but its contents are stale, so a new one is built:
                // filled with the clear value, or left at zero for a region never written.
                if (region.kind != RegionKind::Bytes) {
                    std::unique_ptr<unsigned char[]> all(new (std::nothrow) unsigned char[sliceBytes * slices]());
                    // Regions handled before this one stay cleared, so a false from here can mean
                    // that part of the view was changed.
                    if (!all) return false;
                    if (region.kind == RegionKind::Cleared)
                        for (std::uint64_t at = 0; at + n <= sliceBytes * slices; at += n)
                            std::memcpy(all.get() + at, region.value, n);
                    region.bytes = static_cast<std::unique_ptr<unsigned char[]>&&>(all);
                    region.kind = RegionKind::Bytes;
                }
                // Depth slices follow each other in the buffer, so the range is one unbroken
                // stretch. With 64 bytes per slice, firstW 2 and wSize 3, it runs from byte 128 up
                // to 320.
                for (std::uint64_t at = sliceBytes * r.firstW; at + n <= sliceBytes * (r.firstW + r.wSize); at += n)
                    std::memcpy(region.bytes.get() + at, texel, n);
            }
        }
    }
    return true;
}

namespace {

float Clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

// The sRGB curve: a straight line near black and a power curve above it. 0.5 becomes about 0.735,
// which is stored as 188 in an 8-bit channel. The clamp keeps negative values away from pow.
float LinearToSrgb(float v) {
    v = Clamp01(v);
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.f / 2.4f) - 0.055f;
}

// Converts by moving the bit fields: the exponent is rebased from 127 to 15 and the mantissa is
// cut from 23 bits to 10, dropping the rest without rounding. 1.0 has exponent 127 - 127 + 15 = 15
// and gives 0x3C00.
std::uint16_t ToHalf(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    const int exponent = int((bits >> 23) & 0xFF) - 127 + 15;
    std::uint32_t mantissa = bits & 0x7FFFFFu;
    // An exponent of all ones is infinity or NaN. A NaN keeps one mantissa bit set, as it would
    // otherwise turn into infinity.
    if (((bits >> 23) & 0xFF) == 0xFF) return std::uint16_t(sign | 0x7C00u | (mantissa ? 0x200u : 0u));
    // Too large for a half, so it becomes infinity: 65536 is 2 to the 16th, and 16 + 15 = 31.
    if (exponent >= 31) return std::uint16_t(sign | 0x7C00u);
    // Too small for a normal half. The leading 1 that a float leaves implicit is put back and
    // shifted into the mantissa: 2 to the -15th has exponent 0, and 0x800000 >> 14 gives 0x200.
    // Below -10 nothing would be left, so the result is a signed zero.
    if (exponent <= 0) {
        if (exponent < -10) return std::uint16_t(sign);
        mantissa |= 0x800000u;
        return std::uint16_t(sign | (mantissa >> (14 - exponent)));
    }
    return std::uint16_t(sign | (std::uint32_t(exponent) << 10) | (mantissa >> 13));
}

// Writes the low byte first whatever the host's byte order: 0x1234 in 2 bytes is stored as 34 12.
// Higher bytes of value are dropped.
void Put(unsigned char* at, std::uint64_t value, UINT bytes) {
    for (UINT i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

bool EncodeColour(DXGI_FORMAT format, const float rgba[4], unsigned char texel[16]) {
    const FormatInfo* f = FindFormat(format);
    // These formats have no single plain colour texel to write. The function returns before texel
    // is touched, while later failures leave it zeroed or partly filled.
    if (!f || !rgba || (f->flags & (kTypeless | kCompressed | kDepth))) return false;
    std::memset(texel, 0, 16);
    const std::string_view name = f->name;
    const bool bgr = name.find("_B8G8R8") != std::string_view::npos;
    // From here on c is in the order the channels have in memory, so blue and red change places
    // for the BGR formats. Alpha is last in both.
    const float c[4] = {bgr ? rgba[2] : rgba[0], rgba[1], bgr ? rgba[0] : rgba[2], rgba[3]};
    const bool srgb = (f->flags & kSrgb) != 0;
    if (format == DXGI_FORMAT_R10G10B10A2_UNORM) {
        std::uint32_t v = 0;
        // Ten bits per colour from the lowest bit up, then two bits of alpha on top. Opaque red
        // gives 0x3FF | 3 << 30 = 0xC00003FF.
        for (int i = 0; i < 3; ++i) v |= std::uint32_t(std::lround(Clamp01(c[i]) * 1023.f)) << (10 * i);
        v |= std::uint32_t(std::lround(Clamp01(c[3]) * 3.f)) << 30;
        Put(texel, v, 4);
        return true;
    }
    if (format == DXGI_FORMAT_A8_UNORM) {
        // The single channel is alpha, so it is taken from rgba[3]; the general loop below would
        // take the first colour for it.
        texel[0] = static_cast<unsigned char>(std::lround(Clamp01(rgba[3]) * 255.f));
        return true;
    }
    // Plain layouts: channels of 8, 16 or 32 bits each.
    if (f->bits % f->channels) return false;
    // The even split has just been checked, which already turns away formats such as R11G11B10,
    // whose 32 bits do not divide by 3 channels.
    const UINT bits = f->bits / f->channels;
    const bool isFloat = (f->flags & kFloat) != 0;
    const bool unorm = name.find("UNORM") != std::string_view::npos;
    const bool snorm = name.find("SNORM") != std::string_view::npos;
    const bool uint = name.find("UINT") != std::string_view::npos;
    const bool sint = name.find("SINT") != std::string_view::npos;
    // An even split on paper does not prove equal channels, so packed, padded and shared-exponent
    // layouts are picked out by name.
    if ((bits != 8 && bits != 16 && bits != 32) || (bits == 8 && isFloat) || name.find("X8") != std::string_view::npos ||
        name.find("SHAREDEXP") != std::string_view::npos || name.find("B5") != std::string_view::npos ||
        name.find("B4") != std::string_view::npos)
        return false;
    for (UINT i = 0; i < f->channels; ++i) {
        unsigned char* at = texel + i * bits / 8;
        // The sRGB curve applies to the three colours; alpha is stored linearly.
        float v = srgb && i < 3 ? LinearToSrgb(c[i]) : c[i];
        // The largest value a channel can hold, 255 for 8 bits. The 1 is widened to 64 bits
        // because shifting a 32-bit value by 32 is undefined.
        const double max = double((std::uint64_t(1) << bits) - 1);
        if (isFloat && bits == 32) {
            std::memcpy(at, &v, 4);
        } else if (isFloat) {
            Put(at, ToHalf(v), 2);
        } else if (unorm) {
            // Rounds to the nearest step: 0.5 * 255 = 127.5 is stored as 128.
            Put(at, std::uint64_t(std::llround(Clamp01(v) * max)), bits / 8);
        } else if (snorm) {
            const double half = max / 2;
            const float s = v < -1.f ? -1.f : (v > 1.f ? 1.f : v);
            Put(at, std::uint64_t(std::llround(s * half)), bits / 8);
        } else if (uint || sint) {
            Put(at, std::uint64_t(std::llround(double(v))), bits / 8);
        } else {
            return false;
        }
    }
    return true;
}

bool EncodeDepthStencil(DXGI_FORMAT format, float depth, unsigned char stencil, unsigned char texel[16]) {
    // Bytes the format does not use stay zero, so the 16 bytes are fully defined even for a 2-byte
    // format. This also happens when the format is refused.
    std::memset(texel, 0, 16);
    // Depth is clamped to 0..1 for the float formats as well as the fixed-point ones.
    const float d = Clamp01(depth);
    switch (format) {
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
            // Depth fills the low 24 bits and stencil the top 8: depth 1 with stencil 5 is
            // 0x05FFFFFF, stored as FF FF FF 05.
            Put(texel, std::uint32_t(std::lround(d * 16777215.f)) | (std::uint32_t(stencil) << 24), 4);
            return true;
        case DXGI_FORMAT_D32_FLOAT:
            std::memcpy(texel, &d, 4);
            return true;
        case DXGI_FORMAT_D16_UNORM:
            Put(texel, std::uint32_t(std::lround(d * 65535.f)), 2);
            return true;
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
            std::memcpy(texel, &d, 4);
            // Stencil follows the 4 bytes of float depth; the 3 padding bytes after it keep the
            // zeros from the memset.
            texel[4] = stencil;
            return true;
        default:
            return false;
    }
}

}  // namespace d3d11shim
