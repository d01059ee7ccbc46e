#pragma once
// The GPU side of the script GUI: its fonts, baked from the game script's
// font list, and what it draws with on the immediate context.
#include "tavik/core/array.h"
#include "tavik/core/interface.h"
#include "tavik/core/owner.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/ui/gui_font_name.h"

namespace tavik {

class AssetScope;
class BlobLoader;

namespace gx {
class DmaContext;
}

class GuiDevice : public Interface<GuiDevice> {
public:
    // fonts: copied.
    GuiDevice(Scope& scope, gx::DmaContext& context, AssetScope& assets, BlobLoader& blobs,
              ArrayView<const GuiFontName> fonts);
    ~GuiDevice();

    // In the last frame, on the GPU's thread.
    void ReleaseGpuResources(gx::GpuDevice& device);

    u32 NumFonts() const { return m_numFonts; }
    const GuiFontName& Font(u32 index) const;
    TextureId FontTexture() const { return m_fontTexture; }

private:
    Ptr<gx::DmaContext> m_context;
    Ptr<AssetScope> m_assets;
    Ptr<BlobLoader> m_blobs;
    GuiFontName* m_fonts = nullptr;
    u32 m_numFonts = 0;
    OwnId<TextureId> m_fontTexture;
};

}  // namespace tavik
