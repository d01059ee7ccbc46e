// The device's id pools: capacities from the configuration, separate id
// spaces per kind, and the adapter the device is made on.
#include "gx/gx_fixture.h"
#include "support/harness.h"

namespace tavik {
namespace {

class GpuDevicePools : public test::GxFixture {
protected:
    // The base fixture finishes first, and only then is the default machine put back. A test that
    // adds adapters therefore does not hand them on to the next test.
    void TearDown() override {
        GxFixture::TearDown();
        d3d11shim::SetMachine(d3d11shim::DefaultMachine());
    }
    TextureId Texture(gx::GpuDevice* device) {
        return device->CreateTexture(nullptr, {"t"}, gx::TextureFlags::GpuRead, 4, 4, 1, 1, gx::TextureFormat::RGBA8);
    }
    BufferId Buffer(gx::GpuDevice* device) {
        return device->CreateBuffer({"b"}, nullptr, 64, gx::BufferBindFlags::VertexBuffer, 0);
    }
};

TEST_F(GpuDevicePools, CapacitiesComeFromTheConfiguration) {
    gx::GpuDeviceConfig config;
    config.maxTextures = 5;  // the back buffer takes id 1, the two placeholder textures 2 and 3
    config.maxBuffers = 1;
    gx::GpuDevice* device = MakeDevice(config);
    ASSERT_NE(device, nullptr);
    const long texturesBefore = d3d11shim::LiveObjects(d3d11shim::ObjectType::Texture2D);
    test::LogCapture log;
    // Five records less the three the device holds leave room for two, so both calls succeed and
    // the next one finds the pool full.
    const TextureId t1 = Texture(device), t2 = Texture(device);
    {
        test::ExpectAssertions full;
        // A full pool asserts and returns the default id. The scope around this call ends with it,
        // so the capture holds only this refusal.
        EXPECT_EQ(Texture(device), TextureId());
        EXPECT_TRUE(full.Saw("false"));
    }
    EXPECT_TRUE(log.Has("Maximum texture allocations reached - check device creation parameters"));
    // No kit object is made for a texture without a record.
    EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Texture2D), texturesBefore + 2);
    const BufferId b1 = Buffer(device);
    {
        test::ExpectAssertions asserts;
        // With maxBuffers at 1 the buffer above fills its pool. The two textures made earlier took
        // nothing from it, or that first buffer would have failed too.
        EXPECT_EQ(Buffer(device), BufferId());
        EXPECT_TRUE(asserts.Saw("storage != 0"));
    }
    EXPECT_TRUE(log.Has("Dx11DeviceConfig.maxBuffers was set too low!"));
    // Separate pools: the first buffer is id 1 whatever textures exist.
    EXPECT_EQ(t1.Value(), 4);
    EXPECT_EQ(b1.Value(), 1);
    // The resource id is the buffer's value 1 with bit 0x8000 set, so the two numbers are not
    // interchangeable.
    EXPECT_EQ(ResourceId(b1).Value(), 0x8001);
    // Two textures and one buffer are held. The refused calls added nothing to the count.
    EXPECT_EQ(device->NumLiveIds(), 3u);  // the placeholders are the device's own
    device->ReleaseTexture(t1);
    // A frame passes between the release and the next allocation, and after it the slot is
    // expected back.
    NextFrame(device);
    EXPECT_EQ(Texture(device), t1);  // the released slot first
    // The texture made just above was not kept in a variable. It has the same id as t1, so
    // releasing t1 gives that one back.
    for (TextureId t : {t1, t2}) device->ReleaseTexture(t);
    device->ReleaseBuffer(b1);
    NextFrame(device);
    EXPECT_EQ(device->NumLiveIds(), 0u);
}

