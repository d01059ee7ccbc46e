// Culling 100,000 spheres against 4 cameras: the scene's four-wide test next
// to a loop of the same rule one sphere at a time. Argument 0: camera masks
// only; 1: also depth and coverage for every camera. The "s/test" counter is
// the time per sphere and camera.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "tavik/gx/draw_item_scene.h"

namespace tavik {
namespace {

// Both benchmarks build their own Fixture from a fixed seed, so they cull identical spheres
// against identical planes. The four-wide one hands the arrays to the engine as a BoundsCollection
// and a FrustumSet; the scalar one reads them directly and fills plain vectors. Buffers are set up
// before the timed loop, and iterations overwrite the same results. SetRate turns the loop time
// into a cost per test for both.
constexpr u32 kSpheres = 100000;
constexpr u32 kCameras = 4;

struct Fixture {
    Fixture() {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> pos(-300, 300), rad(0.1f, 8);
        for (std::vector<float>* a : {&x, &y, &z, &r}) a->resize(kSpheres);
        for (u32 i = 0; i < kSpheres; ++i) x[i] = pos(rng), y[i] = pos(rng) * 0.1f, z[i] = pos(rng), r[i] = rad(rng);
        // Four boxes around the origin, turned a little each.
        for (u32 f = 0; f < kCameras; ++f) {
            const float s = 100.0f + 40.0f * float(f);
            const float c = std::cos(0.3f * float(f)), n = std::sin(0.3f * float(f));
            // Six planes a camera, facing outwards: a point inside gives a negative value on all
            // six. Camera 0 has s = 100, so x = 30 gives -130 and -70 on the first two. Index 4 is
            // the near plane, which the scalar loop relies on.
            TVec4<float>* p = planes + 6 * f;
            p[0] = {-c, 0, -n, -s};
            p[1] = {c, 0, n, -s};
            p[2] = {0, -1, 0, -20};
            p[3] = {0, 1, 0, -20};
            p[4] = {n, 0, -c, -1};
            p[5] = {-n, 0, c, -s * 2};
            cameras[f] = {f, 0, 1.2f, 1};
        }
    }
    gx::BoundsCollection Bounds(bool coverage) {
        return {1, {kSpheres, x.data(), y.data(), z.data(), r.data()}, u8(coverage)};
    }
    gx::FrustumSet Frustra() const { return {kCameras, ArrayView<const TVec4<float>>(planes, 6 * kCameras)}; }

    std::vector<float> x, y, z, r;
    TVec4<float> planes[6 * kCameras];
    gx::SceneCamera cameras[kCameras];
};

void SetRate(benchmark::State& state) {
    // An iteration makes 400,000 tests; the inverted rate is time / (iterations * 400,000), so 1
    // ms an iteration reads as 2.5 ns.
    state.counters["s/test"] = benchmark::Counter(
        double(kSpheres) * kCameras, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BoundsVisibilityFourWide(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    Fixture f;
    std::vector<u8> block(8 << 20);
    StackAlloc alloc(block.data(), block.size());
    Scope scope(alloc, "bench");
    gx::BoundsCollection bounds = f.Bounds(full);
    const gx::PipelineInfo info{1, full ? 1u : 0u};
    gx::BoundsVisibility* vis =
        gx::AllocateVisibilityResults(scope, 1, &bounds, f.cameras, {&info, 1}, ~gx::StageMask(0));
    for (auto _ : state) {
        gx::ComputeBoundsVisibility(1, &bounds, vis, f.cameras, f.Frustra());
        benchmark::DoNotOptimize(vis->cameraMask[kSpheres / 2]);
    }
    SetRate(state);
}
BENCHMARK(BM_BoundsVisibilityFourWide)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BoundsVisibilityScalar(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    Fixture f;
    std::vector<u64> mask(kSpheres);
    std::vector<float> depth(full ? kSpheres * kCameras : 0), coverage(full ? kSpheres * kCameras : 0);
    for (auto _ : state) {
        for (u32 i = 0; i < kSpheres; ++i) {
            u64 m = 0;
            for (u32 k = 0; k < kCameras; ++k) {
                const TVec4<float>* p = f.planes + 6 * f.cameras[k].frustrum;
                bool in = true;
                float nearDist = 0;
                for (int j = 0; j < 6; ++j) {
                    // No early exit when a plane rejects the sphere: plane 4 must still be
                    // reached, as depth and coverage are also written for culled spheres.
                    const float d = p[j].x * f.x[i] + p[j].y * f.y[i] + p[j].z * f.z[i] + p[j].w;
                    in &= d < f.r[i];
                    if (j == 4) nearDist = d;
                }
                if (in) m |= u64(1) << k;
                if (full) {
                    const float v = f.r[i] - nearDist;
                    const float dd = v > 0 ? v : 0;
                    // One run of kSpheres values per camera: camera 2, sphere 5 lands at 200,005.
                    depth[k * kSpheres + i] = dd;
                    const float scale = 1.0f / std::tan(f.cameras[k].fieldOfView * 0.5f);
                    // With radius 2 and a near distance of -3, dd is 5 and the root is taken of
                    // 21. The difference turns negative once dd is below the radius, hence fabs;
                    // the small constant keeps the divisor above zero when the two are equal.
                    coverage[k * kSpheres + i] =
                        f.r[i] * scale / std::sqrt(std::fabs(dd * dd - f.r[i] * f.r[i]) + 0.0000001f);
                }
            }
            mask[i] = m;
        }
        benchmark::DoNotOptimize(mask.data());
        benchmark::DoNotOptimize(depth.data());
        benchmark::DoNotOptimize(coverage.data());
    }
    SetRate(state);
}
BENCHMARK(BM_BoundsVisibilityScalar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavik
