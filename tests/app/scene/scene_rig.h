#pragma once
// A game scene on the game's systems: built on worker 0 once every worker
// has loaded, handed to the body there (at once, or loaded across frames),
// and freed after it.
#include <chrono>
#include <functional>
#include <vector>

#include "app/loop/systems_rig.h"
#include "hud/pause_menu.h"
#include "loop/game_loop.h"
#include "loop/game_states.h"
#include "scene/game_scene.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/gx/texture_name.h"
#include "tavik/rendering/pipeline_assets.h"
#include "tavik/rendering/streaming_model_pool.h"
#include "thread/task_support.h"

namespace tavik::test {

// The worker record of a logical thread (one worker of the pool).
inline internal::ThreadId LogicalWorker(const internal::ThreadId& base, const TaskSection& logical) {
    internal::ThreadId t = base;
    t.mask = logical.WorkersUsed();
    t.index = s32(__builtin_ctz(t.mask));
    return t;
}

// Every worker of t's pool, the Lua thread's first: what the task loop's
// workers do in one frame, in an order no loading stage waits in.
inline std::vector<internal::ThreadId> WorkersLuaFirst(GameSystems& systems, const internal::ThreadId& t) {
    std::vector<internal::ThreadId> workers;
    workers.push_back(LogicalWorker(t, systems.m_luaThread));
    for (s32 i = 0; i < t.poolSize; ++i) {
        internal::ThreadId w = t;
        w.index = i;
        w.mask = 1u << i;
        if (w.mask != workers[0].mask) workers.push_back(w);
    }
    return workers;
}

// One loading frame: every worker of the pool in turn, the Lua thread's
// first; then, unless present is false, the window thread's present, which
// runs the GPU device's queued resource tasks as a game frame does.
inline bool LoadingFrame(GameSystems& systems, internal::ThreadId& t, GameScene& scene, Scope& scratch,
                         bool present = true) {
    UserInputs inputs;
    bool loaded = true;
    for (internal::ThreadId& w : WorkersLuaFirst(systems, t)) {
        AsWorker as(w);
        loaded = scene.UpdateLoading_SPMD(scratch, systems, w, inputs) && loaded;
        // Each worker hands its finished reads to their factories, as in a frame.
        if (systems.m_blobs) systems.m_blobs->Update(w);
    }
    if (present && systems.m_gpuDevice) systems.m_gpuDevice->Present();
    return loaded;
}

// True while loads the scene's scope claimed are still in flight: the game
// shuts a scene down over frames until they land, and a completion must
// never reach a freed scene.
inline bool SceneLoadsInFlight(const GameScene& scene) {
    // The streamed vehicle models too: the hub shows its vehicle from the first frame.
    if (const StreamingModelPool* pool = scene.m_renderData.m_streamingModelPool; pool && !pool->LoadsFinished())
        return true;
    if (!scene.m_assets) return false;
    const u32 loads = scene.m_assets->LoadsInProgress();
    return loads != 0 && loads != AssetScope::kAllLoaded;
}

inline constexpr TextureName kSceneRigOverlayCircle = GetTextureDxt5("ability_overlay_circle_01.tga");
inline constexpr TextureName kSceneRigOverlayHex = GetTextureDxt5("ability_overlay_hex_01.tga");
// The menus' models the sample scripts name: the hub's own, the loading
// icon's, the sample model standing in for the rest, the hub platform's and
// the vehicle select info's.
inline constexpr const char* kSceneRigMenuModels[] = {"hub_menu.mdl", "menu_loading.mdl", "sample.mdl",
                                                        "hub_platform.mdl", "menu_vehicle_select.mdl"};

struct SceneRig {
    using Body = std::function<void(GameSystems&, internal::ThreadId&, GameScene&)>;

    s32 workers = 2;
    GameSceneConfig config;
    bool ran = false;
    // The assertions construction reported, when expected; -1 fails the
    // test on any.
    bool expectAssertions = false;
    int constructionAssertions = -1;

