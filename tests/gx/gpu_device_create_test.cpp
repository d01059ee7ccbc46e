// GpuInterface::CreateDevice over the Direct3D and GPU vendor stand-ins:
// requested levels, vendor then plain creation, latency and buffers, HDR
// display choice and switching, context clamps, the memory estimate.
#include <string>
#include <vector>

#include "core/os/os_window.h"
#include "gpuvendor/gpuvendor.h"
#include "gx/dxgi_common.h"
#include "gx/gpu_device_d11.h"
#include "gx/gpu_vendor_d11.h"
#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/gx/gpu_adapters.h"

namespace tavik {
namespace {

constexpr UINT kNvidia = 0x10DE, kAmd = 0x1002, kIntel = 0x8086;

// Each adapter of one machine needs its own luid, as it tells two otherwise equal GPUs apart. The
// memory is 4096 MiB, or 2^32 bytes, which needs the 64-bit literal.
d3d11shim::Adapter MakeAdapter(const char* name, UINT vendor, UINT luid, std::vector<d3d11shim::Display> displays) {
    d3d11shim::Adapter a{name, vendor, 0x1000 + luid, {luid, 0}, 4096ull << 20, D3D_FEATURE_LEVEL_11_1, {}};
    a.displays = std::move(displays);
    return a;
}

// The rectangle is given by its edges, so the right one is left + width: a display 2560 wide at
// 1920 ends at 4480. Just number 1 is the primary display.
d3d11shim::Display Screen(int n, long left, long width, long height) {
    return {
        "\\\\.\\DISPLAY" + std::to_string(n), "Monitor " + std::to_string(n), {left, 0, left + width, height}, n == 1};
}

// The name must be spelled exactly as in Screen, or the capabilities would belong to no display.
gpuvendor::DisplayCaps Caps(int n) {
    gpuvendor::DisplayCaps c;
    c.deviceName = "\\\\.\\DISPLAY" + std::to_string(n);
    return c;
}

// Adds cleanup of the global machine, driver and texture size limit to the base fixture.
class GpuDeviceCreateTest : public test::GxFixture {
protected:
    void SetUp() override {
        // Creating a device sets this process-wide limit, so it is reset to keep one test's
        // machine from affecting the next.
        gx::SetMaxTextureSize(0);
        GxFixture::SetUp();
    }
    void TearDown() override {
        // The base class goes first because it ends the device; the vendor devices are counted
        // after that, while the driver is still installed.
        GxFixture::TearDown();
        EXPECT_EQ(gpuvendor::LiveVendorDevices(), 0);
        gpuvendor::RemoveDriver();
        d3d11shim::SetMachine(d3d11shim::DefaultMachine());
        gx::SetMaxTextureSize(0);
    }
    // A GPU entry with vendor extensions over this machine and driver.
    void Install(const d3d11shim::Machine& machine, const gpuvendor::Driver& driver) {
        // Machine and driver come before the new GpuInterface, which replaces the fixture's m_gpu
        // and has vendor extensions switched on.
        d3d11shim::SetMachine(machine);
        gpuvendor::SetDriver(driver);
        m_gpu = gx::GpuInterface::New(GetScope(), *m_window, true);
    }
};

// The list runs from the highest level allowed down to 9_1, and Direct3D takes the first one it
// can provide.
TEST_F(GpuDeviceCreateTest, MaxFeatureLevelChoosesTheRequestedLevels) {
    using L = D3D_FEATURE_LEVEL;
    struct Case {
        u32 maxLevel;
        std::vector<L> requested;
    };
    // Order and repeats both count in the comparison, so 11_0 has to appear twice for 0x52 and
    // once for 0x50.
    const Case cases[] = {
        {0x52,
         {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
          D3D_FEATURE_LEVEL_9_3, D3D_FEATURE_LEVEL_9_2, D3D_FEATURE_LEVEL_9_1}},
        {0x50,
         {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,
          D3D_FEATURE_LEVEL_9_2, D3D_FEATURE_LEVEL_9_1}},
        {0x41,
         {D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3, D3D_FEATURE_LEVEL_9_2,
          D3D_FEATURE_LEVEL_9_1}},
        {0x31, {D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3, D3D_FEATURE_LEVEL_9_2, D3D_FEATURE_LEVEL_9_1}},
        {0x20, {D3D_FEATURE_LEVEL_9_1}},
    };
    for (const Case& c : cases) {
        gx::GpuDeviceConfig config;
        config.maxFeatureLevel = c.maxLevel;
        // The 0x20 row must raise one assertion and the others none; 0x31 is below 0x40 as well
        // but still requests 10_0.
        test::ExpectAssertions expect;
        ASSERT_NE(MakeDevice(config), nullptr) << std::hex << c.maxLevel;
        // No asset layer is made for levels below 10_0.
        EXPECT_EQ(expect.Count(), c.maxLevel < 0x40 && c.requested.size() == 1 ? 1 : 0) << std::hex << c.maxLevel;
        EXPECT_EQ(d3d11shim::LastRequestedLevels(), c.requested) << std::hex << c.maxLevel;
    }
}

// Uses the default machine and no vendor driver, so no line about extensions may appear in the
// log.
TEST_F(GpuDeviceCreateTest, ThePlainDeviceDescribesItsAdapter) {
    test::LogCapture log;
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(log.Has("INFO : GpuDevice : Display[0] = \\\\.\\DISPLAY1, 1920x1080 (Primary)"));
    EXPECT_TRUE(
        log.Has("INFO : GpuDevice : Adapter[0]* = Stand-in GPU, 0.000000GFLOPS, Dedicated 2048MiB, System "
                "0MiB, Shared 0MiB"));
    EXPECT_FALSE(log.Has("extensions initialized"));
    const gx::GpuCapabilities caps = device->GetCapabilities();
    EXPECT_EQ(caps.featureLevel, 0x50u);
    EXPECT_EQ(caps.vendorId, 0x1414u);
    EXPECT_EQ(caps.flags, u32(gx::GpuCapabilityFlags::multicoreResources | gx::GpuCapabilityFlags::multicoreCommands |
                              gx::GpuCapabilityFlags::logicBlendModes));
    EXPECT_EQ(caps.displayMode, u32(gx::DisplayFlags::Sdr));
    EXPECT_EQ(caps.displayFormat, 0u);
    EXPECT_EQ(caps.deferredContexts, 7u);
    gx::GpuDeviceD11& d = D11(device);
    // The three values are in MiB, and the first equals the dedicated memory in the log line
    // above.
    EXPECT_EQ(d.m_videoMemory[0], 2048u);
    EXPECT_EQ(d.m_videoMemory[1], 1792u);  // the adapter's budget
    EXPECT_EQ(d.m_videoMemory[2], 1024u);
    EXPECT_EQ(d.m_swapDesc.BufferCount, 2u);
    EXPECT_EQ(d.m_swapDesc.SwapEffect, DXGI_SWAP_EFFECT_DISCARD);
    EXPECT_EQ(d.m_swapDesc.Flags, u32(DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH));
    EXPECT_EQ(gx::GetMaxTextureSize(), 2048u);  // under 4000 MiB
}

// Without DXGI 1.4 the adapter cannot be asked for its memory budget, so it is taken from the
// total size: 85% of 1000 MiB is 850.
TEST_F(GpuDeviceCreateTest, WithoutTheNewerAdapterInterfaceTheBudgetIsAShare) {
    d3d11shim::Machine m = d3d11shim::DefaultMachine();
    m.adapters[0].features.dxgi14 = false;
    m.adapters[0].videoMemory = 1000ull << 20;
    // The fixture's GpuInterface exists already, yet the change still counts because the adapter
    // is looked at when the device is made.
    d3d11shim::SetMachine(m);
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(D11(device).m_videoMemory[1], 850u);
    EXPECT_EQ(D11(device).m_videoMemory[2], 550u);
    // Less memory gives a smaller limit: 1024 here, against 2048 for the default machine's 2048
    // MiB.
    EXPECT_EQ(gx::GetMaxTextureSize(), 1024u);
}

TEST_F(GpuDeviceCreateTest, VendorDevicesComeFirst) {
    // extraFlags holds the capability bits that the vendor path must add, and vendorDevices how
    // many vendor-owned device objects stay open.
    struct Case {
        const char* what;
        UINT vendor;
        bool nvidia, amd;
        const char* line;
        u32 extraFlags;
        int vendorDevices;  // alive while the device lives
    };
    // Also the mask for the AMD row, which proves that none of these bits is set there.
    constexpr u32 kNvidiaBits = gx::GpuCapabilityFlags::depthBoundsTest | gx::GpuCapabilityFlags::multiDrawIndirect |
                                gx::GpuCapabilityFlags::uavOverlap;
    const Case cases[] = {
        {"nvidia", kNvidia, true, false, "Nvidia NVAPI extensions initialized", kNvidiaBits, 0},
        {"amd", kAmd, false, true, "AMD AGS extensions initialized", 0, 1},
    };
    for (const Case& c : cases) {
        // The fixture is already set up when the body starts, so it is ended first and then built
        // anew for this row.
        EndScope();
        SetUp();
        d3d11shim::Machine m;
        m.adapters.push_back(MakeAdapter("Vendor GPU", c.vendor, 1, {Screen(1, 0, 1920, 1080)}));
        gpuvendor::Driver driver;
        driver.nvidia = c.nvidia;
        driver.amd = c.amd;
        Install(m, driver);
        test::LogCapture log;
        gx::GpuDevice* device = MakeDevice();
        ASSERT_NE(device, nullptr) << c.what;
        EXPECT_TRUE(log.Has(c.line)) << c.what;
        EXPECT_EQ(device->GetCapabilities().featureLevel, 0x52u) << c.what;  // the driver's 11_1
        // Masked, because the ordinary capability bits are not the matter here.
        EXPECT_EQ(device->GetCapabilities().flags & kNvidiaBits, c.extraFlags) << c.what;
        EXPECT_EQ(gpuvendor::LiveVendorDevices(), c.vendorDevices) << c.what;
        std::vector<std::string> layers;
        // Copied into strings so that the comparison goes by text and not by pointer.
        for (const char* l : device->GetAssetLayers()) layers.push_back(l);
        EXPECT_EQ(layers, (std::vector<std::string>{"d11", "d10_1", "d10"}));
        EndScope();
        EXPECT_EQ(gpuvendor::LiveVendorDevices(), 0) << c.what;
    }
}

// The driver makes a device at level 10_0, but the configuration asks for 0x41, so the finished
// device has to be taken down again.
TEST_F(GpuDeviceCreateTest, AVendorDeviceBelowTheMinimumLeavesNothingAlive) {
    d3d11shim::Machine m;
    m.adapters.push_back(MakeAdapter("Old AMD GPU", kAmd, 1, {Screen(1, 0, 1920, 1080)}));
    gpuvendor::Driver driver;
    driver.amd = true;
    driver.deviceLevel = D3D_FEATURE_LEVEL_10_0;
    Install(m, driver);
    gx::GpuDeviceConfig config;
    config.minFeatureLevel = 0x41;
    test::LogCapture log;
    EXPECT_EQ(MakeDevice(config), nullptr);
    EXPECT_TRUE(log.Has("ERROR : GpuInterface : The GPU does not meet the minimum requirements"));
    EXPECT_EQ(gpuvendor::LiveVendorDevices(), 0);
    // Compared with the fixture's own starting count; a rejected device must not leave a native
    // object behind either.
    EXPECT_EQ(d3d11shim::LiveObjects(), m_liveBefore);
}

// With one GPU frameLatency is used as it stands. Two GPUs without alternate frames raise 1 to 2,
// and alternate frames use multiGpuFrameLatency.
TEST_F(GpuDeviceCreateTest, LatencyFollowsTheMultiGpuMode) {
    struct Case {
        const char* what;
        int nvidiaAdapters;
        unsigned sliGroups;
        u32 frameLatency, multiGpuFrameLatency;
        u32 latency, buffers;
        bool extraBuffers;
    };
    // The swap chain has one buffer more than the latency in each row: 3 gives 4, 2 gives 3 and 0
    // gives 1.
    const Case cases[] = {
        {"single GPU", 0, 0, 3, 3, 3, 4, false},
        {"single GPU, no latency", 0, 0, 0, 3, 0, 1, false},
        {"two GPUs without alternate frames", 2, 0, 1, 3, 2, 3, true},
        {"alternate frames", 1, 2, 1, 3, 3, 4, true},
    };
    for (const Case& c : cases) {
        EndScope();
        SetUp();
        // Rows without NVIDIA adapters keep the default machine and the fixture's own
        // GpuInterface.
        if (c.nvidiaAdapters) {
            d3d11shim::Machine m;
            // Each adapter gets its own luid and one display, placed side by side at x = 0, 1920
            // and so on.
            for (int i = 0; i < c.nvidiaAdapters; ++i)
                m.adapters.push_back(
                    MakeAdapter("NVIDIA GPU", kNvidia, UINT(i + 1), {Screen(i + 1, i * 1920, 1920, 1080)}));
            gpuvendor::Driver driver;
            driver.nvidia = true;
            driver.sliGroups = c.sliGroups;
            Install(m, driver);
        }
        gx::GpuDeviceConfig config;
        config.frameLatency = c.frameLatency;
        config.multiGpuFrameLatency = c.multiGpuFrameLatency;
        test::LogCapture log;
        gx::GpuDevice* device = MakeDevice(config);
        ASSERT_NE(device, nullptr) << c.what;
        EXPECT_EQ(D11(device).m_latency, c.latency) << c.what;
        EXPECT_EQ(D11(device).m_swapDesc.BufferCount, c.buffers) << c.what;
        // Compares both ways, so the single-GPU rows also prove that the line is absent.
        EXPECT_EQ(log.Has("INFO : GpuDevice : Creating extra swap-chain buffers for multi-GPU latency"), c.extraBuffers)
            << c.what;
    }
}

// Creation goes on with the counts lowered to 7, 1 and 1. The copy contexts are reported by the
// warning alone, not by an assertion.
TEST_F(GpuDeviceCreateTest, ContextCountsAreClampedWithAWarning) {
    gx::GpuDeviceConfig config;
    config.numDeferredContexts = 9;
    config.numComputeContexts = 2;
    config.numCopyContexts = 3;
    test::ExpectAssertions expect;
    test::LogCapture log;
    gx::GpuDevice* device = MakeDevice(config);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(log.Has("WARN : GpuInterface : Requesting 9 deferred contexts, but there is a hard-coded limit of 7."));
    EXPECT_TRUE(log.Has("WARN : GpuInterface : Requesting 2 compute contexts, but there is a hard-coded limit of 1."));
    EXPECT_TRUE(log.Has("WARN : GpuInterface : Requesting 3 DMA contexts, but there is a hard-coded limit of 1."));
    const gx::GpuCapabilities caps = device->GetCapabilities();
    EXPECT_EQ(caps.deferredContexts, 7u);
    EXPECT_EQ(caps.computeContexts, 1u);
    EXPECT_EQ(caps.dmaContexts, 1u);
    EXPECT_EQ(expect.Count(), 2);  // Validate's reports of the first two
}

// Checks the message ids and severities on which the debug layer breaks, then that a refused call
// leaves its message in the queue.
TEST_F(GpuDeviceCreateTest, TheDebugLayerBreaksOnTheChosenMessages) {
    gx::GpuDeviceConfig config;
    config.debug = true;
    gx::GpuDevice* device = MakeDevice(config);
    ASSERT_NE(device, nullptr);
    ID3D11InfoQueue* queue = D11(device).m_infoQueue;
    ASSERT_NE(queue, nullptr);
    for (D3D11_MESSAGE_ID id : {1u, 10u, 350u, 351u, 353u}) EXPECT_TRUE(queue->GetBreakOnID(id)) << id;
    for (D3D11_MESSAGE_ID id : {11u, 354u, 361u, 0x2000F1u, 0x2000AAu}) EXPECT_FALSE(queue->GetBreakOnID(id)) << id;
    EXPECT_TRUE(queue->GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_CORRUPTION));
    EXPECT_TRUE(queue->GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_ERROR));
    EXPECT_FALSE(queue->GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_WARNING));
    // Keeps the expected failure out of the test output.
    test::LogCapture log;
    test::ExpectAssertions refused;
    // 20000 is past the 16384 texels that Direct3D 11 allows for a side of a 2D texture, so the
    // native call refuses.
    EXPECT_FALSE(device->CreateTexture(nullptr, {"too wide"}, 2, 20000, 4, 1, 1, gx::TextureFormat::RGBA8).IsValid());
    EXPECT_EQ(d3d11shim::InfoQueueMessages(queue), std::vector<std::string>{"CreateTexture2D: E_INVALIDARG"});
}

