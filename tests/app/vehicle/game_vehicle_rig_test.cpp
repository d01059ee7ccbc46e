// The vehicle model's rig on small written models in one model group: the
// named nodes it finds, the corner parts it mirrors and hangs on the chassis,
// and what its node initializer does (camera points, the lighting list).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "contentpack/model_writer.h"
#include "gx/model_group_rig.h"
#include "tavik/core/math/mat4.h"
#include "vehicle/game_vehicle_model.h"

namespace tavik {
namespace {

using content::Matrix;
using content::NodeSource;
using gx::NodeId;

// The matrix is written row by row with row vectors in mind: the move sits in elements 12 to 14,
// the fourth row, so expected positions are read from rows[3] further down.
Matrix Move(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }
// A quarter turn about y, then a move.
Matrix TurnAndMove(float x, float y, float z) { return {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, x, y, z, 1}; }
// Four consecutive floats make one row, so Move(1, 2, 3) ends with rows[3] = {1, 2, 3, 1}. Nothing
// is transposed on the way.
Mat4 ToMat4(const Matrix& m) {
    Mat4 out;
    for (u32 r = 0; r < 4; ++r) out.rows[r] = {m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]};
    return out;
}
// A node under parent (-1: a root) with its local matrix.
NodeSource N(const char* name, s32 parent = -1, const Matrix& local = content::kIdentity) {
    NodeSource node;
    node.name = name;
    node.parent = parent;
    node.local = local;
    return node;
}

// Compares element by element with an absolute tolerance. The checks do not stop at the first
// mismatch, so one run shows each element that differs, with its row and column behind the text in
// what.
void ExpectNear(const Mat4& actual, const Mat4& expected, const std::string& what) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            EXPECT_NEAR((&actual.rows[r].x)[c], (&expected.rows[r].x)[c], 1e-5f) << what << " [" << r << "][" << c << "]";
}

// A test calls Describe once per model, then Build, then fills the car's model ids and calls
// ResolveRig. The order of the Describe calls fixes the model indices, and the order of nodes
// within a description fixes the node indices. Model, Node, Local and NodeState read m_group, so
// they may be called only after Build.
class VehicleRigTest : public test::ModelGroupRig {
protected:
    void TearDown() override {
        // The list goes back to the device before the base fixture's own teardown runs, and
        // clearing the id leaves the model holding no released list. The model is null when a test
        // made none, and the list is invalid when probe lighting was off.
        if (m_model && m_model->m_lightingList.Get().IsValid()) {
            m_device->ReleaseResourceList(m_model->m_lightingList);
            m_model->m_lightingList = ResourceListId();
        }
        ModelGroupRig::TearDown();
    }

    // A model of these nodes, to be loaded by Build under its name.
    void Describe(const std::string& name, std::vector<NodeSource> nodes) {
        content::ModelDescription d;
        d.model.emplace();
        d.model->name = name;
        d.model->materialPack = "sample.mat";  // the rig's sample assets; no mesh uses it
        d.model->nodes = std::move(nodes);
        d.model->lods.emplace_back().lodSize = 1.0f;  // a group wants one, meshes or not
        std::vector<content::WrittenAsset> written;
        std::string error;
        // A fatal assertion leaves only this helper, not the test that called it. The model would
        // then be missing from m_names, and models described later would move down one index.
        ASSERT_TRUE(content::BuildModelDescription(d, written, error)) << error;
        AddAssets(written);
        m_names.push_back(name);
    }

    // The car's model, then one group of every described model in the order
    // described, built with the car's node initializer.
    gx::ModelGroup& Build(bool probeLighting = false) {
        // A test that must look at the model or change it before the group exists creates m_model
        // itself. Build then keeps that model, and its probeLighting argument has no effect.
        if (!m_model) m_model = GetScope().New<GameVehicleModel>(GetScope(), probeLighting);
        // The initializer is handed over here because it does its work while the group is being
        // built. Camera points and lighting bindings are therefore ready when Build returns,
        // without a call to ResolveRig.
        m_group = NewGroup(Load(m_names), 0, true, m_model->RigNodeInitializer());
        return *m_group;
    }
    // The model id of the i-th described model.
    u32 Model(u32 i) const { return ModelAt(*m_group, i).Value(); }
    // Takes the zero-based index of the model in Describe order, not the id that Model returns.
    // The car's model slots want the id, since 0 in a slot stands for no model.
    NodeId Node(u32 model, u32 node) const { return NodeOf(*m_group, model, node); }
    // Reads the group's current local matrix, which ResolveRig may have rewritten, and not the
    // matrix given in the description.
    const Mat4& Local(NodeId node) const {
        return m_group->m_nodeLocal[gx::ModelIndex(node)][gx::NodeIndex(node)];
    }
    const gx::StateGroup& NodeState(NodeId node) const {
        return *m_group->m_nodeStateGroups[gx::ModelIndex(node)][gx::NodeIndex(node)];
    }

