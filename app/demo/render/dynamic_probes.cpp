// Dynamic probes: the slot pool, the anchors their owners write, the probe
// texture array with a view per slot, the per-frame culling of the track
// cloud, the probes' splat, blur and mips, and the gathering of the lit
// screen into the cloud.
#include "render/dynamic_probes.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "render/sky_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/hash.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profiler.h"
#include "tavik/core/math/random.h"
#include "tavik/gx/dispatch_item.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/geometry_asset.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_marker.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/render_pass.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_texture_viewer.h"
#include "render/track_sector_barriers.h"
#include <imgui.h>

namespace tavik {

namespace {

// Packs the expected write count above the flag bits, from bit 7 up: one write adds 128, two add
// 256.
constexpr u32 kProbeUsage(u32 writes) {
    return gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently | (writes << 7);
}

// Takes the id out and empties the holder before releasing, so a second call finds an invalid id
// and does nothing. That lets DisposeGraphics run again, or after a creation that failed.
template <class Id>
void ProbesRelease(OwnId<Id>& held, void (gx::GpuDevice::*release)(Id), gx::GpuDevice& device) {
    const Id id = held;
    held = Id();
    if (id.IsValid()) (device.*release)(id);
}

// Span lists of one cull: one growable list per camera or sphere, each
// capped at the scene's cluster count.
struct CloudSpanLists {
    // One view per camera or sphere; its size is the number of spans written so far, while
    // capacity holds the room behind it.
    ArrayView<ArrayView<CloudSpan>> views;
    u32* capacity;
    bool reportedFull = false;

    // Reserves the full cluster count for every list up front, so count times clusters spans in
    // all. The callers add at most one span per cluster, and merging only lowers that number. The
    // memory belongs to frame, so the views stay usable as long as it does.
    CloudSpanLists(Scope& frame, u32 count, u32 clusters) {
        auto* lists = frame.New<ArrayView<CloudSpan>[]>(count);
        capacity = frame.Alloc<u32>(count);
        for (u32 i = 0; i < count; ++i) {
            CloudSpan* data = frame.Alloc<CloudSpan>(clusters);
            lists[i] = ArrayView<CloudSpan>(data, 0);
            capacity[i] = clusters;
        }
        views = ArrayView<ArrayView<CloudSpan>>(lists, count);
    }
    // Gives the culls the span to extend when the next visible cluster follows on directly; null
    // while the list is empty. The pointer goes straight into the list, so a write through it
    // changes the stored span.
    CloudSpan* Last(u32 list) {
        ArrayView<CloudSpan>& l = views[list];
        return l.Size() ? &l[l.Size() - 1] : nullptr;
    }
    // The totals come from asset data: a list never grows past its capacity.
    void Append(u32 list, const CloudSpan& span) {
        // A view cannot grow by itself, so the span is written just past its end and the view is
        // rebuilt one longer over the same memory. A full list drops the span, and the warning is
        // logged once per cull rather than once per cluster.
        ArrayView<CloudSpan>& l = views[list];
        if (l.Size() >= capacity[list]) {
            if (!reportedFull) {
                reportedFull = true;
                tqLogWarn("DynamicProbes", "More visible clusters than the scene counts: the rest are left out\n");
            }
            return;
        }
        CloudSpan* data = l.Data();
        data[l.Size()] = span;
        l = ArrayView<CloudSpan>(data, l.Size() + 1);
    }
};

// Visits the clouds in a fixed order of model, geometry and cloud. That order defines the
// scene-wide point numbering: both culls sum point counts along it to find where each cluster
// starts. A visitor that ignores a cloud must therefore still add its points, or every later span
// is shifted.
template <class F>
void WalkPointClouds(const PointCloudScene& scene, F&& visit) {
    for (u32 m = 0; m < scene.models.Size(); ++m) {
        const gx::ModelAsset* model = scene.models[m];
        if (!tqVerifyMsg(model, "scene.model[m]")) continue;
        for (u32 g = 0; g < model->NumGeometries(); ++g) {
            const gx::GeometryAsset* geo = model->Geometries(g);
            if (!geo) continue;
            for (u32 c = 0; c < geo->NumPointClouds(); ++c) visit(geo->GetPointCloud(c));
        }
    }
}

// Treats the centre as a row vector, so row 3 of the matrix is the translation. The radius in w
// passes through unchanged.
TVec4<float> ProbeCloudCentre(const Mat4& t, const TVec4<float>& s) {
    return {s.x * t.rows[0].x + s.y * t.rows[1].x + s.z * t.rows[2].x + t.rows[3].x,
            s.x * t.rows[0].y + s.y * t.rows[1].y + s.z * t.rows[2].y + t.rows[3].y,
            s.x * t.rows[0].z + s.y * t.rows[1].z + s.z * t.rows[2].z + t.rows[3].z, s.w};
}

// A draw's groups without the missing ones (a cloud without its stream
// format has no scene group).
struct ProbeGroupStack {
    const gx::StateGroup* groups[4];
    u32 count = 0;
    // Keeps the order of the given groups and skips null ones, so callers can list optional groups
    // without testing them. Pass count along with groups: entries from count onwards are
    // uninitialised.
    ProbeGroupStack(std::initializer_list<const gx::StateGroup*> list) {
        for (const gx::StateGroup* g : list)
            if (g && count < 4) groups[count++] = g;
    }
};

// Compares what the walk added up with the totals stored in the scene. The span lists are sized
// from numClusters, and spans are offsets into the scene-wide points, so a mismatch means that the
// ranges and the scene data disagree.
void AssertCloudTotals(const PointCloudScene& scene, u32 clusters, u32 points) {
    tqAssertMsg(clusters == scene.numClusters, "numClusters == scene.totalClusters");
    tqAssertMsg(points == scene.numPoints, "numPoints == scene.totalPoints");
}

}  // namespace

// Tests four spheres at a time against the six planes of one frustum. The planes face outwards: a
// sphere stays while its centre's signed distance is below its radius, so with radius 2 a distance
// of 1.5 passes and 2 fails. The float arrays must be 16-byte aligned for the loads, padded must
// be a multiple of 4, and visible needs padded entries.
void FrustumTestClusters(const float* xs, const float* ys, const float* zs, const float* rs, u32 padded,
                         const TVec4<float>* planes, u8* visible) {
    for (u32 i = 0; i + 4 <= padded; i += 4) {
        const __m128 x = _mm_load_ps(xs + i), y = _mm_load_ps(ys + i), z = _mm_load_ps(zs + i),
                     r = _mm_load_ps(rs + i);
        // Padding lanes carry a negative radius and stay out.
        __m128 inside = _mm_cmpge_ps(r, _mm_setzero_ps());
        for (u32 p = 0; p < 6; ++p) {
            const TVec4<float>& pl = planes[p];
            const __m128 d =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(pl.x)), _mm_mul_ps(y, _mm_set1_ps(pl.y))),
                           _mm_add_ps(_mm_mul_ps(z, _mm_set1_ps(pl.z)), _mm_set1_ps(pl.w)));
            // One failed plane clears the lane for good, since the results are combined with and.
            inside = _mm_and_ps(inside, _mm_cmplt_ps(d, r));
        }
        // The mask holds one bit per lane, lowest lane first: 5 is binary 0101, so lanes 0 and 2
        // are visible.
        const int mask = _mm_movemask_ps(inside);
        for (u32 lane = 0; lane < 4; ++lane) visible[i + lane] = u8((mask >> lane) & 1);
    }
}

