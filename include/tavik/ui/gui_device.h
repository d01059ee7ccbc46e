#pragma once
// The GPU side of the script GUI: the UI data pack, the global font atlas
// baked from the game script's font list, the shared image cache, and the
// technique and vertex layout every script GUI draws with.
#include "nuklear/nuklear.h"
#include "tavik/core/array.h"
#include "tavik/core/interface.h"
#include "tavik/core/owner.h"
#include "tavik/core/thread/futex.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/hash_map.h"
#include "tavik/ui/gui_font_name.h"
#include "tavik/ui/markup_image.h"

namespace tavik {

class AssetScope;
class BlobLoader;
class FilePack;
class Scope;
struct AssetsLoadedCallback;

namespace gx {
class GpuContext;
class StateGroup;
}  // namespace gx

// Every block of the GUI kit: the engine heap under the tag "Gui".
const nk_allocator& GuiAllocator();

// Layout units per pixel of the back buffer: the layout area is 1080 high.
float GuiLayoutScale(gx::GpuDevice& device);

// Fonts, each baked at its sizes into one kit atlas and one texture.
class GuiFontAtlas {
public:
    GuiFontAtlas() = default;
    ~GuiFontAtlas();
    GuiFontAtlas(const GuiFontAtlas&) = delete;
    GuiFontAtlas& operator=(const GuiFontAtlas&) = delete;

    // names: viewed, not copied; it must outlive Load.
    void Init(Scope& scope, ArrayView<const GuiFontName> names, float defaultSize, float scale);
    void Load(gx::GpuContext& context, FilePack* pack);
    // The closest baked size strictly within tolerance of size (the earliest
    // on a tie) of the first font named name; null when none.
    const nk_user_font* FindFont(const char* name, float size, float tolerance) const;
    // Gives the texture back to the device (the atlas keeps its fonts).
    void ReleaseTexture(gx::GpuDevice& device);

    bool Loaded() const { return m_loaded; }
    nk_font* DefaultFont() const { return m_defaultFont; }
    TextureId Texture() const { return m_texture; }
    float Scale() const { return m_scale; }
    const nk_draw_null_texture& NullTexture() const { return m_null; }

    ArrayView<const GuiFontName> m_fontNames;
    ArrayView<ArrayView<nk_font*>> m_fontHandles;

private:
    void ReleaseStaging(gx::GpuDevice& device);

    OwnId<TextureId> m_texture;
    // The bake's staging and work textures while a deferred context may
    // still copy from them.
    OwnId<TextureId> m_staging[2];
    nk_font_atlas m_atlas{};
    nk_draw_null_texture m_null{};
    nk_font* m_defaultFont = nullptr;
    float m_defaultSize = 0.0f;
    float m_scale = 1.0f;
    bool m_loaded = false;
    bool m_begun = false;
};

// A user's picture file is read whole only up to this size: the largest
// picture decoded, stored raw as RGBA8, with room for its headers.
constexpr u64 kMaxGuiImageFileBytes = kMaxMarkupImagePixels * 4 + (u64(1) << 20);

// Images shared by name between all scripts, reference counted, each in a
// texture of its own. An image handle is the address of the image inside its
// entry; entries live out of line, so handles stay put while the index grows.
class GuiTextureCache {
public:
    struct Texture {
        nk_image image{};
        OwnId<TextureId> id;
        s32 refCount = 0;
        rde::basic_string<char> name;
    };

    GuiTextureCache() = default;
    ~GuiTextureCache();
    GuiTextureCache(const GuiTextureCache&) = delete;
    GuiTextureCache& operator=(const GuiTextureCache&) = delete;

    const nk_image* LoadUiImage(gx::GpuDevice& device, FilePack* pack, const char* path);
    const nk_image* LoadUserImage(gx::GpuDevice& device, const char* path);
    void ReleaseImage(gx::GpuDevice& device, const nk_image* image);
    void ReleaseAll(gx::GpuDevice& device);

    u32 Size() const { return u32(m_textureCache.size()); }

private:
    // Under the lock. A failed load leaves no entry, so a later call tries
    // again. Share: the cached image of key with one reference more, or null.
    const nk_image* Share(const rde::basic_string<char>& key);
    // The entry of key over the decoded bytes, with one reference; null when
    // they decode to no picture.
    const nk_image* Add(gx::GpuDevice& device, const rde::basic_string<char>& key, const u8* bytes, u64 size);

    Futex m_lock;
    rde::hash_map<rde::basic_string<char>, Texture*> m_textureCache;
    rde::hash_map<const nk_image*, Texture*> m_images;
};

class GuiDevice : public Interface<GuiDevice> {
public:
    // context: the immediate one, kept for the global font bake. fonts: copied.
    GuiDevice(Scope& scope, gx::GpuContext& context, AssetScope& assets, BlobLoader& blobs,
              ArrayView<const GuiFontName> fonts);
    ~GuiDevice();

    // Once the device's assets are in (run by the asset scope).
    void ResolveShaders();
    // On the GPU's shutdown: the cached images and the global atlas texture.
    void DisposeGraphics(gx::GpuDevice& device);
    void ReleaseGpuResources(gx::GpuDevice& device) { DisposeGraphics(device); }

    u32 NumFonts() const { return m_numFonts; }
    const GuiFontName& Font(u32 index) const;
    TextureId FontTexture() const { return m_fonts.Texture(); }
    FilePack* UiData() const { return m_uiData.Get(); }
    gx::GpuDevice& Device() const;

    u32 m_streamFormat = 0;
    const gx::StateGroup* m_shaderState = nullptr;
    GuiFontAtlas m_fonts;
    GuiTextureCache m_textures;

private:
    Ptr<gx::GpuContext> m_context;
    gx::ShaderPackAsset m_shaderPack;
    Owner<FilePack> m_uiData;
    AssetsLoadedCallback* m_loaded = nullptr;
    GuiFontName* m_fontList = nullptr;
    u32 m_numFonts = 0;
};

// The script GUI's device as the kit's layer names it.
using NuklearDevice = GuiDevice;

}  // namespace tavik