    std::vector<std::string> m_names;
    GameVehicleModel* m_model = nullptr;
    gx::ModelGroup* m_group = nullptr;
};

// Two matching rules are tested side by side. The canopy is matched by the start of its name, so
// "glass_canopy_front" counts, while a pivot needs the exact name, so "aero_pivot_l_extra" does
// not.
TEST_F(VehicleRigTest, FindsTheCanopyByPrefixAndThePivotsByTheirWholeNames) {
    Describe("glass.mdl", {N("root"), N("glass_canopy_front", 0)});
    Describe("exterior.mdl", {N("root"), N("glass_canopy")});
    // The moved root separates two readings of a pivot's rest. In model space the left pivot is at
    // (-1, 1, 0), but relative to the first node it is at (-1, 0, 0), which is what the test
    // expects.
    Describe("aero.mdl", {N("root", -1, Move(0, 1, 0)),
                          N("aero_pivot_l_extra", 0, Move(5, 0, 0)),
                          N("aero_pivot_l", 0, Move(-1, 0, 0)),
                          N("aero_pivot_r", 0, Move(1, 0, 0)),
                          N("aero_pivot_r", 0, Move(2, 0, 0))});
    // Same idea for the spoiler: the root's -2 in z must not show up in the recorded rest, which
    // stays (0, 0.5, 0).
    Describe("wings.mdl", {N("root", -1, Move(0, 0, -2)), N("aero_pivot", 0, Move(0, 0.5f, 0))});
    gx::ModelGroup& g = Build();
    GameVehicleModel& car = *m_model;
    car.bodyModelIds[CarConfig::BodyGlass] = Model(0);
    car.bodyModelIds[CarConfig::Exterior] = Model(1);
    car.bodyModelIds[CarConfig::AeroInner] = Model(2);
    car.bodyModelIds[CarConfig::Wings] = Model(3);
    car.ResolveRig(g);

    // Both models have a matching node, so this result depends on the order in which the body
    // slots are searched, not on which name fits better.
    EXPECT_EQ(car.m_canopyNode, Node(0, 1)) << "the glass model comes before the exterior";
    EXPECT_EQ(car.m_canopyGroup.Get(), &g);
    EXPECT_EQ(car.m_innerPivotNodes[0], Node(2, 2)) << "a longer name is no pivot";
    EXPECT_EQ(car.m_innerPivotNodes[1], Node(2, 4)) << "the last node of the name wins";
    ExpectNear(car.m_innerPivotRest[0], ToMat4(Move(-1, 0, 0)), "left pivot, relative to the model's first node");
    ExpectNear(car.m_innerPivotRest[1], ToMat4(Move(2, 0, 0)), "right pivot");
    EXPECT_EQ(car.m_spoilerPivotNode, Node(3, 1));
    ExpectNear(car.m_spoilerPivotRest, ToMat4(Move(0, 0.5f, 0)), "spoiler pivot");

    // Without the glass model the exterior's node is the canopy; without a
    // canopy node at all, the canopy is forgotten on the next frame.
    car.bodyModelIds[CarConfig::BodyGlass] = 0;
    car.ResolveRig(g);
    EXPECT_EQ(car.m_canopyNode, Node(1, 1));
    car.bodyModelIds[CarConfig::Exterior] = 0;
    // Model 2 has pivots but no node starting with "glass_canopy", so putting it in the chassis
    // slot offers no substitute canopy.
    car.bodyModelIds[CarConfig::Chassis] = Model(2);
    car.ResolveRig(g);
    EXPECT_FALSE(car.m_canopyNode.IsValid());
    EXPECT_EQ(car.m_canopyGroup.Get(), nullptr);
}

