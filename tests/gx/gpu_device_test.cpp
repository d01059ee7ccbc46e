// The GPU device over the Direct3D 11 shim: creation, ids, present, resize
// and the failures the caller must see.
#include <string>

#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/core/owner.h"
#include "tavik/core/timer/timer.h"
#include "tavik/gx/dma_context.h"

namespace tavik {
namespace {

using test::GxFixture;

class GpuDeviceTest : public GxFixture {};

TEST_F(GpuDeviceTest, DeviceIsBuiltAndTornDownThroughItsScope) {
    // Closes the scope the fixture has already opened. The journal can then be set up before a new
    // scope starts, and it records the whole life of the services.
    EndScope();
    test::ServiceJournal journal;
    SetUp();
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetBackBufferWidth(), u32(kWidth));
    EXPECT_EQ(device->GetBackBufferHeight(), u32(kHeight));
    EXPECT_EQ(device->GetSwapChainFormat(), u32(DXGI_FORMAT_R8G8B8A8_UNORM));
    EXPECT_STREQ(device->GetAdapterDescription(), "Stand-in GPU");
    // The scope ends before the journal is read, so the two removal lines are in it. The device
    // goes before the interface, in reverse order of creation.
    EndScope();
    EXPECT_EQ(journal.Lines(),
              (std::vector<std::string>{"+GpuInterface", "+GpuDevice", "-GpuDevice", "-GpuInterface"}));
}

TEST_F(GpuDeviceTest, IdsAreAllocatedAndReleasedWithNothingLeftOwned) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    // The test releases each id through the device itself and afterwards assigns an empty id to
    // the holder, so no holder still names a released resource at the end.
    OwnId<ConstantBufferId> cb(device->CreateConstantBuffer({"cb"}, nullptr, 512, 0x44));
    OwnId<TextureId> back(device->CreateTexture(
        nullptr, {"BackBuffer"}, gx::TextureFlags::RenderTarget | gx::TextureFlags::BackBuffer,
        device->GetBackBufferWidth(), device->GetBackBufferHeight(), 1, 1, gx::TextureFormat::RGBA8));
    // A 2 x 2 RGBA8 texture needs four texels of 32 bits, one array element each.
    const u32 pixels[4] = {1, 2, 3, 4};
    OwnId<TextureId> small(device->CreateTexture(nullptr, {"small"}, gx::TextureFlags::GpuRead, 2, 2, 1, 1,
                                                 gx::TextureFormat::RGBA8, pixels));
    OwnId<BufferId> vb(device->CreateBuffer({"vb"}, nullptr, 4096, gx::BufferBindFlags::VertexBuffer, 0xC4));
    EXPECT_TRUE(cb.Get().IsValid() && back.Get().IsValid() && small.Get().IsValid() && vb.Get().IsValid());
    // The back buffer texture counts as a live id once the caller has asked for it: one constant
    // buffer, two textures and one buffer make 4.
    EXPECT_EQ(device->NumLiveIds(), 4u);

    // A released slot is handed out again.
    const TextureId smallId = small;
    // The id was copied out first because the holder is emptied on the next line, while the
    // comparison below still needs the value.
    device->ReleaseTexture(smallId);
    small = TextureId();
    NextFrame(device);
    // Size and format differ from the released texture, so reuse of the slot does not depend on a
    // matching description. 4 x 4 is exactly one DXT1 block.
    OwnId<TextureId> again(
        device->CreateTexture(nullptr, {"again"}, gx::TextureFlags::GpuRead, 4, 4, 1, 0, gx::TextureFormat::DXT1));
    EXPECT_EQ(again.Get(), smallId);

    for (TextureId id : {back.Get(), again.Get()}) device->ReleaseTexture(id);
    device->ReleaseConstantBuffer(cb);
    device->ReleaseBuffer(vb);
    back = TextureId();
    again = TextureId();
    cb = ConstantBufferId();
    vb = BufferId();
    NextFrame(device);
    EXPECT_EQ(device->NumLiveIds(), 0u);
}