// Gives each camera the point ranges inside its frustum, taken from clouds of kind 0 only.
// BeginFrame keeps the result for ScreenToCloud, which dispatches once per span, so fewer and
// longer spans mean fewer dispatches.
ArrayView<ArrayView<CloudSpan>> FrustumCullPointClouds(Scope& frame, const PointCloudScene& scene,
                                                       ArrayView<const gx::SceneCamera> cameras,
                                                       ArrayView<const TVec4<float>> planes) {
    CloudSpanLists lists(frame, cameras.Size(), scene.numClusters);
    u32 clusterTotal = 0, pointTotal = 0;
    WalkPointClouds(scene, [&](const gx::PointCloudDesc& cloud) {
        const u32 n = cloud.clusters.Size();
        // Clouds of other kinds are not tested, but their points still advance the numbering. This
        // also leaves a gap that keeps spans on either side from merging when the skipped cloud
        // has points.
        if (cloud.kind != 0) {
            clusterTotal += n;
            for (const gx::PointCloudCluster& k : cloud.clusters) pointTotal += k.numPoints;
            return;
        }
        // The lane arrays are needed for this cloud only. The span lists were allocated from frame
        // before this scope opened, so they outlive it.
        Scope temp(frame, "temp");
        // Rounds up to whole groups of four: 5 clusters give 8 lanes, and 8 stay 8.
        const u32 padded = (n + 3) & ~3u;
        float* xs = static_cast<float*>(temp.Alloc(padded * 4u, 16));
        float* ys = static_cast<float*>(temp.Alloc(padded * 4u, 16));
        float* zs = static_cast<float*>(temp.Alloc(padded * 4u, 16));
        float* rs = static_cast<float*>(temp.Alloc(padded * 4u, 16));
        u32* firsts = temp.Alloc<u32>(padded);
        for (u32 i = 0; i < padded; ++i) {
            // Padding lanes get a negative radius: never visible.
            const TVec4<float> c = i < n && i < cloud.clusterSpheres.Size()
                                       ? ProbeCloudCentre(cloud.transform, cloud.clusterSpheres[i])
                                       : TVec4<float>{0.0f, 0.0f, 0.0f, -1.0f};
            xs[i] = c.x;
            ys[i] = c.y;
            zs[i] = c.z;
            rs[i] = c.w;
            // Running start of each cluster in the scene-wide numbering. A cluster without a
            // sphere gets the negative radius too, yet its points are counted, so those after it
            // keep their place.
            firsts[i] = pointTotal;
            if (i < n) pointTotal += cloud.clusters[i].numPoints;
        }
        clusterTotal += n;
        u8* visible = temp.Alloc<u8>(padded ? padded : 1);
        for (u32 cam = 0; cam < cameras.Size(); ++cam) {
            // Each frustum owns six consecutive planes, so frustum 2 starts at plane 12. A camera
            // whose planes are out of range is skipped and its list stays empty, which keeps the
            // list index equal to the camera index.
            const u32 base = cameras[cam].frustrum * 6;
            if (!tqVerifyMsg(base + 6 <= planes.Size(), "frustum < numFrustra")) continue;
            FrustumTestClusters(xs, ys, zs, rs, padded, &planes[base], visible);
            for (u32 k = 0; k < n; ++k) {
                if (!visible[k]) continue;
                const u32 count = cloud.clusters[k].numPoints;
                tqAssertMsg(count, "cloud.clusters[clusterIdx].numPoints");
                CloudSpan* last = lists.Last(cam);
                // Joins a cluster that starts where the last span ends. With point counts 10, 20
                // and 5 all visible, the result is one span 0 to 35; with the middle one hidden it
                // is 0 to 10 and 30 to 35. Since the numbering runs through the scene, spans can
                // also join across clouds.
                if (last && last->end == firsts[k])
                    last->end += count;
                else
                    lists.Append(cam, CloudSpan{firsts[k], firsts[k] + count, 0, nullptr, {}});
            }
        }
    });
    AssertCloudTotals(scene, clusterTotal, pointTotal);
    return lists.views;
}

