#include "tavik/ui/gui_device.h"

#include "tavik/core/service_life.h"

namespace tavik {

GuiDevice::GuiDevice(Scope& scope, gx::DmaContext& context, AssetScope& assets, BlobLoader& blobs,
                     ArrayView<const GuiFontName> fonts)
    : m_context(&context), m_assets(&assets), m_blobs(&blobs) {
    m_fonts = scope.New<GuiFontName[]>(fonts.Size());
    for (u32 i = 0; i < fonts.Size(); ++i) m_fonts[i] = fonts[i];
    m_numFonts = fonts.Size();
    internal::ReportServiceLife("GuiDevice", this, true);
}

GuiDevice::~GuiDevice() { internal::ReportServiceLife("GuiDevice", this, false); }

const GuiFontName& GuiDevice::Font(u32 index) const {
    static const GuiFontName s_none;
    if (!tqVerifyMsg(index < m_numFonts, "index < m_numFonts")) return s_none;
    return m_fonts[index];
}

void GuiDevice::ReleaseGpuResources(gx::GpuDevice& device) {
    const TextureId font = m_fontTexture;
    m_fontTexture = TextureId();
    if (font.IsValid()) device.ReleaseTexture(font);
}

}  // namespace tavik
