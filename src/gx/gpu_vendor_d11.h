#pragma once
// What the NVIDIA and AMD driver extensions add to the adapter and display
// lists, and their HDR switches.
#include "gx/gpu_interface_d11.h"
#include "tavik/gx/gpu_adapters.h"

namespace tavik::gx {

// PCI vendor ids in adapter descriptions.
constexpr u32 kIntel = 0x8086, kNvidia = 0x10DE, kAmd = 0x1002;

// Multi-GPU, cores, connector kinds and HDR capabilities from NVAPI.
void AddNvidiaInfo(ArrayView<AdapterInfo> adapters, ArrayView<DisplayInfo> displays);
// The same from the AMD library's device records; texts copied into scope.
void AddAmdInfo(Scope& scope, AGSContext* amd, const AGSGPUInfo& info, ArrayView<AdapterInfo> adapters,
                ArrayView<DisplayInfo> displays);

// The HDR switches stored in DisplayInfo::hdr.setHdrMode.
bool SetNvidiaHdrMode(const HdrSwitch& display, u32 mode);
bool SetAmdHdrMode(const HdrSwitch& display, u32 mode);

}  // namespace tavik::gx