// Gives each probe sphere the point ranges that touch it, along with the kind and colour they are
// drawn with. It leaves out only clouds of kind 1, so kind 2 reaches the probes although the
// camera cull ignores it. visible counts pairs of cluster and sphere: a cluster touching two
// probes adds 2.
ArrayView<ArrayView<CloudSpan>> SphereCullPointClouds(Scope& frame, const PointCloudScene& scene,
                                                      ArrayView<const TVec4<float>> spheres, u32& visible) {
    visible = 0;
    CloudSpanLists lists(frame, spheres.Size(), scene.numClusters);
    u32 clusterTotal = 0, pointTotal = 0;
    WalkPointClouds(scene, [&](const gx::PointCloudDesc& cloud) {
        const u32 n = cloud.clusters.Size();
        // Tested on the cloud's own kind before the materials are looked up, so a material cannot
        // bring such a cloud back in.
        if (cloud.kind == 1) {
            clusterTotal += n;
            for (const gx::PointCloudCluster& k : cloud.clusters) pointTotal += k.numPoints;
            return;
        }
        s32 kind = s32(cloud.kind);
        TVec4<float> colour{cloud.colour[0], cloud.colour[1], cloud.colour[2], cloud.colour[3]};
        // A scene material with the same name hash replaces both the kind and the colour of the
        // cloud. The first match wins, so the order of the materials matters when hashes repeat.
        const u32 hash = Fnv32a(cloud.name ? cloud.name : "");
        for (const PointCloudMaterial& m : scene.materials)
            if (m.nameHash == hash) {
                kind = s32(m.mode);
                colour = m.colour;
                break;
            }
        for (u32 i = 0; i < n; ++i) {
            const u32 first = pointTotal, count = cloud.clusters[i].numPoints;
            // Advanced before the early exits below, so a cluster without a sphere or out of reach
            // still moves the numbering on.
            pointTotal += count;
            if (i >= cloud.clusterSpheres.Size()) continue;
            const TVec4<float> c = ProbeCloudCentre(cloud.transform, cloud.clusterSpheres[i]);
            for (u32 s = 0; s < spheres.Size(); ++s) {
                const TVec4<float>& sp = spheres[s];
                const float dx = c.x - sp.x, dy = c.y - sp.y, dz = c.z - sp.z;
                // Spheres that just touch count as overlapping: radii 2 and 3 at distance 5 give 0
                // and are kept.
                if (std::sqrt(dx * dx + dy * dy + dz * dz) - (c.w + sp.w) > 0.0f) continue;
                ++visible;
                CloudSpan* last = lists.Last(s);
                // Spans join only within the same kind, because the kind picks the draw path in
                // RenderProbes. Kind 2 never joins: each such span is drawn with its own colour,
                // and a neighbour may have another one. A joined span keeps the name and colour of
                // its first cluster.
                if (last && last->end == first && last->kind == kind && kind != 2)
                    last->end += count;
                else
                    lists.Append(s, CloudSpan{first, first + count, kind, cloud.name, colour});
            }
        }
        clusterTotal += n;
    });
    AssertCloudTotals(scene, clusterTotal, pointTotal);
    return lists.views;
}

DynamicProbes::DynamicProbes(Scope& scope) : m_probes(scope, kCapacity) {
    m_devWindow = scope.New<DynamicProbesDevWindow>();
}

