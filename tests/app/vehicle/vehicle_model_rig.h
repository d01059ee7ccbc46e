#pragma once
// Synthetic cars for the vehicle render model: small models written by the
// content tool with the named nodes and materials a car's models carry,
// served from memory to a streaming model pool whose one worker is the
// calling thread, over the stand-in GPU device.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "contentpack/model_writer.h"
#include "contentpack/shader_pack_writer.h"
#include "contentpack/stream_format_writer.h"
#include "core/asset_test_support.h"
#include "gameplay/vehicle_data.h"
#include "gx/gpu_device_d11.h"
#include "gx/gx_fixture.h"
#include "gx/scene_test_support.h"
#include "gx/written_files.h"
#include "vehicle/vehicle_disintegration.h"
#include "tavik/core/blob/asset_root.h"
#include "tavik/gx/geometry_factory.h"
#include "tavik/gx/material_factory.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/model_group.h"
#include "tavik/rendering/streaming_model_pool.h"
#include "vehicle/game_vehicle_model.h"
#include "vehicle/vehicle_material.h"

namespace tavik::test {

// Names whose FNV-1a hashes the vehicle materials answer to: the wheel
// technique, and one material name per lamp and paint key 0..7.
inline constexpr const char* kVehicleWheelTechnique = "wheel_cowsadhb";
inline constexpr const char* kVehicleKeyMaterial[8] = {"lamp_ejwxatuq", "lamp_muesafws", "lamp_ppzdarpe",
                                                       "lamp_laxwbmgj", "lamp_sxcraxut", "lamp_zhasahry",
                                                       "lamp_ubmwatmy", "lamp_xbqrawqz"};

// A technique of the vehicle shader pack; with a buffer index, it carries
// the three vehicle constants in that default buffer.
inline std::string VehicleTechniqueJson(const std::string& name, int buffer) {
    std::string t = R"({"name": ")" + name + R"(",
     "passes": [{"name": "main", "permutations": [{"features": 0, "programs": 0}]}],)";
    if (buffer >= 0)
        t += R"(
     "cbuffers": [{"name": "cb_vehicle", "slot": 2, "buffer": )" +
             std::to_string(buffer) + R"(,
                   "variables": [{"name": "g_color", "offset": 0, "size": 12, "type": 2},
                                 {"name": "g_emissive", "offset": 12, "size": 4, "type": 0},
                                 {"name": "g_wheelScale", "offset": 16, "size": 8, "type": 1}]}],)";
    return t + R"(
     "state": {"technique": {"name": ")" + name + R"("}, "vertexBinding": 0}})";
}

// The vehicle shader pack: "vehicle" and the wheel technique carry the three
// vehicle constants, "vehicle_plain" none; "hologram_hud" and "unlit_hud"
// (none either) stand for the HUD's hologram techniques.
inline std::string VehicleShaderPackJson() {
    return R"({
  "name": "vehicle.fxp",
  "programs": {
    "pixel": [{}],
    "vertex": [{"inputs": [{"semantic": "POSITION", "type": "float", "components": 3},
                           {"semantic": "TEXCOORD", "type": "float", "components": 2}]}]
  },
  "graphicsPrograms": [
    {"name": "vehicle_program", "vertexFormat": "pos3_uv2",
     "stages": {"pixel": {"program": 0, "cbufferMask": 4}, "vertex": {"program": 0}}}
  ],
  "graphicsTechniques": [)" +
           VehicleTechniqueJson("vehicle", 0) + ",\n" + VehicleTechniqueJson(kVehicleWheelTechnique, 1) + ",\n" +
           VehicleTechniqueJson("vehicle_plain", -1) + ",\n" + VehicleTechniqueJson("hologram_hud", -1) + ",\n" +
           VehicleTechniqueJson("unlit_hud", -1) + R"(],
  "vertexBindings": [{"streamFormat": "pos3_uv2"}],
  "constantBuffers": [{"size": 32}, {"size": 32}]
})";
}

struct SyntheticNode {
    std::string name;
    s32 parent = -1;
    content::Matrix local = content::kIdentity;
    s32 material = -1;  // the model material drawn at this node; -1: none
};