TEST_F(GpuDeviceCreateTest, TheMemoryEstimateReturnsAfterTexturesAreReleased) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    // The starting value already includes textures the device made for itself.
    const s64 before = device->GetMemoryUsage();
    EXPECT_GT(before, 0);  // the back buffer and the placeholders
    // Nine mips are the full chain for 256: the sides halve from 256 down to 1.
    const TextureId a = device->CreateTexture(nullptr, {"a"}, gx::TextureFlags::GpuRead | gx::TextureFlags::MipMapped,
                                              256, 256, 1, 9, gx::TextureFormat::RGBA8);
    const TextureId b = device->CreateTexture(nullptr, {"b"}, 2, 100, 60, 1, 1, gx::TextureFormat::DXT1);
    ASSERT_TRUE(a.IsValid() && b.IsValid());
    // The device must charge what EstimateTextureMemory gives for the same size, mips and bits;
    // DXT1 has 4 bits per pixel.
    EXPECT_EQ(device->GetMemoryUsage(), before + gx::EstimateTextureMemory(256, 256, 1, 9, 32, false) +
                                            gx::EstimateTextureMemory(100, 60, 1, 1, 4, false));
    device->ReleaseTexture(a);
    device->ReleaseTexture(b);
    // Still charged after the release, unlike buffers, because the GPU may be using the textures
    // until the frame has passed.
    EXPECT_EQ(device->GetMemoryUsage(), before + gx::EstimateTextureMemory(256, 256, 1, 9, 32, false) +
                                            gx::EstimateTextureMemory(100, 60, 1, 1, 4, false));
    NextFrame(device);  // the release becomes effective one frame later
    EXPECT_EQ(device->GetMemoryUsage(), before);
}

