/*
 * Hands world start, world end, music and the per-frame tick to functions of the Lua audio script,
 * and passes the number and placement of listeners to FMOD Studio. SetNumListeners has to run
 * before SetListenerAttributes, which refuses an index at or above the stored count. In Update the
 * script runs first and FMOD second, so what the script asks for goes out in the same frame.
 */
#include "audio/audio_system.h"

#include <cmath>

#include "fmod/fmod_studio.hpp"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"

namespace tavik {

void AudioSystem::InitWorld(const LuaTableReference& rules) {
    if (!m_lua || !m_lua->L) return;
    LuaPCall2(*m_lua, LuaTableKey(&m_script, "InitWorld"), m_script, rules);
}

void AudioSystem::DisposeWorld() {
    if (!m_lua || !m_lua->L) return;
    LuaPCall1(*m_lua, LuaTableKey(&m_script, "Dispose"), m_script);
}

void AudioSystem::SetMusic(const char* track) {
    if (!m_lua || !m_lua->L) return;
    LuaPCall2(*m_lua, LuaTableKey(&m_script, "SetMusic"), m_script, track);
}

namespace {
FMOD_VECTOR ListenerVector(float x, float y, float z) {
    // NaN is replaced per component, so one bad coordinate leaves the other two intact; infinities
    // pass through.
    auto clean = [](float v) { return std::isnan(v) ? 0.0f : v; };
    return FMOD_VECTOR{clean(x), clean(y), clean(z)};
}
}  // namespace

void AudioSystem::SetNumListeners(u32 count) {
    // FMOD has room for eight; more viewports share none.
    m_numListeners = count > FMOD_MAX_LISTENERS ? FMOD_MAX_LISTENERS : count;
    // The count is stored even without FMOD, because Update hands it to the script.
    if (!m_studio) return;
    // FMOD needs at least one listener: a count of 0 still sets 1 here, while m_numListeners stays
    // 0 and SetListenerAttributes then refuses every index.
    const int i = m_numListeners < 1 ? 1 : int(m_numListeners);
    FmodCheck(m_studio->setNumListeners(i), "r==FMOD_OK && \"m_fmod->setNumListeners(i)\"");
}

bool AudioSystem::SetListenerAttributes(int listener, const FMOD_3D_ATTRIBUTES& attributes) {
    if (!m_studio || !m_initialized || listener < 0 || u32(listener) >= m_numListeners) return false;
    return FmodCheck(m_studio->setListenerAttributes(listener, &attributes),
                     "r==FMOD_OK && \"m_fmod->setListenerAttributes( idxPlayer, &f )\"");
}

FMOD_3D_ATTRIBUTES AudioSystem::ListenerAttributes(const Mat4& world, const TVec4<float>& velocity) {
    FMOD_3D_ATTRIBUTES a;
    a.position = ListenerVector(world[3].x, world[3].y, world[3].z);
    a.velocity = ListenerVector(velocity.x, velocity.y, velocity.z);
    a.forward = ListenerVector(world[2].x, world[2].y, world[2].z);
    a.up = ListenerVector(world[1].x, world[1].y, world[1].z);
    return a;
}

bool AudioSystem::HasModuleFunction(const char* name) const {
    if (!m_lua || !m_lua->L || m_gameAudio.Empty()) return false;
    lua_State* L = m_lua->L;
    // Restoring this top drops whatever was pushed, whether or not the module turned out to be a
    // table.
    const int top = lua_gettop(L);
    internal::PushValue(L, m_gameAudio);
    bool found = false;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, name);
        found = lua_isfunction(L, -1);
    }
    lua_settop(L, top);
    return found;
}

void AudioSystem::Update() {
    {
        tqPROFILE_ZONE("AudioUpdate");
        // The function is optional in the module. It is looked up in m_gameAudio but gets m_script
        // as its first argument.
        if (HasModuleFunction("Update"))
            LuaPCall2(*m_lua, LuaTableKey(&m_gameAudio, "Update"), m_script, int(m_numListeners));
    }
    if (!m_studio || !m_initialized) return;
    tqPROFILE_ZONE("FMODUpdate");
    FmodCheck(m_studio->update(), "r==FMOD_OK && \"m_fmod->update()\"");
}

}  // namespace tavik
