// Vehicle materials: the key of a mesh from its material's name and
// technique, and, on a written car model over a pack of vehicle techniques,
// registration through the mesh initializer and the per-key setters.
#include "vehicle/vehicle_material.h"

#include <cstring>
#include <string>
#include <vector>

#include "contentpack/model_writer.h"
#include "gx/sample_stream_formats.h"
#include "gx/written_files.h"
#include "support/harness.h"
#include "tavik/core/hash.h"
#include "tavik/gx/geometry_factory.h"
#include "tavik/gx/material_factory.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/state_group.h"
#include "vehicle/game_vehicle_model.h"

namespace tavik {
namespace {

// Names picked for their hashes: each is one of its key's.
constexpr const char* kPaintName = "vehicle_paint";
constexpr const char* kBrakeName = "brake_cvnlaayr";
constexpr const char* kIndicatorMinusName = "indicator_l_cbusbmth";
constexpr const char* kIndicatorPlusName = "indicator_r_hysuamxi";
constexpr const char* kReverseName = "reverse_vaoeayuv";
constexpr const char* kDrivingLampName = "driving_husbawju";
constexpr const char* kHeadlightName = "headlight_egfzbzqi";
constexpr const char* kHighBeamName = "highbeam_jkrdaitb";
constexpr const char* kWheelTechnique = "vehicle_wheel_sdyuasvc";
// Ties the spelled name to the hash the vehicle code compares against. If either changes alone,
// the build stops here, before the wheel rows and the wheel mesh below could quietly turn into
// ordinary materials.
static_assert(Fnv32a(kWheelTechnique) == kVehicleWheelTechniqueHash);

// Each row is one call of FindVehicleMaterialKey with the same node id. Rows with technique 0 are
// decided by name alone, and the rows with the wheel technique show that it outranks both the name
// and the single colour flag.
TEST(VehicleMaterialKey, NameAndTechniqueGiveTheKey) {
    // Any node id serves here. The wheel rows expect it added to the Wheel base, so this value
    // must come back in their keys as Wheel + 0x4203.
    constexpr u32 kNode = 0x4203;
    struct Case {
        const char* name;
        u32 technique;
        bool singleColour;
        bool hasKey;
        // Compared only when hasKey is true; the 0 in the other rows is a filler.
        u32 key;
    };
    // The name rows turn on what is left after the first dot. "car.vehicle_paint" leaves
    // "vehicle_paint" and matches Body, "a.b.vehicle_paint" leaves "b.vehicle_paint" and
    // "vehicle_paint.x" leaves "x", and neither of those is the name of a key.
    const Case cases[] = {
        {kPaintName, 0, false, true, VehicleMaterialKey::Body},
        {"car.vehicle_paint", 0, false, true, VehicleMaterialKey::Body},
        {"a.b.vehicle_paint", 0, false, false, 0},  // cut at the first dot only
        {"vehicle_paint.x", 0, false, false, 0},
        {"x.", 0, false, false, 0},
        {"", 0, false, false, 0},
        {"front.brake_cvnlaayr", 0, false, true, VehicleMaterialKey::Brake},
        {kIndicatorMinusName, 0, false, true, VehicleMaterialKey::IndicatorMinus},
        {kIndicatorPlusName, 0, false, true, VehicleMaterialKey::IndicatorPlus},
        {kReverseName, 0, false, true, VehicleMaterialKey::Reverse},
        {kDrivingLampName, 0, false, true, VehicleMaterialKey::DrivingLamp},
        {kHeadlightName, 0, false, true, VehicleMaterialKey::Headlight},
        {kHighBeamName, 0, false, true, VehicleMaterialKey::HighBeam},
        // Single colour: everything but wheels answers to the body key.
        {kBrakeName, 0, true, true, VehicleMaterialKey::Body},
        {"x.", 0, true, true, VehicleMaterialKey::Body},
        // Wheels go by their node, whatever their name.
        {"rim", kVehicleWheelTechniqueHash, false, true, VehicleMaterialKey::Wheel + kNode},
        {kBrakeName, kVehicleWheelTechniqueHash, true, true, VehicleMaterialKey::Wheel + kNode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.singleColour ? " single colour" : ""));
        // Starts from a value no row expects, so a call that returns true without writing the key
        // fails the comparison below.
        u32 key = 0xDEAD;
        EXPECT_EQ(FindVehicleMaterialKey(c.technique, c.name, c.singleColour, kNode, &key), c.hasKey);
        if (c.hasKey) {
            EXPECT_EQ(key, c.key);
        }
    }
    EXPECT_EQ(VehicleMaterialNameHash("a.b"), Fnv32a("b"));
    // Nothing follows the dot, so no byte is mixed in and the result is the starting value of
    // 32-bit FNV-1a.
    EXPECT_EQ(VehicleMaterialNameHash("x."), 0x811C9DC5u);
    EXPECT_EQ(VehicleMaterialNameHash("whole"), Fnv32a("whole"));
}

// A car model of one geometry whose meshes cover the cases of the rule.
constexpr const char* kCarModelJson = R"({
  "model": {
    "name": "vmat.mdl", "materialPack": "vmat.mat", "geometries": ["vmat.geo"],
    "materials": [
      {"name": "a.vehicle_paint", "technique": "vehicle_body"},
      {"name": "b.vehicle_paint", "technique": "vehicle_body"},
      {"name": "lamp.brake_cvnlaayr", "technique": "vehicle_glass"},
      {"name": "x.", "technique": "vehicle_body"},
      {"name": "rim", "technique": "vehicle_wheel_sdyuasvc"},
      {"name": "lamp.indicator_l_cbusbmth", "technique": "vehicle_body"}
    ],
    "nodes": [
      {"name": "body"},
      {"name": "wheel", "parent": 0}
    ],
    "lods": [{"lodSize": 0.1, "meshes": [
      {"name": "door_l", "node": 0, "material": 0, "draw": {"count": 2, "type": 1}},
      {"name": "door_r", "node": 0, "material": 0, "draw": {"count": 2, "type": 1}},
      {"name": "roof", "node": 0, "material": 1, "draw": {"count": 2, "type": 1}},
      {"name": "brake", "node": 0, "material": 2, "draw": {"count": 2, "type": 1}},
      {"name": "trim", "node": 0, "material": 3, "draw": {"count": 2, "type": 1}},
      {"name": "wheel", "node": 1, "material": 4, "draw": {"count": 2, "type": 1}},
      {"name": "blinker", "node": 0, "material": 5, "draw": {"count": 2, "type": 1}}
    ]}]
  },
  "geometries": [{
    "name": "vmat.geo",
    "streamFormats": [{"name": "pos3_uv2", "streams": [{"stride": 20, "vertices": [
      -1, -1, 0, 0, 0,   1, -1, 0, 1, 0,   1, 1, 0, 1, 1,   -1, 1, 0, 0, 1
    ]}]}],
    "indices": [0, 1, 2, 0, 2, 3]
  }],
  "materialPack": {
    "name": "vmat.mat", "shaderPacks": ["vmat.fxp"],
    "materials": [
      {"name": "a.vehicle_paint", "technique": "vehicle_body"},
      {"name": "b.vehicle_paint", "technique": "vehicle_body"},
      {"name": "lamp.brake_cvnlaayr", "technique": "vehicle_glass"},
      {"name": "x.", "technique": "vehicle_body"},
      {"name": "rim", "technique": "vehicle_wheel_sdyuasvc"},
      {"name": "lamp.indicator_l_cbusbmth", "technique": "vehicle_body"}
    ]
  }
})";