// Creates the GPU objects the later calls rely on. Textures come before the per-slot aliases into
// them, and resource lists and constant buffers before the passes and state groups that refer to
// them by id.
void DynamicProbes::Initialize(Scope& scope, gx::GpuDevice& device) {
    using namespace gx::TextureFlags;
    const GpuMemoryTag tag = memory_tags::gpu::kRenderingPipeline;
    const auto format = gx::TextureFormat::RGBA16F;
    const u32 flags = RenderTarget | GpuRead | MipMapped | GenerateMips;

    gx::ClearSettings cs{};
    cs.colorMode = gx::ClearMode::Clear;
    cs.depthMode = gx::ClearMode::Clear;
    cs.depth = 0.0f;
    cs.stencilMode = gx::ClearMode::Clear;
    m_clear = gx::MakeClearCommand(scope, cs);
    m_probeColor = device.CreateTexture(nullptr, {"DynamicProbesC", tag}, flags | Array, kProbeSize, kProbeSize,
                                        kCapacity, u32(m_mipCount), format);
    m_probeDepth = device.CreateTexture(nullptr, {"DynamicProbesD", tag}, DepthStencil | Array, kProbeSize,
                                        kProbeSize, kCapacity, 1, gx::TextureFormat::D16);
    m_blurTarget = device.CreateTexture(nullptr, {"DynamicProbesT", tag}, RenderTarget | GpuRead | MipMapped,
                                        kProbeSize, kProbeSize, 1, 0, format);
    // The arrays are allocated once. DisposeGraphics empties the ids in them but keeps the
    // storage, so a later Initialize fills the same arrays again.
    if (!m_colorSlices) {
        m_colorSlices = ArrayPtr<OwnId<TextureId>>(scope.New<OwnId<TextureId>[]>(kCapacity), kCapacity);
        m_depthSlices = ArrayPtr<OwnId<TextureId>>(scope.New<OwnId<TextureId>[]>(kCapacity), kCapacity);
        m_probeConstants =
            ArrayPtr<OwnId<ConstantBufferId>>(scope.New<OwnId<ConstantBufferId>[]>(kCapacity), kCapacity);
        m_probeStates = ArrayPtr<const gx::StateGroup*>(scope.New<const gx::StateGroup*[]>(kCapacity), kCapacity);
        m_emissiveConstants = ArrayPtr<OwnId<ConstantBufferId>>(
            scope.New<OwnId<ConstantBufferId>[]>(kEmissiveBuffers), kEmissiveBuffers);
    }
    // One alias per slot narrows the array to a single slice, so a probe can be drawn, blurred,
    // mipmapped and shown on its own. If an array texture was not created, the slot ids are left
    // alone.
    for (u32 i = 0; i < kCapacity; ++i) {
        if (m_probeColor.Get().IsValid())
            m_colorSlices[i] = device.CreateTextureAlias(nullptr, {"DynamicProbesC", tag}, m_probeColor, i, 0, flags,
                                                         kProbeSize, kProbeSize, 1, u32(m_mipCount), format);
        if (m_probeDepth.Get().IsValid())
            m_depthSlices[i] = device.CreateTextureAlias(nullptr, {"DynamicProbesD", tag}, m_probeDepth, i, 0,
                                                         DepthStencil, kProbeSize, kProbeSize, 1, 1,
                                                         gx::TextureFormat::D16);
    }
    for (u32 i = 0; i < kCapacity; ++i) {
        m_probeConstants[i] =
            device.CreateConstantBuffer({"DynamicProbesCB", tag}, nullptr, sizeof(ProbeConstants), kProbeUsage(1));
        // The group records which buffer is bound, not what is in it. It is built once here, and
        // RenderProbes only updates the buffer's contents.
        gx::StateGroupWriter w;
        w.Begin(device, &scope);
        w.SetConstantBuffer(0, m_probeConstants[i].Get());
        m_probeStates[i] = w.End();
    }
    for (u32 i = 0; i < kEmissiveBuffers; ++i)
        m_emissiveConstants[i] = device.CreateConstantBuffer({"DynamicProbesECB", tag}, nullptr,
                                                             sizeof(ProbeConstants), kProbeUsage(kCapacity));
    // 6. A pack without them skips splatting and gathering.
    if (const gx::ShaderPackInfo* pack = m_shaders.Storage() && m_shaders.Slot() >= 0 ? m_shaders.Reflect(device)
                                                                                        : nullptr) {
        // A technique that is not found leaves a null pointer. RenderProbes and ScreenToCloud then
        // log one warning and do no work with it.
        const s32 splat = pack->GraphicsTechniqueIndex("pointcloudsplat");
        m_splatTechnique = tqVerifyMsg(splat >= 0, "idx >= 0") ? pack->GraphicsTechniqueState(u32(splat)) : nullptr;
        const s32 copy = pack->ComputeTechniqueIndex("screen_to_cloud_compute");
        m_copyTechnique = tqVerifyMsg(copy >= 0, "idx >= 0") ? pack->ComputeTechniqueState(u32(copy)) : nullptr;
    }
    // Both lists start without entries and are filled on each ScreenToCloud call, since the screen
    // textures can differ per camera.
    m_copySrc = device.CreateResourceList({"CopySrc", tag}, 5);
    m_copyDst = device.CreateResourceList({"CopyDst", tag}, 1);
    m_screenCopyConstants =
        device.CreateConstantBuffer({"ScreenCopyCB", tag}, nullptr, sizeof(ScreenCopyConstants), kProbeUsage(1));
    gx::RenderPassWriter passes;
    passes.Begin(device, scope);
    // The splat and blur passes name the whole array here, but RenderProbes replaces the targets
    // with a single slot's views before each submit.
    m_splatPass = passes.Create("splat", 0, nullptr, m_probeColor, m_probeDepth);
    m_blurPass = passes.Create("blur", 1, nullptr, m_probeColor, TextureId());
    // The compute pass has no render target; its output goes through the writable list, which will
    // hold the cloud's light buffer.
    gx::RwTargetList rw{};
    rw.lists[0] = m_copyDst.Get();
    m_copyPass = passes.Create("copy", 0, nullptr, 0, nullptr, TextureId(), nullptr, &rw);
    passes.End();
    const gx::StateGroupRanges* geo = gx::CreateNullVerticesStateGroup(&scope, device);
    m_fullscreenGeo = geo ? geo->groups[0] : nullptr;
    gx::StateGroupWriter w;
    w.Begin(device, &scope);
    w.SetResourceList(0, m_copySrc.Get());
    w.SetConstantBuffer(0, m_screenCopyConstants.Get());
    m_copyStates = w.End();
}

