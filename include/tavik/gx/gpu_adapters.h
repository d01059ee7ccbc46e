#pragma once
// The machine's graphics adapters, and the one the device is made on.
#include "tavik/gx/gpu_device.h"

namespace tavik {
namespace gx {

// The adapter to use: config.adapterId (a LUID) when set and present, else
// config.adapterIndex when not negative and present, else NVIDIA, AMD,
// Intel, the adapter driving the window's display, adapter 0. -1 when the
// machine has no adapter (logged).
s32 SelectAdapterIndex(const GpuDeviceConfig& config);

}  // namespace gx
}  // namespace tavik
