#include "render/splash_screens.h"

#include "loop/game_interrupt.h"
#include "tavik/core/log.h"

namespace tavik {

SplashScreens::SplashScreens(u32 count, const SplashConfig* configs, AssetName loading)
    : m_count(configs ? count : 0), m_configs(configs), m_loading(loading) {
    // The images are not drawn by this build: nothing to wait for.
    tqLogInfo("GameLoop", "Splash screen loaded");
    m_loaded = 1;
    if (m_count == 0) m_finished = 1;
}

void SplashScreens::Draw(bool loaded, float elapsed) {
    if (int(m_finished) || m_current >= m_count) return;
    const SplashEffect& e = m_configs[m_current].effect;
    const bool last = m_current + 1 == m_count;
    const float holdEnd = e.inDuration + e.holdDuration;
    m_time += elapsed;
    if (last && !loaded && m_time >= holdEnd) {
        m_time = holdEnd;
        if (!m_holdLogged) tqLogInfo("GameLoop", "Splash being held for loading tasks...");
        m_holdLogged = true;
        return;
    }
    if (m_time < holdEnd + e.outDuration) return;
    if (last) {
        m_finished = 1;
        tqLogInfo("GameLoop", "Splash finished");
        return;
    }
    ++m_current;
    m_time = 0.0f;
    g_profileCapture.startupRequest = 1;
}

}  // namespace tavik