TEST_F(GpuDeviceTest, HeadlessPresentIsAccepted) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    device->GetImmediateContext()->Finish();
    device->Present(nullptr);
    device->Present(nullptr);
    // The count is read from the swap chain itself, which only the Direct3D 11 class exposes,
    // hence the cast. Both presents must arrive there even though null was passed.
    EXPECT_EQ(d3d11shim::PresentCount(static_cast<gx::GpuDeviceD11*>(device)->m_swapChain), 2u);
}

TEST_F(GpuDeviceTest, StartupRateIsLoggedOnlyWhileTheStartupTimerIsSet) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    test::LogCapture log;
    // 600 presents are more than the 500 that trigger the log, so the silence here comes from the
    // missing timer and not from too few frames.
    for (int i = 0; i < 600; ++i) device->Present(nullptr);
    EXPECT_FALSE(log.Has("Startup GPU rate"));
    Timer* timer = Timer::New(GetScope());
    gx::SetStartupTimer(timer);
    for (int i = 0; i < 502; ++i) device->Present(nullptr);  // 501 intervals: past the 500 presents
    // Taking the timer away ends the measurement. The 600 presents further down would otherwise be
    // enough for another line.
    gx::SetStartupTimer(nullptr);
    // A slow machine may also pass the second first.
    const int logged = log.Count("INFO : GameLoop : Startup GPU rate: ");
    EXPECT_GE(logged, 1);
    for (int i = 0; i < 600; ++i) device->Present(nullptr);
    // Compared with the earlier count and not with 1, since that count may already be higher on a
    // slow machine.
    EXPECT_EQ(log.Count("Startup GPU rate"), logged);
}

TEST_F(GpuDeviceTest, ResizeKeepsTheBackBufferId) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    const TextureId back =
        device->CreateTexture(nullptr, {"BackBuffer"}, 9, kWidth, kHeight, 1, 1, gx::TextureFormat::RGBA8);
    // The back buffer has a fixed place at the start of the texture pool, so the caller's request
    // gets id 1 and not the next free slot.
    EXPECT_EQ(back.Value(), 1);
    ASSERT_TRUE(back.IsValid());
    EXPECT_TRUE(gx::GpuDevice::OnWindowResize(device, 800, 600));
    EXPECT_EQ(device->GetBackBufferWidth(), 800u);
    EXPECT_EQ(device->GetBackBufferHeight(), 600u);
    // A zero size is refused and the earlier 800 x 600 stays in force, so a minimised window does
    // not leave the device with an empty back buffer.
    EXPECT_FALSE(device->Resize(0, 0));  // minimised
    EXPECT_EQ(device->GetBackBufferWidth(), 800u);
    // This is the id from before the resize. That it can still be released, and that no live id
    // remains afterwards, shows the resize kept it and added no other.
    device->ReleaseTexture(back);
    NextFrame(device);
    EXPECT_EQ(device->NumLiveIds(), 0u);
}

TEST_F(GpuDeviceTest, FeatureLevelChoosesTheAssetLayers) {
    // maxLevel is what the configuration asks for and level is what the device reports. Layers run
    // from the granted level down to the lowest: 0x41 gives d10_1 and then d10, without d11.
    struct Case {
        u32 maxLevel;
        u32 level;
        std::vector<std::string> layers;
    };
    // The plain kit grants the highest level asked for: 11_0 at most.
    const Case cases[] = {
        {0x52, 0x50, {"d11", "d10_1", "d10"}},
        {0x50, 0x50, {"d11", "d10_1", "d10"}},
        {0x41, 0x41, {"d10_1", "d10"}},
        {0x40, 0x40, {"d10"}},
    };
    for (const Case& c : cases) {
        gx::GpuDeviceConfig config;
        // The minimum is lowered to 10_0 so that the last row, with a maximum of 0x40, still has a
        // valid range.
        config.minFeatureLevel = 0x40;
        config.maxFeatureLevel = c.maxLevel;
        gx::GpuDevice* device = MakeDevice(config);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetCapabilities().featureLevel, c.level);
        std::vector<std::string> layers;
        for (const char* l : device->GetAssetLayers()) layers.push_back(l);
        // The requested maximum is printed in hex so that a failure reads like the table, 41 and
        // not 65.
        EXPECT_EQ(layers, c.layers) << std::hex << c.maxLevel;
    }
}