TEST_F(GpuDevicePools, CapacitiesAResourceIdCannotNameAreClamped) {
    // One value lies below the accepted range and one just above it: 0 is less than 4, and 0x4000
    // is 0x3FFF + 1.
    for (u32 maxTextures : {0u, 0x4000u}) {
        gx::GpuDeviceConfig config;
        config.maxTextures = maxTextures;
        test::ExpectAssertions asserts;
        gx::GpuDevice* device = MakeDevice(config);
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(asserts.Saw("maxTextures >= 4 && maxTextures <= 0x3FFF")) << maxTextures;
        const TextureId t = Texture(device);
        // The bad capacity is reported but does not stop creation. The corrected pool must still
        // have a free record after the device's own three, which is why the lower bound is 4.
        EXPECT_TRUE(t.IsValid());
        device->ReleaseTexture(t);
    }
}

TEST_F(GpuDevicePools, ASecondReleaseGivesBackNothing) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    // Counted after the device exists, so that buffers it made for itself do not disturb the
    // comparison below.
    const long buffersBefore = d3d11shim::LiveObjects(d3d11shim::ObjectType::Buffer);
    const ConstantBufferId cb = device->CreateConstantBuffer({"cb"}, nullptr, 64, 0);
    const BufferId b = Buffer(device);
    const TextureId t = Texture(device);
    device->ReleaseConstantBuffer(cb);
    device->ReleaseBuffer(b);
    device->ReleaseTexture(t);
    {
        // No frame has passed since the first releases, so this covers an id released twice in a
        // row. Each kind reports with its own message.
        test::ExpectAssertions asserts;
        device->ReleaseConstantBuffer(cb);
        device->ReleaseBuffer(b);
        device->ReleaseTexture(t);
        EXPECT_TRUE(asserts.Saw("constant buffer id is live"));
        EXPECT_TRUE(asserts.Saw("buffer id is live"));
        EXPECT_TRUE(asserts.Saw("texture id is live"));
    }
    // The count is back where it started, not below it: the second round destroyed nothing
    // further.
    EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Buffer), buffersBefore);
    // The pools are intact: the next ids are the released ones, once each.
    const ConstantBufferId cb1 = device->CreateConstantBuffer({"cb"}, nullptr, 64, 0);
    // If the second release had put the slot on the free list twice, this call would get the same
    // id as cb1 and two owners would share one buffer.
    const ConstantBufferId cb2 = device->CreateConstantBuffer({"cb"}, nullptr, 64, 0);
    EXPECT_EQ(cb1, cb);
    EXPECT_NE(cb2, cb);
    device->ReleaseConstantBuffer(cb1);
    device->ReleaseConstantBuffer(cb2);
}

TEST_F(GpuDevicePools, TheDeviceIsMadeOnTheSelectedAdapter) {
    d3d11shim::Machine m = d3d11shim::DefaultMachine();
    m.adapters.push_back({"Old NVIDIA", 0x10DE, 2, {42, 0}, 1ull << 30, D3D_FEATURE_LEVEL_10_1, {}});
    m.adapters.push_back({"Older", 0x1234, 3, {43, 0}, 1ull << 30, D3D_FEATURE_LEVEL_10_0, {}});
    // The adapter is picked while the device is made, so the machine has to be set before
    // MakeDevice.
    d3d11shim::SetMachine(m);
    // Matches the pair {43, 0} of the adapter named "Older": 43 in the low part and 0 in the high
    // part.
    const u64 luid = 43;
    // Each row expects a different feature level, so the level alone shows which adapter was
    // taken. A null LUID and index -1 mean no explicit choice. For example, 0x41 is level 10_1,
    // which the added NVIDIA adapter has.
    const struct {
        const char* what;
        const u64* luid;
        s32 index;
        u32 level;
    } cases[] = {
        {"the preference: NVIDIA", nullptr, -1, 0x41},
        {"by index", nullptr, 0, 0x50},
        {"by LUID", &luid, -1, 0x40},
    };
    for (const auto& c : cases) {
        gx::GpuDeviceConfig config;
        config.adapterLuid = c.luid;
        config.adapterIndex = c.index;
        gx::GpuDevice* device = MakeDevice(config);
        ASSERT_NE(device, nullptr) << c.what;
        EXPECT_EQ(device->GetCapabilities().featureLevel, c.level) << c.what;
    }
}

}  // namespace
}  // namespace tavik
