#pragma once
// The game's audio: the FMOD Studio system, created and initialised once by
// the game systems, with all of FMOD's memory on the engine heap (tag
// "FMOD") and all of its files read from the pack "audio_data". Every audio
// decision is the script "GameAudio"'s. When FMOD cannot be created the game
// runs silent (IsAvailable false) and the script hooks still run.
#include "fmod/fmod_common.h"
#include "gameplay/race_audio_hooks.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/lua/lua.h"

namespace FMOD {
class System;
namespace Studio {
class System;
}
}  // namespace FMOD

namespace tavik {

class BlobLoader;
class FilePack;
class VrDevice;

// What the file callbacks hand FMOD for one open file (engine heap, "FMOD").
struct FmodFileHandle {
    const u8* data;
    u32 size;
    u32 position;
    void* packFile;  // the pack's token, given back to FilePack::Close
};

// FMOD's file callbacks over a FilePack (the user data); banks and sounds.
FMOD_RESULT FmodFileOpen(const char* name, unsigned int* filesize, void** handle, void* userData);
FMOD_RESULT FmodFileClose(void* handle, void* userData);
FMOD_RESULT FmodFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void* userData);
FMOD_RESULT FmodFileSeek(void* handle, unsigned int position, void* userData);
// FMOD's memory callbacks: the engine heap under the tag "FMOD".
void* FmodAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char* source);
void* FmodRealloc(void* block, unsigned int size, FMOD_MEMORY_TYPE type, const char* source);
void FmodFree(void* block, FMOD_MEMORY_TYPE type, const char* source);
// A failed FMOD result: the assertion with text, then "FMOD_RESULT == %d!"
// on standard output. True when result is FMOD_OK.
bool FmodCheck(FMOD_RESULT result, const char* text);

class AudioSystem final : public RaceAudioHooks {
public:
    static constexpr int kMaxChannels = 4000;

    // hmd: the headset, whose audio device takes the output when it has one
    // (may be null). extraDriverData: where the output is captured (option
    // audiocapture, handed to FMOD as its driver data; null for none); a
    // path that cannot be written gets one ERROR and no capture.
    // frameRate: frames per second of the game.
    AudioSystem(LuaState& lua, BlobLoader& blobs, VrDevice* hmd, const char* extraDriverData, float frameRate);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Hands a vehicle to the audio script's NewVehicle.
    void NewVehicle(LuaState& lua, LuaTableReference& vehicleScript, const char* audioConfig, bool inMenu) override;

    bool IsAvailable() const { return m_studio != nullptr; }
    FMOD::Studio::System* Studio() const { return m_studio; }
    // The low-level system under the Studio system; null without one.
    FMOD::System* LowLevel() const { return m_lowLevel; }
    // The pack "audio_data", FMOD's user data for file access; null when
    // the data has none.
    FilePack* Pack() const { return m_pack.Get(); }
    const char* ExtraDriverData() const { return m_extraDriverData; }
    float FrameRate() const { return m_frameRate; }

    // Finds the script table "GameAudio", keeps the audio script object its
    // "New" makes and hands it the two FMOD systems ("PreCache", nil when
    // missing); the constructor does it once the game script has run, a
    // script reload again. False without the table.
    bool LoadScript();
    LuaState& Lua() const { return *m_lua; }
    // Sends a named game event to the audio script's "OnEvent" (self, name).
    // Script errors take the way of every script call (lua_call.h).
    void OnEvent(const char* name) override;
    // A vehicle's event to the audio script's "OnVehicleEvent" (self, the
    // vehicle's script table, name).
    void OnVehicleEvent(const LuaTableReference& vehicle, const char* name) override;
    // The script table "GameAudio" and the object its "New" made; empty
    // without the table.
    LuaTableReference m_gameAudio;
    LuaTableReference m_script;

    // --- The scene's calls (audio_world.cpp) ---
    // One listener per local viewport, at most eight; FMOD keeps at least
    // one, so 0 tells FMOD 1 and sets no listener.
    void SetNumListeners(u32 count) override;
    u32 NumListeners() const { return m_numListeners; }
    // A listener's place, for listeners below NumListeners only; a refusal
    // is reported ("FMOD_RESULT == %d!").
    bool SetListenerAttributes(int listener, const FMOD_3D_ATTRIBUTES& attributes);
    // A camera as a listener: the translation row, the velocity, the third
    // row forward and the second up; NaN components become 0.
    static FMOD_3D_ATTRIBUTES ListenerAttributes(const Mat4& world, const TVec4<float>& velocity);
    // Whether the script module defines the function: the frame's calls skip
    // what a script leaves out.
    bool HasModuleFunction(const char* name) const;
    // The frame's end: the script's "Update" (self, listener count) and FMOD's
    // update.
    void Update();
    // The audio script's "InitWorld" (self, the rules object), "Dispose"
    // (self) and "SetMusic" (self, track name).
    void InitWorld(const LuaTableReference& rules) override;
    void DisposeWorld() override;
    void SetMusic(const char* track) override;
    u32 m_numListeners = 1;

private:
    void StartStudio(VrDevice* hmd);
    LuaState* m_lua;
    BlobLoader* m_blobs;
    Owner<FilePack> m_pack;
    FMOD::Studio::System* m_studio = nullptr;
    FMOD::System* m_lowLevel = nullptr;
    // False once initialize failed: the frame's FMOD calls are then left
    // out, as each would fail again.
    bool m_initialized = false;
    const char* m_extraDriverData;
    float m_frameRate;
};

}  // namespace tavik
