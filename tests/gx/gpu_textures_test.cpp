// Textures: what a description becomes in the kit, the device's corrections,
// the back buffer, recycling, aliases, null textures and DDS data, on the
// calling thread and on the device's job pool.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "gx/dds_writer.h"
#include "gx/dxgi_common.h"
#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/core/thread/job_pool.h"
#include "thread/support.h"

namespace tavik {
namespace {

using gx::TextureFormat;
using gx::TextureFlags::Array;
using gx::TextureFlags::CpuRead;
using gx::TextureFlags::CpuWrite;
using gx::TextureFlags::Cube;
using gx::TextureFlags::DepthStencil;
using gx::TextureFlags::GenerateMips;
using gx::TextureFlags::GpuRead;
using gx::TextureFlags::MipMapped;
using gx::TextureFlags::Msaa4x;
using gx::TextureFlags::ReadOnly;
using gx::TextureFlags::Recyclable;
using gx::TextureFlags::RenderTarget;
using gx::TextureFlags::UnorderedAccess;
using gx::TextureFlags::Volume;

// Makes textures through the device's public calls and checks them against the info the device
// reports, the kit's own record behind the id, and the descriptions of the D3D11 objects. SetUp
// builds the device from m_config, so a derived fixture must change the config before MakeDevice
// runs. The release of a real texture finishes on the next frame, so tests step a frame before
// they look for no live ids or for memory back at its old level. The D3D11 shim injects failures,
// counts live objects and reads texels back. With a job pool, DDS data first gives a null texture
// under its final id, which a job then fills in.
class GpuTextures : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice(m_config);
        ASSERT_NE(m_device, nullptr);
    }
    // Reaches the D3D11 record behind an id, for the views, state and resource that the tests
    // cannot get from GetTextureInfo. The id must be valid, since its value is used directly as
    // the index.
    const gx::NativeTextureStore& Record(TextureId id) { return D11().m_textures[id.Value()]; }
    // The out pointer for the id is null, as the id is also returned. Passing a valid recycle id
    // rebuilds that texture instead of taking a new id.
    TextureId Make(u32 flags, u32 w, u32 h, u32 d, u32 mips, TextureFormat format, const void* data = nullptr,
                   TextureId recycle = TextureId()) {
        return m_device->CreateTexture(nullptr, {"t"}, flags, w, h, d, mips, format, data, recycle);
    }
    // Releases and lets the release run.
    void Release(TextureId id) {
        // The call alone is enough for null textures and for the back buffer, so tests of those
        // call ReleaseTexture directly and step no frame.
        m_device->ReleaseTexture(id);
        NextFrame(m_device);
    }

    // Read once, by MakeDevice in SetUp; a change made after that does not reach the device.
    gx::GpuDeviceConfig m_config;
};