// The window on DISPLAY1 (no HDR); DISPLAY2, 2560x1440 to its right, can
// take HDR through the vendor.
struct HdrCase {
    // Names the row in failure messages.
    const char* what;
    bool nvidia, amd;
    // Capabilities of DISPLAY2; DISPLAY1 has none for HDR in any row.
    gpuvendor::DisplayCaps second;
    // In these rows 0 turns HDR off, 1 considers the window's own display, 2 looks for the best
    // display and 3 takes scRGB on the current one.
    u32 hdr;
    int display;  // index of the chosen display, -1 none
    // Both are filled in even when no display is chosen. Format 16 goes with each mode here except
    // 256, which has format 0.
    u32 mode, format;
};

// HDR10 without any vendor-specific mode, the ordinary case for an HDR display.
gpuvendor::DisplayCaps Hdr10() {
    gpuvendor::DisplayCaps c = Caps(2);
    c.hdr10 = true;
    return c;
}
// Lacks HDR10, so the choice has to fall back to the lesser mode.
gpuvendor::DisplayCaps EdrOnly() {
    gpuvendor::DisplayCaps c = Caps(2);
    c.edr = true;
    return c;
}
// Offers two modes at once, to show which one is preferred.
gpuvendor::DisplayCaps Freesync2() {
    gpuvendor::DisplayCaps c = Caps(2);
    c.hdr10 = true;
    c.freesync2 = true;
    return c;
}

