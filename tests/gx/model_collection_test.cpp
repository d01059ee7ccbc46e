// Model collections: stage masks from pass masks, node and model spheres
// through world matrices, and the models that have nothing to bound or draw.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "support/harness.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/model_list.h"

namespace tavik {
namespace {

using gx::ModelCollectionAllocation;
using gx::StageMask;
using V4 = TVec4<float>;

struct NodeSrc {
    Mat4 world = Mat4Identity();
    // Centre and radius before the world matrix is applied; the default is a unit sphere at the
    // origin.
    V4 bsphere{0, 0, 0, 1};
};
// The tests give these as a pair, so {1, 2} means pass 0 under node 2.
struct MeshSrc {
    u32 passMask = 1;
    u32 parentNode = 0;
};
struct ModelSrc {
    std::vector<NodeSrc> nodes = {{}};
    std::vector<std::vector<MeshSrc>> lods = {{{}}};
};

// A resolved model blob laid out as the loader leaves it: the header, the
// node list (nodes 16-aligned), the LOD list, then each LOD's submeshes.
class TestModel {
public:
    // All positions are worked out first, because the storage is sized once and the pointer taken
    // from it must stay valid through the writes. The count word at 0x2C puts the nodes at 0x30, a
    // multiple of 16.
    explicit TestModel(const ModelSrc& src) {
        const u64 nodesHead = 0x2C, nodesAt = 0x30;
        const u64 lodsHead = nodesAt + sizeof(gx::MdlNode) * src.nodes.size(), lodsAt = lodsHead + 4;
        u64 size = lodsAt + sizeof(gx::MdlLod) * src.lods.size();
        std::vector<u64> meshHeads;
        for (const auto& lod : src.lods) {
            meshHeads.push_back(size);
            size += 4 + sizeof(gx::MdlSubmesh) * lod.size();
        }
        // Rounds the byte size up to whole 16-byte elements: 100 bytes take 7 elements, 112 bytes.
        m_storage.resize((size + 15) / 16);
        u8* b = reinterpret_cast<u8*>(m_storage.data());
        auto put32 = [&](u64 at, u32 v) { memcpy(b + at, &v, 4); };
        // A link is the distance from the field that holds it to its target, not a position in the
        // blob.
        auto link = [&](u64 field, u64 target) { put32(field, u32(s32(target - field))); };

        put32(offsetof(gx::ModelBlob, numNodes), u32(src.nodes.size()));
        if (!src.nodes.empty()) link(offsetof(gx::ModelBlob, nodes), nodesHead);
        put32(nodesHead, u32(src.nodes.size()));
        for (u32 i = 0; i < src.nodes.size(); ++i) {
            auto* node = reinterpret_cast<gx::MdlNode*>(b + nodesAt) + i;
            node->local = node->world = src.nodes[i].world;
            node->bsphere = src.nodes[i].bsphere;
        }
        if (!src.lods.empty()) link(offsetof(gx::ModelBlob, lods), lodsHead);
        put32(lodsHead, u32(src.lods.size()));
        for (u32 l = 0; l < src.lods.size(); ++l) {
            const u64 lod = lodsAt + sizeof(gx::MdlLod) * l;
            // Written even for a LOD without submeshes, which then leads to a list with count 0.
            link(lod, meshHeads[l]);
            const float lodSize = 10.0f * float(l + 1);
            memcpy(b + lod + 4, &lodSize, 4);
            put32(meshHeads[l], u32(src.lods[l].size()));
            for (u32 j = 0; j < src.lods[l].size(); ++j) {
                const u64 mesh = meshHeads[l] + 4 + sizeof(gx::MdlSubmesh) * j;
                put32(mesh + offsetof(gx::MdlSubmesh, passMask), src.lods[l][j].passMask);
                put32(mesh + offsetof(gx::MdlSubmesh, parentNode), src.lods[l][j].parentNode);
            }
        }
        // The asset borrows the bytes of m_storage, so it can be used as long as this object lives
        // and the vector is not resized.
        m_asset.m_data = b;
    }
    const gx::ModelAsset* Asset() const { return &m_asset; }

private:
    std::vector<V4> m_storage;  // 16-aligned bytes
    gx::ModelAsset m_asset;
};

// Stages: 0 on pass 0, 1 on pass 1, 2 on pass 0 again, 3 on pass 3.
gx::PipelineStages FourStages() {
    gx::PipelineStages s;
    for (u32 pass : {0u, 1u, 0u, 3u}) {
        // The bit is set before the push, while size() is still the new stage's index. The result
        // is stageMask 0b1111 and passMask 0b1011.
        s.stageMask |= StageMask(1) << s.stages.size();
        s.stages.push_back({pass, nullptr, 0});
        s.passMask |= 1u << pass;
    }
    return s;
}

class ModelCollectionTest : public ::testing::Test {
protected:
    ModelCollectionAllocation Allocate(std::vector<const gx::ModelAsset*> models, bool culling,
                                       StageMask allowed = ~StageMask(0)) {
        // Entries start as 0xBEEF, so one that the call leaves unwritten fails the count checks.
        // The next Allocate resets them all.
        m_nodeCounts.assign(models.size(), 0xBEEF);
        return gx::AllocateModelCollection(m_scope, u32(models.size()), models.data(), m_stages, m_nodeCounts.data(),
                                           allowed, culling);
    }
    // Each model sits behind its own unique_ptr, so references and Asset() pointers from earlier
    // calls stay valid when the vector grows.
    const TestModel& Model(const ModelSrc& src) { return *m_models.emplace_back(std::make_unique<TestModel>(src)); }

