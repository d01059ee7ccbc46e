// Per-camera queues and the four-wide sphere-against-frustum test.
#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "gx/scene_collect.h"
#include "tavik/core/profile.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/draw_item_scene.h"

namespace tavik::gx {

// Queues are packed: a camera has one per set stage bit, in bit order, so the index is the number
// of set bits below s. With stageMask 0b1011 and s = 3, two lower bits are set and the result is
// queues + 2. A stage the camera lacks gives null, so callers must check. The range test comes
// first because shifting by the mask's width or more is undefined.
rde::vector<DrawItemKey>* SceneQueues::CameraStages::Queue(StageIndex s) const {
    if (s >= kMaxStages || !((stageMask >> s) & 1)) return nullptr;
    return queues + __builtin_popcountll(stageMask & ((StageMask(1) << s) - 1));
}

namespace {

// The lowest n bits, one per camera: n = 3 gives 0b111. 64 needs its own case because shifting a
// 64-bit value by 64 is undefined.
inline u64 CameraBits(u32 n) { return n >= 64 ? ~u64(0) : (u64(1) << n) - 1; }

// The camera's pipeline stages and sorted stages, both limited to rendered;
// none for a pipeline the infos lack.
inline PipelineInfo CameraStagesOf(const SceneCamera& c, ArrayView<const PipelineInfo> infos, StageMask rendered) {
    if (c.pipelineIdx >= infos.Size()) return {0, 0};
    const PipelineInfo& info = infos.Data()[c.pipelineIdx];
    return {info.stageMask & rendered, info.sortedStageMask & rendered};
}

// Rounds up to a whole group of four lanes: 5 becomes 8, 8 stays 8 and 0 stays 0.
inline u32 Padded(u32 n) { return (n + 3) & ~3u; }

}  // namespace

namespace {

// The cameras' stages, their queues not yet pointed anywhere; numVectors
// gets the queues they need together.
SceneQueues* CameraQueues(Scope& scope, ArrayView<const SceneCamera> cameras, ArrayView<const PipelineInfo> infos,
                          StageMask rendered, u32& numVectors) {
    const u32 n = cameras.Size();
    SceneQueues* q = scope.Alloc<SceneQueues>();
    q->numCameras = n;
    q->activeCameras = CameraBits(n);
    q->cameras = scope.Alloc<SceneQueues::CameraStages>(n);
    numVectors = 0;
    for (u32 i = 0; i < n; ++i) {
        const SceneCamera& c = cameras.Data()[i];
        SceneQueues::CameraStages& cs = q->cameras[i];
        cs.stageMask = CameraStagesOf(c, infos, rendered).stageMask;
        cs.numStages = u32(__builtin_popcountll(cs.stageMask));
        // A camera with no visibility bits set is given bit 0 instead of being left with an empty
        // mask.
        cs.visibilityMask = c.visibilityMask ? c.visibilityMask : 1;
        cs.queues = nullptr;
        numVectors += cs.numStages;
    }
    return q;
}

// Deals one flat array out to the cameras in order. Stage counts of 2, 0 and 3 give offsets 0,
// null and 2, and the walk ends at 5, which must equal numVectors. The counts must already be set
// by CameraQueues.
void PointQueues(SceneQueues& q, rde::vector<DrawItemKey>* vectors, u32 numVectors) {
    rde::vector<DrawItemKey>* p = vectors;
    for (u32 i = 0; i < q.numCameras; ++i) {
        q.cameras[i].queues = q.cameras[i].numStages ? p : nullptr;
        p += q.cameras[i].numStages;
    }
    tqAssertMsg(p == vectors + numVectors, "p == vectors + numVectors");
}

}  // namespace

SceneQueues* AllocateSceneQueues(Scope& scope, ArrayView<const SceneCamera> cameras,
                                 ArrayView<const PipelineInfo> infos, StageMask rendered) {
    tqPROFILE_ZONE("AllocateSceneQueues");
    u32 numVectors = 0;
    SceneQueues* q = CameraQueues(scope, cameras, infos, rendered, numVectors);
    PointQueues(*q, scope.New<rde::vector<DrawItemKey>[]>(numVectors), numVectors);
    return q;
}

// Same layout as the overload above, but the queues are leased from the pool instead of being
// constructed in the scope.
SceneQueues* AllocateSceneQueues(Scope& scope, ArrayView<const SceneCamera> cameras,
                                 ArrayView<const PipelineInfo> infos, StageMask rendered, SceneQueuePool& pool) {
    tqPROFILE_ZONE("AllocateSceneQueues");
    u32 numVectors = 0;
    SceneQueues* q = CameraQueues(scope, cameras, infos, rendered, numVectors);
    PointQueues(*q, pool.Lease(scope, numVectors), numVectors);
    return q;
}

BoundsVisibility* AllocateVisibilityResults(Scope& scope, u32 num, const BoundsCollection* bounds,
                                            ArrayView<const SceneCamera> cameras, ArrayView<const PipelineInfo> infos,
                                            StageMask rendered) {
    tqPROFILE_ZONE("AllocateVisibilityResults");
    BoundsVisibility* out = scope.Alloc<BoundsVisibility>(num);
    // Every result is reset first, so the early return and the collections skipped below leave a
    // defined value, and the camera bits can be built up with |= later.
    for (u32 i = 0; i < num; ++i) out[i] = BoundsVisibility{};
    const u32 numCameras = cameras.Size();
    if (!tqVerifyMsg(numCameras > 0 && numCameras <= 64, "numCameras > 0 && numCameras <= 64")) return out;

    StageMask stagesOf[64], sortedOf[64];
    StageMask any = 0;
    for (u32 k = 0; k < numCameras; ++k) {
        const PipelineInfo s = CameraStagesOf(cameras.Data()[k], infos, rendered);
        stagesOf[k] = s.stageMask;
        sortedOf[k] = s.sortedStageMask;
        any |= s.stageMask;
    }
    for (u32 i = 0; i < num; ++i) {
        const BoundsCollection& b = bounds[i];
        BoundsVisibility& r = out[i];
        // No camera draws any of this collection's stages, so it gets no arrays and keeps its
        // reset result.
        if (!(b.stageMask & any)) continue;
        // The test writes whole groups of four, so every per-sphere array has the padded length.
        // Five spheres get room for eight entries. The masks are not cleared here;
        // ComputeBoundsVisibility fills them.
        const u32 padded = Padded(b.spheres.numSpheres);
        r.cameraMask = scope.Alloc<u64>(padded);
        r.numCameras = numCameras;
        for (u32 k = 0; k < numCameras; ++k) {
            if (b.stageMask & stagesOf[k]) r.visibleCameras |= u64(1) << k;
            // Depth is wanted only where a stage shared by the collection and the camera is also a
            // sorted one. Since this condition is the stricter one, depthCameras is always a
            // subset of visibleCameras.
            if (b.stageMask & stagesOf[k] & sortedOf[k]) r.depthCameras |= u64(1) << k;
        }
        if (!padded) continue;
        if (r.depthCameras) {
            // The outer array has a slot for every camera so it can be indexed by camera number
            // directly; cameras that need no depth hold null.
            float** arrays = scope.Alloc<float*>(numCameras);
            for (u32 k = 0; k < numCameras; ++k)
                arrays[k] =
                    (r.depthCameras >> k) & 1 ? static_cast<float*>(scope.Alloc(padded * sizeof(float), 16)) : nullptr;
            r.cameraDepth = ArrayView<float*>(arrays, numCameras);
        }
        if (b.wantsCoverage) {
            float** arrays = scope.Alloc<float*>(numCameras);
            // Coverage goes to every camera that shares a stage, not just to the sorting ones.
            for (u32 k = 0; k < numCameras; ++k)
                arrays[k] = (r.visibleCameras >> k) & 1 ? static_cast<float*>(scope.Alloc(padded * sizeof(float), 16))
                                                        : nullptr;
            r.cameraCoverage = ArrayView<float*>(arrays, numCameras);
        }
    }
    return out;
}

namespace {

// One camera's planes splatted across four lanes, and what the depth and
// coverage values need.
struct CameraPlanes {
    __m128 p[6][4];
    float coverageScale;  // 1 / tan(fov / 2)
    bool valid;           // its frustum is in the set
};

// Four spheres against one camera: the lanes inside all six planes (strictly,
// so NaN and touching fail) and the extent past the near plane.
inline int TestFour(const CameraPlanes& c, __m128 x, __m128 y, __m128 z, __m128 r, __m128& depth) {
    __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
    __m128 nearDist = _mm_setzero_ps();
    for (int i = 0; i < 6; ++i) {
        const __m128 d = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(c.p[i][0], x), _mm_mul_ps(c.p[i][1], y)), _mm_mul_ps(c.p[i][2], z)),
            c.p[i][3]);
        inside = _mm_and_ps(inside, _mm_cmplt_ps(d, r));
        if (i == 4) nearDist = d;
    }
    // Distance from the near plane to the sphere's far side: radius 2 with nearDist -10 gives 12,
    // and a sphere wholly in front of the plane gives 0. The operand order matters, since
    // _mm_max_ps returns its second operand when either is NaN, which makes a NaN depth 0.
    depth = _mm_max_ps(_mm_sub_ps(r, nearDist), _mm_setzero_ps());
    return _mm_movemask_ps(inside);
}

