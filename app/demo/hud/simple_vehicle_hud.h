#pragma once
// The full-view text layer of one local viewport: the countdown to the end
// of the race, the waiting prompts and the spectator banner of "hud.rml",
// recorded into the render pipe's HUD texture and handed to rendering
// through the camera's HUD slot.
//
// Threads: built and disposed by the scene's GUI set-up and shutdown;
// RenderHud runs on the HUD task, one writer per slot.
#include "scene/gameframedata.h"
#include "hud/markup_view.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/types.h"
#include "ui/markup_cache.h"

namespace tavik {

class GameRenderPipe;
class Scope;
namespace gx {
class GpuDevice;
}

class SimpleVehicleHud {
public:
    static constexpr u32 kWidth = 1280;
    static constexpr u32 kHeight = 720;
    static constexpr const char* kDocument = "hud.rml";
    // The elements the HUD addresses; the rest of the document is static.
    static constexpr const char* kRaceEnds = "race_ends";
    static constexpr const char* kWaitPrompt = "wait_prompt";
    static constexpr const char* kMultiplayerWaitPrompt = "multiplayer_wait_prompt";
    static constexpr const char* kWaitingOthers = "waiting_others";
    static constexpr const char* kSpectator = "spectator";
    // The fixed scalars of the "hud" shader's block: distance (the scene
    // replaces it), half width (2.5 x 16 / 9), half height, depth.
    static constexpr float kBlockScalars[4] = {12.0f, 4.4444447f, 2.5f, 6.0f};

    // A HUD without markup (tools, tests): it never records anything.
    SimpleVehicleHud() = default;
    // The context "hud" (1280 x 720) in scope with "hud.rml" loaded; the two
    // times are the race rules' raceEndsDisplayTime and finishCountdown.
    SimpleVehicleHud(Scope& scope, float raceEndsDisplayTime, float finishCountdown);
    ~SimpleVehicleHud() { DisposeMarkup(); }
    SimpleVehicleHud(const SimpleVehicleHud&) = delete;
    SimpleVehicleHud& operator=(const SimpleVehicleHud&) = delete;

    // The markup step of one camera's slot: when anything is shown the
    // document is recorded in frameScope (the frame's "Scratch") for the
    // pipe's HUD texture and the slot filled from the camera's world matrix;
    // otherwise the slot is all zero. A slot that already holds commands is
    // reported and left alone.
    void RenderHud(Scope& frameScope, const GameVisual& visual, gx::GpuDevice* device, GameRenderPipe* pipe,
                   const Mat4& world, bool spectator, bool waiting, bool teamSelectGame, bool multiplayer,
                   GameFrameData::Markup::Slot& out);

    // Unloads the document and lets go of the context; a second call does
    // nothing. Also run by the destructor.
    void DisposeMarkup();

    MarkupView m_markup;
    MarkupCache m_markupCache;
    float m_raceEndsDisplayTime = 0.0f;
    float m_finishCountdown = 0.0f;

    u32 m_renders = 0;   // markup steps run
    u32 m_recorded = 0;  // of which recorded the document
    u32 m_contextUpdates = 0;
    bool m_lastSpectator = false;
    bool m_lastWaiting = false;
    bool m_lastTeamSelectGame = false;
    bool m_lastMultiplayer = false;
};

}  // namespace tavik