    // The tests read the collection and bounds after Allocate has returned, so the scope they are
    // allocated from belongs to the fixture.
    LocalScope<16384> m_scope{"collection"};
    gx::PipelineStages m_stages = FourStages();
    std::vector<u16> m_nodeCounts;
    std::vector<std::unique_ptr<TestModel>> m_models;
};

// The expected masks follow from FourStages. Pass 0 is drawn by stages 0 and 2, so passMask 1
// gives 0b0101, while passes 1 and 3 give 0b1010. The allowed mask then cuts bits away: 0b0101
// under 0b1010 leaves none.
TEST_F(ModelCollectionTest, ASubmeshIsDrawnInTheStagesOfItsPassesThatTheMaskAllows) {
    struct Case {
        u32 passMask;
        StageMask allowed, stages;
    } cases[] = {
        {0, ~0ull, 0},        {1, ~0ull, 0b0101},   {2, ~0ull, 0b0010},    {0b1010, ~0ull, 0b1010},
        {0b0100, ~0ull, 0},  // no stage draws pass 2
        {1u << 31, ~0ull, 0}, {~0u, ~0ull, 0b1111}, {~0u, 0b0110, 0b0110}, {1, 0b1010, 0},
    };
    for (const Case& c : cases) {
        const TestModel& model = Model({.lods = {{{c.passMask, 0}}, {{c.passMask, 0}}}});
        const ModelCollectionAllocation a = Allocate({model.Asset()}, true, c.allowed);
        const gx::ModelInstance& inst = a.collection->instances[0];
        ASSERT_EQ(inst.numLods, 2u);
        for (u32 l = 0; l < 2; ++l) {
            const gx::MeshInstance& mesh = inst.lods[l].meshes[0];
            EXPECT_EQ(mesh.stageMask, c.stages) << std::hex << c.passMask << " allowed " << c.allowed;
            // There is one cleared key per stage the submesh is drawn in, two for 0b0101. Without
            // stages the array must be null, and the loop below does not run.
            const int keys = std::popcount(c.stages);
            ASSERT_EQ(mesh.keys != nullptr, keys > 0);
            for (int k = 0; k < keys; ++k) {
                EXPECT_EQ(mesh.keys[k].key, 0u);
                EXPECT_EQ(mesh.keys[k].item, nullptr);
            }
            EXPECT_EQ(inst.lods[l].lodSize, 10.0f * float(l + 1));
        }
        EXPECT_EQ(a.bounds->stageMask, c.stages);
    }
}

TEST_F(ModelCollectionTest, NodeSpheresGoThroughTheWorldMatrixAndTheModelSphereHoldsThemAll) {
    // x2 along the node's x axis, then turned and moved.
    Mat4 stretched = MulMat4(Mat4RotationY(0.7f), Mat4Scale({2, 1, 1}));
    // Row 3 holds the translation, so the node's origin lands at (10, 0, 0).
    stretched.rows[3] = {10, 0, 0, 1};
    Mat4 moved = Mat4Identity();
    moved.rows[3] = {0, 5, 0, 1};
    const TestModel& rootless = Model({.nodes = {{Mat4Identity(), {0, 0, 0, 0}},  // node 0 without a sphere
                                                 {stretched, {1, 0, 0, 1}},
                                                 {moved, {0, 0, 0, 3}}},
                                       .lods = {{{1, 2}, {1, 1}}}});
    const TestModel& rooted = Model({.nodes = {{moved, {0, 0, 0, 0.5f}}}, .lods = {{{1, 0}}}});
    const ModelCollectionAllocation a = Allocate({rootless.Asset(), rooted.Asset()}, true);

    const gx::BoundsSpheres& s = a.bounds->spheres;
    // A model of n nodes takes n + 1 spheres, its own first. Index 0 is the first model, 1 to 3
    // its nodes, 4 the second model and 5 its node.
    ASSERT_EQ(s.numSpheres, 4u + 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.x) % 16, 0u);
    // Six spheres round up to eight floats per array, and the four arrays follow one another.
    // Entries 6 and 7 are padding and must have radius 0.
    EXPECT_EQ(s.y, s.x + 8) << "each array padded to a multiple of 4";
    EXPECT_EQ(s.z, s.x + 16);
    EXPECT_EQ(s.radius, s.x + 24);
    EXPECT_EQ(s.radius[6], 0.0f);
    EXPECT_EQ(s.radius[7], 0.0f);
    EXPECT_EQ(a.bounds->wantsCoverage, 1);
    EXPECT_EQ((std::vector<u16>{3, 1}), m_nodeCounts);

