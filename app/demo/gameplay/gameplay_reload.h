#pragma once
// The game services the gameplay's script reload and precache use: taken
// from GameSystems by the gameplay itself; tests fill in the few they need.
#include "tavik/core/types.h"

namespace tavik {

class AssetScope;
class GameSystems;
class GameplayData;
class LuaState;
class ModelFactory;
class RaceAudioHooks;
class Scope;
class TextureFactory;
class VehicleParts;
struct GameSceneConfig;

struct GameplayScriptServices {
    LuaState* lua = nullptr;
    bool vr = false;                 // a VR system runs: its menu height is read
    VehicleParts* parts = nullptr;
    RaceAudioHooks* audio = nullptr;
    ModelFactory* models = nullptr;
    TextureFactory* textures = nullptr;

    static GameplayScriptServices Of(GameSystems& systems);
};

// GameplayData::ReloadLua and GameplayData::Precache over these services.
// Without an asset scope the precache loads no model or texture.
void ReloadGameplayLua(GameplayData& data, const GameplayScriptServices& services);
void PrecacheGameplay(GameplayData& data, Scope& scope, const GameplayScriptServices& services,
                      const GameSceneConfig& config, AssetScope* assets);

}  // namespace tavik
