#pragma once
// The splash sequence shown while the game starts: each image fades in,
// holds and fades out; the last one holds while the game is still loading.
// Moving to the next image raises the start-up profile request.
#include "tavik/core/asset_name.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"

namespace tavik {

struct SplashEffect {
    enum Transition : s32 { BlackFade = 0, WhiteFade = 1 };
    Transition in = BlackFade;
    Transition out = BlackFade;
    float inDuration = 0.0f;
    float holdDuration = 0.0f;
    float outDuration = 0.0f;
};

struct SplashConfig {
    AssetName texture;
    SplashEffect effect;
};

class SplashScreens {
public:
    // configs must outlive the splash; loading names the loading texture.
    SplashScreens(u32 count, const SplashConfig* configs, AssetName loading);
    SplashScreens(const SplashScreens&) = delete;
    SplashScreens& operator=(const SplashScreens&) = delete;

    // Window thread, once per start-up frame. loaded: the game has loaded
    // (the last image holds until then).
    void Draw(bool loaded, float elapsed);

    u32 Current() const { return m_current; }

    Atomic m_loaded{0};    // the images have loaded
    Atomic m_finished{0};  // the last image has faded out

private:
    u32 m_count;
    const SplashConfig* m_configs;
    AssetName m_loading;
    u32 m_current = 0;
    float m_time = 0.0f;  // in the current image
    bool m_holdLogged = false;
};

}  // namespace tavik