    // x2 along one axis doubles the radius; the centre moves with the matrix.
    EXPECT_FLOAT_EQ(s.radius[2], 2.0f);
    // The local centre (1, 0, 0) is stretched to 2 and then turned about y, so it stays 2 away
    // from (10, 0, 0) whatever the angle. Turning before stretching would give another distance.
    EXPECT_FLOAT_EQ(std::hypot(s.x[2] - 10.0f, s.z[2]), 2.0f);
    EXPECT_FLOAT_EQ(s.y[2], 0.0f);
    EXPECT_FLOAT_EQ(s.y[3], 5.0f);
    EXPECT_FLOAT_EQ(s.radius[3], 3.0f);
    // A sphere lies inside another when the centre distance plus its own radius is at most the
    // outer radius; the small tolerance takes up float rounding. Sphere 1 belongs to the node
    // without a sphere and is checked separately.
    for (u32 i = 2; i <= 3; ++i) {
        const float d = std::sqrt((s.x[i] - s.x[0]) * (s.x[i] - s.x[0]) + (s.y[i] - s.y[0]) * (s.y[i] - s.y[0]) +
                                  (s.z[i] - s.z[0]) * (s.z[i] - s.z[0]));
        EXPECT_LE(d + s.radius[i], s.radius[0] + 1e-4f) << "node " << i - 1 << " outside the model sphere";
    }
    EXPECT_EQ(s.radius[1], s.radius[0]) << "a node 0 of radius 0 takes the model sphere";
    EXPECT_EQ(s.x[1], s.x[0]);