// Mesh indices of kCarModelJson.
struct VehicleMaterialMesh {
    // The order must follow the "meshes" array in the JSON, from DoorL = 0 to Blinker = 6, which
    // makes Count 7. SetUp compares Count with the loaded mesh count, but two swapped entries
    // would pass that check and point tests at the wrong mesh.
    enum : u32 { DoorL, DoorR, Roof, Brake, Trim, Wheel, Blinker, Count };
};

// The sample material pack's programs with three vehicle techniques: body
// and lamp colours, glass without vehicle constants, and the wheel scale.
content::ShaderPackSource VehicleShaderPack() {
    content::ShaderPackSource pack;
    // Takes a copy of the sample pack so that its programs can be reused; the techniques are
    // replaced below.
    for (const content::ShaderPackSource& s : content::SampleShaderPacks())
        if (s.name == "material.fxp") pack = s;
    // Must match the "shaderPacks" entry of the material pack in the JSON and the asset name given
    // in SetUp, since the pack is looked up by name.
    pack.name = "vmat.fxp";
    pack.graphicsTechniques.clear();
    // Appends a technique together with a constant buffer of its own, so the edits of one
    // technique's defaults can't reach another. It works on pack by reference, and the order of
    // calls below sets the buffer indices 0, 1 and 2.
    auto technique = [&pack](const char* name, std::vector<content::VariableSource> variables) {
        content::TechniqueSource t;
        t.name = name;
        t.passes = {{"main", {{0, 0}}}};
        // Each technique's buffer has 16 zero bytes of defaults.
        pack.constantBuffers.push_back({16, 0x4 | 0x8, {}});
        // The index is that of the buffer just pushed, so the push has to come first. Slot 2 is
        // the one the group test reads back with GetCBuffer.
        t.cbuffers = {{"cb_vehicle", 2, s32(pack.constantBuffers.size() - 1), std::move(variables)}};
        t.state.technique = content::TechniqueRefSource{"", name, 0};
        t.state.vertexBinding = 1;
        pack.graphicsTechniques.push_back(std::move(t));
    };
    // Colour fills bytes 0 to 11 and emissive bytes 12 to 15, so four floats read from offset 0
    // come back as red, green, blue and emissive.
    technique("vehicle_body", {{"g_color", 0, 12, 1, 2}, {"g_emissive", 12, 4, 1, 0}});
    // Has none of the constants the setters write, which is how the brake material comes to have
    // negative indices and to be skipped.
    technique("vehicle_glass", {{"g_tint", 0, 16, 1, 3}});
    technique(kWheelTechnique, {{"g_wheelScale", 0, 8, 1, 1}});
    return pack;
}

