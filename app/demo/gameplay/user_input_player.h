#pragma once
// One local player's input configuration.
#include "gameplay/user_input_config.h"
#include "tavik/input/game_control_config.h"
#include "tavik/input/input_context.h"

namespace tavik {

// Four contexts in the order Dev, Vehicle, Menu, InGameUpgrade (the context
// indices of UserInputRecord), and the configuration they are built from.
struct UserInputConfig::Player {
    Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Rebuilds the four contexts' mappings from config.
    void SetUpMappings();

    InputContext contexts[4];
    ControlsConfig config;
    // The editor's working copy; config views its items.
    EditableControlsConfig editable;
};

}  // namespace tavik
