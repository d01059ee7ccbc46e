#pragma once
// Test controls of the GPU vendor stand-ins (amd_ags.h, nvapi.h).
//
// By default no vendor driver is installed: agsInit and NvAPI_Initialize fail
// and the engine takes its plain Direct3D path. SetDriver installs a
// simulated driver over the Direct3D stand-in's machine model
// (d3d11shim::Machine): NVAPI sees the machine's NVIDIA adapters (vendor
// 0x10DE), AMD GPU Services its AMD adapters (0x1002), each with the
// displays the model gives them, enriched by what the driver says below.
#include <string>
#include <vector>

#include "d3d11/d3d11.h"

namespace gpuvendor {

// What a vendor driver reports of one display, found by its device name.
struct DisplayCaps {
    std::string deviceName;  // as the machine model names it ("\\\\.\\DISPLAY2")
    bool hdr10 = false;      // ST2084 / HDR10 (AMD), ST2084 EOTF (NVIDIA)
    bool traditionalHdr = false;
    bool traditionalSdr = true;
    bool edr = false;
    bool dolbyVision = false;
    bool freesync = false;
    bool freesync2 = false;
    unsigned connector = 4;   // NVIDIA connector type (1 VGA, 4 HDMI, ...)
    unsigned outputType = 2;  // NVIDIA output type (1 CRT, 2 DFP, 3 TV)
    double minLuminance = 0.0;
    double maxLuminance = 0.0;
    double averageLuminance = 0.0;
};

struct Driver {
    bool nvidia = false;  // NVAPI answers
    bool amd = false;     // AMD GPU Services answers
    std::vector<DisplayCaps> displays;
    // The level the driver's device creation grants, when the request asks
    // for that level or a lower one the driver raises (drivers report 11_1
    // to a request topped by 11_0).
    D3D_FEATURE_LEVEL deviceLevel = D3D_FEATURE_LEVEL_11_1;
    unsigned sliGroups = 0;      // NVIDIA alternate-frame groups; > 1 alternates frames
    unsigned crossfireGpus = 1;  // AMD GPUs working on one device
    unsigned cores = 2048;       // per GPU
    bool hdrSwitchFails = false;
};

// Installs (or changes) the driver; the records below are kept.
void SetDriver(const Driver& driver);
// Back to "no vendor driver"; clears the records.
void RemoveDriver();
Driver GetDriver();

// HDR modes set through the vendor call, in order.
struct HdrModeRecord {
    std::string vendor;  // "nvidia" or "amd"
    std::string display;
    int mode;  // the vendor's own mode number
};
std::vector<HdrModeRecord> HdrModes();

// Depth-bounds calls, with the context they were made on.
struct DepthBoundsRecord {
    std::string vendor;
    const void* context;
    bool enabled;
    float minDepth;
    float maxDepth;
};
std::vector<DepthBoundsRecord> DepthBounds();

// Devices made through a vendor call and not destroyed yet.
int LiveVendorDevices();

namespace detail {
void RecordHdrMode(const char* vendor, const std::string& display, int mode);
void RecordDepthBounds(const char* vendor, const void* context, bool enabled, float minDepth, float maxDepth);
void CountDevice(int delta);
}  // namespace detail

}  // namespace gpuvendor