    void Run(const Body& body) {
        SystemsRig rig;
        rig.workers = workers;
        // The scene's own requests cannot load inside the one frame the body
        // runs in (a request reaches the reads two frames later): the shader
        // pack every scene asks for is loaded over the frames before, so the
        // scene finds it loaded, as a scene after the first does in the game.
        HeapScope warmOwner(1u << 16);
        AssetScope* warm = nullptr;
        GameScene* scene = nullptr;
        // By time, not frames: a loaded machine runs many empty frames
        // before the pack arrives.
        const auto warmDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        rig.frame = [&](Scope&, GameSystems& systems, internal::ThreadId& t) {
            if (systems.m_gpuDevice && systems.m_assetScope) {
                if (!warm) {
                    warm = warmOwner.Get().New<AssetScope>(warmOwner.Get(), TaskSection::FromMask(t.poolMask), 32, 32,
                                                           *systems.m_assetScope, "scene rig warm-up");
                    systems.m_gpuDevice->GetShaderPackPool().Load(*warm, kMaterialEffectAsset);
                    // The render data's probes ask for the pipeline's pack.
                    systems.m_gpuDevice->GetShaderPackPool().Load(*warm, kPipelineEffectAsset);
                    // And every scene's sector barriers their overlay textures.
                    if (systems.m_textureFactory) {
                        systems.m_textureFactory->Load(*warm, AssetName(kSceneRigOverlayCircle.text));
                        systems.m_textureFactory->Load(*warm, AssetName(kSceneRigOverlayHex.text));
                        // The hub's screens, the game-mode picture, the tutorial loading
                        // picture, the splash page's, the tracks' and the controls pages'
                        // pictures, and the pause menu's controller layouts.
                        for (const char* hub : {"rgb=holo_screen_bkg_c.png.rgb&a=holo_screen_bkg_a.png.r&dxt5.tex",
                                                "rgba=clouds.tga.rgba&dxt5.tex", "rgba=Korvo_splash.png.rgba.tex",
                                                "rgba=Korvo_loading.tga.rgba.tex", "rgba=Korvo_title.tga.rgba.tex",
                                                "rgba=track_ring.png.rgba.tex", "rgba=track_ring_reverse.png.rgba.tex",
                                                "rgba=controls_Keyboard.png.rgba.tex",
                                                "rgba=controls_Keyboard_full.png.rgba.tex",
                                                "rgba=controls_Gamepad.png.rgba.tex",
                                                "rgba=controls_Gamepad_full.png.rgba.tex",
                                                PauseMenuV::kGamepadPicture, PauseMenuV::kVivePicture})
                            systems.m_textureFactory->Load(*warm, AssetName(hub));
                    }
                    // And the menus their models.
                    if (systems.m_modelFactory) {
                        for (const char* model : kSceneRigMenuModels)
                            systems.m_modelFactory->Load(AssetName(model), *warm);
                    }
                    warm->Close();
                }
                if (!scene && !WarmFrame(systems, t, *warm) && std::chrono::steady_clock::now() < warmDeadline)
                    return false;
            }
            if (!scene) {
                scene = Create(systems, t);
                body(systems, t, *scene);
                ran = true;
            }
            if (!Settled(systems, t, *scene)) return false;
            ReleaseStreamedModels(systems, t, *scene);
            FreeGameScene(scene);
            scene = nullptr;
            if (warm)
                for (internal::ThreadId& w : WorkersLuaFirst(systems, t)) {
                    AsWorker as(w);
                    warm->Release(w);
                }
            return true;
        };
        rig.Run();
    }

    // Loads the scene one loading frame per game frame, as the game does:
    // the loader sees a frame's requests two frames later, so assets the
    // scene's own scope asks for arrive only across frames. prepare runs
    // before the first loading frame; body once the scene has loaded, or
    // after loadFrameLimit frames and loadSecondsLimit seconds (loaded stays
    // false): a busy machine starves the loader, so frames alone are no measure.
    bool loaded = false;
    int loadFrameLimit = 600;
    double loadSecondsLimit = 30.0;
    void RunLoaded(const Body& prepare, const Body& body) {
        RunLoadedSteps(prepare, {[&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
                           body(systems, t, scene);
                           return true;
                       }});
    }

    // As RunLoaded, with the body in steps that need game frames between
    // them (what a step requests loads only across frames): each step runs
    // once a frame until it returns true, the next from the frame after. A
    // fatal failure skips the steps left.
    using Step = std::function<bool(GameSystems&, internal::ThreadId&, GameScene&)>;
    void RunLoadedSteps(const Body& prepare, const std::vector<Step>& steps) {
        SystemsRig rig;
        rig.workers = workers;
        GameScene* scene = nullptr;
        bool loadDone = false;
        size_t next = 0;
        int frames = 0;
        const auto start = std::chrono::steady_clock::now();
        rig.frame = [&](Scope&, GameSystems& systems, internal::ThreadId& t) {
            if (!scene) {
                scene = Create(systems, t);
                prepare(systems, t, *scene);
            }
            if (!loadDone) {
                HeapScope scratch(1u << 16);
                loaded = LoadingFrame(systems, t, *scene, scratch.Get());
                const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
                if (!loaded && (++frames < loadFrameLimit || waited.count() < loadSecondsLimit)) return false;
                loadDone = true;
            }
            if (next < steps.size()) {
                if (steps[next](systems, t, *scene)) ++next;
                if (::testing::Test::HasFatalFailure()) next = steps.size();
                if (next < steps.size()) return false;
                ran = true;
            }
            if (!Settled(systems, t, *scene)) return false;
            ReleaseStreamedModels(systems, t, *scene);
            FreeGameScene(scene);
            scene = nullptr;
            return true;
        };
        rig.Run();
    }

private:
    // One frame of the warm-up scope on every worker, then the present: a
    // model's geometry and materials resolve on the window thread's worker
    // alone, and their buffers are made at the present. True once loaded.
    static bool WarmFrame(GameSystems& systems, internal::ThreadId& t, AssetScope& warm) {
        bool loaded = true;
        for (internal::ThreadId& w : WorkersLuaFirst(systems, t)) {
            AsWorker as(w);
            loaded = warm.Update(w) == AssetScope::kLoaded && loaded;
        }
        systems.m_gpuDevice->Present();
        return loaded;
    }

    // One more loading frame while the scene's loads are in flight; true
    // once it may be freed (or the time is up: the scene's own error line
    // then reports what is left).
    std::chrono::steady_clock::time_point m_settleDeadline{};
    bool Settled(GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        if (!SceneLoadsInFlight(scene)) return true;
        const auto now = std::chrono::steady_clock::now();
        if (m_settleDeadline == std::chrono::steady_clock::time_point{})
            m_settleDeadline = now + std::chrono::seconds(60);
        if (now >= m_settleDeadline) return true;
        HeapScope scratch(1u << 16);
        LoadingFrame(systems, t, scene, scratch.Get());
        return false;
    }

    // A scene that streamed models (the hub shows its vehicle) gives their
    // groups back through its own shutdown phases before it may be freed.
    static void ReleaseStreamedModels(GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        const StreamingModelPool* pool = scene.m_renderData.m_streamingModelPool;
        if (!pool || pool->NumGroups() == 0) return;
        std::vector<internal::ThreadId> workers = WorkersLuaFirst(systems, t);
        for (u32 frame = 1000; frame < 1060 && !scene.IsShutdownDone(); ++frame) {
            for (internal::ThreadId& w : workers) {
                AsWorker as(w);
                scene.ShutdownScene_SPMD(systems, w, frame);
            }
            if (systems.m_gpuDevice) systems.m_gpuDevice->Present();
        }
    }

    GameScene* Create(GameSystems& systems, internal::ThreadId& t) {
        if (!expectAssertions) return NewGameScene(t, systems, FrameTime{}, config);
        ExpectAssertions asserts;
        GameScene* scene = NewGameScene(t, systems, FrameTime{}, config);
        constructionAssertions = asserts.Count();
        return scene;
    }
};

}  // namespace tavik::test
