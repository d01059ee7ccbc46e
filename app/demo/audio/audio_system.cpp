#include "audio/audio_system.h"

#include "fmod/fmod_studio.hpp"
#include "tavik/core/log.h"
#include "tavik/core/service_life.h"
#include "tavik/vr/vr_system.h"

namespace tavik {

namespace {
constexpr const char* kAudioChannel = "Audio";

bool Check(FMOD_RESULT result, const char* call) {
    if (result == FMOD_OK) return true;
    tqLogError(kAudioChannel, "%s failed: %s", call, FMOD_ErrorString(result));
    return false;
}
}  // namespace

AudioSystem::AudioSystem(LuaState& lua, BlobLoader& blobs, VrDevice* hmd, const char* extraDriverData, float frameRate)
    : m_lua(&lua), m_blobs(&blobs), m_extraDriverData(extraDriverData), m_frameRate(frameRate) {
    internal::ReportServiceLife("AudioSystem", this, true);
    StartStudio(hmd);
    // Without FMOD the script hooks still run: the game keeps its events.
    LoadScript();
}

void AudioSystem::StartStudio(VrDevice* hmd) {
    FMOD::Studio::System* studio = nullptr;
    if (!Check(FMOD::Studio::System::create(&studio), "FMOD::Studio::System::create")) return;
    if (!Check(studio->initialize(kMaxChannels, FMOD_STUDIO_INIT_NORMAL, FMOD_INIT_NORMAL,
                                  const_cast<char*>(m_extraDriverData)),
               "FMOD::Studio::System::initialize")) {
        studio->release();
        return;
    }
    m_studio = studio;
    if (hmd) {
        FMOD::System* core = nullptr;
        // A headset without an audio device of its own keeps the default output.
        if (Check(m_studio->getCoreSystem(&core), "FMOD::Studio::System::getCoreSystem")) hmd->AttachAudio(core);
    }
}

AudioSystem::~AudioSystem() {
    if (m_lua && m_lua->L) {
        if (!m_script.Empty()) m_script.Release(m_lua->L);
        if (!m_gameAudio.Empty()) m_gameAudio.Release(m_lua->L);
    }
    if (m_studio) m_studio->release();
    internal::ReportServiceLife("AudioSystem", this, false);
}

bool AudioSystem::LoadScript() {
    if (!m_lua || !m_lua->L) return false;
    TryGetGlobal(m_gameAudio, m_lua->L, LuaGlobalKey("GameAudio"));
    if (m_gameAudio.Empty()) return false;
    if (!m_script.Empty()) m_script.Release(m_lua->L);
    LuaPCall1(m_script, *m_lua, LuaTableKey(&m_gameAudio, "New"), m_gameAudio);
    return true;
}

void AudioSystem::OnEvent(const char* name) {
    if (!m_lua || !m_lua->L) return;
    LuaPCall2(*m_lua, LuaTableKey(&m_script, "OnEvent"), m_script, name);
}

void AudioSystem::OnVehicleEvent(const LuaTableReference& vehicle, const char* name) {
    if (!m_lua || !m_lua->L) return;
    LuaPCall3(*m_lua, LuaTableKey(&m_script, "OnVehicleEvent"), m_script, vehicle, name);
}

}  // namespace tavik