// Loads the written car model through the real factories and points a car at a collection owned by
// the fixture. Tests then register meshes through the initializer and inspect that collection
// directly. Registration is left to each test, so a test can change the car first.
class VehicleMaterialTest : public test::SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked before m_device is used.
        if (HasFatalFailure()) return;
        m_ctx = m_device->GetImmediateContext();
        // The baseline is taken after the base SetUp and before the factories exist, so TearDown
        // counts only what this fixture and its test created.
        m_liveIds = m_device->NumLiveIds();

        std::vector<content::WrittenAsset> assets;
        content::ModelDescription description;
        std::string error;
        ASSERT_TRUE(content::ParseModelJson(kCarModelJson, description, error)) << error;
        ASSERT_TRUE(content::BuildModelDescription(description, assets, error)) << error;
        content::ShaderPackBlobs blobs;
        ASSERT_TRUE(content::BuildShaderPack(VehicleShaderPack(), blobs, error)) << error;
        assets.push_back({"vmat.fxp", {blobs.reflection, blobs.code}, {}});

        // Takes over the assets, so the shader pack must already be in the list by now.
        m_written = std::make_unique<test::WrittenScope>(GetScope(), std::move(assets));
        m_geometries = std::make_unique<GeometryFactory>(m_device);
        m_packs = std::make_unique<MaterialPackFactory>(m_device, nullptr, nullptr);
        m_models = std::make_unique<ModelFactory>(m_device, m_packs.get(), m_geometries.get());
        // Load is called before any file content has been served. The scope is then closed to
        // further requests, and CompleteAll delivers the files, after which the meshes can be
        // read.
        m_model = m_models->Load(AssetName("vmat.mdl"), m_written->Assets());
        m_written->Close();
        ASSERT_NE(m_model, nullptr);
        ASSERT_TRUE(m_written->CompleteAll().empty());
        ASSERT_GT(m_written->RoundsUntilLoaded(), 0);
        ASSERT_EQ(Meshes().count, u32(VehicleMaterialMesh::Count));

        m_car = GetScope().New<GameVehicleModel>(GetScope(), false);
        // Registration finds the collection through the car, so this must be set before the first
        // RegisterMesh.
        m_car->m_materials = &m_collection;
    }
    void TearDown() override {
        // SetUp may have stopped early, so the device and the written scope are each tested before
        // use.
        if (m_device) {
            m_collection.DisposeGraphics(*m_device);
            if (m_written) {
                EXPECT_TRUE(m_written->ReleaseAll());
            }
            // The model factory holds raw pointers to the other two, so it goes first.
            m_models.reset();
            m_packs.reset();
            m_geometries.reset();
            m_written.reset();
            EXPECT_EQ(m_device->NumLiveIds(), m_liveIds) << "ids left behind";
            // Comes after the id count, because the baseline was also taken with the base
            // fixture's setup in place.
            D11().m_streams.Release(0);
        }
        GxFixture::TearDown();
    }

    const gx::List<gx::MdlSubmesh>& Meshes() const { return *m_model->Lods(0)->meshes.Get(); }
    // The node id the car's group would give a mesh's node.
    static u32 NodeId(const gx::MdlSubmesh& mesh) { return 0x1200 + mesh.parentNode; }
    // Calls the initializer's function pointer with its user data, as a model group would for one
    // mesh. The result is null when the mesh has no key.
    const gx::StateGroup* RegisterMesh(u32 index) {
        const gx::MdlSubmesh& mesh = Meshes().Items()[index];
        const gx::MeshInitializer init = VehicleMaterialInitializer(*m_car);
        return init.function(GetScope(), *m_device, m_model, m_model->Nodes(mesh.parentNode), &mesh, init.userData,
                             NodeId(mesh), false);
    }
    void RegisterAll() {
        for (u32 i = 0; i < VehicleMaterialMesh::Count; ++i) RegisterMesh(i);
    }
    // The wheel mesh hangs on node 1, so its node id is 0x1200 + 1 and its key is Wheel + 0x1201.
    u32 WheelKey() const { return VehicleMaterialKey::Wheel + NodeId(Meshes().Items()[VehicleMaterialMesh::Wheel]); }
    // A wrong count is recorded as a non-fatal failure. The first material is still returned if
    // there are several, and null if there are none, so callers check for null before using it.
    const VehicleMaterial* Only(u32 key) {
        const auto nodes = m_collection.Materials(key);
        EXPECT_EQ(nodes.Size(), 1u) << "key " << key;
        return nodes.Size() ? static_cast<const VehicleMaterial*>(nodes[0]->material.Get()) : nullptr;
    }
    // count floats of a material's own buffer from byte offset.
    std::vector<float> Read(const VehicleMaterial* m, u32 offset, u32 count) {
        const auto* bytes = static_cast<const u8*>(m_device->MapPersistentUnsynchronized(m->ConstantBuffers()[0]->Id()));
        std::vector<float> out(count);
        // Without a mapping the result stays at count zeros.
        if (bytes) std::memcpy(out.data(), bytes + offset, 4 * count);
        return out;
    }

    gx::GpuContext* m_ctx = nullptr;
    u32 m_liveIds = 0;
    std::unique_ptr<test::WrittenScope> m_written;
    std::unique_ptr<GeometryFactory> m_geometries;
    std::unique_ptr<MaterialPackFactory> m_packs;
    std::unique_ptr<ModelFactory> m_models;
    const gx::ModelAsset* m_model = nullptr;
    VehicleMaterialCollection m_collection;
    GameVehicleModel* m_car = nullptr;
};

