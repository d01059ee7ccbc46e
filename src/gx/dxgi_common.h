#pragma once
// The engine's formats and map modes in the kit's terms.
#include "d3d11/d3d11.h"
#include "tavik/gx/gpu_format.h"

namespace tavik {
namespace gx {

// view: the typed format views use; else the resource's (typeless where a
// family has views of several types). depthView: for a depth format without
// view, the depth-stencil view's format. Formats the device cannot make are
// reported and give DXGI_FORMAT_UNKNOWN.
DXGI_FORMAT ToD3D(TextureFormat format, bool view, bool depthView);
// The engine format of a kit format; unknown ones are reported and give RGBA8.
TextureFormat FromD3D(DXGI_FORMAT format);
// Unknown modes are reported and map read-write.
D3D11_MAP ToD3D(MapMode mode);

}  // namespace gx
}  // namespace tavik
