/*
 * Holds the fonts and images that one part of the GUI adds to those of the device. LoadFont
 * gathers requests, FinishFontLoading turns them into a font atlas once, and GetFont looks fonts
 * up after that. Images come from the device's texture store and are recorded here, so
 * DisposeGraphics can give them back; it must run before the destructor, which expects no images
 * left.
 */
#include "tavik/ui/gui_asset_scope.h"

#include <algorithm>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/gx/dma_context.h"
#include "tavik/ui/gui_device.h"

namespace tavik {

namespace {

// A quarter of the size, but at least 1: size 16 accepts a difference of 4, and size 2 gets 1
// instead of 0.5.
float FontTolerance(float size) { return std::max(size * 0.25f, 1.0f); }

}  // namespace

GuiAssetScope::GuiAssetScope(Scope& scope, GuiDevice& device)
    : m_dev(&device), m_fonts(scope.New<GuiFontAtlas>()) {}

GuiAssetScope::~GuiAssetScope() { tqAssertMsg(m_images.empty(), "m_images.empty()"); }

void GuiAssetScope::LoadFont(const char* name, float size) {
    if (!tqVerifyMsg(!m_fonts->Loaded(), "!m_fonts->Loaded()") || !name) return;
    // A font the device already has in a close enough size is not loaded again.
    if (m_dev->m_fonts.FindFont(name, size, FontTolerance(size))) return;
    for (GuiFontName& request : m_requests) {
        if (std::strcmp(request.name.c_str(), name) != 0) continue;
        // Requests are compared by exact size, unlike the lookups, so 16 and 17 of one font are
        // both kept.
        for (float s : request.sizes)
            if (s == size) return;
        request.sizes.push_back(size);
        return;
    }
    GuiFontName request;
    request.name = name;
    request.sizes.push_back(size);
    m_requests.push_back(request);
}

void GuiAssetScope::FinishFontLoading(Scope& scope, gx::GpuContext& context) {
    if (!tqVerifyMsg(!m_fonts->Loaded(), "!m_fonts->Loaded()")) return;
    if (!m_requests.empty())
        m_fonts->Init(scope, ArrayView<const GuiFontName>(m_requests.data(), u32(m_requests.size())), 0.0f,
                      GuiLayoutScale(context.Device()));
    // Runs without requests too, since GetFont asserts that the atlas is loaded.
    m_fonts->Load(context, m_dev->UiData());
}

const nk_user_font* GuiAssetScope::GetFont(const char* name, float size) const {
    tqAssertMsg(m_fonts->Loaded(), "m_fonts->Loaded()");
    // The same tolerance as in LoadFont, so a font that was skipped there because the device had
    // it is found here.
    const float tolerance = FontTolerance(size);
    if (const nk_user_font* font = m_dev->m_fonts.FindFont(name, size, tolerance)) return font;
    if (const nk_user_font* font = m_fonts->FindFont(name, size, tolerance)) return font;
    tqLogError("GuiContext", "Requested font %s size %f which wasn't pre-loaded", name ? name : "", double(size));
    // A font that was not requested falls back to the device's default; the result is null when
    // there is none.
    const nk_font* fallback = m_dev->m_fonts.DefaultFont();
    return fallback ? &fallback->handle : nullptr;
}

const nk_image* GuiAssetScope::LoadUiImage(gx::GpuDevice& device, const char* path) {
    const nk_image* image = m_dev->m_textures.LoadUiImage(device, m_dev->UiData(), path);
    // Recorded on each successful load, even for an image already in the list, so the releases
    // match the loads one for one.
    if (image) m_images.push_back(image);
    return image;
}

const nk_image* GuiAssetScope::LoadUserImage(gx::GpuDevice& device, const char* path) {
    const nk_image* image = m_dev->m_textures.LoadUserImage(device, path);
    if (image) m_images.push_back(image);
    return image;
}

void GuiAssetScope::DisposeGraphics(gx::GpuDevice& device) {
    for (const nk_image* image : m_images) m_dev->m_textures.ReleaseImage(device, image);
    m_images.clear();
    m_fonts->ReleaseTexture(device);
}

}  // namespace tavik
