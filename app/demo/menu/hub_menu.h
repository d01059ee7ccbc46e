#pragma once
// The menu hub's 3D menu as the scene drives it: a per-frame update that
// yields the hub's visual, a per-tick update, and the player's confirmed
// quit. Its pages, markup and models come with the front-end menus.
#include "config/game_scene_config.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

class GameVehicleSystem;
class GameplayData;
class Scope;
struct FrameTimeSample;
struct CameraTarget;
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

    // The hub camera of the current menu location into out; fallbackLookAt
    // is the point of interest when the location names none. Least form: one
    // location, whose eye is m_cameraEye.
    void GetCamera(CameraTarget& out, const TVec4<float>& fallbackLookAt) const;

    TVec4<float> m_cameraEye{0.0f, 2.0f, -10.0f, 1.0f};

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
    // Hidden menu items stay hidden; the scene clears it with the reload hot
    // key, and the hub reads it when it reads its menu data from the scripts.
    bool m_hideHiddenItems = true;
    HubMenuVisual m_visual;
    u32 m_ticks = 0;
    rde::string m_selectedScene;
    RaceRules m_selectedRules;
    bool m_competitionEntry = false;  // the race is entered for the event competition
};

}  // namespace tavik
