// Buffers and constant buffers: usage defaults, the native descriptions and
// views they become, memory counts, recycling and the CPU copies.
#include <cstring>

#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/gx/gpu_format.h"

namespace tavik {
namespace {

using namespace gx::BufferBindFlags;
namespace Usage = gx::UsageFlags;

// Creates buffers and constant buffers through the device's public calls, then looks behind each
// id at the device's record, the native buffer and its views. SetUp gives every GpuBuffers test a
// new device in m_device. That device already owns memory and views, so memory and native object
// counts are compared with a reading taken earlier in the test, not with zero. A buffer's release
// shows in those counts as soon as the call returns. The last test needs no device and checks the
// bits per pixel of texture formats.
class GpuBuffers : public test::GxFixture {
protected:
    // The base fixture must be set up before MakeDevice can run. A failed ASSERT here makes
    // GoogleTest skip the test body, so the tests use m_device without checking it again.
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
    }
    // The id's value is the index into the device's table and is not checked here, so callers pass
    // an id that is still live.
    gx::GxBuffer& Record(BufferId id) { return D11().m_buffers[id.Value()]; }
    // Without a native buffer the description stays zeroed, which reads as D3D11_USAGE_DEFAULT
    // with no CPU access. The caller therefore asks for it just when bindFlags is non-zero.
    D3D11_BUFFER_DESC NativeDesc(BufferId id) {
        D3D11_BUFFER_DESC desc{};
        if (ID3D11Buffer* native = Record(id).Native()) native->GetDesc(&desc);
        return desc;
    }
};

// A usage of 0 leaves the choice to the device, which goes by the bind flags and by whether data
// is given. A vertex buffer with data becomes GpuRead and IMMUTABLE, while the same buffer without
// data becomes 0xC and DEFAULT.
TEST_F(GpuBuffers, UsageDefaultsAndTheNativeDescription) {
    const u8 bytes[64] = {1, 2, 3};
    // bind and usage are what is asked for, mapFlags and bindFlags what the record must hold
    // afterwards. native and cpu are not read for rows whose bindFlags are 0.
    struct Case {
        const char* what;
        u32 bind, usage;
        bool data;
        u32 mapFlags, bindFlags;
        D3D11_USAGE native;
        UINT cpu;
    };
    // Bind 0 with usage 0 stays in CPU memory, but bind 0 with GpuRead turns into Unbound and does
    // get a native buffer. Passing just Recyclable gives the same IMMUTABLE buffer as passing 0
    // with data.
    const Case cases[] = {
        {"cpu-only with data", 0, 0, true, Usage::CpuRead, 0, D3D11_USAGE_DEFAULT, 0},
        {"cpu-only empty", 0, 0, false, 0x9, 0, D3D11_USAGE_DEFAULT, 0},
        {"unbound", 0, Usage::GpuRead, true, Usage::GpuRead, Unbound, D3D11_USAGE_IMMUTABLE, 0},
        {"unordered", UnorderedAccess | Raw, 0, false, 0x6, UnorderedAccess | Raw, D3D11_USAGE_DEFAULT, 0},
        // Written now and then: DEFAULT, which the kit allows no CPU access.
        {"empty vertex", VertexBuffer, 0, false, 0xC, VertexBuffer, D3D11_USAGE_DEFAULT, 0},
        {"immutable vertex", VertexBuffer, 0, true, Usage::GpuRead, VertexBuffer, D3D11_USAGE_IMMUTABLE, 0},
        {"frequent index", IndexBuffer16, 0xC4, false, 0xC4, IndexBuffer16, D3D11_USAGE_DYNAMIC,
         D3D11_CPU_ACCESS_WRITE},
        {"recyclable keeps defaults", VertexBuffer, Usage::Recyclable, true, 0x24, VertexBuffer, D3D11_USAGE_IMMUTABLE,
         0},
    };
    for (const Case& c : cases) {
        const BufferId id = m_device->CreateBuffer({c.what}, c.data ? bytes : nullptr, 64, c.bind, c.usage);
        ASSERT_TRUE(id.IsValid()) << c.what;
        const gx::GxBuffer& b = Record(id);
        EXPECT_EQ(b.mapFlags, c.mapFlags) << c.what;
        EXPECT_EQ(b.bindFlags, c.bindFlags) << c.what;
        EXPECT_STREQ(b.info.name, c.what);
        // No bind flags means no native buffer: nothing is charged to GPU memory and b.gpu points
        // at plain bytes.
        if (c.bindFlags == 0) {
            EXPECT_EQ(b.memorySize, 0u) << c.what;
            // For a row without data the length is 0, so memcmp returns 0 and the contents stay
            // unchecked.
            EXPECT_EQ(std::memcmp(b.gpu, bytes, c.data ? 64 : 0), 0) << c.what;
        } else {
            const D3D11_BUFFER_DESC desc = NativeDesc(id);
            EXPECT_EQ(desc.Usage, c.native) << c.what;
            EXPECT_EQ(desc.CPUAccessFlags, c.cpu) << c.what;
            // Small buffers are charged a minimum, so these 64 bytes count as 65536.
            EXPECT_EQ(b.memorySize, 65536u) << c.what;
        }
        m_device->ReleaseBuffer(id);
    }
}

// The element count is the size divided by the element's bytes: 1000 / 4 = 250 for raw, 1200 / 12
// = 100 for a stride of 12.
TEST_F(GpuBuffers, ViewsAndTheirElementCounts) {
    // viewFormat and elements hold for both kinds of view; uavFlags is read just for rows with
    // UnorderedAccess.
    struct Case {
        const char* what;
        u32 bind, size;
        gx::BufferViewFormat format;
        DXGI_FORMAT viewFormat;
        UINT elements, uavFlags;
    };
    // Four 32-bit channels make 16 bytes, so 1600 bytes hold 100 elements.
    const u32 rgba32f = u32(gx::TextureFormat::RGBA32F);
    // In the view format a leading 1 goes with a texture format, a leading 2 with a stride in
    // bytes. Structured views have DXGI_FORMAT_UNKNOWN because Direct3D takes the element size
    // from the buffer's structure stride.
    const Case cases[] = {
        {"raw", ShaderResource | Raw, 1000, {}, DXGI_FORMAT_R32_TYPELESS, 250, 0},
        {"structured", ShaderResource | Structured, 1200, {2, 0, 12}, DXGI_FORMAT_UNKNOWN, 100, 0},
        {"structured by format", ShaderResource | Structured, 1600, {1, rgba32f, 0}, DXGI_FORMAT_UNKNOWN, 100, 0},
        {"typed", ShaderResource | UnorderedAccess, 1600, {1, rgba32f, 0}, DXGI_FORMAT_R32G32B32A32_FLOAT, 100, 0},
        {"counter", StructuredBufferCounter, 1200, {2, 0, 12}, DXGI_FORMAT_UNKNOWN, 100, D3D11_BUFFER_UAV_FLAG_COUNTER},
        {"0x200 alone",
         UnorderedAccess | Raw | 0x200,
         1000,
         {},
         DXGI_FORMAT_R32_TYPELESS,
         250,
         D3D11_BUFFER_UAV_FLAG_RAW},
        {"append",
         AppendConsume | Structured,
         1200,
         {2, 0, 12},
         DXGI_FORMAT_UNKNOWN,
         100,
         D3D11_BUFFER_UAV_FLAG_APPEND},
        {"raw unordered", UnorderedAccess | Raw, 1000, {}, DXGI_FORMAT_R32_TYPELESS, 250, D3D11_BUFFER_UAV_FLAG_RAW},
    };
    // The device's own textures hold views of their own.
    const long viewsBefore = d3d11shim::LiveObjects(d3d11shim::ObjectType::View);
    for (const Case& c : cases) {
        const BufferId id = m_device->CreateBuffer({c.what}, nullptr, c.size, c.bind, 0, &c.format);
        ASSERT_TRUE(id.IsValid()) << c.what;
        const gx::GxBuffer& b = Record(id);
        // A row can pass through both blocks: "typed" asks for a shader view and an unordered view
        // of the same buffer.
        if (c.bind & ShaderResource) {
            ASSERT_NE(b.srv, nullptr) << c.what;
            D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
            b.srv->GetDesc(&desc);
            EXPECT_EQ(desc.Format, c.viewFormat) << c.what;
            // Direct3D 11 can express a raw shader view just through the extended buffer
            // dimension, so the two conditions must agree in both directions.
            EXPECT_EQ(desc.ViewDimension == D3D11_SRV_DIMENSION_BUFFEREX, (c.bind & Raw) != 0) << c.what;
            // Buffer and BufferEx share a union with the element count at the same offset, so this
            // read also serves the raw rows.
            EXPECT_EQ(desc.Buffer.NumElements, c.elements) << c.what;
        }
        if (c.bind & UnorderedAccess) {
            ASSERT_NE(b.uav, nullptr) << c.what;
            D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
            b.uav->GetDesc(&desc);
            EXPECT_EQ(desc.Format, c.viewFormat) << c.what;
            EXPECT_EQ(desc.Buffer.NumElements, c.elements) << c.what;
            EXPECT_EQ(desc.Buffer.Flags, c.uavFlags) << c.what;
        }
        m_device->ReleaseBuffer(id);
        // Checked for each row, so a view left behind is reported under the name of the buffer
        // that made it.
        EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::View), viewsBefore) << c.what;
    }
}

