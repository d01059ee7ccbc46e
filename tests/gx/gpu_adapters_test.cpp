// Which adapter the device is made on, over machines of several shapes.
#include <gtest/gtest.h>

#include "d3d11/d3d11.h"
#include "tavik/gx/gpu_adapters.h"

namespace tavik {
namespace {

using d3d11shim::Adapter;
using d3d11shim::Machine;

Adapter MakeAdapter(const char* name, UINT vendor, UINT luid, bool display) {
    Adapter a{name, vendor, 1, {luid, 0}, 1ull << 30, D3D_FEATURE_LEVEL_11_0, {}};
    if (display) a.displays.push_back({"\\\\.\\DISPLAY" + std::to_string(luid), "", {0, 0, 1920, 1080}, true});
    return a;
}

const Adapter kIntel = MakeAdapter("Intel(R) UHD Graphics", 0x8086, 11, false);
const Adapter kAmd = MakeAdapter("AMD Radeon", 0x1002, 12, false);
const Adapter kNvidia = MakeAdapter("NVIDIA GeForce", 0x10DE, 13, false);
const Adapter kOther = MakeAdapter("Other GPU", 0x1234, 14, false);
const Adapter kOtherOnMonitor = MakeAdapter("Other GPU", 0x1234, 15, true);
const Adapter kBasicOnMonitor = MakeAdapter("Microsoft Basic Render Driver", 0x1414, 16, true);
const Adapter kNamedNvidia = MakeAdapter("NVIDIA Quadro", 0x9999, 17, false);

struct MachineRig {
    ~MachineRig() { d3d11shim::SetMachine(d3d11shim::DefaultMachine()); }
};

TEST(GpuAdapters, SelectionOverMachines) {
    MachineRig rig;
    const struct {
        const char* what;
        std::vector<Adapter> adapters;
        s32 index;
        u64 luid;
        s32 expected;
    } cases[] = {
        {"Intel and AMD picks AMD", {kIntel, kAmd}, -1, 0, 1},
        {"all three pick NVIDIA", {kIntel, kNvidia, kAmd}, -1, 0, 1},
        {"a vendor named only in the description", {kOther, kNamedNvidia}, -1, 0, 1},
        {"the monitor's adapter", {kOther, kOtherOnMonitor}, -1, 0, 1},
        {"a Microsoft adapter is never the monitor's", {kOther, kBasicOnMonitor}, -1, 0, 0},
        {"by index", {kIntel, kNvidia, kAmd}, 2, 0, 2},
        {"an index past the end falls back", {kIntel, kAmd}, 5, 0, 1},
        {"by LUID before the index", {kIntel, kNvidia, kAmd}, 2, 11, 0},
        {"an absent LUID falls back", {kIntel, kNvidia}, -1, 99, 1},
        {"no adapter at all", {}, -1, 0, -1},
    };
    for (const auto& c : cases) {
        Machine m;
        m.adapters = c.adapters;
        d3d11shim::SetMachine(m);
        gx::GpuDeviceConfig config;
        config.adapterIndex = c.index;
        config.adapterId = c.luid;
        EXPECT_EQ(gx::SelectAdapterIndex(config), c.expected) << c.what;
    }
}

TEST(GpuAdapters, AFactoryThatCannotBeMadeSelectsNothing) {
    MachineRig rig;
    d3d11shim::FailNext("CreateDXGIFactory1", E_FAIL);
    EXPECT_EQ(gx::SelectAdapterIndex(gx::GpuDeviceConfig()), -1);
    d3d11shim::ClearJournal();
}

}  // namespace
}  // namespace tavik
