#include "config/game_app_config.h"

namespace tavik {

GameAppConfig::GameAppConfig() {
    window.title = "Korvo";
    sceneConfig.scene = "pits_garage_01";
    sceneConfig.raceRules.collision = false;
}

GameAppConfig::GameAppConfig(const GameAppConfig&) = default;
GameAppConfig::GameAppConfig(GameAppConfig&&) noexcept = default;

}  // namespace tavik