// Releases the GPU objects held by id and empties the holders. The array checks allow a call
// before Initialize. Clearing m_scene makes RenderProbes and ScreenToCloud refuse to run until the
// next BeginFrame.
void DynamicProbes::DisposeGraphics(gx::GpuDevice& device) {
    ProbesRelease(m_probeColor, &gx::GpuDevice::ReleaseTexture, device);
    ProbesRelease(m_probeDepth, &gx::GpuDevice::ReleaseTexture, device);
    ProbesRelease(m_blurTarget, &gx::GpuDevice::ReleaseTexture, device);
    if (m_colorSlices)
        for (u32 i = 0; i < kCapacity; ++i) {
            ProbesRelease(m_probeConstants[i], &gx::GpuDevice::ReleaseConstantBuffer, device);
            ProbesRelease(m_colorSlices[i], &gx::GpuDevice::ReleaseTexture, device);
            ProbesRelease(m_depthSlices[i], &gx::GpuDevice::ReleaseTexture, device);
        }
    if (m_emissiveConstants)
        for (u32 i = 0; i < kEmissiveBuffers; ++i)
            ProbesRelease(m_emissiveConstants[i], &gx::GpuDevice::ReleaseConstantBuffer, device);
    ProbesRelease(m_copySrc, &gx::GpuDevice::ReleaseResourceList, device);
    ProbesRelease(m_copyDst, &gx::GpuDevice::ReleaseResourceList, device);
    ProbesRelease(m_screenCopyConstants, &gx::GpuDevice::ReleaseConstantBuffer, device);
    m_scene = nullptr;
}

// Returns the slot index plus one, so slot 0 becomes handle 1 and 0 is left to mean that the pool
// is full. Offset and position are not set here: they come from SetAnchor and UpdateProbes.
u32 DynamicProbes::AddProbe(u32 node) {
    Probe* probe = m_probes.Alloc();
    if (!probe) return 0;
    probe->node = node;
    ++m_probesAdded;
    return u32(m_probes.Index(probe)) + 1;
}

// A handle is just a slot number, so owners must drop their copy after this call: a later probe in
// the same slot gets the same handle.
void DynamicProbes::RemoveProbe(u32 handle) {
    if (!tqVerifyMsg(IsProbe(handle), "a live probe handle")) return;
    m_probes.Release(&m_probes[handle]);
}

// Only records the anchor. The position follows at the next UpdateProbes, so call this first for a
// move to show in the same frame.
void DynamicProbes::SetAnchor(u32 handle, u32 node, const TVec4<float>& offset) {
    if (!tqVerifyMsg(IsProbe(handle), "a live probe handle")) return;
    Probe& probe = m_probes[handle];
    probe.node = node;
    probe.offset = offset;
}

const DynamicProbes::Probe* DynamicProbes::Find(u32 handle) const {
    if (!IsProbe(handle)) return nullptr;
    // The cast is there to reach the pool's indexing from a const method; the probe is handed out
    // as const again. It is the pool's own element, not a copy.
    return &const_cast<gx::Pool<Probe, 1>&>(m_probes)[handle];
}

// Texture arrays are indexed by slot, the pool by handle, hence the minus one. Gives an invalid id
// for a dead handle or before Initialize.
TextureId DynamicProbes::ProbeTexture(u32 handle) const {
    if (!IsProbe(handle) || !m_colorSlices) return TextureId();
    return m_colorSlices[handle - 1];
}

// Moves each live probe with the scene node it is anchored to. A probe without a node, or whose
// layer or node cannot be resolved, keeps its last position.
void DynamicProbes::UpdateProbes(gx::DrawItemScene& scene) {
    for (s32 i = m_probes.Slots().First(); i >= 0; i = m_probes.Slots().Next(i)) {
        Probe& probe = m_probes[u32(i) + 1];
        if (probe.node == 0) continue;
        gx::DrawLayer* layer = gx::GetLayerFromNode(gx::NodeId(probe.node), scene.Layers());
        Mat4 world;
        if (!layer || !layer->GetNodeWorld(gx::NodeId(probe.node), world)) continue;
        const TVec4<float>& o = probe.offset;
        const Mat4& m = world;
        // The offset is a row vector in node space. Its w scales the translation in row 3, so an
        // offset of 0, 0, 0, 1 lands exactly on the node's origin.
        probe.position = {o.x * m.rows[0].x + o.y * m.rows[1].x + o.z * m.rows[2].x + o.w * m.rows[3].x,
                          o.x * m.rows[0].y + o.y * m.rows[1].y + o.z * m.rows[2].y + o.w * m.rows[3].y,
                          o.x * m.rows[0].z + o.y * m.rows[1].z + o.z * m.rows[2].z + o.w * m.rows[3].z,
                          o.x * m.rows[0].w + o.y * m.rows[1].w + o.z * m.rows[2].w + o.w * m.rows[3].w};
    }
}

// Must run before RenderProbes and ScreenToCloud each frame: it stores the scene, culls for the
// cameras and prepares the shared part of the compute dispatch. The spans and the dispatch are
// allocated from frame, so frame has to live until the last ScreenToCloud call. The scene is kept
// by pointer and must live as long.
void DynamicProbes::BeginFrame(Scope& frame, gx::GpuDevice& device, PointCloudScene& scene,
                               ArrayView<const gx::SceneCamera> cameras, ArrayView<const TVec4<float>> planes) {
    tqAssertMsg(!frame.Sealed(), "!a.Sealed()");
    m_scene = &scene;
    m_device = &device;
    m_cameraSpans = {};
    // Drawn before the disable check; otherwise the checkbox that turns the probes off could never
    // turn them on again.
    DrawDevWindow();
    if (m_disableProbes) return;
    m_cameraSpans = FrustumCullPointClouds(frame, scene, cameras, planes);
    // Takes over the scene's request and clears it there, as the actual clear needs a GPU context
    // and waits for RenderProbes. While probes are disabled this is not reached, so the request
    // stays pending in the scene.
    m_clearLighting |= scene.resetLighting;
    scene.resetLighting = false;
    m_copyDispatchValid = false;
    if (!m_copyPass || !m_copyTechnique) return;
    gx::DispatchItemWriter writer;
    writer.Begin(device, &frame);
    writer.BeginPass(*m_copyPass);
    const gx::StateGroup* groups[2] = {m_copyStates, m_copyTechnique};
    // Flattens the state that every span shares once per frame. ScreenToCloud then adds only the
    // group count for each span.
    writer.PreFlattenStates(m_copyDispatch, 2, groups);
    writer.EndPass();
    writer.End();
    m_copyDispatchValid = true;
}