// Each corner's swingarm model has a "_noflip" node under a moved parent, so
// its first matrix (local) differs from its rest (model space).
TEST_F(VehicleRigTest, MirroredCornersFlipTheirNoflipNodesFromTheFirstMatrixEveryFrame) {
    // The hinges are listed as fl, fr, rl, rr, the order of m_corners, so corner k finds its hinge
    // at node 1 + k.
    Describe("chassis.mdl", {N("root"),
                             N("swingarm_hinge_fl", 0, Move(1, 0, 1)),
                             N("swingarm_hinge_fr", 0, Move(-1, 0, 1)),
                             N("swingarm_hinge_rl", 0, Move(1, 0, -1)),
                             N("swingarm_hinge_rr", 0, Move(-1, 0, -1))});
    // The mark stands in the middle of "lamp_noflip_a", so it must be found inside the name and
    // not just at its end. In each of these models node 1 is the plain swingarm and node 2 is the
    // marked lamp.
    for (u32 k = 0; k < 4; ++k)
        Describe("swingarm" + std::to_string(k) + ".mdl",
                 {N("root"), N("swingarm", 0, Move(0, 0.25f, 0)), N("lamp_noflip_a", 1, TurnAndMove(0.5f, 0, 0))});
    gx::ModelGroup& g = Build();
    GameVehicleModel& car = *m_model;
    car.bodyModelIds[CarConfig::Chassis] = Model(0);
    // Each corner needs a swingarm model of its own: the corners expect different flips, and a
    // model in the group has a single set of node locals to write them to.
    for (u32 k = 0; k < 4; ++k) car.m_corners[k].partModelIds[CarConfig::Swingarm] = Model(1 + k);
    car.ResolveRig(g);
    car.ResolveRig(g);  // the flip is taken from the record, never from the last frame's local

    const Mat4 first = ToMat4(TurnAndMove(0.5f, 0, 0));
    // The flags are given for corners 0 to 3. No corner mirrors z, which is why the scale built in
    // the loop keeps z at 1.
    const struct {
        bool x, y, z;
    } expected[4] = {{false, true, false}, {true, true, false}, {true, false, false}, {false, false, false}};
    for (u32 k = 0; k < 4; ++k) {
        SCOPED_TRACE(testing::Message() << "corner " << k);
        const VehicleModelCorner& c = car.m_corners[k];
        EXPECT_EQ(c.chassisHingeNode, Node(0, 1 + k));
        EXPECT_EQ(c.mirror[0], expected[k].x);
        EXPECT_EQ(c.mirror[1], expected[k].y);
        EXPECT_EQ(c.mirror[2], expected[k].z);
        const Mat4 flip = Mat4Scale(TVec3<float>{expected[k].x ? -1.0f : 1.0f, expected[k].y ? -1.0f : 1.0f, 1.0f});
        // The flip applies before the first matrix, so it negates rows and leaves the move alone.
        // For corner 2, mirrored in x, the first row goes from (0, 0, -1) to (0, 0, 1) and the 0.5
        // in rows[3].x stays. Flipping afterwards would turn that move into -0.5.
        ExpectNear(Local(Node(1 + k, 2)), MulMat4(first, flip), "noflip node");
        ExpectNear(Local(Node(1 + k, 1)), ToMat4(Move(0, 0.25f, 0)), "a node without the mark");
    }
    // Checks plain numbers without MulMat4, so a wrong idea of its argument order cannot hide in
    // both sides. Row 1 goes from (0, 1, 0) to (0, -1, 0), and row 2 stays (1, 0, 0). Had the
    // second ResolveRig started from the flipped local, the two signs would have cancelled to +1.
    const Mat4 cornerZero = Local(Node(1, 2));
    EXPECT_NEAR(cornerZero.rows[1].y, -1.0f, 1e-6f) << "corner 0: the y axis turned over before the first matrix";
    EXPECT_NEAR(cornerZero.rows[2].x, 1.0f, 1e-6f);
}