// Calls GetHdrCapability directly on the adapter and display lists, so no device is created and no
// window moves.
TEST_F(GpuDeviceCreateTest, HdrDisplayChoiceOverDisplayLayouts) {
    const HdrCase cases[] = {
        {"no vendor", false, false, Hdr10(), 2, -1, 256, 0},
        {"no vendor, scRGB anyway", false, false, Hdr10(), 3, -1, 8192, 16},
        {"off", true, false, Hdr10(), 0, -1, 256, 0},
        {"window display only", true, false, Hdr10(), 1, -1, 256, 0},
        {"best display", true, false, Hdr10(), 2, 1, 8192, 16},
        {"scRGB on the current display", true, false, Hdr10(), 3, -1, 8192, 16},
        {"EDR", true, false, EdrOnly(), 2, 1, 1024, 16},
        {"FreeSync 2 wins", false, true, Freesync2(), 2, 1, 16384, 16},
    };
    for (const HdrCase& c : cases) {
        d3d11shim::Machine m;
        // Rows without a vendor driver get an Intel adapter, which neither vendor path handles.
        const UINT vendor = c.amd ? kAmd : c.nvidia ? kNvidia : kIntel;
        m.adapters.push_back(MakeAdapter("GPU", vendor, 1, {Screen(1, 0, 1920, 1080), Screen(2, 1920, 2560, 1440)}));
        gpuvendor::Driver driver;
        driver.nvidia = c.nvidia;
        driver.amd = c.amd;
        // The driver knows both displays by name, while their positions and sizes come from the
        // machine.
        driver.displays = {Caps(1), c.second};
        Install(m, driver);
        ArrayView<gx::AdapterInfo> adapters;
        ArrayView<gx::DisplayInfo> displays;
        ASSERT_EQ(gx::GetAdapterList(GetScope(), *m_gpu, *m_window, &adapters, &displays), S_OK);
        ASSERT_EQ(displays.Size(), 2u);
        EXPECT_TRUE(displays[0].flags & gx::DisplayFlags::ContainsWindow);
        u32 mode = 0;
        // A value that no row expects, so the function must really write the format.
        gx::TextureFormat format = gx::TextureFormat(99);
        const gx::DisplayInfo* chosen = gx::GetHdrCapability(c.hdr, displays, adapters[0], &mode, &format);
        // Compares pointers into the list. Null means that the window stays where it is, which can
        // still come with an HDR mode, as in "scRGB on the current display".
        EXPECT_EQ(chosen, c.display < 0 ? nullptr : &displays[u32(c.display)]) << c.what;
        EXPECT_EQ(mode, c.mode) << c.what;
        EXPECT_EQ(u32(format), c.format) << c.what;
        gpuvendor::RemoveDriver();
    }
}

