#include "audio/audio_system.h"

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

}  // namespace tavik