// Follows the chain chassis, hinge, swingarm in world space. The chassis hinge is at (1, 0.5, 2),
// so the hinge model's root lands at (0.5, 0.5, 2) to put its named node there. Its mount is then
// at (1.25, 0.5, 1), and the swingarm's named node must meet it.
TEST_F(VehicleRigTest, CornersHangChassisHingeSwingarmAndPartsWithoutTheirNodeStayLoose) {
    Describe("chassis.mdl", {N("root", -1, Move(0, 0.5f, 0)),
                             N("swingarm_hinge_fl", 0, Move(1, 0, 2)),
                             N("swingarm_hinge_fr", 0, Move(-1, 0, 2))});
    // Hinge: its named node sits 0.5 out, its swingarm mount further on.
    Describe("hinge.mdl", {N("root"), N("swingarm_hinge", 0, Move(0.5f, 0, 0)), N("swingarm", 1, Move(0.25f, 0, -1))});
    Describe("swingarm.mdl", {N("root"), N("swingarm", 0, Move(0, 0.1f, 0.3f))});
    Describe("hub.mdl", {N("root"), N("hub", 0, TurnAndMove(0.2f, 0, 0)), N("rim", 1, Move(0, 0, 0.1f))});
    // The node is called "hinge", not "swingarm_hinge", so the part offers nothing to line up with
    // the chassis.
    Describe("hinge_unnamed.mdl", {N("root"), N("hinge", 0, Move(3, 0, 0))});
    gx::ModelGroup& g = Build();
    GameVehicleModel& car = *m_model;
    car.bodyModelIds[CarConfig::Chassis] = Model(0);
    VehicleModelCorner& fl = car.m_corners[0];
    fl.partModelIds[CarConfig::SwingarmHinge] = Model(1);
    fl.partModelIds[CarConfig::Swingarm] = Model(2);
    fl.partModelIds[CarConfig::Hub] = Model(3);
    VehicleModelCorner& fr = car.m_corners[1];
    fr.partModelIds[CarConfig::SwingarmHinge] = Model(4);
    car.ResolveRig(g);
    // ResolveRig sets up the attachments, but the world matrices compared below come from this
    // pass, so it has to run in between.
    g.UpdateHierarchy(Scene());

    // The recorded root is node 0 of the part's model, not the node named after the part. The
    // offset between the two is what partInverseRest cancels.
    EXPECT_EQ(fl.partRootNodes[CarConfig::SwingarmHinge], Node(1, 0));
    EXPECT_EQ(fl.partRootNodes[CarConfig::Swingarm], Node(2, 0));
    EXPECT_EQ(fl.hingeSwingarmNode, Node(1, 2));
    ExpectNear(fl.partInverseRest[CarConfig::SwingarmHinge], ToMat4(Move(-0.5f, 0, 0)), "rigid inverse of the rest");
    ExpectNear(g.GetNodeWorld(Node(1, 1)), g.GetNodeWorld(fl.chassisHingeNode), "hinge node on the chassis hinge");
    ExpectNear(g.GetNodeWorld(Node(1, 1)), ToMat4(Move(1, 0.5f, 2)), "chassis hinge in the world");
    ExpectNear(g.GetNodeWorld(Node(2, 1)), g.GetNodeWorld(Node(1, 2)), "swingarm node on the hinge's swingarm");

    // The hub's rest without its move, and the rim relative to the hub.
    Mat4 hubRotation = ToMat4(TurnAndMove(0, 0, 0));
    // The hub's own move of 0.2 must be gone while its quarter turn stays. The rim hangs directly
    // under the hub, so its offset from the hub is simply its local move.
    ExpectNear(fl.hubRestRotation, hubRotation, "hub rest rotation");
    ExpectNear(fl.rimFromHub, ToMat4(Move(0, 0, 0.1f)), "rim from hub");

    // The front right corner still finds its chassis hinge. Only the hanging is skipped, and the
    // part's root keeps its own world matrix.
    EXPECT_TRUE(fr.chassisHingeNode.IsValid());
    EXPECT_FALSE(fr.partRootNodes[CarConfig::SwingarmHinge].IsValid()) << "no node named as the part";
    ExpectNear(g.GetNodeWorld(Node(4, 0)), Mat4Identity(), "an unnamed part is not hung");
    // The front left corner has three parts set, but the hub adds no attachment here: only the
    // hinge and the swingarm are hung.
    EXPECT_TRUE(g.m_attachments.size() == 2u) << "hinge and swingarm of the front left corner only";
}

