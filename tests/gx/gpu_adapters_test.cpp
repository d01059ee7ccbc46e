// Adapters and displays as the device lists them, which adapter it is made
// on, and where HDR output goes, over machines of several shapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d11/d3d11.h"
#include "gx/dxgi_common.h"
#include "gx/gx_fixture.h"
#include "support/harness.h"

namespace tavik {
namespace {

using d3d11shim::Adapter;
using d3d11shim::Machine;
using gx::DisplayFlags;
using gx::DisplayInfo;

// An adapter with the given LUID in the low part. With display set it also gets one 1920 by 1080
// display at the desktop's origin, named after the LUID so that displays of different adapters do
// not share a name.
Adapter MakeAdapter(const char* name, UINT vendor, UINT luid, bool display) {
    Adapter a{name, vendor, 1, {luid, 0}, 1ull << 30, D3D_FEATURE_LEVEL_11_0, {}};
    if (display) a.displays.push_back({"\\\\.\\DISPLAY" + std::to_string(luid), "", {0, 0, 1920, 1080}, true});
    return a;
}

// Each adapter has a LUID of its own, from 11 to 17, so a choice by LUID can match only one of
// them. Those without a display cannot win as the monitor's adapter and leave the choice to the
// vendor.
const Adapter kIntelAdapter = MakeAdapter("Intel(R) UHD Graphics", 0x8086, 11, false);
const Adapter kAmdAdapter = MakeAdapter("AMD Radeon", 0x1002, 12, false);
const Adapter kNvidiaAdapter = MakeAdapter("NVIDIA GeForce", 0x10DE, 13, false);
const Adapter kOther = MakeAdapter("Other GPU", 0x1234, 14, false);
const Adapter kOtherOnMonitor = MakeAdapter("Other GPU", 0x1234, 15, true);
const Adapter kBasicOnMonitor = MakeAdapter("Microsoft Basic Render Driver", 0x1414, 16, true);
// The vendor number is not NVIDIA's own, so only the text of the name can get this adapter picked.
const Adapter kNamedNvidia = MakeAdapter("NVIDIA Quadro", 0x9999, 17, false);

// Gives a test an empty journal and puts the default machine back at the end. Being a destructor,
// that also happens when an ASSERT leaves the test early, so the next test does not inherit the
// changed machine.
struct AdapterRig {
    AdapterRig() { d3d11shim::ClearJournal(); }
    ~AdapterRig() {
        d3d11shim::SetMachine(d3d11shim::DefaultMachine());
        d3d11shim::ClearJournal();
    }
};

// The index starts at -2, which no case expects, so a SelectAdapter that leaves it unwritten
// cannot pass for one that answered -1. The adapter comes back with a reference that is released
// here; null means none was chosen.
s32 Selected(const gx::GpuDeviceConfig& config) {
    s32 index = -2;
    if (IDXGIAdapter1* adapter = gx::SelectAdapter(nullptr, config, &index)) adapter->Release();
    return index;
}

// An index of -1 and a null LUID mean no request. The cases show the precedence: a LUID that is
// present wins over the index, a valid index wins over the vendor, and a request that cannot be
// met falls back to the automatic choice. Index 5 among two adapters, for instance, ends at AMD in
// place 1.
TEST(GpuAdapters, SelectionOverMachines) {
    AdapterRig rig;
    // The configuration takes the LUID by pointer, so these have to outlive the loop.
    const u64 luid11 = 11, luid99 = 99;
    const struct {
        const char* what;
        std::vector<Adapter> adapters;
        s32 index;
        const u64* luid;
        s32 expected;
    } cases[] = {
        {"Intel and AMD picks AMD", {kIntelAdapter, kAmdAdapter}, -1, nullptr, 1},
        {"all three pick NVIDIA", {kIntelAdapter, kNvidiaAdapter, kAmdAdapter}, -1, nullptr, 1},
        {"a vendor named only in the description", {kOther, kNamedNvidia}, -1, nullptr, 1},
        {"the monitor's adapter", {kOther, kOtherOnMonitor}, -1, nullptr, 1},
        {"a Microsoft adapter is never the monitor's", {kOther, kBasicOnMonitor}, -1, nullptr, 0},
        {"by index", {kIntelAdapter, kNvidiaAdapter, kAmdAdapter}, 2, nullptr, 2},
        {"an index past the end falls back", {kIntelAdapter, kAmdAdapter}, 5, nullptr, 1},
        {"by LUID before the index", {kIntelAdapter, kNvidiaAdapter, kAmdAdapter}, 2, &luid11, 0},
        {"an absent LUID falls back", {kIntelAdapter, kNvidiaAdapter}, -1, &luid99, 1},
        {"no adapter at all", {}, -1, nullptr, -1},
    };
    for (const auto& c : cases) {
        Machine m;
        m.adapters = c.adapters;
        d3d11shim::SetMachine(m);
        gx::GpuDeviceConfig config;
        config.adapterIndex = c.index;
        config.adapterLuid = c.luid;
        EXPECT_EQ(Selected(config), c.expected) << c.what;
    }
}

TEST(GpuAdapters, AFactoryThatCannotBeMadeSelectsNothing) {
    AdapterRig rig;
    // The failure is armed for the next call of that name, so it must be set just before the
    // selection.
    d3d11shim::FailNext("CreateDXGIFactory1", E_FAIL);
    EXPECT_EQ(Selected(gx::GpuDeviceConfig()), -1);
}

// Lists adapters and displays through the fixture's device and window. Tests that need another
// machine set it before calling List, and m_rig undoes that afterwards.
class GpuAdapterList : public test::GxFixture {
protected:
    HRESULT List() { return gx::GetAdapterList(GetScope(), *m_gpu, *m_window, &m_adapters, &m_displays); }

