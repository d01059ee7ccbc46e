#pragma once
// What the scene's stepping asks of the race's presentation: the hub menu,
// the pause and results menus, the pause prompt, the HUD manager, the
// billboards and the render pipe's script data. The scene answers it where
// it owns those objects; the stepping holds only this, so it never reaches
// their code. A call for an object the scene does not have (no hub outside
// the main menu, no HUD manager without local players) does nothing.
//
// Threads: the physics task's, on the Lua thread's worker.
#include "tavik/core/array.h"
#include "tavik/core/types.h"

namespace tavik {

class AudioSystem;
class GameSystems;
class GameVehicleSystem;
class HubMenu;
class LuaState;
class PlayerSystem;
class RaceHudHooks;
class Scope;
struct FrameTimeSample;
struct GameVisual;
struct PlayerNamePos;
struct ResultsMenuInput;
struct ResultsMenuVisual;
struct UserInputs;

class StepPresentationHooks {
public:
    // --- The physics task ---
    // In the hub, the reload hot key: the menu actions cheat held and
    // unlockCell pressed this frame on controller slot 0; it also shows the
    // hub's hidden items.
    virtual bool TakeHubReloadKey(const UserInputs& inputs) = 0;
    // After the scripts ran again: the render pipe's script data, before
    // the gameplay's.
    virtual void ReloadRenderScripts(GameSystems& systems, LuaState& lua) = 0;
    // After the gameplay's: the menus', HUDs' and billboards' script data,
    // in the order they depend on each other.
    virtual void ReloadUiScripts(GameSystems& systems, LuaState& lua) = 0;
    // The results views of the first `players` controllers (at most four)
    // follow their layout scripts.
    virtual void LoadResultsLayouts(u32 players) = 0;
    virtual bool IsPauseMenuOpen() const = 0;
    // The "Quit simulator?" prompt's frame; true while it shows.
    virtual bool UpdateSimPausedWindow(bool escapePressed) = 0;

    // --- The ticks ---
    // The main menu's hub runs.
    virtual bool InHub() const = 0;
    // What the gameplay's ticks hand on: the HUD manager and the hub (null
    // where there is none), and whether the hub shows its vehicle.
    virtual RaceHudHooks* TickHud() = 0;
    virtual HubMenu* TickHub() = 0;
    virtual bool IsHubVehicleShown() const = 0;
    // Before each tick, after the gameplay's.
    virtual void StepHubTick(GameVehicleSystem* vehicles, const FrameTimeSample& fixedTime) = 0;
    // The pre-update, not repredicting, in this order: the hub's frame, the
    // pause menu's (into visual.pauseMenu), then per local player with a
    // results menu its frame.
    virtual void StepHubFrame(Scope& frameScope, UserInputs& inputs, const FrameTimeSample& fixedTime,
                              GameVisual& visual, GameSystems* systems) = 0;
    virtual void StepPauseMenu(Scope& frameScope, const UserInputs& inputs, u32 numLocalPlayers, AudioSystem* audio,
                               bool blockOpen, const PlayerSystem* players, GameVisual& visual) = 0;
    virtual bool HasResultsMenu(u32 controller) const = 0;
    virtual ResultsMenuVisual* StepResultsMenu(u32 controller, const ResultsMenuInput& input) = 0;
    virtual bool IsResultsMenuDone(u32 controller) const = 0;
    // The post-update, not repredicting, after the gameplay's GUI: the HUD
    // manager's frame (into visual.hudManager), then the billboards'.
    virtual void StepRaceHud(Scope& frameScope, GameVisual& visual, const PlayerSystem* players, bool hideSelects,
                             const UserInputs& inputs) = 0;
    // The sector billboards of the first `players` local players (at most
    // four), into visual.m_trackSectorBillboardsVisual.
    virtual void StepSectorBillboards(Scope& frameScope, GameVisual& visual, u32 players) = 0;
    virtual bool HasNameBillboards() const = 0;
    virtual void StepNameBillboards(Scope& frameScope, GameVisual& visual, ArrayView<PlayerNamePos> names) = 0;

protected:
    ~StepPresentationHooks() = default;
};

}  // namespace tavik