// The exterior's node order is the point of this test: tyres_fl, tyres_fr and tyres_rl are nodes 1
// to 3, the first steering wheel is node 4, and tyres_rr is node 5. The search stops at node 4, so
// the last tyre is not taken.
TEST_F(VehicleRigTest, ExteriorTyresEndAtTheSteeringWheel) {
    Describe("exterior.mdl", {N("root"),
                              N("tyres_fl", 0, Move(1, 0, 1)),
                              N("tyres_fr", 0),
                              N("tyres_rl", 0),
                              N("steering_wheel", 0),
                              N("tyres_rr", 0),
                              N("steering_wheel", 0)});
    Describe("interior.mdl", {N("root"), N("steering_wheel", 0), N("steering_wheel", 0)});
    Describe("tyre.mdl", {N("root"), N("tyre", 0, Move(0, 0, 0.5f))});
    gx::ModelGroup& g = Build();
    GameVehicleModel& car = *m_model;
    car.bodyModelIds[CarConfig::Exterior] = Model(0);
    car.bodyModelIds[CarConfig::Interior] = Model(1);
    // Each corner starts with the separate tyre model, so a corner that now refers to model 0 must
    // have been switched over by ResolveRig.
    for (VehicleModelCorner& c : car.m_corners) c.partModelIds[CarConfig::Tyre] = Model(2);
    car.ResolveRig(g);

    for (u32 k = 0; k < 3; ++k) {
        SCOPED_TRACE(testing::Message() << "corner " << k);
        const VehicleModelCorner& c = car.m_corners[k];
        EXPECT_EQ(c.partModelIds[CarConfig::Tyre], Model(0));
        EXPECT_EQ(c.partRootNodes[CarConfig::Tyre], Node(0, 1 + k));
        // Identity is expected even for tyres_fl, whose local moves it by (1, 0, 1). A tyre found
        // in the exterior is already in place, so no rest is undone.
        ExpectNear(c.partInverseRest[CarConfig::Tyre], Mat4Identity(), "tyre node taken as it is");
    }
    const VehicleModelCorner& rr = car.m_corners[3];
    EXPECT_EQ(rr.partModelIds[CarConfig::Tyre], Model(2)) << "\"tyres_rr\" lies past the steering wheel";
    EXPECT_EQ(rr.partRootNodes[CarConfig::Tyre], Node(2, 0));
    ExpectNear(rr.partInverseRest[CarConfig::Tyre], ToMat4(Move(0, 0, -0.5f)), "separate tyre model");
    // Both models hold two wheels of the same name and the first one is kept, unlike the aero
    // pivots, where the last one wins.
    EXPECT_EQ(car.m_exteriorSteeringWheel, Node(0, 4));
    EXPECT_EQ(car.m_interiorSteeringWheel, Node(1, 1));
}

TEST_F(VehicleRigTest, MarkModelsDirtyMarksBodyAndCornerModelsOnly) {
    for (u32 i = 0; i < 4; ++i) Describe("m" + std::to_string(i) + ".mdl", {N("root")});
    gx::ModelGroup& g = Build();
    GameVehicleModel& car = *m_model;
    car.bodyModelIds[CarConfig::Exterior] = Model(0);
    car.m_corners[2].partModelIds[CarConfig::Rim] = Model(2);
    // Clears whatever building the group left behind, so a nonzero value below can only come from
    // MarkModelsDirty. Models 1 and 3 are in the group but in none of the car's slots.
    for (u32 m = 0; m < 4; ++m) g.m_modelDirtyStages[m] = 0;
    car.MarkModelsDirty(g);
    const bool dirty[4] = {true, false, true, false};
    for (u32 m = 0; m < 4; ++m) EXPECT_EQ(g.m_modelDirtyStages[m] != 0, dirty[m]) << "model " << m;
}

// The name after "camera_" picks the point (cockpit 0, bonnet 1, bumper 2) and the rest of the
// name picks the field. ResolveRig is not called: the node initializer fills the points during
// Build.
TEST_F(VehicleRigTest, CameraNodesFillThreePointsByPrefixAndSuffix) {
    Describe("camera.mdl", {N("root", -1, Move(0, 1, 0)),
                            N("camera_cockpit", 0, Move(0, 0.2f, 0.5f)),
                            N("camera_cockpit_interest", 0, Move(0, 0, 9)),
                            N("camera_bonnet", 0, Move(0, 0, 1)),
                            N("camera_bonnet", 0, Move(0, 0, 2)),
                            N("camera_bonnet_reverse", 0, Move(0, 0, -2)),
                            N("camera_bumper_reverse_interest", 0, Move(0, 0, -9)),
                            N("camera_bumper_sideways", 0, Move(7, 0, 0))});
    Build();
    const ArrayView<const VehilceCameraPoint> points = m_model->CameraPoints();
    ASSERT_EQ(points.Size(), 3u);
    EXPECT_EQ(points.Data(), m_model->m_cameraPoints) << "the storage made with the model";

    const VehilceCameraPoint& cockpit = points[0];
    EXPECT_TRUE(cockpit.hasTransform);
    // The transform includes the parent: the root's 1 and the node's 0.2 give a height of 1.2. The
    // interest below gets its y of 1 from the root alone.
    ExpectNear(cockpit.transform, ToMat4(Move(0, 1.2f, 0.5f)), "cockpit: the node's rest");
    EXPECT_TRUE(cockpit.hasInterest);
    EXPECT_FLOAT_EQ(cockpit.interest.y, 1.0f);
    EXPECT_FLOAT_EQ(cockpit.interest.z, 9.0f);
    EXPECT_FALSE(cockpit.hasReverseTransform || cockpit.hasReverseInterest);

    const VehilceCameraPoint& bonnet = points[1];
    EXPECT_TRUE(bonnet.hasTransform);
    ExpectNear(bonnet.transform, ToMat4(Move(0, 1, 2)), "the second bonnet node wins");
    EXPECT_TRUE(bonnet.hasReverseTransform);
    ExpectNear(bonnet.reverseTransform, ToMat4(Move(0, 1, -2)), "bonnet reverse");
    EXPECT_FALSE(bonnet.hasInterest || bonnet.hasReverseInterest);

    const VehilceCameraPoint& bumper = points[2];
    EXPECT_TRUE(bumper.hasReverseInterest);
    EXPECT_FLOAT_EQ(bumper.reverseInterest.z, -9.0f);
    EXPECT_FALSE(bumper.hasTransform || bumper.hasInterest || bumper.hasReverseTransform) << "unknown suffix";
    // The node named "sideways" sits at x = 7, so a zero here shows that its matrix was not copied
    // into the point, besides the flags staying false.
    EXPECT_FLOAT_EQ(bumper.transform.rows[3].x, 0.0f);
}