// The flags are template parameters so that the unused outputs drop out of the inner loop. A set
// flag requires the matching array to have a slot for every camera in cams.
template <bool kDepth, bool kCoverage>
void TestCollection(const BoundsSpheres& s, BoundsVisibility& r, const CameraPlanes* planes, u64 cams) {
    // The last group is loaded in full, so the sphere arrays must be readable up to the padded
    // count. Mask entries past numSpheres belong to padding and mean nothing.
    const u32 groups = Padded(s.numSpheres) / 4;
    const __m128 epsilon = _mm_set1_ps(0.0000001f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    for (u32 g = 0; g < groups; ++g) {
        const u32 i = g * 4;
        const __m128 x = _mm_loadu_ps(s.x + i);
        const __m128 y = _mm_loadu_ps(s.y + i);
        const __m128 z = _mm_loadu_ps(s.z + i);
        const __m128 rad = _mm_loadu_ps(s.radius + i);
        u64 mask[4] = {0, 0, 0, 0};
        // Visits only the set bits, lowest first, as bits &= bits - 1 clears the lowest one:
        // 0b1010 yields camera 1, then 3.
        for (u64 bits = cams; bits; bits &= bits - 1) {
            const u32 k = u32(__builtin_ctzll(bits));
            const CameraPlanes& c = planes[k];
            __m128 depth = _mm_setzero_ps();
            const int in = c.valid ? TestFour(c, x, y, z, rad, depth) : 0;
            // Turns bits per sphere into bits per camera. With in = 0b0101 and k = 3, mask[0] and
            // mask[2] each gain the value 8.
            for (int lane = 0; lane < 4; ++lane) mask[lane] |= u64((in >> lane) & 1) << k;
            if constexpr (kDepth) {
                if (float* out = r.cameraDepth.Data()[k]) _mm_storeu_ps(out + i, depth);
            }
            if constexpr (kCoverage) {
                if (float* out = r.cameraCoverage.Data()[k]) {
                    // Coverage is radius * scale / sqrt(|depth² - radius²|). Radius 3, depth 5 and
                    // scale 1 give 3 / 4 = 0.75. The absolute value keeps the root real when depth
                    // is below the radius, and epsilon keeps the divisor above zero when they are
                    // equal.
                    const __m128 diff = _mm_and_ps(_mm_sub_ps(_mm_mul_ps(depth, depth), _mm_mul_ps(rad, rad)), absMask);
                    const __m128 cov = _mm_div_ps(_mm_mul_ps(rad, _mm_set1_ps(c.coverageScale)),
                                                  _mm_sqrt_ps(_mm_add_ps(diff, epsilon)));
                    _mm_storeu_ps(out + i, c.valid ? cov : _mm_setzero_ps());
                }
            }
        }
        // Stores the masks of spheres i to i + 3 by overwriting, which is why the memory needs no
        // clearing beforehand.
        std::memcpy(r.cameraMask + i, mask, sizeof(mask));
    }
}

}  // namespace

