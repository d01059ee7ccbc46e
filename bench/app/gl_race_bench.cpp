// The sample race's frame time at 1280 x 720 and at the frame tests' 320 x
// 180 on the Direct3D 11 stand-in's two back ends: journal-only (checks and
// journals every call, draws no pixel) and GL on the machine's driver
// (llvmpipe where there is no GPU), with the process held to 4 cores and to
// every core it may use. A headless
// race on "ring" with 3 cars on the real game loop; the whole frame is timed
// (simulation, render, present) from a second after the start for a few
// seconds of racing. Reports ms per frame (the time column) and frames per
// second. On a software rasteriser the adapter is a low-power one, so the
// frame is the low-power one (half-size targets, allow-mode-1 effects off)
// unless the case draws every pass at full size, as -integrated 0 does.
//
// The cores are the process's CPU affinity, set on every thread it has
// (llvmpipe's rasteriser threads, started with the first GL device, are
// kept for the process) and inherited by the threads the race starts.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "../bench_smoke.h"
#include "app/loop/game_loop_rig.h"
#include "d3d11/d3d11.h"
#include "tavik/gx/gpu_device.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/race_state.h"
#include "race_home.h"
#include "scene/game_scene.h"

namespace tavik::test::gl_race_bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kWarmSeconds = 1.0;
constexpr double kRacingSeconds = 3.0;
// The smoke pass only shows the loop runs: a few frames past the start.
double WarmSeconds() { return bench::SmokeRun() ? 0.1 : kWarmSeconds; }
double RacingSeconds() { return bench::SmokeRun() ? 0.3 : kRacingSeconds; }

// Written on the Lua thread's worker, read after the run.
struct FrameClock : RaceStartClock {
    Clock::time_point first;
    u64 frames = 0;
    double seconds = 0.0;
};
FrameClock* s_clock = nullptr;

struct FrameSteer {
    static void Swapped() {}
    static void Frame(GameSystems& systems, internal::ThreadId&, const FrameTime&, GameFrameData& frame) {
        FrameClock& clock = *s_clock;
        const Clock::time_point now = Clock::now();
        const double racing = clock.Seconds(frame, now);
        if (racing < 0.0) return;
        if (racing < WarmSeconds()) return;
        if (clock.frames++ == 0) clock.first = now;
        clock.seconds = std::chrono::duration<double>(now - clock.first).count();
        if (racing >= WarmSeconds() + RacingSeconds()) systems.m_quit = 1;
    }
};

// Every thread of the process on the first `cores` CPUs of the set it was
// started with (all of them for 0); false when the set cannot be read.
bool HoldToCores(int cores, int* held) {
    static cpu_set_t s_start;
    static const bool s_read = sched_getaffinity(0, sizeof(s_start), &s_start) == 0;
    if (!s_read) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && (cores == 0 || n < cores); ++cpu)
        if (CPU_ISSET(cpu, &s_start)) {
            CPU_SET(cpu, &set);
            ++n;
        }
    std::error_code e;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", e))
        sched_setaffinity(pid_t(std::stoi(task.path().filename().string())), sizeof(set), &set);
    *held = n;
    return !e;
}

// The GL back end starts here, or the case is skipped.
bool GlStarts() {
    d3d11shim::SetBackEnd(d3d11shim::BackEnd::GL);
    ID3D11Device* device = nullptr;
    const HRESULT hr = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                                     D3D11_SDK_VERSION, nullptr, nullptr, &device, nullptr, nullptr);
    if (device) device->Release();
    return hr == S_OK;
}

void RaceFrame(benchmark::State& state) {
    const bool gl = state.range(0) != 0;
    const int cores = int(state.range(1));
    const u32 width = u32(state.range(2));
    const s32 post = s32(state.range(3));
    const s32 ao = s32(state.range(4));
    const bool full = state.range(5) != 0;
    const d3d11shim::BackEnd before = d3d11shim::GetBackEnd();
    int held = 0;
    if (!PrepareHome()) {
        state.SkipWithError("no scratch home with the sample lap");
    } else if (gl && !GlStarts()) {
        state.SkipWithError("the GL back end cannot start here");
    } else if (!HoldToCores(cores, &held)) {
        state.SkipWithError("the process's CPU affinity cannot be set");
    } else {
        d3d11shim::SetBackEnd(gl ? d3d11shim::BackEnd::GL : d3d11shim::BackEnd::JournalOnly);
        gx::SetIntegratedGpuOption(full ? 0 : -1);
        u64 frames = 0;
        double seconds = 0.0;
        for (auto _ : state) {
            FrameClock clock;
            s_clock = &clock;
            GameLoopRig rig;
            rig.workers = held;
            rig.config.window.width = width;
            rig.config.window.height = width * 9 / 16;
            rig.config.render.bloom = rig.config.render.cas = rig.config.render.taa = rig.config.render.motionBlur =
                post;
            rig.config.render.ssao = ao;
            rig.RaceOnRing();
            rig.Run(NewGameState<StartupState<SteeredPlayState<FrameSteer>>>(&rig.config.sceneConfig));
            s_clock = nullptr;
            if (clock.frames < 2) {
                state.SkipWithError(clock.started ? "the race drew too few frames" : "the race never started");
                break;
            }
            state.SetIterationTime(clock.seconds / double(clock.frames - 1));
            frames += clock.frames - 1;
            seconds += clock.seconds;
        }
        state.counters["frames"] = double(frames);
        state.counters["fps"] = seconds > 0 ? double(frames) / seconds : 0.0;
        state.counters["cores"] = double(held);
    }
    HoldToCores(0, &held);
    gx::SetIntegratedGpuOption(-1);
    d3d11shim::SetBackEnd(before);
}
// gl: 0 journal-only, 1 GL; cores: 4, or 0 for all; width: of a 16:9 window
// (320 is the frame tests' size); post: the post chain's bloom, sharpening,
// anti-aliasing and motion blur on (1, the default) or off; ao: the ambient
// occlusion on (1, the default) or off; full: the adapter's frame (0, the
// low-power one on a software rasteriser) or every pass at full size (1).
BENCHMARK(RaceFrame)
    ->ArgNames({"gl", "cores", "width", "post", "ao", "full"})
    ->ArgsProduct({{0, 1}, {4, 0}, {1280, 320}, {1, 0}, {1, 0}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavik::test::gl_race_bench