// What the driver knows must end up in the general lists, and the HDR switch stored with a display
// must reach the driver.
TEST_F(GpuDeviceCreateTest, VendorListsCarryConnectorsCoresAndHdrSwitches) {
    d3d11shim::Machine m;
    m.adapters.push_back(
        MakeAdapter("NVIDIA GPU", kNvidia, 1, {Screen(1, 0, 1920, 1080), Screen(2, 1920, 2560, 1440)}));
    gpuvendor::Driver driver;
    driver.nvidia = true;
    driver.cores = 1536;
    gpuvendor::DisplayCaps vga = Caps(1);
    // This connector has to come out as DisplayFlags::Analog below.
    vga.connector = 1;
    gpuvendor::DisplayCaps tv = Hdr10();
    // This output type has to come out as DisplayFlags::Tv.
    tv.outputType = 3;
    tv.traditionalSdr = false;
    tv.maxLuminance = 1000;
    driver.displays = {vga, tv};
    Install(m, driver);
    ArrayView<gx::AdapterInfo> adapters;
    ArrayView<gx::DisplayInfo> displays;
    ASSERT_EQ(gx::GetAdapterList(GetScope(), *m_gpu, *m_window, &adapters, &displays), S_OK);
    ASSERT_EQ(adapters.Size(), 1u);
    EXPECT_EQ(adapters[0].cores, 1536u);
    EXPECT_EQ(adapters[0].multiGpu, 0u);
    // Compares all flags, so no HDR mode may slip in for a display that has none.
    EXPECT_EQ(displays[0].flags,
              u32(gx::DisplayFlags::Sdr | gx::DisplayFlags::AttachedToDesktop | gx::DisplayFlags::ContainsWindow |
                  gx::DisplayFlags::Primary | gx::DisplayFlags::NvidiaExtensions | gx::DisplayFlags::Analog));
    // A display without HDR has no switch function, so callers test it before the call.
    EXPECT_FALSE(displays[0].hdr.setHdrMode);
    EXPECT_STREQ(displays[0].friendlyName, "Monitor 1");
    EXPECT_EQ(displays[1].flags & (gx::DisplayFlags::Tv | gx::DisplayFlags::kHdrMask),
              u32(gx::DisplayFlags::Tv | gx::DisplayFlags::Hdr10_PQ | gx::DisplayFlags::Hdr10_scRGB));
    EXPECT_EQ(displays[1].maxLuminance, 1000.0);
    // Fatal, because the calls below would otherwise go through an empty function.
    ASSERT_TRUE(displays[1].hdr.setHdrMode);

    test::LogCapture log;
    // FreeSync 2 belongs to AMD, so the request is lowered to Hdr10_scRGB with a warning and still
    // succeeds.
    EXPECT_TRUE(displays[1].hdr.setHdrMode(gx::DisplayFlags::Freesync2_scRGB));
    EXPECT_TRUE(log.Has("WARN : Hdr : Freesync2_scRGB not supported! Treating as Hdr10_scRGB."));
    EXPECT_TRUE(log.Has("Enabled Nvidia HDR mode (Hdr10 scRGB REC709)"));
    EXPECT_FALSE(displays[1].hdr.setHdrMode(0x12345));
    driver.hdrSwitchFails = true;
    // The switch function asks the driver at each call, so the changed driver affects lists made
    // earlier.
    gpuvendor::SetDriver(driver);
    EXPECT_FALSE(displays[1].hdr.setHdrMode(gx::DisplayFlags::Sdr));
    EXPECT_TRUE(log.Has("Attempt to enable Nvidia HDR mode(Sdr REC709) failed with code -1"));
    // Neither the unknown mode nor the failed switch was recorded, which leaves just the first
    // one.
    ASSERT_EQ(gpuvendor::HdrModes().size(), 1u);
    EXPECT_EQ(gpuvendor::HdrModes()[0].mode, int(2));
}

