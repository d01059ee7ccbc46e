#pragma once
// The game's render pipeline: renders each view into its targets (the back
// buffer, or the headset's two eye targets). Ready once its assets have
// loaded and Init has run.
//
// Threads: made and initialised on the window thread; the frame step reads
// the ready flag from any worker.
#include "tavik/core/array.h"
#include "tavik/core/interface.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

class AssetScope;
class LuaState;
class MarkupSystem;
class VrDevice;
struct AssetStorage;
struct RenderConfig;

class GameRenderPipe : public Interface<GameRenderPipe> {
public:
    static constexpr u32 kMaxTargets = 2;

    // targets: 1 (the back buffer) or 2 (the eye targets), copied. markup and
    // hmd may be null. numViews and numSamples are 1 in the game.
    GameRenderPipe(Scope& scope, const char* name, gx::GpuDevice& device, const RenderConfig& settings,
                   MarkupSystem* markup, ArrayView<const TextureId> targets, VrDevice* hmd, ConstantBufferId cb,
                   u32 numViews, u32 numSamples);
    ~GameRenderPipe();

    // Before the asset scope closes; device is the game's own device.
    void Precache(Scope& scope, gx::GpuDevice& device, AssetScope& assets);
    // Once the assets have loaded: sets the ready flag.
    void Init(Scope& scope);
    void ReloadLuaData(LuaState& lua);
    // In the last frame, on the GPU's thread.
    void ReleaseGpuResources(gx::GpuDevice& device);

    bool IsReady() const { return m_ready != 0; }
    const char* Name() const { return m_name; }
    ArrayView<const TextureId> Targets() const { return {m_targets, m_numTargets}; }
    const RenderConfig& Settings() const;

    Atomic m_ready{0};

private:
    const char* m_name;
    Ptr<gx::GpuDevice> m_device;
    Ptr<const RenderConfig> m_settings;
    MarkupSystem* m_markup;
    VrDevice* m_hmd;
    ConstantBufferId m_cb;
    TextureId m_targets[kMaxTargets] = {};
    u32 m_numTargets = 0;
    u32 m_numViews;
    u32 m_numSamples;
    AssetStorage* m_pipelineEffect = nullptr;
    AssetStorage* m_testFormat = nullptr;
};

}  // namespace tavik
