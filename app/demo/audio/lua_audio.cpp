/*
 * Implements the audio methods that Lua scripts call, by turning each proxy into its FMOD object
 * with This() and reporting most failures through tqFMOD_VERIFY. LoadBankFile and CreateSound
 * build a "desktop/" path and let FMOD read it through file callbacks from a FilePack. That pack
 * is the user data of the FMOD system the call is made on, so it has to be set before anything
 * loads. Banks carry path and pack together in a FmodBankUserData, which the FmodBankFile
 * callbacks unpack before they call the plain FmodFile functions; sounds use those functions
 * directly.
 */
#include "audio/lua_audio.h"

#include <cmath>
#include <cstring>

#include "audio/audio_system.h"
#include "fmod/fmod_studio.hpp"
#include "tavik/core/assert_log.h"
#include "tavik/core/log.h"
#include "tavik/lua/lua_glue.h"

// A failed FMOD call: the assertion with the call's text; under a debugger
// the result code is logged before the break.
#define tqFMOD_VERIFY(r, text) tqVerifyMsgBreakLog((r) == FMOD_OK, text, "FMOD retval %d", int(r))

namespace tavik {

namespace {
constexpr const char* kLuaAudioChannel = "Fmod";
// An array rather than a pointer, so sizeof gives the length with the terminator: 8 characters
// plus 1 is 9.
constexpr const char kDesktopFolder[] = "desktop/";

// "desktop/" + name into out; false (and an ERROR) for a name that does not
// fit, which a cut would turn into another file's name.
template <size_t N>
bool LuaAudioPath(char (&out)[N], const char* name, const char* what) {
    // The zero fill supplies the terminator, since neither memcpy below copies one.
    memset(out, 0, N);
    const size_t length = name ? strlen(name) : 0;
    // Subtracting sizeof(kDesktopFolder) reserves the prefix and the terminator. With N = 128 the
    // limit is 128 - 9 = 119: such a name fills bytes 8 to 126 and byte 127 stays zero.
    if (!name || length > N - sizeof(kDesktopFolder)) {
        tqLogError(kLuaAudioChannel, "%s name too long or missing (%u bytes, at most %u): %.64s", what,
                   unsigned(length), unsigned(N - sizeof(kDesktopFolder)), name ? name : "(nil)");
        return false;
    }
    // The prefix goes in without its terminator, so that the name follows directly: "a.bank"
    // becomes "desktop/a.bank".
    memcpy(out, kDesktopFolder, sizeof(kDesktopFolder) - 1);
    memcpy(out + sizeof(kDesktopFolder) - 1, name, length);
    return true;
}
// These tie the limits in the header to the buffers: 128 - 9 = 119 and 512 - 9 = 503. The 512
// repeats the size of buf in CreateSound, so the two must change together.
static_assert(sizeof(FmodBankUserData::path) - sizeof(kDesktopFolder) == kMaxBankNameLength);
static_assert(512 - sizeof(kDesktopFolder) == kMaxSoundNameLength);

FMOD_3D_ATTRIBUTES LuaAudioAttributes(const Mat4& m, float vx, float vy, float vz) {
    FMOD_3D_ATTRIBUTES a;
    a.position = {m[3].x, m[3].y, m[3].z};
    a.velocity = {vx, vy, vz};
    a.forward = {m[2].x, m[2].y, m[2].z};
    a.up = {m[1].x, m[1].y, m[1].z};
    return a;
}
}  // namespace

// ---- Bank file callbacks ----

FMOD_RESULT FmodBankFileOpen(const char*, unsigned int* filesize, void** handle, void* userData) {
    // Without the user block there is neither path nor pack, so the error code makes FMOD give up
    // the file. The other three callbacks keep the same rule.
    if (!tqVerifyMsg(userData, "userdata")) return FMOD_ERR_INVALID_PARAM;
    auto* user = static_cast<FmodBankUserData*>(userData);
    // The path is ours, zero-terminated within its buffer.
    user->path[sizeof(user->path) - 1] = 0;
    return FmodFileOpen(user->path, filesize, handle, user->pack);
}

// The handle is the one FmodFileOpen gave out, so it must go back with the same pack; reading and
// seeking depend on that pairing too.
FMOD_RESULT FmodBankFileClose(void* handle, void* userData) {
    if (!tqVerifyMsg(userData, "userdata")) return FMOD_ERR_INVALID_PARAM;
    return FmodFileClose(handle, static_cast<FmodBankUserData*>(userData)->pack);
}

FMOD_RESULT FmodBankFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead,
                             void* userData) {
    if (!tqVerifyMsg(userData, "userdata")) return FMOD_ERR_INVALID_PARAM;
    return FmodFileRead(handle, buffer, sizeBytes, bytesRead, static_cast<FmodBankUserData*>(userData)->pack);
}

