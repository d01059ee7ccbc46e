#include "render/game_render_pipe.h"

#include "config/game_app_config.h"

#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/service_life.h"
#include "tavik/rendering/pipeline_assets.h"

namespace tavik {

GameRenderPipe::GameRenderPipe(Scope&, const char* name, gx::GpuDevice& device, const RenderConfig& settings,
                               MarkupSystem* markup, ArrayView<const TextureId> targets, VrDevice* hmd,
                               ConstantBufferId cb, u32 numViews, u32 numSamples)
    : m_name(name ? name : ""),
      m_device(&device),
      m_settings(&settings),
      m_markup(markup),
      m_hmd(hmd),
      m_cb(cb),
      m_numViews(numViews),
      m_numSamples(numSamples) {
    // Extra targets are reported and left out; none is read past the array.
    tqAssertMsg(targets.Size() >= 1 && targets.Size() <= kMaxTargets, "numTargets == 1 || numTargets == 2");
    m_numTargets = targets.Size() < kMaxTargets ? targets.Size() : kMaxTargets;
    for (u32 i = 0; i < m_numTargets; ++i) m_targets[i] = targets[i];
    internal::ReportServiceLife("GameRenderPipe", this, true);
}

GameRenderPipe::~GameRenderPipe() { internal::ReportServiceLife("GameRenderPipe", this, false); }

void GameRenderPipe::Precache(Scope&, gx::GpuDevice& device, AssetScope& assets) {
    tqAssertMsg(&device == m_device.Get(), "m_device == systems.m_gpuDevice");
    m_pipelineEffect = assets.Find(kPipelineEffectAsset);
    m_testFormat = assets.Find(kTestShaderFormatAsset);
}

const RenderConfig& GameRenderPipe::Settings() const { return *m_settings; }

void GameRenderPipe::Init(Scope&) { m_ready = 1; }

// The pipeline has no script-tuned values yet.
void GameRenderPipe::ReloadLuaData(LuaState&) {}

void GameRenderPipe::ReleaseGpuResources(gx::GpuDevice& device) {
    tqAssertMsg(&device == m_device.Get(), "device == m_device");
    m_ready = 0;
}

}  // namespace tavik