    // The second model starts after the first one's n + 1 spheres; its node
    // 0 keeps its own sphere.
    EXPECT_EQ(a.collection->instances[0].firstSphere, 0);
    EXPECT_EQ(a.collection->instances[1].firstSphere, 4);
    EXPECT_FLOAT_EQ(s.radius[5], 0.5f);
    EXPECT_FLOAT_EQ(s.y[5], 5.0f);
    // The index is firstSphere + 1 + node: 0 + 1 + 2 = 3 here, and 4 + 1 + 0 = 5 for the second
    // model.
    EXPECT_EQ(a.collection->instances[0].lods[0].meshes[0].sphereIndex, 3);
    EXPECT_EQ(a.collection->instances[0].lods[0].meshes[0].modelNodeIdx, 2u);
    EXPECT_EQ(a.collection->instances[0].lods[0].meshes[1].sphereIndex, 2);
    EXPECT_EQ(a.collection->instances[1].lods[0].meshes[0].sphereIndex, 5);
    EXPECT_GT(m_scope->TagUsage(memory_tags::kScene.id - 1), 0u);
}

TEST_F(ModelCollectionTest, NullAssetsAndTheAllZeroModelHaveNoSpheresNoLodsAndNoNodes) {
    gx::ModelAsset failedLoad;  // no data: reads as the shared all-zero record
    gx::ModelAsset zero;
    // The cast is needed because m_data takes a non-const pointer. The record is shared, so
    // nothing may write through it.
    zero.m_data = const_cast<gx::ModelBlob*>(&gx::ModelAsset::ZeroModel());
    const TestModel& real = Model({.nodes = {{}, {}}, .lods = {{{1, 1}}}});
    const ModelCollectionAllocation a = Allocate({nullptr, &failedLoad, real.Asset(), &zero}, true);

    EXPECT_EQ((std::vector<u16>{0, 0, 2, 0}), m_nodeCounts);
    ASSERT_EQ(a.collection->numModels, 4u);
    for (u32 m : {0u, 1u, 3u}) {
        const gx::ModelInstance& inst = a.collection->instances[m];
        // The last model gets 0 as well, although the real one before it took three spheres, so
        // for a model without nodes this is not a running position.
        EXPECT_EQ(inst.firstSphere, 0) << m;
        EXPECT_EQ(inst.numLods, 0u) << m;
        EXPECT_EQ(inst.lods, nullptr) << m;
    }
    EXPECT_EQ(a.collection->assets[0], nullptr);
    EXPECT_EQ(a.collection->assets[1], &failedLoad);
    EXPECT_EQ(a.collection->assets[3], &zero);
    EXPECT_EQ(a.bounds->spheres.numSpheres, 3u) << "only the real model's n + 1";
    // The two models before it took no spheres, so this one still starts at 0 and its node 1 is at
    // 0 + 1 + 1 = 2.
    EXPECT_EQ(a.collection->instances[2].firstSphere, 0);
    EXPECT_EQ(a.collection->instances[2].lods[0].meshes[0].sphereIndex, 2);
    EXPECT_EQ(a.bounds->stageMask, 0b0101u);
}

TEST_F(ModelCollectionTest, WithoutCullingThereAreNoSpheresAndEveryIndexIsMinusOne) {
    const TestModel& model = Model({.nodes = {{}, {}}, .lods = {{{1, 1}}, {{2, 0}}}});
    const ModelCollectionAllocation a = Allocate({model.Asset(), nullptr}, false);
    const gx::ModelInstance& inst = a.collection->instances[0];
    // With culling on, 0 is a valid first sphere, so the absence of spheres needs a value of its
    // own.
    EXPECT_EQ(inst.firstSphere, -1);
    ASSERT_EQ(inst.numLods, 2u);
    EXPECT_EQ(inst.lods[0].meshes[0].sphereIndex, -1);
    EXPECT_EQ(inst.lods[1].meshes[0].sphereIndex, -1);
    EXPECT_EQ(inst.lods[0].meshes[0].modelNodeIdx, 1u);
    const gx::BoundsSpheres& s = a.bounds->spheres;
    EXPECT_EQ(s.numSpheres, 0u);
    EXPECT_TRUE(!s.x && !s.y && !s.z && !s.radius);
    EXPECT_EQ(a.bounds->wantsCoverage, 0);
    // Pass 0 in the first LOD gives 0b0101 and pass 1 in the second gives 0b0010; the union spans
    // both LODs.
    EXPECT_EQ(a.bounds->stageMask, 0b0111u) << "stages do not depend on culling";
    EXPECT_EQ((std::vector<u16>{2, 0}), m_nodeCounts);
}

TEST_F(ModelCollectionTest, AnEmptyListGivesNoModelsAndNoSpheres) {
    for (bool culling : {true, false}) {
        const ModelCollectionAllocation a = Allocate({}, culling);
        EXPECT_EQ(a.collection->numModels, 0u);
        EXPECT_EQ(a.collection->instances, nullptr);
        EXPECT_EQ(a.bounds->spheres.numSpheres, 0u);
        EXPECT_EQ(a.bounds->spheres.x, nullptr);
        EXPECT_EQ(a.bounds->spheres.radius, nullptr);
        // Stays 0 even in the round that asks for culling, as there are no spheres.
        EXPECT_EQ(a.bounds->wantsCoverage, 0);
        EXPECT_EQ(a.bounds->stageMask, 0u);
    }
}

TEST_F(ModelCollectionTest, ASubmeshOfAMissingNodeIsDrawnNowhereAndAModelWithoutLodsHasNone) {
    // Has to exist before Allocate runs, since the assertions looked up below are raised during
    // that call.
    test::ExpectAssertions asserts;
    const TestModel& badParent = Model({.nodes = {{}, {}}, .lods = {{{1, 0}, {2, 7}}}});
    const TestModel& noLods = Model({.nodes = {{}}, .lods = {}});
    const ModelCollectionAllocation a = Allocate({badParent.Asset(), noLods.Asset()}, true);

    const gx::MeshInstance& bad = a.collection->instances[0].lods[0].meshes[1];
    EXPECT_EQ(bad.stageMask, 0u);
    EXPECT_EQ(bad.keys, nullptr);
    EXPECT_EQ(bad.modelNodeIdx, 0u);
    // The missing parent 7 is replaced by node 0, whose sphere is 0 + 1 + 0 = 1.
    EXPECT_EQ(bad.sphereIndex, 1) << "inside its own model's spheres";
    // These bits come from the valid submesh on pass 0; the rejected one on pass 1 would have
    // added bit 1.
    EXPECT_EQ(a.bounds->stageMask, 0b0101u);
    EXPECT_TRUE(asserts.Saw("meshIn.parentNode < nodeCount"));

    EXPECT_TRUE(asserts.Saw("model.numLods"));
    EXPECT_EQ(a.collection->instances[1].numLods, 0u);
    // A model without LODs still takes spheres for its nodes: 2 + 1 for the first model, then 1 +
    // 1 here, 5 in total.
    EXPECT_EQ(a.collection->instances[1].firstSphere, 3);
    EXPECT_EQ(a.bounds->spheres.numSpheres, 5u);
}

}  // namespace
}  // namespace tavik
