/*
 * Brings up FMOD Studio on the engine's heap and file pack, and passes game events on to the Lua
 * audio script. The constructor installs the memory callbacks, opens the pack, lets StartStudio
 * configure and initialise FMOD, and finally has LoadScript create the script object that the
 * event methods call. The file callbacks serve reads straight from the pack's memory through a
 * small handle that holds the position. If FMOD cannot be created, StartStudio returns early and
 * the script receives null systems. The destructor releases the script references first, then
 * FMOD, then the pack.
 */
#include "audio/audio_system.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/lua_audio.h"
#include "core/os/os_file.h"
#include "fmod/fmod_studio.hpp"
#include "tavik/core/assert.h"
#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/core/service_life.h"
#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua_call.h"
#include "tavik/vr/vr_system.h"

namespace tavik {

namespace {
constexpr const char* kFmodChannel = "Fmod";
constexpr unsigned int kMinSoftwareChannels = 128;
constexpr FMOD_INITFLAGS kFmodInitFlags = FMOD_INIT_VOL0_BECOMES_VIRTUAL | FMOD_INIT_CHANNEL_DISTANCEFILTER |
                                          FMOD_INIT_CHANNEL_LOWPASS | FMOD_INIT_3D_RIGHTHANDED;
static_assert(kFmodInitFlags == 0x20304);

// Whether the capture can be written to path, as the WAV writer does it (a
// file beside it, renamed over it at the end); *reason says why not. A word
// that is no .wav file, as the option's bare "1" or the next option's name,
// is refused too: it would be a stray file in the program's folder.
bool CaptureTargetWritable(const char* path, const char** reason) {
    const size_t n = strlen(path);
    // A path shorter than four characters gets an empty tail, whose first character already fails
    // the test below, so nothing past its end is read. "take1.WAV" passes, "1" does not.
    const char* tail = n >= 4 ? path + n - 4 : "";
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (!(tail[0] == '.' && lower(tail[1]) == 'w' && lower(tail[2]) == 'a' && lower(tail[3]) == 'v')) {
        *reason = "not a file name ending in .wav (-audiocapture takes the WAV file to write)";
        return false;
    }
    s32 error = 0;
    // Opened only to find out what is there. A directory or other special file is refused, while a
    // missing file is fine, as the capture would create it.
    os::FileHandle existing = os::OpenFileRead(path, &error);
    if (existing) {
        os::CloseFile(existing);
    } else if (error == EISDIR || error == os::kErrorNotRegularFile) {
        *reason = os::FileErrorText(error);
        return false;
    }
    char prefix[4096], probe[4096 + 8];
    // snprintf returns the length it wanted to write, so a result of 4096 or more means the name
    // was cut. The longest path that passes has 4094 characters, plus the dot and the terminator.
    if (snprintf(prefix, sizeof(prefix), "%s.", path) >= int(sizeof(prefix))) {
        *reason = os::FileErrorText(ENAMETOOLONG);
        return false;
    }
    // Creating a real file beside the target tests the folder itself, which opening the target for
    // reading cannot do. The probe is removed again at once.
    os::FileHandle file = os::CreateTemporaryFile(prefix, probe, sizeof(probe), &error);
    if (!file) {
        *reason = os::FileErrorText(error);
        return false;
    }
    os::CloseFile(file);
    os::RemoveFile(probe, &error);
    return true;
}
}  // namespace

bool FmodCheck(FMOD_RESULT result, const char* text) {
    if (tqVerifyMsg(result == FMOD_OK, text)) return true;
    printf("FMOD_RESULT == %d!\n", int(result));
    // Flushed at once, so the number is not left in the buffer if the program stops soon after.
    fflush(stdout);
    return false;
}

// ---- Memory and file callbacks (any FMOD thread) ----

void* FmodAlloc(unsigned int size, FMOD_MEMORY_TYPE, const char*) { return AlignedMalloc(size, 8, memory_tags::kFMOD); }

void* FmodRealloc(void* block, unsigned int size, FMOD_MEMORY_TYPE type, const char* source) {
    // A null block means a new allocation, which goes through FmodAlloc to get the 8-byte
    // alignment and the FMOD tag.
    if (!block) return FmodAlloc(size, type, source);
    return Realloc(block, size);
}

void FmodFree(void* block, FMOD_MEMORY_TYPE, const char*) { AlignedFree(block); }

FMOD_RESULT FmodFileOpen(const char* name, unsigned int* filesize, void** handle, void* userData) {
    tqPROFILE_ZONE("FmodFileOpen");
    if (!tqVerifyMsg(userData, "userdata")) return FMOD_ERR_INVALID_PARAM;
    if (!name || !filesize || !handle) return FMOD_ERR_INVALID_PARAM;
    FilePack* pack = static_cast<FilePack*>(userData);
    const u8* data = nullptr;
    u32 size = 0;
    // The pack hands out a pointer to the file's bytes and its size, so later reads are plain
    // copies. The returned token must go back through Close, which FmodFileClose does.
    void* packFile = pack->OpenRead(name, &data, &size, true);
    if (!packFile) {
        tqLogError(kFmodChannel, "File not found: %s", name);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    auto* h = static_cast<FmodFileHandle*>(AlignedMalloc(sizeof(FmodFileHandle), 8, memory_tags::kFMOD));
    if (!h) {
        // Without a handle FMOD will never call FmodFileClose for this file, so the pack's token
        // is given back here.
        pack->Close(packFile);
        return FMOD_ERR_MEMORY;
    }
    *h = FmodFileHandle{data, size, 0, packFile};
    *handle = h;
    *filesize = size;
    return FMOD_OK;
}

FMOD_RESULT FmodFileClose(void* handle, void* userData) {
    tqPROFILE_ZONE("FmodFileClose");
    if (!tqVerifyMsg(userData && handle, "userdata && handle")) return FMOD_ERR_INVALID_PARAM;
    auto* h = static_cast<FmodFileHandle*>(handle);
    // The token is read out of the handle, so the pack's file is closed before the handle is
    // freed.
    static_cast<FilePack*>(userData)->Close(h->packFile);
    AlignedFree(h);
    return FMOD_OK;
}

FMOD_RESULT FmodFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void* userData) {
    tqPROFILE_ZONE("FmodFileRead");
    if (!tqVerifyMsg(userData && handle, "userdata && handle")) return FMOD_ERR_INVALID_PARAM;
    if (!bytesRead || (!buffer && sizeBytes)) return FMOD_ERR_INVALID_PARAM;
    auto* h = static_cast<FmodFileHandle*>(handle);
    // A seek may have gone past the end: nothing is left there.
    const u32 left = h->position < h->size ? h->size - h->position : 0;
    // The read is cut to what is left: 50 bytes asked for at position 90 of a 100-byte file copy
    // 10, and the position ends at 100.
    const u32 n = sizeBytes < left ? sizeBytes : left;
    // The buffer may be null when no bytes are asked for, and memcpy must not get a null pointer
    // even for length 0.
    if (n) memcpy(buffer, h->data + h->position, n);
    h->position += n;
    *bytesRead = n;
    return FMOD_OK;
}

FMOD_RESULT FmodFileSeek(void* handle, unsigned int position, void* userData) {
    if (!tqVerifyMsg(userData && handle, "userdata && handle")) return FMOD_ERR_INVALID_PARAM;
    // Any position is accepted here; FmodFileRead checks it against the size.
    static_cast<FmodFileHandle*>(handle)->position = position;
    return FMOD_OK;
}

// ---- Construction ----

AudioSystem::AudioSystem(LuaState& lua, BlobLoader& blobs, VrDevice* hmd, const char* extraDriverData, float frameRate)
    : m_lua(&lua), m_blobs(&blobs), m_extraDriverData(extraDriverData), m_frameRate(frameRate) {
    internal::ReportServiceLife("AudioSystem", this, true);
    // FMOD takes its memory functions only before its first object exists, so this precedes
    // StartStudio.
    FMOD_Memory_Initialize(nullptr, 0, &FmodAlloc, &FmodRealloc, &FmodFree, FMOD_MEMORY_ALL);
    {
        tqPROFILE_ZONE("AudioSystem");
        Owner<FilePack> pack = blobs.OpenPack("audio_data");
        m_pack = pack.Get();
        pack = nullptr;
        StartStudio(hmd);
    }
    // Without FMOD the script hooks still run, with nil systems.
    LoadScript();
}

void AudioSystem::StartStudio(VrDevice* hmd) {
    // A capture that cannot be written is said once here; the game plays on
    // without it rather than with an FMOD system that never started.
    const char* reason = nullptr;
    if (m_extraDriverData && !CaptureTargetWritable(m_extraDriverData, &reason)) {
        tqLogError(kFmodChannel, "Audio capture refused: %s: %s", m_extraDriverData, reason);
        m_extraDriverData = nullptr;
    }
    FMOD::Studio::System* fmod = nullptr;
    // FMOD_VERSION lets FMOD refuse headers that do not match the linked library.
    FMOD_RESULT r = FMOD::Studio::System::create(&fmod, FMOD_VERSION);
    FmodCheck(r, "r==FMOD_OK && \"FMOD::Studio::System::create(&fmod)\"");
    // Every later step needs the system.
    if (!fmod) return;
    m_studio = fmod;

    FMOD::System* system = nullptr;
    r = fmod->getLowLevelSystem(&system);
    FmodCheck(r, "r==FMOD_OK && \"fmod->getLowLevelSystem(&system)\"");
    m_lowLevel = system;
    if (system) {
        // Channel count, advanced settings, output type and buffer size have to be set before
        // initialize. The count is only ever raised: 64 becomes 128, 256 stays, and a failed query
        // counts as 0 and gives 128.
        int n = 0;
        if (system->getSoftwareChannels(&n) != FMOD_OK) n = 0;
        system->setSoftwareChannels(n > int(kMinSoftwareChannels) ? n : int(kMinSoftwareChannels));

        FMOD_ADVANCEDSETTINGS settings;
        memset(&settings, 0, sizeof(settings));
        // FMOD checks cbSize, so it is set before the query. Reading the current settings first
        // means that only the one field below changes.
        settings.cbSize = sizeof(FMOD_ADVANCEDSETTINGS);
        system->getAdvancedSettings(&settings);
        // Voices quieter than this become virtual, through FMOD_INIT_VOL0_BECOMES_VIRTUAL in the
        // init flags.
        settings.vol0virtualvol = 0.001f;
        system->setAdvancedSettings(&settings);

        if (m_extraDriverData) {
            // Capture: one mix buffer per frame, so each update writes one frame's samples.
            system->setOutput(FMOD_OUTPUTTYPE_WAVWRITER_NRT);
            int rate = 48000;
            system->getSoftwareFormat(&rate, nullptr, nullptr);
            // Samples in one game frame, with the fraction cut off: 48000 Hz gives 800 at 60
            // frames per second and 533 at 90.
            const unsigned int length = unsigned(float(rate) * (1.0f / m_frameRate));
            system->setDSPBufferSize(length, 1);
        }
    }

    // The last argument is the WAV writer's file name when capturing, and null otherwise.
    r = fmod->initialize(kMaxChannels, FMOD_STUDIO_INIT_ALLOW_MISSING_PLUGINS, kFmodInitFlags,
                         const_cast<char*>(m_extraDriverData));
    m_initialized = FmodCheck(r, "r==FMOD_OK && \"fmod->initialize(4000, studioFlags, flags, extraDriverData)\"");
    if (!system) return;
    r = system->set3DSettings(1, 1, 1);
    FmodCheck(r, "r==FMOD_OK && \"system->set3DSettings(1, 1, 1)\"");
    // A headset without an audio device of its own keeps the default output.
    if (hmd) hmd->AttachAudio(system);
    // The file callbacks cast their user data to a FilePack and refuse a null one.
    fmod->setUserData(m_pack.Get());
    system->setUserData(m_pack.Get());
    // The two null pointers are the asynchronous read and cancel functions, so FMOD uses the plain
    // read and seek. The -1 leaves its block size unchanged.
    system->setFileSystem(&FmodFileOpen, &FmodFileClose, &FmodFileRead, &FmodFileSeek, nullptr, nullptr, -1);
}

AudioSystem::~AudioSystem() {
    tqPROFILE_ZONE("DestroyAudioSystem");
    // The script references can only be released while the Lua state still exists.
    if (m_lua && m_lua->L) {
        if (!m_gameAudio.Empty()) m_gameAudio.Release(m_lua->L);
        if (!m_script.Empty()) m_script.Release(m_lua->L);
    }
    if (m_studio) {
        // Releasing the Studio system also frees the low-level one under it, so m_lowLevel is only
        // cleared. This comes before the pack's release because FMOD may still close files through
        // the callbacks.
        const FMOD_RESULT r = m_studio->release();
        FmodCheck(r, "r==FMOD_OK && \"m_fmod->release()\"");
    }
    m_studio = nullptr;
    m_lowLevel = nullptr;
    if (FilePack* pack = m_pack.Get()) pack->Release();
    m_pack = nullptr;
    internal::ReportServiceLife("AudioSystem", this, false);
}

bool AudioSystem::LoadScript() {
    if (!m_lua || !m_lua->L) return false;
    TryGetGlobal(m_gameAudio, m_lua->L, LuaGlobalKey("GameAudio"));
    if (m_gameAudio.Empty()) return false;
    // On a script reload the old object's reference is given back before "New" stores another in
    // its place.
    if (!m_script.Empty()) m_script.Release(m_lua->L);
    LuaPCall1(m_script, *m_lua, LuaTableKey(&m_gameAudio, "New"), m_gameAudio);
    // PreCache is optional. It runs after "New" because it takes the new script object as its
    // first argument.
    if (HasModuleFunction("PreCache"))
        LuaPCall3(*m_lua, LuaTableKey(&m_gameAudio, "PreCache"), m_script,
                  reinterpret_cast<FMODStudioSystem*>(m_studio), reinterpret_cast<FMODSystem*>(m_lowLevel));
    return true;
}

void AudioSystem::OnEvent(const char* name) {
    if (!m_lua || !m_lua->L) return;
    // The function is looked up on the script object, which is also passed as self; NewVehicle
    // instead looks its function up on the GameAudio table.
    LuaPCall2(*m_lua, LuaTableKey(&m_script, "OnEvent"), m_script, name);
}

void AudioSystem::OnVehicleEvent(const LuaTableReference& vehicle, const char* name) {
    if (!m_lua || !m_lua->L) return;
    LuaPCall3(*m_lua, LuaTableKey(&m_script, "OnVehicleEvent"), m_script, vehicle, name);
}

void AudioSystem::NewVehicle(LuaState& lua, LuaTableReference& vehicleScript, const char* audioConfig, bool inMenu) {
    LuaTableReference made;
    LuaPCall5(made, lua, LuaTableKey(&m_gameAudio, "NewVehicle"), m_script, vehicleScript, false, audioConfig, inMenu);
    // The caller's reference is filled only if it was empty, and then takes over the one the
    // script returned. Otherwise the caller's table stays, and the returned reference is released
    // so that it does not keep its table alive.
    if (vehicleScript.Empty())
        vehicleScript.Consume(made);
    else if (!made.Empty())
        made.Release(lua.L);
}

}  // namespace tavik