// Asset data may name a stride of 0 or a format under 8 bits: no division
// by zero, no buffer.
TEST_F(GpuBuffers, ViewFormatsWithoutWholeElementsAreRefused) {
    // A structured view with a zero stride would divide the 120 bytes by 0.
    const gx::BufferViewFormat stride0{2, 0, 0};
    // DXT1 has 4 bits per pixel and 4 % 8 is 4, so an element is not a whole number of bytes.
    const gx::BufferViewFormat dxt1{1, u32(gx::TextureFormat::DXT1), 0};
    const gx::BufferViewFormat none{};
    const s64 before = m_device->GetMemoryUsage();
    // Collects the assertions raised below, which would otherwise fail the test.
    test::ExpectAssertions asserts;
    test::LogCapture log;
    EXPECT_FALSE(m_device->CreateBuffer({"s0"}, nullptr, 120, ShaderResource | Structured, 0, &stride0).IsValid());
    EXPECT_FALSE(m_device->CreateBuffer({"bc1"}, nullptr, 120, ShaderResource | Structured, 0, &dxt1).IsValid());
    EXPECT_FALSE(m_device->CreateBuffer({"bc1 typed"}, nullptr, 120, ShaderResource, 0, &dxt1).IsValid());
    EXPECT_FALSE(m_device->CreateBuffer({"no format"}, nullptr, 120, ShaderResource, 0, &none).IsValid());
    EXPECT_TRUE(asserts.Saw("bpp % 8 == 0"));
    EXPECT_TRUE(log.Has("Failed to create buffer s0"));
    // A refused creation must also give back any id it took, or the table would slowly fill.
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
    EXPECT_EQ(m_device->GetMemoryUsage(), before);
}

