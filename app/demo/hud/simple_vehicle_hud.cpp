/*
 * Records a text layer into a draw list and fills a camera's slot with that list and its
 * placement. RenderHud first sets text and visibility through m_markupCache, collecting in one
 * flag whether there is anything to show, and only then updates and records the document. The slot
 * is cleared on the way out and filled only if a draw list exists, so rendering sees either a
 * complete slot or zeros. DisposeMarkup ends the document's life and leaves the object in a state
 * where RenderHud records nothing.
 */
#include "hud/simple_vehicle_hud.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "render/game_render_pipe.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik {

namespace {

// The whole seconds left, rounded up; a count beyond int is pinned rather
// than converted.
s32 SecondsLeft(double remaining) {
    // Rounding up keeps the display at 1 until the time is really over: 2.1 left reads 3, and 0.2
    // reads 1.
    const double up = std::ceil(remaining);
    // NaN compares false with both limits and would reach the conversion, so it is sorted out
    // first.
    if (std::isnan(up)) return 0;
    if (up <= double(INT32_MIN)) return INT32_MIN;
    if (up >= double(INT32_MAX)) return INT32_MAX;
    return s32(up);
}

}  // namespace

SimpleVehicleHud::SimpleVehicleHud(Scope& scope, float raceEndsDisplayTime, float finishCountdown)
    : m_raceEndsDisplayTime(raceEndsDisplayTime), m_finishCountdown(finishCountdown) {
    tqPROFILE_ZONE("SimpleVehicleHud");
    m_markup.Create(scope, kWidth, kHeight, "hud", kDocument);
}

void SimpleVehicleHud::DisposeMarkup() {
    tqPROFILE_ZONE("DisposeSimpleVehicleHud");
    MarkupDeferredContext* context = m_markup.context;
    // The cleared context marks a finished disposal, which is how the destructor can follow an
    // explicit call.
    if (!context) {
        tqAssertMsg(!m_markup.document, "!m_hudDocument");
        return;
    }
    MarkupView::Unload(context, m_markup.document);
    m_markup.context = nullptr;
    // The cache is unbound because the document it was bound to has just been unloaded.
    m_markupCache.Bind(nullptr);
    // The unload takes effect at the context's next update.
    context->Update();
}

void SimpleVehicleHud::RenderHud(Scope& frameScope, const GameVisual& visual, gx::GpuDevice* device,
                                 GameRenderPipe* pipe, const Mat4& world, bool spectator, bool waiting,
                                 bool teamSelectGame, bool multiplayer, GameFrameData::Markup::Slot& out) {
    // 1.
    if (!tqVerifyMsg(!out.commands, "!out.commands")) return;
    tqPROFILE_ZONE("HudUpdate");
    ++m_renders;
    m_lastSpectator = spectator;
    m_lastWaiting = waiting;
    m_lastTeamSelectGame = teamSelectGame;
    m_lastMultiplayer = multiplayer;

    // 2. A HUD without a context has no document to look into.
    MarkupDeferredContext* context = m_markup.context;
    MarkupDocument* document = m_markup.document.Get();
    m_markupCache.Bind(document);
    // Starts from spectator, so a spectator's view is recorded even if the document lacks the
    // banner element.
    bool shown = spectator;
    auto find = [&](const char* id) { return context ? MarkupDocument::GetElementById(document, id) : nullptr; };
    // A visible element counts for shown; a missing one keeps its state.
    auto show = [&](const char* id, bool visible) {
        MarkupElement* element = find(id);
        if (!element) return;
        m_markupCache.SetElementVisible(element, visible);
        shown = shown || visible;
    };

    // 3.
    if (MarkupElement* element = find(kRaceEnds)) {
        tqPROFILE_ZONE("begin");
        const double now = visual.visualTime.time;
        const double countdownStart = visual.raceFinishingTime;
        const double finish = visual.raceFinishTime;
        const double limitEnd = visual.scheduledRaceFinishTime;
        bool visible = false;
        double remaining = 0.0;
        if (!spectator) {
            // The finish countdown takes precedence over the time limit. With a countdown of 30
            // started at 100, the time 112.5 leaves 17.5 and shows 18 secs. A start or finish time
            // of 0 means that it has not happened.
            if (countdownStart != 0.0 && finish == 0.0) {
                remaining = double(m_finishCountdown) - (now - countdownStart);
                visible = true;
            } else if (limitEnd != 0.0 && finish == 0.0 && now > limitEnd - double(m_raceEndsDisplayTime)) {
                // Reached only in the last m_raceEndsDisplayTime seconds: with a limit at 600 and
                // 60 to display, the text appears after 540, and at 545.2 it reads 55 secs.
                remaining = limitEnd - now;
                visible = true;
            }
        }
        if (visible) {
            m_markupCache.SetTextf(kRaceEnds, "Race ends in %d secs", SecondsLeft(remaining));
            shown = true;
        }
        m_markupCache.SetElementVisible(element, visible);
    }
    // 4-7.
    {
        tqPROFILE_ZONE("waitPrompt");
        // A team select game suppresses both waiting prompts, and multiplayer decides which of the
        // two can appear otherwise.
        show(kWaitPrompt, waiting && !teamSelectGame && !multiplayer);
    }
    {
        tqPROFILE_ZONE("multiplayerWaitPrompt");
        show(kMultiplayerWaitPrompt, waiting && !teamSelectGame && multiplayer);
    }
    {
        tqPROFILE_ZONE("waitingOthers");
        show(kWaitingOthers, !spectator && !waiting && visual.waiting.othersChoosing);
    }
    {
        tqPROFILE_ZONE("spectator");
        show(kSpectator, spectator);
    }

    // 8.
    MarkupDrawList* commands = nullptr;
    if (shown && context && context->Native()) {
        // Layout is updated only after a change, but recording below happens in every shown frame
        // because the draw list lives in the frame scope. Changes made while nothing is shown stay
        // dirty until the next shown frame.
        if (m_markupCache.m_dirty) {
            tqPROFILE_ZONE("UpdateMarkup");
            m_markupCache.m_dirty = false;
            tqPROFILE_ZONE("RocketContext_Update");
            context->Update();
            ++m_contextUpdates;
        }
        tqPROFILE_ZONE("HUDRender");
        // If the allocation fails, commands stays null and the slot ends up zeroed like that of a
        // hidden HUD.
        commands = frameScope.New<MarkupDrawList>(device);
        const TextureId target = pipe ? pipe->m_hud : TextureId();
        if (commands) context->Render(frameScope, *commands, target, kWidth, kHeight, true);
    }

    // 9.
    memset(static_cast<void*>(&out), 0, sizeof(out));
    if (!commands) return;
    ++m_recorded;
    // The position, world[3], goes first and the three axes follow; group 1, taken from world[0],
    // is negated below. The fourth value of a group is its scalar, so constants 4 to 7 hold
    // -world[0] and the half width.
    const TVec4<float> axes[4] = {world[3], world[0], world[1], world[2]};
    for (u32 g = 0; g < 4; ++g) {
        const float sign = g == 1 ? -1.0f : 1.0f;
        out.constants[g * 4 + 0] = sign * axes[g].x;
        out.constants[g * 4 + 1] = sign * axes[g].y;
        out.constants[g * 4 + 2] = sign * axes[g].z;
        out.constants[g * 4 + 3] = kBlockScalars[g];
    }
    // Index 16 is the first value after the four groups of four.
    out.constants[16] = 1.0f;
    out.flags = GameFrameData::Markup::Slot::kValid;
    out.commands = commands;
}

}  // namespace tavik