// Fills the arrays made by AllocateVisibilityResults, so it needs the same bounds in the same
// order and the same cameras. Plane data is splatted once per camera up front and then reused for
// every collection.
void ComputeBoundsVisibility(u32 num, const BoundsCollection* bounds, BoundsVisibility* visibility,
                             ArrayView<const SceneCamera> cameras, const FrustumSet& frustra) {
    tqPROFILE_ZONE("ComputeBoundsVisibility");
    const u32 numCameras = cameras.Size();
    if (!tqVerifyMsg(numCameras && numCameras < 64, "numCameras && numCameras < 64")) {
        // Nothing is seen rather than masks left unwritten.
        for (u32 i = 0; i < num; ++i)
            if (visibility[i].cameraMask)
                std::memset(visibility[i].cameraMask, 0, sizeof(u64) * Padded(bounds[i].spheres.numSpheres));
        return;
    }
    CameraPlanes planes[64];
    for (u32 k = 0; k < numCameras; ++k) {
        const SceneCamera& cam = cameras.Data()[k];
        CameraPlanes& c = planes[k];
        // A frustum outside the set sees nothing.
        c.valid = tqVerifyMsg(cam.frustrum < frustra.numFrustra, "camera.frustrum < frustra.numFrustra") &&
                  tqVerifyMsg(u64(cam.frustrum) * 6 + 6 <= frustra.planes.Size(), "planes of the frustum");
        // fieldOfView is in radians; a right angle gives a scale of 1.
        c.coverageScale = 1.0f / std::tan(cam.fieldOfView * 0.5f);
        for (int i = 0; i < 6; ++i) {
            const TVec4<float> p = c.valid ? frustra.planes.Data()[cam.frustrum * 6 + u32(i)] : TVec4<float>();
            c.p[i][0] = _mm_set1_ps(p.x);
            c.p[i][1] = _mm_set1_ps(p.y);
            c.p[i][2] = _mm_set1_ps(p.z);
            c.p[i][3] = _mm_set1_ps(p.w);
        }
    }
    for (u32 i = 0; i < num; ++i) {
        const BoundsCollection& b = bounds[i];
        BoundsVisibility& r = visibility[i];
        if (r.numCameras == 0 || b.stageMask == 0) continue;
        const u32 padded = Padded(b.spheres.numSpheres);
        // Camera bits and array slots are numbered by position, so results made for another camera
        // count cannot be used; their masks are cleared so nothing is seen.
        if (!tqVerifyMsg(r.numCameras == numCameras, "r.numCameras == numCameras")) {
            if (r.cameraMask) std::memset(r.cameraMask, 0, sizeof(u64) * padded);
            continue;
        }
        const u64 cams = r.visibleCameras & CameraBits(numCameras);
        if (!tqVerifyMsg(cams, "camerasMask")) {
            if (r.cameraMask) std::memset(r.cameraMask, 0, sizeof(u64) * padded);
            continue;
        }
        if (!padded) continue;
        // The arrays exist only for collections that asked for them, and their size tells which
        // variant of the test to run.
        const bool depth = r.cameraDepth.Size() == numCameras;
        const bool coverage = r.cameraCoverage.Size() == numCameras;
        if (depth && coverage)
            TestCollection<true, true>(b.spheres, r, planes, cams);
        else if (depth)
            TestCollection<true, false>(b.spheres, r, planes, cams);
        else if (coverage)
            TestCollection<false, true>(b.spheres, r, planes, cams);
        else
            TestCollection<false, false>(b.spheres, r, planes, cams);
    }
}

}  // namespace tavik::gx
