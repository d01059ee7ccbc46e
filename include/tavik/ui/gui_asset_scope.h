#pragma once
// The fonts and images one script loads over the GUI device: fonts are
// requested while the scene loads and baked once into the scope's own atlas;
// every image handed out is remembered so that the owner can release them all.
#include "nuklear/nuklear.h"
#include "tavik/rde/vector.h"
#include "tavik/ui/gui_font_name.h"

namespace tavik {

class GuiDevice;
class GuiFontAtlas;
class Scope;

namespace gx {
class GpuContext;
class GpuDevice;
}  // namespace gx

class GuiAssetScope {
public:
    // The scope's atlas lives in scope, which also destroys it.
    GuiAssetScope(Scope& scope, GuiDevice& device);
    ~GuiAssetScope();
    GuiAssetScope(const GuiAssetScope&) = delete;
    GuiAssetScope& operator=(const GuiAssetScope&) = delete;

    GuiDevice* Device() const { return m_dev; }

    // Before FinishFontLoading only.
    void LoadFont(const char* name, float size);
    // scope holds the atlas's handle views.
    void FinishFontLoading(Scope& scope, gx::GpuContext& context);
    // After FinishFontLoading; the global default font (after a log line)
    // when the font was not asked for.
    const nk_user_font* GetFont(const char* name, float size) const;

    const nk_image* LoadUiImage(gx::GpuDevice& device, const char* path);
    const nk_image* LoadUserImage(gx::GpuDevice& device, const char* path);
    // Every image back to the cache and the atlas texture to the device.
    void DisposeGraphics(gx::GpuDevice& device);

    const GuiFontAtlas& Fonts() const { return *m_fonts; }
    const rde::vector<GuiFontName>& Requests() const { return m_requests; }
    u32 NumImages() const { return u32(m_images.size()); }

private:
    GuiDevice* m_dev;
    rde::vector<const nk_image*> m_images;
    rde::vector<GuiFontName> m_requests;
    GuiFontAtlas* m_fonts;
};

}  // namespace tavik
