#pragma once
// GameSystems built on worker 0 inside a real task-loop set-up, stepped
// until its asset scope has loaded, released by every worker and torn down
// when the loop ends, with a journal of the services' order.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/game_systems.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/blob/blob_loader.h"
#include "thread/support.h"
#include "thread/task_support.h"

namespace tavik::test {

struct Journal : GameSystemsJournal {
    std::vector<std::string> created, destroyed;
    void Created(const char* s) override { created.emplace_back(s); }
    void Destroyed(const char* s) override { destroyed.emplace_back(s); }
    std::vector<std::string> ReversedCreation() const { return {created.rbegin(), created.rend()}; }
};

struct SystemsRig {
    s32 workers = 2;
    BlobLoaderConfig blob;
    OsWindowParams window;
    gx::GpuDeviceConfig gpu;
    RenderConfig render;
    s32 vr = 0;
    AppSettings settings;
    Journal journal;
    // On worker 0 right after construction.
    std::function<void(GameSystems&, internal::ThreadId&)> check;
    // On worker 0 in every frame once all workers have loaded, with the
    // frame's scratch scope, until it returns true; shutdown waits for it.
    std::function<bool(Scope&, GameSystems&, internal::ThreadId&)> frame;
    // The loop ends after maxFrames frames once minSeconds have passed: a
    // loaded machine loads in more, slower frames.
    u32 maxFrames = 20000;
    double minSeconds = 30.0;

    // Results.
    bool built = false;
    u32 frames = 0;
    bool loadedEverywhere = false;
    bool releasedEverywhere = false;

    SystemsRig() {
        window.system = WindowSystemKind::Headless;
        window.width = 320;
        window.height = 200;
        blob.rootPath = TAVIK_SAMPLE_DATA "/";
        blob.archive = true;
        settings.ip = "";
    }

    void Run() {
        LoopRig rig;
        rig.workers = workers;
        rig.backgroundWorkers = 1;
        rig.memSize = 1 << 20;
        rig.scratchSize = 1 << 20;
        rig.arenaSize = 8 << 20;
        m_rig = &rig;
        m_start = std::chrono::steady_clock::now();
        rig.Run(&Setup, this);
        m_rig = nullptr;
    }

private:
    static void* Setup(Scope& threadScope, internal::ThreadId& thread, TaskLoop& loop, TaskLoop::Config& config) {
        auto* self = static_cast<SystemsRig*>(config.setupData);
        if (thread.index != 0) return nullptr;
        config.userData = self;
        config.userPrepare = &Prepare;
        config.userTask = &Task;
        config.userInterrupt = nullptr;
        self->blob.backgroundPool = self->m_rig->background;
        // The loop keeps allocating from the thread scope, so the systems'
        // scope has an allocator of its own; it ends with the thread scope,
        // on worker 0, after the loop.
        StackAlloc* alloc = threadScope.New<StackAlloc>(self->m_mainBlock.get(), kMainBlock);
        Scope* main = threadScope.New<Scope>(*alloc, "TaskLoop Main");
        self->m_systems = GameSystems::Create(*main, loop, thread, self->blob, self->window, self->gpu, self->render,
                                              self->vr, self->settings, &self->journal);
        self->built = true;
        if (self->check) self->check(*self->m_systems, thread);
        return nullptr;
    }

    static void* Prepare(Scope&, void* user, void*, void*, internal::ThreadId&, void**) {
        auto* self = static_cast<SystemsRig*>(user);
        if (int(self->m_released) == self->workers) {
            self->releasedEverywhere = true;
            return nullptr;
        }
        if (++self->frames > self->maxFrames &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - self->m_start).count() >= self->minSeconds)
            return nullptr;
        return self;
    }

    static void Task(Scope& scratch, void* user, void*, void*, internal::ThreadId& thread) {
        auto* self = static_cast<SystemsRig*>(user);
        GameSystems& gs = *self->m_systems;
        bool& loaded = self->m_workerLoaded[thread.index];
        bool& released = self->m_workerReleased[thread.index];
        if (!loaded) {
            if (gs.m_assetScope->Update(thread) == AssetScope::kLoaded) {
                loaded = true;
                if (++self->m_loaded == self->workers) self->loadedEverywhere = true;
            }
        } else if (self->frame && !int(self->m_framesDone) && int(self->m_loaded) == self->workers) {
            if (thread.index == 0 && self->frame(scratch, gs, thread)) self->m_framesDone = 1;
        } else if (int(self->m_loaded) == self->workers && !released) {
            if (gs.Shutdown(thread)) {
                released = true;
                ++self->m_released;
            }
        }
        gs.m_blobs->Update(thread);
    }

    static constexpr u32 kMainBlock = 8 << 20;
    std::unique_ptr<u8[]> m_mainBlock{new u8[kMainBlock]};
    LoopRig* m_rig = nullptr;
    std::chrono::steady_clock::time_point m_start;
    GameSystems* m_systems = nullptr;
    Atomic m_loaded{0};
    Atomic m_released{0};
    Atomic m_framesDone{0};
    bool m_workerLoaded[kMaxPoolWorkers] = {};
    bool m_workerReleased[kMaxPoolWorkers] = {};
};

// A frame step for SystemsRig::frame: once, an asset scope of the game's in
// owner that request fills (it is closed after); then, when it has loaded
// or a minute has passed, check once with whether it loaded; then the
// scope's release, until done.
inline std::function<bool(Scope&, GameSystems&, internal::ThreadId&)> LoadAssetsOnce(
    Scope& owner, const char* name, std::function<void(AssetScope&, GameSystems&)> request,
    std::function<void(bool loaded, AssetScope&, GameSystems&)> check) {
    struct State {
        AssetScope* assets = nullptr;
        bool loaded = false, checked = false;
        std::chrono::steady_clock::time_point deadline;
    };
    auto state = std::make_shared<State>();
    return [state, &owner, name, request, check](Scope&, GameSystems& systems, internal::ThreadId& t) {
        State& s = *state;
        if (!s.assets) {
            s.assets = owner.New<AssetScope>(owner, TaskSection::FromMask(t.poolMask), 4, 4, *systems.m_assetScope, name);
            request(*s.assets, systems);
            s.assets->Close();
            s.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        }
        if (!s.loaded) {
            s.loaded = s.assets->Update(t) == AssetScope::kLoaded;
            if (!s.loaded && std::chrono::steady_clock::now() < s.deadline) return false;
        }
        if (!s.checked) {
            s.checked = true;
            check(s.loaded, *s.assets, systems);
        }
        return s.assets->Release(t);
    };
}

}  // namespace tavik::test