// Each row is one set of flags with the D3D11 description, the views and the state it must
// produce. A row with several faults reports them all, because the checks after the id are EXPECTs
// that name the row.
TEST_F(GpuTextures, FlagsBecomeTheKitsDescriptionAndViews) {
    struct Case {
        const char* what;
        u32 flags;
        u32 depth;
        TextureFormat format;
        D3D11_USAGE usage;
        // For cubes, arraySize counts faces: one cube gives 6, a cube array of depth 2 gives 2 x 6
        // = 12.
        UINT binds, cpu, misc, arraySize, samples;
        bool srv, rtv, dsv, uav;
        // Rows with a depth view expect 4, rows with a render target view 3 and the others 1. The
        // last row is the exception: it has a target view, but the added 0x40000 makes it start in
        // 1.
        u32 state;
    };
    constexpr UINT kSrv = D3D11_BIND_SHADER_RESOURCE, kRtv = D3D11_BIND_RENDER_TARGET, kDsv = D3D11_BIND_DEPTH_STENCIL,
                   kUav = D3D11_BIND_UNORDERED_ACCESS;
    // Some rows get more than their flags ask for. The D24S8 row gains a depth view from its
    // format alone. The generated mips row lacks GpuRead yet expects a shader view, because D3D11
    // generates mips only for a resource bound both as shader resource and as render target. The
    // read-back row goes the other way: a staging resource can have no bind flags, so it has no
    // views at all.
    const Case cases[] = {
        {"read", GpuRead, 1, TextureFormat::RGBA8, D3D11_USAGE_DEFAULT, kSrv, 0, 0, 1, 1, true, false, false, false, 1},
        {"0x4 reads too", 0x4, 1, TextureFormat::RGBA8, D3D11_USAGE_DEFAULT, kSrv, 0, 0, 1, 1, true, false, false,
         false, 1},
        {"target", RenderTarget | GpuRead, 1, TextureFormat::RGBA16F, D3D11_USAGE_DEFAULT, kSrv | kRtv, 0, 0, 1, 1,
         true, true, false, false, 3},
        {"depth by format", GpuRead, 1, TextureFormat::D24S8, D3D11_USAGE_DEFAULT, kSrv | kDsv, 0, 0, 1, 1, true, false,
         true, false, 4},
        {"unordered", GpuRead | UnorderedAccess, 1, TextureFormat::R32F, D3D11_USAGE_DEFAULT, kSrv | kUav, 0, 0, 1, 1,
         true, false, false, true, 1},
        {"dynamic", GpuRead | CpuWrite, 1, TextureFormat::RGBA8, D3D11_USAGE_DYNAMIC, kSrv, D3D11_CPU_ACCESS_WRITE, 0,
         1, 1, true, false, false, false, 1},
        {"read-back", CpuRead, 1, TextureFormat::RGBA8, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 1, 1, false,
         false, false, false, 1},
        {"array of 3", GpuRead | Array, 3, TextureFormat::RGBA8, D3D11_USAGE_DEFAULT, kSrv, 0, 0, 3, 1, true, false,
         false, false, 1},
        {"cube", GpuRead | Cube, 1, TextureFormat::RGBA8, D3D11_USAGE_DEFAULT, kSrv, 0, D3D11_RESOURCE_MISC_TEXTURECUBE,
         6, 1, true, false, false, false, 1},
        {"cube array of 2", GpuRead | RenderTarget | Cube | Array, 2, TextureFormat::RGBA8, D3D11_USAGE_DEFAULT,
         kSrv | kRtv, 0, D3D11_RESOURCE_MISC_TEXTURECUBE, 12, 1, true, true, false, false, 3},
        {"generated mips", RenderTarget | MipMapped | GenerateMips, 1, TextureFormat::RGBA8, D3D11_USAGE_DEFAULT,
         kSrv | kRtv, 0, D3D11_RESOURCE_MISC_GENERATE_MIPS, 1, 1, true, true, false, false, 3},
        {"4x MSAA target", RenderTarget | GpuRead | Msaa4x, 1, TextureFormat::RGBA8, D3D11_USAGE_DEFAULT, kSrv | kRtv,
         0, 0, 1, 4, true, true, false, false, 3},
        {"initialised bit", RenderTarget | 0x40000, 1, TextureFormat::RGBA8, D3D11_USAGE_DEFAULT, kRtv, 0, 0, 1, 1,
         false, true, false, false, 1},
    };
    for (const Case& c : cases) {
        // The depth column is passed as the depth argument, which counts slices for an array and
        // cubes for a cube array.
        const TextureId id = Make(c.flags, 16, 16, c.depth, 0, c.format);
        ASSERT_TRUE(id.IsValid()) << c.what;
        const gx::NativeTextureStore& t = Record(id);
        D3D11_TEXTURE2D_DESC desc{};
        // The cast holds because no row asks for Volume; a volume row would need ID3D11Texture3D
        // and its own description.
        static_cast<ID3D11Texture2D*>(t.resource)->GetDesc(&desc);
        EXPECT_EQ(desc.Usage, c.usage) << c.what;
        EXPECT_EQ(desc.BindFlags, c.binds) << c.what;
        EXPECT_EQ(desc.CPUAccessFlags, c.cpu) << c.what;
        EXPECT_EQ(desc.MiscFlags, c.misc) << c.what;
        EXPECT_EQ(desc.ArraySize, c.arraySize) << c.what;
        EXPECT_EQ(desc.SampleDesc.Count, c.samples) << c.what;
        EXPECT_EQ(t.srv != nullptr, c.srv) << c.what;
        EXPECT_EQ(t.rtv != nullptr, c.rtv) << c.what;
        EXPECT_EQ(t.dsv != nullptr, c.dsv) << c.what;
        EXPECT_EQ(t.uav != nullptr, c.uav) << c.what;
        EXPECT_EQ(t.state, c.state) << c.what;
        // Comes last in the loop, since t refers to the record that this gives up.
        Release(id);
    }
}

// The two views count the same 12 faces differently: the shader view in cubes, the target view in
// slices.
TEST_F(GpuTextures, ACubeArrayIsViewedAsCubes) {
    const TextureId id = Make(GpuRead | RenderTarget | Cube | Array, 32, 32, 2, 1, TextureFormat::RGBA8);
    ASSERT_TRUE(id.IsValid());
    D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
    Record(id).srv->GetDesc(&srv);
    EXPECT_EQ(srv.ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBEARRAY);
    EXPECT_EQ(srv.TextureCubeArray.NumCubes, 2u);
    D3D11_RENDER_TARGET_VIEW_DESC rtv{};
    Record(id).rtv->GetDesc(&rtv);
    // D3D11 has no cube dimension for render target views, so the faces are drawn to as slices of
    // a 2D array.
    EXPECT_EQ(rtv.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DARRAY);
    EXPECT_EQ(rtv.Texture2DArray.ArraySize, 12u);
    // The reported depth stays the caller's count of cubes, 2, and not the 12 slices of the
    // resource.
    EXPECT_EQ(m_device->GetTextureInfo(id).depth, 2u);
    Release(id);
}