    AdapterRig m_rig;
    ArrayView<gx::AdapterInfo> m_adapters;
    ArrayView<DisplayInfo> m_displays;
};

TEST_F(GpuAdapterList, DefaultMachine) {
    ASSERT_EQ(List(), S_OK);
    ASSERT_EQ(m_adapters.Size(), 1u);
    ASSERT_EQ(m_displays.Size(), 1u);
    const gx::AdapterInfo& a = m_adapters[0];
    EXPECT_STREQ(a.name, "Stand-in GPU");
    EXPECT_EQ(a.videoMemory, 2048ull << 20);
    EXPECT_EQ(a.luid, 1u);
    ASSERT_EQ(a.displays.Size(), 1u);
    // An adapter holds places in the common display list, not displays of its own; zero is the
    // first entry there.
    EXPECT_EQ(a.displays[0], 0u);
    const DisplayInfo& d = m_displays[0];
    EXPECT_STREQ(d.deviceName, "\\\\.\\DISPLAY1");
    EXPECT_STREQ(d.friendlyName, "Stand-in display");
    EXPECT_EQ(d.right - d.left, 1920);
    EXPECT_EQ(d.bottom - d.top, 1080);
    EXPECT_EQ(d.flags, DisplayFlags::Sdr | DisplayFlags::AttachedToDesktop | DisplayFlags::ContainsWindow |
                           DisplayFlags::Primary);
    // A switch without a function tests as false, and calling it gives false too, so a caller need
    // not check it first.
    EXPECT_FALSE(d.hdr.setHdrMode);
    EXPECT_FALSE(d.hdr.setHdrMode(DisplayFlags::Hdr10_scRGB));  // no vendor switch: nothing happens
}

TEST_F(GpuAdapterList, DisplaysBelongToTheirAdapters) {
    Machine m;
    // The two characters take different paths through UTF-16: the first is one unit, the second
    // needs a surrogate pair. Both have to come back as the same UTF-8 bytes.
    Adapter intel = MakeAdapter("Intel(R) \u00e9 \U0001F697 Graphics", 0x8086, 21, true);
    intel.displays[0].monitor = "Built-in";
    Adapter amd = MakeAdapter("AMD Radeon", 0x1002, 22, true);
    amd.displays.push_back({"\\\\.\\DISPLAY9", "", {1920, 0, 3840, 1080}, false, false});
    amd.systemMemory = 5;
    m.adapters = {intel, amd};
    // Counted over the displays of all adapters: Intel's is 0 and AMD's are 1 and 2, so the window
    // is on AMD's second one.
    m.windowDisplay = 2;
    d3d11shim::SetMachine(m);
    ASSERT_EQ(List(), S_OK);
    ASSERT_EQ(m_adapters.Size(), 2u);
    ASSERT_EQ(m_displays.Size(), 3u);
    EXPECT_STREQ(m_adapters[0].name, "Intel(R) \u00e9 \U0001F697 Graphics");  // UTF-8 again
    EXPECT_TRUE(m_adapters[0].integrated);
    EXPECT_FALSE(m_adapters[1].integrated);
    EXPECT_EQ(m_adapters[1].systemMemory, 5u);
    // Numbering goes on from one adapter to the next, which is why AMD's first display is 1 and
    // not 0.
    EXPECT_EQ(std::vector<u32>(m_adapters[1].displays.begin(), m_adapters[1].displays.end()), (std::vector<u32>{1, 2}));
    EXPECT_STREQ(m_displays[0].friendlyName, "Built-in");
    EXPECT_STREQ(m_displays[1].friendlyName, "");
    EXPECT_EQ(m_displays[0].flags & DisplayFlags::ContainsWindow, 0u);
    EXPECT_EQ(m_displays[2].flags, DisplayFlags::Sdr | DisplayFlags::ContainsWindow);  // detached, not primary
}

TEST_F(GpuAdapterList, ADisplayPluggedInWhileListingIsNotWrittenPastTheList) {
    // After the count, before the outputs are read again.
    d3d11shim::BeforeNext("GetDesc1", [] {
        Machine m = d3d11shim::GetMachine();
        m.adapters[0].displays.push_back({"\\\\.\\DISPLAY2", "New", {1920, 0, 3840, 1080}, false});
        d3d11shim::SetMachine(m);
    });
    test::ExpectAssertions asserts;
    ASSERT_EQ(List(), S_OK);
    EXPECT_TRUE(asserts.Saw("outputIdx < outputCount"));
    EXPECT_EQ(m_displays.Size(), 1u);
    EXPECT_EQ(m_adapters[0].displays.Size(), 1u);
}

// The caller gets the factory's own error code, not a general one, and both views are empty and
// can be looped over as they are.
TEST_F(GpuAdapterList, NoFactoryGivesItsFailureAndEmptyLists) {
    d3d11shim::FailNext("CreateDXGIFactory1", DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(List(), DXGI_ERROR_UNSUPPORTED);
    EXPECT_TRUE(m_adapters.Empty());
    EXPECT_TRUE(m_displays.Empty());
}

// Answers true, unlike an empty switch, and gives a display the function that GetHdrCapability
// asserts on.
bool Switch(const gx::HdrSwitch&, u32) { return true; }

// A display with SDR, the given flags and a working switch, so that the cases below raise no
// assertion for a missing one.
DisplayInfo Hdr(u32 flags) {
    DisplayInfo d{};
    d.flags = DisplayFlags::Sdr | flags;
    d.hdr.setHdrMode.set = Switch;
    return d;
}

// The request decides how far the search goes: 0 looks at nothing, 1 takes only the window's
// display, and 2 goes on to the adapter's other displays and then to those of other adapters.
// Request 3 gives the scRGB mode and the float format even with no display found, so a null result
// alone does not mean SDR.
TEST(GpuHdr, DisplayModeAndFormatPerRequest) {
    using F = DisplayFlags;
    constexpr u32 kWindow = F::ContainsWindow;
    const struct {
        const char* what;
        u32 hdr;
        std::vector<DisplayInfo> displays;
        std::vector<u32> adapterDisplays;
        int expected;  // index of the display, -1 none
        u32 mode;
        gx::TextureFormat format;
    } cases[] = {
        {"off", 0, {Hdr(kWindow | F::Hdr10_scRGB)}, {0}, -1, F::Sdr, gx::TextureFormat::RGBA8},
        {"the window's display",
         1,
         {Hdr(F::Hdr10_scRGB), Hdr(kWindow | F::Hdr10_scRGB)},
         {0, 1},
         1,
         F::Hdr10_scRGB,
         gx::TextureFormat::RGBA16F},
        {"1: only the window's display",
         1,
         {Hdr(kWindow), Hdr(F::Hdr10_scRGB)},
         {0, 1},
         -1,
         F::Sdr,
         gx::TextureFormat::RGBA8},
        {"2: another capable display",
         2,
         {Hdr(kWindow), Hdr(F::Hdr10_scRGB)},
         {0, 1},
         1,
         F::Hdr10_scRGB,
         gx::TextureFormat::RGBA16F},
        {"2: the adapter's best, first on ties",
         2,
         {Hdr(F::SdrHdr), Hdr(F::Edr), Hdr(F::Edr)},
         {0, 1, 2},
         1,
         F::Edr,
         gx::TextureFormat::RGBA16F},
        {"2: another adapter's display",
         2,
         {Hdr(0), Hdr(F::Hdr10_scRGB)},
         {0},
         1,
         F::Hdr10_scRGB,
         gx::TextureFormat::RGBA16F},
        {"2: a PQ-only display has no mode here",
         2,
         {Hdr(kWindow), Hdr(F::Hdr10_PQ)},
         {0},
         -1,
         F::Sdr,
         gx::TextureFormat::RGBA8},
        {"FreeSync 2 before scRGB",
         1,
         {Hdr(kWindow | F::Hdr10_scRGB | F::Freesync2_scRGB)},
         {0},
         0,
         F::Freesync2_scRGB,
         gx::TextureFormat::RGBA16F},
        {"3 without an HDR display", 3, {Hdr(kWindow)}, {0}, -1, F::Hdr10_scRGB, gx::TextureFormat::RGBA16F},
        {"an index past the list is skipped", 1, {Hdr(kWindow)}, {7}, -1, F::Sdr, gx::TextureFormat::RGBA8},
    };
    for (const auto& c : cases) {
        // Copied because the table is const and the views need writable data; the result is also
        // compared by address with this copy.
        std::vector<DisplayInfo> displays = c.displays;
        std::vector<u32> indices = c.adapterDisplays;
        gx::AdapterInfo adapter{};
        adapter.displays = ArrayView<u32>(indices.data(), u32(indices.size()));
        u32 mode = 0;
        // Starts as Invalid, which no case expects, so a format that was never written is noticed.
        gx::TextureFormat format = gx::TextureFormat::Invalid;
        test::ExpectAssertions asserts;  // only the index past the list reports
        DisplayInfo* got = gx::GetHdrCapability(c.hdr, ArrayView<DisplayInfo>(displays.data(), u32(displays.size())),
                                                adapter, &mode, &format);
        // The result points into the list that was passed in, so it is good only as long as that
        // list.
        EXPECT_EQ(got, c.expected < 0 ? nullptr : &displays[u32(c.expected)]) << c.what;
        EXPECT_EQ(mode, c.mode) << c.what;
        EXPECT_EQ(format, c.format) << c.what;
        // Only the case with index 7 in a list of one display expects a report. Each case needs at
        // least one index, as the first is read here.
        EXPECT_EQ(asserts.Count(), indices[0] >= displays.size() ? 1 : 0) << c.what;
    }
}

// The missing switch is reported by an assertion, yet the display is still returned.
TEST(GpuHdr, ADisplayWithoutASwitchIsReported) {
    DisplayInfo d = Hdr(DisplayFlags::ContainsWindow | DisplayFlags::Hdr10_scRGB);
    d.hdr.setHdrMode = {};
    u32 indices[] = {0};
    gx::AdapterInfo adapter{};
    adapter.displays = ArrayView<u32>(indices, 1);
    u32 mode = 0;
    gx::TextureFormat format{};
    test::ExpectAssertions asserts;
    EXPECT_EQ(gx::GetHdrCapability(1, ArrayView<DisplayInfo>(&d, 1), adapter, &mode, &format), &d);
    EXPECT_TRUE(asserts.Saw("hdrDisplay->hdr.setHdrMode"));
    EXPECT_FALSE(d.hdr.setHdrMode(mode));  // and calling it is harmless
}

TEST(GpuHdr, FlagTexts) {
    EXPECT_STREQ(gx::DisplayFlagText(DisplayFlags::ContainsWindow), "Contains Window");
    EXPECT_STREQ(gx::DisplayFlagText(DisplayFlags::Hdr10_PQ), "HDR10 BT.2020 PQ");
    EXPECT_STREQ(gx::DisplayFlagText(DisplayFlags::Freesync2_scRGB), "Freesync2");
    // A value that is not a known flag gives null and not an empty text, so check the result
    // before printing it.
    EXPECT_EQ(gx::DisplayFlagText(0x8000), nullptr);
}

}  // namespace
}  // namespace tavik
