// The billboards' render side: icon textures, menu materials, the frame's
// export and the quads drawn from it.
#include <cstring>

#include "gameplay/billboard_quads.h"
#include "records/camera_data.h"
#include "render/menu_depth_states.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/gx/state_group.h"
#include "tavik/gx/texture_factory.h"

namespace tavik {

namespace {

// Takes billboard icons from texture loading to drawn quads. Precache stores each type's texture
// in its table, and InitializeGraphics turns those textures into menu materials, so it has to run
// second. Each frame ExportVisualData copies the live rows into frame memory, and UpdateScene
// draws from that copy without touching the tables.
u32 BillboardColourWord(const u8 (&c)[4]) {
    u32 word;
    // Keeps the bytes in memory order: on a little-endian machine {1, 2, 3, 4} becomes 0x04030201.
    std::memcpy(&word, c, 4);
    return word;
}

}  // namespace

void BillboardQuads::Precache(TextureFactory& textures, AssetScope& assets) {
    m_iconTextures.clear();
    for (const IconType& t : m_iconTypes) {
        AssetStorage* texture = textures.Load(assets, GetTextureRaw(t.name.c_str())).Storage();
        if (!texture) tqLogWarn("BillboardQuads", "Missing texture in BillboardQuads [%s]", t.name.c_str());
        // A missing texture is pushed as null too, so m_iconTextures keeps the same indices as
        // m_iconTypes.
        m_iconTextures.push_back(texture);
        if (t.billboards) t.billboards->m_textureAsset = texture;
    }
}

void BillboardQuads::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    const gx::StateGroup* shared = MenuDepthTestedStates(scope, device);
    for (IconType& t : m_iconTypes) {
        BillboardType* table = t.billboards;
        // Types without a table or a loaded texture get no material here.
        if (!table || !table->m_textureAsset) continue;
        const s32 id = menu.AddMaterial(device, TextureAsset(table->m_textureAsset).Id(), "hologram_menu_reveal", shared);
        if (id < 0) continue;
        table->m_materialId = u32(id);
        table->m_hasMaterial = true;
    }
}

// The result and all its arrays live in frameScope, so they must not be used after that scope
// ends.
BillboardQuadsVisual* BillboardQuads::ExportVisualData(Scope& frameScope) const {
    const u32 numTypes = u32(m_iconTypes.size());
    BillboardQuadsQuad* types = numTypes ? frameScope.New<BillboardQuadsQuad[]>(numTypes) : nullptr;
    for (u32 i = 0; i < numTypes; ++i) {
        const BillboardType* table = m_iconTypes[i].billboards;
        if (!table) continue;
        const u32 n = table->Count();
        BillboardQuadsQuad& out = types[i];
        // -1 stands for no material, and UpdateScene skips such a type.
        out.materialId = table->m_hasMaterial ? s32(table->m_materialId) : -1;
        if (n == 0) continue;
        MenuRendererQuad* quads = frameScope.New<MenuRendererQuad[]>(n);
        MenuRendererDepth* depths = frameScope.New<MenuRendererDepth[]>(n);
        BillboardTypeComponent* rows = frameScope.New<BillboardTypeComponent[]>(n);
        u32 k = 0;
        for (const BillboardTypeComponent& row : *table) {
            // The arrays hold n entries, so the copy stops there; the views below use k, the
            // number actually written.
            if (k == n) break;
            const float r = row.radius;
            // A square centred on the billboard's position, with the whole texture across it:
            // radius 2 spans -2 to 2 on both axes.
            quads[k] = MenuRendererQuad{-r, r, r, -r, 0.0f, 0.0f, 1.0f, 1.0f, BillboardColourWord(row.colour)};
            depths[k] = MenuRendererDepth{0.0f, 0.0f};
            rows[k] = row;
            ++k;
        }
        out.quads = ArrayView<const MenuRendererQuad>(quads, k);
        out.depths = ArrayView<const MenuRendererDepth>(depths, k);
        out.rows = ArrayView<const BillboardTypeComponent>(rows, k);
    }
    BillboardQuadsVisual* visual = frameScope.New<BillboardQuadsVisual>();
    visual->types = ArrayView<const BillboardQuadsQuad>(types, numTypes);
    visual->iconShading = m_iconShading;
    return visual;
}

void BillboardQuads::UpdateScene(const BillboardQuadsVisual& visual, const CameraData& view, MenuRenderer& menu) {
    const TVec4<float>& s = visual.iconShading;
    for (const BillboardQuadsQuad& type : visual.types) {
        if (type.materialId < 0) continue;
        const u32 key = u32(type.materialId);
        // Tint and emissive belong to the material, so they are set once per type and apply to all
        // its rows.
        menu.Materials().SetUnrevealedTint(key, TVec4<float>{s.x, 0.0f, s.y, s.z});
        menu.Materials().SetEmissive(key, s.w);
        const u32 n = type.quads.Size();
        for (u32 j = 0; j < n && j < type.depths.Size() && j < type.rows.Size(); ++j) {
            const BillboardTypeComponent& row = type.rows[j];
            MenuRenderer::Placement3D placement;
            // Each row gets its own placement, as origin and axes differ, with one-element views
            // pointing into the exported arrays.
            placement.quads = ArrayView<const MenuRendererQuad>(&type.quads[j], 1);
            placement.depths = ArrayView<const MenuRendererDepth>(&type.depths[j], 1);
            // The fourth component is 1 for a position and 0 for the two directions, so
            // translation affects only the origin.
            placement.origin = {row.pos.x, row.pos.y, row.pos.z, 1.0f};
            placement.forward = {row.fwd.x, row.fwd.y, row.fwd.z, 0.0f};
            placement.up = {row.up.x, row.up.y, row.up.z, 0.0f};
            menu.AddQuad3D(type.materialId, placement, view.viewMask);
        }
    }
}

}  // namespace tavik
