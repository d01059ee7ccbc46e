#pragma once
// The reset prompt of one local player: while the driver holds the reset
// control, after a delay a small panel slides in at the bottom right and
// counts the hold down with numbered elements ("num_1".."num_3" of
// "ResetHud.rml"), each revealed by the hologram reveal as the hold goes on.
//
// Threads: Update in the post-update, RenderMarkup in the markup pass,
// UpdateScene on the render task; they share the record Update returns and
// the state Update wrote before the other two run.
#include "menu/rml_quad_2d.h"
#include "render/render_time.h"
#include "tavik/core/types.h"
#include "ui/markup_cache.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class MarkupDrawList;
class MenuRenderer;
class Scope;
struct CameraData;
struct GameVisual;
namespace gx {
class GpuDevice;
}

struct ResetHud {
    static constexpr u32 kWidth = 332;  // canvas pixels, and texels of its texture
    static constexpr u32 kHeight = 138;
    static constexpr float kCanvasWidth = 1920.0f;
    static constexpr float kCanvasHeight = 1080.0f;
    static constexpr u32 kNumbers = 3;
    static const char* const kNumberIds[kNumbers];  // "num_1", "num_2", "num_3"

    enum State : s32 { kHidden = 0, kDelaying = 1, kSliding = 2, kShown = 3 };

    // Delay and slide time from uidata's "ResetHudStateTimes"; zeros when
    // the script lacks it or it fails. The document is drawn again either way.
    void LoadLua(LuaState& lua, const LuaTableReference& uidata);

    // The hold so far (0: not held) against the hold that resets: the panel
    // as the render side draws it, in the frame scope; null while hidden.
    const RMLQuad2DVisual* Update(Scope& frameScope, const GameVisual& visual, float requestTimer,
                                  float requestDuration);
    // The number of the hold's current half shown, the others hidden; the
    // document rendered when that changed or a reload was asked for.
    void RenderMarkup(Scope& frameScope, MarkupDrawList& list, const RMLQuad2DVisual* record);
    // The render side: the reveal of the current step, the green unrevealed
    // tint and the panel, when the post-update gave a record.
    void UpdateScene(const RMLQuad2DVisual* record, const CameraData& camera, MenuRenderer* menu);
    // How far the current step is revealed: 0 to 1 within each step as the
    // hold goes on.
    float Reveal() const;

    void InitializeMarkup(Scope& scope) { m_quad.InitializeMarkup(scope); }
    // Its texture and a material of "hologram_menu_unlit_reveal"; none
    // without the renderer's shaders.
    void InitializeGraphics(gx::GpuDevice& device, MenuRenderer* menu);
    void DisposeMarkup() { m_quad.DisposeMarkup(); }
    void DisposeGraphics(gx::GpuDevice& device) { m_quad.DisposeGraphics(device); }

    MarkupCache m_markupCache;
    RMLQuad2D m_quad{"ResetHud.rml", kWidth, kHeight};
    s32 m_state = kHidden;
    float m_progress = -1.0f;    // the hold left: 2 at its start, 0 when the reset fires
    float m_stateTimer = -1.0f;  // seconds left in kDelaying or kSliding
    float m_delay = 0.0f;
    float m_slideTime = 0.0f;
    u32 m_width = kWidth;
    u32 m_height = kHeight;
    bool m_exists = true;  // races with sector capture have no reset prompt
    SceneUpdateRecord m_sceneUpdates;
};

}  // namespace tavik
