// Model groups as draw layers: which items are compiled when, which keys a
// camera collects (visibility masks, LOD, depth-sorted keys), node uploads
// as the stand-in sees them, and the node-level slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gx/model_group_draw_rig.h"
#include "support/harness.h"

namespace tavik {
namespace {

using gx::DrawItemKey;
using gx::NodeId;
using gx::StageSortKey;

TEST(ModelGroupSortKeys, DepthFoldsIntoTheKeysOfSortedStages) {
    // PackEvenBits gathers bits 0, 2, 4 and so on up to 62 of a 64-bit value into the 32 bits of
    // the result, so bit 2n lands at bit n. 0x14 has bits 2 and 4 set, which land at bits 1 and 2
    // and give 0x6.
    EXPECT_EQ(gx::PackEvenBits(0x5555555555555555ull), 0xFFFFFFFFu);
    EXPECT_EQ(gx::PackEvenBits(0xAAAAAAAAAAAAAAAAull), 0u);
    EXPECT_EQ(gx::PackEvenBits(1ull << 62), 1u << 31);
    EXPECT_EQ(gx::PackEvenBits(0x14), 0x6u);

    const u64 key = 0x0123456789ABCDEFull;
    // The packed half of the sort key that survives when depth takes the upper 32 bits; for this
    // key it is 0x11BB11BB.
    const u32 e = gx::PackEvenBits(key);
    const u32 one = 0x3F800000;  // 1.0f: bits 24, 26 and 28 set, 30 clear
    // Modes 0, 1 and 5 must return the key untouched. Mode 3 puts the depth bits above the packed
    // key, giving 0x3F80000011BB11BB, and mode 2 puts their complement there, giving
    // 0xC07FFFFF11BB11BB. Mode 4 keeps only four depth bits: 24, 26, 28 and 30 of 1.0f pack to 0x7
    // in the top nibble. The key shifts down by four to make room and its lost low nibble is XORed
    // back in, giving 0x70123456789ABCD1.
    struct Case {
        u32 mode;
        u64 expected;
    } cases[] = {
        {0, key},
        {1, key},
        {5, key},
        {2, (u64(~one) << 32) | e},
        {3, (u64(one) << 32) | e},
        {4, ((key >> 4) ^ (key & 0xF)) | (0x7ull << 60)},
    };
    for (const Case& c : cases) EXPECT_EQ(StageSortKey(key, c.mode, one), c.expected) << "mode " << c.mode;

    // The bit patterns of positive floats order as the floats do, 0x40000000 for 2.0f against
    // 0x41F00000 for 30.0f, so an integer compare of the keys is a compare of depths. A negative
    // depth would break this order.
    const u32 nearBits = std::bit_cast<u32>(2.0f), farBits = std::bit_cast<u32>(30.0f);
    EXPECT_LT(StageSortKey(key, 2, farBits), StageSortKey(key, 2, nearBits)) << "back to front";
    EXPECT_LT(StageSortKey(key, 3, nearBits), StageSortKey(key, 3, farBits)) << "front to back";
    // The nearer item has the larger original key here, so it can only come first if depth sits
    // above every bit of the packed key.
    EXPECT_LT(StageSortKey(key, 3, nearBits), StageSortKey(0, 3, farBits)) << "depth decides before the key";
}

TEST(ModelGroupLod, TheFirstLodWhoseSizePassesElseTheLast) {
    // The values rise with the index, so a later LOD passes at a smaller size: above 4 / 0.1 = 40
    // for the first, above 4 for the second and above 2 for the third.
    gx::ModelLodInstance three[3] = {{0, nullptr, 0.1f}, {0, nullptr, 1.0f}, {0, nullptr, 2.0f}};
    gx::ModelLodInstance one[1] = {{0, nullptr, 0.0f}};
    // The single LOD has value 0, which can't exceed 4 at any size, so it is reached by falling
    // back to the last. With no LODs the answer must be 0 rather than one below the count.
    const gx::ModelInstance threeLods{0, 3, three}, oneLod{0, 1, one}, noLods{0, 0, nullptr};
    // size = coverage x 1080 / radius; a LOD passes when its value x size > 4.
    struct Case {
        const gx::ModelInstance* model;
        float coverage, radius;
        u32 lod;
    } cases[] = {
        {&threeLods, 1.0f, 10.0f, 0},     // size 108: 10.8
        {&threeLods, 1.0f, 100.0f, 1},    // size 10.8: 1.08, 10.8
        {&threeLods, 0.1f, 100.0f, 2},    // size 1.08: all fail, the last
        {&threeLods, 0.0f, 0.0f, 2},      // no size at all
        {&oneLod, 1000.0f, 1.0f, 0},      // the one LOD, however large
        {&oneLod, 0.0f, 1.0f, 0},
        {&noLods, 1.0f, 1.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gx::SelectLod(*c.model, c.coverage, c.radius), c.lod) << c.coverage << " / " << c.radius;
}

TEST(ModelGroupQueues, StagesMapToTheCameraQueuesInOrder) {
    rde::vector<DrawItemKey> queues[2];
    // Mask 0b1010 names stages 1 and 3. Queues are packed, one per set bit from the lowest up, so
    // stage 1 takes queue 0 and stage 3 takes queue 1.
    gx::SceneQueues::CameraStages camera{queues, 2, 0b1010, 1};
    // Filling the table with a recognisable pointer shows that stages outside the mask are left as
    // they were, not set to null. Callers therefore have to initialise the table themselves.
    rde::vector<DrawItemKey> sentinel;
    rde::vector<DrawItemKey>* table[gx::kMaxStages];
    for (auto& t : table) t = &sentinel;
    gx::MapStageDrawLists(table, camera);
    EXPECT_EQ(table[1], &queues[0]);
    EXPECT_EQ(table[3], &queues[1]);
    EXPECT_EQ(table[0], &sentinel);
    EXPECT_EQ(table[2], &sentinel);

    // A mask with more stages than queues stops at the last queue.
    for (auto& t : table) t = &sentinel;
    // The mask still names two stages, but stage 3 would now need queue 1, beyond the count. The
    // mapping must report this and leave the entry for stage 3 alone.
    camera.numStages = 1;
    test::ExpectAssertions expect;
    gx::MapStageDrawLists(table, camera);
    EXPECT_TRUE(expect.Saw("i < queues.Size()"));
    EXPECT_EQ(table[1], &queues[0]);
    EXPECT_EQ(table[3], &sentinel);
}

// What a mesh initializer saw: one entry per compiled mesh and stage.
struct MeshInitCalls {
    // The node id is stored raw and decoded in ForModel. The submesh name is copied into a string,
    // so a record doesn't depend on the asset's memory.
    struct Call {
        u32 nodeId;
        std::string submesh;
        bool rerun;
    };
    std::vector<Call> calls;

    static const gx::StateGroup* Record(Scope&, gx::GpuDevice&, const gx::ModelAsset*, const gx::MdlNode*,
                                        const gx::MdlSubmesh* submesh, void* user, u32 nodeId, bool rerun) {
        static_cast<MeshInitCalls*>(user)->calls.push_back({nodeId, submesh->Name(), rerun});
        // This initializer only observes: it supplies no state group, and the items still compile,
        // as the test on dirty models checks.
        return nullptr;
    }
    u32 ForModel(u32 modelIndex) const {
        u32 n = 0;
        for (const Call& c : calls) n += gx::ModelIndex(NodeId(c.nodeId)) == modelIndex;
        return n;
    }
};

// Tests call MakeDrawScene first, then SampleGroup, Place and CollectGroup. Without the first
// call, Scene() would build the rig's default pipeline instead, and CollectGroup would dereference
// a null m_passPipeline.
class ModelDraw : public test::ModelDrawRig {
protected:
    // The sample model n times in a group of the draw scene.
    gx::ModelGroup* SampleGroup(u32 n, MeshInitCalls* calls = nullptr, const gx::NodeInitializer& nodeInit = {}) {
        // LoadOne works once per test, so SampleGroup can be called only once too; for more
        // models, raise n. The list holds calls by address and later CacheDrawItems calls write
        // through it, so the recorder must outlive them.
        const gx::ModelAsset* sample = LoadOne("sample.mdl");
        gx::ModelList list(Scene().AllocLayer(), n);
        for (u32 i = 0; i < n; ++i) list.Add(sample);
        if (nodeInit.function) list.m_nodeInitializers.Append(nodeInit, 0);
        if (calls) list.m_meshInitializers.Append({&MeshInitCalls::Record, calls, 0}, 0);
        return AddGroup(list, 0, true);
    }
    // Places model m's root; its children follow.
    static void Place(gx::ModelGroup& group, u32 m, float x, float y, float z) {
        group.SetNodeWorld(NodeOf(group, m, 0), Mat4Translation(TVec3<float>{x, y, z}), true);
        // CollectGroup doesn't run the scene's UpdateData, so the hierarchy is flushed here to
        // bring the children's worlds up to date before bounds are taken.
        group.FlushModelHierarchy(ModelAt(group, m));
    }

    // Collects one group for the cameras as the scene would, with an
    // optional LOD output; camera k uses frustum k.
    gx::SceneQueues* CollectGroup(gx::ModelGroup& group, std::vector<gx::SceneCamera> cameras,
                                  const std::vector<TVec4<float>>& planes, gx::LodSelection* lods = nullptr,
                                  gx::StageMask queued = ~gx::StageMask(0), u32* count = nullptr) {
        Scope& scope = GetScope();
        // Bounds have to be refreshed before they are read, or culling would use the spheres from
        // before the nodes were moved.
        group.UpdateBounds(scope);
        const gx::BoundsCollection bounds = group.Bounds();
        const gx::PipelineCollection& pipelines = Scene().Pipelines();
        const gx::StageMask rendered = m_passPipeline->rendered;
        // Cameras() returns a view into this member, so it must be filled before the allocations
        // below. A later CollectGroup call replaces the cameras behind any earlier view.
        m_cameras = std::move(cameras);
        // Queues are allocated for the rendered stages that are also in queued, while visibility
        // and Collect use all the rendered ones. A narrower queued mask thus yields stages that
        // are collected but have no queue.
        gx::SceneQueues* queues = gx::AllocateSceneQueues(scope, Cameras(), pipelines.Infos(), rendered & queued);
        gx::BoundsVisibility* vis =
            gx::AllocateVisibilityResults(scope, 1, &bounds, Cameras(), pipelines.Infos(), rendered);
        // Each frustum is six consecutive planes, so 12 planes make two frusta.
        const gx::FrustumSet frustra{u32(planes.size() / 6), {planes.data(), u32(planes.size())}};
        gx::ComputeBoundsVisibility(1, &bounds, vis, Cameras(), frustra);
        const u32 n = group.Collect(*queues, *vis, Stages(), rendered, lods);
        if (count) *count = n;
        return queues;
    }
    // Two box cameras over [-50, 50]^2 x [0.1, 1000].
    static std::vector<TVec4<float>> TwoBoxes() {
        std::vector<TVec4<float>> planes(12);
        BoxCamera(planes.data(), 50, 0.1f, 1000);
        BoxCamera(planes.data() + 6, 50, 0.1f, 1000);
        return planes;
    }
    // Names of the items a camera queued for a stage, in queue order.
    static std::vector<std::string> Names(const gx::SceneQueues& q, u32 camera, gx::StageIndex s) {
        std::vector<std::string> names;
        // A missing queue gives the same empty list as an empty one. CollectGroup doesn't sort, so
        // the names come in the order they were collected.
        const rde::vector<DrawItemKey>* queue = q.cameras[camera].Queue(s);
        if (queue)
            for (const DrawItemKey& k : *queue) names.push_back(k.item->name);
        return names;
    }

    ArrayView<const gx::SceneCamera> Cameras() const { return {m_cameras.data(), u32(m_cameras.size())}; }

    std::vector<gx::SceneCamera> m_cameras;
};

TEST_F(ModelDraw, OnlyDirtyModelsAreRecompiledForEveryStageOfThePipeline) {
    MakeDrawScene({0, 0});
    MeshInitCalls init;
    gx::ModelGroup& group = *SampleGroup(2, &init);
    // Added: every stage, both models, three submeshes (two LODs).
    EXPECT_EQ(init.calls.size(), 12u);
    for (const auto& c : init.calls) EXPECT_FALSE(c.rerun);
    // LOD 0 holds the body and the wheel, LOD 1 the low body. These references stay in use across
    // the recompiles below, to compare what changed in place.
    const gx::MeshInstance& kept = group.m_data->instances[0].lods[0].meshes[0];
    const gx::MeshInstance& redone = group.m_data->instances[1].lods[0].meshes[0];
    ASSERT_EQ(kept.stageMask, 0b11u);
    // Copied rather than referenced, so that the item pointer from before the recompile can be
    // compared with the one after it. The index into keys is the stage.
    const DrawItemKey keptKey = kept.keys[1];
    ASSERT_NE(keptKey.item, nullptr);
    EXPECT_EQ(keptKey.key, gx::DrawItemSortKey(*keptKey.item));

    init.calls.clear();
    group.CacheDrawItems(*m_device, Stages(), 0);
    EXPECT_TRUE(init.calls.empty()) << "nothing dirty, nothing forced";

    // This flags the model for all stages, and CacheDrawItems clears only those of the pipeline it
    // is given. With stages 0 and 1 compiled, the flags left over are ~0b11, for the model and for
    // the group as a whole.
    group.SetModelDirty(ModelAt(group, 1));
    group.CacheDrawItems(*m_device, Stages(), 0);
    EXPECT_EQ(init.ForModel(1), 6u) << "both stages, three submeshes";
    EXPECT_EQ(init.ForModel(0), 0u);
    for (const auto& c : init.calls) EXPECT_TRUE(c.rerun) << "compiled before";
    EXPECT_EQ(kept.keys[1].item, keptKey.item) << "the clean model keeps its items";
    EXPECT_NE(redone.keys[0].item, nullptr);
    // Another pipeline's stages are still flagged, for it to find.
    EXPECT_EQ(group.m_modelDirtyStages[1], ~gx::StageMask(0b11));
    EXPECT_EQ(group.m_modelDirtyStages[0], 0u);
    EXPECT_EQ(group.m_dirtyStages, ~gx::StageMask(0b11));

    // Forced stages recompile every model; one the pipeline lacks is dropped.
    init.calls.clear();
    {
        test::ExpectAssertions expect;
        // The last argument forces stages regardless of dirty flags. Of 0b101, bit 2 is outside
        // the pipeline's 0b11, so it is reported and ignored; bit 0 still compiles two models of
        // three submeshes.
        group.CacheDrawItems(*m_device, Stages(), 0b101);
        EXPECT_TRUE(expect.Saw("((~stages.stageMask) & dirtyIterator) == 0"));
    }
    EXPECT_EQ(init.calls.size(), 6u) << "stage 0 only, both models";
}

TEST_F(ModelDraw, HiddenModelsHaveNoLodAndNoKeysAndFarModelsUseTheirLastLod) {
    MakeDrawScene({0, 0});
    gx::ModelGroup& group = *SampleGroup(3);
    Place(group, 0, 0, 0, 10);
    Place(group, 1, 0, 0, 600);
    Place(group, 2, 0, 0, 10);
    group.SetVisible(ModelAt(group, 2), false);

    // The LOD tables are indexed by layer index less one, so slot + 1 of them are needed to reach
    // this group's entry.
    const u32 slot = gx::LayerIndex(group.Id()) - 1;
    std::vector<gx::LodSelection::Table> tables(slot + 1);
    gx::LodSelection lods{&GetScope(), {tables.data(), u32(tables.size())}};
    u32 count = 0;
    const gx::SceneQueues* q =
        CollectGroup(group, {{0, 0, 1.0f, 1}, {1, 0, 1.0f, 1}}, TwoBoxes(), &lods, ~gx::StageMask(0), &count);
    for (u32 k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(gx::SelectedLod(lods, group.Id(), k, 0), 0u) << "near: full detail";
        EXPECT_EQ(gx::SelectedLod(lods, group.Id(), k, 1), 1u) << "far: every LOD fails, the last";
        EXPECT_EQ(gx::SelectedLod(lods, group.Id(), k, 2), gx::kNoLod) << "hidden";
        for (gx::StageIndex s = 0; s < 2; ++s)
            EXPECT_EQ(Names(*q, k, s), (std::vector<std::string>{"body", "wheel", "body_low"}));
    }
    // Each camera and stage gets the near model's body and wheel and the far model's low body: 2 x
    // 2 x 3 = 12. The hidden model adds nothing.
    EXPECT_EQ(count, 12u);
}

// A node initializer hiding the wheels from camera class 0x01.
u8 HideWheels(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*, gx::CB_Object*, void*,
              u32) {
    // The returned bits are the camera classes to hide the node from. They are cleared from its
    // visibility mask, so 0x01 leaves 0xFE and 0x00 hides it from none.
    return std::strcmp(node->Name(), "wheel") == 0 ? 0x01 : 0x00;
}

TEST_F(ModelDraw, NodeMasksMeetCameraMasks) {
    MakeDrawScene({0, 0});
    gx::ModelGroup& group = *SampleGroup(1, nullptr, {&HideWheels, nullptr});
    ASSERT_EQ(group.m_nodeVisible[0][1], 0xFE);
    Place(group, 0, 0, 0, 10);
    // A node is queued when its mask shares a bit with the camera's. For the wheel, 0xFE & 0x01 is
    // 0 and 0xFE & 0x02 is not, so only the second camera gets it.
    const gx::SceneQueues* q = CollectGroup(group, {{0, 0, 1.0f, 0x01}, {1, 0, 1.0f, 0x02}}, TwoBoxes());
    EXPECT_EQ(Names(*q, 0, 0), (std::vector<std::string>{"body"}));
    EXPECT_EQ(Names(*q, 1, 0), (std::vector<std::string>{"body", "wheel"}));

    // Model and node masks combine by AND.
    group.SetVisible(NodeOf(group, 0, 0), u8(0x0F));
    // The body's 0x0F & 0xF0 is 0, which hides it even from a camera with every bit set. The wheel
    // keeps 0xFE & 0xF0 = 0xF0, which also shows that a parent node's mask isn't passed down to
    // its child.
    group.SetVisible(ModelAt(group, 0), u8(0xF0));
    q = CollectGroup(group, {{0, 0, 1.0f, 0xFF}}, TwoBoxes());
    EXPECT_EQ(Names(*q, 0, 0), (std::vector<std::string>{"wheel"}));
}

TEST_F(ModelDraw, SortedStagesFoldCameraDepthIntoTheirKeys) {
    MakeDrawScene({2, 3});
    gx::ModelGroup& group = *SampleGroup(2);
    Place(group, 0, 0, 0, 10);
    Place(group, 1, 0, 0, 30);
    const gx::SceneQueues* q = CollectGroup(group, {{0, 0, 1.0f, 1}}, TwoBoxes());
    const gx::DrawItem* nearItem = group.m_data->instances[0].lods[0].meshes[0].keys[0].item;
    const gx::DrawItem* farItem = group.m_data->instances[1].lods[0].meshes[0].keys[0].item;
    // Looks items up by pointer, since both models have a body of the same name. A missing item
    // fails the test and yields key 0.
    auto keyOf = [&](gx::StageIndex s, const gx::DrawItem* item) {
        for (const DrawItemKey& k : *q->cameras[0].Queue(s))
            if (k.item == item) return k.key;
        ADD_FAILURE() << "not queued";
        return u64(0);
    };
    EXPECT_LT(keyOf(0, farItem), keyOf(0, nearItem)) << "mode 2: farther first";
    // Every stage compiles its own item, so stage 1 has to be searched with the items from
    // keys[1], not those from keys[0].
    const gx::DrawItem* nearItem1 = group.m_data->instances[0].lods[0].meshes[0].keys[1].item;
    const gx::DrawItem* farItem1 = group.m_data->instances[1].lods[0].meshes[0].keys[1].item;
    EXPECT_LT(keyOf(1, nearItem1), keyOf(1, farItem1)) << "mode 3: nearer first";
    // Depth replaces only the upper half, so the lower half must still be the packed form of the
    // item's own key.
    EXPECT_EQ(keyOf(0, nearItem) & 0xFFFFFFFFu, gx::PackEvenBits(gx::DrawItemSortKey(*nearItem)));
}

TEST_F(ModelDraw, AStageTheCameraDoesNotRenderIsSkipped) {
    MakeDrawScene({0, 0});
    gx::ModelGroup& group = *SampleGroup(1);
    Place(group, 0, 0, 0, 10);
    // The camera's queues hold stage 0 only, while stage 1 is collected.
    test::ExpectAssertions expect;
    u32 count = 0;
    const gx::SceneQueues* q = CollectGroup(group, {{0, 0, 1.0f, 1}}, TwoBoxes(), nullptr, 0b01, &count);
    EXPECT_EQ(q->cameras[0].numStages, 1u);
    EXPECT_EQ(Names(*q, 0, 0), (std::vector<std::string>{"body", "wheel"}));
    // Only keys that reached a queue are counted: the body and wheel for stage 0, none for stage
    // 1. The skip is an ordinary case and must raise no assertion.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(expect.Count(), 0);
}

TEST_F(ModelDraw, MovedNodesAreUploadedEveryFrameWithThePreviousWorld) {
    MakeDrawScene({0});
    gx::ModelGroup& group = *SampleGroup(1);
    const NodeId root = NodeOf(group, 0, 0);
    // A copy, because Object returns a reference to the live node object, which the move below
    // changes.
    const Mat4 before = Object(group, root).world;
    // Reads back the buffer's contents on the device side, not the group's own copy. If there are
    // no bytes the result is all zero.
    auto uploaded = [&](u32 node) {
        gx::CB_Object out{};
        const ConstantBufferId id = group.m_nodeConstantBuffers[0][node].Get();
        const void* bytes = d3d11shim::BufferBytes(D11().m_constantBuffers[id.Value()]->buffer);
        if (bytes) std::memcpy(&out, bytes, sizeof out);
        return out;
    };
    auto same = [](const Mat4& a, const Mat4& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    LocalScope<65536> frame;
    gx::GpuContext& ctx = *m_device->GetImmediateContext();

    const Mat4 moved = Mat4Translation(TVec3<float>{3, 0, 7});
    group.SetNodeWorld(root, moved, true);
    Scene().UpdateData(frame, ctx);
    gx::CB_Object first = uploaded(0);
    EXPECT_TRUE(same(first.world, moved));
    EXPECT_TRUE(same(first.prevWorld, before)) << "the old world as previous";
    // The child wasn't flushed by hand here, so UpdateData itself has to carry the move down: 3 +
    // 1.25 = 4.25.
    EXPECT_FLOAT_EQ(uploaded(1).world[3].x, moved[3].x + 1.25f) << "the child followed";

    // With no move in between, a second update must bring the previous world level with the
    // current one; otherwise a node at rest would still appear to be moving.
    Scene().UpdateData(frame, ctx);
    EXPECT_TRUE(same(uploaded(0).prevWorld, moved)) << "then equal to the world";

    // Still uploaded without moving: the persistent copy goes up every frame.
    group.m_nodeObjects[0][0]->z = 42;
    Scene().UpdateData(frame, ctx);
    EXPECT_EQ(uploaded(0).z, 42);
    // The upload flag stays set after the updates, so a direct write to the node object, as with z
    // above, is picked up without marking anything.
    EXPECT_EQ(group.m_modelUploadDirty[0] & 1, 1u);
}

TEST_F(ModelDraw, NodeSlotsAnswerForTheirOwnNodesOnly) {
    MakeDrawScene({0, 0});
    gx::ModelGroup& group = *SampleGroup(1);
    const NodeId body = NodeOf(group, 0, 0), wheel = NodeOf(group, 0, 1);
    // Ids nest layer, then model, then node. Each bad id breaks one level: a neighbouring layer,
    // model 1 in a group of one, and node 2 in a model of two.
    const NodeId foreign = gx::EncodeId(1u, gx::EncodeId(0u, gx::EncodeLayerId(gx::LayerIndex(group.Id()) + 1)));
    const NodeId pastModels = gx::EncodeId(0u, gx::EncodeId(1u, group.Id()));
    const NodeId pastNodes = gx::EncodeId(2u, gx::EncodeId(0u, group.Id()));

    rde::vector<DrawItemKey> out;
    struct Case {
        NodeId node;
        u32 lod;
        gx::StageIndex stage;
        u32 keys;
    } cases[] = {
        {body, 0, 0, 1},  {wheel, 0, 1, 1},      {body, 1, 0, 1},      {wheel, 1, 0, 0} /* no mesh at LOD 1 */,
        {body, 2, 0, 0} /* past the LODs */,     {body, 0, 5, 0} /* no such stage */,
        {foreign, 0, 0, 0}, {pastModels, 0, 0, 0}, {pastNodes, 0, 0, 0},
    };
    test::ExpectAssertions expect;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.node.Value() << " lod " << c.lod << " stage " << c.stage);
        out.clear();
        // The return value must agree with the output: true only when a key was appended. The list
        // is cleared for each case because its size is checked afterwards.
        EXPECT_EQ(group.GetNodeDrawItems(out, c.lod, c.node, c.stage), c.keys != 0);
        ASSERT_EQ(out.size(), c.keys);
        if (c.keys) {
            EXPECT_NE(out[0].item, nullptr);
        }
    }

    Mat4 world;
    TVec4<float> sphere;
    for (NodeId bad : {foreign, pastModels, pastNodes}) {
        EXPECT_FALSE(group.GetNodeWorld(bad, world));
        EXPECT_FALSE(group.GetNodeBounds(bad, sphere));
        EXPECT_FALSE(group.SetNodeWorld(bad, Mat4Identity(), true));
    }
    EXPECT_EQ(expect.Count(), 0) << "the slots validate rather than assert";

    // The scale is uneven on purpose. The sphere's radius must grow by the largest axis, 2, even
    // though y and z stay at 1, or it would no longer enclose the stretched mesh.
    const Mat4 scaled = Mat4Scale(TVec3<float>{2, 1, 1});
    EXPECT_TRUE(group.SetNodeWorld(body, scaled, true));
    ASSERT_TRUE(group.GetNodeWorld(body, world));
    EXPECT_EQ(world[0].x, 2.0f);
    ASSERT_TRUE(group.GetNodeBounds(body, sphere));
    const TVec4<float> b = group.NodeInfo(body)->bsphere;
    EXPECT_FLOAT_EQ(sphere.w, 2 * b.w);
    EXPECT_FLOAT_EQ(sphere.x, 2 * b.x);

    // The scene's bounds follow at the next UpdateBounds.
    group.UpdateBounds(GetScope());
    const gx::BoundsSpheres& s = group.Bounds().spheres;
    // A model's spheres are stored together, its own first and then its nodes', so node 0 is at
    // firstSphere + 1 and the model's sphere is just before it.
    const u32 at = u32(group.m_data->instances[0].firstSphere) + 1;
    EXPECT_FLOAT_EQ(s.radius[at], sphere.w);
    EXPECT_GE(s.radius[at - 1], sphere.w) << "the model sphere holds its nodes'";
}

}  // namespace
}  // namespace tavik