TEST_F(GpuDeviceTest, AGpuBelowTheMinimumGivesNoDevice) {
    // The plain kit makes 11_0 (0x50) at most.
    gx::GpuDeviceConfig config;
    config.minFeatureLevel = 0x52;
    test::LogCapture log;
    EXPECT_EQ(MakeDevice(config), nullptr);
    EXPECT_TRUE(log.Has("ERROR : GpuInterface : The GPU does not meet the minimum requirements"));
    // Failure must also clean up: whatever was created before the level was found too low has to
    // be gone again.
    EXPECT_EQ(d3d11shim::LiveObjects(), m_liveBefore);
}

TEST_F(GpuDeviceTest, RefusedResourcesGiveIdZero) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    test::LogCapture log;
    // A buffer of zero bytes is refused with a log line. It stands outside the assertion capture
    // below, which is there for the textures.
    EXPECT_FALSE(device->CreateBuffer({"empty"}, nullptr, 0, gx::BufferBindFlags::VertexBuffer, 0).IsValid());
    {
        test::ExpectAssertions refused;  // the kit's refusals are reported
        // 20000 is wider than the 16384 texels Direct3D 11 allows for a 2D texture at level 11_0.
        EXPECT_FALSE(device->CreateTexture(nullptr, {"wide"}, 2, 20000, 4, 1, 1, gx::TextureFormat::RGBA8).IsValid());
        EXPECT_FALSE(device->CreateTexture(nullptr, {"format"}, 2, 4, 4, 1, 1, gx::TextureFormat(12345)).IsValid());
    }
    // The two textures account for both lines; the buffer's refusal is worded differently and is
    // checked separately.
    EXPECT_EQ(log.Count("could not be created"), 2);
    EXPECT_TRUE(log.Has("Failed to create buffer empty"));
    // A refused creation must not keep its record, or failed calls would slowly use up the pool.
    EXPECT_EQ(device->NumLiveIds(), 0u);
}

TEST_F(GpuDeviceTest, WrongReleasesAreReportedAndIgnored) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    const TextureId texture = device->CreateTexture(nullptr, {"t"}, 2, 4, 4, 1, 1, gx::TextureFormat::RGBA8);
    {
        test::ExpectAssertions expect;
        // The texture's number is passed off as a buffer id. No live buffer has that number, so
        // the release is reported and the texture stays.
        device->ReleaseBuffer(BufferId(texture.Value()));  // the wrong kind
        device->ReleaseTexture(TextureId());               // none: ignored
        // Only the wrong kind is counted. Releasing the empty id is allowed and silent, so callers
        // need not test for it first.
        EXPECT_EQ(expect.Count(), 1);
    }
    EXPECT_EQ(device->NumLiveIds(), 1u);
    device->ReleaseTexture(texture);
    // Opened after the valid release, so the count covers just the two repeats: one before the
    // frame passes and one after, 2 in total.
    test::ExpectAssertions expect;
    device->ReleaseTexture(texture);
    EXPECT_TRUE(expect.Saw("texture id is live"));
    NextFrame(device);
    device->ReleaseTexture(texture);  // and once it is gone
    EXPECT_EQ(expect.Count(), 2);
    EXPECT_EQ(device->NumLiveIds(), 0u);
}

TEST_F(GpuDeviceTest, AnIdStillHeldAtTeardownIsReportedAndFreed) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    // The returned id is dropped on purpose, so nothing can release the texture before the scope
    // ends.
    device->CreateTexture(nullptr, {"forgotten"}, 2, 4, 4, 1, 1, gx::TextureFormat::RGBA8);
    test::ExpectAssertions expect;
    test::LogCapture log;
    // Both captures were opened before this call because the leak is reported during teardown. The
    // log names the texture by its id and its debug name.
    EndScope();
    EXPECT_TRUE(expect.Saw("m_live == 0"));
    EXPECT_TRUE(log.Has("Leak detected with ID 4 (forgotten)"));  // after the back buffer and the two placeholders
}

}  // namespace
}  // namespace tavik
