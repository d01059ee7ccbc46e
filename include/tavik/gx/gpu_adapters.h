#pragma once
// The machine's graphics adapters and displays, the one the device is made
// on, and the display HDR output goes to.
#include "tavik/core/array.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

class OsWindow;
class Scope;

namespace gx {

class GpuInterface;

// The adapter to use: config.adapterId (a LUID) when set and present, else
// config.adapterIndex when not negative and present, else NVIDIA, AMD,
// Intel, the adapter driving the window's display, adapter 0. -1 when the
// machine has no adapter (logged).
s32 SelectAdapterIndex(const GpuDeviceConfig& config);

namespace DisplayFlags {
enum : u32 {
    ContainsWindow = 1,
    Primary = 2,
    AttachedToDesktop = 4,
    NvidiaExtensions = 8,
    AmdExtensions = 16,
    Analog = 32,
    Tv = 64,
    Freesync = 128,
    // The HDR modes a display can take (HdrMode); Sdr is set on every output.
    Sdr = 256,
    SdrHdr = 512,
    Edr = 1024,
    Hdr10_PQ = 2048,
    DolbyVision = 4096,
    Hdr10_scRGB = 8192,
    Freesync2_scRGB = 16384,
};
using HdrMode = u32;
constexpr u32 kHdrModes = 0x7E00;  // every HDR bit but Sdr
// The developer tools' text of one flag bit; null for others.
const char* Name(u32 bit);
}  // namespace DisplayFlags

// A vendor extension's switch of one display into an HDR mode. Empty unless
// the vendor supports HDR on the display.
struct HdrSwitch {
    bool (*set)(const HdrSwitch& self, u32 mode) = nullptr;
    void* vendor = nullptr;  // the vendor context, when the call needs one
    u32 displayId = 0;       // NVIDIA display id
    s32 deviceIndex = -1;    // AMD device and display
    s32 displayIndex = -1;

    explicit operator bool() const { return set != nullptr; }
    // True when the display took the mode (logged either way).
    bool operator()(u32 mode) const { return set && set(*this, mode); }
};

struct DisplayInfo {
    const char* deviceName;    // the output's device name, UTF-8
    const char* friendlyName;  // the monitor's description; "" when unknown
    void* monitor;
    s32 left, top, right, bottom;  // desktop rectangle
    s32 maxResolutionX, maxResolutionY;
    double minLuminance, maxLuminance, averageLuminance;
    double chromaticity[8];  // red, green, blue, white: x, y each
    struct {
        HdrSwitch setHdrMode;
    } hdr;
    u32 flags;  // DisplayFlags
};

struct AdapterInfo {
    u32 vendorId, deviceId, revision, subSysId;
    const char* name;  // UTF-8
    u32* displays;     // indices into the display list
    u32 numDisplays;
    u64 luid;
    u64 videoMemory, systemMemory, sharedMemory;
    u32 multiGpu;  // 1 when the adapter takes part in a multi-GPU group
    float gflops;
    u32 cores, units;
    u32 shaderClock, memoryClock;  // kHz
    u32 memoryBandwidth;
    u32 pcieLanes;
    char boardNumber[16];
    bool mobile, integrated, professional;
};

// Every adapter and output, in enumeration order, enriched by the vendor
// extensions of gpu; arrays in scope. False (logged) with empty lists when
// the machine cannot be listed.
bool GetAdapterList(Scope& scope, GpuInterface& gpu, OsWindow& window, ArrayView<AdapterInfo>* adapters,
                    ArrayView<DisplayInfo>* displays);

// The display HDR output goes to, or null; *mode (a DisplayFlags HDR bit) and
// *format (texture format of the back buffer) are set either way.
// hdr: 0 off, 1 scRGB or FreeSync 2 on the window's display, 2 the best
// display of the adapter, 3 as 1 but scRGB on the current display without one.
DisplayInfo* GetHdrCapability(u32 hdr, ArrayView<DisplayInfo> displays, const AdapterInfo& adapter, u32* mode,
                              u32* format);

}  // namespace gx
}  // namespace tavik