ProbeConstants DynamicProbes::MakeProbeConstants(const Probe& probe) const {
    ProbeConstants k{};
    k.centre[0] = probe.position.x + probe.offset.x;
    k.centre[1] = probe.position.y + probe.offset.y;
    k.centre[2] = probe.position.z + probe.offset.z;
    // The same constant sizes the culling spheres in RenderProbes, so the two must change
    // together. The adjustable m_gatherRadius belongs to the screen copy alone.
    k.gatherRadius = kGatherRadius;
    k.scale = 16384.0f;
    k.invGroup = 1.0f / 64.0f;
    k.pointRadius = m_pointRadius;
    k.invAlphaRange = 1.0f / m_alphaRange;
    k.maxAlpha = m_maxAlpha;
    return k;
}

ScreenCopyConstants DynamicProbes::MakeScreenCopyConstants(const Mat4& viewProjection, const Mat4& inverseProjection,
                                                           const CloudSpan& span, float random) const {
    ScreenCopyConstants k{};
    k.viewProjection = viewProjection;
    k.inverseProjection = inverseProjection;
    // The dispatch carries only a number of groups, so the point range it covers has to travel in
    // the constants.
    k.begin = span.begin;
    k.end = span.end;
    k.random = random;
    k.gatherRadius = m_gatherRadius;
    k.depthThreshold = m_depthThreshold;
    k.invDepthThreshold = 1.0f / m_depthThreshold;
    k.lerpSpeed = m_lerpSpeed;
    return k;
}