// A request that doesn't fit is corrected and logged, and the texture is still made. So every row
// expects a valid id and compares the corrected mips and depth.
TEST_F(GpuTextures, MipAndDepthRequestsAreCorrectedWithTheirTexts) {
    struct Case {
        const char* what;
        u32 flags, width, height, depth, mips;
        u32 gotMips, gotDepth;
        const char* line;  // null: nothing logged
    };
    // A full chain halves the longest side down to 1. For 256x64 that is 256, 128, 64, 32, 16, 8,
    // 4, 2, 1, so 9 levels, and a request for 12 is cut to 9. For the 4x4x32 volume the depth is
    // the longest side: 32, 16, 8, 4, 2, 1 gives 6.
    const Case cases[] = {
        {"full chain", GpuRead | MipMapped, 256, 64, 1, 0, 9, 1, nullptr},
        {"too many", GpuRead | MipMapped, 256, 64, 1, 12, 9, 1, "ERROR : GpuDevice : Requested more mipLevels than"},
        {"some", GpuRead | MipMapped, 256, 64, 1, 3, 3, 1, nullptr},
        {"one", GpuRead | MipMapped, 256, 64, 1, 1, 1, 1, "WARN : GpuDevice : MipMapped flag is enabled, but only 1"},
        {"unflagged", GpuRead, 256, 64, 1, 4, 1, 1, "ERROR : GpuDevice : Requested mipLevels, but didn't specify"},
        {"depth 4, no array", GpuRead, 8, 8, 4, 1, 1, 1, "Texture z-axis depth value was greater than 1, but the"},
        {"depth 0", GpuRead, 8, 8, 0, 1, 1, 1, "Zero is an invalid texture z-axis depth value. Use 1."},
        {"volume chain counts depth", GpuRead | Volume | MipMapped, 4, 4, 32, 0, 6, 32, nullptr},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so that a line logged for one row cannot satisfy the next.
        test::LogCapture log;
        test::ExpectAssertions expect;  // a depth of 0 is also a caller's mistake
        const TextureId id = Make(c.flags, c.width, c.height, c.depth, c.mips, TextureFormat::RGBA8);
        ASSERT_TRUE(id.IsValid()) << c.what;
        EXPECT_EQ(expect.Count(), c.depth == 0 ? 1 : 0) << c.what;
        const gx::TextureInfo info = m_device->GetTextureInfo(id);
        EXPECT_EQ(info.mipCount, c.gotMips) << c.what;
        EXPECT_EQ(info.depth, c.gotDepth) << c.what;
        // A row without a line searches for "GpuDevice" instead and expects not to find it, so any
        // message bearing that tag fails the row.
        EXPECT_EQ(log.Has(c.line ? c.line : "GpuDevice"), c.line != nullptr) << c.what;
        Release(id);
    }
}

TEST_F(GpuTextures, DepthFormatsAndTheDepthFlag) {
    // A depth format is a depth target without being asked.
    const TextureId depth = Make(0, 64, 64, 1, 1, TextureFormat::D24);
    ASSERT_TRUE(depth.IsValid());
    // The device adds the flag to its record itself; the request passed 0.
    EXPECT_TRUE(Record(depth).flags & DepthStencil);
    EXPECT_NE(Record(depth).dsv, nullptr);
    EXPECT_EQ(Record(depth).state, 4u);
    // Read-only depth views at 11_0 are read-only in stencil too for D24S8.
    const TextureId readOnly = Make(GpuRead | ReadOnly, 64, 64, 1, 1, TextureFormat::D24S8);
    ASSERT_TRUE(readOnly.IsValid());
    D3D11_DEPTH_STENCIL_VIEW_DESC dsv{};
    Record(readOnly).dsv->GetDesc(&dsv);
    EXPECT_EQ(dsv.Flags, UINT(D3D11_DSV_READ_ONLY_DEPTH | D3D11_DSV_READ_ONLY_STENCIL));
    // The flag on a colour format is refused.
    test::LogCapture log;
    // Unlike the mip and depth corrections, this request yields no texture and no id.
    EXPECT_FALSE(Make(DepthStencil, 64, 64, 1, 1, TextureFormat::RGBA8).IsValid());
    EXPECT_TRUE(log.Has("This texture format cannot be bound as a DepthStencil surface"));
    Release(depth);
    Release(readOnly);
}

class GpuTexturesAtLevel10 : public GpuTextures {
protected:
    // Set in the constructor because the inherited SetUp passes m_config to MakeDevice; setting it
    // in a SetUp after the inherited call would come too late.
    GpuTexturesAtLevel10() { m_config.maxFeatureLevel = 0x41; }
};

