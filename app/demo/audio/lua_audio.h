#pragma once
// The Lua audio types: empty proxies whose address is the FMOD object they
// stand for (This()), held by reference in Lua. FMOD owns every object; a
// script ends an event instance with "Release". A call on an object FMOD
// already freed reaches FMOD's handle check and fails like any FMOD call.
//
// Banks and sounds load from the pack "audio_data" under "desktop/".
#include "fmod/fmod_common.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/types.h"

struct lua_State;

namespace FMOD {
class System;
class Sound;
class Channel;
namespace Studio {
class System;
class Bank;
class Bus;
class EventInstance;
class ParameterInstance;
}  // namespace Studio
}  // namespace FMOD

namespace tavik {

class FilePack;

// A place for FMOD: the world transform's rows (right, up, forward,
// position; w unused) and the velocity (x, y, z).
struct Audio3DAttributes {
    Mat4 transform;
    TVec4<float> velocity;
};
static_assert(sizeof(Audio3DAttributes) == 80);

// The user block a bank load gives FMOD, copied by FMOD for the bank's file
// callbacks: the file's path in the pack, then the pack.
struct FmodBankUserData {
    char path[128];
    FilePack* pack;
};

// The longest names that fit the path buffers after "desktop/".
constexpr u32 kMaxBankNameLength = 119;
constexpr u32 kMaxSoundNameLength = 503;

struct FMODBus {
    FMOD::Studio::Bus& This() { return *reinterpret_cast<FMOD::Studio::Bus*>(this); }
    void SetVolume(float f);
};

struct FMODParameterInstance {
    FMOD::Studio::ParameterInstance& This() { return *reinterpret_cast<FMOD::Studio::ParameterInstance*>(this); }
    // NaN sets 0; FMOD clamps to the parameter's range.
    void SetValue(float value);
};

struct FMODChannel {
    FMOD::Channel& This() { return *reinterpret_cast<FMOD::Channel*>(this); }
    void SetVolume(float f);
    void Stop();
};

struct FMODEventInstance {
    FMOD::Studio::EventInstance& This() { return *reinterpret_cast<FMOD::Studio::EventInstance*>(this); }
    void Start();
    // 0 lets the event fade out, 1 stops it at once.
    void Stop(int flags);
    // Stops at once, then releases.
    void Release();
    // Limited to 0..1 (below 0 or NaN gives 0).
    void SetVolume(float v);
    void SetPriority(float priority);
    // Only while the event has a channel group (it is playing).
    void SetOcclusion(float direct, float reverb);
    void Set3DAttributes(const Audio3DAttributes& attributes);
    void Set3DAttributesMatrix(const Mat4& transform);
    FMODParameterInstance* GetParameter(const char* name);
};

struct FMODStudioSystem {
    FMOD::Studio::System& This() { return *reinterpret_cast<FMOD::Studio::System*>(this); }
    FMODBus* GetMasterBus();
    // "desktop/" + name from the pack; nil when it fails or the name is
    // longer than kMaxBankNameLength.
    FMOD::Studio::Bank* LoadBankFile(const char* name, unsigned int flags);
    FMODEventInstance* CreateEventInstance(const char* path);
};

struct FMODSystem {
    FMOD::System& This() { return *reinterpret_cast<FMOD::System*>(this); }
    // A looping 2D sound of "desktop/" + name; nil when it fails or the name
    // is longer than kMaxSoundNameLength. The number is not used.
    FMOD::Sound* CreateSound(const char* name, unsigned int unused);
    FMODChannel* PlaySound(FMOD::Sound* sound, bool paused);
};

// The bank file callbacks: FMOD's copy of a FmodBankUserData as user data;
// FMOD's file name is not used.
FMOD_RESULT FmodBankFileOpen(const char* name, unsigned int* filesize, void** handle, void* userData);
FMOD_RESULT FmodBankFileClose(void* handle, void* userData);
FMOD_RESULT FmodBankFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead,
                             void* userData);
FMOD_RESULT FmodBankFileSeek(void* handle, unsigned int position, void* userData);

// Publishes the audio types to a Lua state, with the game's other types.
void RegisterAudioLuaTypes(lua_State* L);

}  // namespace tavik

tqTYPE_NAME(FMOD::Studio::Bank, "class FMOD::Studio::Bank");
tqTYPE_NAME(FMOD::Sound, "class FMOD::Sound");

tqREFLECT(tavik::Audio3DAttributes, "struct tavik::Audio3DAttributes", bind::LuaExposed());
tqREFLECT(tavik::FMODBus, "struct tavik::FMODBus", tqMETHOD(SetVolume), bind::LuaExposed());
tqREFLECT(tavik::FMODParameterInstance, "struct tavik::FMODParameterInstance", tqMETHOD(SetValue), bind::LuaExposed());
tqREFLECT(tavik::FMODChannel, "struct tavik::FMODChannel", tqMETHOD(SetVolume), tqMETHOD(Stop), bind::LuaExposed());
tqREFLECT(tavik::FMODEventInstance, "struct tavik::FMODEventInstance", tqMETHOD(Start), tqMETHOD(Stop),
          tqMETHOD(Release), tqMETHOD(SetVolume), tqMETHOD(SetPriority), tqMETHOD(SetOcclusion),
          tqMETHOD(Set3DAttributes), tqMETHOD(Set3DAttributesMatrix), tqMETHOD(GetParameter), bind::LuaExposed());
tqREFLECT(tavik::FMODStudioSystem, "struct tavik::FMODStudioSystem", tqMETHOD(GetMasterBus), tqMETHOD(LoadBankFile),
          tqMETHOD(CreateEventInstance), bind::LuaExposed());
tqREFLECT(tavik::FMODSystem, "struct tavik::FMODSystem", tqMETHOD(CreateSound), tqMETHOD(PlaySound),
          bind::LuaExposed());
