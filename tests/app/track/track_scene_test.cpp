// The track scene built from a fixture track written by the content tool:
// what the names make of meshes, boxes and point clouds, read back from the
// physics stand-in's actors, shapes, filter words, materials and poses; the
// spline, bounds and material table; and the neighbouring sector keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "contentpack/model_writer.h"
#include "gx/model_group_rig.h"
#include "physx/physx.h"
#include "support/harness.h"
#include "tavik/phys/physx_actor.h"
#include "tavik/phys/physx_api.h"
#include "thread/support.h"
#include "track/track.h"
#include "track/track_names.h"
#include "track/trigger_collection.h"

namespace tavik {
namespace {

using content::GeometrySource;
using content::NodeSource;

// Writes two track models with the content tool, instantiates a Track over them in a physics
// scene, and reads the result back through downward rays, shape queries and the track's own
// tables. SetUp makes the allocation scope, the PhysXApi and the assets; a test then makes a scene
// and a material table and passes both to Instantiate, which keeps the log and the reports for
// Logged and Reported. Quads lie at this spacing along x, so a slot number is enough to aim a ray.
// The plain tests at the end cover material indices, name patterns and sector masks without a
// scene.
constexpr float kTsQuadSpacing = 10.0f;

// A 2 x 2 quad facing up at x = spacing * slot.
content::PhysicsMeshSource TsQuad(u32 slot, u32 material) {
    content::PhysicsMeshSource m;
    m.name = "mesh" + std::to_string(slot);
    m.material = material;
    const float x = kTsQuadSpacing * float(slot);
    // A quad reaches 1 to either side, so 8 units stay free between neighbours and a ray down the
    // middle of a slot meets that quad alone. Slot 9 ends at x = 91, short of the solid box, which
    // begins at 98.
    m.vertices = {x - 1, 0, -1, x - 1, 0, 1, x + 1, 0, 1, x + 1, 0, -1};
    // The winding sets the normal: the edges (0, 0, 2) and (2, 0, 2) of the first triangle have
    // the cross product (0, 4, 0), which points up. Reversed, a one-sided mesh would turn its back
    // to the rays from above.
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

// Hangs the node under node 0. Describe sets the parent to -1 afterwards for the roots it makes
// with this.
NodeSource TsNode(const std::string& name, content::Matrix local) {
    NodeSource n;
    n.name = name;
    n.parent = 0;
    n.local = local;
    return n;
}

// The scale is on the diagonal and the translation in elements 12 to 14, the row that the tests
// read back as [3].
content::Matrix TsAt(float x, float y, float z, float sx = 1, float sy = 1, float sz = 1) {
    return {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, x, y, z, 1};
}

// The box refers to its node by name alone, and its corners are in that node's space, before the
// node's scale.
content::PhysicsBoxSource TsBox(const std::string& node, bool trigger, std::array<float, 3> min,
                                std::array<float, 3> max) {
    content::PhysicsBoxSource b;
    b.name = node;
    b.flag = trigger;
    b.min = min;
    b.max = max;
    return b;
}

content::PointCloudSource TsCloud(const std::string& name, u32 points) {
    content::PointCloudSource c;
    c.name = name;
    content::PointClusterSource k;
    for (u32 i = 0; i < points; ++i) k.points.push_back({float(i), 0, 0});
    c.clusters.push_back(k);
    return c;
}

// Mesh slots of the fixture: the material name each quad carries.
const char* const kTsMeshMaterials[] = {
    "road_s2_track_top",                      // 0: asphalt clone under {1, 1}
    "physics_ice_s1_track_bottom",            // 1: warned, asphalt clone under {0, 0}
    "physics_grass_s2_track_top",             // 2: {1, 1} again: the clone of slot 0
    "deathtrigger_physics_grass_s1_barrier",  // 3: a death trigger
    "physics_grass",                          // 4: the grass material itself
    "wall_s3_barrier",                        // 5: barrier group, {2, 2}
    "road_s7_track_top",                      // 6: sector reported, no clone
    "plain",                                  // 7: the default material
};
// Has to match the length of kTsMeshMaterials, because Describe gives quad i the material i.
constexpr u32 kTsMeshCount = 8;
constexpr u32 kTsSecondGeoSlot = 9;  // "road_s2_track_top" in the second model's geometry

// The api, the barrier group, the scenes and the tracks all live in the scope held by m_phys and
// are reached through plain pointers and references, so none of them may be used once it is reset.
class TrackSceneTest : public test::ModelGroupRig {
protected:
    void SetUp() override {
        ModelGroupRig::SetUp();
        if (HasFatalFailure()) return;
        m_phys = std::make_unique<Scopes>();
        m_api = m_phys->scope.Get().New<PhysXApi>(nullptr, false);
        m_barrier = nullptr;
        Describe();
    }
    // The tracks point to model assets that the rig loaded, so their scope goes first and the rig
    // after it.
    void TearDown() override {
        m_phys.reset();
        ModelGroupRig::TearDown();
    }

    // Held through a pointer, so that SetUp and TearDown set the lifetime of the 32 MiB scope,
    // rather than the fixture's own construction and destruction.
    struct Scopes {
        test::HeapScope scope{32u << 20};
    };

    // Only writes assets; loading waits for Instantiate. The first model has the boxes and the
    // point clouds, the second the spline that gets used. Box names have to equal the node names
    // given here, apart from "nowhere", which has no node.
    void Describe() {
        content::ModelDescription a;
        a.model.emplace();
        a.model->name = "track_a.mdl";
        a.model->materialPack = "sample.mat";
        a.model->geometries = {"a0.geo", "a1.geo"};
        a.model->nodes = {TsNode("root", content::kIdentity)};
        a.model->nodes[0].parent = -1;
        a.model->nodes.push_back(TsNode("box_solid", TsAt(100, 0, 0, 2)));
        a.model->nodes.push_back(TsNode("lane_1", TsAt(200, 0, 0, 1, 1, 2)));
        a.model->nodes.push_back(TsNode("phys_upgrade_pad_s3_2", TsAt(300, 0, 0)));
        a.model->nodes.push_back(TsNode("phys_upgrade_pad_x", TsAt(310, 0, 0)));
        a.model->nodes.push_back(TsNode("phys_upgrade_pad_s5_1", TsAt(320, 0, 0)));
        // Scale 0 on y gives this node an axis of zero length, which cannot be normalised.
        a.model->nodes.push_back(TsNode("flat", TsAt(330, 0, 0, 1, 0, 1)));
        a.model->lods.emplace_back().lodSize = 1.0f;

        GeometrySource a0;
        a0.name = "a0.geo";
        for (const char* m : kTsMeshMaterials) a0.physicsMaterials.push_back(m);
        // Here i is both slot and material index, so a slot number says where a quad lies and
        // which name it carries.
        for (u32 i = 0; i < kTsMeshCount; ++i) a0.physicsMeshes.push_back(TsQuad(i, i));
        a0.physicsBoxes = {TsBox("box_solid", false, {-1, -1, -1}, {1, 3, 1}),
                           TsBox("lane_1", true, {-1, -1, -1}, {1, 1, 3}),
                           TsBox("phys_upgrade_pad_s3_2", true, {-1, 0, -1}, {1, 1, 1}),
                           TsBox("phys_upgrade_pad_x", true, {-1, 0, -1}, {1, 1, 1}),
                           TsBox("phys_upgrade_pad_s5_1", true, {-1, 0, -1}, {1, 1, 1}),
                           TsBox("flat", false, {-1, -1, -1}, {1, 1, 1}),
                           TsBox("nowhere", false, {-1, -1, -1}, {1, 1, 1})};
        a0.pointClouds = {TsCloud("track_s2", 3), TsCloud("barrier_s4_top", 2), TsCloud("scenery", 4),
                          TsCloud("track_s9_top", 1)};
        GeometrySource a1;
        a1.name = "a1.geo";
        // A path in a model's second link is never the spline.
        a1.curvedPaths.push_back({"ignored", {{1000, 0, 0, 0}, {2000, 0, 0, 0}, {2000, 0, 1000, 0}}});
        a.geometries = {a0, a1};
        Write(a);

        content::ModelDescription b;
        b.model.emplace();
        b.model->name = "track_b.mdl";
        b.model->materialPack = "sample.mat";
        b.model->geometries = {"b0.geo"};
        b.model->nodes = {TsNode("root", content::kIdentity)};
        b.model->nodes[0].parent = -1;
        b.model->lods.emplace_back().lodSize = 1.0f;
        GeometrySource b0;
        b0.name = "b0.geo";
        b0.physicsMaterials = {"road_s2_track_top"};
        b0.physicsMeshes = {TsQuad(kTsSecondGeoSlot, 0)};
        // A single sample is enough for a spline and its bounds, but not for a path; the spline
        // test relies on both.
        b0.curvedPaths.push_back({"spline", {{0, 0, 0, 0}}});
        b.geometries = {b0};
        Write(b);
    }
    // ASSERT_TRUE leaves with a plain return, so this has to be void, and a failure ends Write but
    // not Describe.
    void Write(const content::ModelDescription& d) {
        std::vector<content::WrittenAsset> written;
        std::string error;
        ASSERT_TRUE(content::BuildModelDescription(d, written, error)) << error;
        AddAssets(written);
    }

    Scope& Phys() { return m_phys->scope.Get(); }
    // Makes a new scene in the shared scope on each call, so a flat and a tube scene can exist
    // side by side.
    PhysXScene& NewScene() { return *Phys().New<PhysXScene>(Phys(), *m_api, nullptr, 1.0 / 60, 0, 0.0, 1); }

    // "default", "asphalt", "grass", told apart by their friction.
    PhysicsMaterialTable Materials() {
        PhysicsMaterialList list;
        // Neither looked-up name comes first: grass takes index 0, asphalt 1 and default 2. A name
        // that is not found yields index 0, so a failed lookup would show up as grass, with
        // friction 0.3.
        for (const char* name : {"grass", "asphalt", "default"}) {
            PhysicsMaterialDesc desc;
            desc.name = name;
            desc.staticFriction = desc.dynamicFriction = Friction(name);
            list.push_back({rde::string(name), desc});
        }
        PhysicsMaterialTable table;
        Track::CreatePhysicsMaterials(table, Phys(), *m_api, list);
        return table;
    }
    static float Friction(const char* name) {
        return strcmp(name, "grass") == 0 ? 0.3f : strcmp(name, "asphalt") == 0 ? 0.9f : 0.5f;
    }
    static PhysicsMaterial* Named(const PhysicsMaterialTable& table, const char* name) {
        for (const PhysicsMaterialTable::Entry& e : table.entries)
            if (e.name == name) return e.material;
        return nullptr;
    }

    // The track instantiated over both models, with its log and reports.
    Track& Instantiate(PhysXScene& scene, const PhysicsMaterialTable& table, TrackType::Type type) {
        // Loaded once per test, so a second call builds from the very same assets.
        if (m_models.empty()) m_models = Load({"track_a.mdl", "track_b.mdl"});
        if (!m_barrier) m_barrier = Phys().New<PhysXCollisionGroup>(scene, CollisionGroupType::OwnStaticGroup);
        Track& track = *Phys().New<Track>(Phys());
        // InstantiateScene takes the models from this list, so it has to be filled before the
        // call.
        track.m_models.Allocate(u32(m_models.size()), MemoryTag());
        for (u32 i = 0; i < m_models.size(); ++i) track.m_models[i] = m_models[i];
        // Both captures end with this call, so m_log and m_reports describe the latest
        // instantiation only.
        test::LogCapture log;
        test::ExpectAssertions reports;
        track.InstantiateScene(Phys(), *m_api, scene, table, m_barrier, type);
        m_log = log.Lines();
        m_reports = reports.Expressions();
        return track;
    }
    bool Logged(const std::string& text) const {
        for (const std::string& l : m_log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Compares the whole text of the asserted condition, so rewording an assertion in the track
    // code changes this count even if the condition still means the same.
    int Reported(const std::string& expression) const {
        int n = 0;
        for (const std::string& e : m_reports) n += e == expression;
        return n;
    }

    struct Hit {
        PhysicsActor* actor = nullptr;
        PhysicsMaterial* material = nullptr;
        float y = 0;
    };
    // Straight down onto the quad of a slot, or at any x, z.
    static Hit Down(const PhysXScene& scene, float x, float z, float from = 10, float to = -10) {
        Hit h;
        float at[3] = {};
        RayTraceQuery q;
        // Start and end differ in y alone. By default the ray stops at y = -10, far above the
        // ground plane at -500, so an empty place gives a miss and not the ground.
        q.start[0] = q.end[0] = x;
        q.start[2] = q.end[2] = z;
        q.start[1] = from;
        q.end[1] = to;
        q.outActor = &h.actor;
        q.outMaterial = &h.material;
        q.outPosition = at;
        // A null actor is the sign of a miss; material and y carry no meaning then.
        if (!scene.RayTrace(q)) h.actor = nullptr;
        h.y = at[1];
        return h;
    }
    static Hit Slot(const PhysXScene& scene, u32 slot) { return Down(scene, kTsQuadSpacing * float(slot), 0); }

    static std::vector<physx::PxShape*> Shapes(const PhysicsActor& a) {
        // PhysX fills an array that the caller provides, so the count has to come first.
        std::vector<physx::PxShape*> shapes(a.KitActor()->getNbShapes());
        a.KitActor()->getShapes(shapes.data(), u32(shapes.size()));
        return shapes;
    }
    static bool Words(const PhysicsActor& a, u32 word0, u32 word1) {
        for (physx::PxShape* s : Shapes(a)) {
            const physx::PxFilterData d = s->getSimulationFilterData();
            if (d.word0 != word0 || d.word1 != word1) return false;
        }
        // An actor without shapes would pass the loop unchecked; this makes it fail instead.
        return !Shapes(a).empty();
    }
    // Null tells that the material is not a per-sector clone. Otherwise the pointer leads into the
    // track's map and holds as long as the entry does.
    static const SectorMaterialKey* KeyOf(const Track& t, const PhysicsMaterial* m) {
        const auto found = t.m_materialSectorKeys.find(m);
        return found == t.m_materialSectorKeys.end() ? nullptr : &found->second;
    }

    std::unique_ptr<Scopes> m_phys;
    PhysXApi* m_api = nullptr;
    PhysXCollisionGroup* m_barrier = nullptr;
    std::vector<const gx::ModelAsset*> m_models;
    std::vector<std::string> m_log;
    std::vector<std::string> m_reports;
};

TEST_F(TrackSceneTest, MeshesTakeTheirMaterialsAndSectorsFromTheirNames) {
    PhysXScene& scene = NewScene();
    const PhysicsMaterialTable table = Materials();
    const Track& track = Instantiate(scene, table, TrackType::Type::Flat);
    PhysicsMaterial* asphalt = Named(table, "asphalt");
    PhysicsMaterial* grass = Named(table, "grass");
    PhysicsMaterial* fallback = Named(table, "default");

    // A key is the surface type, then the sector counted from 0, with bottom 0, top 1 and barrier
    // 2: "wall_s3_barrier" gives type 2 and sector 3 - 1 = 2. Slot 3 is not listed because a ray
    // does not see its death trigger.
    const struct {
        u32 slot;
        const char* what;
        bool clone;  // a per-sector copy of asphalt
        SectorMaterialKey key;
        PhysicsMaterial* material;  // when not a clone
    } cases[] = {
        {0, "road_s2_track_top", true, {1, 1}, nullptr},
        {1, "physics_ice_s1_track_bottom", true, {0, 0}, nullptr},
        {2, "physics_grass_s2_track_top", true, {1, 1}, nullptr},
        {4, "physics_grass", false, {}, grass},
        {5, "wall_s3_barrier", true, {2, 2}, nullptr},
        {6, "road_s7_track_top", false, {}, fallback},
        {7, "plain", false, {}, fallback},
        {kTsSecondGeoSlot, "road_s2_track_top in the second model", true, {1, 1}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Hit h = Slot(scene, c.slot);
        ASSERT_NE(h.actor, nullptr);
        EXPECT_EQ(h.actor->Type(), PhysicsActorType::Static);
        ASSERT_EQ(Shapes(*h.actor).size(), 1u) << "one-sided on a flat track";
        const SectorMaterialKey* key = KeyOf(track, h.material);
        if (c.clone) {
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(*key, c.key);
            // A clone is a material of its own with asphalt's values, here the friction 0.9,
            // whatever surface the name mentions: slot 2 says grass and still gets asphalt.
            EXPECT_NE(h.material, asphalt);
            EXPECT_FLOAT_EQ(h.material->Desc().staticFriction, Friction("asphalt"));
        } else {
            // Without a valid sector there is no key. Slot 6 names sector 7, which is out of
            // range, and so ends up like "plain" with the default material.
            EXPECT_EQ(key, nullptr);
            EXPECT_EQ(h.material, c.material);
        }
        // Slot 5 takes its filter words from the barrier group. The other slots listed are in the
        // static group, with a mask of every bit but the two lowest.
        const bool barrier = c.slot == 5;
        EXPECT_TRUE(Words(*h.actor, barrier ? m_barrier->Bits() : kStaticGroupBit,
                          barrier ? m_barrier->CollidesWith() : 0xFFFFFFFCu));
    }
    // One clone per key and geometry: slots 0 and 2 share, the second model has its own.
    EXPECT_EQ(Slot(scene, 0).material, Slot(scene, 2).material);
    EXPECT_NE(Slot(scene, 0).material, Slot(scene, kTsSecondGeoSlot).material);
    // Four clones: {1, 1}, {0, 0} and {2, 2} for a0.geo and {1, 1} again for b0.geo. Slot 3 has
    // "_s1_barrier" in its name too, but as a death trigger it adds none.
    EXPECT_EQ(track.m_materialSectorKeys.size(), 4u);

    // The text after "physics_" is looked up whole, sector part included. The failed lookup is
    // only logged; slot 1 still gets its asphalt clone, as checked above.
    EXPECT_TRUE(Logged("Physics material ice_s1_track_bottom not found"));
    EXPECT_EQ(Reported("4 >= key.sector"), 2) << "the mesh of sector 7 and the cloud of sector 9";
    EXPECT_EQ(Reported("triMesh"), 0);

    // The death trigger: never hit by a ray, a mesh trigger with the default material.
    ASSERT_EQ(track.m_deathTriggers.size(), 1u);
    const PhysicsStaticTrigger& death = *track.m_deathTriggers[0];
    EXPECT_EQ(death.Type(), PhysicsActorType::FakeTrigger);
    EXPECT_TRUE(death.IsEnabled());
    EXPECT_TRUE(Words(death, kTriggerGroupBit, 0xFFFFFFFCu));
    EXPECT_EQ(death.KitActor()->userData, &death);
    // No ray can report this actor's material, so it is read from the shape and compared on the
    // PhysX side.
    physx::PxMaterial* kit = nullptr;
    Shapes(death)[0]->getMaterials(&kit, 1);
    EXPECT_EQ(kit, fallback->KitMaterial());
    EXPECT_EQ(Slot(scene, 3).actor, nullptr);

    // The ground plane, y = -500, default material.
    const Hit ground = Down(scene, 5000, 5000, 0, -1000);
    // x = z = 5000 is beyond every quad and box, and the ray runs to y = -1000 because the default
    // end would stop above the plane.
    ASSERT_NE(ground.actor, nullptr);
    EXPECT_NEAR(ground.y, -500.0f, 1e-3f);
    EXPECT_EQ(ground.material, fallback);
}

TEST_F(TrackSceneTest, BoxesBecomeSolidsTriggersOrPads) {
    PhysXScene& scene = NewScene();
    const PhysicsMaterialTable table = Materials();
    const Track& track = Instantiate(scene, table, TrackType::Type::Flat);

    // The solid box: node scaled 2 on x, box y from -1 to 3.
    const Hit top = Down(scene, 100, 0);
    ASSERT_NE(top.actor, nullptr);
    EXPECT_NEAR(top.y, 3.0f, 1e-4f);
    EXPECT_TRUE(Words(*top.actor, kStaticGroupBit, 0xFFFFFFFCu));
    physx::PxBoxGeometry box;
    ASSERT_TRUE(Shapes(*top.actor)[0]->getBoxGeometry(box));
    // Half extents are half the box size times the node scale: x is 1 * 2 = 2 and y is (3 + 1) / 2
    // = 2. PhysX centres a box on its pose, so the actor moves up to the middle of -1 and 3, which
    // is y = 1.
    EXPECT_FLOAT_EQ(box.halfExtents.x, 2.0f);
    EXPECT_FLOAT_EQ(box.halfExtents.y, 2.0f);
    EXPECT_FLOAT_EQ(box.halfExtents.z, 1.0f);
    EXPECT_FLOAT_EQ(top.actor->GetTransform()[3].y, 1.0f);

    // The lane trigger: in the collection with centred corners, scaled 2 on z.
    ASSERT_EQ(track.m_triggers->Count(), 1u);
    const BoxTrigger& lane = track.m_triggers->Triggers()[0];
    EXPECT_STREQ(lane.name, "lane_1");
    // The source box runs from -1 to 3 on z: half of that is 2, and the node's scale of 2 makes it
    // 4. The corners are relative to the trigger's own centre, hence the symmetry.
    const float min[3] = {-1, -1, -4}, max[3] = {1, 1, 4};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(lane.boxMin[k], min[k]) << k;
        EXPECT_FLOAT_EQ(lane.boxMax[k], max[k]) << k;
    }
    ASSERT_NE(lane.trigger, nullptr);
    EXPECT_EQ(lane.trigger->Type(), PhysicsActorType::Trigger);
    const Mat4 pose = lane.trigger->GetTransform();
    EXPECT_FLOAT_EQ(pose[3].x, 200.0f);
    // The box centre z = 1 times the scale 2. The scale is already in the corners, so the pose
    // must not carry it as well.
    EXPECT_FLOAT_EQ(pose[3].z, 2.0f);
    EXPECT_FLOAT_EQ(pose[2].z, 1.0f) << "axes normalised";
    EXPECT_TRUE(Words(*lane.trigger, kTriggerGroupBit, 0xFFFFFFFCu));
    EXPECT_TRUE(Shapes(*lane.trigger)[0]->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE);
    EXPECT_TRUE(lane.trigger->KitActor()->getActorFlags() & physx::PxActorFlag::eDISABLE_GRAVITY);

    // Pads: s3_2 is sector 2, pad 1, and not a box trigger; _x and s5_1 are neither.
    ASSERT_EQ(track.m_pads.size(), 1u);
    const auto pad = track.m_pads.begin();
    EXPECT_EQ(pad->second.sector, 2u);
    EXPECT_EQ(pad->second.padIdx, 1u);
    EXPECT_FLOAT_EQ(pad->first->GetTransform()[3].x, 300.0f);
    // The report comes from sector 5 of "s5_1". The name ending in "_x" matches no pad pattern and
    // so never reaches the range check.
    EXPECT_EQ(Reported("4 >= sector"), 1);

    // A node with an axis of zero length and a box without a node: skipped.
    EXPECT_TRUE(Logged("axis of zero length"));
    // The ray ends above the ground plane, so null here means that the box "flat" made no actor.
    EXPECT_EQ(Down(scene, 330, 0).actor, nullptr);
    EXPECT_EQ(Reported("false"), 1);
}

TEST_F(TrackSceneTest, SplineBoundsAndPointCloudsComeFromTheirModels) {
    PhysXScene& scene = NewScene();
    const Track& track = Instantiate(scene, Materials(), TrackType::Type::Flat);
    // The first model's spline sits in its second link: the second model's is used.
    EXPECT_TRUE(Logged("Found track spline in b0.geo"));
    ASSERT_NE(track.m_spline, nullptr);
    // The only sample is the origin, so the bounds are the margin of 175 around it on each axis.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(track.m_boundsMin[k], -175.0f);
        EXPECT_EQ(track.m_boundsMax[k], 175.0f);
    }
    EXPECT_EQ(track.GetTrackSpatial(), nullptr) << "one sample is no path";
    EXPECT_TRUE(Logged("ERROR"));

    // Type first, then sector from 0: "track_s2" is type 0, sector 1 and "barrier_s4_top" is type
    // 2, sector 3.
    const ArrayView<const TrackPointCloud> bottom = track.m_pointClouds.Clouds(SectorMaterialKey{0, 1});
    const ArrayView<const TrackPointCloud> barrier = track.m_pointClouds.Clouds(SectorMaterialKey{2, 3});
    ASSERT_EQ(bottom.Size(), 1u);
    ASSERT_EQ(barrier.Size(), 1u);
    EXPECT_EQ(bottom[0].firstPointId, 0u);
    // Point ids run on from cloud to cloud: the first cloud has three points, 0 to 2, so the next
    // one begins at 3.
    EXPECT_EQ(barrier[0].firstPointId, 3u);
    // Raised by "track_s2", which names no surface. It is reported, yet still filed under bottom,
    // as the lookup above shows.
    EXPECT_EQ(Reported("0 == strncmp(typeb, \"_bottom\", sizeof(\"_bottom\")-1)"), 1);
    // 3 + 2 points. The four of "scenery" match no pattern and the one of sector 9 is out of
    // range, so neither cloud uses up ids.
    EXPECT_EQ(track.m_numPoints, 5u);
    // Only the first model has point clouds, so the second gets no range. The end is one past the
    // last id.
    ASSERT_EQ(track.m_modelPointRanges.size(), 1u);
    EXPECT_EQ(track.m_modelPointRanges[0].model, m_models[0]);
    EXPECT_EQ(track.m_modelPointRanges[0].begin, 0u);
    EXPECT_EQ(track.m_modelPointRanges[0].end, 5u);

    Mat4 at;
    EXPECT_TRUE(track.FindNodeTransform(rde::string("lane_1"), at));
    EXPECT_EQ(at[3].x, 200.0f);
    // Names are compared whole, so the beginning of a node's name finds nothing.
    EXPECT_FALSE(track.FindNodeTransform(rde::string("lane_"), at));
}

TEST_F(TrackSceneTest, ATubeTrackCooksOnlySectorMeshesTwoSidedAndSeesTheSameAsset) {
    PhysXScene& flat = NewScene();
    const PhysicsMaterialTable table = Materials();
    const Track& first = Instantiate(flat, table, TrackType::Type::Flat);
    PhysXScene& tube = NewScene();
    const Track& second = Instantiate(tube, table, TrackType::Type::Tube);
    // Slots 0, 1, 5 and 9 have a valid sector in their names and get a second shape on a tube.
    // Slots 4 and 7 have none and keep one.
    const struct {
        u32 slot;
        size_t shapes;
    } cases[] = {{0, 2}, {1, 2}, {5, 2}, {4, 1}, {7, 1}, {kTsSecondGeoSlot, 2}};
    for (const auto& c : cases) {
        const Hit h = Slot(tube, c.slot);
        ASSERT_NE(h.actor, nullptr) << c.slot;
        EXPECT_EQ(Shapes(*h.actor).size(), c.shapes) << c.slot;
    }
    // The loaded asset was not rewritten: the second instantiation reads the same box.
    ASSERT_EQ(second.m_triggers->Count(), 1u);
    // Had the first pass stored its scaled corners in the asset, the second would scale them
    // again, and z would run from -8 to 8 instead of -4 to 4.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(second.m_triggers->Triggers()[0].boxMin[k], first.m_triggers->Triggers()[0].boxMin[k]);
        EXPECT_EQ(second.m_triggers->Triggers()[0].boxMax[k], first.m_triggers->Triggers()[0].boxMax[k]);
    }
}

TEST_F(TrackSceneTest, AnEmptyMaterialTableStillGivesEveryMeshAMaterial) {
    PhysXScene& scene = NewScene();
    // This table never went through CreatePhysicsMaterials, so it has no entries at all and
    // InstantiateScene has to come up with a material itself.
    const Track& track = Instantiate(scene, PhysicsMaterialTable(), TrackType::Type::Flat);
    EXPECT_TRUE(Logged("ERROR"));
    const Hit plain = Slot(scene, 7);
    ASSERT_NE(plain.actor, nullptr);
    ASSERT_NE(plain.material, nullptr);
    const Hit road = Slot(scene, 0);
    ASSERT_NE(KeyOf(track, road.material), nullptr);
    EXPECT_EQ(road.material->Desc().staticFriction, plain.material->Desc().staticFriction);

    PhysicsMaterialTable made;
    // An empty list still gives one entry, and both indices point at it, so a table made this way
    // can be indexed without a check.
    Track::CreatePhysicsMaterials(made, Phys(), *m_api, PhysicsMaterialList());
    ASSERT_EQ(made.entries.Size(), 1u);
    EXPECT_NE(made.entries[0].material, nullptr);
    EXPECT_EQ(made.defaultIndex, 0u);
    EXPECT_EQ(made.asphaltIndex, 0u);
}

TEST_F(TrackSceneTest, AScopeWithoutModelsHasFixedBoundsAndOnlyTheGround) {
    PhysXScene& scene = NewScene();
    // Built directly, because Instantiate would load both models into the list. The barrier group
    // may be null here, as no mesh needs it.
    Track& track = *Phys().New<Track>(Phys());
    test::LogCapture log;
    track.InstantiateScene(Phys(), *m_api, scene, Materials(), nullptr, TrackType::Type::Flat);
    EXPECT_TRUE(log.Has("No track spline found"));
    // Without a spline the bounds are a fixed cube, not the margin of 175 around samples.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(track.m_boundsMin[k], -4096.0f);
        EXPECT_EQ(track.m_boundsMax[k], 4096.0f);
    }
    EXPECT_EQ(track.GetTrackSpatial(), nullptr);
    EXPECT_NE(Down(scene, 0, 0, 0, -1000).actor, nullptr);
}

TEST(TrackMaterials, TheTableNamesTheDefaultAndAsphaltByTheirLastOccurrence) {
    test::HeapScope scope{1u << 20};
    auto* api = scope.Get().New<PhysXApi>(nullptr, false);
    // In the second row asphalt stands at 0 and 2 and default at 1 and 3, so the later ones, 2 and
    // 3, are expected.
    const struct {
        std::vector<const char*> names;
        u32 defaultIndex, asphaltIndex;
    } cases[] = {
        {{"grass", "asphalt", "default"}, 2, 1},
        {{"asphalt", "default", "asphalt", "default"}, 3, 2},
        {{"grass", "ice"}, 0, 0},              // absent: entry 0
        {{"Default", "asphalt2", "ice"}, 0, 0},  // exact names only
    };
    for (const auto& c : cases) {
        PhysicsMaterialList list;
        for (const char* n : c.names) list.push_back({rde::string(n), PhysicsMaterialDesc()});
        PhysicsMaterialTable table;
        Track::CreatePhysicsMaterials(table, scope.Get(), *api, list);
        ASSERT_EQ(table.entries.Size(), c.names.size());
        EXPECT_EQ(table.defaultIndex, c.defaultIndex) << c.names[0];
        EXPECT_EQ(table.asphaltIndex, c.asphaltIndex) << c.names[0];
        // Repeated names are kept, so entry i still belongs to list item i and each one has a
        // material.
        for (u32 i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(table.entries[i].name, c.names[i]);
            EXPECT_NE(table.entries[i].material, nullptr);
        }
    }
}

TEST(TrackNames, PatternsReadSectorsPadsAndTypesFromTheNameAlone) {
    const TrackNamePatterns patterns;
    // Ends like a valid name for sector 1, top, so only its length can keep it from matching. It
    // must outlive the table below, which holds its c_str().
    const std::string longName = std::string(300, 'x') + "_s1_track_top";
    // The patterns return the digits as written: "s2" gives 2 here, while the track's key for it
    // has 1. Text may follow the surface name, as in "s4_track_topping".
    const struct {
        const char* name;
        int sector, type;  // -1: no match
    } materials[] = {
        {"road_s2_track_top", 2, 1},   {"physics_ice_s1_track_bottom", 1, 0}, {"wall_s3_barrier", 3, 2},
        {"s4_track_topping", 4, 1},    {"track_top", -1, -1},                 {"road_sx_barrier", -1, -1},
        {longName.c_str(), -1, -1},
    };
    for (const auto& c : materials) {
        u32 sector = 99, type = 99;
        const bool matched = patterns.MatchSectorMaterial(c.name, sector, type);
        EXPECT_EQ(matched, c.sector >= 0) << c.name;
        if (matched) {
            // Packs both values into one number, so sector 2, type 1 is compared as 21. Had a
            // match not written its outputs, the 99s would give 1089, which no row expects.
            EXPECT_EQ(int(sector) * 10 + int(type), c.sector * 10 + c.type) << c.name;
        }
    }
    // Sector 0 matches, since the pattern checks the form and not the range. Sector and pad are
    // one digit each in the rows that match, and "s33" does not.
    const struct {
        const char* name;
        int sector, index;
    } pads[] = {{"phys_upgrade_pad_s3_2", 3, 2}, {"x_phys_upgrade_pad_s0_9", 0, 9}, {"phys_upgrade_pad_x", -1, -1},
                {"phys_upgrade_pad_s33_2", -1, -1}};
    for (const auto& c : pads) {
        u32 sector = 99, index = 99;
        const bool matched = patterns.MatchPad(c.name, sector, index);
        EXPECT_EQ(matched, c.sector >= 0) << c.name;
        if (matched) {
            EXPECT_EQ(int(sector) * 10 + int(index), c.sector * 10 + c.index) << c.name;
        }
    }
    // A track cloud without a surface counts as bottom and sets missingBottom; a barrier needs no
    // such ending. "tracks_s1" fails because "_s" has to follow "track" directly.
    const struct {
        const char* name;
        int sector, type;
        bool missingBottom;
    } clouds[] = {{"track_s2", 2, 0, true},         {"track_s1_bottom", 1, 0, false}, {"track_s3_top_left", 3, 1, false},
                  {"barrier_s4_top", 4, 2, false},  {"barrier_s4", 4, 2, false},     {"scenery", -1, 0, false},
                  {"tracks_s1", -1, 0, false}};
    for (const auto& c : clouds) {
        TrackCloudName read;
        const bool matched = patterns.MatchPointCloud(c.name, read);
        EXPECT_EQ(matched, c.sector >= 0) << c.name;
        // On no match the outputs mean nothing, so the type and flag in those rows are not
        // compared.
        if (!matched) continue;
        EXPECT_EQ(int(read.sector), c.sector) << c.name;
        EXPECT_EQ(int(read.type), c.type) << c.name;
        EXPECT_EQ(read.missingBottom, c.missingBottom) << c.name;
    }
    test::LogCapture log;
    u32 sector = 0, index = 0;
    EXPECT_FALSE(patterns.MatchPad((std::string(300, 'p') + "phys_upgrade_pad_s1_1").c_str(), sector, index));
    EXPECT_TRUE(log.Has("not matched"));
    // The suffix starts after "physics_", even behind another prefix. Without that marker the
    // result is null, not an empty string.
    EXPECT_STREQ(PhysicsMaterialSuffix("deathtrigger_physics_grass"), "grass");
    EXPECT_EQ(PhysicsMaterialSuffix("grass"), nullptr);
}

TEST(SectorKeyMask, NeighboursAreTheSectorsOtherSurfacesAndTheRingsNextSectors) {
    // Each sector has four bits, one per type: the barrier of sector 2 is bit 2 * 4 + 2 = 10.
    const auto bit = [](u32 sector, u32 type) { return 1u << (sector * 4 + type); };
    // Bottom and top each neighbour the barrier, and the barrier neighbours both. If the mask lies
    // in one sector, the surfaces and their neighbours are also taken in the sectors before and
    // after it, wrapping round, so sector 0 has 1 and 3. A mask over two sectors gets no such
    // ring.
    const struct {
        const char* what;
        u32 mask;
        u32 expected;
    } cases[] = {
        {"bottom of sector 0", bit(0, 0), bit(0, 2) | bit(1, 0) | bit(3, 0) | bit(1, 2) | bit(3, 2)},
        {"barrier of sector 2", bit(2, 2), bit(2, 0) | bit(2, 1) | bit(1, 2) | bit(3, 2) | bit(1, 0) | bit(1, 1) |
                                              bit(3, 0) | bit(3, 1)},
        {"two surfaces of sector 3", bit(3, 0) | bit(3, 2),
         bit(3, 2) | bit(3, 0) | bit(3, 1) | bit(0, 0) | bit(2, 0) | bit(0, 2) | bit(2, 2) | bit(0, 1) | bit(2, 1)},
        {"two sectors: same-sector complements only", bit(0, 1) | bit(2, 2), bit(0, 2) | bit(2, 0) | bit(2, 1)},
        {"nothing", 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SectorKeyMask::Neighboring(c.mask), c.expected) << c.what;

    test::ExpectAssertions expect;
    // Type 3 has a bit in each group of four but is no surface, so it is reported and adds no
    // neighbours.
    EXPECT_EQ(SectorKeyMask::Neighboring(bit(1, 3)), 0u);
    EXPECT_TRUE(expect.Saw("false"));
}

}  // namespace
}  // namespace tavik