// Refreshes a few probes per call, in stages: choose them in rotation, cull the cloud against
// their spheres, splat the points, blur, then build mips. Stages run for all chosen probes before
// the next begins.
void DynamicProbes::RenderProbes(Scope& frame, gx::GpuContext& context) {
    if (!tqVerifyMsg(m_scene, "Must call BeginFrame before RenderProbes")) return;
    const PointCloudScene& scene = *m_scene;
    if (scene.models.Size() == 0) return;
    if (!m_splatPass || !m_blurPass || !m_colorSlices) return;
    gx::GpuDevice& device = context.Device();

    if (m_disableProbes || !scene.pointCloudL.Get().IsValid()) {
        for (s32 i = m_probes.Slots().First(); i >= 0; i = m_probes.Slots().Next(i)) {
            Probe& probe = m_probes[u32(i) + 1];
            // With nothing to show, each live probe is cleared once and the flag spares it on
            // later frames. Choosing the probe for drawing resets the flag, so it is cleared again
            // the next time. The mips are rebuilt as well, or the smaller levels would keep the
            // old light.
            if (probe.cleared) continue;
            probe.cleared = true;
            const TextureId target = m_colorSlices[u32(i)];
            m_splatPass->ReplaceTargets(device, 1, &target, m_depthSlices[u32(i)]);
            context.SubmitClear(*m_splatPass, *m_clear);
            context.GenerateMips(target);
        }
        return;
    }
    // Comes after the exit above, so a clear requested while probes are disabled is kept until
    // they are drawn again.
    if (m_clearLighting) {
        m_clearLighting = false;
        const u32 zero[4] = {};
        context.ClearBuffer(scene.pointCloudL.Get(), zero);
    }
    if (!m_splatTechnique) {
        if (!m_reportedMissingSplat) {
            m_reportedMissingSplat = true;
            tqLogWarn("DynamicProbes", "No \"pointcloudsplat\" technique: the probes are not rendered\n");
        }
        return;
    }

    // Probes to refresh this frame, in rotation from the cursor.
    Scope temp(frame, "temp");
    const u32 max = u32(m_maxDrawPerFrame > 0 ? m_maxDrawPerFrame : 0);
    u32* chosen = temp.Alloc<u32>(max ? max : 1);
    TVec4<float>* spheres = temp.Alloc<TVec4<float>>(max ? max : 1);
    u32 numToDraw = 0;
    const s32 head = m_probes.Slots().First();
    // The cursor's slot may have been freed since the last call, in which case the rotation
    // restarts at the first live slot. With no live probes this is -1 and the loop does not run.
    const s32 start = m_nextProbe >= 0 && m_probes.Slots().IsIndexValid(u32(m_nextProbe)) ? m_nextProbe : head;
    s32 next = -1;
    // Example with live slots 0, 2 and 5, cursor 2 and a limit of 2: slots 2 and 5 are chosen, the
    // end of the list wraps to 0, and 0 becomes the next cursor. With a limit of 5 the loop takes
    // 2, 5 and 0, meets the start again and stops, so no probe is chosen twice.
    for (s32 i = start; i >= 0 && numToDraw < max;) {
        Probe& probe = m_probes[u32(i) + 1];
        probe.cleared = false;
        spheres[numToDraw] = {probe.position.x, probe.position.y, probe.position.z, kGatherRadius};
        chosen[numToDraw++] = u32(i);
        i = m_probes.Slots().Next(i);
        // Once round from the head, never reaching the start again.
        if (i < 0 && start != head) i = head;
        if (i == start) i = -1;
        next = i;
    }
    tqAssertMsg(numToDraw <= u32(m_maxDrawPerFrame), "numToDraw <= m_maxDrawPerFrame");
    m_nextProbe = next >= 0 ? next : 0;
    if (!numToDraw) return;

    u32 visible = 0;
    const ArrayView<ArrayView<CloudSpan>> spans =
        SphereCullPointClouds(temp, scene, ArrayView<const TVec4<float>>(spheres, numToDraw), visible);
    gx::GpuMarkerScope marker(context, "Probes");
    for (u32 p = 0; p < numToDraw; ++p) {
        const u32 slot = chosen[p];
        const Probe& probe = m_probes[slot + 1];
        const ProbeConstants k = MakeProbeConstants(probe);
        context.Update(m_probeConstants[slot].Get(), &k, sizeof k);
        gx::DrawItemWriter writer;
        writer.Begin(device, &temp);
        writer.BeginPass(*m_splatPass);
        // At least one key is allocated, so taking the address of the first key's item below is
        // valid for an empty list too.
        gx::DrawItemKey* keys = temp.Alloc<gx::DrawItemKey>(spans[p].Size() ? spans[p].Size() : 1);
        u32 numKeys = 0, points = 0;
        for (const CloudSpan& span : spans[p]) {
            const u32 size = span.end - span.begin;
            tqAssertMsg(size, "drawSize");
            points += size;
            gx::DrawDesc draw;
            draw.count = s32(size);
            draw.vbOffset = s32(span.begin);
            draw.primitive = gx::Primitive::PointList;
            const gx::DrawItem* item = nullptr;
            if (span.kind == 0) {
                const ProbeGroupStack stack({m_probeStates[slot], scene.stateGroup, m_splatTechnique});
                item = writer.Add("points", draw, stack.count, stack.groups);
            } else if (span.kind == 2) {
                // Kind 2 draws use the probe's constants with a quarter of the point radius, 8
                // becoming 2, and the span's own colour. The draws are submitted together after
                // this loop, so each takes a buffer from the ring instead of rewriting the
                // probe's.
                ProbeConstants e = k;
                e.pointRadius = m_pointRadius * 0.25f;
                e.colour = span.colour;
                const ConstantBufferId buffer = m_emissiveConstants[m_emissiveCursor].Get();
                m_emissiveCursor = (m_emissiveCursor + 1) % kEmissiveBuffers;
                context.Update(buffer, &e, sizeof e);
                gx::StateGroupWriter w;
                w.Begin(device, &temp);
                w.SetConstantBuffer(0, buffer);
                w.SetShaderOptions(16, 16);
                const ProbeGroupStack stack({w.End(), scene.stateGroup, m_splatTechnique});
                item = writer.Add("points", draw, stack.count, stack.groups);
            }
            // A span of any other kind produces no item and is left out of the keys.
            if (item) keys[numKeys++] = {0, item};
        }
        writer.EndPass();
        writer.End();
        if (points) {
            const TextureId target = m_colorSlices[slot];
            m_splatPass->ReplaceTargets(device, 1, &target, m_depthSlices[slot]);
            // The item pointers sit inside the keys, so the key size is passed as the stride
            // between them. The clear goes with this submit, which replaces the probe's earlier
            // image.
            context.Submit(*m_splatPass, {numKeys, sizeof(gx::DrawItemKey), &keys[0].item}, m_clear);
        }
    }
    const gx::DrawDesc triangle = FullscreenTriangle();
    // All probes share one blur target, so each goes through its passes before the next one
    // starts.
    for (u32 p = 0; p < numToDraw; ++p) {
        const u32 slot = chosen[p];
        const TextureId view = m_colorSlices[slot], blur = m_blurTarget.Get();
        for (u32 i = 0; i < 2; ++i)
            for (u32 half = 0; half < 2; ++half) {
                // Passes alternate from view to blur and back, twice. The even number of passes
                // leaves the result in the probe's own slice.
                const TextureId source = half ? blur : view, target = half ? view : blur;
                // Gives each of the four passes its own option value. In order they are 0, 1, 2
                // and 7: the unsigned subtraction wraps, so 0 - 2 masked with 3 is 2, and 1 - 2
                // gives 3, to which the last pass adds 4. Only that pass widens the second
                // argument from 3 to 7.
                const u32 options = half ? (((1u - 2u * i) & 3u) | (i == 1 ? 4u : 0u)) : ((0u - 2u * i) & 3u);
                gx::StateGroupWriter w;
                w.Begin(device, &temp);
                w.SetResourceList(0, source);
                w.SetShaderOptions(options, half && i == 1 ? 7u : 3u);
                const ProbeGroupStack stack({w.End(), m_probeStates[slot], m_fullscreenGeo, m_splatTechnique});
                m_blurPass->ReplaceTargets(device, 1, &target, TextureId());
                gx::DrawItemWriter writer;
                writer.Begin(device, &temp);
                writer.BeginPass(*m_blurPass);
                const gx::DrawItem* item = writer.Add("blur", triangle, stack.count, stack.groups);
                writer.EndPass();
                writer.End();
                const gx::DrawItemKey key{0, item};
                if (item) context.Submit(*m_blurPass, {1, sizeof key, &key.item});
            }
    }
    // Last, because the smaller levels have to be made from the blurred image.
    gx::GpuMarkerScope mips(context, "Mips");
    for (u32 p = 0; p < numToDraw; ++p) context.GenerateMips(m_colorSlices[chosen[p]]);
}