TEST_F(VehicleRigTest, AnUnknownSuffixAloneStillMakesThreeEmptyPoints) {
    Describe("camera.mdl", {N("root"), N("camera_bumper_sideways", 0, Move(7, 0, 0))});
    Describe("plain.mdl", {N("root"), N("cameraman", 0)});
    // Made by hand so that the empty view can be read before Build, which then reuses this model.
    m_model = GetScope().New<GameVehicleModel>(GetScope(), false);
    EXPECT_EQ(m_model->CameraPoints().Size(), 0u) << "none before a camera node";
    Build();
    const ArrayView<const VehilceCameraPoint> points = m_model->CameraPoints();
    ASSERT_EQ(points.Size(), 3u);
    for (const VehilceCameraPoint& p : points)
        EXPECT_FALSE(p.hasTransform || p.hasInterest || p.hasReverseTransform || p.hasReverseInterest);
}

// With probe lighting every node but a camera node binds the car's one
// lighting list on slot 5; without it none does and no list is made. The
// extra callbacks run for every node either way, with their own user value.
class VehicleRigLightingTest : public VehicleRigTest, public testing::WithParamInterface<bool> {
protected:
    // Appends the node's name to the vector passed as the user value. The cast relies on the
    // callback entry carrying a pointer to exactly that vector type.
    static u8 Record(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*, gx::CB_Object*,
                     void* user, u32) {
        static_cast<std::vector<std::string>*>(user)->push_back(node->Name());
        return 0;
    }
};

TEST_P(VehicleRigLightingTest, BindsTheLightingListOnEveryNodeButCameraNodes) {
    const bool probeLighting = GetParam();
    Describe("body.mdl", {N("root"), N("panel", 0), N("camera_bonnet", 0)});
    Describe("wheel.mdl", {N("root"), N("camera_cockpit_interest", 0)});
    m_model = GetScope().New<GameVehicleModel>(GetScope(), probeLighting);
    std::vector<std::string> seen;
    const gx::NodeInitializer callbacks[] = {{&Record, &seen}};
    // Must be set before Build, because that is when the callbacks run. The array and the vector
    // are locals of the test and stay alive through that call.
    m_model->m_nodeCallbacks = callbacks;
    Build();

    // The order is model by model, then node by node, with camera nodes included, so the extra
    // callback is not held back where the lighting list is.
    EXPECT_EQ(seen, (std::vector<std::string>{"root", "panel", "camera_bonnet", "root", "camera_cockpit_interest"}));
    const ResourceListId list = m_model->m_lightingList.Get();
    EXPECT_EQ(list.IsValid(), probeLighting);
    const struct {
        u32 model, node;
        bool bound;
    } cases[] = {{0, 0, true}, {0, 1, true}, {0, 2, false}, {1, 0, true}, {1, 1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(gx::GetResList(NodeState(Node(c.model, c.node)), 5), c.bound && probeLighting ? list.Value() : 0)
            << "model " << c.model << " node " << c.node;
}

INSTANTIATE_TEST_SUITE_P(ProbeLighting, VehicleRigLightingTest, testing::Bool());

}  // namespace
}  // namespace tavik
