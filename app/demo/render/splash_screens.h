#pragma once
// The splash sequence shown while the game starts: each image fades in,
// holds and fades out; the last one holds while the game is still loading.
// Moving to the next image raises the start-up profile request.
//
// SplashSequence is the timing alone; SplashScreens loads the images in an
// asset scope of its own and draws the sequence into the back buffer.
#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/bind.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/owner.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/gx/texture_factory.h"

namespace tavik {

namespace gx {
struct DrawItem;
struct RenderPass;
}  // namespace gx
class PhysicsDebugRenderer;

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

// The scripts' records: a transition is a number, the texture a name object,
// the effect a table or a SplashEffect (splash_lua.cpp).
template <class T>
struct LuaRecord;
template <>
struct LuaRecord<SplashEffect> {
    static const bind::TypeBinding& Get();
};
template <>
struct LuaRecord<SplashConfig> {
    static const bind::TypeBinding& Get();
};

// The 16 floats of the splash shader's "params" constant buffer.
struct SplashParams {
    float background[4];  // the grey level g, four times
    float scaleOffset[4];  // 1/rx, 1/ry and the offsets that centre the image
    float fade[4];        // whiteness, visibility, |sin(total time)|, 0
    float loading[4];     // the loading image in the bottom-left corner
};
static_assert(sizeof(SplashParams) == 64);

class SplashSequence {
public:
    // A frame's step is clamped to this range before it advances the sequence.
    static constexpr float kMinStep = 0.001f;
    static constexpr float kMaxStep = 0.444f;

    // effects must outlive the sequence; none: finished at once.
    SplashSequence(u32 count, const SplashEffect* effects);

    // One frame. done: the start-up work is over (the last image holds
    // until then). step: the frame's seconds.
    void Step(bool done, float step);

    // The shader constants for a back buffer of width x height, the current
    // image's size and the loading image's (0 x 0: none, the image's own).
    static SplashParams MakeParams(float grey, float white, float visible, float totalTime, u32 width, u32 height,
                                   u32 imageWidth, u32 imageHeight, u32 loadingWidth, u32 loadingHeight);
    // The current frame's constants (see MakeParams).
    SplashParams Params(u32 width, u32 height, u32 imageWidth, u32 imageHeight, u32 loadingWidth,
                        u32 loadingHeight) const;

    u32 Count() const { return m_count; }
    u32 Current() const { return m_current; }
    float SplashTime() const { return m_time; }
    // The background level: 1 when the current image fades in from white.
    float Grey() const;
    float White() const { return m_white; }
    float Visible() const { return m_visible; }

    Atomic m_finished{0};  // the last image has faded out

private:
    // The current image is over: the next one starts, or the sequence ends.
    void EndSplash();

    u32 m_count;
    const SplashEffect* m_effects;
    u32 m_current = 0;
    float m_time = 0.0f;       // in the current image
    float m_totalTime = 0.0f;  // since the first loaded frame
    float m_white = 0.0f;
    float m_visible = 0.0f;
};

class SplashScreens {
public:
    static constexpr u32 kArenaBytes = 1u << 20;
    static constexpr u32 kAssetCapacity = 16;
    static constexpr u32 kFactoryCapacity = 16;
    // Below this step a frame waits out kPacingSeconds, helping the pool.
    static constexpr float kPacingStep = 0.004f;
    static constexpr double kPacingSeconds = 0.003;

    // The arena comes from parent, which must outlive the splash. configs
    // are copied. loading names the loading texture (the empty name: none).
    // The "Splash" asset scope is a child of assets with assets' workers as
    // its users, each of which updates it every frame and releases it once.
    SplashScreens(Scope& parent, u32 count, const SplashConfig* configs, AssetName loading, AssetScope& assets,
                  TextureFactory& textures, gx::GpuDevice& device);
    ~SplashScreens();
    SplashScreens(const SplashScreens&) = delete;
    SplashScreens& operator=(const SplashScreens&) = delete;

    // Window thread, once per start-up frame: clears the back buffer until
    // the images have loaded, then draws the sequence. parent holds the
    // frame's temporary objects.
    void Draw(Scope& parent, gx::GpuContext& context, TextureId backBuffer, bool done, float step);

    // Both ids go back before the splash is destroyed.
    void ReleaseGpuResources(gx::GpuDevice& device);

    AssetScope& Assets() { return *m_assets; }
    const SplashSequence& Sequence() const { return m_sequence; }
    bool Finished() const { return int(m_sequence.m_finished) != 0; }
    BufferId QuadBuffer() const { return m_quad; }
    ConstantBufferId ParamsBuffer() const { return m_params; }

    Atomic m_loaded{0};  // every asset of the splash scope has loaded; set by the loaded callback

private:
    static void OnSplashLoaded(void* self);
    // The first loaded frame: quad, "params", pass and one item per image.
    void CreateGraphics(TextureId backBuffer);
    void Clear(Scope& temp, gx::GpuContext& context, TextureId backBuffer, float grey);

    OwnId<BufferId> m_quad;            // "SplashScreens-quad"
    OwnId<ConstantBufferId> m_params;  // "params"
    gx::GpuDevice& m_device;
    u32 m_count;
    bool m_graphicsReady = false;
    StackAlloc m_arenaAlloc;
    // Unwound before the ids are checked: the callback record, the asset
    // scope, then the pass and items.
    Scope m_scope;
    SplashEffect* m_effects;  // per image, in the arena
    SplashSequence m_sequence;
    AssetScope* m_assets = nullptr;
    gx::ShaderPackAsset m_shaders;
    TextureAsset m_loadingTexture;       // no storage without one
    TextureAsset* m_textures = nullptr;  // per image
    const gx::DrawItem** m_items = nullptr;
    gx::RenderPass* m_pass = nullptr;
};

// The physics debug renderer's assets, requested once while the services
// are built: "pipeline.fxp" (kept by the renderer) and "test.sfmt".
void RequestPhysicsDebugAssets(PhysicsDebugRenderer& renderer, AssetScope& assets, gx::GpuDevice& device);

}  // namespace tavik

tqTYPE_NAME(tavik::SplashEffect::Transition, "enum tavik::SplashEffect::Transition");
tqREFLECT(tavik::SplashEffect, "struct tavik::SplashEffect", tqFIELD(in), tqFIELD(out), tqFIELD(inDuration),
          tqFIELD(holdDuration), tqFIELD(outDuration), tqENUMERATOR(BlackFade), tqENUMERATOR(WhiteFade),
          bind::LuaExposedWithTable());
tqREFLECT(tavik::SplashConfig, "struct tavik::SplashConfig", tqFIELD(texture), tqFIELD(effect),
          bind::LuaExposedWithTable());
// The start-up state reads the scripts' list of images.
tqTYPE_NAME((tavik::ArrayData<tavik::SplashConfig>), "struct tavik::ArrayData<struct tavik::SplashConfig,0> ");
