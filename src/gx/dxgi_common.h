#pragma once
// The kit's side of formats, map modes, adapters and displays.
#include "d3d11/d3d11.h"
#include "tavik/gx/gpu_adapters.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_format.h"

namespace tavik {

class OsWindow;
class Scope;

namespace gx {

class GpuInterface;

// view: the typed format views use; else the resource's (typeless where a
// family has views of several types). depthView: for a depth format without
// view, the depth-stencil view's format. Formats the device cannot make are
// reported and give DXGI_FORMAT_UNKNOWN.
DXGI_FORMAT ToD3D(TextureFormat format, bool view, bool depthView);
// The engine format of a kit format; unknown ones are reported and give RGBA8.
TextureFormat FromD3D(DXGI_FORMAT format);
// The same for formats that come from files: false, unreported, when the
// engine has none.
bool TryFromD3D(DXGI_FORMAT format, TextureFormat* out);
// Unknown modes are reported and map read-write.
D3D11_MAP ToD3D(MapMode mode);
// Bits per pixel of a kit format, from the format table; 0 for formats it
// does not know.
u32 BitsPerPixel(DXGI_FORMAT format);

// Every adapter and every display output, in enumeration order, in scope
// (zeroed records). The factory's failure code, with empty lists, when there
// is no factory. Vendor details (cores, clocks, HDR modes) stay zero: they
// come from the vendor extensions.
HRESULT GetAdapterList(Scope& scope, const GpuInterface& gpu, const OsWindow& window, ArrayView<AdapterInfo>* adapters,
                       ArrayView<DisplayInfo>* displays);

// The display to show HDR output on for the requested behaviour hdr (0 off,
// 1 scRGB or FreeSync 2 on the window's display only, 2 also any other
// capable display, 3 scRGB on the current display without switching it),
// among the adapter's displays; null for none. mode: a DisplayFlags::HdrMode;
// format: the back buffer's.
DisplayInfo* GetHdrCapability(u32 hdr, ArrayView<DisplayInfo> displays, const AdapterInfo& adapter,
                              DisplayFlags::HdrMode* mode, TextureFormat* format);

// The adapter to make the device on, with one reference for the caller, and
// its index; null and -1 when there is none. In order: config.adapterLuid
// when present, config.adapterIndex when present, the last NVIDIA, AMD or
// Intel adapter (in that preference), the adapter driving the window's
// display, adapter 0.
IDXGIAdapter1* SelectAdapter(const OsWindow* window, const GpuDeviceConfig& config, s32* index);

}  // namespace gx
}  // namespace tavik
