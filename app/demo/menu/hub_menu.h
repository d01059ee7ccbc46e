#pragma once
// The menu hub's 3D menu as the scene drives it: a per-frame update that
// yields the hub's visual, a per-tick update, and the player's confirmed
// quit. Its pages, markup and models come with the front-end menus.
#include "config/game_scene_config.h"
#include "tavik/core/types.h"

namespace tavik {

class GameVehicleSystem;
class GameplayData;
class Scope;
struct FrameTimeSample;
struct UserInputRecord;

struct HubMenuVisual {
    u32 frame = 0;
};

class HubMenu {
public:
    // menuInput: the inputs of player row 0's controller.
    HubMenuVisual* Update(Scope& frameScope, GameplayData& game, const UserInputRecord& menuInput,
                          const FrameTimeSample& fixedTime) {
        (void)frameScope, (void)game, (void)menuInput, (void)fixedTime;
        ++m_visual.frame;
        return &m_visual;
    }
    void UpdateTick(GameVehicleSystem* vehicles, const FrameTimeSample& fixedTime) {
        (void)vehicles, (void)fixedTime;
        ++m_ticks;
    }

    // The hub's selections into config: the chosen scene and its rules;
    // nothing while no scene is chosen.
    void FillSceneConfig(GameSceneConfig& config) const {
        if (m_selectedScene.empty()) return;
        config.scene = m_selectedScene;
        config.raceRules = m_selectedRules;
        config.competitionEntry = m_competitionEntry;
    }

    bool m_quitRequest = false;   // the player confirmed quitting
    bool m_startRequest = false;  // the player started a race
    HubMenuVisual m_visual;
    u32 m_ticks = 0;
    rde::string m_selectedScene;
    RaceRules m_selectedRules;
    bool m_competitionEntry = false;  // the race is entered for the event competition
};

}  // namespace tavik
