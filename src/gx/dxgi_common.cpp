/*
 * Translates texture formats and map modes from the engine's enums to those of Direct3D 11,
 * formats also back again, and gives format names and bit sizes. Two constant tables carry the
 * format pairs: kFormats is indexed directly by the engine format, kFromD3D is searched for the
 * way back. They are not exact inverses, because several engine formats can share one kit format:
 * D24 and D24S8 both make an R24G8_TYPELESS resource, which comes back as D24S8. The functions
 * keep no state between calls.
 */
#include "gx/dxgi_common.h"

#include <iterator>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace tavik::gx {
namespace {

// One engine format in its three roles: what the texture is created with, what a typed view reads
// it as, and what a depth-stencil view uses. ToD3D picks one column.
struct FormatRow {
    DXGI_FORMAT resource, view, depthView;
};

// Indexed by TextureFormat; UNKNOWN marks a format the device cannot make.
#define ONE(f) \
    { DXGI_FORMAT_##f, DXGI_FORMAT_##f, DXGI_FORMAT_##f }
// A typeless resource lets views of different types share the same texels, as RGBA8 and RGBA8_Srgb
// do over R8G8B8A8_TYPELESS. These are colour formats, so the depth column just repeats the
// resource format.
#define FAMILY(typeless, typed) \
    { DXGI_FORMAT_##typeless, DXGI_FORMAT_##typed, DXGI_FORMAT_##typeless }
// All three columns differ, since Direct3D does not accept a depth format for shader reads. D32F,
// for example, is created as R32_TYPELESS, read as R32_FLOAT and bound for depth as D32_FLOAT.
#define DEPTH(typeless, typed, depth) \
    { DXGI_FORMAT_##typeless, DXGI_FORMAT_##typed, DXGI_FORMAT_##depth }
// The row order must follow the numeric values of TextureFormat, because ToD3D uses the value as
// the index. The names at the row ends are comments and are not checked by the compiler.
constexpr FormatRow kFormats[] = {
    FAMILY(R8G8B8A8_TYPELESS, R8G8B8A8_UNORM),                                 // RGBA8
    FAMILY(R8G8B8A8_TYPELESS, R8G8B8A8_SNORM),                                 // RGBA8S
    FAMILY(R8G8B8A8_TYPELESS, R8G8B8A8_UNORM_SRGB),                            // RGBA8_Srgb
    FAMILY(B8G8R8A8_TYPELESS, B8G8R8A8_UNORM),                                 // BGRA8
    FAMILY(B8G8R8A8_TYPELESS, B8G8R8A8_UNORM_SRGB),                            // BGRA8_Srgb
    ONE(R16_FLOAT),                                                            // R16F
    ONE(R16_UINT),                                                             // R16UI
    ONE(R8G8_SINT),                                                            // RG8SI
    ONE(R8G8_SNORM),                                                           // RG8SN
    ONE(R8G8_UINT),                                                            // RG8UI
    ONE(R8G8_UNORM),                                                           // RG8UN
    ONE(R16G16_SINT),                                                          // RG16SI
    ONE(R16G16_FLOAT),                                                         // RG16F
    ONE(R32G32_FLOAT),                                                         // RG32F
    ONE(R32G32_SINT),                                                          // RG32SI
    ONE(R16G16B16A16_UNORM),                                                   // RGBA16
    ONE(R16G16B16A16_FLOAT),                                                   // RGBA16F
    ONE(R32G32B32_FLOAT),                                                      // RGB32F
    ONE(R32G32B32A32_FLOAT),                                                   // RGBA32F
    ONE(R32G32B32A32_SINT),                                                    // RGBA32SI
    ONE(R11G11B10_FLOAT),                                                      // RG11B10F
    DEPTH(R24G8_TYPELESS, R24_UNORM_X8_TYPELESS, D24_UNORM_S8_UINT),           // D24
    DEPTH(R24G8_TYPELESS, R24_UNORM_X8_TYPELESS, D24_UNORM_S8_UINT),           // D24S8
    DEPTH(R32G8X24_TYPELESS, R32_FLOAT_X8X24_TYPELESS, D32_FLOAT_S8X24_UINT),  // D24FS8
    DEPTH(R32_TYPELESS, R32_FLOAT, D32_FLOAT),                                 // D_PCF
    DEPTH(R16_TYPELESS, R16_UNORM, D16_UNORM),                                 // D16
    DEPTH(R32_TYPELESS, R32_FLOAT, D32_FLOAT),                                 // D32F
    DEPTH(R32G8X24_TYPELESS, R32_FLOAT_X8X24_TYPELESS, D32_FLOAT_S8X24_UINT),  // D32FS8
    ONE(UNKNOWN),                                                              // BGR10A2: see ToD3D
    ONE(R10G10B10A2_UNORM),                                                    // RGB10A2
    ONE(A8_UNORM),                                                             // A8
    ONE(R8_UNORM),                                                             // R8
    ONE(BC1_UNORM),                                                            // DXT1
    ONE(BC1_UNORM_SRGB),                                                       // DXT1_Srgb
    ONE(UNKNOWN),                                                              // DXT3
    ONE(UNKNOWN),                                                              // DXT3_Srgb
    ONE(BC3_UNORM),                                                            // DXT5
    ONE(BC3_UNORM_SRGB),                                                       // DXT5_Srgb
    ONE(R32_FLOAT),                                                            // R32F
    ONE(R32_UINT),                                                             // R32UI
    ONE(R32G32_UINT),                                                          // RG32UI
    ONE(UNKNOWN),                                                              // RGBA4
};
#undef ONE
#undef FAMILY
#undef DEPTH
// Catches a missing or surplus row, but not two rows that changed places.
static_assert(std::size(kFormats) == u32(TextureFormat::Count));

// Each kit format appears once, so the order of the rows does not affect the result. Where several
// engine formats share a kit format, the row decides which one comes back: D32_FLOAT gives D32F,
// although D_PCF uses it for its depth view too.
constexpr struct {
    DXGI_FORMAT kit;
    TextureFormat engine;
} kFromD3D[] = {
    {DXGI_FORMAT_R32G32B32A32_FLOAT, TextureFormat::RGBA32F},
    {DXGI_FORMAT_R32G32B32_FLOAT, TextureFormat::RGB32F},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, TextureFormat::RGBA16F},
    {DXGI_FORMAT_R16G16B16A16_UNORM, TextureFormat::RGBA16},
    {DXGI_FORMAT_R32G32_UINT, TextureFormat::RG32UI},
    {DXGI_FORMAT_D32_FLOAT_S8X24_UINT, TextureFormat::D32FS8},
    {DXGI_FORMAT_R10G10B10A2_UNORM, TextureFormat::RGB10A2},
    {DXGI_FORMAT_R11G11B10_FLOAT, TextureFormat::RG11B10F},
    {DXGI_FORMAT_R8G8B8A8_UNORM, TextureFormat::RGBA8},
    {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, TextureFormat::RGBA8_Srgb},
    {DXGI_FORMAT_R8G8B8A8_SNORM, TextureFormat::RGBA8S},
    {DXGI_FORMAT_R16G16_FLOAT, TextureFormat::RG16F},
    {DXGI_FORMAT_D32_FLOAT, TextureFormat::D32F},
    {DXGI_FORMAT_R32_FLOAT, TextureFormat::R32F},
    {DXGI_FORMAT_R32_UINT, TextureFormat::R32UI},
    // The resource format of D24 and D24S8; D_PCF's is R32_TYPELESS, whose
    // 32-bit float texels these are not.
    {DXGI_FORMAT_R24G8_TYPELESS, TextureFormat::D24S8},
    {DXGI_FORMAT_D24_UNORM_S8_UINT, TextureFormat::D24S8},
    {DXGI_FORMAT_R8G8_UNORM, TextureFormat::RG8UN},
    {DXGI_FORMAT_R8G8_UINT, TextureFormat::RG8UI},
    {DXGI_FORMAT_R8G8_SNORM, TextureFormat::RG8SN},
    {DXGI_FORMAT_R8G8_SINT, TextureFormat::RG8SI},
    {DXGI_FORMAT_R16_FLOAT, TextureFormat::R16F},
    {DXGI_FORMAT_D16_UNORM, TextureFormat::D16},
    {DXGI_FORMAT_R16_UINT, TextureFormat::R16UI},
    {DXGI_FORMAT_A8_UNORM, TextureFormat::A8},
    {DXGI_FORMAT_BC1_UNORM, TextureFormat::DXT1},
    {DXGI_FORMAT_BC1_UNORM_SRGB, TextureFormat::DXT1_Srgb},
    {DXGI_FORMAT_BC3_UNORM, TextureFormat::DXT5},
    {DXGI_FORMAT_BC3_UNORM_SRGB, TextureFormat::DXT5_Srgb},
    {DXGI_FORMAT_B8G8R8A8_UNORM, TextureFormat::BGRA8},
    {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, TextureFormat::BGRA8_Srgb},
};

}  // namespace

// The cases are generated from the TQ_TEXTURE_FORMATS list, so a format added there gets its name
// here without an edit. The results are string literals: callers may keep the pointer and must not
// free it.
const char* TextureFormatName(TextureFormat format) {
    switch (format) {
#define TQ_TEXTURE_FORMAT_NAME(name, value, bits) \
    case TextureFormat::name:                     \
        return #name;
        TQ_TEXTURE_FORMATS(TQ_TEXTURE_FORMAT_NAME)
#undef TQ_TEXTURE_FORMAT_NAME
        case TextureFormat::Invalid:
            return "Invalid";
        default:
            return "<unknown>";
    }
}

// Built from the same list as the names, but with its bits column. Invalid has no case of its own
// here, so it takes the default branch, is logged and counts as 32 bits.
u32 BitsPerPixel(TextureFormat format) {
    switch (format) {
#define TQ_TEXTURE_FORMAT_BITS(name, value, bits) \
    case TextureFormat::name:                     \
        return bits;
        TQ_TEXTURE_FORMATS(TQ_TEXTURE_FORMAT_BITS)
#undef TQ_TEXTURE_FORMAT_BITS
        default:
            tqLogError("Tavik", "Unknown texture format, assuming 4 bytes per pixel\n");
            return 32;
    }
}

DXGI_FORMAT ToD3D(TextureFormat format, bool view, bool depthView) {
    // The kit has no BGR10A2: reported, and the nearest it has.
    if (format == TextureFormat::BGR10A2) {
        // Handled ahead of the table, whose UNKNOWN row for this format would otherwise fail the
        // check below and give DXGI_FORMAT_UNKNOWN.
        tqAssertMsg(false, "false");
        return DXGI_FORMAT_R10G10B10A2_UNORM;
    }
    // The range test comes first so that a value past the table is never used as an index. Formats
    // with an UNKNOWN row, such as DXT3 and RGBA4, are turned away here as well.
    if (!tqVerifyMsg(u32(format) < std::size(kFormats) && kFormats[u32(format)].resource != DXGI_FORMAT_UNKNOWN,
                     "false"))
        return DXGI_FORMAT_UNKNOWN;
    const FormatRow& row = kFormats[u32(format)];
    // view wins when both flags are set. For D24S8, view gives R24_UNORM_X8_TYPELESS, depthView
    // alone gives D24_UNORM_S8_UINT, and neither gives R24G8_TYPELESS.
    return view ? row.view : depthView ? row.depthView : row.resource;
}

// Leaves *out untouched when nothing matches; FromD3D depends on this for its fallback.
bool TryFromD3D(DXGI_FORMAT format, TextureFormat* out) {
    for (const auto& f : kFromD3D) {
        if (f.kit == format) {
            *out = f.engine;
            return true;
        }
    }
    return false;
}

TextureFormat FromD3D(DXGI_FORMAT format) {
    // Set before the search, so a failed search still returns a usable format after the assert.
    TextureFormat engine = TextureFormat::RGBA8;
    if (!TryFromD3D(format, &engine)) tqAssertMsg(false, "false");
    return engine;
}

D3D11_MAP ToD3D(MapMode mode) {
    // There is no default label, so compilers that check enum switches can point out a MapMode
    // without a case. Values outside the enum drop through to the assert.
    switch (mode) {
        case MapMode::Read:
            return D3D11_MAP_READ;
        case MapMode::Write:
            return D3D11_MAP_WRITE;
        case MapMode::ReadWrite:
            return D3D11_MAP_READ_WRITE;
        case MapMode::WriteDiscard:
            return D3D11_MAP_WRITE_DISCARD;
        case MapMode::WriteNoOverwrite:
            return D3D11_MAP_WRITE_NO_OVERWRITE;
    }
    tqAssertMsg(false, "false");
    return D3D11_MAP_READ_WRITE;
}

u32 BitsPerPixel(DXGI_FORMAT format) {
    const d3d11shim::FormatInfo* f = d3d11shim::FindFormat(format);
    // Unlike the TextureFormat overload, which logs and assumes 32, this one returns 0 silently,
    // so a caller must test the result before dividing by it.
    return f ? f->bits : 0;
}

}  // namespace tavik::gx