// Two AMD adapters on one machine count as a multi-GPU group, unlike the single adapter in the
// test before.
TEST_F(GpuDeviceCreateTest, AmdSwitchesAndTwoAmdAdaptersFormAGroup) {
    d3d11shim::Machine m;
    m.adapters.push_back(MakeAdapter("AMD GPU", kAmd, 1, {Screen(1, 0, 1920, 1080)}));
    m.adapters.push_back(MakeAdapter("AMD GPU", kAmd, 2, {Screen(2, 1920, 2560, 1440)}));
    gpuvendor::Driver driver;
    driver.amd = true;
    driver.cores = 2560;
    driver.displays = {Caps(1), Freesync2()};
    Install(m, driver);
    ArrayView<gx::AdapterInfo> adapters;
    ArrayView<gx::DisplayInfo> displays;
    ASSERT_EQ(gx::GetAdapterList(GetScope(), *m_gpu, *m_window, &adapters, &displays), S_OK);
    ASSERT_EQ(adapters.Size(), 2u);
    EXPECT_EQ(adapters[0].multiGpu, 1u);
    // 2560 cores in 40 units are 64 per unit.
    EXPECT_EQ(adapters[1].units, 40u);
    EXPECT_EQ(adapters[1].cores, 2560u);
    EXPECT_TRUE(displays[1].flags & gx::DisplayFlags::AmdExtensions);
    EXPECT_TRUE(displays[1].flags & gx::DisplayFlags::Freesync2_scRGB);
    test::LogCapture log;
    // EDR is not offered through the AMD path, so the request becomes Hdr10_scRGB and succeeds.
    EXPECT_TRUE(displays[1].hdr.setHdrMode(gx::DisplayFlags::Edr));
    EXPECT_TRUE(log.Has("WARN : Hdr : Edr: not supported! Treating as Hdr10_scRGB."));
    EXPECT_TRUE(displays[1].hdr.setHdrMode(gx::DisplayFlags::Freesync2_scRGB));
    EXPECT_FALSE(displays[1].hdr.setHdrMode(gx::DisplayFlags::DolbyVision));  // the display cannot
    EXPECT_TRUE(log.Has("INFO : Hdr :  to enable AMD HDR mode(DolbyVision) failed with code 1"));
    const auto modes = gpuvendor::HdrModes();
    // The refused Dolby Vision request is missing, so the list holds just the modes that took
    // effect.
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].mode, int(AGSDisplaySettings::Mode_HDR10_scRGB));
    EXPECT_EQ(modes[1].mode, int(AGSDisplaySettings::Mode_Freesync2_scRGB));
}

