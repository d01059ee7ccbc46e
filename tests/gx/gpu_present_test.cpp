// Present, the next frame's start, resizing and device loss.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/core/heap.h"

namespace tavik {
namespace {

using gx::GpuDeviceD11;

// The HDR hook is a plain function pointer and can't carry a test's state, so the requested modes
// are kept here and cleared in TearDown.
std::vector<u32> s_hdrModes;
bool RecordHdrMode(const gx::HdrSwitch&, u32 mode) {
    s_hdrModes.push_back(mode);
    // Reports HDR as on for every mode except Sdr.
    return mode != gx::DisplayFlags::Sdr;
}

double s_clock = 0.0;
double SteppingClock() { return s_clock += 0.001; }  // every present takes 1 ms

class GpuPresentTest : public test::GxFixture {
protected:
    // Size and format of the texture are read from the device instead of being fixed here. The
    // journal is cleared last, so a test sees only the calls it causes itself.
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        m_backBuffer = m_device->CreateTexture(
            nullptr, {"BackBuffer"}, gx::TextureFlags::RenderTarget | gx::TextureFlags::BackBuffer,
            m_device->GetBackBufferWidth(), m_device->GetBackBufferHeight(), 1, 1, gx::TextureFormat(Back().format));
        ASSERT_TRUE(m_backBuffer.IsValid());
        d3d11shim::ClearJournal();
    }
    // The vsync option and the clock outlive the device, so they are reset even if none was made.
    // m_hdrDisplay may point at a local of the finished test and is cleared before the device is
    // used again. A released texture is given back only at a frame start, hence the NextFrame
    // before the base class ends the device.
    void TearDown() override {
        gx::SetVsyncOption(false);
        internal::SetPresentClockForTest(nullptr);
        s_hdrModes.clear();
        if (m_device) {
            D11().m_hdrDisplay = nullptr;
            m_device->ReleaseTexture(m_backBuffer);
            NextFrame(m_device);
        }
        GxFixture::TearDown();
    }
    // Looks the store up through the device's own id on every call, so a read after a resize shows
    // the current view and memory size.
    gx::NativeTextureStore& Back() { return D11().m_textures[D11().m_backBuffer.Value()]; }
    // Gives an all-zero description if the id has no native texture.
    D3D11_TEXTURE2D_DESC BackBufferDesc() {
        D3D11_TEXTURE2D_DESC d{};
        if (auto* t = static_cast<ID3D11Texture2D*>(m_device->GetNativeTexture(m_backBuffer))) t->GetDesc(&d);
        return d;
    }

