#pragma once
// What the race asks of its audio: listeners for its viewports, the audio
// script's world and music set up and torn down with the scene, and the
// race's named events (its start and countdown, checkpoints, the finish
// line, the menus) and its vehicles' own. It takes what a vehicle asks too,
// so the race hands the same pointer down to its vehicles. The audio system
// answers it; the race holds only this, so it never reaches the audio's own
// code. A null pointer leaves the race silent.
//
// Threads: the gameplay's, as the audio system's own calls.
#include "tavik/core/types.h"
#include "vehicle/vehicle_audio_hooks.h"

namespace tavik {

class LuaTableReference;

class RaceAudioHooks : public VehicleAudioHooks {
public:
    // One listener per local viewport.
    virtual void SetNumListeners(u32 count) = 0;
    // The scene's start and end for the audio script, with the race's rules
    // object.
    virtual void InitWorld(const LuaTableReference& rules) = 0;
    virtual void DisposeWorld() = 0;
    virtual void SetMusic(const char* track) = 0;
    // A named race event, and one of a vehicle (its script table).
    virtual void OnEvent(const char* name) = 0;
    virtual void OnVehicleEvent(const LuaTableReference& vehicle, const char* name) = 0;

protected:
    ~RaceAudioHooks() = default;
};

}  // namespace tavik
