#include "render/splash_screens.h"

#include <algorithm>
#include <cmath>

#include "loop/game_interrupt.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace tavik {

namespace {

// The hold line is written once per process, however many sequences run.
constinit Atomic s_splashHoldLogged{0};

// A kind the script should not give is drawn as a fade from black.
bool SplashFadesWhite(SplashEffect::Transition kind) {
    if (kind == SplashEffect::WhiteFade) return true;
    tqAssertMsg(kind == SplashEffect::BlackFade, "false");
    return false;
}

}  // namespace

SplashScreens::SplashScreens(u32 count, const SplashConfig* configs, AssetName loading)
    : m_count(configs ? count : 0), m_configs(configs), m_loading(loading) {
    // The images are not drawn by this build: nothing to wait for.
    tqLogInfo("GameLoop", "Splash screen loaded");
    m_loaded = 1;
    if (m_count == 0) m_finished = 1;
}

float SplashScreens::Grey() const {
    if (m_current >= m_count) return 0.0f;
    return SplashFadesWhite(m_configs[m_current].effect.in) ? 1.0f : 0.0f;
}

void SplashScreens::EndSplash() {
    if (m_current + 1 >= m_count) {
        // Said before it is seen: the start-up state moves on as soon as it
        // reads the flag, and its line must come after this one.
        tqLogInfo("GameLoop", "Splash finished");
        m_finished = 1;
        return;
    }
    m_time = 0.0f;
    ++m_current;
    tqLogInfo("GameLoop", "...next splash...");
    g_profileCapture.startupRequest = 1;
}

void SplashScreens::Draw(bool done, float step) {
    // The last image stays faded out while it is still drawn.
    if (int(m_finished) || m_current >= m_count) return;
    step = std::clamp(step, kMinStep, kMaxStep);
    m_time += step;
    m_totalTime += step;
    const SplashEffect& e = m_configs[m_current].effect;
    const float holdEnd = e.inDuration + e.holdDuration;
    const bool holding = m_current + 1 == m_count && !done;
    if (holding) {
        m_time = std::min(m_time, holdEnd);
        if (s_splashHoldLogged.Swap(1) == 0)
            tqLogInfo("GameLoop", "Splash being held for loading tasks...");
    }
    float white = 0.0f, visible = 1.0f;
    const float t = m_time;
    if (t <= e.inDuration && e.inDuration != 0.0f) {
        const float s = t / e.inDuration;
        if (SplashFadesWhite(e.in))
            white = 1.0f - s;
        else
            visible = s;
    } else if (t > holdEnd && !holding) {
        // Without a fade-out the image ends with its hold: otherwise the
        // sequence could never leave it.
        const float q = t - holdEnd;
        const bool ends = e.outDuration == 0.0f || q > e.outDuration;
        const float s = e.outDuration == 0.0f ? 1.0f : std::min(q, e.outDuration) / e.outDuration;
        if (SplashFadesWhite(e.out))
            white = s;
        else
            visible = 1.0f - s;
        if (ends) EndSplash();
    }
    m_white = white;
    m_visible = visible;
}

SplashParams SplashScreens::MakeParams(float grey, float white, float visible, float totalTime, u32 width, u32 height,
                                       u32 imageWidth, u32 imageHeight, u32 loadingWidth, u32 loadingHeight) {
    SplashParams p{};
    if (!tqVerifyMsg(width && height && imageWidth && imageHeight, "width && height && imageWidth && imageHeight"))
        return p;
    if (!loadingWidth || !loadingHeight) {
        loadingWidth = imageWidth;
        loadingHeight = imageHeight;
    }
    float rx = float(imageWidth) / float(width), ry = float(imageHeight) / float(height);
    // One texel per pixel, unless the image is larger than the screen: then
    // it shrinks to fit, keeping its aspect.
    if (rx > 1.0f || ry > 1.0f) {
        const float larger = std::max(rx, ry);
        rx /= larger;
        ry /= larger;
    }
    const float lx = float(loadingWidth) / float(width), ly = float(loadingHeight) / float(height);
    for (float& g : p.background) g = grey;
    p.scaleOffset[0] = 1.0f / rx;
    p.scaleOffset[1] = 1.0f / ry;
    p.scaleOffset[2] = -0.5f * (1.0f - rx) / rx;
    p.scaleOffset[3] = -0.5f * (1.0f - ry) / ry;
    p.fade[0] = white;
    p.fade[1] = visible;
    p.fade[2] = std::fabs(std::sin(totalTime));
    p.fade[3] = 0.0f;
    p.loading[0] = 1.0f / lx;
    p.loading[1] = 1.0f / ly;
    p.loading[2] = 0.0f;
    p.loading[3] = (ly - 1.0f) / ly;
    return p;
}

SplashParams SplashScreens::Params(u32 width, u32 height, u32 imageWidth, u32 imageHeight, u32 loadingWidth,
                                   u32 loadingHeight) const {
    return MakeParams(Grey(), m_white, m_visible, m_totalTime, width, height, imageWidth, imageHeight, loadingWidth,
                      loadingHeight);
}

}  // namespace tavik
