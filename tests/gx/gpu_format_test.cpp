// Engine texture formats and map modes in the kit's terms, checked against
// the stand-in's format table.
#include <gtest/gtest.h>

#include "gx/dxgi_common.h"
#include "support/harness.h"

namespace tavik {
namespace {

using gx::TextureFormat;

// Builds a format from a bare number, including numbers with no enumerator, such as 42 or
// 0xFFFFFFFF in the tests below.
TextureFormat Nth(u32 i) { return TextureFormat(i); }

// The table walk below leaves these four out, since it needs a kit format for the resource and for
// each view.
bool Unsupported(TextureFormat f) {
    return f == TextureFormat::BGR10A2 || f == TextureFormat::DXT3 || f == TextureFormat::DXT3_Srgb ||
           f == TextureFormat::RGBA4;
}

TEST(GpuFormat, ToD3DGivesResourceViewAndDepthViewFormats) {
    // The two flags of ToD3D choose the column: none gives the resource, the first the view, the
    // second alone the depth view. D24S8 shows all three differing. Formats without a depth use
    // repeat the resource format in the last column, and those without a typeless resource, such
    // as RG11B10F, give the same answer everywhere.
    const struct {
        TextureFormat format;
        DXGI_FORMAT resource, view, depthView;
    } rows[] = {
        {TextureFormat::RGBA8, DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM,
         DXGI_FORMAT_R8G8B8A8_TYPELESS},
        {TextureFormat::BGRA8_Srgb, DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB,
         DXGI_FORMAT_B8G8R8A8_TYPELESS},
        {TextureFormat::D24S8, DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
         DXGI_FORMAT_D24_UNORM_S8_UINT},
        {TextureFormat::D24FS8, DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS,
         DXGI_FORMAT_D32_FLOAT_S8X24_UINT},
        {TextureFormat::D_PCF, DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_D32_FLOAT},
        {TextureFormat::D16, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_D16_UNORM},
        {TextureFormat::RG11B10F, DXGI_FORMAT_R11G11B10_FLOAT, DXGI_FORMAT_R11G11B10_FLOAT,
         DXGI_FORMAT_R11G11B10_FLOAT},
        {TextureFormat::DXT5_Srgb, DXGI_FORMAT_BC3_UNORM_SRGB, DXGI_FORMAT_BC3_UNORM_SRGB, DXGI_FORMAT_BC3_UNORM_SRGB},
        {TextureFormat::RG32UI, DXGI_FORMAT_R32G32_UINT, DXGI_FORMAT_R32G32_UINT, DXGI_FORMAT_R32G32_UINT},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(gx::TextureFormatName(r.format));
        EXPECT_EQ(gx::ToD3D(r.format, false, false), r.resource);
        EXPECT_EQ(gx::ToD3D(r.format, true, false), r.view);
        EXPECT_EQ(gx::ToD3D(r.format, true, true), r.view);  // the view flag wins
        EXPECT_EQ(gx::ToD3D(r.format, false, true), r.depthView);
    }
}

TEST(GpuFormat, EveryFormatAgreesWithTheKitsTable) {
    using namespace d3d11shim;
    // Walks the whole enumeration up to Count, so a newly added format is checked without a new
    // row here.
    for (u32 i = 0; i < u32(TextureFormat::Count); ++i) {
        const TextureFormat f = Nth(i);
        if (Unsupported(f)) continue;
        SCOPED_TRACE(gx::TextureFormatName(f));
        const FormatInfo* resource = FindFormat(gx::ToD3D(f, false, false));
        const FormatInfo* view = FindFormat(gx::ToD3D(f, true, false));
        const FormatInfo* depth = FindFormat(gx::ToD3D(f, false, true));
        // All three must be in the kit's table before the checks below follow the pointers.
        ASSERT_TRUE(resource && view && depth);
        // A view is typed and of the resource's family; a depth view is a depth format or the resource's.
        EXPECT_FALSE(view->flags & kTypeless);
        // Two cases are valid. RG11B10F is its own view, while RGBA8 has a typeless resource and
        // its UNORM view must name that resource as its family.
        EXPECT_TRUE(view == resource || view->typeless == resource->format);
        EXPECT_TRUE(depth == resource || ((depth->flags & kDepth) && depth->typeless == resource->format));
        // A view reads the same memory as the resource, so both must have the same number of bits.
        EXPECT_EQ(resource->bits, view->bits);
    }
}

TEST(GpuFormat, FromD3DInvertsToD3D) {
    UINT count = 0;
    const d3d11shim::FormatInfo* all = d3d11shim::Formats(&count);
    int known = 0;
    for (UINT i = 0; i < count; ++i) {
        const DXGI_FORMAT kit = all[i].format;
        // Made anew for each kit format, so the count tells whether this one conversion was
        // reported.
        test::ExpectAssertions asserts;
        const TextureFormat f = gx::FromD3D(kit);
        if (asserts.Count() != 0) {
            // A kit format with no engine counterpart is reported and still gives RGBA8. The value
            // alone therefore cannot tell a failure from a real RGBA8; the assertion does.
            EXPECT_EQ(f, TextureFormat::RGBA8) << all[i].name;
            continue;
        }
        ++known;
        // The engine format names the kit format again, in one of its uses.
        EXPECT_TRUE(gx::ToD3D(f, false, false) == kit || gx::ToD3D(f, true, false) == kit ||
                    gx::ToD3D(f, false, true) == kit)
            << all[i].name << " -> " << gx::TextureFormatName(f);
    }
    // Pins how many kit formats are recognised. Without it, a format lost from FromD3D would pass
    // the loop as merely unknown.
    EXPECT_EQ(known, 31);
    // The loop accepts whichever engine format leads back to the kit format, so ambiguous cases
    // are fixed here. D32_FLOAT_S8X24_UINT, for instance, is also the depth view of D24FS8, yet it
    // must come back as D32FS8.
    const struct {
        DXGI_FORMAT kit;
        TextureFormat engine;
    } spot[] = {{DXGI_FORMAT_R24G8_TYPELESS, TextureFormat::D24S8},
                {DXGI_FORMAT_D32_FLOAT_S8X24_UINT, TextureFormat::D32FS8},
                {DXGI_FORMAT_B8G8R8A8_UNORM, TextureFormat::BGRA8},
                {DXGI_FORMAT_R10G10B10A2_UNORM, TextureFormat::RGB10A2}};
    for (const auto& s : spot) EXPECT_EQ(gx::FromD3D(s.kit), s.engine) << s.kit;
}

TEST(GpuFormat, FormatsTheDeviceCannotMakeAreReported) {
    // Number 28 is reported but still yields a usable kit format. The others give UNKNOWN,
    // including numbers far beyond the enumeration, which must not be used to read past a table.
    const struct {
        u32 format;
        DXGI_FORMAT expected;
    } cases[] = {{28, DXGI_FORMAT_R10G10B10A2_UNORM}, {34, DXGI_FORMAT_UNKNOWN}, {35, DXGI_FORMAT_UNKNOWN},
                 {41, DXGI_FORMAT_UNKNOWN},           {42, DXGI_FORMAT_UNKNOWN}, {255, DXGI_FORMAT_UNKNOWN},
                 {0xFFFFFFFF, DXGI_FORMAT_UNKNOWN}};
    for (const auto& c : cases) {
        test::ExpectAssertions asserts;
        EXPECT_EQ(gx::ToD3D(Nth(c.format), true, false), c.expected) << c.format;
        EXPECT_TRUE(asserts.Saw("false")) << c.format;
    }
}

TEST(GpuFormat, NamesAsTheEnginePrintsThem) {
    EXPECT_STREQ(gx::TextureFormatName(TextureFormat::RGBA8), "RGBA8");
    EXPECT_STREQ(gx::TextureFormatName(TextureFormat::D_PCF), "D_PCF");
    EXPECT_STREQ(gx::TextureFormatName(TextureFormat::RGBA4), "RGBA4");
    EXPECT_STREQ(gx::TextureFormatName(TextureFormat::Invalid), "Invalid");
    // A number without an enumerator gets a printable placeholder instead of a null pointer,
    // whereas Invalid has a name of its own.
    EXPECT_STREQ(gx::TextureFormatName(Nth(42)), "<unknown>");
}

TEST(GpuFormat, MapModes) {
    using gx::MapMode;
    EXPECT_EQ(gx::ToD3D(MapMode::Read), D3D11_MAP_READ);
    EXPECT_EQ(gx::ToD3D(MapMode::Write), D3D11_MAP_WRITE);
    EXPECT_EQ(gx::ToD3D(MapMode::ReadWrite), D3D11_MAP_READ_WRITE);
    EXPECT_EQ(gx::ToD3D(MapMode::WriteDiscard), D3D11_MAP_WRITE_DISCARD);
    EXPECT_EQ(gx::ToD3D(MapMode::WriteNoOverwrite), D3D11_MAP_WRITE_NO_OVERWRITE);
    // Opened after the five valid modes, so the assertion can only come from the value 5 below.
    test::ExpectAssertions asserts;
    // An unknown mode is reported and falls back to read-write.
    EXPECT_EQ(gx::ToD3D(MapMode(5)), D3D11_MAP_READ_WRITE);
    EXPECT_TRUE(asserts.Saw("false"));
}

}  // namespace
}  // namespace tavik
