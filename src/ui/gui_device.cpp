/*
 * Prepares what the GUI draws with: a baked Nuklear font atlas, a reference-counted image cache,
 * and the stream format and technique that GuiRenderer uses. The GuiDevice constructor opens the
 * uidata pack and requests the shader and stream format loads; once they are done, a callback runs
 * ResolveShaders, which looks both up and then bakes the fonts. Images come from a pack or from a
 * user's own file and share one cache under one lock. GPU textures have to be given back through
 * DisposeGraphics before the destructors run.
 */
#include "tavik/ui/gui_device.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/os/os_file.h"
#include "gx/gpu_device_d11.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/hash.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/service_life.h"
#include "tavik/gx/dma_context.h"
#include "tavik/rendering/pipeline_assets.h"
#include "tavik/ui/markup_image.h"

namespace tavik {

namespace {

// The old-block argument is ignored, because Nuklear's buffers copy their own contents when they
// grow. A zero size becomes 1, so a real block is still requested.
void* GuiAlloc(nk_handle, void*, size_t size) { return AlignedMalloc(size ? size : 1, 1, memory_tags::kGui); }
void GuiFree(nk_handle, void* p) {
    if (p) AlignedFree(p);
}

constexpr nk_allocator kGuiAllocator{{nullptr}, &GuiAlloc, &GuiFree};

void OnGuiAssetsLoaded(void* self) { static_cast<GuiDevice*>(self)->ResolveShaders(); }

// The longer side decides through the OR: 512 x 256 takes nine halvings and gives 10 levels, the
// short side reaching 0 on the last.
u32 FullMipCount(u32 w, u32 h) {
    u32 n = 1;
    while ((w | h) > 1) w >>= 1, h >>= 1, ++n;
    return n;
}

void ReleaseOwned(gx::GpuDevice& device, OwnId<TextureId>& owned) {
    const TextureId id = owned;
    owned = TextureId();
    if (id.IsValid()) device.ReleaseTexture(id);
}

// A user's picture file whole, in a heap block; null when it cannot be read
// or is over kMaxGuiImageFileBytes (logged, except a file that is not there).
u8* ReadUserImageFile(const char* path, u64* size) {
    s32 error = 0;
    os::FileHandle file = os::OpenFileRead(path, &error);
    if (!file) {
        if (error != ENOENT) tqLogError("GuiDevice", "Cannot read %s: %s", path, os::FileErrorText(error));
        return nullptr;
    }
    // Stays null for an empty file too, which is not logged. Callers go by the pointer, as *size
    // is set even when the read fails.
    u8* bytes = nullptr;
    u64 length = 0;
    if (!os::GetFileSize(file, &length, &error)) {
        tqLogError("GuiDevice", "Cannot read %s: %s", path, os::FileErrorText(error));
    } else if (length > kMaxGuiImageFileBytes) {
        tqLogError("GuiDevice", "Refusing image %s: %llu bytes, over the limit of %llu", path,
                   static_cast<unsigned long long>(length), static_cast<unsigned long long>(kMaxGuiImageFileBytes));
    } else if (length > 0) {
        bytes = static_cast<u8*>(AlignedMalloc(length, 16, MemoryTag()));
        const s64 got = os::ReadFileAt(file, bytes, length, 0, &error);
        // A file that shrank after its size was taken counts as a failure, so a half-filled block
        // does not reach the decoder.
        if (got != static_cast<s64>(length)) {
            tqLogError("GuiDevice", "Reading %s failed: %s", path,
                       got < 0 ? os::FileErrorText(error) : "unexpected end of file");
            AlignedFree(bytes);
            bytes = nullptr;
        }
    }
    os::CloseFile(file);
    *size = length;
    return bytes;
}

}  // namespace

const nk_allocator& GuiAllocator() { return kGuiAllocator; }

// Layout units per back buffer pixel, for a layout 1080 units high: a height of 2160 gives 0.5 and
// 720 gives 1.5. A zero height gives 1 and avoids the division.
float GuiLayoutScale(gx::GpuDevice& device) {
    const u32 height = device.GetBackBufferHeight();
    return height ? 1080.0f / float(height) : 1.0f;
}

// ---- Font atlas -------------------------------------------------------------

GuiFontAtlas::~GuiFontAtlas() {
    if (m_begun) nk_font_atlas_clear(&m_atlas);
    // The texture must have gone back with DisposeGraphics: OwnId reports it.
}

// Keeps only a view of names, so the array behind it has to outlive the atlas. The handle table
// mirrors it with one slot per size; a null slot means that size was not baked, and both Load and
// FindFont test for it.
void GuiFontAtlas::Init(Scope& scope, ArrayView<const GuiFontName> names, float defaultSize, float scale) {
    m_scale = scale;
    m_defaultSize = defaultSize;
    m_fontNames = names;
    const u32 n = names.Size();
    m_fontHandles = ArrayView<ArrayView<nk_font*>>(n ? scope.New<ArrayView<nk_font*>[]>(n) : nullptr, n);
    for (u32 i = 0; i < n; ++i) {
        const u32 sizes = u32(names[i].sizes.size());
        tqAssertMsg(sizes != 0, "item.sizes.length");
        nk_font** handles = sizes ? scope.New<nk_font*[]>(sizes) : nullptr;
        for (u32 j = 0; j < sizes; ++j) handles[j] = nullptr;
        m_fontHandles[i] = ArrayView<nk_font*>(handles, sizes);
    }
}

// Runs once: m_loaded is set before any work, so a load that stops halfway is not tried again.
// Sizes are divided by m_scale for baking and the heights multiplied back at the end: size 20 at
// scale 0.5 is baked 40 pixels high and then reports 20, so layout stays in layout units while the
// glyphs match the back buffer.
void GuiFontAtlas::Load(gx::GpuContext& context, FilePack* pack) {
    if (!tqVerifyMsg(!m_loaded, "!m_loaded")) return;
    m_loaded = true;
    if (m_fontNames.Size() == 0 && m_defaultSize == 0.0f) return;

    nk_font_atlas_init_custom(&m_atlas, &kGuiAllocator, &kGuiAllocator);
    nk_font_atlas_begin(&m_atlas);
    m_begun = true;
    if (!tqVerifyMsg(m_fontHandles.Size() == m_fontNames.Size(), "m_fontHandles.length == m_fontNames.length"))
        return;
    const struct nk_font_config config = nk_font_config(0);
    for (u32 i = 0; i < m_fontNames.Size(); ++i) {
        const GuiFontName& font = m_fontNames[i];
        const u8* bytes = nullptr;
        u32 size = 0;
        void* file = pack ? pack->OpenRead(font.name.c_str(), &bytes, &size, true) : nullptr;
        if (!file) {
            tqLogError("GuiDevice", "UiData file %s doesn't exist", font.name.c_str());
            continue;
        }
        ArrayView<nk_font*> handles = m_fontHandles[i];
        if (tqVerifyMsg(handles.Size() == font.sizes.size(), "handles.length == item.sizes.length")) {
            for (u32 j = 0; j < handles.Size(); ++j) {
                handles[j] = nk_font_atlas_add_from_memory(&m_atlas, bytes, size, font.sizes[j] / m_scale, &config);
                // With no default size set, the first font added becomes the default.
                if (m_defaultSize == 0.0f && !m_defaultFont && handles[j]) m_defaultFont = handles[j];
            }
        }
        // The atlas keeps pointers into the bytes until the bake; the pack
        // stays open, and its cached bytes with it.
        pack->Close(file);
    }
    if (m_defaultSize != 0.0f) m_defaultFont = nk_font_atlas_add_default(&m_atlas, m_defaultSize / m_scale, &config);

    int w = 0, h = 0;
    const void* pixels = nk_font_atlas_bake(&m_atlas, &w, &h, NK_FONT_ATLAS_RGBA32);
    gx::GpuDevice& device = context.Device();
    if (pixels && w > 0 && h > 0) {
        const u32 mips = FullMipCount(u32(w), u32(h));
        const gx::GpuResourceInfo atlasInfo("NuklearFontAtlas", memory_tags::gpu::kGui);
        const gx::GpuResourceInfo stagingInfo("NuklearFontAtlasBuf1", memory_tags::gpu::kGui);
        const gx::GpuResourceInfo workInfo("NuklearFontAtlasBuf2", memory_tags::gpu::kGui);
        // A mip chain takes three textures: staging holds the baked pixels, work can be a render
        // target and so gets its mips generated, and m_texture, which is only read, receives the
        // finished chain.
        m_texture = device.CreateTexture(nullptr, atlasInfo, gx::TextureFlags::GpuRead | gx::TextureFlags::MipMapped,
                                         u32(w), u32(h), 1, mips, gx::TextureFormat::RGBA8);
        const TextureId staging = device.CreateTexture(nullptr, stagingInfo, gx::TextureFlags::GpuRead, u32(w), u32(h),
                                                       1, 1, gx::TextureFormat::RGBA8, pixels);
        const TextureId work =
            device.CreateTexture(nullptr, workInfo,
                                 gx::TextureFlags::GpuRead | gx::TextureFlags::RenderTarget | gx::TextureFlags::MipMapped |
                                     gx::TextureFlags::GenerateMips,
                                 u32(w), u32(h), 1, mips, gx::TextureFormat::RGBA8);
        if (staging.IsValid() && work.IsValid() && TextureId(m_texture).IsValid()) {
            // GenerateMips builds the lower levels from what was just copied in, and the last copy
            // needs the chain complete, so these three keep their order.
            context.Copy(work, staging, 0);
            context.GenerateMips(work);
            context.Copy(m_texture.Get(), work);
        }
        // The immediate context has run the copies; a deferred one runs them
        // when it is submitted, maybe frames later, so its pair stays until
        // the atlas texture goes.
        m_staging[0] = staging;
        m_staging[1] = work;
        if (&context == device.GetImmediateContext()) ReleaseStaging(device);
    }
    nk_handle handle;
    // nk_handle is a union, so the pointer is cleared first to leave no stray bytes beside the
    // shorter int. GuiRenderer later turns the id back into a TextureId.
    handle.ptr = nullptr;
    handle.id = int(TextureId(m_texture).Value());
    nk_font_atlas_end(&m_atlas, handle, &m_null);

    // This font is in no handle table, so it is scaled here. When m_defaultSize is zero,
    // m_defaultFont is one of the table's fonts and the loop below covers it; scaling it here as
    // well would apply m_scale twice.
    if (m_defaultSize != 0.0f && m_defaultFont) m_defaultFont->handle.height *= m_scale;
    for (u32 i = 0; i < m_fontHandles.Size(); ++i)
        for (nk_font* font : m_fontHandles[i])
            if (font) font->handle.height *= m_scale;
}

// Picks the listed size nearest to the request: with sizes 16 and 24, asking for 22 with tolerance
// 4 rejects 16 (6 away) and returns 24 (2 away). The test is strict, so a tolerance of 0 finds
// nothing, even for an exact size. The first entry with the name settles the search.
const nk_user_font* GuiFontAtlas::FindFont(const char* name, float size, float tolerance) const {
    if (!name) return nullptr;
    for (u32 i = 0; i < m_fontNames.Size(); ++i) {
        const GuiFontName& font = m_fontNames[i];
        if (std::strcmp(font.name.c_str(), name) != 0) continue;
        s32 best = -1;
        float bestDiff = 0.0f;
        for (u32 k = 0; k < font.sizes.size(); ++k) {
            const float diff = std::fabs(font.sizes[k] - size);
            if (diff < tolerance && (best < 0 || diff < bestDiff)) best = s32(k), bestDiff = diff;
        }
        if (best < 0 || i >= m_fontHandles.Size() || u32(best) >= m_fontHandles[i].Size()) return nullptr;
        const nk_font* baked = m_fontHandles[i][u32(best)];
        return baked ? &baked->handle : nullptr;
    }
    return nullptr;
}

void GuiFontAtlas::ReleaseStaging(gx::GpuDevice& device) {
    for (OwnId<TextureId>& id : m_staging) ReleaseOwned(device, id);
}

void GuiFontAtlas::ReleaseTexture(gx::GpuDevice& device) {
    ReleaseStaging(device);
    ReleaseOwned(device, m_texture);
}

// ---- Texture cache ----------------------------------------------------------

GuiTextureCache::~GuiTextureCache() {
    tqAssertMsg(!m_lock.dbg_IsLocked(), "!m_lock.dbg_IsLocked()");
    // Entries were built with placement new in AlignedMalloc blocks, so they are destroyed and
    // freed by hand. ReleaseAll must already have emptied their ids.
    for (auto& node : m_textureCache) {
        Texture* entry = node.second;
        tqAssertMsg(TextureId(entry->id) == TextureId(), "id == 0");
        entry->id = TextureId();
        entry->~Texture();
        AlignedFree(entry);
    }
    m_textureCache.clear();
    m_images.clear();
}

// Adds a reference when the key is cached; the caller holds m_lock. The pointer leads into the
// entry's own heap block, so changes to the maps do not move it.
const nk_image* GuiTextureCache::Share(const rde::basic_string<char>& key) {
    auto found = m_textureCache.find(key);
    if (found == m_textureCache.end()) return nullptr;
    ++found->second->refCount;
    return &found->second->image;
}

// The caller holds m_lock and gets the first reference. A failed decode or texture creation caches
// nothing, so the next request for the key starts over.
const nk_image* GuiTextureCache::Add(gx::GpuDevice& device, const rde::basic_string<char>& key, const u8* bytes,
                                     u64 size) {
    u32 w = 0, h = 0;
    u8* pixels = DecodeMarkupImage(bytes, size, &w, &h);
    if (!pixels) return nullptr;
    const TextureId id = device.CreateTexture(nullptr, gx::GpuResourceInfo(key.c_str(), memory_tags::gpu::kGui),
                                              gx::TextureFlags::GpuRead, w, h, 1, 1, gx::TextureFormat::RGBA8, pixels);
    FreeMarkupImage(pixels);
    if (!id.IsValid()) return nullptr;
    void* block = AlignedMalloc(sizeof(Texture), alignof(Texture), memory_tags::kGui);
    Texture* entry = new (block) Texture();
    entry->refCount = 1;
    entry->name = key;
    entry->id = id;
    entry->image = nk_image_id(int(id.Value()));
    // Both maps lead to one entry, by key for sharing and by the address handed out for
    // ReleaseImage, so they have to change together.
    m_textureCache.insert(key, entry);
    m_images.insert(&entry->image, entry);
    return &entry->image;
}

const nk_image* GuiTextureCache::LoadUiImage(gx::GpuDevice& device, FilePack* pack, const char* path) {
    if (!path) return nullptr;
    // Held from lookup to insert, so two threads asking for one path cannot both miss and load it
    // twice.
    FutexLock lock(m_lock);
    const rde::basic_string<char> key(path);
    if (const nk_image* shared = Share(key)) return shared;
    const u8* bytes = nullptr;
    u32 size = 0;
    void* file = pack ? pack->OpenRead(path, &bytes, &size, true) : nullptr;
    if (!file) {
        tqLogError("GuiDevice", "UiData file %s doesn't exist", path);
        return nullptr;
    }
    const nk_image* image = Add(device, key, bytes, size);
    // Closed only now, because Add decodes straight from the file's bytes.
    pack->Close(file);
    return image;
}

const nk_image* GuiTextureCache::LoadUserImage(gx::GpuDevice& device, const char* path) {
    if (!path) return nullptr;
    FutexLock lock(m_lock);
    rde::basic_string<char> key(path);
    // Keeps a user's file apart from a pack file with the same path: a.png is cached here as
    // a.png[USER], but opened by its plain path.
    key.append("[USER]");
    if (const nk_image* shared = Share(key)) return shared;
    u64 size = 0;
    u8* bytes = ReadUserImageFile(path, &size);
    if (!bytes) return nullptr;
    const nk_image* image = Add(device, key, bytes, size);
    AlignedFree(bytes);
    return image;
}

// Looks the image up by address, so callers pass the pointer they were given, not a copy of the
// nk_image. Each load needs its own release: after two loads of a path, the first release takes
// the count from 2 to 1 and the second frees the texture. Null is ignored.
void GuiTextureCache::ReleaseImage(gx::GpuDevice& device, const nk_image* image) {
    FutexLock lock(m_lock);
    auto found = image ? m_images.find(image) : m_images.end();
    if (found == m_images.end()) {
        tqAssertMsg(!image || !image->handle.ptr, "!img || !img->handle.ptr");
        return;
    }
    Texture* entry = found->second;
    auto node = m_textureCache.find(entry->name);
    if (!tqVerifyMsg(node != m_textureCache.end(), "node != m_textureCache.end()")) return;
    tqAssertMsg(int(TextureId(entry->id).Value()) == image->handle.id,
                "node->second.id.Raw().Value() == img->handle.id");
    if (!tqVerifyMsg(entry->refCount != 0, "node->second.refCount != 0")) return;
    if (--entry->refCount != 0) return;
    ReleaseOwned(device, entry->id);
    m_images.erase(found);
    m_textureCache.erase(node);
    entry->~Texture();
    AlignedFree(entry);
}

// Whatever is still cached was loaded and not released. Only the GPU textures go here; the entries
// stay until the destructor, so nk_image pointers held elsewhere still lead to live memory.
void GuiTextureCache::ReleaseAll(gx::GpuDevice& device) {
    FutexLock lock(m_lock);
    if (!m_textureCache.empty()) tqLogError("GuiDevice", "GUI textures leaked!");
    for (auto& node : m_textureCache) ReleaseOwned(device, node.second->id);
}

// ---- Device -----------------------------------------------------------------

GuiDevice::GuiDevice(Scope& scope, gx::GpuContext& context, AssetScope& assets, BlobLoader& blobs,
                     ArrayView<const GuiFontName> fonts)
    : m_context(&context) {
    // Copied into scope because m_fonts keeps just a view of the list.
    m_fontList = fonts.Size() ? scope.New<GuiFontName[]>(fonts.Size()) : nullptr;
    for (u32 i = 0; i < fonts.Size(); ++i) m_fontList[i] = fonts[i];
    m_numFonts = fonts.Size();
    gx::GpuDevice& device = context.Device();
    // With fonts listed, a default size of 0 lets the first one added be the default; with none,
    // Nuklear's built-in font is baked at size 8.
    m_fonts.Init(scope, ArrayView<const GuiFontName>(m_fontList, m_numFonts), m_numFonts ? 0.0f : 8.0f,
                 GuiLayoutScale(device));
    {
        Owner<FilePack> pack = blobs.OpenPack("uidata");
        FilePack* p = pack.Get();
        pack = nullptr;
        m_uiData = p;
    }
    m_shaderPack = device.GetShaderPackPool().Load(assets, kPipelineEffectAsset);
    static_cast<gx::GpuDeviceD11&>(device).m_streams.Load(assets, kTestShaderFormatAsset);
    m_loaded = scope.New<AssetsLoadedCallback>("NuklearDevice", &OnGuiAssetsLoaded, this, 1u);
    assets.OnLoaded(m_loaded);
    internal::ReportServiceLife("GuiDevice", this, true);
}

GuiDevice::~GuiDevice() {
    internal::ReportServiceLife("GuiDevice", this, false);
    // A callback that has not run still points at this device, so it is marked done before the
    // device goes.
    if (m_loaded && !m_loaded->done) m_loaded->done = 1;
    FilePack* pack = m_uiData.Get();
    m_uiData = nullptr;
    if (pack) pack->Release();
}

gx::GpuDevice& GuiDevice::Device() const { return m_context->Device(); }

// Without shader info m_shaderState is not set here; while it is null, GuiRenderer records draws
// but compiles no items for them.
void GuiDevice::ResolveShaders() {
    gx::GpuDevice& device = Device();
    m_streamFormat = device.FindStreamFormat(Fnv32a("rocket"));
    // A pack that failed to load was reported by the asset system; the
    // fonts still bake.
    const gx::ShaderPackInfo* info = m_shaderPack.Slot() >= 0 ? m_shaderPack.Reflect(device) : nullptr;
    if (info) {
        const s32 idx = info->GraphicsTechniqueIndex("rocket");
        if (tqVerifyMsg(idx >= 0, "idx >= 0")) m_shaderState = info->GraphicsTechniqueState(u32(idx));
    }
    m_fonts.Load(*m_context, m_uiData.Get());
}

// A bad index yields a static empty entry, so the returned reference is valid either way.
const GuiFontName& GuiDevice::Font(u32 index) const {
    static const GuiFontName s_none;
    if (!tqVerifyMsg(index < m_numFonts, "index < m_numFonts")) return s_none;
    return m_fontList[index];
}

// Has to run while the GPU device still exists, as the destructors only check for textures still
// held and do not release them.
void GuiDevice::DisposeGraphics(gx::GpuDevice& device) {
    m_textures.ReleaseAll(device);
    m_fonts.ReleaseTexture(device);
}

}  // namespace tavik
