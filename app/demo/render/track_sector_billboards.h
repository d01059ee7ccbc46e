#pragma once
// One floating screen per track sector, per local player: who holds the
// sector, its best time, the viewer's difference to it and the sector
// number in the owner's colour. Each screen is an RMLQuad3D placed at the
// track node "screen_sector_N".
//
// Threads: Update in the scene's post-update (reads the object, writes frame
// memory); RenderMarkup in the markup pass, the only writer of the caches
// and documents; InitializeGraphics on the render thread at load.
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/types.h"
#include "tavik/gx/model_list.h"
#include "ui/markup_cache.h"
#include "ui/race_time.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class MarkupDrawList;
class MenuRenderer;
class RMLQuad3D;
class Scope;
struct CheckpointData;
struct RMLQuad3DQuad;
struct SectorData;
namespace gx {
class GpuDevice;
}

struct TrackSectorBillboardsVisual {
    ArrayView<RMLQuad3DQuad> quads[4];  // one quad per sector
};

// The texts of one screen.
struct SectorBillboardTexts {
    char bestTime[64];
    char diffTime[96];
    char sector[96];
};
// best: the sector's best time; own: the viewer's latest time there; second:
// what the best is compared against when the viewer holds it. hudRgb: the
// owner's HUD colour (or the neutral one).
void FormatSectorBillboardTexts(u32 sectorNumber, float best, float own, float second, const float (&hudRgb)[3],
                                SectorBillboardTexts& out);

class TrackSectorBillboards {
public:
    static constexpr const char* kQuadNames[4] = {"screen_sector_1", "screen_sector_2", "screen_sector_3",
                                                  "screen_sector_4"};

    // The four screens in scope, then ReloadLuaData.
    TrackSectorBillboards(Scope& scope, LuaState* lua, const LuaTableReference* uidata, u32 localPlayer);

    // Half width = 0.5 x the scene table's "TrackSectorBillboardWidth"() (0
    // without it); every screen reloads its document at its next markup pass.
    void ReloadLuaData(LuaState* lua, const LuaTableReference* uidata);
    // Node initializer of the world models (user data: this object): the
    // model-space transform of each node named exactly like a screen. Hides
    // nothing.
    static u8 NodeInitializer(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                              gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* userData,
                              u32 nodeId);
    gx::NodeInitializer Initializer() { return {&NodeInitializer, this}; }
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer* menu);
    void InitializeMarkup(Scope& scope);
    void DisposeMarkup();
    void DisposeGraphics(gx::GpuDevice& device);

    // The four quads in frameScope.
    TrackSectorBillboardsVisual* Update(Scope& frameScope);
    // The viewer's texts into each screen; a screen renders when its texts
    // changed, its document changed or a reload was asked for.
    void RenderMarkup(Scope& scope, MarkupDrawList& list, const CheckpointData& viewer, const SectorData& sectors);

    MarkupCache m_markup[4];
    Mat4 m_screenTransforms[4];
    RMLQuad3D* m_quads[4] = {};
    LuaState* m_lua;
    const LuaTableReference* m_uidata;
    u32 m_localPlayer;
    u32 m_textureWidth;
    u32 m_textureHeight;
    float m_billboardHalfWidth = -1.0f;
};

}  // namespace tavik
