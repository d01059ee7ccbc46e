#pragma once
// A device texture in a developer window: its size line, a zoom slider,
// channel toggles and the image with a magnifier under the mouse. Zoom and
// channels live in the window's ImGui storage.
#include "tavik/gx/gpu_ids.h"

namespace ImGui {

// tint multiplies the shown image; with no colour channel shown it becomes
// (alpha, alpha, alpha, 1) and is written back.
void TextureViewer(tavik::TextureId texture, const tavik::gx::TextureInfo& info, float (&tint)[4]);

// The texture view code of the shown channels (0 to 14).
unsigned TextureViewerView(bool r, bool g, bool b, bool a);

}  // namespace ImGui
