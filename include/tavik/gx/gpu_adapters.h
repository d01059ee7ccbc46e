#pragma once
// The machine's graphics adapters and displays, as the device lists them
// once at creation (src/gx/dxgi_common.h); the developer tools show them.
#include "tavik/core/array.h"
#include "tavik/core/types.h"

namespace tavik {

class OsWindow;
class Scope;

namespace gx {

// name, bit, developer-tools text.
#define TQ_DISPLAY_FLAGS(X)                          \
    X(ContainsWindow, 0x1, "Contains Window")        \
    X(Primary, 0x2, "Primary")                       \
    X(AttachedToDesktop, 0x4, "Attached to desktop") \
    X(NvidiaExtensions, 0x8, "Nvidia extensions")    \
    X(AmdExtensions, 0x10, "AMD extensions")         \
    X(Analog, 0x20, "Analog")                        \
    X(Tv, 0x40, "TV")                                \
    X(Freesync, 0x80, "Freesync")                    \
    X(Sdr, 0x100, "SDR")                             \
    X(SdrHdr, 0x200, "SDR-HDR")                      \
    X(Edr, 0x400, "EDR")                             \
    X(Hdr10_PQ, 0x800, "HDR10 BT.2020 PQ")           \
    X(DolbyVision, 0x1000, "DolbyVision")            \
    X(Hdr10_scRGB, 0x2000, "HDR10 scRGB")            \
    X(Freesync2_scRGB, 0x4000, "Freesync2")

struct DisplayFlags {
    enum : u32 {
#define TQ_DISPLAY_FLAG_ENUM(name, bit, text) name = bit,
        TQ_DISPLAY_FLAGS(TQ_DISPLAY_FLAG_ENUM)
#undef TQ_DISPLAY_FLAG_ENUM
    };
    // A mode a display can be switched to: one of the bits Sdr ..
    // Freesync2_scRGB. Sdr is set on every display.
    using HdrMode = u32;
    static constexpr u32 kHdrMask = 0x7E00;  // the modes besides Sdr
};

// The developer-tools text of one flag bit; null for any other value.
const char* DisplayFlagText(u32 bit);

// A vendor extension's switch of one display into a DisplayFlags::HdrMode.
// Empty unless the vendor supports HDR on the display; an empty switch does
// nothing and fails.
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

struct AdapterInfo {
    u32 vendorId, deviceId, revision, subSysId;
    const char* name;         // UTF-8
    ArrayView<u32> displays;  // indices into the display list
    u64 luid;                 // high << 32 | low
    u64 videoMemory, systemMemory, sharedMemory;
    u32 multiGpu;  // 1 in a multi-GPU group
    float gflops;
    u32 cores, units;
    u32 shaderClock, memoryClock;  // kHz
    u32 memoryBandwidth;
    u32 pcieLanes;
    u8 boardNumber[16];
    bool mobile, integrated, professional;
    bool software;  // a software rasteriser (the kit's software adapter flag)
};
static_assert(sizeof(AdapterInfo) == 128);

struct DisplayInfo {
    const char* deviceName;    // UTF-8, as the output names itself ("\\.\DISPLAY1")
    const char* friendlyName;  // the monitor's description; "" when unknown
    void* monitor;
    s32 left, top, right, bottom;  // on the desktop
    u32 maxResolutionX, maxResolutionY;
    double minLuminance, maxLuminance, averageLuminance;
    double chromaticity[8];  // red, green, blue, white: x, y each
    struct {
        HdrSwitch setHdrMode;
    } hdr;
    u32 flags;  // DisplayFlags
};

class GpuDevice;
// The device's adapter record (null without a device record) and the
// machine's displays, for the developer tools.
const AdapterInfo* GetAdapterInfo(const GpuDevice& device);
ArrayView<const DisplayInfo> GetDisplayInfos(const GpuDevice& device);

}  // namespace gx
}  // namespace tavik
