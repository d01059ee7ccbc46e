#pragma once
// The race's billboards: per local player the track sector billboards
// (track/track_sector_billboards.h), and the player name billboards over the
// vehicles.
#include "hud/markup_view.h"
#include "render/render_time.h"
#include "track/track_sector_billboards.h"
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"

namespace tavik {

class LuaState;
class MenuRenderer;
namespace gx {
class GpuContext;
class GpuDevice;
}
class LuaTableReference;
class Scope;
struct CameraData;
struct GameVisual;

// One other player's billboard: who, in what, where and in whose colour.
struct PlayerNamePos {
    const char* name = "";
    const char* vehicleName = "";
    Mat4 transform;
    TVec4<float> colour{};
    u32 player = 0;  // the player's row
};

struct PlayerNameBillboardsVisual {
    ArrayView<PlayerNamePos> names;
    float scale = 1.0f;
};

class PlayerNameBillboards {
public:
    PlayerNameBillboards(LuaState* lua, const LuaTableReference* uidata) : m_lua(lua), m_uidata(uidata) {
        if (lua && uidata) ReloadRML(*lua, *uidata);
    }

    // The billboards' tuning from uidata, at construction and on every script
    // reload; the document is reloaded on the next markup pass. The tuning
    // record comes with the billboards' own work.
    void ReloadRML(LuaState& lua, const LuaTableReference& uidata) {
        (void)lua, (void)uidata;
        ++m_luaLoads;
        m_reload = true;
    }
    u32 m_luaLoads = 0;

    // The frame's billboards, one per entry of names (in the frame scope).
    PlayerNameBillboardsVisual* Update(Scope& frameScope, ArrayView<PlayerNamePos> names, GameVisual& visual,
                                       float scale) {
        (void)frameScope, (void)visual;
        m_visual.names = names;
        m_visual.scale = scale;
        return &m_visual;
    }

    LuaState* m_lua;
    const LuaTableReference* m_uidata;
    PlayerNameBillboardsVisual m_visual;

    // The frame's billboards for one viewport (player: its player number):
    // one per other player. Their quads come with the billboards' markup.
    void UpdateScene(Scope& frameScope, gx::GpuContext&, const PlayerNameBillboardsVisual&, const CameraData& view,
                     MenuRenderer*, const RenderTime& time, s32 player);
    SceneUpdateRecord m_sceneUpdates;
    s32 m_lastScenePlayer = -1;

    // --- Markup and graphics initialisation (menu_init.cpp) ---
    static constexpr u32 kTextureFlags = 0x100043;
    // The context "PlayerNameBillboards" of the texture's size in scope, and
    // the document. Nothing without a texture size or a document name.
    void InitializeMarkup(Scope& scope);
    // The texture "PlayerNameBillboards" ("m_rmlTextureId") and the two
    // menu materials over it, depth tested (their states in scope).
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer* menu);
    void DisposeGraphics(gx::GpuDevice& device);
    void DisposeMarkup();

    // From the script's data; nothing is made while they are empty.
    u32 m_textureWidth = 0;
    u32 m_textureHeight = 0;
    char m_rml[128] = {};
    bool m_reload = false;  // the markup pass reloads the document
    MarkupView m_markup;
    OwnId<TextureId> m_rmlTextureId;
    s32 m_nameMaterial = -1;
    s32 m_teamMaterial = -1;
};

}  // namespace tavik