// Follows HDR through a whole device life: the second display is chosen, the window moves there,
// the mode is switched on and the end of the scope switches it back.
TEST_F(GpuDeviceCreateTest, AnHdrDeviceMovesTheWindowAndSwitchesTheDisplay) {
    d3d11shim::Machine m;
    m.adapters.push_back(
        MakeAdapter("NVIDIA GPU", kNvidia, 1, {Screen(1, 0, 1920, 1080), Screen(2, 1920, 2560, 1440)}));
    gpuvendor::Driver driver;
    driver.nvidia = true;
    driver.displays = {Caps(1), Hdr10()};
    Install(m, driver);
    gx::GpuDeviceConfig config;
    // Lets creation look beyond the display that holds the window.
    config.hdr = 2;
    gx::GpuDevice* device = MakeDevice(config);
    ASSERT_NE(device, nullptr);
    // Smaller than the display: kept and centred on it.
    const os::HeadlessScreen::WindowState window = os::GetHeadlessScreen().Window();
    // The display starts at x = 1920, and half of the width left over goes on each side. Its top
    // is 0, so y needs no such offset.
    EXPECT_EQ(window.x, 1920 + (2560 - kWidth) / 2);
    EXPECT_EQ(window.y, (1440 - kHeight) / 2);
    EXPECT_TRUE(window.borderless && window.topmost);
    // The back buffer takes the display's size of 2560 x 1440 although the window stays smaller.
    EXPECT_EQ(device->GetBackBufferWidth(), 2560u);
    EXPECT_EQ(device->GetBackBufferHeight(), 1440u);
    // scRGB values go below 0 and above 1, so the swap chain needs a floating-point format.
    EXPECT_EQ(device->GetSwapChainFormat(), u32(DXGI_FORMAT_R16G16B16A16_FLOAT));
    EXPECT_EQ(device->GetCapabilities().displayMode, u32(gx::DisplayFlags::Hdr10_scRGB));
    EXPECT_EQ(device->GetCapabilities().displayFormat, 16u);
    EXPECT_EQ(D11(device).m_swapDesc.Flags, 0u);  // no mode switch with HDR
    EXPECT_TRUE(D11(device).m_fullscreen);
    EXPECT_TRUE(D11(device).m_hdrOutput);
    // Ends the device before the list of modes is read, since the switch back happens as it goes.
    EndScope();
    // Switched on at creation, back to SDR at the end.
    const auto modes = gpuvendor::HdrModes();
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].mode, int(2));
    EXPECT_EQ(modes[1].mode, int(0));
}

}  // namespace
}  // namespace tavik
