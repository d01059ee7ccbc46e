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

// The 16 floats of the splash shader's "params" constant buffer.
struct SplashParams {
    float background[4];  // the grey level g, four times
    float scaleOffset[4];  // 1/rx, 1/ry and the offsets that centre the image
    float fade[4];        // whiteness, visibility, |sin(total time)|, 0
    float loading[4];     // the loading image in the bottom-left corner
};
static_assert(sizeof(SplashParams) == 64);

class SplashScreens {
public:
    // A frame's step is clamped to this range before it advances the sequence.
    static constexpr float kMinStep = 0.001f;
    static constexpr float kMaxStep = 0.444f;

    // configs must outlive the splash; loading names the loading texture.
    SplashScreens(u32 count, const SplashConfig* configs, AssetName loading);
    SplashScreens(const SplashScreens&) = delete;
    SplashScreens& operator=(const SplashScreens&) = delete;

    // Window thread, once per start-up frame. done: the start-up work is
    // over (the last image holds until then). step: the frame's seconds.
    void Draw(bool done, float step);

    // The shader constants for a back buffer of width x height, the current
    // image's size and the loading image's (0 x 0: none, the image's own).
    static SplashParams MakeParams(float grey, float white, float visible, float totalTime, u32 width, u32 height,
                                   u32 imageWidth, u32 imageHeight, u32 loadingWidth, u32 loadingHeight);
    // The current frame's constants (see MakeParams).
    SplashParams Params(u32 width, u32 height, u32 imageWidth, u32 imageHeight, u32 loadingWidth,
                        u32 loadingHeight) const;

    u32 Current() const { return m_current; }
    float SplashTime() const { return m_time; }
    // The background level: 1 when the current image fades in from white.
    float Grey() const;
    float White() const { return m_white; }
    float Visible() const { return m_visible; }

    Atomic m_loaded{0};    // the images have loaded
    Atomic m_finished{0};  // the last image has faded out

private:
    // The current image is over: the next one starts, or the sequence ends.
    void EndSplash();

    u32 m_count;
    const SplashConfig* m_configs;
    AssetName m_loading;
    u32 m_current = 0;
    float m_time = 0.0f;       // in the current image
    float m_totalTime = 0.0f;  // since the first loaded frame
    float m_white = 0.0f;
    float m_visible = 0.0f;
};

}  // namespace tavik
