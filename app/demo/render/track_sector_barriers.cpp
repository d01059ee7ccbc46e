// libstdc++'s regex compiler trips -Wmaybe-uninitialized in sanitizer builds;
// first, so that what it pulls in is read under the pragma.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <functional>
#include <regex>
#pragma GCC diagnostic pop

#include "render/track_sector_barriers.h"

#include <cstring>
#include <string>

#include "gameplay/area_of_effect_system.h"
#include "render/hologram_material.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/assert_log.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/state_group.h"
#include "tavik/gx/texture_factory.h"
#include "track/track.h"

namespace tavik {

namespace {

// The sector number's digit; 0 (reported) outside 1 to 4.
u32 BarrierSectorOf(const std::csub_match& digit) {
    // The capture group matches exactly one digit, so the string is never empty. "barrier_s12"
    // yields sector 1, because the pattern's trailing .* takes the 2. A '7' passes the first
    // check, fails the second and gives 0, which ClassifyNode takes as "drop this node".
    const int sector = digit.str()[0] - '0';
    if (!tqVerifyMsg(1 <= sector, "1 <= sector") || !tqVerifyMsg(4 >= sector, "4 >= sector")) return 0;
    return u32(sector);
}

// set is laid out as neutral colour, then teams 0 to 7. Owner -1 reads set[0], owner 3 reads
// set[4], and owner 9 is held to 7 and reads set[8]. The index therefore stays below 9, where the
// callers keep the emissive scale.
TVec4<float> BarrierTeamColour(const TVec4<float>* set, s32 owner) {
    if (owner < 0) return set[0];
    return set[u32(owner > 7 ? 7 : owner) + 1];
}

// Indexed by the zero-based sector in UpdateMaterials, which hashes the name to say which cloud
// material to override. The order must stay sector 1 to 4, with one entry per kSectors.
constexpr const char* kCentreStripNames[4] = {"track_centre_parallax_s1", "track_centre_parallax_s2",
                                              "track_centre_parallax_s3", "track_centre_parallax_s4"};
constexpr float kBarrierPointW = 30.0f;
// One value serves as the structured buffer's stride, its size per record and the element size of
// the copy in UpdateScene. The copy multiplies the element count of the shapes view by it, so an
// element of that view must be exactly this long.
constexpr u32 kAreaRecordBytes = 32;

// The model's clouds and their points over all its geometry links.
void CountModelClouds(const gx::ModelAsset& asset, u32& clouds, u32& points, u32* clusters = nullptr) {
    clouds = 0;
    points = 0;
    if (clusters) *clusters = 0;
    for (u32 g = 0; g < asset.NumGeometries(); ++g) {
        const gx::GeometryAsset* geo = asset.Geometries(g);
        // AddModelCloud walks the geometries in the same way, with the same skip. The totals here
        // size its vectors and buffers, so a change to one walk has to be made in the other, or
        // its closing asserts fire.
        if (!geo) continue;
        for (u32 c = 0; c < geo->NumPointClouds(); ++c) {
            const gx::PointCloudDesc cloud = geo->GetPointCloud(c);
            ++clouds;
            if (clusters) *clusters += cloud.clusters.Size();
            for (const gx::PointCloudCluster& cluster : cloud.clusters) points += cluster.numPoints;
        }
    }
}

void ReleaseBarrierBuffer(gx::GpuDevice& device, OwnId<BufferId>& id) {
    // The id is copied out and cleared before the release, so a second DisposeGraphics on the same
    // scene finds an invalid id and releases nothing twice.
    const BufferId held = id.Get();
    id = BufferId();
    if (held.IsValid()) device.ReleaseBuffer(held);
}

// count values of size bytes each from src[begin...] into a discard map of
// buffer, never past the mapping or the source.
void UploadBarrierSlice(gx::GpuContext& context, BufferId buffer, const void* src, u32 srcCount, u32 begin, u32 count,
                        u32 size) {
    if (!buffer.IsValid() || !src) return;
    // Testing begin first keeps the unsigned subtraction from wrapping. With 100 source values,
    // begin 90 and count 20, 10 are copied; with begin 120 there are none and the buffer is left
    // alone.
    const u32 available = srcCount > begin ? srcCount - begin : 0;
    if (count > available) count = available;
    if (count == 0) return;  // a discard would lose the old contents for nothing
    gx::ResourceLock lock;
    context.Map(lock, gx::MapMode::WriteDiscard, buffer);
    if (lock.data) {
        // The mapping sets the second limit: 400 mapped bytes hold 100 floats, whatever count asks
        // for. The source offset and the length are worked out in 64 bits so that a large begin
        // cannot overflow. The slice lands at the start of the buffer, so its elements are
        // numbered from 0 within the model.
        const u32 room = lock.size / size;
        if (count > room) count = room;
        if (count) std::memcpy(lock.data, static_cast<const u8*>(src) + u64(begin) * size, u64(count) * size);
    }
    context.Unmap(lock, buffer);
    tqAssertMsg(!lock.mapped, "m==false");
}

// The constant of every hologram material of key that has it.
void SetBarrierConstant(HologramMaterialCollection& materials, u32 key, s32 HologramMaterial::*handle,
                        const float* values, u32 count) {
    // Runs between BeginEdit and EndEdit of the collection. A negative handle marks a material
    // without this constant, which is passed over. The downcast is unchecked, so whatever is
    // registered in this collection must be a HologramMaterial. values must point at count floats
    // in a row; callers pass the address of a vector's x.
    for (MaterialCollection::MaterialNode* node : materials.Materials(key)) {
        auto* material = static_cast<HologramMaterial*>(node->material.Get());
        if (!material || material->*handle < 0) continue;
        materials.Edit(material);
        material->SetFloats(material->*handle, values, count);
    }
}

}  // namespace

// The hologram materials, and later each CloudBuffers, are allocated from this scope and not
// deleted by this class, so the scope has to outlive the object. Without a Lua state m_cells keeps
// its default contents.
TrackSectorBarriers::TrackSectorBarriers(Scope& scope, LuaState* lua) : m_scope(&scope) {
    if (lua) m_cells = LoadTrackCellsConfig(*lua);
    m_holoMaterials = scope.New<HologramMaterialCollection>();
}

// The list is emptied by DisposeGraphics, which needs the device that a destructor has no access
// to. The assert catches an owner that skipped that call.
TrackSectorBarriers::~TrackSectorBarriers() { tqAssertMsg(m_pointCloudBuffers.empty(), "m_pointCloudBuffers.empty()"); }

PointCloudScene* TrackSectorBarriers::CloudScene() const {
    tqAssertMsg(m_cloudScene, "m_cloudScene");
    return m_cloudScene;
}

TrackSectorBarriers::CloudBuffers* TrackSectorBarriers::FindBuffers(const gx::ModelAsset* model) const {
    // A linear search by asset address. InitializeMesh reads a null result as "first mesh of this
    // model" and adds the clouds then, so an entry must exist as soon as a model has been
    // gathered, or its points would be added twice.
    for (const ModelCloud& entry : m_pointCloudBuffers)
        if (entry.model == model) return entry.buffers;
    return nullptr;
}

const TrackSectorBarriers::CloudBuffers* TrackSectorBarriers::BuffersOf(const gx::ModelAsset* model) const {
    return FindBuffers(model);
}

const gx::StateGroup* TrackSectorBarriers::MeshInitializer(Scope& scope, gx::GpuDevice& device,
                                                           const gx::ModelAsset* asset, const gx::MdlNode*,
                                                           const gx::MdlSubmesh* submesh, void* userData, u32 nodeId,
                                                           bool rerun) {
    // The pointer is the one GetMeshInitializer stored, so the object must stay alive for as long
    // as the model list can still call back.
    auto* self = static_cast<TrackSectorBarriers*>(userData);
    if (!tqVerify(self) || !tqVerify(asset) || !tqVerify(submesh)) return nullptr;
    tqAssertMsg(!rerun, "!rerun");
    // Its points could no longer reach the built cloud: skipped.
    if (!tqVerifyMsgBreakLog(!self->m_cloudScene, "!self.m_cloudScene",
                             "InitializeScene should be called after the meshes are instantiated"))
        return nullptr;
    return self->InitializeMesh(scope, device, *asset, *submesh, nodeId);
}

TrackSectorBarriers::CloudBuffers* TrackSectorBarriers::AddModelCloud(gx::GpuDevice& device,
                                                                      const gx::ModelAsset& asset) {
    u32 numClouds = 0, numPoints = 0;
    CountModelClouds(asset, numClouds, numPoints);
    // A model without clouds still reserves one cloud and one point. That keeps its buffer sizes
    // above zero and gives it a place of its own in the gathered arrays.
    const u32 allocClouds = numClouds ? numClouds : 1;
    const u32 allocPoints = numPoints ? numPoints : 1;
    m_init.models.push_back(&asset);

    // The vectors already hold the models gathered earlier, so the starts are noted to make
    // indices global and to measure what this model adds. If earlier models brought 3 clouds,
    // firstCloud is 3 and the points of this model's second cloud get parent 4.
    const u32 firstCloud = u32(m_init.clouds.size());
    const u32 oposBegin = u32(m_init.positions.size());
    const u32 parentBegin = u32(m_init.parents.size());
    m_init.positions.reserve(m_init.positions.size() + allocPoints * 4);
    m_init.parents.reserve(m_init.parents.size() + allocPoints);
    m_init.clouds.reserve(m_init.clouds.size() + allocClouds);
    u32 cloudIdx = 0;
    if (numClouds) {
        for (u32 g = 0; g < asset.NumGeometries(); ++g) {
            const gx::GeometryAsset* geo = asset.Geometries(g);
            if (!geo) continue;
            for (u32 c = 0; c < geo->NumPointClouds(); ++c) {
                const gx::PointCloudDesc cloud = geo->GetPointCloud(c);
                const u32 parent = firstCloud + cloudIdx++;
                m_init.clouds.push_back(cloud.transform);
                for (const gx::PointCloudCluster& cluster : cloud.clusters) {
                    const float* xs = cluster.xs.Get();
                    const float* ys = cluster.ys.Get();
                    const float* zs = cluster.zs.Get();
                    for (u32 i = 0; i < cluster.numPoints; ++i) {
                        m_init.positions.push_back(xs[i]);
                        m_init.positions.push_back(ys[i]);
                        m_init.positions.push_back(zs[i]);
                        m_init.positions.push_back(kBarrierPointW);
                        m_init.parents.push_back(parent);
                    }
                }
            }
        }
    } else {
        // The placeholder is a single point at the origin under an identity transform. Its w is 0
        // where gathered points carry kBarrierPointW, so the two can be told apart in the position
        // buffer.
        m_init.clouds.push_back(Mat4Identity());
        for (int k = 0; k < 4; ++k) m_init.positions.push_back(0.0f);
        m_init.parents.push_back(firstCloud);
        cloudIdx = 1;
    }
    const u32 opos = u32(m_init.positions.size()) - oposBegin;
    const u32 oparent = u32(m_init.parents.size()) - parentBegin;
    // These checks tie the counting walk to the filling walk. If they drifted apart, the parent
    // indices would name the wrong transforms and the per-point buffers would no longer fit the
    // model's points.
    tqAssertMsg(cloudIdx == allocClouds, "cloudIdx == allocClouds");
    tqAssertMsg(opos == allocPoints * 4, "opos == allocPoints*4");
    tqAssertMsg(oparent == allocPoints, "oparent == allocPoints");
    tqAssertMsg(firstCloud + cloudIdx == m_init.clouds.size(), "parent == self.m_init.clouds.size()");

    // Zeros for E and S; loading is no frame path.
    rde::vector<u32> zeros;
    // One array fills both buffers, since each takes 4 bytes per point and a float zero has all
    // bits clear, just like an integer zero.
    zeros.resize(allocPoints, 0u);
    namespace Bind = gx::BufferBindFlags;
    namespace Usage = gx::UsageFlags;
    const gx::BufferViewFormat r32f{1, u32(gx::TextureFormat::R32F), 0};
    const gx::BufferViewFormat r32ui{1, u32(gx::TextureFormat::R32UI), 0};
    const gx::BufferViewFormat records{2, 0, kAreaRecordBytes};
    const u32 dynamic = Usage::GpuRead | Usage::CpuWriteFrequently;
    CloudBuffers* b = m_scope->New<CloudBuffers>();
    b->numPoints = allocPoints;
    b->pointCloudE =
        device.CreateBuffer({"PointCloudE"}, zeros.data(), allocPoints * 4, Bind::ShaderResource, dynamic, &r32f);
    b->pointCloudS =
        device.CreateBuffer({"PointCloudS"}, zeros.data(), allocPoints * 4, Bind::ShaderResource, dynamic, &r32ui);
    // Created without contents; UpdateScene writes the records. It has one slot per reserved point
    // although records do not belong to points, so a model of 100 points can hold up to 100
    // records and the upload cuts the list there.
    b->pointCloudH = device.CreateBuffer({"PointCloudH"}, nullptr, allocPoints * kAreaRecordBytes,
                                         Bind::ShaderResource | Bind::Structured, dynamic, &records);
    // The order of this array fixes each buffer's place in the list: E at 0, S at 1, H at 2.
    const ResourceId items[3] = {b->pointCloudE.Get(), b->pointCloudS.Get(), b->pointCloudH.Get()};
    b->pointClouds = device.CreateResourceList({"PointClouds"}, 3, 3, items);
    b->valid = true;
    m_pointCloudBuffers.push_back({&asset, b});
    return b;
}

const gx::StateGroup* TrackSectorBarriers::InitializeMesh(Scope& scope, gx::GpuDevice& device,
                                                          const gx::ModelAsset& asset, const gx::MdlSubmesh& submesh,
                                                          u32 nodeId) {
    const u32 technique = asset.MaterialShaderTechniqueFnv32a(submesh.materialIndex);
    const bool hologram = technique == kHologramTechnique;
    const bool trackMesh = technique == kTrackTechnique || technique == kSecondTrackTechnique;

    // Gathering comes before the technique and group tests, so a model whose first mesh is neither
    // hologram nor track still contributes its clouds and gets its buffers.
    CloudBuffers* buffers = FindBuffers(&asset);
    if (!buffers) buffers = AddModelCloud(device, asset);
    if (!hologram && !trackMesh) return nullptr;

    u32 key = 0;
    if (!FindGroup(nodeId, trackMesh, key)) return nullptr;

    gx::StateGroupWriter writer;
    // The material registration and the track bindings below write into the same open writer, so
    // End returns one group that holds both. Register therefore has to sit between Begin and End.
    writer.Begin(device, &scope);
    m_holoMaterials->Register(device, asset, submesh, key, &writer);
    if (trackMesh) {
        // The constant buffer is made once, by the first track mesh to get here, and shared by the
        // later ones. Until then UpdateMaterials finds an invalid id and skips its upload.
        if (!m_trackConstants.Get().IsValid())
            m_trackConstants =
                device.CreateConstantBuffer({"Track"}, &m_cells, sizeof(CB_TrackCells),
                                            gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);
        // The list belongs to the mesh's own model. UpdateScene copies each model's slice to the
        // start of that model's buffers, so binding another model's list would show the wrong
        // cells.
        if (buffers && buffers->pointClouds.Get().IsValid()) {
            writer.SetResourceList(2, buffers->pointClouds.Get());
            writer.SetConstantBuffer(6, m_trackConstants.Get());
        }
    }
    return writer.End();
}

void TrackSectorBarriers::InitializeScene(Scope& scope, gx::GpuDevice& device) {
    const u32 numPoints = u32(m_init.parents.size());
    // Each point is 4 floats, so 100 points make 400 floats and 1600 bytes. The product is kept in
    // 64 bits because CreateBuffer is given a u32 size; anything above 0xFFFFFFFF fails the test
    // below instead of being cut short.
    const u64 positionsSize = u64(m_init.positions.size()) * sizeof(float);
    tqAssertMsg(positionsSize % 16 == 0, "positionsSize % 16 == 0");
    tqAssertMsg(numPoints == positionsSize / 16, "numPoints == positionsSize / 16");
    if (!tqVerifyMsg(!m_cloudScene, "!m_cloudScene")) return;
    // The vertex streams read 16 bytes per parent: mismatched vectors stay on the CPU.
    const bool consistent = numPoints == positionsSize / 16 && positionsSize <= 0xFFFFFFFFull;

    PointCloudScene* cloud = scope.New<PointCloudScene>();
    // This is a view of m_init.models, not a copy, which is why that vector is left out of the
    // clears at the end. Another push_back could move its storage and leave the view dangling;
    // MeshInitializer turns meshes away once m_cloudScene is set.
    cloud->models = ArrayView<const gx::ModelAsset* const>(m_init.models.data(), u32(m_init.models.size()));
    // The totals are recounted from the assets, so placeholders are left out. With one model of
    // 100 points and one without clouds, the scene reports 100 points while the buffers below hold
    // 101.
    for (const gx::ModelAsset* model : m_init.models) {
        u32 clouds = 0, points = 0, clusters = 0;
        CountModelClouds(*model, clouds, points, &clusters);
        cloud->numClusters += clusters;
        cloud->numPoints += points;
    }
    cloud->materials.reserve(kSectors);  // UpdateMaterials adds at most one per sector
    m_cloudScene = cloud;

    // When this is skipped the scene still exists, but its buffer ids stay invalid and stateGroup
    // stays null, so users of the scene have to allow for both.
    if (numPoints != 0 && consistent) {
        namespace Bind = gx::BufferBindFlags;
        namespace Usage = gx::UsageFlags;
        const gx::BufferViewFormat r32ui{1, u32(gx::TextureFormat::R32UI), 0};
        const gx::BufferViewFormat rgba32f{1, u32(gx::TextureFormat::RGBA32F), 0};
        // Starts without contents because the GPU writes it. It is also the third vertex stream
        // below, which is why it carries the vertex flag beside unordered access.
        cloud->pointCloudL =
            device.CreateBuffer({"PointCloudL"}, nullptr, numPoints * 4, Bind::VertexBuffer | Bind::UnorderedAccess,
                                Usage::GpuRead | Usage::GpuWrite, &r32ui);
        cloud->pointCloudP = device.CreateBuffer({"PointCloudP"}, m_init.positions.data(), u32(positionsSize),
                                                 Bind::VertexBuffer | Bind::ShaderResource, Usage::GpuRead, &rgba32f);
        cloud->pointCloudN = device.CreateBuffer({"PointCloudN"}, m_init.parents.data(), numPoints * 4,
                                                 Bind::VertexBuffer | Bind::ShaderResource, Usage::GpuRead, &r32ui);
        // A Mat4 takes four texels here, so the cloud with index 3 in pointCloudN starts at texel
        // 12. It keeps CPU write access, unlike the positions and parents, so transforms can
        // change after loading.
        cloud->pointCloudW =
            device.CreateBuffer({"PointCloudW"}, m_init.clouds.data(), u32(m_init.clouds.size() * sizeof(Mat4)),
                                Bind::ShaderResource, Usage::GpuRead | Usage::CpuWriteFrequently, &rgba32f);
        gx::VertexStreamsDesc streams;
        streams.streamFormat = device.FindStreamFormat(Fnv32a("pointCloudSplat"));
        // The strides follow the element sizes of the buffers above: 16 bytes of position, then 4
        // each for the parent and the L value. Buffer order and strides must agree with the
        // "pointCloudSplat" stream format.
        streams.buffers[0] = cloud->pointCloudP.Get().Value();
        streams.buffers[1] = cloud->pointCloudN.Get().Value();
        streams.buffers[2] = cloud->pointCloudL.Get().Value();
        streams.strides[0] = 16;
        streams.strides[1] = 4;
        streams.strides[2] = 4;
        streams.numBuffers = 3;
        gx::StateGroupWriter writer;
        writer.Begin(device, &scope);
        writer.SetVertices(streams);
        writer.SetResourceList(0, ResourceId(cloud->pointCloudW.Get()));
        cloud->stateGroup = writer.End();
    }
    m_init.positions.clear();
    m_init.parents.clear();
    m_init.clouds.clear();
}

void TrackSectorBarriers::UpdateScene(gx::GpuContext& context, ArrayView<const float> cellValues,
                                      const AreaOfEffectVisual& cellStatus,
                                      ArrayView<const TrackModelPointCloudRange> ranges) {
    tqPROFILE_ZONE("TrackSectorBarriers_UpdateScene");
    const bool hasValues = cellValues.Size() != 0;
    // The words and the shapes are uploaded as a pair, so one without the other counts as no
    // status. With neither values nor status, the buffers keep what an earlier frame wrote.
    const bool statusValid = cellStatus.pointWords.Data() && cellStatus.shapes.Data();
    if (!hasValues && !statusValid) return;
    for (const ModelCloud& entry : m_pointCloudBuffers) {
        CloudBuffers* b = entry.buffers;
        if (!b || !b->valid) continue;
        u32 begin = 0, end = 0;
        bool found = false;
        // The loop does not stop at a match, so if a model is listed twice its last range counts.
        // begin and end are positions in the arrays of the whole track.
        for (const TrackModelPointCloudRange& r : ranges) {
            if (r.model != entry.model) continue;
            begin = r.begin;
            end = r.end;
            found = true;
        }
        // This also protects the subtraction below, which would wrap for a reversed range. A range
        // of 40 to 100 gives 60 values, or fewer if the model's buffers were made for fewer
        // points.
        if (!found || begin >= end) continue;
        const u32 count = end - begin < b->numPoints ? end - begin : b->numPoints;

        // The cell values do not depend on the area job, so they are uploaded before the wait for
        // it.
        if (hasValues)
            UploadBarrierSlice(context, b->pointCloudE.Get(), cellValues.Data(), cellValues.Size(), begin, count,
                               sizeof(float));
        if (!statusValid) continue;
        // Without the job's counter its arrays may still be written: skip them.
        if (!tqVerifyMsg(cellStatus.jobRunning, "cellStatus.working")) continue;
        {
            tqPROFILE_ZONE("Yield");
            // The status arrays may be read only once the counter is down to zero. The wait comes
            // after the range test, so a frame in which no model has a range does not wait at all.
            BusyWaitUntilZero(*cellStatus.jobRunning, 0, true, false);
        }
        UploadBarrierSlice(context, b->pointCloudS.Get(), cellStatus.pointWords.Data(), cellStatus.pointWords.Size(),
                           begin, count, sizeof(u32));
        // Unlike the status words, the records are not sliced per model: each model gets the list
        // from element 0, cut to what its buffer holds.
        UploadBarrierSlice(context, b->pointCloudH.Get(), cellStatus.shapes.Data(), cellStatus.shapes.Size(), 0,
                           cellStatus.shapes.Size(), kAreaRecordBytes);
    }
}

void TrackSectorBarriers::UpdateMaterials(gx::GpuContext& context, int, const s32 (&owners)[4],
                                          const u32 (&stages)[4][4], const TVec4<float> (&barrierColours)[10],
                                          const TVec4<float> (&trackColours)[10], bool noUpgradeHighlight) {
    tqPROFILE_ZONE("TrackSectorBarriers_UpdateMaterials");
    if (m_trackConstants.Get().IsValid()) {
        // Index 0 is the neutral colour, so team 0 comes from trackColours[1] and team 3 from
        // trackColours[4]. The upload sends the whole struct, including the script's settings that
        // m_cells has held since construction.
        for (u32 t = 0; t < 4; ++t) m_cells.teamColours[t] = trackColours[t + 1];
        context.Update(m_trackConstants.Get(), &m_cells, sizeof(CB_TrackCells));
    }
    // The list is rebuilt from nothing on each call, and a sector with a negative owner adds no
    // entry, so a sector that loses its owner also loses its colour override.
    if (m_cloudScene) m_cloudScene->materials.clear();

    HologramMaterialCollection& materials = *m_holoMaterials;
    // The edits below, the ones inside SetBarrierConstant included, must fall between this call
    // and EndEdit.
    materials.BeginEdit(context);
    // The textures are handed over as a pair, hex first and circle second, so nothing is set until
    // both assets are there.
    if (m_circleOverlay && m_hexOverlay)
        materials.SetFxTextures(TextureAsset(m_hexOverlay).Id(), TextureAsset(m_circleOverlay).Id());

    const float barrierEmissive = barrierColours[9].x;
    const float trackEmissive = trackColours[9].x;
    const TVec4<float> tintOff{1.0f, 0.1f, 0.1f, 0.0f};
    const TVec4<float> tintOn{1.0f, 1.0f, 0.7f, 1.0f};
    for (u32 s = 0; s < kSectors; ++s) {
        // Only the upper end is clamped: 12 becomes 7, while -1 stays negative and selects the
        // neutral colour further down.
        const s32 owner = owners[s] < 7 ? owners[s] : 7;
        const u32 level = stages[s][0];
        if (m_cloudScene && owner >= 0) {
            // All four components are scaled, w included. A red of 0.5 with an emissive scale of 4
            // is stored as 2.0, so values above 1 are to be expected here.
            const TVec4<float>& c = barrierColours[u32(owner) + 1];
            const TVec4<float> colour{c.x * barrierEmissive, c.y * barrierEmissive, c.z * barrierEmissive,
                                      c.w * barrierEmissive};
            m_cloudScene->materials.push_back({Fnv32a(kCentreStripNames[s]), colour, 2u});
        }
        for (u32 t = 0; t < kTypes; ++t) {
            // The two loops cover keys 0 to 15. Track meshes under kTrackRestKey, 19, are not
            // reached from here.
            const u32 key = GroupId(s, int(t));
            const KeyLook look = LookOf(t, owner, level, barrierColours, barrierEmissive, trackColours, trackEmissive,
                                        noUpgradeHighlight);
            const TVec4<float>& lit = look.highlight ? look.colour1 : look.colour2;
            materials.SetEmissive(key, 100.0f);
            materials.SetEmissiveRGB(key, {lit.x, lit.y, lit.z});
            SetBarrierConstant(materials, key, &HologramMaterial::m_teamRGB0, &look.colour1.x, 3);
            SetBarrierConstant(materials, key, &HologramMaterial::m_teamRGB1, &look.colour1.x, 3);
            // The upgrade constant is written as zero when there is no highlight, so the value
            // from an earlier stage does not linger after the sector drops back.
            const float upgrade = look.highlight ? look.emissive : 0.0f;
            SetBarrierConstant(materials, key, &HologramMaterial::m_upgrade, &upgrade, 1);
            SetBarrierConstant(materials, key, &HologramMaterial::m_energyCellTintOff, &tintOff.x, 4);
            SetBarrierConstant(materials, key, &HologramMaterial::m_energyCellTintOn, &tintOn.x, 4);
        }
    }
    materials.EndEdit(context);
}

void TrackSectorBarriers::DisposeGraphics(gx::GpuDevice& device) {
    if (PointCloudScene* cloud = m_cloudScene) {
        ReleaseBarrierBuffer(device, cloud->pointCloudL);
        ReleaseBarrierBuffer(device, cloud->pointCloudP);
        ReleaseBarrierBuffer(device, cloud->pointCloudN);
        ReleaseBarrierBuffer(device, cloud->pointCloudW);
    }
    const ConstantBufferId constants = m_trackConstants.Get();
    m_trackConstants = ConstantBufferId();
    if (constants.IsValid()) device.ReleaseConstantBuffer(constants);
    if (m_holoMaterials) m_holoMaterials->DisposeGraphics(device);
    for (ModelCloud& entry : m_pointCloudBuffers) {
        // The struct itself stays in the scope, so a pointer obtained from BuffersOf still points
        // at memory after this. Its ids are then reset and valid is false.
        CloudBuffers* b = entry.buffers;
        if (!b) continue;
        ReleaseBarrierBuffer(device, b->pointCloudE);
        ReleaseBarrierBuffer(device, b->pointCloudS);
        ReleaseBarrierBuffer(device, b->pointCloudH);
        const ResourceListId list = b->pointClouds.Get();
        b->pointClouds = ResourceListId();
        if (list.IsValid()) device.ReleaseResourceList(list);
        b->valid = false;
    }
    m_pointCloudBuffers.clear();
}

u32 TrackSectorBarriers::GroupId(u32 sectorIndex, int type) {
    // The sign is tested before the cast. A negative type is clamped to the last type too, not to
    // 0. sectorIndex must be 0 to 3, since the result indexes the 16 lists of m_sectorNodes:
    // sector index 2 with type 1 gives 9.
    if (!tqVerifyMsg(type >= 0 && u32(type) < SectorMaterialKey::TYPE_COUNT, "type < SectorMaterialKey::TYPE_COUNT"))
        type = int(SectorMaterialKey::TYPE_COUNT) - 1;
    return sectorIndex * 4 + u32(type);
}

void TrackSectorBarriers::ClassifyNode(const char* name, u32 nodeId) {
    if (!name || std::strstr(name, "_label")) return;
    // The expressions are compiled on the first call and reused, because building a std::regex is
    // costly and this runs for each node.
    static const std::regex barrier("barrier_s([[:digit:]]).*");
    static const std::regex parallax("track_centre_parallax_s([[:digit:]])");
    static const std::regex surface("track_s([[:digit:]])_(top|bottom).*");
    std::cmatch m;
    u32 type = 0, sector = 0;
    // The match holds pointers into name, which has to stay alive until the groups have been read.
    // Its size is the whole match plus the capture groups, hence 2 here and 3 for the surfaces.
    // "track_s2_bottom_03" fails the first two patterns, gives sector 2 and "bottom", and joins
    // GroupId(1, TrackBottom).
    if (std::regex_search(name, m, barrier) && m.size() == 2) {
        type = SectorMaterialKey::Barrier;
        sector = BarrierSectorOf(m[1]);
    } else if (std::regex_search(name, m, parallax) && m.size() == 2) {
        type = kCentreParallax;
        sector = BarrierSectorOf(m[1]);
    } else if (std::regex_search(name, m, surface) && m.size() == 3) {
        sector = BarrierSectorOf(m[1]);
        const std::string which = m[2].str();
        if (which.find("bottom") != std::string::npos)
            type = SectorMaterialKey::TrackBottom;
        else if (which.find("top") != std::string::npos)
            type = SectorMaterialKey::TrackTop;
        else if (!tqVerifyMsg(false, "false"))
            return;
    } else {
        return;
    }
    if (sector == 0) return;
    m_sectorNodes[GroupId(sector - 1, int(type))].push_back(nodeId);
}

u8 TrackSectorBarriers::NodeInitializer(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                                        gx::CB_Object*, void* userData, u32 nodeId) {
    auto* self = static_cast<TrackSectorBarriers*>(userData);
    if (!tqVerify(self) || !tqVerify(node)) return 0;
    // FindGroup looks up the ids stored here, so a node must be classified before its meshes are
    // initialised. Otherwise a track mesh falls under the rest key and a hologram mesh gets no
    // state group.
    self->ClassifyNode(node->Name(), nodeId);
    return 0;
}

bool TrackSectorBarriers::FindGroup(u32 nodeId, bool trackMesh, u32& key) const {
    // The order decides only when an id sits in several lists, in which case the lowest sector
    // wins, then the earliest type here. key is written only when the result is true.
    static constexpr u32 kOrder[kTypes] = {SectorMaterialKey::Barrier, kCentreParallax, SectorMaterialKey::TrackBottom,
                                           SectorMaterialKey::TrackTop};
    for (u32 j = 0; j < kSectors; ++j) {
        for (u32 type : kOrder) {
            for (u32 id : m_sectorNodes[GroupId(j, int(type))]) {
                if (id != nodeId) continue;
                key = GroupId(j, int(type));
                return true;
            }
        }
    }
    if (!trackMesh) return false;
    key = kTrackRestKey;
    return true;
}

TrackSectorBarriers::KeyLook TrackSectorBarriers::LookOf(u32 type, s32 owner, u32 level,
                                                         const TVec4<float>* barrierColours, float barrierEmissive,
                                                         const TVec4<float>* trackColours, float trackEmissive,
                                                         bool noUpgradeHighlight) {
    KeyLook look;
    look.colour1 = BarrierTeamColour(barrierColours, owner);
    look.colour2 = barrierColours[0];
    look.emissive = barrierEmissive;
    // Leaving here gives the same look to each type, track surfaces included: highlight stays
    // false, so UpdateMaterials lights the key with the neutral barrier colour and sets its
    // upgrade value to 0.
    if (noUpgradeHighlight) return look;
    switch (type) {
        case SectorMaterialKey::TrackBottom:
        case SectorMaterialKey::TrackTop:
            look.colour1 = BarrierTeamColour(trackColours, owner);
            look.colour2 = trackColours[0];
            look.emissive = trackEmissive;
            // The surfaces light up one stage apart: at level 1 neither is lit, at level 2 only
            // the top, and from level 3 both.
            look.highlight = type == SectorMaterialKey::TrackBottom ? level > 2 : level > 1;
            break;
        case SectorMaterialKey::Barrier:
            look.highlight = level != 0;
            break;
        default:
            // The centre strips mix the two sets: the team colour comes from the track set, while
            // the neutral colour and the emissive scale remain those of the barrier set assigned
            // above.
            look.colour1 = BarrierTeamColour(trackColours, owner);
            look.highlight = level != 0;
            break;
    }
    return look;
}

}  // namespace tavik
