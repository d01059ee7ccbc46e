// The GPU vendor stand-ins: absent by default, a simulated driver over the
// machine model when a test installs one.
#include <gtest/gtest.h>

#include <cstring>

#include "d3d11/d3d11.h"
#include "gpuvendor/amd_ags.h"
#include "gpuvendor/gpuvendor.h"
#include "gpuvendor/nvapi.h"

namespace {

// One adapter and one display for each vendor. The tests rely on the order and on the display
// names: each library has to find its own part and leave the other's alone.
d3d11shim::Machine NvidiaAndAmd() {
    d3d11shim::Machine m;
    // Memory size in bytes: 8192 << 20 is 8 GiB, or 2^33, which does not fit in 32 bits. Hence the
    // ull suffix.
    m.adapters.push_back({"NVIDIA Stand-in", 0x10DE, 0x1b80, {2, 0}, 8192ull << 20, D3D_FEATURE_LEVEL_11_1, {}});
    m.adapters[0].displays.push_back({"\\\\.\\DISPLAY1", "Left", {0, 0, 1920, 1080}, true});
    m.adapters.push_back({"AMD Stand-in", 0x1002, 0x67df, {3, 0}, 4096ull << 20, D3D_FEATURE_LEVEL_11_1, {}});
    // Starts where the first display ends, at x = 1920, and is 4480 - 1920 = 2560 wide.
    m.adapters[1].displays.push_back({"\\\\.\\DISPLAY2", "Right", {1920, 0, 4480, 1440}, false});
    return m;
}

class VendorShim : public ::testing::Test {
protected:
    // The count is compared with this starting value and not with 0, so objects that were alive
    // before the test do not matter.
    void SetUp() override { m_liveBefore = d3d11shim::LiveObjects(); }
    void TearDown() override {
        NvAPI_Unload();
        gpuvendor::RemoveDriver();
        d3d11shim::SetMachine(d3d11shim::DefaultMachine());
        // Checked last, after the library, the driver and the machine have been put back, so that
        // whatever they let go of is no longer counted.
        EXPECT_EQ(d3d11shim::LiveObjects(), m_liveBefore);
    }
    void Install(const gpuvendor::Driver& driver) {
        d3d11shim::SetMachine(NvidiaAndAmd());
        gpuvendor::SetDriver(driver);
    }
    long m_liveBefore = 0;
};

TEST_F(VendorShim, WithoutADriverBothLibrariesAreUnavailable) {
    // Starts as a non-null value that is never dereferenced, so the null check below proves that
    // the failed call wrote to it.
    AGSContext* context = reinterpret_cast<AGSContext*>(1);
    AGSGPUInfo info{};
    EXPECT_EQ(agsInit(&context, nullptr, &info), AGS_FAILURE);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(NvAPI_Initialize(), NVAPI_LIBRARY_NOT_FOUND);
    NvDisplayHandle handle = nullptr;
    // A failed Initialize leaves the library unusable, and later calls report that with a code of
    // their own.
    EXPECT_EQ(NvAPI_EnumNvidiaDisplayHandle(0, &handle), NVAPI_API_NOT_INITIALIZED);
    // A driver for a machine without NVIDIA parts.
    gpuvendor::Driver driver;
    driver.nvidia = true;
    gpuvendor::SetDriver(driver);
    EXPECT_EQ(NvAPI_Initialize(), NVAPI_NVIDIA_DEVICE_NOT_FOUND);
}

TEST_F(VendorShim, NvapiListsTheNvidiaDisplaysAndRefusesUnknownVersions) {
    gpuvendor::Driver driver;
    driver.nvidia = true;
    // Names the display of the NVIDIA adapter in NvidiaAndAmd(). The 600 comes back below as the
    // desired maximum luminance.
    driver.displays.push_back({"\\\\.\\DISPLAY1", true, false, true, true, false, false, false, 7, 2, 0.05, 600, 300});
    Install(driver);
    ASSERT_EQ(NvAPI_Initialize(), NVAPI_OK);

    NvDisplayHandle handle = nullptr;
    ASSERT_EQ(NvAPI_EnumNvidiaDisplayHandle(0, &handle), NVAPI_OK);
    EXPECT_EQ(NvAPI_EnumNvidiaDisplayHandle(1, &handle), NVAPI_END_ENUMERATION);  // the AMD display is not its
    NvAPI_ShortString name;
    // The display is followed from handle to name to id. The HDR calls take the id, and the list
    // of the GPU's displays must later give the same one.
    ASSERT_EQ(NvAPI_GetAssociatedNvidiaDisplayName(handle, name), NVAPI_OK);
    EXPECT_STREQ(name, "\\\\.\\DISPLAY1");
    NvU32 displayId = 0;
    ASSERT_EQ(NvAPI_DISP_GetDisplayIdByDisplayName(name, &displayId), NVAPI_OK);

    NV_HDR_CAPABILITIES caps{};
    // An NVAPI version value holds the struct's size in its low 16 bits and the version number
    // above them. Adding 1 claims a struct one byte longer, which must be refused.
    caps.version = NV_HDR_CAPABILITIES_VER2 + 1;
    EXPECT_EQ(NvAPI_Disp_GetHdrCapabilities(displayId, &caps), NVAPI_INCOMPATIBLE_STRUCT_VERSION);
    caps.version = NV_HDR_CAPABILITIES_VER2;
    ASSERT_EQ(NvAPI_Disp_GetHdrCapabilities(displayId, &caps), NVAPI_OK);
    EXPECT_TRUE(caps.isST2084EotfSupported);
    EXPECT_TRUE(caps.isEdrSupported);
    EXPECT_EQ(caps.display_data.desired_content_max_luminance, 600);

    NV_HDR_COLOR_DATA color{};
    color.version = NV_HDR_COLOR_DATA_VER2 & 0xFFFF;  // size without version
    EXPECT_EQ(NvAPI_Disp_HdrColorControl(displayId, &color), NVAPI_INCOMPATIBLE_STRUCT_VERSION);
    color.version = NV_HDR_COLOR_DATA_VER2;
    color.cmd = NV_HDR_CMD_SET;
    color.hdrMode = NV_HDR_MODE_DOLBY_VISION;  // the display cannot
    EXPECT_EQ(NvAPI_Disp_HdrColorControl(displayId, &color), NVAPI_NOT_SUPPORTED);
    color.hdrMode = NV_HDR_MODE_UHDA;
    EXPECT_EQ(NvAPI_Disp_HdrColorControl(displayId, &color), NVAPI_OK);
    // Only the accepted mode is recorded. The two refused calls before it, one for its version and
    // one for its mode, leave no entry.
    ASSERT_EQ(gpuvendor::HdrModes().size(), 1u);
    EXPECT_EQ(gpuvendor::HdrModes()[0].display, "\\\\.\\DISPLAY1");
    EXPECT_EQ(gpuvendor::HdrModes()[0].mode, int(NV_HDR_MODE_UHDA));

    NvLogicalGpuHandle logical[NVAPI_MAX_LOGICAL_GPUS];
    NvU32 numLogical = 0;
    ASSERT_EQ(NvAPI_EnumLogicalGPUs(logical, &numLogical), NVAPI_OK);
    ASSERT_EQ(numLogical, 1u);
    NvPhysicalGpuHandle physical[NVAPI_MAX_PHYSICAL_GPUS];
    NvU32 numPhysical = 0;
    ASSERT_EQ(NvAPI_GetPhysicalGPUsFromLogicalGPU(logical[0], physical, &numPhysical), NVAPI_OK);
    NvU32 count = 0;
    // First of two steps: without an array the call only gives the number of displays, and the
    // second call fills an array of that size.
    ASSERT_EQ(NvAPI_GPU_GetAllDisplayIds(physical[0], nullptr, &count), NVAPI_OK);
    ASSERT_EQ(count, 1u);
    NV_GPU_DISPLAYIDS ids[1] = {};
    // Each element of the array carries its own version. The zeroed one is refused until it is
    // set.
    EXPECT_EQ(NvAPI_GPU_GetAllDisplayIds(physical[0], ids, &count), NVAPI_INCOMPATIBLE_STRUCT_VERSION);
    ids[0].version = NV_GPU_DISPLAYIDS_VER;
    ASSERT_EQ(NvAPI_GPU_GetAllDisplayIds(physical[0], ids, &count), NVAPI_OK);
    EXPECT_EQ(ids[0].displayId, displayId);
    EXPECT_EQ(ids[0].connectorType, NV_MONITOR_CONN_TYPE_DP);
    EXPECT_TRUE(ids[0].isActive && ids[0].isOSVisible);

    NV_GET_CURRENT_SLI_STATE sli{};
    int device = 0;
    // The struct's version is still 0, and that is the error expected here even though the device
    // pointer is only the address of an int.
    EXPECT_EQ(NvAPI_D3D_GetCurrentSLIState(reinterpret_cast<IUnknown*>(&device), &sli),
              NVAPI_INCOMPATIBLE_STRUCT_VERSION);
}

TEST_F(VendorShim, VendorDevicesReportTheDriversLevel) {
    gpuvendor::Driver driver;
    driver.nvidia = true;
    driver.amd = true;
    Install(driver);
    ASSERT_EQ(NvAPI_Initialize(), NVAPI_OK);
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    D3D_FEATURE_LEVEL level{};
    NVAPI_DEVICE_FEATURE_LEVEL supported = NVAPI_DEVICE_FEATURE_LEVEL_NULL;
    ASSERT_EQ(NvAPI_D3D11_CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 3,
                                                   D3D11_SDK_VERSION, nullptr, nullptr, &device, &level, &context,
                                                   &supported),
              NVAPI_OK);
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_1);  // asked for 11_0 on an 11_1 part
    EXPECT_EQ(device->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_1);
    EXPECT_EQ(NvAPI_D3D_RegisterDevice(device), NVAPI_OK);
    // First entry in the record of depth bounds calls, which is read further down, after the AMD
    // call has added the second.
    EXPECT_EQ(NvAPI_D3D11_SetDepthBoundsTest(context, 1, 0.25f, 0.75f), NVAPI_OK);
    // These references belong to the test. If they were not released, the live object count in
    // TearDown would not match.
    context->Release();
    device->Release();

    AGSContext* amd = nullptr;
    AGSGPUInfo info{};
    ASSERT_EQ(agsInit(&amd, nullptr, &info), AGS_SUCCESS);
    ASSERT_EQ(info.numDevices, 1);
    EXPECT_STREQ(info.devices[0].adapterString, "AMD Stand-in");
    ASSERT_EQ(info.devices[0].numDisplays, 1);
    EXPECT_STREQ(info.devices[0].displays[0].displayDeviceName, "\\\\.\\DISPLAY2");
    // A weak part: only requested levels it has are granted.
    gpuvendor::Driver weak = driver;
    // Limits the part to 10_0. Of the requested 11_0, 10_1 and 10_0 only the last can be granted,
    // whereas the NVAPI device above got a level that was not in its list.
    weak.deviceLevel = D3D_FEATURE_LEVEL_10_0;
    gpuvendor::SetDriver(weak);
    agsDeInit(amd);
    // The AMD library is closed and opened again, so the device below is created by a context that
    // was set up under the weaker driver.
    ASSERT_EQ(agsInit(&amd, nullptr, &info), AGS_SUCCESS);
    AGSDX11DeviceCreationParams params = {nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels,
                                          3,       D3D11_SDK_VERSION,        nullptr};
    const AGSDX11ExtensionParams extensions = {u"test", u"test", 1, 1, 0, 0xFFFFFFFFu, 0};
    AGSDX11ReturnedParams returned{};
    ASSERT_EQ(agsDriverExtensionsDX11_CreateDevice(amd, &params, &extensions, &returned), AGS_SUCCESS);
    EXPECT_EQ(returned.FeatureLevel, D3D_FEATURE_LEVEL_10_0);
    // The one device counted is AMD's, as the NVIDIA one was released above.
    EXPECT_EQ(gpuvendor::LiveVendorDevices(), 1);
    EXPECT_EQ(agsDriverExtensionsDX11_SetDepthBounds(amd, returned.pImmediateContext, false, 0.0f, 1.0f), AGS_SUCCESS);
    const auto bounds = gpuvendor::DepthBounds();
    // Both vendors write to one record, in the order of the calls, and the entry made before the
    // change of driver is still there.
    ASSERT_EQ(bounds.size(), 2u);
    EXPECT_EQ(bounds[0].vendor, "nvidia");
    EXPECT_TRUE(bounds[0].enabled);
    EXPECT_EQ(bounds[1].vendor, "amd");
    EXPECT_EQ(bounds[1].context, returned.pImmediateContext);
    // Starts at 9 so that the 0 checked below must have been written by the call.
    unsigned deviceLeft = 9, contextLeft = 9;
    EXPECT_EQ(agsDriverExtensionsDX11_DestroyDevice(amd, returned.pDevice, &deviceLeft, returned.pImmediateContext,
                                                    &contextLeft),
              AGS_SUCCESS);
    EXPECT_EQ(deviceLeft, 0u);
    EXPECT_EQ(gpuvendor::LiveVendorDevices(), 0);
    // Nothing the part has was asked for.
    const D3D_FEATURE_LEVEL high[] = {D3D_FEATURE_LEVEL_11_0};
    params.pFeatureLevels = high;
    params.FeatureLevels = 1;
    EXPECT_EQ(agsDriverExtensionsDX11_CreateDevice(amd, &params, &extensions, &returned), AGS_DX_FAILURE);
    // Before this call the field still held the pointer of the destroyed device, so the failed
    // creation must have cleared it.
    EXPECT_EQ(returned.pDevice, nullptr);
    EXPECT_EQ(agsDeInit(amd), AGS_SUCCESS);
}

}  // namespace