FMOD_RESULT FmodBankFileSeek(void* handle, unsigned int position, void* userData) {
    if (!tqVerifyMsg(userData, "userdata")) return FMOD_ERR_INVALID_PARAM;
    return FmodFileSeek(handle, position, static_cast<FmodBankUserData*>(userData)->pack);
}

// ---- FMODStudioSystem ----

FMODBus* FMODStudioSystem::GetMasterBus() {
    // Goes from path to GUID to bus. FMOD resolves paths through the strings bank, so that has to
    // be loaded first; if the bus is not found, the script gets nil.
    FMOD_GUID busId = {};
    FMOD_RESULT r = This().lookupID("bus:/", &busId);
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().lookupID(\\\"bus:/\\\", &busId)\"");
    FMOD::Studio::Bus* bus = nullptr;
    r = This().getBusByID(&busId, &bus);
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().getBusByID(&busId, &bus)\"");
    return reinterpret_cast<FMODBus*>(bus);
}

FMOD::Studio::Bank* FMODStudioSystem::LoadBankFile(const char* name, unsigned int flags) {
    FmodBankUserData user;
    memset(&user, 0, sizeof(user));
    if (!LuaAudioPath(user.path, name, "Bank")) return nullptr;
    void* pack = nullptr;
    // pack stays null when this call fails or no user data was set, and the test below catches
    // both.
    FMOD_RESULT r = This().getUserData(&pack);
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().getUserData(&user.systemUserdata)\"");
    user.pack = static_cast<FilePack*>(pack);
    if (!user.pack) {
        // The data has no pack "audio_data": nothing to read the bank from.
        tqLogError(kLuaAudioChannel, "No audio pack for bank %s", user.path);
        return nullptr;
    }

    FMOD_STUDIO_BANK_INFO info;
    memset(&info, 0, sizeof(info));
    info.size = sizeof(info);
    info.userdata = &user;
    // A length other than zero makes FMOD copy the block. That is what allows user to live on the
    // stack, since with a non-blocking flag the callbacks can still run after this function has
    // returned.
    info.userdatalength = sizeof(user);
    info.opencallback = &FmodBankFileOpen;
    info.closecallback = &FmodBankFileClose;
    info.readcallback = &FmodBankFileRead;
    info.seekcallback = &FmodBankFileSeek;
    FMOD::Studio::Bank* result = nullptr;
    r = This().loadBankCustom(&info, flags, &result);
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().loadBankCustom(&info, flags, &result)\"");
    tqAssertMsg(result, "result");
    // FMOD's own line before this one names the field it refused.
    if (!result) tqLogError(kLuaAudioChannel, "Bank %s not loaded: %s", user.path, FMOD_ErrorString(r));
    return result;
}

FMODEventInstance* FMODStudioSystem::CreateEventInstance(const char* path) {
    FMOD::Studio::EventInstance* result = nullptr;
    FMOD_GUID id = {};
    FMOD::Studio::EventDescription* description = nullptr;
    // Each step needs the one before it. An unknown path or a missing description skips
    // createInstance, so description is never used while null and the script gets nil.
    if (This().lookupID(path, &id) == FMOD_OK && This().getEventByID(&id, &description) == FMOD_OK)
        description->createInstance(&result);
    tqAssertMsg(result, "result");
    return reinterpret_cast<FMODEventInstance*>(result);
}

// ---- FMODEventInstance ----

void FMODEventInstance::Start() {
    const FMOD_RESULT r = This().start();
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().start()\"");
}

void FMODEventInstance::Stop(int flags) {
    const FMOD_RESULT r = This().stop(static_cast<FMOD_STUDIO_STOP_MODE>(flags));
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().stop((FMOD_STUDIO_STOP_MODE)flags)\"");
}

void FMODEventInstance::Release() {
    // FMOD destroys a released instance only once it has stopped, so without this stop a looping
    // event could play on with no handle left to end it. The result is ignored because only the
    // release decides whether the call succeeded.
    This().stop(FMOD_STUDIO_STOP_IMMEDIATE);
    const FMOD_RESULT r = This().release();
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().release()\"");
}

void FMODEventInstance::SetVolume(float v) {
    v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN fails the first test
    const FMOD_RESULT r = This().setVolume(v);
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().setVolume(v)\"");
}

void FMODEventInstance::SetPriority(float priority) {
    This().setProperty(FMOD_STUDIO_EVENT_PROPERTY_CHANNELPRIORITY, priority);
}

void FMODEventInstance::SetOcclusion(float direct, float reverb) {
    FMOD::ChannelGroup* group = nullptr;
    const FMOD_RESULT r = This().getChannelGroup(&group);
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().getChannelGroup(&group)\"");
    // group is still null when the call above fails, and the occlusion is then dropped, not stored
    // for later; a script has to set it again once the event plays.
    if (group) group->set3DOcclusion(direct, reverb);
}