TEST_F(GpuTexturesAtLevel10, ReadOnlyDepthIsIgnored) {
    test::LogCapture log;
    const TextureId id = Make(GpuRead | ReadOnly, 16, 16, 1, 1, TextureFormat::D32F);
    ASSERT_TRUE(id.IsValid());
    EXPECT_TRUE(log.Has("Read-only DS is not supported on this feature level, ignoring request!"));
    // The flag is dropped from the record as well as from the view, so the record does not claim a
    // read-only view that doesn't exist.
    EXPECT_FALSE(Record(id).flags & ReadOnly);
    D3D11_DEPTH_STENCIL_VIEW_DESC dsv{};
    Record(id).dsv->GetDesc(&dsv);
    EXPECT_EQ(dsv.Flags, 0u);
    Release(id);
}

TEST_F(GpuTextures, InitialDataFillsTheOneSubresourceWithBlockPitches) {
    // 8x8 DXT1: two rows of two 8-byte blocks.
    u8 blocks[32];
    // Every byte differs, so swapped rows or a wrong pitch show up in the comparison. A row of
    // blocks is 2 x 8 = 16 bytes, and two rows make the 32.
    for (u8 i = 0; i < 32; ++i) blocks[i] = i;
    const TextureId bc = Make(GpuRead, 8, 8, 1, 1, TextureFormat::DXT1, blocks);
    ASSERT_TRUE(bc.IsValid());
    std::vector<unsigned char> back;
    ASSERT_TRUE(d3d11shim::ReadSubresource(Record(bc).resource, 0, 0, &back, nullptr));
    ASSERT_EQ(back.size(), sizeof(blocks));
    EXPECT_EQ(std::memcmp(back.data(), blocks, sizeof(blocks)), 0);
    EXPECT_EQ(Record(bc).state, 1u);
    // Data for one subresource cannot make several: refused, not read past.
    test::LogCapture log;
    // An 8x8 texture with a full chain has 4 levels (8, 4, 2, 1), and the array below has 2
    // slices, while the 32 bytes cover a single level of a single slice.
    EXPECT_FALSE(Make(GpuRead | MipMapped, 8, 8, 1, 0, TextureFormat::DXT1, blocks).IsValid());
    EXPECT_FALSE(Make(GpuRead | Array, 8, 8, 2, 1, TextureFormat::DXT1, blocks).IsValid());
    EXPECT_EQ(log.Count("initial data for one subresource"), 2);
    Release(bc);
}

TEST_F(GpuTextures, TheBackBufferIsHandedOutOnceAtATime) {
    const u32 w = m_device->GetBackBufferWidth(), h = m_device->GetBackBufferHeight();
    // A request with flags 9 and the back buffer's own size and format is answered with the back
    // buffer, under id 1.
    const TextureId back = Make(9, w, h, 1, 1, TextureFormat::RGBA8);
    EXPECT_EQ(back.Value(), 1);
    // Counted with the back buffer already out, so that the second request must account for
    // exactly one new D3D11 texture.
    const long textures = d3d11shim::LiveObjects(d3d11shim::ObjectType::Texture2D);
    // While it is out, the same request makes a render target of its own.
    const TextureId second = Make(9, w, h, 1, 1, TextureFormat::RGBA8);
    EXPECT_NE(second.Value(), 1);
    EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Texture2D), textures + 1);
    m_device->ReleaseTexture(back);
    // No frame is stepped after the release: the back buffer can be handed out again at once. This
    // hands it out a second time, hence the second release below.
    EXPECT_EQ(Make(9, w, h, 1, 1, TextureFormat::RGBA8).Value(), 1);
    m_device->ReleaseTexture(back);
    Release(second);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

