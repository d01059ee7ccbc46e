#pragma once
// The game's audio: the FMOD Studio system, created and initialised once by
// the game systems. When FMOD refuses, the failure is logged and the game
// runs silent (IsAvailable false).
#include "fmod/fmod_common.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/types.h"
#include "tavik/lua/lua.h"

namespace FMOD {
namespace Studio {
class System;
}
}  // namespace FMOD

namespace tavik {

class BlobLoader;
class VrDevice;

class AudioSystem {
public:
    static constexpr int kMaxChannels = 512;

    // hmd: the headset, whose audio device takes the output when it has one
    // (may be null). extraDriverData: where the output is captured (option
    // audiocapture, handed to FMOD as its driver data; null for none).
    // frameRate: frames per second of the game.
    AudioSystem(LuaState& lua, BlobLoader& blobs, VrDevice* hmd, const char* extraDriverData, float frameRate);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    bool IsAvailable() const { return m_studio != nullptr; }
    FMOD::Studio::System* Studio() const { return m_studio; }
    const char* ExtraDriverData() const { return m_extraDriverData; }
    float FrameRate() const { return m_frameRate; }

    // Finds the script table "GameAudio" and keeps the audio script object
    // its "New" makes; the constructor does it once the game script has run,
    // a script reload again. False without the table.
    bool LoadScript();
    LuaState& Lua() const { return *m_lua; }
    // Sends a named game event to the audio script's "OnEvent" (self, name).
    // Script errors take the way of every script call (lua_call.h).
    void OnEvent(const char* name);
    // A vehicle's event to the audio script's "OnVehicleEvent" (self, the
    // vehicle's script table, name).
    void OnVehicleEvent(const LuaTableReference& vehicle, const char* name);
    // The script table "GameAudio" and the object its "New" made; empty
    // without the table.
    LuaTableReference m_gameAudio;
    LuaTableReference m_script;

    // --- The scene's calls (audio_world.cpp) ---
    // One listener per local viewport, at most eight; FMOD keeps at least one.
    void SetNumListeners(u32 count);
    u32 NumListeners() const { return m_numListeners; }
    // A listener's place; a refusal is reported ("FMOD_RESULT == %d!").
    bool SetListenerAttributes(int listener, const FMOD_3D_ATTRIBUTES& attributes);
    // A camera as a listener: the translation row, the velocity, the third
    // row forward and the second up; NaN components become 0.
    static FMOD_3D_ATTRIBUTES ListenerAttributes(const Mat4& world, const TVec4<float>& velocity);
    // Whether the script module defines the function: the frame's calls skip
    // what a script leaves out.
    bool HasModuleFunction(const char* name) const;
    // The frame's end: the script module's "Update" (self) and FMOD's update.
    void Update();
    // The audio script's "InitWorld" (self, the rules object), "Dispose"
    // (self) and "SetMusic" (self, track name).
    void InitWorld(const LuaTableReference& rules);
    void DisposeWorld();
    void SetMusic(const char* track);
    u32 m_numListeners = 1;

private:
    void StartStudio(VrDevice* hmd);
    LuaState* m_lua;
    BlobLoader* m_blobs;
    FMOD::Studio::System* m_studio = nullptr;
    const char* m_extraDriverData;
    float m_frameRate;
};

}  // namespace tavik
