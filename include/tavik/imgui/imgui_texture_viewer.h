#pragma once
// A device texture in a developer window: its size line, a zoom slider and
// channel toggles over the image, which the developer renderer draws
// through its texture handle (the id with bit 16 set).
#include "tavik/gx/gpu_ids.h"

namespace ImGui {

// The handle the developer renderer draws a device texture through.
inline constexpr unsigned kDeviceTextureHandleBit = 0x10000;

// scale multiplies each channel (r, g, b, a) of the shown image.
void TextureViewer(tavik::TextureId texture, const tavik::gx::TextureInfo& info, const float (&scale)[4]);

}  // namespace ImGui