    TextureId m_backBuffer;
};

// A null flag leaves the choice to the option; a non-null one overrides it either way. The four
// cases give the intervals 0, 1, 0, 1.
TEST_F(GpuPresentTest, TheSyncIntervalFollowsTheFlagElseTheOption) {
    const bool on = true, off = false;
    struct Case {
        bool option;
        const bool* flag;
        UINT interval;
    } cases[] = {{false, nullptr, 0}, {true, nullptr, 1}, {true, &off, 0}, {false, &on, 1}};
    std::vector<UINT> expected;
    for (const Case& c : cases) {
        gx::SetVsyncOption(c.option);
        m_device->Present(c.flag);
        expected.push_back(c.interval);
    }
    EXPECT_EQ(d3d11shim::PresentIntervals(D11().m_swapChain), expected);
}

TEST_F(GpuPresentTest, ALostDeviceIsFatalWithItsReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        HRESULT reason;
        const char* text;
    } cases[] = {{DXGI_ERROR_DEVICE_REMOVED, "Device removed"},
                 {DXGI_ERROR_DEVICE_HUNG, "Device hung"},
                 {DXGI_ERROR_DEVICE_RESET, "Device reset"},
                 {DXGI_ERROR_DRIVER_INTERNAL_ERROR, "Driver internal error"},
                 {E_FAIL, "Unknown reason"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The statement runs in a child process, so the hook and the removed device stay there and
        // this process keeps a working device for the next reason. The hook prints to stderr
        // because that is the stream EXPECT_EXIT matches.
        EXPECT_EXIT(
            {
                internal::SetFatalErrorHook(
                    +[](const char*, const char* text) { fprintf(stderr, "fatal: %s\n", text); });
                d3d11shim::RemoveDevice(D11().m_device, c.reason);
                m_device->Present();
            },
            ::testing::ExitedWithCode(255), std::string("fatal: GPU driver was reset! ") + c.text);
    }
    // Other failures are not the device's loss.
    d3d11shim::FailNext("Present", E_FAIL);
    m_device->Present();
    // The failed call recorded no interval, and the process is still running.
    EXPECT_TRUE(d3d11shim::PresentIntervals(D11().m_swapChain).empty());
}

TEST_F(GpuPresentTest, TheWindowResizesTheBackBufferAndLetsLaterLayersSeeIt) {
    const s64 before = m_device->GetMemoryUsage();
    // Copied now because the resize replaces the estimate in the store. Total usage must then move
    // by exactly the difference between the new and the old value.
    const u32 oldEstimate = Back().memorySize;
    LayeredInputHandler::Layers layers;
    layers.push_back(m_device->GetWindowCallbacks());
    EXPECT_FALSE(LayeredInputHandler::Resize(layers, 800, 600)) << "not consumed";
    EXPECT_EQ(m_device->GetBackBufferWidth(), 800u);
    EXPECT_EQ(m_device->GetBackBufferHeight(), 600u);
    EXPECT_EQ(BackBufferDesc().Width, 800u) << "the id names the new buffer";
    EXPECT_EQ(m_device->GetMemoryUsage() - before, s64(Back().memorySize) - s64(oldEstimate));
    EXPECT_NE(Back().rtv, nullptr);

    // A deferred context still binding the buffer: the kit refuses, the size
    // stays and the buffer is still there.
    gx::GpuContext* ctx = m_device->AcquireDeferredContext();
    ID3D11RenderTargetView* rtv = Back().rtv;
    // Bound straight on the D3D context, so the recording holds the back buffer's view.
    // ResizeBuffers fails while anything still refers to a buffer of the swap chain.
    static_cast<gx::BaseContextD11*>(ctx)->context->OMSetRenderTargets(1, &rtv, nullptr);
    {
        test::LogCapture log;
        // Here false means that the resize did not happen, unlike the false from Resize above,
        // which only says that the event was not consumed.
        EXPECT_FALSE(gx::GpuDevice::OnWindowResize(m_device, 1024, 768));
        EXPECT_TRUE(log.Has("ResizeBuffers to 1024x768 failed (DXGI_ERROR_INVALID_CALL)"));
    }
    EXPECT_EQ(m_device->GetBackBufferWidth(), 800u);
    EXPECT_EQ(BackBufferDesc().Width, 800u);
    // The aborted recording still names the view until its list goes at
    // the next frame start.
    m_device->AbortContext(*ctx);
    EXPECT_FALSE(gx::GpuDevice::OnWindowResize(m_device, 1024, 768));
    NextFrame(m_device);
    EXPECT_TRUE(gx::GpuDevice::OnWindowResize(m_device, 1024, 768));
    EXPECT_EQ(BackBufferDesc().Height, 768u);

    // During shutdown a resize is refused and the size stays 1024 wide. The flag is put back
    // because TearDown still runs a frame on this device.
    D11().m_shuttingDown = true;
    EXPECT_FALSE(gx::GpuDevice::OnWindowResize(m_device, 640, 360));
    D11().m_shuttingDown = false;
    EXPECT_EQ(m_device->GetBackBufferWidth(), 1024u);
}

TEST_F(GpuPresentTest, LeavingFullScreenIsNoticedAtTheNextPresent) {
    gx::DisplayInfo hdr{};
    // A local display whose hook only records the modes; TearDown clears the device's pointer to
    // it.
    hdr.hdr.setHdrMode.set = &RecordHdrMode;
    D11().m_hdrDisplay = &hdr;
    D11().m_hdrMode = gx::DisplayFlags::Hdr10_PQ;
    // Set on the swap chain directly, so the device learns of the change only by comparing at the
    // next Present.
    ASSERT_EQ(D11().m_swapChain->SetFullscreenState(1, nullptr), S_OK);
    m_device->Present();  // noticed: into full screen, HDR on
    EXPECT_TRUE(D11().m_fullscreen);
    // Going full screen asks for Sdr first and then for the wanted mode, while leaving it, below,
    // asks for Sdr alone.
    EXPECT_EQ(s_hdrModes, (std::vector<u32>{gx::DisplayFlags::Sdr, D11().m_hdrMode}));
    s_hdrModes.clear();
    d3d11shim::ClearJournal();
    test::LogCapture log;
    d3d11shim::LoseFullscreen(D11().m_swapChain);  // the user switched away
    m_device->Present();
    EXPECT_TRUE(log.Has("INFO : GpuDevice : Changing fullscreen state"));
    EXPECT_FALSE(D11().m_fullscreen);
    EXPECT_EQ(s_hdrModes, std::vector<u32>{gx::DisplayFlags::Sdr});
    const auto journal = d3d11shim::Journal();
    // The journal was cleared after the switch into full screen, so this ResizeBuffers belongs to
    // the way out.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "ResizeBuffers"), journal.end());
    EXPECT_FALSE(D11().m_hdrOutput);
}

// 500 presents are silent and the 501st logs. The count then starts afresh: 500 more make 1001
// without a line, and the 1002nd logs again. At 1 ms a present the rate is 1000 FPS.
TEST_F(GpuPresentTest, TheStartupRateIsLoggedEvery501Presents) {
    s_clock = 0.0;
    internal::SetPresentClockForTest(&SteppingClock);
    test::LogCapture log;
    for (int i = 0; i < 500; ++i) m_device->Present();
    EXPECT_FALSE(log.Has("Startup GPU rate"));
    m_device->Present();
    EXPECT_EQ(log.Count("INFO : GameLoop : Startup GPU rate: 1000FPS / 1ms"), 1);
    for (int i = 0; i < 500; ++i) m_device->Present();
    EXPECT_EQ(log.Count("Startup GPU rate"), 1);
    m_device->Present();
    EXPECT_EQ(log.Count("Startup GPU rate"), 2);
    internal::SetPresentClockForTest(nullptr);
    // 600 presents are more than a whole run of 501, so a missing line can only come from the
    // missing clock.
    for (int i = 0; i < 600; ++i) m_device->Present();  // no timer: not measured
    EXPECT_EQ(log.Count("Startup GPU rate"), 2);
}

TEST_F(GpuPresentTest, StatisticsAndMemoryFollowThePresents) {
    const s64 start = m_device->GetMemoryUsage();
    u32 texels[16 * 16] = {};
    const TextureId t = m_device->CreateTexture(nullptr, {"Scratch"}, gx::TextureFlags::GpuRead, 16, 16, 1, 1,
                                                gx::TextureFormat::RGBA8, texels);
    ASSERT_TRUE(t.IsValid());
    EXPECT_GT(m_device->GetMemoryUsage(), start);
    m_device->ReleaseTexture(t);
    // The release is queued and not done at once, so the usage is compared only after frames have
    // passed.
    m_device->Present();
    m_device->Present();
    EXPECT_EQ(m_device->GetMemoryUsage(), start);

    // The counters are planted by hand. Present has to carry them into the stats and then zero
    // them for the next frame.
    D11().m_immediate.counters.drawCount = 5;
    D11().m_immediate.counters.cbUpdateCount = 2;
    D11().m_immediate.MarkWork();
    m_device->Present();
    const gx::GpuStats s = m_device->GetStats();
    EXPECT_EQ(s.drawCount, 5u);
    EXPECT_EQ(s.cbUpdateCount, 2u);
    EXPECT_EQ(D11().m_immediate.counters.drawCount, 0u) << "the next frame starts at zero";
    EXPECT_EQ(s.currentMemoryUsage, u32(m_device->GetMemoryUsage() >> 20));
    EXPECT_EQ(s.physicalMemory, D11().m_videoMemory[0]);
    // Usage is reported in whole MiB, rounded down, so one byte short of 1 MiB reads as 0. The
    // real total is saved and put back because releases go on being booked against it.
    const s64 usage = D11().m_memoryUsage;
    D11().m_memoryUsage = (1 << 20) - 1;
    EXPECT_EQ(m_device->GetStats().currentMemoryUsage, 0u);
    D11().m_memoryUsage = usage;
}

// a and b agree in everything that matters to a swap, while c differs from them only in size, 8
// instead of 16.
TEST_F(GpuPresentTest, OnlyMatchingTexturesSwap) {
    u32 texels[16 * 16] = {};
    auto make = [&](const char* name, u32 size) {
        return m_device->CreateTexture(nullptr, {name}, gx::TextureFlags::GpuRead, size, size, 1, 1,
                                       gx::TextureFormat::RGBA8, texels);
    };
    const TextureId a = make("A", 16), b = make("B", 16), c = make("C", 8);
    void* na = m_device->GetNativeTexture(a);
    void* nb = m_device->GetNativeTexture(b);
    ID3D11ShaderResourceView* va = D11().m_textures[a.Value()].srv;
    ID3D11ShaderResourceView* vb = D11().m_textures[b.Value()].srv;
    ASSERT_NE(va, nullptr);
    EXPECT_TRUE(D11().SwapTextures(a, b));
    EXPECT_EQ(m_device->GetNativeTexture(a), nb);
    EXPECT_EQ(m_device->GetNativeTexture(b), na);
    // A view must keep looking at its own id's resource.
    EXPECT_EQ(D11().m_textures[a.Value()].srv, vb);
    EXPECT_EQ(D11().m_textures[b.Value()].srv, va);
    {
        test::ExpectAssertions expected;
        // A refused swap asserts once and changes nothing: a keeps the texture it got from b.
        EXPECT_FALSE(D11().SwapTextures(a, c));
        EXPECT_EQ(expected.Count(), 1);
    }
    EXPECT_EQ(m_device->GetNativeTexture(a), nb);
    // The placeholders change places at every frame start.
    void* missing = m_device->GetNativeTexture(D11().m_missing);
    m_device->Present();
    EXPECT_EQ(m_device->GetNativeTexture(D11().m_missing2), missing);
    for (TextureId id : {a, b, c}) m_device->ReleaseTexture(id);
}

TEST_F(GpuPresentTest, AMiddlewareTextureTakesAPatchedViewWithoutOwningIt) {
    const TextureId glue = m_device->CreateTexture(nullptr, {"Headset"}, gx::TextureFlags::MiddlewareGlue, 64, 64, 1, 1,
                                                   gx::TextureFormat::RGBA8);
    ASSERT_TRUE(glue.IsValid());
    // Any render-target view the runtime owns; the back buffer's will do.
    ID3D11RenderTargetView* view = Back().rtv;
    ASSERT_NE(view, nullptr);
    // Counted before the view is patched in. If releasing the texture also released the borrowed
    // view, the count at the end would be lower.
    const long views = d3d11shim::LiveObjects(d3d11shim::ObjectType::View);
    internal::Dx11Device_PatchRtv(m_device, glue, view);
    EXPECT_EQ(D11().m_textures[glue.Value()].rtv, view);
    {
        // Only middleware textures take one.
        test::ExpectAssertions expected;
        // The back buffer's texture lacks the MiddlewareGlue flag, so the null is refused with one
        // assertion and its view stays.
        internal::Dx11Device_PatchRtv(m_device, m_backBuffer, nullptr);
        EXPECT_EQ(expected.Count(), 1);
        EXPECT_EQ(Back().rtv, view);
    }
    m_device->ReleaseTexture(glue);
    NextFrame(m_device);
    EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::View), views) << "the runtime's view is not released";
    EXPECT_EQ(Back().rtv, view);
}

}  // namespace
}  // namespace tavik