// Usage 0x44 lacks Recyclable, so passing an existing id as the buffer to recycle works but logs a
// warning.
TEST_F(GpuBuffers, MemoryCountsAndRecycling) {
    const s64 before = m_device->GetMemoryUsage();
    const BufferId big = m_device->CreateBuffer({"big"}, nullptr, 1u << 20, VertexBuffer, 0x44);
    EXPECT_EQ(m_device->GetMemoryUsage(), before + 131072);
    test::LogCapture log;
    // Recreated in place: the id stays, the old storage goes.
    const BufferId again = m_device->CreateBuffer({nullptr}, nullptr, 256, VertexBuffer, 0x44, nullptr, false, big);
    EXPECT_EQ(again, big);
    EXPECT_TRUE(log.Has("Recycling a buffer without UsageFlags::Recyclable requires recreating affected DrawItems"));
    EXPECT_STREQ(Record(again).info.name, "big");  // the old name when none is given
    // The old charge is taken off before the new one is added; 256 bytes cost the minimum of
    // 65536.
    EXPECT_EQ(m_device->GetMemoryUsage(), before + 65536);
    m_device->ReleaseBuffer(again);
    EXPECT_EQ(m_device->GetMemoryUsage(), before);

    // The placeholder is marked Recyclable, so giving it real storage later keeps its id and logs
    // no warning.
    const BufferId null = m_device->CreateNullBuffer();
    EXPECT_STREQ(Record(null).info.name, "NULL");
    EXPECT_EQ(Record(null).mapFlags, u32(Usage::Recyclable));
    test::LogCapture quiet;
    int called = 0;
    // A lambda without captures converts to a plain function pointer, so the counter travels as
    // the user pointer. The callback has run by the time CreateBuffer returns.
    const gx::BufferCreatedCallback cb{[](void* n, BufferId) { ++*static_cast<int*>(n); }, &called};
    EXPECT_EQ(m_device->CreateBuffer({"real"}, nullptr, 64, VertexBuffer, 0x44, nullptr, false, null, &cb), null);
    EXPECT_FALSE(quiet.Has("Recycling"));
    EXPECT_EQ(called, 1);
    m_device->ReleaseBuffer(null);
    m_device->ReleaseBuffer(BufferId());  // ignored
    EXPECT_EQ(m_device->GetMemoryUsage(), before);
}