TEST_F(VehicleMaterialTest, EachMeshIsRegisteredUnderItsKeyWithItsConstants) {
    for (u32 i = 0; i < VehicleMaterialMesh::Count; ++i) {
        SCOPED_TRACE(Meshes().Items()[i].Name());
        const gx::StateGroup* group = RegisterMesh(i);
        EXPECT_EQ(group != nullptr, i != VehicleMaterialMesh::Trim) << "only the mesh without a key has no group";
    }
    // Three meshes carry body paint, but the two doors name the same material, so two entries are
    // expected, in the order they were registered.
    const auto body = m_collection.Materials(VehicleMaterialKey::Body);
    ASSERT_EQ(body.Size(), 2u) << "the doors share one material, the roof has its own";
    EXPECT_STREQ(body[0]->material->Name(), "a.vehicle_paint");
    EXPECT_STREQ(body[1]->material->Name(), "b.vehicle_paint");

    const VehicleMaterial* paint = static_cast<const VehicleMaterial*>(body[0]->material.Get());
    // An index is zero or more when the material's technique has that constant and negative when
    // it doesn't; the setters depend on this to know what to skip.
    EXPECT_GE(paint->colorIndex, 0);
    EXPECT_GE(paint->emissiveIndex, 0);
    EXPECT_LT(paint->wheelScaleIndex, 0);
    const VehicleMaterial* brake = Only(VehicleMaterialKey::Brake);
    ASSERT_NE(brake, nullptr);
    EXPECT_LT(brake->colorIndex, 0);
    EXPECT_LT(brake->emissiveIndex, 0);
    const VehicleMaterial* wheel = Only(WheelKey());
    ASSERT_NE(wheel, nullptr);
    EXPECT_GE(wheel->wheelScaleIndex, 0);
    EXPECT_LT(wheel->colorIndex, 0);
    EXPECT_NE(Only(VehicleMaterialKey::IndicatorMinus), nullptr);

    // The group binds the material's own buffer, shared by both doors.
    const gx::StateGroup* door = RegisterMesh(VehicleMaterialMesh::DoorR);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(gx::GetCBuffer(*door, 2), paint->ConstantBuffers()[0]->Id().Value());
    EXPECT_EQ(m_collection.Materials(VehicleMaterialKey::Body).Size(), 2u) << "registering again adds nothing";
}

