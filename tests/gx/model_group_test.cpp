// Model groups over the content tool's sample model: node constants from the
// persistent copies, initializer masks, placing and attaching nodes (within
// a model, across models, across layers), propagation passes, visibility,
// groups without models or with models that have no nodes, the refusals of
// the node interface, and the flags that leave arrays out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gx/model_group_rig.h"
#include "support/harness.h"
#include "tavik/core/math/mat4.h"

namespace tavik {
namespace {

using gx::CB_Object;
using gx::ModelGroup;
using gx::ModelId;
using gx::NodeId;
namespace Flags = gx::ModelGroupFlags;

// The translation of a Mat4 sits in rows[3], which is why the checks below read positions from
// rows[3].x, .y and .z.
Mat4 Translation(float x, float y, float z) { return Mat4Translation(TVec3<float>{x, y, z}); }

// Compares bits, not values: 0.0f and -0.0f differ, while two NaNs of the same pattern match. It
// holds where a matrix is copied, or where the test repeats the same multiplication on the same
// inputs. Results that went through other arithmetic need ExpectNear.
bool SameBytes(const Mat4& a, const Mat4& b) { return std::memcmp(&a, &b, sizeof(Mat4)) == 0; }

// Reads each row as four consecutive floats starting at x. The tolerance is an absolute 1e-5,
// enough for the small coordinates used here but too tight for values in the thousands, where
// neighbouring floats already lie further apart.
void ExpectNear(const Mat4& actual, const Mat4& expected, const char* what) {
    for (u32 r = 0; r < 4; ++r) {
        const float* a = &actual.rows[r].x;
        const float* e = &expected.rows[r].x;
        for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(a[c], e[c], 1e-5f) << what << " [" << r << "][" << c << "]";
    }
}

class ModelGroupTest : public test::ModelGroupRig {
protected:
    // The sample model: "body" (a root, 0.5 up) and its child "wheel"
    // (1.25 across and 0.5 down, so at (1.25, 0, 0)).
    const gx::ModelAsset* Sample() {
        // Loaded on first use and then reused, so each call in one test returns the same pointer.
        // Tests that count live ids call this and Scene() before taking their baseline, so that
        // neither can add to the difference they measure.
        if (!m_sample) m_sample = LoadOne("sample.mdl");
        return m_sample;
    }
    const gx::ModelAsset* m_sample = nullptr;
};

TEST_F(ModelGroupTest, NodeConstantsLiveInThePersistentCopyOfEachNodeBuffer) {
    const gx::ModelAsset* sample = Sample();
    Scene();
    const u32 idsBefore = m_device->NumLiveIds();
    ModelGroup& g = *NewGroup({sample, sample});
    ASSERT_EQ(g.NumModels(), 2u);
    EXPECT_EQ(m_device->NumLiveIds(), idsBefore + 4) << "one constant buffer per node";

    for (u32 m = 0; m < 2; ++m) {
        for (u32 n = 0; n < 2; ++n) {
            SCOPED_TRACE(testing::Message() << "model " << m << " node " << n);
            const NodeId id = NodeOf(g, m, n);
            const gx::MdlNode* node = Sample()->Nodes(n);
            const ConstantBufferId cb = g.m_nodeConstantBuffers[m][n].Get();
            ASSERT_TRUE(cb.IsValid());
            EXPECT_EQ(m_device->GetConstantBufferSize(cb), 208u);
            // The group writes node constants straight through this mapped pointer. Object()
            // therefore shows the contents of the buffer's persistent copy, not a separate shadow
            // of it.
            EXPECT_EQ(g.m_nodeObjects[m][n], m_device->MapPersistentUnsynchronized(cb));
            EXPECT_EQ(gx::GetCBuffer(*g.m_nodeStateGroups[m][n], 1), cb.Value()) << "slot 1 binds the node buffer";
            const CB_Object& o = Object(g, id);
            EXPECT_TRUE(SameBytes(o.world, node->world));
            EXPECT_TRUE(SameBytes(o.prevWorld, node->world));
            EXPECT_TRUE(SameBytes(o.normalMatrix, Transpose(InverseMat4(node->world))));
            // A fresh node carries its own id in x. The first SetNodeWorld replaces it with the
            // mirror sign, as the next test shows, so x can be read as an id only until the node
            // is moved.
            EXPECT_EQ(o.x, float(id.Value()));
            EXPECT_EQ(o.y, 0.0f);
            EXPECT_EQ(o.z, 0.0f);
            EXPECT_EQ(o.w, 0.0f);
            EXPECT_TRUE(SameBytes(g.m_nodePrevWorld[m][n], node->world));
            EXPECT_TRUE(SameBytes(g.m_nodeLocal[m][n], node->local));
            // A root is stored as its own parent, so node 0 has parent 0 by being a root, and node
            // 1 has parent 0 by being its child. Code that walks up the parents must stop where
            // the parent equals the node.
            EXPECT_EQ(g.m_nodeParent[m][n], n == 1 ? 0 : n);
            EXPECT_EQ(g.m_nodeVisible[m][n], 0xFF);
        }
    }
    EXPECT_FLOAT_EQ(Object(g, NodeOf(g, 0, 1)).world.rows[3].x, 1.25f);
}

// The sign is that of the determinant of the upper 3x3 part. For the mirror along x, the
// transposed inverse of diag(-1, 1, 1) is the same matrix, and multiplying by the sign -1 gives a
// normal matrix of diag(1, -1, -1).
TEST_F(ModelGroupTest, SetWorldKeepsTheMirrorSignInX) {
    struct Case {
        const char* what;
        Mat4 world;
        float sign;
    };
    // The last two cases show that mirrors are counted by their product: a scale of (1, 1, -2) has
    // determinant -2 and gives -1, while (-1, -1, 1) has determinant 1 and gives 1. Order matters,
    // because the last entry is read again by index after the loop.
    const Case cases[] = {
        {"a translation", Translation(3, 4, 5), 1.0f},
        {"a scale of 2 along x", Mat4Scale({2, 1, 1}), 1.0f},
        {"a mirror along x", Mat4Scale({-1, 1, 1}), -1.0f},
        {"a mirror along z, moved", MulMat4(Translation(1, 2, 3), Mat4Scale({1, 1, -2})), -1.0f},
        {"two mirrors", Mat4Scale({-1, -1, 1}), 1.0f},
    };
    ModelGroup& g = *NewGroup({Sample()});
    const NodeId body = NodeOf(g, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(g.SetNodeWorld(body, c.world, false));
        const CB_Object& o = Object(g, body);
        EXPECT_TRUE(SameBytes(o.world, c.world));
        EXPECT_EQ(o.x, c.sign);
        Mat4 rotation = c.world;
        // The translation is dropped before inverting, so the reference holds only rotation and
        // scale. The moved mirror case would otherwise bring its offset into the inverse, while
        // the stored matrix is expected to end in a plain last row.
        rotation.rows[3] = {0, 0, 0, 1};
        const Mat4 n = Transpose(InverseMat4(rotation));
        for (u32 r = 0; r < 3; ++r) {
            EXPECT_FLOAT_EQ(o.normalMatrix.rows[r].x, c.sign * n.rows[r].x);
            EXPECT_FLOAT_EQ(o.normalMatrix.rows[r].y, c.sign * n.rows[r].y);
            EXPECT_FLOAT_EQ(o.normalMatrix.rows[r].z, c.sign * n.rows[r].z);
        }
        EXPECT_EQ(o.normalMatrix.rows[3].x, 0.0f);
        EXPECT_EQ(o.normalMatrix.rows[3].w, 1.0f);
        EXPECT_TRUE(SameBytes(o.prevWorld, Sample()->Nodes(0)->world)) << "the group never keeps the previous world";
    }

    // This is a copy, so calling SetWorld on it leaves the node's buffer alone. The world it
    // starts from is the one the last loop step wrote, cases[4].
    CB_Object o = Object(g, body);
    o.SetWorld(Translation(7, 0, 0), true);
    EXPECT_TRUE(SameBytes(o.prevWorld, cases[4].world)) << "keepPrevious moves the old world first";
}

// The return value is a mask of cameras to hide the node from, not to show it to: the group clears
// these bits from 0xFF, so 0x01 leaves 0xFE and 0 leaves the node fully visible. The user pointer
// must point to a std::vector<float>, since it is cast back without a check.
u8 HideFromCameraClassOne(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter* writer,
                          CB_Object* object, void* user, u32 nodeId) {
    auto* seen = static_cast<std::vector<float>*>(user);
    seen->push_back(object->x);
    EXPECT_EQ(object->x, float(nodeId)) << "filled before the initializer runs";
    object->z = 7.0f;
    // An id that is not the node's own is written on purpose. The test then reads slot 1 of the
    // finished state group and expects the node's buffer there, so the group's binding has to win
    // over the initializer's.
    writer->SetConstantBuffer(1, ConstantBufferId(0x3FF));  // slot 1 stays the node's
    return std::strcmp(node->Name(), "wheel") == 0 ? 0x01 : 0;
}

TEST_F(ModelGroupTest, NodeInitializersFillConstantsAndHideButNeverTakeSlotOne) {
    std::vector<float> seen;
    ModelGroup& g = *NewGroup({Sample()}, 0, true, {&HideFromCameraClassOne, &seen});
    // One entry per node proves that the initializer ran exactly once for each of the two nodes.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(g.m_nodeVisible[0][0], 0xFF);
    EXPECT_EQ(g.m_nodeVisible[0][1], 0xFE) << "hidden from cameras of mask 0x01 only";
    for (u32 n = 0; n < 2; ++n) {
        const CB_Object& o = Object(g, NodeOf(g, 0, n));
        EXPECT_EQ(o.z, 7.0f) << "the initializer's constants reach the buffer's copy";
        EXPECT_EQ(gx::GetCBuffer(*g.m_nodeStateGroups[0][n], 1), g.m_nodeConstantBuffers[0][n].Get().Value());
    }
}

// One group of two sample models in the scene; each case starts afresh.
struct EditCase {
    const char* what;
    // Receives the node ids of model 0 and model 1, with the body at index 0 and the wheel at
    // index 1. What it returns is compared with result, so a case may fold further checks on the
    // group into it.
    std::function<bool(ModelGroup&, NodeId m0[2], NodeId m1[2])> act;
    bool result;
    int model, node;  // whose world is checked after the model's flush
    // A function rather than a matrix, because the table is built before the test asks for the
    // sample asset. nodeWorld looks the matrix up in the asset, and fixed ignores the asset.
    std::function<Mat4(const gx::ModelAsset*)> world;
    const char* logged;  // a text the call logs, or null for none at WARN and above
    int reports;         // assertion reports expected
};

TEST_F(ModelGroupTest, PlacingAndAttachingNodesFollowsTheirEdgeCases) {
    const auto nodeWorld = [](u32 n) { return [n](const gx::ModelAsset* a) { return a->Nodes(n)->world; }; };
    const auto fixed = [](Mat4 m) { return [m](const gx::ModelAsset*) { return m; }; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Mat4 moved = Translation(10, 0, 0);
    // The wheel relative to the body: the wheel's world (1.25, 0, 0) less the body's (0, 0.5, 0).
    // With the body moved to (10, 0, 0), the wheel is thus expected at (11.25, -0.5, 0).
    const Mat4 wheelLocal = Translation(1.25f, -0.5f, 0);
    const EditCase cases[] = {
        {"SetNodeWorld on a child makes it a root, with the line",
         [&](ModelGroup& g, NodeId* a, NodeId*) { return g.SetNodeWorld(a[1], moved, false); }, true, 0, 1,
         fixed(moved), "converting it to a root node", 0},
        {"... and quietly without it",
         [&](ModelGroup& g, NodeId* a, NodeId*) { return g.SetNodeWorld(a[1], moved, true); }, true, 0, 1,
         fixed(moved), nullptr, 0},
        {"SetNodeWorld on a root moves its children at the flush",
         [&](ModelGroup& g, NodeId* a, NodeId*) { return g.SetNodeWorld(a[0], moved, false); }, true, 0, 1,
         fixed(MulMat4(moved, wheelLocal)), nullptr, 0},
        {"SetNodeWorld with another layer's id changes nothing",
         [&](ModelGroup& g, NodeId* a, NodeId*) {
             // Adding one at the layer shift changes only the layer part, so model and node stay
             // valid and the layer alone must cause the refusal.
             return g.SetNodeWorld(NodeId(a[0].Value() + (1u << gx::kLayerShift)), moved, false);
         },
         false, 0, 0, nodeWorld(0), nullptr, 0},
        {"SetNodeWorld past the models changes nothing",
         [&](ModelGroup& g, NodeId* a, NodeId*) {
             // The group has models 0 and 1, so adding 2 gives the first model index past the end.
             return g.SetNodeWorld(NodeId(a[0].Value() + (2u << gx::kModelShift)), moved, false);
         },
         false, 0, 0, nodeWorld(0), nullptr, 0},
        {"SetNodeLocal on an unattached root moves it at once",
         [&](ModelGroup& g, NodeId* a, NodeId*) {
             g.SetNodeLocal(a[0], moved);
             // SetNodeLocal gives no result, so the case reads the world straight away, before the
             // loop flushes the model. A root's local matrix is its world, which is why it need
             // not wait.
             return SameBytes(g.GetNodeWorld(a[0]), moved);
         },
         true, 0, 0, fixed(moved), nullptr, 0},
        {"SetNodeLocal on a child waits for the propagation",
         [&](ModelGroup& g, NodeId* a, NodeId*) {
             g.SetNodeLocal(a[1], moved);
             // Until the flush the child still shows the asset's world. Afterwards it is the
             // body's (0, 0.5, 0) combined with the new local (10, 0, 0), that is (10, 0.5, 0).
             return SameBytes(g.GetNodeWorld(a[1]), g.NodeInfo(a[1])->world);
         },
         true, 0, 1, fixed(MulMat4(Translation(0, 0.5f, 0), moved)), nullptr, 0},
        {"Attach to a lower node of the same model keeps the child's world",
         [&](ModelGroup& g, NodeId* a, NodeId*) {
             // The wheel is made a root at (10, 0, 0) first. Attaching within one model then has
             // to derive a new local from the parent's inverse, here (10, -0.5, 0), so that the
             // flush gives the same world again.
             g.SetNodeWorld(a[1], moved, true);
             return g.Attach(a[1], a[0]) && g.m_nodeParent[0][1] == 0;
         },
         true, 0, 1, fixed(moved), nullptr, 0},
        {"Attach to a higher node of the same model is refused",
         [&](ModelGroup& g, NodeId* a, NodeId*) { return g.Attach(a[0], a[1]); }, false, 0, 0, nodeWorld(0),
         nullptr, 1},
        {"Attach to a singular parent is refused",
         [&](ModelGroup& g, NodeId* a, NodeId*) {
             // The wheel must become a root before the body is flattened. As a child it would
             // follow the body at the flush, and the check that a refused attachment leaves it at
             // moved could not hold.
             g.SetNodeWorld(a[1], moved, true);
             g.SetNodeWorld(a[0], Mat4Scale({0, 1, 1}), false);
             return g.Attach(a[1], a[0]);
         },
         false, 0, 1, fixed(moved), "cannot be inverted", 0},
        {"Attach to a parent that is not finite is refused",
         [&](ModelGroup& g, NodeId* a, NodeId*) {
             g.SetNodeWorld(a[1], moved, true);
             g.SetNodeWorld(a[0], Translation(nan, 0, 0), false);
             return g.Attach(a[1], a[0]);
         },
         false, 0, 1, fixed(moved), "cannot be inverted", 0},
        {"Attach twice across models keeps one entry with the latest parent",
         [&](ModelGroup& g, NodeId* a, NodeId* b) {
             // The table holds one entry per child: a second attachment overwrites the parent
             // instead of adding a row. Both parents are in this group, so the list for other
             // layers stays empty.
             const bool ok = g.Attach(b[0], a[0]) && g.Attach(b[0], a[1]);
             return ok && g.m_attachments.size() == 1 && g.m_attachments[0].parent == a[1] &&
                    g.m_externalAttachments.empty();
         },
         true, 1, 0, nodeWorld(0), nullptr, 0},
        {"Attach of a child across models makes it a root with its world as local",
         [&](ModelGroup& g, NodeId* a, NodeId* b) {
             // Unlike the attachment within one model, no inverse of the new parent is applied
             // here: the wheel's own world becomes its local. Its entry in the parent array turns
             // to its own index, because that array can only name nodes of the same model.
             return g.Attach(b[1], a[0]) && g.m_nodeParent[1][1] == 1 &&
                    SameBytes(g.m_nodeLocal[1][1], g.NodeInfo(b[1])->world);
         },
         true, 1, 1, nodeWorld(1), nullptr, 0},
        {"Attach to another layer outside a scene is refused",
         [&](ModelGroup& g, NodeId* a, NodeId*) {
             // An attachment to another layer depends on the scene, so the group is taken out just
             // for the call. It goes back in at once, and the case ends with the group in the
             // scene like the others.
             Remove(g);
             const bool ok = g.Attach(a[0], NodeId(a[0].Value() + (1u << gx::kLayerShift)));
             Add(g);
             return ok;
         },
         false, 0, 0, nodeWorld(0), nullptr, 1},
    };
    const gx::ModelAsset* sample = Sample();
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        ModelGroup& g = *NewGroup({sample, sample});
        NodeId a[2] = {NodeOf(g, 0, 0), NodeOf(g, 0, 1)};
        NodeId b[2] = {NodeOf(g, 1, 0), NodeOf(g, 1, 1)};
        // Starts after the group is built, so lines logged during creation cannot satisfy or break
        // the checks on what the call logs.
        test::LogCapture log;
        bool result;
        int reports;
        {
            // Covers the call alone. The count is copied out before the scope ends, and the flush
            // further down is outside it.
            test::ExpectAssertions expected;
            result = c.act(g, a, b);
            reports = expected.Count();
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(reports, c.reports);
        if (c.logged) {
            EXPECT_TRUE(log.Has(c.logged));
        } else if (c.reports == 0) {
            // Silence is demanded only where neither a text nor an assertion report is expected; a
            // case that expects a report is not checked for log lines.
            EXPECT_FALSE(log.Has("WARN") || log.Has("ERROR"));
        }
        const NodeId checked = NodeOf(g, u32(c.model), u32(c.node));
        // Flushing one model propagates inside that model only and does not apply attachments to
        // other models. This is why the cases that attach nodes of model 1 still expect the
        // asset's own world here.
        g.FlushModelHierarchy(checked);
        ExpectNear(g.GetNodeWorld(checked), c.world(sample), "world");
    }
}

TEST_F(ModelGroupTest, AChainOfThreeModelsSettlesInOneUpdateAndAFourthFollowsAFrameLater) {
    ModelGroup& g = *NewGroup({Sample(), Sample(), Sample(), Sample()});
    NodeId body[4], wheel[4];
    for (u32 m = 0; m < 4; ++m) {
        body[m] = NodeOf(g, m, 0);
        wheel[m] = NodeOf(g, m, 1);
    }
    // Each body hangs on the wheel of the model before it and keeps its local (0, 0.5, 0) as the
    // offset from that wheel, so attaching across models does not preserve the world position.
    for (u32 m = 1; m < 4; ++m) ASSERT_TRUE(g.Attach(body[m], wheel[m - 1]));
    ASSERT_TRUE(g.SetNodeWorld(body[0], Translation(10, 0, 0), false));

    const auto follows = [&](u32 m) {
        // Byte equality is right here, as the test repeats the multiplication, parent world times
        // local, on the stored inputs. A node that was not recomputed after its parent moved fails
        // it.
        const bool wheelFollows =
            SameBytes(g.GetNodeWorld(wheel[m]), MulMat4(g.GetNodeWorld(body[m]), g.m_nodeLocal[m][1]));
        if (m == 0) return wheelFollows;
        return wheelFollows &&
               SameBytes(g.GetNodeWorld(body[m]), MulMat4(g.GetNodeWorld(wheel[m - 1]), g.m_nodeLocal[m][0]));
    };
    g.UpdateHierarchy(Scene());
    for (u32 m = 0; m < 3; ++m) EXPECT_TRUE(follows(m)) << "model " << m;
    EXPECT_FALSE(follows(3)) << "three passes reach three models";
    g.UpdateHierarchy(Scene());
    for (u32 m = 0; m < 4; ++m) EXPECT_TRUE(follows(m)) << "model " << m << ", next frame";
    // Body 0 is at x = 10 and each of the four wheels adds 1.25 to its body, while each further
    // body takes over the x of the wheel it hangs on: 11.25, 12.5, 13.75 and finally 15.
    EXPECT_FLOAT_EQ(g.GetNodeWorld(wheel[3]).rows[3].x, 10 + 4 * 1.25f);
    EXPECT_EQ(g.m_modelHierarchyDirty[0], 0u);

    // Settled: the attached roots are rewritten every frame, but the worlds
    // that come out byte-identical are not marked for upload again.
    for (u32 m = 0; m < 4; ++m) g.m_nodeUploadDirty[m][0] = 0;
    g.UpdateHierarchy(Scene());
    EXPECT_EQ(g.m_nodeUploadDirty[0][0], 0u);
    // Each word holds one bit per node, so 1 means node 0 alone. A wheel marked as well would make
    // it 3. Model 0 has no attached root, so nothing rewrites it and its word stays 0.
    for (u32 m = 1; m < 4; ++m) EXPECT_EQ(g.m_nodeUploadDirty[m][0], 1u) << "model " << m << ": its body only";
    for (u32 m = 0; m < 4; ++m) EXPECT_TRUE(follows(m));
}

TEST_F(ModelGroupTest, AnAttachmentToAnotherLayerRecordsTheDependencyAndMovesTheEntry) {
    ModelGroup& parent = *NewGroup({Sample()});
    ModelGroup& child = *NewGroup({Sample(), Sample()});
    const NodeId target = NodeOf(parent, 0, 1);
    const NodeId c = NodeOf(child, 1, 0);
    // Attaches inside the group first, so that the next call has an existing entry to move rather
    // than a new one to create.
    ASSERT_TRUE(child.Attach(c, NodeOf(child, 0, 1)));
    ASSERT_EQ(child.m_attachments.size(), 1u);

    ASSERT_TRUE(child.Attach(c, target));
    EXPECT_TRUE(child.m_attachments.empty());
    ASSERT_EQ(child.m_externalAttachments.size(), 1u);
    EXPECT_EQ(child.m_externalAttachments[0].parent, target);
    // The recorded parents count layers from zero, one less than the layer index taken from an id.
    // The pool below is indexed with that layer index unchanged.
    const u32 parentSlot = gx::LayerIndex(parent.Id()) - 1;
    const gx::DrawItemScene::LayerInfo& info =
        const_cast<gx::DrawItemScene::LayerPool&>(Scene().Layers())[gx::LayerIndex(child.Id())];
    ASSERT_EQ(info.parents.size(), 1u);
    EXPECT_EQ(info.parents[0], parentSlot);
    EXPECT_EQ(gx::GetLayerFromNode(target, Scene().Layers()), &parent);

    // Moving the parent layer's node moves the child in the same update.
    const Mat4 local = child.m_nodeLocal[1][0];
    // Setting the body's world replaces its height of 0.5 too, so the wheel comes to (1.25, -0.5,
    // 5).
    parent.SetNodeWorld(NodeOf(parent, 0, 0), Translation(0, 0, 5), false);
    Scene().UpdateData(GetScope(), *m_device->GetImmediateContext());
    ExpectNear(parent.GetNodeWorld(target), Translation(1.25f, -0.5f, 5), "parent wheel");
    ExpectNear(child.GetNodeWorld(c), MulMat4(parent.GetNodeWorld(target), local), "attached body");
    ExpectNear(child.GetNodeWorld(NodeOf(child, 1, 1)), MulMat4(child.GetNodeWorld(c), child.m_nodeLocal[1][1]),
               "its wheel");

    // Back to a model of its own group: the entry moves back.
    ASSERT_TRUE(child.Attach(c, NodeOf(child, 0, 0)));
    EXPECT_TRUE(child.m_externalAttachments.empty());
    EXPECT_EQ(child.m_attachments.size(), 1u);
}

TEST_F(ModelGroupTest, GetLayerFromNodeFindsOnlyLiveLayers) {
    ModelGroup& g = *NewGroup({Sample()});
    ModelGroup& removed = *NewGroup({Sample()}, 0, false);
    EXPECT_EQ(gx::GetLayerFromNode(NodeOf(g, 0, 1), Scene().Layers()), &g);
    // The group already has an id although it was never added to the scene, so an id alone does
    // not prove that a layer can be found.
    EXPECT_EQ(gx::GetLayerFromNode(NodeId(removed.Id()), Scene().Layers()), nullptr) << "allocated, not added";
    EXPECT_EQ(gx::GetLayerFromNode(NodeId(gx::kLayerMaskShifted), Scene().Layers()), nullptr) << "past the table";
    test::ExpectAssertions expected;
    // This value has only node bits set and leaves the layer part at zero. Layer indices start at
    // one, so it is reported as an assertion, whereas the two lookups above just return null.
    EXPECT_EQ(gx::GetLayerFromNode(NodeId(5), Scene().Layers()), nullptr);
    EXPECT_TRUE(expected.Saw("sceneIdx"));
}

TEST_F(ModelGroupTest, NodeAndModelMasksCombine) {
    ModelGroup& g = *NewGroup({Sample(), Sample()});
    const ModelId m0 = ModelAt(g, 0);
    const NodeId wheel = NodeOf(g, 0, 1);
    // A camera sees a node only if its bit is set in both the node's and the model's mask; 0x0F
    // and 0xF0 share none. The u8 casts choose the mask form of SetVisible, as a bool means all
    // cameras (0xFF) or none (0).
    g.SetVisible(wheel, u8(0x0F));
    g.SetVisible(m0, u8(0xF0));
    EXPECT_EQ(g.m_nodeVisible[0][1] & g.m_modelVisible[0], 0) << "hidden from every camera";
    EXPECT_EQ(g.m_modelVisible[1], 0xFF);
    g.SetVisible(wheel, false);
    EXPECT_EQ(g.m_nodeVisible[0][1], 0);
    g.SetVisible(m0, true);
    EXPECT_EQ(g.m_modelVisible[0], 0xFF);
    EXPECT_EQ(g.m_nodeVisible[0][0], 0xFF) << "a node form leaves its neighbours";

    // StartHidden clears the model masks and leaves the node masks full, so making the model
    // visible is enough to show all its nodes.
    ModelGroup& hidden = *NewGroup({Sample()}, Flags::StartHidden);
    EXPECT_EQ(hidden.m_modelVisible[0], 0);
    EXPECT_EQ(hidden.m_nodeVisible[0][0], 0xFF);
}

TEST_F(ModelGroupTest, GroupsWithoutModelsOrWithModelsWithoutNodesBuildAndDrawNothing) {
    const std::vector<const gx::ModelAsset*> loaded = Load({"sample.mdl", "missing.mdl"});
    const gx::ModelAsset* zero = loaded[1];
    // A name that cannot be loaded still gives an asset, one that points at the shared zero model.
    // The groups below therefore meet two kinds of model without nodes: a null pointer and this
    // one.
    ASSERT_EQ(zero->Blob(), &gx::ModelAsset::ZeroModel());

    test::LogCapture log;
    ModelGroup& empty = *NewGroup({});
    EXPECT_TRUE(log.Has("Empty model group created"));
    EXPECT_EQ(empty.NumModels(), 0u);
    EXPECT_EQ(empty.Bounds().stageMask, 0u);
    EXPECT_EQ(empty.Bounds().spheres.numSpheres, 0u);

    for (u32 flags : {0u, u32(Flags::NoBoundsCulling)}) {
        SCOPED_TRACE(flags);
        test::LogCapture quiet;
        ModelGroup& none = *NewGroup({nullptr, zero}, flags);
        ModelGroup& mixed = *NewGroup({nullptr, loaded[0], zero}, flags);
        EXPECT_FALSE(quiet.Has("WARN") || quiet.Has("ERROR")) << "no node count to report";
        EXPECT_EQ(none.Bounds().stageMask, 0u) << "nothing to draw";
        EXPECT_EQ(none.Bounds().spheres.numSpheres, 0u);
        // One sphere for the model and one for each of its two nodes; the null and zero models add
        // none.
        EXPECT_EQ(mixed.Bounds().spheres.numSpheres, flags ? 0u : 3u) << "the sample's model and node spheres";
        for (ModelGroup* g : {&none, &mixed}) {
            for (u32 m = 0; m < g->NumModels(); ++m) {
                // Skips the sample, so that the checks below run only on models without nodes. The
                // calls on them must be accepted, because callers loop over models without asking
                // for a node count first.
                if (g->m_data->assets[m] == loaded[0]) continue;
                const ModelId id = ModelAt(*g, m);
                EXPECT_EQ(g->NodeCount(id), 0u);
                EXPECT_EQ(g->BeginNode(id), g->EndNode(id)) << "an empty range";
                EXPECT_EQ(g->m_data->instances[m].numLods, 0u);
                g->SetVisible(id, false);
                g->SetModelDirty(id);
                g->FlushModelHierarchy(id);
            }
            g->UpdateHierarchy(Scene());
        }
        Scene().UpdateData(GetScope(), *m_device->GetImmediateContext());
    }
}

TEST_F(ModelGroupTest, IdsThatAreNotNodesOfTheGroupChangeNothing) {
    ModelGroup& g = *NewGroup({Sample()});
    const NodeId wheel = NodeOf(g, 0, 1);
    const NodeId otherLayer(wheel.Value() + (1u << gx::kLayerShift));
    const NodeId pastModels(wheel.Value() + (1u << gx::kModelShift));
    // The wheel is node 1 of two, so the next id is the first one past the nodes. Its model part
    // stays valid, which is why the model calls below are left out for it.
    const NodeId pastNodes(wheel.Value() + 1);
    const Mat4 away = Translation(9, 9, 9);

    for (NodeId bad : {otherLayer, pastModels, pastNodes}) {
        SCOPED_TRACE(bad.Value());
        const ModelId model = gx::ModelOf(bad);
        const bool badModel = !(bad == pastNodes);
        test::ExpectAssertions expected;
        EXPECT_EQ(g.NodeInfo(bad), nullptr);
        EXPECT_TRUE(SameBytes(g.GetNodeWorld(bad), Mat4Identity()));
        Mat4 out = away;
        EXPECT_FALSE(g.GetNodeWorld(bad, out));
        EXPECT_FALSE(g.SetNodeWorld(bad, away, false));
        g.SetNodeLocal(bad, away);
        g.SetVisible(bad, u8(0));
        EXPECT_FALSE(g.Attach(bad, NodeOf(g, 0, 0)));
        // As a parent, an id of another layer is no bad node of this group but a request for an
        // attachment across layers, which takes a different path. The other two ids must be
        // refused on either side.
        if (!(bad == otherLayer)) {
            EXPECT_FALSE(g.Attach(NodeOf(g, 0, 1), bad));
        }
        g.FlushModelHierarchy(bad);
        if (badModel) {
            EXPECT_EQ(g.BeginNode(model), NodeId());
            EXPECT_EQ(g.EndNode(model), NodeId());
            EXPECT_EQ(g.NodeCount(model), 0u);
            EXPECT_EQ(g.GetNodeId(model, Sample()->Nodes(0)), NodeId());
            g.SetVisible(model, u8(0));
            g.SetModelDirty(model);
        }
        // With a bad model even node 0 must fail. With the valid model the index is 2, the node
        // count, which is the first one out of range.
        EXPECT_EQ(g.NodeAt(model, badModel ? 0 : 2), NodeId());
        EXPECT_GT(expected.Count(), 0);
    }
    // Nothing may have been marked along the way: a refused call that still set a dirty bit would
    // cause needless propagation or upload in the next frame.
    EXPECT_EQ(g.m_dirtyStages, 0u);
    EXPECT_EQ(g.m_modelVisible[0], 0xFF);
    for (u32 n = 0; n < 2; ++n) {
        EXPECT_EQ(g.m_nodeVisible[0][n], 0xFF);
        EXPECT_TRUE(SameBytes(g.GetNodeWorld(NodeOf(g, 0, n)), Sample()->Nodes(n)->world));
    }
    EXPECT_TRUE(g.m_externalAttachments.empty());
    EXPECT_TRUE(g.m_attachments.empty());
    EXPECT_EQ(g.m_modelHierarchyDirty[0], 0u);
    EXPECT_EQ(g.m_modelUploadDirty[0], 0u);

    // The ids of the model itself.
    const ModelId m0 = ModelAt(g, 0);
    EXPECT_EQ(g.BeginNode(m0), gx::FirstNode(m0));
    EXPECT_EQ(g.EndNode(m0).Value(), m0.Value() | 2);
    EXPECT_EQ(g.GetNodeId(m0, Sample()->Nodes(1)), wheel);
    EXPECT_EQ(g.GetNodeId(m0, Sample()->Nodes(0) + 2), NodeId()) << "one past the nodes";
    EXPECT_EQ(g.NodeCount(m0), 2u);
    EXPECT_EQ(g.BeginNode(ModelId()), NodeId());
    EXPECT_EQ(g.EndNode(ModelId()), NodeId());
}

TEST_F(ModelGroupTest, EndNodeOfA512NodeModelIsReportedAndStillEndsTheRange) {
    content::ModelDescription d = content::SampleModel();
    content::ModelSource& src = *d.model;
    src.name = "many.mdl";
    src.nodes.resize(512);
    content::Matrix up = content::kIdentity;
    up[13] = 1;  // each node one above its parent
    // Parents come before their children, each node naming the one before it. This overwrites the
    // sample's wheel at index 1 as well, while node 0 keeps its transform and gets only a new
    // sphere.
    for (u32 i = 1; i < 512; ++i) src.nodes[i] = {"n" + std::to_string(i), s32(i - 1), up, content::Sphere{0, 0, 0, 1}};
    src.nodes[0].sphere = content::Sphere{0, 0, 0, 1};
    for (content::LodSource& lod : src.lods)
        for (content::SubmeshSource& mesh : lod.meshes) mesh.node = 0;
    content::WrittenAsset many;
    std::string error;
    ASSERT_TRUE(content::BuildModel(src, d.geometries, many, error)) << error;
    AddAssets({many});
    const std::vector<const gx::ModelAsset*> loaded = Load({"many.mdl"});
    ASSERT_EQ(loaded[0]->NodeCount(), 512u);

    ModelGroup& g = *NewGroup({loaded[0]});
    const ModelId model = ModelAt(g, 0);
    EXPECT_EQ(g.NodeAt(model, 511).Value(), model.Value() | 511);
    {
        test::ExpectAssertions expected;
        // The end id is one past the last node, 512, and the call reports it once. The value must
        // still be exact, since it is what closes a range that starts at BeginNode.
        EXPECT_EQ(g.EndNode(model).Value(), model.Value() | 512);
        EXPECT_EQ(expected.Count(), 1);
    }

    // A long chain propagates in one pass, parents first.
    g.SetNodeWorld(g.BeginNode(model), Translation(0, 0, 1), false);
    g.FlushModelHierarchy(model);
    const Mat4 last = g.GetNodeWorld(g.NodeAt(model, 511));
    EXPECT_FLOAT_EQ(last.rows[3].z, 1.0f);
    // The root is placed at y = 0, and each of the 511 nodes below it adds 1. A pass that handled
    // a child before its parent would leave the end of the chain lower.
    EXPECT_FLOAT_EQ(last.rows[3].y, 511.0f);
}

TEST_F(ModelGroupTest, ANodeWithoutAConstantBufferKeepsItsConstantsInTheScope) {
    const gx::ModelAsset* sample = Sample();
    Scene();
    const u32 idsBefore = m_device->NumLiveIds();
    // Every constant-buffer id but one taken (CPU-only buffers, no native object).
    std::vector<ConstantBufferId> fillers;
    // Runs until the device hands out no more ids, so it does not depend on how many there are.
    for (;;) {
        const ConstantBufferId id = m_device->CreateConstantBuffer({"filler"}, nullptr, 16, gx::UsageFlags::CpuRead);
        if (!id.IsValid()) break;
        fillers.push_back(id);
    }
    ASSERT_GT(fillers.size(), 1u);
    // Frees exactly one id for a group that needs two, so one node gets a buffer and the other
    // does not.
    m_device->ReleaseConstantBuffer(fillers.back());
    fillers.pop_back();

    test::LogCapture log;
    ModelGroup& g = *NewGroup({sample});
    EXPECT_TRUE(log.Has("Out of constant buffer ids"));
    // Finds the node that went without: if node 0 has a valid buffer it must be node 1, else node
    // 0. The test does not rely on the order in which the group creates its buffers.
    const u32 failed = g.m_nodeConstantBuffers[0][0].Get().IsValid() ? 1 : 0;
    ASSERT_FALSE(g.m_nodeConstantBuffers[0][failed].Get().IsValid());
    ASSERT_TRUE(g.m_nodeConstantBuffers[0][1 - failed].Get().IsValid());
    for (u32 n = 0; n < 2; ++n) {
        ASSERT_NE(g.m_nodeObjects[0][n], nullptr);
        EXPECT_EQ(g.m_nodeObjects[0][n]->x, float(NodeOf(g, 0, n).Value()));
        EXPECT_NE(g.m_nodeStateGroups[0][n], nullptr);
    }
    for (ConstantBufferId id : fillers) m_device->ReleaseConstantBuffer(id);
    // With the fillers gone, the one buffer that was created is all that remains above the
    // baseline.
    EXPECT_EQ(m_device->NumLiveIds(), idsBefore + 1);

    // It still moves, its children still follow, and the frame never uploads it.
    ASSERT_TRUE(g.SetNodeWorld(NodeOf(g, 0, 0), Translation(0, 3, 0), false));
    Scene().UpdateData(GetScope(), *m_device->GetImmediateContext());
    // The body at y = 3 and the wheel's local y of -0.5 give 2.5, whichever of the two has no
    // buffer.
    EXPECT_FLOAT_EQ(g.GetNodeWorld(NodeOf(g, 0, 1)).rows[3].y, 2.5f);
    Scene().UpdateData(GetScope(), *m_device->GetImmediateContext());
    ReleaseGroups();
    EXPECT_EQ(m_device->NumLiveIds(), idsBefore);
}

TEST_F(ModelGroupTest, DisposeGraphicsReleasesEveryNodeBuffer) {
    const gx::ModelAsset* sample = Sample();
    Scene();
    const u32 idsBefore = m_device->NumLiveIds();
    ModelGroup& g = *NewGroup({sample, nullptr, sample});
    // Two models of two nodes each; the null model between them takes no ids but keeps its index,
    // so the last sample is model 2.
    EXPECT_EQ(m_device->NumLiveIds(), idsBefore + 4);
    Remove(g);
    g.DisposeGraphics(*m_device);
    EXPECT_EQ(m_device->NumLiveIds(), idsBefore);
    for (u32 m : {0u, 2u})
        for (u32 n = 0; n < 2; ++n) EXPECT_FALSE(g.m_nodeConstantBuffers[m][n].Get().IsValid());
    EXPECT_EQ(g.m_sharedResources.Get(), nullptr);
    g.DisposeGraphics(*m_device);  // twice releases nothing twice
    Add(g);
}

// Every operation on groups that leave arrays out; AddressSanitizer watches
// that none is touched.
TEST_F(ModelGroupTest, FlagsThatLeaveArraysOutGoThroughEveryOperation) {
    const gx::ModelAsset* sample = Sample();
    const Mat4 moved = Translation(0, 2, 0);
    for (u32 flags : {u32(Flags::NoHierarchy), u32(Flags::NoBoundsCulling),
                      u32(Flags::NoHierarchy | Flags::NoBoundsCulling | Flags::StartHidden)}) {
        SCOPED_TRACE(flags);
        ModelGroup& other = *NewGroup({sample});
        ModelGroup& g = *NewGroup({sample, sample}, flags);
        const bool hierarchy = !(flags & Flags::NoHierarchy);
        const bool culling = !(flags & Flags::NoBoundsCulling);
        EXPECT_EQ(g.HasHierarchy(), hierarchy);
        EXPECT_EQ(g.m_nodeLocal.Data() != nullptr, hierarchy);
        EXPECT_EQ(g.m_nodeBoundsDirty.Data() != nullptr, culling);
        EXPECT_EQ(g.m_modelBoundsDirty.Data() != nullptr, culling);
        // Two models with three spheres each, one for the model and two for its nodes.
        EXPECT_EQ(g.Bounds().spheres.numSpheres, culling ? 6u : 0u);
        EXPECT_EQ(g.m_modelVisible[0], (flags & Flags::StartHidden) ? 0 : 0xFF);

        const NodeId body = NodeOf(g, 0, 0), wheel = NodeOf(g, 0, 1);
        test::LogCapture log;
        EXPECT_TRUE(g.SetNodeWorld(wheel, moved, false));
        // Without a hierarchy the wheel has no parent to be cut from, so the line must not appear,
        // although the world is set either way.
        EXPECT_EQ(log.Has("converting it to a root node"), hierarchy);
        EXPECT_TRUE(SameBytes(g.GetNodeWorld(wheel), moved));
        g.SetNodeLocal(body, moved);
        EXPECT_TRUE(SameBytes(g.GetNodeWorld(body), moved)) << "a root's world at once";
        EXPECT_EQ(g.Attach(NodeOf(g, 1, 0), wheel), hierarchy);
        EXPECT_EQ(g.Attach(NodeOf(g, 1, 1), NodeOf(other, 0, 1)), hierarchy);
        // The wheel became a root through SetNodeWorld above, so this attaches it anew to a lower
        // node of its own model.
        EXPECT_EQ(g.Attach(wheel, body), hierarchy);
        g.SetVisible(body, u8(3));
        g.SetVisible(ModelAt(g, 1), false);
        g.SetModelDirty(ModelAt(g, 1));
        g.FlushModelHierarchy(body);
        g.FlushModelHierarchy(ModelAt(g, 1));
        Scene().UpdateData(GetScope(), *m_device->GetImmediateContext());
        // The second update runs on a state that is already settled, the first on one with pending
        // edits.
        Scene().UpdateData(GetScope(), *m_device->GetImmediateContext());
        Mat4 world;
        EXPECT_TRUE(g.GetNodeWorld(wheel, world));
        if (hierarchy) {
            ExpectNear(g.GetNodeWorld(NodeOf(g, 1, 0)), MulMat4(g.GetNodeWorld(wheel), g.m_nodeLocal[1][0]),
                       "attached");
        } else {
            EXPECT_TRUE(SameBytes(world, moved)) << "nothing propagates";
        }
        // Model 1's body is attached to a node of the same group, so the table has an entry
        // exactly when the group has a hierarchy. The wheel attached to the other group is not
        // counted here.
        EXPECT_TRUE(g.m_attachments.empty() != hierarchy);
    }
}

}  // namespace
}  // namespace tavik