// Runs the compute pass that gathers one camera's lit image into the cloud's light buffer, one
// dispatch for each span visible to it. cameraIdx must be the camera's position in the array given
// to BeginFrame, since the spans are stored in that order.
void DynamicProbes::ScreenToCloud(Scope& frame, gx::GpuContext& context, u32 cameraIdx, TextureId colour,
                                  TextureId depth, const Mat4& viewProjection, const Mat4& inverseProjection) {
    if (!tqVerifyMsg(m_scene, "Must call BeginFrame before ScreenToCloud")) return;
    if (m_disableProbes || m_scene->models.Size() == 0) return;
    if (!tqVerifyMsg(cameraIdx < m_cameraSpans.Size(), "cameraIdx < m_cameraSpans.Size()")) return;
    if (!m_copyDispatchValid) {
        if (!m_reportedMissingCopy) {
            m_reportedMissingCopy = true;
            tqLogWarn("DynamicProbes", "No \"screen_to_cloud_compute\" technique: the cloud gathers no light\n");
        }
        return;
    }
    gx::GpuMarkerScope marker(context, "ScreenToCloud");
    tqPROFILE_ZONE("ScreenToCloud");
    const PointCloudScene& scene = *m_scene;
    const ResourceId src[5] = {scene.pointCloudP.Get(), scene.pointCloudN.Get(), scene.pointCloudW.Get(), colour,
                               depth};
    // m_copyStates refers to the lists by id, so new contents are enough and the flattened state
    // stays usable. The order of the five entries is part of the contract with the shader.
    context.Update(m_copySrc.Get(), 5, src);
    const ResourceId dst[1] = {scene.pointCloudL.Get()};
    context.Update(m_copyDst.Get(), 1, dst);
    gx::GpuDevice& device = context.Device();
    Scope temp(frame, "temp");
    for (const CloudSpan& span : m_cameraSpans[cameraIdx]) {
        gx::DispatchItemWriter writer;
        writer.Begin(device, &temp);
        writer.BeginPass(*m_copyPass);
        // Rounds up so that a partly filled last group is still dispatched: if a group held 64
        // points, 130 points would give 193 / 64 = 3 groups.
        const u32 groups = (span.end - span.begin + kPointsPerGroup - 1) / kPointsPerGroup;
        const gx::DispatchItem* item =
            writer.CompileDispatchItem("copy", gx::DispatchDesc::Direct(groups, 1, 1), m_copyDispatch);
        writer.EndPass();
        writer.End();
        // The 15-bit generator: the block scales by 1/32767.
        const ScreenCopyConstants k =
            MakeScreenCopyConstants(viewProjection, inverseProjection, span, float(Rand()) * (1.0f / 32767.0f));
        // One buffer serves all spans, so it must be updated right before the dispatch that reads
        // it.
        context.Update(m_screenCopyConstants.Get(), &k, sizeof k);
        if (item) context.SubmitCompute(*m_copyPass, {1, sizeof item, &item});
    }
}

// Edits the tuning members directly, so a change takes effect the next time the constants are
// built. Called from BeginFrame, ahead of the culling.
void DynamicProbes::DrawDevWindow() {
    if (!m_devWindow || !m_devWindow->IsOpen()) return;
    ImGuiLock lock;
    if (!lock) return;
    ImGuiWindow window(lock, *m_devWindow);
    if (!window.IsVisible()) return;
    ImGui::Checkbox("Disable probes", &m_disableProbes);
    ImGui::SameLine();
    if (ImGui::Button("Clear Lighting")) m_clearLighting = true;
    ImGui::Separator();
    ImGui::SliderFloat("Point Radius", &m_pointRadius, 0.0f, 100.0f, "%.3f");
    // The upper limit follows the point radius: at a radius of 10 the slider ends at 20.
    ImGui::SliderFloat("Gather Radius", &m_gatherRadius, 0.0f, 2.0f * m_pointRadius, "%.3f");
    ImGui::SliderFloat("Depth Threshold", &m_depthThreshold, 0.0f, 2.0f * m_pointRadius, "%.3f");
    ImGui::SliderFloat("Lerp Speed", &m_lerpSpeed, 0.0f, 1.0f, "%.3f");
    ImGui::Separator();
    ImGui::SliderFloat("Alpha Range", &m_alphaRange, 0.0f, 6.0f * m_pointRadius, "%.3f");
    ImGui::SliderFloat("Max Alpha", &m_maxAlpha, 0.0f, 1.0f, "%.3f");
    ImGui::Separator();
    ImGui::SliderInt("Probe Index", &m_devWindow->probeIndex, 0, s32(kCapacity) - 1, "%d");
    ImGui::SliderFloat("Brightness", &m_devWindow->brightness, 0.0f, 100.0f, "%.3f");
    s32& index = m_devWindow->probeIndex;
    // ImGui lets a typed value go past a slider's limits, so the index is clamped before it is
    // used on the slot arrays. It is a slot number, one less than the probe's handle.
    index = index < 0 ? 0 : (index > s32(kCapacity) - 1 ? s32(kCapacity) - 1 : index);
    if (!m_colorSlices || !m_device) return;
    const TextureId shown = m_colorSlices[u32(index)];
    // The viewer gets the reciprocal, 0.25 for a brightness of 4. Zero is handled apart to avoid a
    // division by zero and gives a black picture.
    const float b = m_devWindow->brightness != 0.0f ? 1.0f / m_devWindow->brightness : 0.0f;
    float scale[4] = {b, b, b, 1.0f};
    ImGui::TextureViewer(shown, m_device->GetTextureInfo(shown), scale);
}

}  // namespace tavik
