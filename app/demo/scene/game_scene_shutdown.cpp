// The scene's shutdown over the last frames of its life: releases on the
// logical threads, then every worker unwinds its own scope, then the worker
// scopes are freed; only then may the scene object be destroyed.
#include "gameplay/gameplay_data.h"
#include "config/game_systems.h"
#include "scene/game_record.h"
#include "scene/game_scene.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/model_group.h"
#include "tavik/rendering/streaming_model_pool.h"

namespace tavik {

namespace {

// Record saves handed to a job and not finished yet.
constinit Atomic s_pendingRecordSaves{0};

// Loads of the scene's own asset scope still to complete: their completions
// would reach a scope the phases unwind, and their assets would never be
// released.
bool SceneAssetLoadsInFlight(const AssetScope* assets) {
    if (!assets) return false;
    const u32 loads = assets->LoadsInProgress();
    return loads != 0 && loads != AssetScope::kAllLoaded;
}

// Job data: the record itself, owned by the job from the push on.
void RunSceneRecordSave(void* data, internal::ThreadId*) {
    auto* record = static_cast<GameRecord*>(data);
    record->SaveRecordToFile();  // logs its own failure
    GameRecord::Destroy(record);
    --s_pendingRecordSaves;
}

}  // namespace

void GameScene::InitShutdown(internal::ThreadId& t, GameSystems& systems) {
    const s32 workers = t.poolSize < kMaxPoolWorkers ? t.poolSize : kMaxPoolWorkers;
    m_numShutdownCounters = workers > 0 ? u32(workers) : 0;
    for (TaskSection& phase : m_shutdownPhases) TaskSection::Init(phase);
    m_recordSaveJobs = &systems.m_backgroundJobs;
}

bool GameScene::IsShutdownDone() const { return internal::IsTaskSectionDone(m_shutdownPhases[2]); }

void GameScene::ShutdownScene_SPMD(GameSystems& sys, internal::ThreadId& t, u32 frameIndex) {
    const u32 start = u32(int(m_shutdownStartFrame));
    StreamingModelPool* pool = m_renderData.m_streamingModelPool;
    if (start == 0) {
        tqTHREAD_BEGIN(, sys.m_windowThread, t)
            // Groups still loading would be torn down under their loads.
            if ((!pool || pool->LoadsFinished()) && !SceneAssetLoadsInFlight(m_assets))
                m_shutdownStartFrame = int(frameIndex + 1);
        tqTHREAD_END
    }
    if (start == 0 || start >= frameIndex) {
        if (pool) pool->SPMD_Update(t, sys.m_gpuDevice.Get());
        return;
    }

    const internal::ThreadId* own = GetCurrentThreadInfo();
    tqAssertMsg(!own || own->mask == t.mask, "thread == GetCurrentThreadInfo()");
    const u32 index = u32(t.index);
    tqAssertMsg(index < m_numShutdownCounters, "idxThread < m_shutdownCounters.Size()");
    if (index >= m_numShutdownCounters) return;
    const u32 step = m_shutdownCounters[index];
    if (step >= 4) return;
    m_shutdownCounters[index] = step + 1;
    // Step 0 is a frame of slack after the start frame.
    if (step == 1) RunShutdownPhase0(sys, t);
    if (step == 2) RunShutdownPhase1(t);
    if (step == 3) RunShutdownPhase2(sys, t);
}

void GameScene::RunShutdownPhase0(GameSystems& sys, internal::ThreadId& t) {
    StreamingModelPool* pool = m_renderData.m_streamingModelPool;
    tqTASK_BEGIN(, m_shutdownPhases[0], t)
        // Each worker releases its share of the scene's assets; the start
        // waited for their loads.
        if (m_assets) m_assets->Release(t);
        tqTHREAD_BEGIN(, sys.m_windowThread, t)
            DisposeGraphics(sys);
        tqTHREAD_END
        if (pool) pool->SPMD_ReleaseAll(t);
        // Nothing may hold a script reference once the scopes unwind.
        tqTHREAD_BEGIN(, sys.m_luaThread, t)
            if (m_gameplay) m_gameplay->DisposeScene(sys);
            // IsLoaded stays answerable while the scopes unwind: the
            // shutdown only starts once loading has ended.
            m_initTask = nullptr;
        tqTHREAD_END
        tqTHREAD_BEGIN(, sys.m_guiThread, t)
            DisposeMarkup();
        tqTHREAD_END
    tqTASK_END
}

void GameScene::RunShutdownPhase1(internal::ThreadId& t) {
    tqTASK_BEGIN(, m_shutdownPhases[1], t)
        // No worker may still use an object of the scopes.
        tqWAIT(, m_shutdownPhases[0]);
        if (Scope* scope = m_workerScopes.Get(u32(t.index))) scope->Unwind();
    tqTASK_END
}

void GameScene::RunShutdownPhase2(GameSystems& sys, internal::ThreadId& t) {
    tqTASK_BEGIN(, m_shutdownPhases[2], t)
        tqTHREAD_BEGIN(, sys.m_luaThread, t)
            tqWAIT(, m_shutdownPhases[1]);
            // What lived in the scopes is gone: nothing may point at it.
            m_userInputs = nullptr;
            m_feedbackInputs = {};
            m_gameSceneWindow = nullptr;
            m_ui = Ui{};
            m_gameplay = nullptr;
            m_cameraSystem = nullptr;
            m_renderData = RenderData{};
            m_assets = nullptr;
            m_workerScopes.Release();
        tqTHREAD_END
    tqTASK_END
}

void GameScene::DisposeGraphics(GameSystems& sys) {
    gx::GpuDevice* gpu = sys.m_gpuDevice.Get();
    if (!gpu) return;
    if (StreamingModelPool* pool = m_renderData.m_streamingModelPool) pool->DisposeGraphics(*gpu);
    if (gx::ModelGroup* world = m_renderData.m_worldGroup) world->DisposeGraphics(*gpu);
    if (m_gameplay) m_gameplay->DisposeGraphics(*gpu);
    DisposeInterfaceGraphics(*gpu);
}

void GameScene::DisposeMarkup() { DisposeInterfaceMarkup(); }

void GameScene::SaveRecordingInBackground() {
    GameRecord* record = m_recording;
    m_recording = nullptr;
    if (!record) return;
    ++s_pendingRecordSaves;
    if (m_recordSaveJobs)
        m_recordSaveJobs->PushJob(JobPool::Job{&RunSceneRecordSave, record});
    else
        RunSceneRecordSave(record, nullptr);
}

u32 GameScene::PendingRecordSaves() { return u32(int(s_pendingRecordSaves)); }

}  // namespace tavik