TEST_F(GpuTextures, RecyclingRebuildsTheIdInPlace) {
    const s64 before = m_device->GetMemoryUsage();
    // Recyclable belongs to the texture being replaced. It covers the first rebuild only, because
    // the new texture is made without the flag.
    const TextureId id = Make(GpuRead | Recyclable, 64, 64, 1, 1, TextureFormat::RGBA8);
    test::LogCapture log;
    EXPECT_EQ(Make(GpuRead | RenderTarget, 128, 128, 1, 1, TextureFormat::RGBA8, nullptr, id), id);
    EXPECT_FALSE(log.Has("Recycling a texture"));
    EXPECT_EQ(m_device->GetTextureInfo(id).width, 128u);
    // The 64x64 texture is no longer counted; usage is the starting level plus the 128x128 target
    // alone.
    EXPECT_EQ(m_device->GetMemoryUsage(), before + gx::EstimateTextureMemory(128, 128, 1, 1, 32, true));
    // Without the flag the draw items must be told.
    EXPECT_EQ(Make(GpuRead, 32, 32, 1, 1, TextureFormat::RGBA8, nullptr, id), id);
    EXPECT_TRUE(log.Has("WARN : GpuDevice : Recycling a texture without TextureFlags::Recyclable"));
    // A failed rebuild leaves the caller's id as a null texture, not freed.
    {
        test::ExpectAssertions refused;
        // A width of 20000 is over the 16384 that D3D11 allows for a 2D texture, so creation
        // fails. The call returns an invalid id, though the id passed in stays live.
        EXPECT_FALSE(Make(GpuRead, 20000, 4, 1, 1, TextureFormat::RGBA8, nullptr, id).IsValid());
    }
    EXPECT_TRUE(D11().m_textures.IsValidId(id.Value()));
    EXPECT_TRUE(m_device->IsTextureNull(id));
    EXPECT_EQ(m_device->GetMemoryUsage(), before);
    // The failed call did not take the id from the caller, who must still release it.
    Release(id);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

TEST_F(GpuTextures, NullTexturesAndQueries) {
    // Asking about an invalid or unknown id is allowed and gives empty info: zero width and no
    // name.
    EXPECT_EQ(m_device->GetTextureInfo(TextureId()).width, 0u);
    EXPECT_EQ(m_device->GetTextureInfo(TextureId(999)).name, nullptr);
    const TextureId null = m_device->CreateNullTexture();
    ASSERT_TRUE(null.IsValid());
    EXPECT_TRUE(m_device->IsTextureNull(null));
    // A null texture counts as recyclable, so a real one can later be built under its id.
    EXPECT_EQ(m_device->GetTextureInfo(null).flags, u32(Recyclable));
    // A null texture goes at once.
    m_device->ReleaseTexture(null);
    EXPECT_FALSE(D11().m_textures.IsValidId(null.Value()));

    const TextureId named = m_device->CreateTexture(nullptr, {"Named/One"}, GpuRead, 4, 4, 1, 1, TextureFormat::R8);
    const gx::TextureInfo info = m_device->GetTextureInfo(named);
    EXPECT_STREQ(info.name, "Named/One");
    EXPECT_EQ(info.format, u32(TextureFormat::R8));
    EXPECT_EQ(info.flags, u32(GpuRead));
    // A null texture made from an existing id keeps that texture's name.
    EXPECT_STREQ(m_device->GetTextureInfo(m_device->CreateNullTexture(named)).name, "Named/One");
    Release(named);
}

TEST_F(GpuTextures, AliasesViewPartOfTheirSource) {
    // Four slices and four mips leave room to start an alias at a slice and a mip other than 0,
    // which tells a real offset from a default.
    const TextureId source = Make(GpuRead | RenderTarget | MipMapped | Array, 64, 64, 4, 4, TextureFormat::RGBA8);
    ASSERT_TRUE(source.IsValid());
    const s64 memory = m_device->GetMemoryUsage();
    TextureId alias;
    // Starts at slice 2 and mip 1, with 1 slice and 2 mips. The size passed is that of the
    // source's top level; the record holds the size at the first viewed mip, 64 >> 1 = 32.
    m_device->CreateTextureAlias(&alias, {"slice 2"}, source, 2, 1, GpuRead | RenderTarget, 64, 64, 1, 2,
                                 TextureFormat::RGBA8);
    ASSERT_TRUE(alias.IsValid());
    EXPECT_EQ(m_device->GetMemoryUsage(), memory);  // an alias costs nothing
    const gx::NativeTextureStore& a = Record(alias);
    EXPECT_EQ(a.resource, Record(source).resource);
    EXPECT_EQ(a.aliasOf, source.Value());
    EXPECT_TRUE(a.flags & gx::TextureFlags::Alias);
    EXPECT_EQ(a.width, 32u);
    D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
    a.srv->GetDesc(&srv);
    // One slice deep, yet viewed as an array, because a plain 2D view in D3D11 has no field for a
    // first slice.
    EXPECT_EQ(srv.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2DARRAY);
    EXPECT_EQ(srv.Texture2DArray.MostDetailedMip, 1u);
    EXPECT_EQ(srv.Texture2DArray.MipLevels, 2u);
    EXPECT_EQ(srv.Texture2DArray.FirstArraySlice, 2u);
    // A first mip past the source's views its last mip.
    test::LogCapture log;
    TextureId late;
    // Mip 9 of a source with 4 is brought back to the last one, 3, which leaves one level to view.
    m_device->CreateTextureAlias(&late, {"late"}, source, 0, 9, GpuRead, 64, 64, 1, 1, TextureFormat::RGBA8);
    EXPECT_TRUE(log.Has("startMip >= source mip count"));
    Record(late).srv->GetDesc(&srv);
    EXPECT_EQ(srv.Texture2DArray.MostDetailedMip, 3u);
    EXPECT_EQ(srv.Texture2DArray.MipLevels, 1u);
    // The source's resource outlives it through the aliases.
    m_device->ReleaseTexture(source);
    NextFrame(m_device);
    D3D11_TEXTURE2D_DESC desc{};
    static_cast<ID3D11Texture2D*>(Record(alias).resource)->GetDesc(&desc);
    // Four slices are the source's count, so the alias still holds the source's resource after the
    // source's id has been released and a frame has passed.
    EXPECT_EQ(desc.ArraySize, 4u);
    Release(alias);
    Release(late);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

// --- DDS data -------------------------------------------------------------

TEST_F(GpuTextures, DdsDataBecomesATextureWithItsShape) {
    struct Case {
        const char* what;
        test::DdsImage image;
        u32 flags, width, height, depth, mips;
        TextureFormat format;
    };
    // Fields left alone keep the image's defaults, which the rows below expect to be 4x4, one mip
    // and RGBA8.
    test::DdsImage plain;
    plain.width = 16, plain.height = 8, plain.mips = 5;
    test::DdsImage cubes;
    cubes.cube = true, cubes.arraySize = 2, cubes.dx10 = true;
    test::DdsImage volume;
    volume.volume = true, volume.depth = 4, volume.format = DXGI_FORMAT_BC1_UNORM;
    test::DdsImage array;
    array.arraySize = 3, array.format = DXGI_FORMAT_B8G8R8A8_UNORM;
    // GpuRead and 0x4 appear in every row, and the rest follows from the file's shape. A cube
    // array read from DDS reports its faces as depth, 2 x 6 = 12, where one made from flags
    // reports its 2 cubes. The 16x8 image has 5 mips: 16, 8, 4, 2, 1 along the longer side.
    const Case cases[] = {
        {"mips", plain, GpuRead | 0x4 | MipMapped, 16, 8, 1, 5, TextureFormat::RGBA8},
        {"cube array", cubes, GpuRead | 0x4 | Cube | Array, 4, 4, 12, 1, TextureFormat::RGBA8},
        {"volume", volume, GpuRead | 0x4 | Volume, 4, 4, 4, 1, TextureFormat::DXT1},
        {"array", array, GpuRead | 0x4 | Array, 4, 4, 3, 1, TextureFormat::BGRA8},
    };
    for (const Case& c : cases) {
        const std::vector<u8> file = test::WriteDds(c.image);
        const s64 before = m_device->GetMemoryUsage();
        TextureId id;
        m_device->CreateTexture(&id, {c.what}, nullptr, file.data(), u32(file.size()), false, 0);
        ASSERT_TRUE(id.IsValid()) << c.what;
        const gx::TextureInfo info = m_device->GetTextureInfo(id);
        EXPECT_EQ(info.flags, c.flags) << c.what;
        EXPECT_EQ(info.width, c.width) << c.what;
        EXPECT_EQ(info.height, c.height) << c.what;
        EXPECT_EQ(info.depth, c.depth) << c.what;
        EXPECT_EQ(info.mipCount, c.mips) << c.what;
        EXPECT_EQ(info.format, u32(c.format)) << c.what;
        // The texture must cost exactly the estimate for its reported shape and format, so this
        // fails if the two ever disagree.
        EXPECT_EQ(m_device->GetMemoryUsage(), before + gx::EstimateTextureMemory(c.width, c.height, c.depth, c.mips,
                                                                                 gx::BitsPerPixel(c.format), false))
            << c.what;
        EXPECT_EQ(Record(id).state, 1u);
        Release(id);
        EXPECT_EQ(m_device->GetMemoryUsage(), before) << c.what;
    }
}

// Two kinds of failure end differently. Bad data still gives the caller a valid id, standing for a
// null texture, while running out of memory gives none.
TEST_F(GpuTextures, DamagedDdsDataGivesANullTextureAndOutOfMemoryNoId) {
    struct Case {
        const char* what;
        size_t keep;  // bytes of the file kept; 0: all
        u8 magic;
        HRESULT inject;
        bool id;
    };
    test::DdsImage dx10;
    dx10.dx10 = true;
    const std::vector<u8> good = test::WriteDds(dx10);
    // The DX10 header follows 4 bytes of magic and a 124-byte header, so it spans bytes 128 to
    // 148, and keeping 140 cuts it in the middle. The first row loses just the last byte of texel
    // data.
    const Case cases[] = {
        {"short data", good.size() - 1, 'D', S_OK, true},
        {"bad magic", 0, 'X', S_OK, true},
        {"short DX10 header", 140, 'D', S_OK, true},
        {"out of memory", 0, 'D', E_OUTOFMEMORY, false},
    };
    const s64 before = m_device->GetMemoryUsage();
    ASSERT_NE(gx::GetMaxTextureSize(), 0u);  // the device set one: creation tries twice
    for (const Case& c : cases) {
        // A fresh copy for each row, so the damage of one does not reach the next.
        std::vector<u8> file = good;
        if (c.keep) file.resize(c.keep);
        // A DDS file starts with 'D', so this changes only the row whose magic is 'X'.
        file[0] = c.magic;
        // Both tries: with the device's size limit, then without.
        for (int i = 0; i < 2 && c.inject != S_OK; ++i) d3d11shim::FailNext("CreateTexture2D", c.inject);
        test::LogCapture log;
        TextureId id;
        m_device->CreateTexture(&id, {c.what}, nullptr, file.data(), u32(file.size()), false, 0);
        EXPECT_EQ(id.IsValid(), c.id) << c.what;
        if (c.id) {
            EXPECT_TRUE(m_device->IsTextureNull(id)) << c.what;
            EXPECT_TRUE(
                log.Has(std::string("WARN : GpuDevice : Failed to create texture - corrupt texture data for '") +
                        c.what + "' ?"))
                << c.what;
            // The null texture reports BGRA8 whatever the file held; the good file is not read for
            // it.
            EXPECT_EQ(m_device->GetTextureInfo(id).format, u32(TextureFormat::BGRA8));
            // No frame is needed before memory and live ids are checked, as a null texture goes at
            // once.
            m_device->ReleaseTexture(id);
        } else {
            EXPECT_TRUE(log.Has("ERROR : GpuDevice : E_OUTOFMEMORY")) << c.what;
        }
        EXPECT_EQ(m_device->GetMemoryUsage(), before) << c.what;
    }
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

// With a recycled id the outcome differs from a fresh one: the call returns an invalid id, but the
// id passed in belongs to the caller and must survive, with nothing behind it.
TEST_F(GpuTextures, OutOfMemoryKeepsARecycledIdAsANullTexture) {
    const TextureId id = Make(GpuRead | Recyclable, 8, 8, 1, 1, TextureFormat::RGBA8);
    const std::vector<u8> file = test::WriteDds({});
    ASSERT_NE(gx::GetMaxTextureSize(), 0u);
    // Both tries must fail, or the second would make the texture without the size limit.
    for (int i = 0; i < 2; ++i) d3d11shim::FailNext("CreateTexture2D", E_OUTOFMEMORY);
    EXPECT_FALSE(
        m_device->CreateTexture(nullptr, {"oom"}, nullptr, file.data(), u32(file.size()), false, 0, id).IsValid());
    ASSERT_TRUE(D11().m_textures.IsValidId(id.Value()));
    EXPECT_TRUE(m_device->IsTextureNull(id));
    // Recyclable is still set, so the caller may try again under the same id.
    EXPECT_TRUE(Record(id).flags & Recyclable);
    m_device->ReleaseTexture(id);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

TEST_F(GpuTextures, TheLimitIsTriedFirstThenNone) {
    const u32 limit = gx::GetMaxTextureSize();
    // The limit is set by a free function and not on this device, so the old value is saved and
    // put back below.
    gx::SetMaxTextureSize(16);
    test::DdsImage big;
    big.width = big.height = 64, big.mips = 7;
    const std::vector<u8> withMips = test::WriteDds(big);
    // Seven mips run from 64 down to 1. The levels of 64 and 32 are over the limit of 16 and are
    // skipped, so the texture starts at 16.
    const TextureId small =
        m_device->CreateTexture(nullptr, {"mips"}, nullptr, withMips.data(), u32(withMips.size()), false, 0);
    EXPECT_EQ(m_device->GetTextureInfo(small).width, 16u);
    // Nothing fits the limit: made whole on the second try.
    big.mips = 1;
    const std::vector<u8> one = test::WriteDds(big);
    const TextureId whole = m_device->CreateTexture(nullptr, {"one"}, nullptr, one.data(), u32(one.size()), false, 0);
    EXPECT_EQ(m_device->GetTextureInfo(whole).width, 64u);
    // Only EXPECTs stand between the two calls that set the limit: an ASSERT would return early
    // and leave 16 in force.
    gx::SetMaxTextureSize(limit);
    Release(small);
    Release(whole);
}

// Keeps what a creation callback was given. The callback holds a plain pointer to this, so it must
// outlive the job that calls it.
struct Called {
    int calls = 0;
    TextureId id;
    u32 width = 0;
    // Static, because the callback is a function pointer and a user pointer, and the object has to
    // come back through the latter. The width is copied out during the call, so nothing relies on
    // info afterwards.
    static void Fn(void* user, const gx::TextureInfo* info, TextureId id) {
        auto* self = static_cast<Called*>(user);
        ++self->calls;
        self->id = id;
        self->width = info->width;
    }
};

class GpuTexturesOnAPool : public GpuTextures {
protected:
    void SetUp() override {
        // Calls the base of GpuTextures and not GpuTextures::SetUp, which would make a device
        // before the pool is in the config.
        test::GxFixture::SetUp();
        // A pool without workers: the test runs its jobs when it chooses.
        m_pool = GetScope().New<JobPoolImpl>(GetScope());
        m_config.pool = m_pool;
        m_device = MakeDevice(m_config);
        ASSERT_NE(m_device, nullptr);
    }
    // Created in the fixture's scope, so the tests don't delete it.
    JobPoolImpl* m_pool = nullptr;
};

// The same id covers both stages: a null texture until the job runs, the real one after.
TEST_F(GpuTexturesOnAPool, TheIdComesBackAtOnceAndTheTextureWhenTheJobHasRun) {
    const std::vector<u8> file = test::WriteDds({});
    Called called;
    const gx::TextureCreatedCallback callback{&Called::Fn, &called};
    TextureId id;
    m_device->CreateTexture(&id, {"later"}, nullptr, file.data(), u32(file.size()), false, 0, TextureId(), &callback);
    ASSERT_TRUE(id.IsValid());
    EXPECT_TRUE(m_device->IsTextureNull(id));
    EXPECT_EQ(called.calls, 0);
    // RunJob returns true when it ran a job, so this also proves that creation was queued. The job
    // runs on this thread, which makes the checks before and after it exact.
    EXPECT_TRUE(m_pool->RunJob(nullptr));
    EXPECT_EQ(called.calls, 1);
    EXPECT_EQ(called.id, id);
    EXPECT_EQ(called.width, 4u);
    EXPECT_FALSE(m_device->IsTextureNull(id));
    Release(id);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

TEST_F(GpuTexturesOnAPool, AnIdReleasedBeforeItsJobIsNotHandedToAnother) {
    const std::vector<u8> file = test::WriteDds({});
    Called called;
    const gx::TextureCreatedCallback callback{&Called::Fn, &called};
    const TextureId id = m_device->CreateTexture(nullptr, {"dropped"}, nullptr, file.data(), u32(file.size()), false, 0,
                                                 TextureId(), &callback);
    ASSERT_TRUE(id.IsValid());
    m_device->ReleaseTexture(id);
    // The id stays reserved: a new texture gets another.
    const TextureId other = Make(GpuRead, 4, 4, 1, 1, TextureFormat::RGBA8);
    EXPECT_NE(other, id);
    EXPECT_TRUE(m_pool->RunJob(nullptr));
    // The callback runs although the id was released, so a caller must keep its user data alive
    // until then.
    EXPECT_EQ(called.calls, 1);
    EXPECT_EQ(Record(other).width, 4u);
    NextFrame(m_device);  // the job's texture goes as the caller asked
    EXPECT_FALSE(D11().m_textures.IsValidId(id.Value()));
    Release(other);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

TEST_F(GpuTexturesOnAPool, ReleasesRaceTheJobsThatMakeTheirTextures) {
    test::Watchdog watchdog;
    const std::vector<u8> file = test::WriteDds({});
    // Atomic because the callbacks run on both workers while this thread reads the count.
    std::atomic<int> calls{0};
    // The lambda captures nothing, as it must convert to a plain function pointer; the counter
    // travels as the user pointer.
    const gx::TextureCreatedCallback callback{
        [](void* user, const gx::TextureInfo*, TextureId) { ++*static_cast<std::atomic<int>*>(user); }, &calls};
    // Two workers run the pool's jobs while this thread creates and releases.
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&] {
            // RunJob returns false when there is nothing to run, and the worker then yields
            // instead of waiting, so it sees stop soon after it is set.
            while (!stop)
                if (!m_pool->RunJob(nullptr)) std::this_thread::yield();
        });
    constexpr int kTextures = 64;
    TextureId ids[kTextures];
    for (int i = 0; i < kTextures; ++i) {
        ids[i] = m_device->CreateTexture(nullptr, {"raced"}, nullptr, file.data(), u32(file.size()), false, 0,
                                         TextureId(), &callback);
        ASSERT_TRUE(ids[i].IsValid());
        // Even ids are released at once, so the release may land before, during or after the job;
        // the odd ids are kept to show that their textures survive the neighbours' releases.
        if (i % 2 == 0) m_device->ReleaseTexture(ids[i]);  // while its job may run
    }
    // Ends when all 64 callbacks have run, those of released ids included. Stepping frames
    // meanwhile lets pending releases run alongside the jobs.
    while (calls < kTextures) {
        NextFrame(m_device);
        std::this_thread::yield();
    }
    stop = true;
    // Joined before the checks, so no worker is still using the pool, the counter or stop when
    // they go away.
    for (std::thread& w : workers) w.join();
    // The 32 odd ids must be real textures by now, since each callback has run.
    for (int i = 1; i < kTextures; i += 2) {
        EXPECT_FALSE(m_device->IsTextureNull(ids[i])) << i;
        m_device->ReleaseTexture(ids[i]);
    }
    NextFrame(m_device);
    // One frame after the last release nothing may be left: neither the ids released early nor
    // those released here.
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

}  // namespace
}  // namespace tavik
