#pragma once
// The race's billboards: per local player the track sector billboards
// (track/track_sector_billboards.h), and the player name billboards over the
// vehicles.
#include "hud/markup_view.h"
#include "records/player_name_pos.h"
#include "render/menu_renderer.h"
#include "render/render_time.h"
#include "render/track_sector_billboards.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/rde/basic_string.h"
#include "ui/markup_cache.h"

namespace tavik {

class LuaState;
class MarkupDrawList;
class MenuRenderer;
namespace gx {
class GpuContext;
class GpuDevice;
}
class LuaTableReference;
class Scope;
struct CameraData;
struct GameVisual;

// The name tags' tuning, from uidata's "PlayerNameBillboards".
struct PlayerNameBillboardsData {
    rde::string rml;               // markup document of the tags
    u32 textureWidth = 0;          // texels
    u32 textureHeight = 0;         // texels
    float nameTextureHeight = 0;   // texels of one name row
    float teamTextureHeight = 0;   // texels of one team row
    float textureSpacing = 0;      // texels between rows
    u32 billboardHalfWidth = 0;    // world units
    float heightAboveVehicle = 0;  // lift along the vehicle's up axis
    float teamOffset = 0;          // extra lift of the team quad
    float visibleDistance = 0;     // nearer tags are not drawn
    float minScaleDistance = 0;
    float minScale = 0;  // at and below minScaleDistance
    float maxScaleDistance = 0;
    float maxScale = 0;  // at and beyond maxScaleDistance
    float teamEmissive = 0;        // of the team quads
};

// One world-space menu quad around an anchor.
struct Quad3D {
    s32 material = -1;
    ArrayView<MenuRendererQuad> quads;
    ArrayView<void*> userData;  // one null per quad
    float anchor[3] = {};
    float emissive = 0.0f;
};

// The frame's tags: the n name quads, then the n team quads, in the order
// of the positions.
struct PlayerNameBillboardsVisual {
    ArrayView<Quad3D> quads;
    ArrayView<PlayerNamePos> positions;
};

class ImGuiPlayerNameBillboardsWindow;

// A name tag over every vehicle with a player: all tags laid out by one
// document in one texture, each tag two quads cut from it. Hidden from its
// own player, drawn from visibleDistance on, growing with distance.
//
// Threads: Update on the scene's post-update, RenderMarkup on the HUD task,
// UpdateScene on the render data's pass; they share only the visual.
class PlayerNameBillboards {
public:
    static constexpr u32 kMaxNameLength = 20;
    static constexpr u32 kIdBytes = 20;  // "image_%u" of any u32

    // The tuning from uidata, when both are given; the developer window,
    // when scope is given, lives in it.
    PlayerNameBillboards(LuaState* lua, const LuaTableReference* uidata, Scope* scope = nullptr);

    // The tuning from uidata, at construction and on every script reload;
    // the document is reloaded at the next markup pass. Tuning that breaks
    // a rule is reported and refused: the last accepted tuning stays.
    void ReloadRML(LuaState& lua, const LuaTableReference& uidata);
    // The tuning's rules, each reported in order; true when all hold.
    static bool CheckConfig(const PlayerNameBillboardsData& config);
    void SetConfig(const PlayerNameBillboardsData& config);
    u32 m_luaLoads = 0;

    // The frame's quads for the positions (in the frame scope); none before
    // any tuning was accepted.
    PlayerNameBillboardsVisual* Update(Scope& frameScope, ArrayView<PlayerNamePos> positions, float nameEmissive);

    // The frame's tags for one viewport (player: its player slot).
    void UpdateScene(Scope& frameScope, gx::GpuContext&, const PlayerNameBillboardsVisual& visual,
                     const CameraData& view, MenuRenderer* menu, const RenderTime& time, s32 player);
    SceneUpdateRecord m_sceneUpdates;
    s32 m_lastScenePlayer = -1;

    // The markup pass: names, colours and pictures into the document, which
    // is rendered into the tag texture after a change or a reload.
    void RenderMarkup(Scope& frameScope, MarkupDrawList& list, const PlayerNameBillboardsVisual* visual);
    u32 m_markupRenders = 0;

    // --- Markup and graphics initialisation (menu_init.cpp) ---
    static constexpr u32 kTextureFlags = 0x3;  // render target, shader-readable, one level
    // The context "PlayerNameBillboards" of the texture's size in scope, and
    // the document. Nothing without a texture size or a document name.
    void InitializeMarkup(Scope& scope);
    // The texture "PlayerNameBillboards" ("m_rmlTextureId") and the two
    // menu materials over it, depth tested (their states in scope).
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer* menu);
    void DisposeGraphics(gx::GpuDevice& device);
    void DisposeMarkup();

    PlayerNameBillboardsData m_config;
    OwnId<TextureId> m_rmlTextureId;
    MarkupView m_markup;
    s32 m_nameMaterial = -1;
    s32 m_teamMaterial = -1;
    MarkupCache m_markupCache;
    bool m_reload = false;  // the markup pass reloads the document
    float m_visibleDistanceSq = 0.0f;
    ImGuiPlayerNameBillboardsWindow* m_window = nullptr;
    LuaState* m_lua;
    const LuaTableReference* m_uidata;
};

// The tags' developer window: their texture.
class ImGuiPlayerNameBillboardsWindow final : public ImGuiDeveloperWindow {
public:
    explicit ImGuiPlayerNameBillboardsWindow(PlayerNameBillboards* owner)
        : ImGuiDeveloperWindow("PlayerNameBillboards"), m_owner(owner) {}
    ~ImGuiPlayerNameBillboardsWindow() override { Unregister(); }
    const char* GetCategory(int level) const override { return level == 0 ? "Game" : nullptr; }
    void Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) override;
    void Draw() override;

    PlayerNameBillboards* m_owner;
    gx::GpuDevice* m_device = nullptr;
};

// PlayerNameBillboardsData for the scripts.
void RegisterPlayerNameBillboardsLuaTypes(lua_State* L);

template <>
struct LuaRecord<PlayerNameBillboardsData> {
    static const bind::TypeBinding& Get();
};

}  // namespace tavik

tqREFLECT(tavik::PlayerNameBillboardsData, "struct tavik::PlayerNameBillboardsData", tqFIELD(rml),
          tqFIELD(textureWidth), tqFIELD(textureHeight), tqFIELD(nameTextureHeight), tqFIELD(teamTextureHeight),
          tqFIELD(textureSpacing), tqFIELD(billboardHalfWidth), tqFIELD(heightAboveVehicle), tqFIELD(teamOffset),
          tqFIELD(visibleDistance), tqFIELD(minScaleDistance), tqFIELD(minScale), tqFIELD(maxScaleDistance),
          tqFIELD(maxScale), tqFIELD(teamEmissive), ::tavik::bind::LuaExposedWithTable());