TEST_F(VehicleMaterialTest, ASingleColouredCarPutsAllButItsWheelsUnderTheBodyKey) {
    // Set before registering, because the key is chosen while a mesh is being registered.
    m_car->m_singleColour = true;
    RegisterAll();
    const auto body = m_collection.Materials(VehicleMaterialKey::Body);
    std::vector<std::string> names;
    for (auto* node : body) names.emplace_back(node->material->Name());
    // Seven meshes use six materials, and without the wheel five remain. Even "x.", which has no
    // key on an ordinary car, is among them.
    EXPECT_EQ(names, (std::vector<std::string>{"a.vehicle_paint", "b.vehicle_paint", "lamp.brake_cvnlaayr", "x.",
                                               "lamp.indicator_l_cbusbmth"}));
    EXPECT_EQ(m_collection.Materials(VehicleMaterialKey::Brake).Size(), 0u);
    EXPECT_NE(Only(WheelKey()), nullptr);
}

TEST_F(VehicleMaterialTest, SettersWriteEachMaterialOfTheirKeyOnceAndSkipTheRest) {
    RegisterAll();
    const auto body = m_collection.Materials(VehicleMaterialKey::Body);
    ASSERT_EQ(body.Size(), 2u);
    const auto* a = static_cast<const VehicleMaterial*>(body[0]->material.Get());
    const auto* b = static_cast<const VehicleMaterial*>(body[1]->material.Get());
    const VehicleMaterial* blinker = Only(VehicleMaterialKey::IndicatorMinus);
    const VehicleMaterial* wheel = Only(WheelKey());
    ASSERT_TRUE(blinker && wheel);

    // Cleared after registration, so the Map count below covers the edits alone.
    d3d11shim::ClearJournal();
    {
        // Collects assertions raised inside this block: setting a constant that a material lacks,
        // or a key with no materials, has to pass silently.
        test::ExpectAssertions none;
        // Edits are gathered between BeginEdit and EndEdit. The two paints get a colour and an
        // emissive each and the wheel one scale, five writes in all, yet only three uploads are
        // expected.
        m_collection.BeginEdit(*m_ctx);
        m_collection.SetColor(VehicleMaterialKey::Body, {0.1f, 0.2f, 0.3f});
        m_collection.SetEmissive(VehicleMaterialKey::Body, 0.5f);
        m_collection.SetColor(VehicleMaterialKey::Brake, {9, 9, 9});  // glass: no such constant
        m_collection.SetEmissive(VehicleMaterialKey::Brake, 9);
        m_collection.SetColor(VehicleMaterialKey::HighBeam, {9, 9, 9});  // no materials
        m_collection.SetWheelScale(VehicleMaterialKey::Body, 9, 9);     // paint: no wheel scale
        m_collection.SetWheelScale(WheelKey(), 1.5f, 0.75f);
        m_collection.EndEdit(*m_ctx);
        EXPECT_EQ(none.Count(), 0);
    }
    EXPECT_EQ(JournalCount("Map"), 3) << "the two paints and the wheel, each uploaded once";
    for (const VehicleMaterial* m : {a, b}) {
        EXPECT_EQ(Read(m, 0, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.5f}));
    }
    // The blinker uses the same technique as the paints, so it has both constants; its zeros show
    // that the setters choose by key and not by technique.
    EXPECT_EQ(Read(blinker, 0, 4), (std::vector<float>{0, 0, 0, 0})) << "another key";
    EXPECT_EQ(Read(wheel, 0, 2), (std::vector<float>{1.5f, 0.75f}));
}

}  // namespace
}  // namespace tavik