struct SyntheticMaterial {
    std::string name;
    std::string technique = "vehicle";
};

struct SyntheticModel {
    std::string name;  // "<name>.mdl", with "<name>.geo" and "<name>.mat"
    std::vector<SyntheticNode> nodes;
    std::vector<SyntheticMaterial> materials = {{"plain", "vehicle_plain"}};
};

inline content::Matrix SyntheticTranslation(float x, float y, float z) {
    content::Matrix m = content::kIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// The written assets of a model: a cube drawn at every node that names a
// material (node 0 with material 0 when none does).
inline std::string WriteSyntheticModel(const SyntheticModel& m, std::vector<content::WrittenAsset>& out) {
    content::ModelDescription d;
    content::GeometrySource geo;
    geo.name = m.name + ".geo";
    content::GeoStreamFormatSource format;
    format.name = "pos3_uv2";
    content::VertexStreamSource stream;
    stream.stride = 20;
    for (int i = 0; i < 8; ++i) {
        const float v[5] = {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f, 0.0f, 0.0f};
        stream.vertices.insert(stream.vertices.end(), v, v + 5);
    }
    format.streams.push_back(stream);
    geo.streamFormats.push_back(format);
    geo.indices = {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7};
    d.geometries.push_back(geo);

    content::MaterialPackSource pack;
    pack.name = m.name + ".mat";
    pack.shaderPacks = {"vehicle.fxp"};
    content::ModelSource model;
    model.name = m.name + ".mdl";
    model.materialPack = pack.name;
    model.geometries = {geo.name};
    for (const SyntheticMaterial& mat : m.materials) {
        content::PackMaterialSource p;
        p.name = mat.name;
        p.technique = mat.technique;
        pack.materials.push_back(p);
        model.materials.push_back({mat.name, mat.technique});
    }
    d.materialPack = pack;
    content::LodSource lod;
    lod.lodSize = 0.0f;
    for (u32 i = 0; i < m.nodes.size(); ++i) {
        const SyntheticNode& n = m.nodes[i];
        content::NodeSource node;
        node.name = n.name;
        node.parent = n.parent;
        node.local = n.local;
        model.nodes.push_back(node);
        if (n.material < 0) continue;
        content::SubmeshSource mesh;
        mesh.name = n.name + "_mesh";
        mesh.draw.count = 4;
        mesh.draw.type = 1;
        mesh.material = u32(n.material);
        mesh.node = i;
        lod.meshes.push_back(mesh);
    }
    if (lod.meshes.empty()) {
        content::SubmeshSource mesh;
        mesh.name = "mesh";
        mesh.draw.count = 4;
        mesh.draw.type = 1;
        lod.meshes.push_back(mesh);
    }
    model.lods.push_back(lod);
    d.model = model;
    std::string error;
    if (!content::BuildModelDescription(d, out, error)) return m.name + ": " + error;
    return {};
}

// The car's models: body slots Exterior, Interior, Chassis, Wings and
// AeroInner, and the five corner parts, with the nodes the rig looks for.
struct SyntheticCar {
    std::vector<SyntheticModel> models;
    CarConfig config;

    SyntheticModel* Find(const std::string& name) {
        for (SyntheticModel& m : models)
            if (m.name == name) return &m;
        return nullptr;
    }
};

inline SyntheticCar DefaultSyntheticCar() {
    using content::Matrix;
    SyntheticCar car;
    const s32 paint = 0;
    SyntheticModel exterior{"exterior",
                            {{"exterior", -1, content::kIdentity, paint},
                             {"glass_canopy_top", 0},
                             {"tyre_mesh_fl", 0, SyntheticTranslation(-1, 0, 1), 1},
                             {"tyres_fl", 2},
                             {"steering_wheel", 0, SyntheticTranslation(0, 1, 0.5f)},
                             {"tyres_rr", 0}},
                            {{kVehicleKeyMaterial[0]}, {"tyre", kVehicleWheelTechnique}}};
    for (u32 k = 1; k < 8; ++k) {
        exterior.materials.push_back({kVehicleKeyMaterial[k]});
        exterior.nodes.push_back({"lamp_" + std::to_string(k), 0, content::kIdentity, s32(exterior.materials.size() - 1)});
    }
    car.models.push_back(exterior);
    car.models.push_back({"interior", {{"interior"}, {"steering_wheel", 0, SyntheticTranslation(0, 0.8f, 0.2f)}}});
    car.models.push_back({"chassis",
                          {{"chassis"},
                           {"swingarm_hinge_fl", 0, SyntheticTranslation(-1, 0, 1)},
                           {"swingarm_hinge_fr", 0, SyntheticTranslation(1, 0, 1)},
                           {"swingarm_hinge_rl", 0, SyntheticTranslation(-1, 0, -1)},
                           {"swingarm_hinge_rr", 0, SyntheticTranslation(1, 0, -1)}}});
    car.models.push_back({"wings", {{"wings"}, {"aero_pivot", 0, SyntheticTranslation(0, 1, -2)}}});
    car.models.push_back({"aero_inner",
                          {{"aero_inner"},
                           {"aero_pivot_l", 0, SyntheticTranslation(-0.5f, 0.5f, 0)},
                           {"aero_pivot_r", 0, SyntheticTranslation(0.5f, 0.5f, 0)}}});
    car.models.push_back({"hinge", {{"swingarm_hinge"}, {"swingarm", 0, SyntheticTranslation(0.2f, 0, 0)}}});
    car.models.push_back({"swingarm", {{"swingarm"}, {"arm_noflip", 0}}});
    car.models.push_back({"hub", {{"hub", -1, SyntheticTranslation(0.1f, 0, 0)}, {"rim", 0, SyntheticTranslation(0.1f, 0, 0)}}});
    car.models.push_back({"rim", {{"rim"}}});
    car.models.push_back(
        {"tyre", {{"tyre", -1, content::kIdentity, 0}}, {{"tyre_rubber", kVehicleWheelTechnique}}});

    CarConfig& c = car.config;
    c.bodyAssets.push_back({CarConfig::Exterior, AssetName("exterior.mdl")});
    c.bodyAssets.push_back({CarConfig::Interior, AssetName("interior.mdl")});
    c.bodyAssets.push_back({CarConfig::Chassis, AssetName("chassis.mdl")});
    c.bodyAssets.push_back({CarConfig::AeroInner, AssetName("aero_inner.mdl")});
    c.bodyItems.clear();
    c.cornerAssets.push_back({CarConfig::SwingarmHinge, AssetName("hinge.mdl")});
    c.cornerAssets.push_back({CarConfig::Swingarm, AssetName("swingarm.mdl")});
    c.cornerAssets.push_back({CarConfig::Hub, AssetName("hub.mdl")});
    c.cornerAssets.push_back({CarConfig::Rim, AssetName("rim.mdl")});
    c.cornerAssets.push_back({CarConfig::Tyre, AssetName("tyre.mdl")});
    c.partsHash = 0x1234;
    return car;
}

// A visual record that shows the car at the origin with its wheels set out.
inline VehicleData ShownVehicleData() {
    VehicleData v;
    v.activeVisual = true;
    v.bodyTransform = Mat4Identity();
    for (u32 k = 0; k < 4; ++k)
        v.wheelTransforms[k] = Mat4Translation(TVec3<float>{k % 2 ? 1.0f : -1.0f, 0.3f, k < 2 ? 1.5f : -1.5f});
    for (auto& row : v.axleRatios) row[0] = row[1] = 1.0f;
    return v;
}

// A streaming model pool over a device, whose assets are written models
// served from memory; the calling thread is the pool's one worker. Free of
// test-framework calls, so the benchmarks use it too: failures come back as
// text.
class VehicleModelRig {
public:
    explicit VehicleModelRig(Scope& scope) : m_scope(scope) {}
    VehicleModelRig(const VehicleModelRig&) = delete;
    VehicleModelRig& operator=(const VehicleModelRig&) = delete;
    ~VehicleModelRig() { Shutdown(); }

    // Empty on success, else what failed.
    std::string Start(gx::GpuDevice& device) {
        m_device = &device;
        m_as = m_workers.Use(0);
        std::string error;
        content::StreamFormatPack formats;
        if (!content::BuildStreamFormatPack(content::SampleStreamFormats(), formats, error)) return error;
        m_formatBlob = formats.groups;
        void* formatBlobs[2] = {m_formatBlob.data(), formats.temp.data()};
        const u32 formatSizes[2] = {u32(m_formatBlob.size()), u32(formats.temp.size())};
        m_formatSlot = static_cast<gx::GpuDeviceD11&>(device).m_streams.Acquire(2, formatBlobs, formatSizes,
                                                                                "test.sfmt");
        if (m_formatSlot < 0) return "stream formats refused";
        content::ShaderPackSource source;
        if (!content::ParseShaderPackJson(VehicleShaderPackJson(), source, error)) return error;
        content::ShaderPackBlobs blobs;
        if (!content::BuildShaderPack(source, blobs, error)) return error;
        m_files.assets.push_back({"vehicle.fxp", {blobs.reflection, blobs.code}, {}});
        m_files.loader = &m_loader;
        m_sink = m_files.Sink();

        m_geometries = std::make_unique<GeometryFactory>(&device);
        m_packs = std::make_unique<MaterialPackFactory>(&device, nullptr, nullptr);
        m_models = std::make_unique<ModelFactory>(&device, m_packs.get(), m_geometries.get());
        Scope& s = m_scope;
        m_pipeline = s.New<FakePipeline>(std::vector<u32>{0});
        m_pipelineBase = m_pipeline;
        m_collection = s.New<gx::PipelineCollection>(s, m_pipelineBase);
        m_scene = s.New<gx::DrawItemScene>(s, device, *m_collection);
        AssetRoot* root = AssetRoot::New(s, nullptr, 256, 4);
        internal::SetAssetRequestSinkForTest(*root, &m_sink);
        m_parent = s.New<AssetScope>(s, TaskSection::FromMask(1), *root, "vehicle model rig");
        m_parent->Close();
        if (RoundsUntilLoaded(*m_parent, m_workers) < 0) return "the parent scope never loaded";
        m_pool = s.New<StreamingModelPool>(s, TaskSection::FromMask(1), *m_scene, *m_parent, *m_models);
        return {};
    }

    // Gives every car's group back, then the pool's content; false when the
    // pool could not free its groups.
    bool Shutdown() {
        if (!m_device) return true;
        for (GameVehicleModel* car : m_cars) Dispose(*car);
        m_cars.clear();
        bool freed = true;
        if (m_pool) freed = RunFrames([&] { return m_pool->NumGroups() == 0; }, 200);
        if (m_parent) m_parent->Release(m_workers[0]);
        m_parent = nullptr;
        m_models.reset();
        m_packs.reset();
        m_geometries.reset();
        if (m_formatSlot >= 0) static_cast<gx::GpuDeviceD11*>(m_device)->m_streams.Release(m_formatSlot);
        m_formatSlot = -1;
        m_as.reset();
        m_device = nullptr;
        return freed;
    }

    // Empty on success.
    std::string AddModels(const SyntheticCar& car) {
        for (const SyntheticModel& m : car.models)
            if (std::string error = AddModel(m); !error.empty()) return error;
        return {};
    }
    std::string AddModel(const SyntheticModel& m) {
        std::vector<content::WrittenAsset> assets;
        std::string error = WriteSyntheticModel(m, assets);
        for (content::WrittenAsset& a : assets) m_files.assets.push_back(std::move(a));
        return error;
    }
    content::WrittenAsset* Written(const std::string& name) {
        for (content::WrittenAsset& a : m_files.assets)
            if (a.name == name) return &a;
        return nullptr;
    }

    GameVehicleModel& NewCar(bool probeLighting = false) {
        GameVehicleModel* car = m_scope.New<GameVehicleModel>(m_scope, probeLighting);
        m_cars.push_back(car);
        return *car;
    }

    // One frame of the pool on this thread, then the loads it asked for.
    void Frame() {
        auto as = m_workers.Use(0);
        m_pool->SPMD_Update(m_workers[0], m_device);
        for (; m_completed < m_loader.requests.size(); ++m_completed)
            if (!m_files.Complete(m_completed, m_workers)) m_loader.Complete(m_completed, m_workers, {});
        auto& d = *static_cast<gx::GpuDeviceD11*>(m_device);
        ++d.m_frame;
        d.ExecuteResourceTasks();
    }
    template <class F>
    bool RunFrames(F&& done, int limit = 100) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    // The car's scene update with the rig's pool and context.
    void Update(GameVehicleModel& car, const VehicleData& v, const CarConfig& config, double time = 0.0,
                float timeStep = 1.0f / 60.0f, const VehicleDisintegrationEffectVisual* dissolve = nullptr,
                VehicleProbeHooks* probes = nullptr, u8 cockpit = 0, VehicleParts* parts = nullptr) {
        car.UpdateScene(*m_device->GetImmediateContext(), TextureId(), time, timeStep, m_pool, v, cockpit, {}, config,
                        parts, v.wings, m_spoiler, probes, dissolve, m_dissolveSettings);
    }
    // Requests the car and runs frames until its group is built and found.
    bool Load(GameVehicleModel& car, const VehicleData& v, const CarConfig& config, VehicleParts* parts = nullptr) {
        return RunFrames([&] {
            Update(car, v, config, 0.0, 1.0f / 60.0f, nullptr, nullptr, 0, parts);
            return car.m_group != nullptr;
        });
    }

    // The car's group back to the pool and its graphics released, as the
    // scene does when it ends.
    void Dispose(GameVehicleModel& car) {
        {
            FutexLock lock(car.m_streamingIdLock);
            car._ReleaseStreamingAssets(m_pool);
        }
        car.m_group = nullptr;
        if (car.m_materials) car.m_materials->DisposeGraphics(*m_device);
        if (car.m_lightingList.Get().IsValid()) m_device->ReleaseResourceList(car.m_lightingList.Get());
        car.m_lightingList = ResourceListId();
    }

    gx::GpuDevice* m_device = nullptr;
    StreamingModelPool* m_pool = nullptr;
    SpoilerRotation m_spoiler;
    CB_ClippingPlanes m_dissolveSettings;
    FakeLoader m_loader;

private:
    Scope& m_scope;
    FakeWorkers m_workers{1};
    std::unique_ptr<AsWorker> m_as;
    WrittenFiles m_files;
    internal::AssetRequestSink m_sink{};
    size_t m_completed = 0;
    std::vector<u8> m_formatBlob;
    s32 m_formatSlot = -1;
    std::unique_ptr<GeometryFactory> m_geometries;
    std::unique_ptr<MaterialPackFactory> m_packs;
    std::unique_ptr<ModelFactory> m_models;
    FakePipeline* m_pipeline = nullptr;
    gx::Pipeline* m_pipelineBase = nullptr;
    gx::PipelineCollection* m_collection = nullptr;
    gx::DrawItemScene* m_scene = nullptr;
    AssetScope* m_parent = nullptr;
    std::vector<GameVehicleModel*> m_cars;
};

// A started rig over the stand-in device; every group must have left the
// pool when the test ends.
class VehicleModelRigTest : public GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        m_rig = std::make_unique<VehicleModelRig>(GetScope());
        ASSERT_EQ(m_rig->Start(*m_device), "");
    }
    void TearDown() override {
        EndRig();
        GxFixture::TearDown();
    }
    void EndRig() {
        if (m_rig) {
            EXPECT_TRUE(m_rig->Shutdown()) << "groups left in the pool";
        }
        m_rig.reset();
    }
    // Runs frames until the pool has built group; its model group or null.
    gx::ModelGroup* Built(u32 id) {
        StreamingModelGroup* group = nullptr;
        m_rig->RunFrames([&] {
            group = (*m_rig->m_pool)[StreamingModelId(id)];
            return group && group->Group();
        });
        return group ? group->Group() : nullptr;
    }

    std::unique_ptr<VehicleModelRig> m_rig;
};

}  // namespace tavik::test