TEST_F(GpuBuffers, ConstantBuffersKeepACpuCopy) {
    const s64 before = m_device->GetMemoryUsage();
    u8 data[92];
    // The values run from 1 to 92, so none can be mistaken for the zeroed tail.
    for (u32 i = 0; i < sizeof(data); ++i) data[i] = u8(i + 1);
    const ConstantBufferId cb = m_device->CreateConstantBuffer({}, data, sizeof(data), 0x44);
    ASSERT_TRUE(cb.IsValid());
    // Direct3D 11 wants constant buffer sizes in multiples of 16, so 92 becomes 96.
    EXPECT_EQ(m_device->GetConstantBufferSize(cb), 96u);
    const auto* shadow = static_cast<const u8*>(m_device->MapPersistentUnsynchronized(cb));
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(std::memcmp(shadow, data, sizeof(data)), 0);
    for (u32 i = 92; i < 96; ++i) EXPECT_EQ(shadow[i], 0) << i;  // a new record's tail is zeroed
    EXPECT_EQ(m_device->GetMemoryUsage(), before + 65536);

    // Without data, same usage and length: the same id and native buffer.
    gx::ConstantBufferD11* record = D11().m_constantBuffers[cb.Value()];
    ID3D11Buffer* native = record->buffer;
    // The length is compared with the rounded 96, not with the 92 first asked for.
    EXPECT_EQ(m_device->CreateConstantBuffer({}, nullptr, 96, 0x44, cb), cb);
    EXPECT_EQ(record->buffer, native);
    // Other contents or length: recreated under the same id, charged once.
    EXPECT_EQ(m_device->CreateConstantBuffer({}, data, 16, 0x44, cb), cb);
    // Null data alone does not mean reuse: 256 differs from the current length of 16.
    EXPECT_EQ(m_device->CreateConstantBuffer({}, nullptr, 256, 0x44, cb), cb);
    EXPECT_EQ(m_device->GetConstantBufferSize(cb), 256u);
    EXPECT_EQ(m_device->GetMemoryUsage(), before + 65536);
    m_device->ReleaseConstantBuffer(cb);
    m_device->ReleaseConstantBuffer(ConstantBufferId());  // ignored
    EXPECT_EQ(m_device->GetMemoryUsage(), before);
}

// The record lives in the caller's memory, with its contents right behind the 16-byte header.
// Release destroys the native buffer but must not free or clear the block.
TEST_F(GpuBuffers, APackRecordOutlivesItsId) {
    alignas(16) u8 block[16 + 64] = {};
    auto* record = reinterpret_cast<gx::ConstantBufferNative*>(block);
    record->bytes = 64;
    // The in-place flag tells the device that the contents follow the header.
    record->mapFlags = Usage::GpuRead | Usage::magicFlag_InPlaceHeader;
    block[16] = 42;
    const long buffers = d3d11shim::LiveObjects(d3d11shim::ObjectType::Buffer);
    const ConstantBufferId id = m_device->CreateConstantBuffer(record);
    ASSERT_TRUE(id.IsValid());
    ASSERT_NE(record->buffer, nullptr);
    EXPECT_EQ(static_cast<const u8*>(d3d11shim::BufferBytes(static_cast<ID3D11Buffer*>(record->buffer)))[0], 42);
    // Mapping returns the pack's own bytes, so no second CPU copy exists.
    EXPECT_EQ(m_device->MapPersistentUnsynchronized(id), block + 16);
    m_device->ReleaseConstantBuffer(id);
    EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Buffer), buffers);
    EXPECT_EQ(block[16], 42);  // the pack's bytes are left alone
}

// Block formats are averaged over their texels: DXT1 stores 4 x 4 texels in 64 bits, which is 4
// each. D32FS8 counts its unused bits too.
TEST(GxFormats, BitsPerPixel) {
    EXPECT_EQ(gx::BitsPerPixel(gx::TextureFormat::RGB32F), 96u);
    EXPECT_EQ(gx::BitsPerPixel(gx::TextureFormat::DXT1), 4u);
    EXPECT_EQ(gx::BitsPerPixel(gx::TextureFormat::R16UI), 16u);
    EXPECT_EQ(gx::BitsPerPixel(gx::TextureFormat::D32FS8), 64u);
    test::LogCapture log;
    EXPECT_EQ(gx::BitsPerPixel(gx::TextureFormat(42)), 32u);
    EXPECT_TRUE(log.Has("ERROR : Tavik : Unknown texture format, assuming 4 bytes per pixel"));
}

}  // namespace
}  // namespace tavik