void FMODEventInstance::Set3DAttributes(const Audio3DAttributes& attributes) {
    const TVec4<float>& v = attributes.velocity;
    const FMOD_3D_ATTRIBUTES a = LuaAudioAttributes(attributes.transform, v.x, v.y, v.z);
    const FMOD_RESULT r = This().set3DAttributes(&a);
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().set3DAttributes(&a)\"");
}

void FMODEventInstance::Set3DAttributesMatrix(const Mat4& transform) {
    // Zero velocity means that the emitter's own movement adds no Doppler shift; Set3DAttributes
    // is the variant that carries a velocity.
    const FMOD_3D_ATTRIBUTES a = LuaAudioAttributes(transform, 0.0f, 0.0f, 0.0f);
    const FMOD_RESULT r = This().set3DAttributes(&a);
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().set3DAttributes(&a)\"");
}

FMODParameterInstance* FMODEventInstance::GetParameter(const char* name) {
    FMOD::Studio::ParameterInstance* result = nullptr;
    const FMOD_RESULT r = This().getParameter(name, &result);
    // An unknown parameter name fails this check, and the null result reaches the script as nil.
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().getParameter(name, &result)\"");
    return reinterpret_cast<FMODParameterInstance*>(result);
}

// ---- Parameters, buses, channels ----

void FMODParameterInstance::SetValue(float value) { This().setValue(std::isnan(value) ? 0.0f : value); }

void FMODBus::SetVolume(float f) {
    // The value goes to FMOD as given, here and in FMODChannel::SetVolume; only the event
    // instance's SetVolume limits it to 0..1.
    const FMOD_RESULT r = This().setVolume(f);
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().setVolume(f)\"");
}

void FMODChannel::SetVolume(float f) {
    const FMOD_RESULT r = This().setVolume(f);
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().setVolume(f)\"");
}

void FMODChannel::Stop() {
    // Stopping invalidates the channel handle, so a later call through the same proxy returns an
    // FMOD error and fails its check.
    const FMOD_RESULT r = This().stop();
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().stop()\"");
}

// ---- FMODSystem ----

FMOD::Sound* FMODSystem::CreateSound(const char* name, unsigned int) {
    char buf[512];
    if (!LuaAudioPath(buf, name, "Sound")) return nullptr;
    FMOD_CREATESOUNDEXINFO ex;
    memset(&ex, 0, sizeof(ex));
    ex.cbsize = sizeof(ex);
    // The user data is the pack itself, with no path block around it, so the FmodFile functions
    // fit without the bank wrappers.
    ex.fileuseropen = &FmodFileOpen;
    ex.fileuserclose = &FmodFileClose;
    ex.fileuserread = &FmodFileRead;
    ex.fileuserseek = &FmodFileSeek;
    // Reads the user data of the core system, which FMOD keeps apart from that of the Studio
    // system used by LoadBankFile.
    FMOD_RESULT r = This().getUserData(&ex.fileuserdata);
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().getUserData(&ex.fileuserdata)\"");
    if (!ex.fileuserdata) {
        tqLogError(kLuaAudioChannel, "No audio pack for sound %s", buf);
        return nullptr;
    }
    FMOD::Sound* result = nullptr;
    // Without a non-blocking flag the sound is opened before the call returns, so buf and ex can
    // live on the stack.
    r = This().createSound(buf, FMOD_2D | FMOD_LOOP_NORMAL, &ex, &result);
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().createSound(buf, FMOD_2D | FMOD_LOOP_NORMAL, &ex, &result)\"");
    return result;
}

FMODChannel* FMODSystem::PlaySound(FMOD::Sound* sound, bool paused) {
    FMOD::Channel* result = nullptr;
    // The null channel group plays the sound in the system's master group. Playing the same sound
    // again gives another channel with its own volume.
    const FMOD_RESULT r = This().playSound(sound, nullptr, paused, &result);
    tqFMOD_VERIFY(r, "r==FMOD_OK && \"This().playSound(sound, 0, paused, &result)\"");
    return reinterpret_cast<FMODChannel*>(result);
}

void RegisterAudioLuaTypes(lua_State* L) {
    RegisterLuaType<Audio3DAttributes>(L);
    RegisterLuaType<FMODStudioSystem>(L);
    RegisterLuaType<FMODEventInstance>(L);
    RegisterLuaType<FMODBus>(L);
    RegisterLuaType<FMODParameterInstance>(L);
    RegisterLuaType<FMODSystem>(L);
    RegisterLuaType<FMODChannel>(L);
}

}  // namespace tavik

// The same seven types that RegisterAudioLuaTypes publishes; keep both lists in step when adding a
// proxy.
tqREGISTER_TYPE(tavik::Audio3DAttributes);
tqREGISTER_TYPE(tavik::FMODBus);
tqREGISTER_TYPE(tavik::FMODParameterInstance);
tqREGISTER_TYPE(tavik::FMODChannel);
tqREGISTER_TYPE(tavik::FMODEventInstance);
tqREGISTER_TYPE(tavik::FMODStudioSystem);
tqREGISTER_TYPE(tavik::FMODSystem);
